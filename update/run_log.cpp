/*
 * Turns a run's record into one line of text and appends it to a file. Append formats the line
 * before taking the lock, then Write checks the path, makes the folder, rotates a full file and
 * writes. Write reports failure as a reason in words, which Append passes on the first time only.
 */
#include "update/run_log.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "device/report.h"

namespace wzk {

std::string LocalTimestamp(std::time_t t) {
  // <ctime> keeps its results in shared buffers: copy them out at once.
  std::tm local{};
  std::tm utc{};
  {
    static std::mutex lock;
    std::lock_guard guard(lock);
    if (const std::tm* l = std::localtime(&t)) local = *l;
    if (const std::tm* u = std::gmtime(&t)) utc = *u;
  }
  // UTC's wall clock read as local time lies the offset before t.
  std::tm utcAsLocal = utc;
  // gmtime leaves the summer-time flag at 0, which would cost an hour in summer. With local time
  // 14:05 and UTC 12:05, both read as summer time, the difference is 7200 seconds, giving +02:00.
  utcAsLocal.tm_isdst = local.tm_isdst;
  const long offset = static_cast<long>(std::difftime(t, std::mktime(&utcAsLocal)));
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', (minutes / 60) % 100,
                minutes % 60);
  return std::string(date) + zone;
}

namespace {

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == '\t') {
      // A run of breaks such as "\r\n" becomes one space; the opening quote means back() always
      // has a character to look at.
      if (out.back() != ' ') out += ' ';
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  if (out.size() > 1 && out.back() == ' ') out.pop_back();
  return out + "\"";
}

// " cause=..." after a run a failed transfer ended; nothing otherwise.
std::string CauseField(const UpdateOutcome& ended) {
  if (ended.cause.Done()) return "";
  return " cause=" + Quoted(CauseText(ended.cause));
}

}  // namespace

std::string FormatRunRecord(const RunRecord& r) {
  char numbers[160];
  std::snprintf(numbers, sizeof numbers, " block=%u/%u checksum=0x%08X duration=%.3fs", r.blockReached,
                static_cast<unsigned>(BLOCK_COUNT), static_cast<unsigned>(r.checksumTotal),
                static_cast<double>(r.duration.count()) / 1000.0);
  return LocalTimestamp(r.started) + " " + r.program + " path=" + Quoted(r.path) +
         " before=" + VersionText(r.versionBefore) + " carried=" + VersionText(r.carriedVersion) +
         " outcome=" + Quoted(r.outcome) + numbers + CauseField(r.ended);
}

FileRunLog::FileRunLog(std::string path, std::function<void(const std::string&)> complain,
                       FileNameOfText fileName)
    : m_path(std::move(path)), m_complain(std::move(complain)), m_fileName(fileName) {}

bool FileRunLog::Write(const std::string& line, std::string& why) {
  namespace fs = std::filesystem;
  if (m_path.empty()) {
    why = "there is no home folder to keep it in";
    return false;
  }
  std::error_code error;
  const fs::path file = m_fileName ? m_fileName(m_path) : fs::path(m_path);
  if (file.empty()) {
    why = "its name cannot be read in the system's code page";
    return false;
  }
  if (file.has_parent_path()) {
    fs::create_directories(file.parent_path(), error);
    if (error) {
      why = error.message();
      return false;
    }
  }
  // A missing file sets the error, so a first run skips the rotation. The size is checked before
  // writing, so the last line may carry the file past the limit.
  const std::uintmax_t size = fs::file_size(file, error);
  if (!error && size >= RUN_LOG_LIMIT_BYTES) {
    fs::path older = file;
    older += ".1";
    fs::rename(file, older, error);  // if this fails, the one file grows on
  }
  std::ofstream out(file, std::ios::app | std::ios::binary);
  if (!out) {
    why = "it cannot be opened for appending";
    return false;
  }
  out << line << '\n';
  // Flushing here brings a full disk to light while the stream can still be tested; the destructor
  // would swallow the error.
  out.flush();
  if (!out) {
    why = "writing to it failed";
    return false;
  }
  return true;
}

void FileRunLog::Append(const RunRecord& record) {
  const std::string line = FormatRunRecord(record);
  // Held through the complaint as well, so the callback must not append to this same log: the
  // mutex is not recursive.
  std::lock_guard lock(m_mutex);
  std::string why;
  // Later records are still tried after a complaint, so logging resumes once the file can be
  // written.
  if (Write(line, why) || m_complained) return;
  m_complained = true;
  if (m_complain) m_complain("cannot write the log " + m_path + " (" + why + "); runs are not logged");
}

}  // namespace wzk
