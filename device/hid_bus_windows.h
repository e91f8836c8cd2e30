#pragma once
// The HID bus of Windows: SetupAPI lists the present HID interfaces with the
// IDs their names carry, each one opens as a WindowsHidPort, and the
// Configuration Manager says when an interface arrives or goes.

#include <cstdint>
#include <memory>
#include <vector>

#include "device/hid_bus.h"
#include "device/hid_search.h"

namespace wzk {

struct HidNotifyFunctions;  // device/hid_notify_windows.h
class HidNotifications;

// One SetupAPI listing of the present HID interfaces per search, each one's
// IDs read from its hardware IDs (or, where it has none, its device path)
// without opening it: the keyboards, mice, headsets and other controllers
// beside the controller are never opened, so a search once a second neither
// wakes them nor gets in the way of their own programs.
class SetupApiInterfaces : public InterfaceListing {
 public:
  // In SetupAPI's order; 0 for an ID matches any. An interface whose path
  // can't be fetched ends the listing there; one whose names carry no IDs is
  // left out.
  std::vector<ListedInterface> List(std::uint16_t vendorId, std::uint16_t productId) override;
  std::unique_ptr<HidPort> Open(const ListedInterface& listed) override;
};

class WindowsHidBus : public HidBus {
 public:
  // SetupAPI's interfaces, and the system's notifications where this Windows
  // has them.
  WindowsHidBus();
  // Over other interfaces or notification functions; `interfaces` must
  // outlive the bus.
  WindowsHidBus(InterfaceListing& interfaces, const HidNotifyFunctions& notify);
  ~WindowsHidBus() override;  // stops watching first
  WindowsHidBus(const WindowsHidBus&) = delete;
  WindowsHidBus& operator=(const WindowsHidBus&) = delete;

  // One listing; only the interfaces listed with these IDs are opened, in
  // order, until one reads them back and is kept.
  void EachMatch(std::uint16_t vendorId, std::uint16_t productId, const MatchVisitor& take) override {
    SearchListing(m_interfaces, vendorId, productId, take);
  }

  // Device-interface notifications of the HID class. They come on a thread
  // of the system's own, so they reach a waiting monitor however busy the
  // window's thread is. False where this Windows has no such notifications
  // (before Windows 8, or Wine without them) or it refuses the registration.
  bool Watch(HidEventHandler onEvent) override;
  void StopWatching() override;

 private:
  std::unique_ptr<SetupApiInterfaces> m_setupApi;  // when the bus is over SetupAPI's
  InterfaceListing& m_interfaces;
  std::unique_ptr<HidNotifications> m_notifications;
};

}  // namespace wzk
