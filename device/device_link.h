#pragma once
// The open controller and the two report buffers every exchange goes through.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "device/hid_bus.h"
#include "device/report.h"

namespace wzk {

// Bounds one drop of late replies: a device that keeps sending reports must
// not hold the caller for good. Far more than the one reply a failed read can
// leave behind, and as many as a HID driver's input queue holds by default.
inline constexpr int LATE_REPLIES_MAX = 64;

// Not thread-safe: the monitor and the Update handler take turns with it.
class DeviceLink {
 public:
  explicit DeviceLink(HidBus& bus) : m_bus(bus) {}
  DeviceLink(const DeviceLink&) = delete;
  DeviceLink& operator=(const DeviceLink&) = delete;

  // Drops any held device, then takes the first present interface whose
  // attributes read VENDOR_ID/PRODUCT_ID, as the bus searches (device/hid_search.h).
  // Interfaces that can't be opened are skipped.
  bool FindDevice();
  // Drops any held device, then holds `port`, found at `path` by a search of
  // the bus (listing every interface with the controller's IDs).
  void Adopt(const std::string& path, std::unique_ptr<HidPort> port);
  // Writes all REPORT_SIZE (65) bytes of the output buffer. False also when
  // no device is held (the cause then reads GONE).
  bool WriteReport();
  // Reads one input report, waiting at most `limit`. On failure the input
  // buffer keeps the previous report, and late replies are thrown away
  // (DropLateReplies(limit)) before this returns, so that each later read
  // answers the request written just before it.
  bool ReadReport(std::chrono::milliseconds limit = READ_LIMIT);
  // Throws away replies that came after a read had given up on them, so that
  // none is taken for the answer to a later request: waits at most
  // `firstWait` for the first, then takes only what has already arrived, at
  // most LATE_REPLIES_MAX reports. Returns how many were thrown away; 0
  // also when no device is held.
  int DropLateReplies(std::chrono::milliseconds firstWait = READ_LIMIT);
  // What became of the latest WriteReport or ReadReport (a drop of late
  // replies leaves it alone): the cause beside the yes or no, for the step
  // that a failed transfer ends.
  const TransferResult& LastTransfer() const { return m_lastTransfer; }
  void CloseDevice() { m_port.reset(); }
  bool HoldsDevice() const { return m_port != nullptr; }
  // The interface path of the held device; kept after it is closed.
  const std::string& Path() const { return m_path; }

  // Never cleared between reports: whatever a setter does not write stays.
  Report& Output() { return m_output; }
  const Report& Input() const { return m_input; }

 private:
  HidBus& m_bus;
  std::unique_ptr<HidPort> m_port;
  std::string m_path;
  Report m_output{};
  Report m_input{};
  TransferResult m_lastTransfer{};
};

}  // namespace wzk
