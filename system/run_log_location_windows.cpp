#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "system/run_log_location.h"

namespace wzk {

std::string DefaultRunLogPath() {
  const char* local = std::getenv("LOCALAPPDATA");
  if (!local || !*local) return {};
  return std::string(local) + "\\wzk6804-update\\update.log";
}

bool StdoutIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

}  // namespace wzk
