// Any argument vector parses to options or a usage error, never a crash; and
// options that were accepted, written out again with --help's long names,
// parse back to the same options.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/flash_options.h"

namespace {

using wzk::cli::FlashOptions;

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "broken check: %s\n", what);
  std::abort();
}

// The options as a script would write them, one long name each.
std::vector<std::string> LongForm(const FlashOptions& o) {
  std::vector<std::string> args;
  const auto flag = [&](bool set, const char* name) {
    if (set) args.emplace_back(name);
  };
  flag(o.force, "--force");
  flag(o.skipCurrent, "--skip-current");
  if (o.wait) {
    if (o.waitSeconds) {
      char text[64];
      std::snprintf(text, sizeof text, "--wait=%.17g", *o.waitSeconds);
      args.emplace_back(text);
    } else {
      args.emplace_back("--wait");
    }
  }
  flag(o.list, "--list");
  flag(o.repeat, "--repeat");
  flag(o.all, "--all");
  if (o.path) args.emplace_back("--path=" + *o.path);
  flag(o.json, "--json");
  flag(o.demo, "--demo");
  flag(o.quiet, "--quiet");
  flag(o.version, "--version");
  flag(o.help, "--help");
  if (o.logFile) args.emplace_back("--log=" + *o.logFile);
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Arguments are separated by NUL bytes, as they are in /proc/PID/cmdline.
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      args.emplace_back();
    else
      args.back().push_back(static_cast<char>(data[i]));
  }
  if (size == 0) args.clear();

  std::string error;
  const std::optional<FlashOptions> options = wzk::cli::ParseFlashOptions(args, error);
  if (!options) {
    if (error.empty()) Broken("a refused command line without a reason");
    return 0;
  }
  const std::string usage = wzk::cli::FlashUsage();
  const std::vector<std::string> again = LongForm(*options);
  for (const std::string& a : again) {
    const std::string name = a.substr(0, a.find('='));
    if (usage.find(name) == std::string::npos) Broken("an option that --help does not name");
  }
  std::string error2;
  const std::optional<FlashOptions> reparsed = wzk::cli::ParseFlashOptions(again, error2);
  if (!reparsed) Broken("accepted options, written out again, are refused");
  if (!(*reparsed == *options)) Broken("accepted options, written out again, parse to others");
  return 0;
}
