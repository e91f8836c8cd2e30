#pragma once
// How the command line writes its lines, shared by a single update's and
// --all's: one line for a message, seconds with one decimal, the bar's width
// and how often a plain line is written, the program's prefix on every line
// of standard error, and the lines that tell a controller at the carried
// version from another.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "device/report.h"
#include "update/firmware_package.h"
#include "i18n/tr.h"

namespace wzk::cli {

inline constexpr unsigned BAR_WIDTH = 28;
// Without a terminal, one line per this many blocks: seven lines for a run.
inline constexpr unsigned PLAIN_LINE_BLOCKS = 8;

// A message's line breaks as spaces, so that it fits one line of output.
inline std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

// `text` with `prefix` at the head of each of its lines, and a line end.
inline std::string Prefixed(const std::string& prefix, const std::string& text) {
  std::string out = prefix;
  for (char c : text) {
    out += c;
    if (c == '\n') out += prefix;
  }
  return out + '\n';
}

// Said when a controller already at the carried version is written again,
// and when --skip-current leaves it alone.
// TRANSLATORS: the controller's version and the carried one, the same.
inline constexpr const char* SAME_VERSION_NOTICE = N_("%s -> %s: writing the same version again");
// TRANSLATORS: the carried version.
inline constexpr const char* ALREADY_CURRENT_NOTICE = N_("already %s, nothing written");
// Beside a verified update's line when the final version request went unanswered.
inline constexpr const char* NEW_VERSION_UNREPORTED_NOTICE = N_("(the new version was not reported)");

// "V2.21 -> V2.23", or for a controller at the carried version the line that says it is written again.
inline std::string VersionsLine(std::uint32_t before) {
  const std::string from = VersionText(before), to = VersionText(FILE_VERSION);
  if (before == FILE_VERSION) return Printf(Tr(SAME_VERSION_NOTICE), from.c_str(), to.c_str());
  return from + " -> " + to;
}

inline std::string AlreadyCurrentText() { return Printf(Tr(ALREADY_CURRENT_NOTICE), VersionText(FILE_VERSION).c_str()); }

// How long a search that waits is to wait next: the search's pace, cut to
// what is left of `limitSeconds` (none: no limit), so that a last search
// comes when the time is up; nullopt once it is.
inline std::optional<std::chrono::milliseconds> NextSearchWait(std::chrono::steady_clock::duration waited,
                                                               std::optional<double> limitSeconds,
                                                               std::chrono::milliseconds pace) {
  if (!limitSeconds) return pace;
  // In seconds: a limit past what the clock's ticks can hold (--wait=1e10
  // for "as long as it takes") must not wrap to a past one.
  const double left = *limitSeconds - std::chrono::duration<double>(waited).count();
  if (left <= 0) return std::nullopt;
  if (left >= std::chrono::duration<double>(pace).count()) return pace;
  // Rounded up: a wait cut to 0 ms would search again at once, and again.
  return std::chrono::milliseconds(static_cast<long long>(left * 1000.0) + 1);
}

// TRANSLATORS: a run's time in seconds, with one decimal.
inline std::string Seconds(double seconds) { return Printf(Tr("%.1f s"), seconds); }
inline std::string Seconds(std::chrono::steady_clock::duration d) {
  return Seconds(std::chrono::duration<double>(d).count());
}

}  // namespace wzk::cli
