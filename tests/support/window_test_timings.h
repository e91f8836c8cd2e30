#pragma once
// What the window tests on every platform share: waits short enough that a
// test takes well under a second, and simulated devices whose missing replies
// time out just as quickly.
#include <chrono>
#include <memory>

#include "sim/sim_loader.h"
#include "ui/update_firmware_dlg.h"

namespace wzk::testing {

using namespace std::chrono_literals;

inline constexpr ui::DialogTimings FAST{.monitor = {.searchWait = 50ms, .keepAliveWait = 20ms},
                                        .handOverWait = 10ms, .closePoll = 5ms};
inline constexpr std::chrono::milliseconds FAST_REPLY_TIMEOUT{20};

template <typename Device = sim::SimLoader, typename... Args>
std::shared_ptr<Device> FastDevice(Args&&... args) {
  auto device = std::make_shared<Device>(std::forward<Args>(args)...);
  device->SetReplyTimeout(FAST_REPLY_TIMEOUT);
  return device;
}

}  // namespace wzk::testing
