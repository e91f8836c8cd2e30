#pragma once
// The HID bus of a web page: WebHID, which lives on the page's main thread
// only. The program's UI thread runs there and calls WebHID directly, so that
// an update's reports go straight to the browser; a call from a worker thread
// (the monitor) is carried to the main thread. Either way the browser's
// answer comes back through the completion functions below, which the page's
// script calls, and the caller waits for it as device/web_wait.h says.
//
// WebHID has no report-ID byte in its buffers: a 64-byte sendReport(0, ...)
// and a 64-byte inputreport event map onto the program's 65-byte Report, whose
// byte 0 is the report ID (0x00).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/hid_bus.h"
#include "device/hid_search.h"

namespace wzk {

// How long the page may take to open a granted device or to hand a report to
// the browser. Both are local to the computer (no reply from the controller
// is involved), so the read limit is plenty; a browser that never answers
// must not hold the window up for good.
inline constexpr std::chrono::milliseconds WEBHID_CALL_LIMIT{1500};

// Input reports kept per open device while nobody reads: as many as the
// Linux kernel keeps for a hidraw node. Older ones give way to newer.
inline constexpr std::size_t WEBHID_INPUT_QUEUE = 64;

// The page can list only what the user granted, which the chooser already
// narrowed to the controller's IDs; it searches index by index over that.
class WebHidBus : public HidBus, public IndexedInterfaces {
 public:
  void EachMatch(std::uint16_t vendorId, std::uint16_t productId, const MatchVisitor& take) override {
    SearchEachIndex(*this, vendorId, productId, take);
  }
  // Lists the devices the user has granted to this page (getDevices), in the
  // browser's order; index 0 asks the browser afresh, later indices read the
  // same listing.
  std::optional<std::string> InterfacePath(std::uint32_t index) override;
  std::unique_ptr<HidPort> Open(const std::string& path) override;
  // navigator.hid's connect and disconnect events, of the devices the page
  // may use. False where the browser has no WebHID.
  bool Watch(HidEventHandler onEvent) override;
  void StopWatching() override;
  ~WebHidBus() override { StopWatching(); }
  // What the page says, under the program's notice, while the browser refuses
  // to open a granted device: `onLinux` there, `elsewhere` on other systems.
  // Said until a device is opened or the refused one is unplugged; without
  // this call, nothing.
  void SetOpenRefusedNotice(const std::string& onLinux, const std::string& elsewhere);

 private:
  std::vector<int> m_listed;  // the page's ids of the devices in the last listing
};

}  // namespace wzk

// Called by the page's script on the main thread.
extern "C" {
// The browser's answer to request `token` (from the bus or a port).
void wzk_webhid_complete(int token, int result);
// An input report for open port `port`: its report ID and its `length` bytes
// of data as the browser delivered them (device/webhid_input.h).
void wzk_webhid_input(int port, int reportId, const std::uint8_t* data, int length);
// The device behind `port` was unplugged: reads fail from now on.
void wzk_webhid_gone(int port);
// A device the page may use was plugged in (1) or unplugged (0).
void wzk_webhid_event(int arrived);
}
