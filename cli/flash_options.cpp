#include "cli/flash_options.h"

#include "i18n/tr.h"

#include <getopt.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "device/report.h"

namespace wzk::cli {
namespace {

std::optional<double> Seconds(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(value) || value < 0) return std::nullopt;
  return value;
}

// Long-only options get codes past any character.
enum LongOnly : int { OPT_DEMO = 256, OPT_LOG, OPT_PATH, OPT_JSON };

const option LONG_OPTIONS[] = {
    {"force", no_argument, nullptr, 'f'},
    {"wait", optional_argument, nullptr, 'w'},
    {"list", no_argument, nullptr, 'l'},
    {"repeat", no_argument, nullptr, 'r'},
    {"all", no_argument, nullptr, 'a'},
    {"path", required_argument, nullptr, OPT_PATH},
    {"json", no_argument, nullptr, OPT_JSON},
    {"demo", no_argument, nullptr, OPT_DEMO},
    {"log", required_argument, nullptr, OPT_LOG},
    {"quiet", no_argument, nullptr, 'q'},
    {"version", no_argument, nullptr, 'V'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};
// Leading ':' : a missing argument is told apart from an unknown option.
constexpr const char* SHORT_OPTIONS = ":fw::lraqVh";

// getopt_long keeps its place in globals: one parse at a time.
std::mutex g_getoptLock;

}  // namespace

std::optional<FlashOptions> ParseFlashOptions(const std::vector<std::string>& args, std::string& error) {
  // getopt_long may permute the vector it is given: it gets copies.
  std::vector<std::string> copies;
  copies.reserve(args.size() + 1);
  copies.emplace_back("wzk6804-flash");
  copies.insert(copies.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(copies.size());
  const auto word = [&argv](int i) -> std::string { return argv[static_cast<std::size_t>(i)]; };

  std::lock_guard lock(g_getoptLock);
  optind = 0;  // 0, not 1: glibc and mingw-w64 both start afresh
  opterr = 0;  // the messages are ours
  FlashOptions o;
  for (;;) {
    const int previous = optind;
    int index = -1;
    const int c = getopt_long(argc, argv.data(), SHORT_OPTIONS, LONG_OPTIONS, &index);
    if (c == -1) break;
    switch (c) {
      case 'f': o.force = true; break;
      case 'l': o.list = true; break;
      case 'r': o.repeat = true; break;
      case 'a': o.all = true; break;
      case 'q': o.quiet = true; break;
      case 'V': o.version = true; break;
      case 'h': o.help = true; break;
      case OPT_DEMO: o.demo = true; break;
      case OPT_JSON: o.json = true; break;
      case 'w': {
        o.wait = true;
        std::string seconds;
        if (optarg) {
          seconds = optarg;
        } else if (optind < argc && Seconds(word(optind))) {
          seconds = word(optind++);  // "--wait 30" as well as "--wait=30"
        } else {
          o.waitSeconds.reset();
          break;
        }
        o.waitSeconds = Seconds(seconds);
        if (!o.waitSeconds) {
          error = Printf(Tr("--wait takes a number of seconds, not '%s'"), seconds.c_str());
          return std::nullopt;
        }
        break;
      }
      case OPT_LOG:
        if (!*optarg) {
          error = Tr("--log needs a file");
          return std::nullopt;
        }
        o.logFile = optarg;
        break;
      case OPT_PATH:
        if (!*optarg) {
          error = Tr("--path needs a controller's path (see --list)");
          return std::nullopt;
        }
        o.path = optarg;
        break;
      case ':':
        // mingw-w64's getopt_long says this, too, of a long option given an
        // argument it does not take ("--force=yes"): glibc calls it unknown.
        if (const std::string given = optind > previous && optind - 1 < argc ? word(optind - 1) : "";
            given.rfind("--", 0) == 0 && given.find('=') != std::string::npos) {
          error = Printf(Tr("unknown option '%s'"), given.substr(0, given.find('=')).c_str());
          return std::nullopt;
        }
        if (optopt == OPT_LOG)
          error = Tr("--log needs a file");
        else if (optopt == OPT_PATH)
          error = Tr("--path needs a controller's path (see --list)");
        else
          error = Printf(Tr("option '-%c' needs an argument"), static_cast<char>(optopt));
        return std::nullopt;
      default: {
        // An unknown long option (or one given an argument it does not take)
        // is the word getopt_long stepped over; an unknown short one is in optopt.
        std::string given = optind > previous && optind - 1 < argc ? word(optind - 1) : "";
        if (given.rfind("--", 0) == 0) {
          if (const auto equals = given.find('='); equals != std::string::npos) given.resize(equals);
        } else {
          given = std::string("-") + static_cast<char>(optopt);
        }
        error = Printf(Tr("unknown option '%s'"), given.c_str());
        return std::nullopt;
      }
    }
  }
  if (optind < argc) {
    error = Printf(Tr("unexpected argument '%s'"), word(optind).c_str());
    return std::nullopt;
  }
  if (o.list && o.repeat) {
    error = Tr("--list and --repeat cannot be used together");
    return std::nullopt;
  }
  if (o.list && o.force) {
    error = Tr("--list writes nothing, so --force means nothing with it");
    return std::nullopt;
  }
  if (o.list && o.all) {
    error = Tr("--list already shows every controller; --all is for an update");
    return std::nullopt;
  }
  if (o.all && o.path) {
    error = Tr("--all updates every controller, --path one of them: choose one");
    return std::nullopt;
  }
  return o;
}

std::string FlashUsage() {
  // TRANSLATORS: --help; keep the options, {MODEL} and {IDS}, and the lines within 80 columns.
  std::string usage = Tr(R"(Usage: wzk6804-flash [OPTION]...
Rewrites the firmware of the {MODEL} USB game controller ({IDS}) with the
image this program carries, verifying every block.

  -f, --force           write over firmware newer than the carried image
  -w, --wait[=SECONDS]  wait for a controller to be plugged in (looking once a
                        second), for ever or at most SECONDS
  -l, --list            list the interfaces with the controller's IDs, whether
                        each answers as the loader, and its version; writes
                        nothing but the identification requests
  -a, --all             update every controller that answers as the loader at
                        the same time, each in a process of its own, each with
                        its own version check; one line per controller
      --path PATH       only the controller at PATH (as --list shows it)
  -r, --repeat          a bench: after each controller, wait for it to go and
                        the next to come; one summary line per controller;
                        with --all, several at once as they come;
                        Ctrl-C between runs ends with a count
      --json            JSON Lines on standard output, one object per event
                        (see the manual page); nothing else there
      --demo            a simulated controller instead of the USB bus
      --log FILE        log the runs to FILE instead of the default
  -q, --quiet           print nothing but errors (and --repeat's summaries)
  -V, --version         the program's version and the carried firmware's
  -h, --help            this text

Ctrl-C, SIGTERM and SIGHUP during an update are held until it has ended (with
--all, until every update has). Every run is logged to
$XDG_STATE_HOME/wzk6804-update/update.log (on Windows
%LOCALAPPDATA%\wzk6804-update\update.log) and, on Linux, to the systemd journal
(journalctl -t wzk6804-flash).

Exit status:
  0  the update was written and verified (--repeat, --all: every controller's was)
  1  the update failed; the failing step's message is on standard error
     (--repeat, --all: at least one controller's did, or was pulled out)
  2  usage error
  3  no controller found
  4  the device on the controller's IDs is not the loader (--all: the only ones found)
  5  the controller's firmware is newer than the carried image (see --force;
     --all: none failed, at least one was refused)
)");
  // The controller as the build's model names it.
  char ids[16];
  std::snprintf(ids, sizeof ids, "%04x:%04x", static_cast<unsigned>(VENDOR_ID), static_cast<unsigned>(PRODUCT_ID));
  // A translation that lost a placeholder shows it as it is rather than fail.
  if (const std::size_t at = usage.find("{MODEL}"); at != std::string::npos) usage.replace(at, 7, MODEL.name);
  if (const std::size_t at = usage.find("{IDS}"); at != std::string::npos) usage.replace(at, 5, ids);
  return usage;
}

}  // namespace wzk::cli
