#pragma once
// The one seam between the program and the operating system's HID support.
// Each platform provides a HidBus (hidapi on Linux, SetupAPI/HID on Windows,
// WebHID on the web page); the tests, benchmarks and demos plug the simulated
// controller in here. A port only moves reports: how long to wait for one is
// the caller's, given with every read, and what to do about a reply that came
// too late is the device link's (device/device_link.h).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "device/report.h"

namespace wzk {

// How long one read may wait for the controller's reply before it counts as
// failed. The slowest request the loader serves is an erase of a 1 KiB flash
// page, which takes tens of milliseconds on this class of microcontroller, and
// a HID interrupt endpoint is polled every few ms; 1.5 s leaves more than ten
// times that margin, yet a controller that hangs is noticed within two seconds
// instead of freezing the window for good. It is the device link's default
// (DeviceLink::ReadReport); a request that needs another gives its own.
inline constexpr std::chrono::milliseconds READ_LIMIT{1500};

class HidPort {  // one open HID interface; destroying it closes it
 public:
  virtual ~HidPort() = default;
  virtual bool GetAttributes(std::uint16_t& vendorId, std::uint16_t& productId) = 0;
  virtual bool Write(const Report& report) = 0;  // one whole 65-byte output report
  // One whole input report, waiting at most `limit` for it; 0 takes only a
  // report that has already arrived. False on a timeout or an error, with
  // `report` left as it was.
  virtual bool Read(Report& report, std::chrono::milliseconds limit) = 0;
};

// Told of one interface that matched: its path and its open port. Returns
// true to keep it (moving the port out) and end the search; false goes on to
// the next match, closing this one.
using MatchVisitor = std::function<bool(const std::string& path, std::unique_ptr<HidPort>& port)>;

class HidBus {  // the HID interfaces present now
 public:
  virtual ~HidBus() = default;
  // One search: each present interface, in the system's order, that opens
  // shared for reading and writing and whose attributes read these IDs, is
  // handed to `take` until it keeps one. Interfaces that can't be opened are
  // skipped. How the interfaces are listed and which are opened on the way is
  // the platform's (device/hid_search.h has both forms).
  virtual void EachMatch(std::uint16_t vendorId, std::uint16_t productId, const MatchVisitor& take) = 0;

  // The first match of one search, and its path; nullptr when there is none.
  std::unique_ptr<HidPort> OpenFirst(std::uint16_t vendorId, std::uint16_t productId,
                                     std::string* path = nullptr);
};

}  // namespace wzk
