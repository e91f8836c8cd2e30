#pragma once
// A HidBus in front of the Linux one that remembers how the newest failed
// search ended: whether it met the controller's node and was refused it. The
// Linux bus clears its own flag as each search starts, so a window reading
// that flag directly would flicker while a search is under way; this one
// changes only when a search has come to nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "device/hid_bus.h"

namespace wzk {

struct FailedSearches {
  std::uint64_t count = 0;  // searches that found no controller so far
  bool denied = false;      // the newest of them met the controller's node and was refused it
};

class DenialWatchBus : public HidBus {
 public:
  // `deniedNow` is asked as a search ends empty-handed, on the searching thread.
  DenialWatchBus(HidBus& inner, std::function<bool()> deniedNow)
      : m_inner(inner), m_deniedNow(std::move(deniedNow)) {}

  void EachMatch(std::uint16_t vendorId, std::uint16_t productId, const MatchVisitor& take) override;

  FailedSearches Failed() const;  // any thread

 private:
  HidBus& m_inner;
  std::function<bool()> m_deniedNow;
  mutable std::mutex m_mutex;
  FailedSearches m_failed;
};

}  // namespace wzk
