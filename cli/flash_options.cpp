#include "cli/flash_options.h"

#include "i18n/tr.h"

#include <getopt.h>

#include <cctype>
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
enum LongOnly : int { OPT_DEMO = 256, OPT_LOG, OPT_PATH, OPT_JSON, OPT_SKIP_CURRENT };

const option LONG_OPTIONS[] = {
    {"force", no_argument, nullptr, 'f'},
    {"skip-current", no_argument, nullptr, OPT_SKIP_CURRENT},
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

// What is wrong with an option, one kind of message for each, naming the
// option and what it takes, however its value was given.
constexpr const char* NO_VALUE = N_("%s takes no value, not '%s'");
constexpr const char* WAIT_VALUE = N_("--wait takes a number of seconds, not '%s'");
constexpr const char* LOG_MISSING = N_("--log needs a file");
constexpr const char* PATH_MISSING = N_("--path needs a controller's path (see --list)");
constexpr const char* UNKNOWN_OPTION = N_("unknown option '%s'");
constexpr const char* UNEXPECTED_ARGUMENT = N_("unexpected argument '%s'");

std::string Format(const char* format, const std::string& a, const std::string& b = "") {
  return Printf(Tr(format), a.c_str(), b.c_str());
}

// The long option "--name" (or an abbreviation getopt_long takes for it) names.
const option* LongOption(const std::string& name) {
  const option* match = nullptr;
  for (const option* o = LONG_OPTIONS; o->name; ++o) {
    if (name == o->name) return o;
    if (!name.empty() && std::string(o->name).rfind(name, 0) == 0) {
      if (match) return nullptr;  // ambiguous
      match = o;
    }
  }
  return match;
}

// The word after "--wait" is its value unless it is another option: a
// number ("-1" too, to be refused as one) or a word that is no option.
bool IsWaitValue(const std::string& word) {
  if (word.empty() || word[0] != '-') return true;
  return word.size() > 1 && (std::isdigit(static_cast<unsigned char>(word[1])) || word[1] == '.');
}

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
  const auto fail = [&error](std::string why) -> std::optional<FlashOptions> {
    error = std::move(why);
    return std::nullopt;
  };

  std::lock_guard lock(g_getoptLock);
  optind = 0;  // 0, not 1: glibc and mingw-w64 both start afresh
  opterr = 0;  // the messages are ours
  FlashOptions o;
  for (;;) {
    const int previous = optind;
    int index = -1;
    const int c = getopt_long(argc, argv.data(), SHORT_OPTIONS, LONG_OPTIONS, &index);
    if (c == -1) break;
    // The word getopt_long stepped over, for the messages.
    const std::string given = optind > previous && optind - 1 < argc ? word(optind - 1) : "";
    switch (c) {
      case 'f': o.force = true; break;
      case OPT_SKIP_CURRENT: o.skipCurrent = true; break;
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
        } else if (optind < argc && IsWaitValue(word(optind))) {
          seconds = word(optind++);  // "--wait 30" as well as "--wait=30"
        } else {
          o.waitSeconds.reset();
          break;
        }
        o.waitSeconds = Seconds(seconds);
        if (!o.waitSeconds) return fail(Format(WAIT_VALUE, seconds));
        break;
      }
      case OPT_LOG:
        if (!*optarg) return fail(Tr(LOG_MISSING));
        o.logFile = optarg;
        break;
      case OPT_PATH:
        if (!*optarg) return fail(Tr(PATH_MISSING));
        o.path = optarg;
        break;
      default: {
        // A long option given a value it does not take ("--force=yes"):
        // glibc calls it unknown ('?'), mingw-w64 a missing argument (':').
        if (given.rfind("--", 0) == 0) {
          const std::size_t equals = given.find('=');
          const std::string name = given.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
          const option* known = LongOption(name);
          if (known && equals != std::string::npos && known->has_arg == no_argument)
            return fail(Format(NO_VALUE, std::string("--") + known->name, given.substr(equals + 1)));
          if (c == ':' && known && known->val == OPT_LOG) return fail(Tr(LOG_MISSING));
          if (c == ':' && known && known->val == OPT_PATH) return fail(Tr(PATH_MISSING));
          return fail(Format(UNKNOWN_OPTION, given.substr(0, equals)));
        }
        if (c == ':') {
          if (optopt == OPT_LOG) return fail(Tr(LOG_MISSING));
          if (optopt == OPT_PATH) return fail(Tr(PATH_MISSING));
        }
        return fail(Format(UNKNOWN_OPTION, std::string("-") + static_cast<char>(optopt)));
      }
    }
  }
  if (optind < argc) return fail(Format(UNEXPECTED_ARGUMENT, word(optind)));
  if (o.list && o.repeat) return fail(Tr("--list and --repeat cannot be used together"));
  if (o.list && o.force) return fail(Tr("--list writes nothing, so --force means nothing with it"));
  if (o.list && o.skipCurrent) return fail(Tr("--list writes nothing, so --skip-current means nothing with it"));
  if (o.list && o.all) return fail(Tr("--list already shows every controller; --all is for an update"));
  if (o.all && o.path) return fail(Tr("--all updates every controller, --path one of them: choose one"));
  return o;
}

std::string FlashUsage() {
  // TRANSLATORS: --help; keep the options, {MODEL} and {IDS}, and the lines within 80 columns.
  std::string usage = Tr(R"(Usage: wzk6804-flash [OPTION]...
Rewrites the firmware of the {MODEL} USB game controller ({IDS}) with the
image this program carries, verifying every block.

  -f, --force           write over firmware newer than the carried image
      --skip-current    leave a controller that already runs the carried
                        version alone (by default it is written again)
  -w, --wait[=SECONDS]  wait for a controller to be plugged in, for ever or
                        SECONDS at most (fractions too: --wait 0.5)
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
  0  the update was written and verified (or, with --skip-current, the
     controller already ran the carried version)
  1  the update failed; the failing step's message is on standard error
     (or a controller was pulled out during it)
  2  usage error
  3  no controller found
  4  the device on the controller's IDs is not the loader
  5  the controller's firmware is newer than the carried image (see --force)
With --repeat or --all, one status for all the controllers found: 1 if any
failed, else 5 if any was refused, else 4 if any was not the loader, else 0
(3 when none was found).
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
