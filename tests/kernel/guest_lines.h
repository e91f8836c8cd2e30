#pragma once
// The line protocol of the guest's helper programs: each line they print is
// stamped with the monotonic clock in microseconds, which every program in the
// guest shares, so that the test can order and time what two of them saw.

#include <chrono>
#include <cstdio>
#include <string>

namespace wzk::guest {

inline long long Now() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline void Say(const std::string& line) {
  std::printf("%lld %s\n", Now(), line.c_str());
  std::fflush(stdout);
}

}  // namespace wzk::guest
