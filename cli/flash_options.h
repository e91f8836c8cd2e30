#pragma once
// The command line of wzk6804-flash, read by getopt_long as a Unix command's
// is: long options, "--wait=SECONDS" or "--wait SECONDS", "--log FILE" or
// "--log=FILE", short ones that combine ("-fq"), and "--" to end them.

#include <optional>
#include <string>
#include <vector>

namespace wzk::cli {

struct FlashOptions {
  bool force = false;
  bool skipCurrent = false;  // leave a controller that already runs the carried version alone
  bool wait = false;
  std::optional<double> waitSeconds;  // with --wait: this long (fractions too); none: for ever
  bool list = false;
  bool repeat = false;
  bool all = false;                 // every controller at once, one process each
  std::optional<std::string> path;  // only the controller at this path
  bool json = false;                // JSON Lines on standard output
  bool demo = false;
  bool quiet = false;
  bool version = false;
  bool help = false;
  std::optional<std::string> logFile;

  bool operator==(const FlashOptions&) const = default;
};

// The options, or nullopt with `error` saying what is wrong with them.
std::optional<FlashOptions> ParseFlashOptions(const std::vector<std::string>& args, std::string& error);

// What --help prints: the options and the exit codes.
std::string FlashUsage();

}  // namespace wzk::cli
