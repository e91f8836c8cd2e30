#pragma once
// What the window tests on every platform share: waits short enough that a
// test takes well under a second, and reads whose missing replies time out
// just as quickly.
#include <chrono>

#include "support/short_reads.h"
#include "ui/update_firmware_dlg.h"

namespace wzk::testing {

using namespace std::chrono_literals;

inline constexpr ui::DialogTimings FAST{.monitor = {.searchWait = 50ms, .keepAliveWait = 20ms},
                                        .handOverWait = 10ms, .closePoll = 5ms};
inline constexpr std::chrono::milliseconds FAST_REPLY_TIMEOUT{20};

// What a window test gives the application in front of its simulated bus.
class FastReads : public ShortReads {
 public:
  explicit FastReads(HidBus& bus) : ShortReads(bus, FAST_REPLY_TIMEOUT) {}
};

}  // namespace wzk::testing
