#pragma once
// One open HID interface on Windows: a file handle opened for overlapped I/O,
// so that every transfer can be waited for with a time limit and cancelled.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "device/hid_bus.h"
#include "device/report.h"

namespace wzk {

// How long one write may wait for its report to leave. An output report goes
// out within a few USB frames, so 1.5 s is far beyond any healthy write; a
// controller that stops taking reports then fails the write, which the monitor
// reads as a removed controller, instead of hanging the caller for good.
inline constexpr std::chrono::milliseconds WRITE_LIMIT{1500};

// What an overlapped transfer's end says: GetOverlappedResult's yes or no,
// the bytes it moved, GetLastError() after a no, and whether the port
// cancelled it at its limit. A whole report is DONE, fewer bytes SHORT.
TransferResult CompletedTransfer(bool completed, unsigned long count, unsigned long error, bool cancelled);

class WindowsHidPort : public HidPort {
 public:
  // Opens a path for shared reading and writing; nullptr when that fails.
  static std::unique_ptr<WindowsHidPort> Open(const std::string& path,
                                              std::chrono::milliseconds writeLimit = WRITE_LIMIT);

  // Takes ownership of a Windows HANDLE (void* here, so that this header does
  // not bring <windows.h> and its macros along) opened with FILE_FLAG_OVERLAPPED.
  explicit WindowsHidPort(void* handle, std::chrono::milliseconds writeLimit = WRITE_LIMIT);
  ~WindowsHidPort() override;
  WindowsHidPort(const WindowsHidPort&) = delete;
  WindowsHidPort& operator=(const WindowsHidPort&) = delete;

  bool GetAttributes(std::uint16_t& vendorId, std::uint16_t& productId) override;
  // Byte 0 of the report is the report ID (0): all 65 bytes go out in one
  // write. A write still pending at the write limit is cancelled: TIMED_OUT.
  TransferResult Write(const Report& report) override;
  // Not DONE when no whole 65-byte report arrives within `limit`; the report
  // is then left as it was, and the cancelled read writes nothing later. The
  // HID driver queues input reports on the handle until they are read, so a
  // 0 ms limit takes one that is already there. Errors carry GetLastError()'s
  // code and the system's text.
  TransferResult Read(Report& report, std::chrono::milliseconds limit) override;

  std::chrono::milliseconds WriteLimit() const { return m_writeLimit; }

 private:
  void* m_handle;
  std::chrono::milliseconds m_writeLimit;
};

}  // namespace wzk
