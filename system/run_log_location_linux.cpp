#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "system/run_log_location.h"

namespace wzk {

std::string DefaultRunLogPath() {
  // A relative XDG_STATE_HOME would put the log wherever the program happens
  // to be started from, so only an absolute one is taken; else the default.
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string folder;
  if (state && state[0] == '/') {
    folder = state;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return {};
    folder = std::string(home) + "/.local/state";
  }
  return folder + "/wzk6804-update/update.log";
}

// File names are bytes here, whatever their encoding.
std::filesystem::path LogFileName(const std::string& text) { return text; }

bool StdoutIsTerminal() { return isatty(fileno(stdout)) == 1; }

}  // namespace wzk
