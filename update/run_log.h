#pragma once
// A record of every run, one line each, appended to a small file that the
// owner can paste into a report. Writing it never delays or changes a run: a
// file that cannot be written is skipped, and said once.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "update/update_outcome.h"

namespace wzk {

struct RunRecord {
  std::time_t started = 0;        // wall-clock time the run began
  std::string program;            // "wzk6804-update", "wzk6804-flash"
  std::string path;               // the controller's interface path
  std::uint32_t versionBefore = 0;
  std::uint32_t carriedVersion = 0;
  std::string outcome;            // the message the user was shown
  unsigned blockReached = 0;      // 0-56: the block being written when the run ended, 56 when all were
  std::uint32_t checksumTotal = 0;
  std::chrono::milliseconds duration{0};
  UpdateOutcome ended{};          // how the run ended, for logs that keep more than the line
};

// ISO 8601 local time with the offset from UTC: 2026-12-16T14:05:03+01:00.
std::string LocalTimestamp(std::time_t t);

// One line without its end: fields separated by spaces, texts quoted, the
// outcome's line breaks replaced by spaces, so one run is always one line.
std::string FormatRunRecord(const RunRecord& record);

class RunLog {
 public:
  virtual ~RunLog() = default;
  virtual void Append(const RunRecord& record) = 0;
};

// Several logs as one: each record goes to every one, in order.
class RunLogs : public RunLog {
 public:
  void Add(RunLog& log) { m_logs.push_back(&log); }
  void Append(const RunRecord& record) override {
    for (RunLog* log : m_logs) log->Append(record);
  }

 private:
  std::vector<RunLog*> m_logs;
};

// Past this size the file is renamed to "<path>.1" (replacing an older one)
// and a fresh one takes over, so that the log never grows without bound.
inline constexpr std::uintmax_t RUN_LOG_LIMIT_BYTES = 1024 * 1024;

// How the platform reads a path given as the program's text (narrow, in the
// system code page) as a file name. Windows must read it through that code
// page; null: the text is the name as it stands, as on Linux.
using FileNameOfText = std::filesystem::path (*)(const std::string& text);

class FileRunLog : public RunLog {
 public:
  // `complain` is called once, at the first record that cannot be written,
  // with a sentence that says which file and why.
  FileRunLog(std::string path, std::function<void(const std::string&)> complain = {},
             FileNameOfText fileName = nullptr);
  void Append(const RunRecord& record) override;
  const std::string& Path() const { return m_path; }

 private:
  bool Write(const std::string& line, std::string& why);

  const std::string m_path;
  std::function<void(const std::string&)> m_complain;
  const FileNameOfText m_fileName;
  std::mutex m_mutex;
  bool m_complained = false;
};

}  // namespace wzk
