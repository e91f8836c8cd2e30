#pragma once
// How the command line writes its lines, shared by a single update's and
// --all's: one line for a message, seconds with one decimal, the bar's width
// and how often a plain line is written.

#include <chrono>
#include <cstdio>
#include <string>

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

// TRANSLATORS: a run's time in seconds, with one decimal.
inline std::string Seconds(double seconds) { return Printf(Tr("%.1f s"), seconds); }
inline std::string Seconds(std::chrono::steady_clock::duration d) {
  return Seconds(std::chrono::duration<double>(d).count());
}

}  // namespace wzk::cli
