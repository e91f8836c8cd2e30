#pragma once
// The command line of wzk6804-flash, read as a Unix command's is: long
// options, "--wait=SECONDS" and "--log FILE" or "--log=FILE", a few short ones.

#include <optional>
#include <string>
#include <vector>

namespace wzk::cli {

struct FlashOptions {
  bool force = false;
  bool wait = false;
  std::optional<double> waitSeconds;  // with --wait: at most this long; none: for ever
  bool list = false;
  bool repeat = false;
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
