// The log's place and line from anything the environment, the command line and
// the controller can put into them: the default path is absolute under the
// user's own folders or none at all, a record is always one line that reads
// back to what it was given, and a file that cannot be used is refused and
// said once, never taken for another.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "system/run_log_location.h"
#include "update/run_log.h"

namespace {

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "broken check: %s\n", what);
  std::abort();
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// A folder of this process's own that every written log stays in.
const std::filesystem::path& Sandbox() {
  static const std::filesystem::path dir = [] {
    char name[] = "/tmp/wzk-log-fuzz-XXXXXX";
    if (!mkdtemp(name)) Broken("no temporary folder");
    return std::filesystem::path(name);
  }();
  return dir;
}

void SetOrUnset(const char* name, bool set, const std::string& value) {
  if (set)
    setenv(name, value.c_str(), 1);
  else
    unsetenv(name);
}

void CheckDefaultPath(FuzzedDataProvider& in) {
  const bool hasState = in.ConsumeBool(), hasHome = in.ConsumeBool();
  const std::string state = in.ConsumeRandomLengthString(256), home = in.ConsumeRandomLengthString(256);
  // setenv cannot hold a NUL: such a value is the environment's cut short.
  SetOrUnset("XDG_STATE_HOME", hasState, state);
  SetOrUnset("HOME", hasHome, home);
  const std::string stateSeen = hasState ? std::string(state.c_str()) : "";
  const std::string homeSeen = hasHome ? std::string(home.c_str()) : "";

  const std::string path = wzk::DefaultRunLogPath();
  const std::string tail = "/wzk6804-update/update.log";
  if (StartsWith(stateSeen, "/")) {
    if (path != stateSeen + tail) Broken("an absolute XDG_STATE_HOME not used as given");
  } else if (StartsWith(homeSeen, "/")) {
    if (path != homeSeen + "/.local/state" + tail) Broken("HOME's state folder not used");
  } else if (!path.empty()) {
    Broken("a log path made from a relative or missing folder");
  }
}

// Reads the quoted field `key` at or after `from` back the way it was
// written; the position after its closing quote, or npos.
std::size_t ReadQuoted(const std::string& line, const std::string& key, std::size_t from, std::string& value) {
  const std::size_t at = line.find(" " + key + "=\"", from);
  if (at == std::string::npos) return at;
  value.clear();
  for (std::size_t i = at + key.size() + 3; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') return i + 1;
    if (c == '\\') {
      if (++i == line.size()) return std::string::npos;
    }
    value.push_back(line[i]);
  }
  return std::string::npos;
}

// A text's content with its spacing left out: line breaks become spaces in
// the log, and nothing else may be lost or added.
std::string Content(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') out.push_back(c);
  return out;
}

void CheckLine(FuzzedDataProvider& in, wzk::RunRecord& record) {
  record.started = in.ConsumeIntegralInRange<std::time_t>(0, 4102444800);  // up to 2100
  record.program = "wzk6804-flash";
  record.path = in.ConsumeRandomLengthString(128);
  record.outcome = in.ConsumeRandomLengthString(256);
  record.versionBefore = in.ConsumeIntegral<std::uint16_t>();
  record.carriedVersion = 0x0223;
  record.blockReached = in.ConsumeIntegralInRange<unsigned>(0, 56);
  record.checksumTotal = in.ConsumeIntegral<std::uint32_t>();
  record.duration = std::chrono::milliseconds(in.ConsumeIntegralInRange<int>(0, 10'000'000));

  const std::string line = wzk::FormatRunRecord(record);
  if (line.find_first_of("\n\r") != std::string::npos) Broken("a record of more than one line");
  std::string path, outcome;
  const std::size_t afterPath = ReadQuoted(line, "path", 0, path);
  if (afterPath == std::string::npos || Content(path) != Content(record.path)) Broken("the path does not read back");
  if (ReadQuoted(line, "outcome", afterPath, outcome) == std::string::npos ||
      Content(outcome) != Content(record.outcome))
    Broken("the outcome does not read back");
}

void CheckFile(FuzzedDataProvider& in, const wzk::RunRecord& record) {
  namespace fs = std::filesystem;
  // A name below the sandbox, any bytes but no way out of it.
  std::string name = in.ConsumeRandomLengthString(64);
  for (char& c : name)
    if (c == '\0') c = '_';
  const fs::path relative(name);
  for (const fs::path& part : relative)
    if (part == "..") return;
  if (relative.is_absolute() || name.empty()) return;
  const std::string file = (Sandbox() / relative).string();

  int complaints = 0;
  {
    wzk::FileRunLog log(file, [&](const std::string& why) {
      ++complaints;
      if (why.find(file) == std::string::npos) Broken("a complaint that does not name the file");
    });
    log.Append(record);
    log.Append(record);
  }
  if (complaints > 1) Broken("a log that cannot be written said more than once");
  std::error_code error;
  const bool written = fs::is_regular_file(file, error);
  if (complaints == 0 && !written) Broken("a log said written that is not there");
  if (complaints == 1 && written && fs::file_size(file, error) > 0) {
    // Refused and yet written: only a file that filled up may do that.
    Broken("a log refused that was written");
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(Sandbox(), error)) fs::remove_all(entry.path(), error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  CheckDefaultPath(in);
  wzk::RunRecord record;
  CheckLine(in, record);
  CheckFile(in, record);
  return 0;
}
