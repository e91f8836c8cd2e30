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
#include "device/transfer_result.h"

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
  // One whole 65-byte output report. Done only when all of it went out; a
  // write the system took in part is SHORT, a failure like any other.
  virtual TransferResult Write(const Report& report) = 0;
  // One whole input report, waiting at most `limit` for it; 0 takes only a
  // report that has already arrived. Anything but DONE (TIMED_OUT, a report
  // shorter than 64 bytes of data: SHORT, an error) leaves `report` as it was.
  virtual TransferResult Read(Report& report, std::chrono::milliseconds limit) = 0;
};

// Told of one interface that matched: its path and its open port. Returns
// true to keep it (moving the port out) and end the search; false goes on to
// the next match, closing this one.
using MatchVisitor = std::function<bool(const std::string& path, std::unique_ptr<HidPort>& port)>;

// What the system says of its HID interfaces between two searches. It is a
// hint, never a finding: it may be about any interface (a keyboard, another
// controller), several may come for one plug, and one may be lost; the search
// and the keep-alive stay the only judges of what is there.
enum class HidEvent { Arrived, Removed };
using HidEventHandler = std::function<void(HidEvent)>;

class HidBus {  // the HID interfaces present now
 public:
  virtual ~HidBus() = default;
  // One search: each present interface, in the system's order, that opens
  // shared for reading and writing and whose attributes read these IDs, is
  // handed to `take` until it keeps one. Interfaces that can't be opened are
  // skipped. How the interfaces are listed and which are opened on the way is
  // the platform's (device/hid_search.h has both forms).
  virtual void EachMatch(std::uint16_t vendorId, std::uint16_t productId, const MatchVisitor& take) = 0;

  // Starts telling `onEvent` of interfaces arriving and going, until
  // StopWatching. False when this bus, or the system under it right now, has
  // no such events: the caller then goes by its clock alone. `onEvent` runs
  // on a thread of the bus's own (or the one that plugs, for a simulated
  // bus); it must only wake someone: no waiting, no call into the bus. One
  // handler at a time: Watch again only after StopWatching. The user calls
  // Watch and StopWatching from one thread.
  virtual bool Watch(HidEventHandler onEvent) {
    static_cast<void>(onEvent);
    return false;
  }
  // Once this returns, the handler is not called again (any thread the bus
  // made for it has ended). Harmless when not watching. A bus that watches
  // stops as it is destroyed.
  virtual void StopWatching() {}

  // The first match of one search, and its path; nullptr when there is none.
  std::unique_ptr<HidPort> OpenFirst(std::uint16_t vendorId, std::uint16_t productId,
                                     std::string* path = nullptr);
};

}  // namespace wzk
