#include "cli/flash_options.h"

#include <cmath>
#include <cstdlib>

namespace wzk::cli {
namespace {

std::optional<double> Seconds(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(value) || value < 0) return std::nullopt;
  return value;
}

}  // namespace

std::optional<FlashOptions> ParseFlashOptions(const std::vector<std::string>& args, std::string& error) {
  FlashOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--force" || a == "-f") {
      o.force = true;
    } else if (a == "--wait" || a == "-w") {
      o.wait = true;
    } else if (a.rfind("--wait=", 0) == 0) {
      o.wait = true;
      o.waitSeconds = Seconds(a.substr(7));
      if (!o.waitSeconds) {
        error = "--wait takes a number of seconds, not '" + a.substr(7) + "'";
        return std::nullopt;
      }
    } else if (a == "--list" || a == "-l") {
      o.list = true;
    } else if (a == "--repeat" || a == "-r") {
      o.repeat = true;
    } else if (a == "--demo") {
      o.demo = true;
    } else if (a == "--quiet" || a == "-q") {
      o.quiet = true;
    } else if (a == "--version" || a == "-V") {
      o.version = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--log") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = "--log needs a file";
        return std::nullopt;
      }
      o.logFile = args[++i];
    } else if (a.rfind("--log=", 0) == 0) {
      o.logFile = a.substr(6);
      if (o.logFile->empty()) {
        error = "--log needs a file";
        return std::nullopt;
      }
    } else {
      error = (!a.empty() && a[0] == '-' ? "unknown option '" : "unexpected argument '") + a + "'";
      return std::nullopt;
    }
  }
  if (o.list && o.repeat) {
    error = "--list and --repeat cannot be used together";
    return std::nullopt;
  }
  if (o.list && o.force) {
    error = "--list writes nothing, so --force means nothing with it";
    return std::nullopt;
  }
  return o;
}

std::string FlashUsage() {
  return R"(Usage: wzk6804-flash [OPTION]...
Rewrites the firmware of the wzk6804 USB game controller (0079:1836) with the
image this program carries, verifying every block.

  -f, --force           write over firmware newer than the carried image
  -w, --wait[=SECONDS]  wait for a controller to be plugged in (looking once a
                        second), for ever or at most SECONDS
  -l, --list            list the interfaces with the controller's IDs, whether
                        each answers as the loader, and its version; writes
                        nothing but the identification requests
  -r, --repeat          a bench: after each controller, wait for it to go and
                        the next to come; one summary line per controller;
                        Ctrl-C between runs ends with a count
      --demo            a simulated controller instead of the USB bus
      --log FILE        log the runs to FILE instead of the default
  -q, --quiet           print nothing but errors (and --repeat's summaries)
  -V, --version         the program's version and the carried firmware's
  -h, --help            this text

Ctrl-C, SIGTERM and SIGHUP during an update are held until it has ended.
Every run is logged to $XDG_STATE_HOME/wzk6804-update/update.log (on Windows
%LOCALAPPDATA%\wzk6804-update\update.log).

Exit status:
  0  the update was written and verified (--repeat: every controller was)
  1  the update failed; the failing step's message is on standard error
  2  usage error
  3  no controller found
  4  the device on the controller's IDs is not the loader
  5  the controller's firmware is newer than the carried image (see --force)
)";
}

}  // namespace wzk::cli
