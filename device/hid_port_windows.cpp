#include "device/hid_port_windows.h"

#include <algorithm>

// clang-format off
#include <windows.h>
// MinGW's hidsdi.h declares C functions without extern "C" of its own.
extern "C" {
#include <hidsdi.h>
}
// clang-format on

namespace wzk {
namespace {

// The event an overlapped transfer signals when it completes; manual-reset, as
// GetOverlappedResult expects.
class TransferEvent {
 public:
  TransferEvent() : m_event(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~TransferEvent() {
    if (m_event) CloseHandle(m_event);
  }
  TransferEvent(const TransferEvent&) = delete;
  TransferEvent& operator=(const TransferEvent&) = delete;
  HANDLE Get() const { return m_event; }

 private:
  HANDLE m_event;
};

enum class Direction { READ, WRITE };

// One whole report in or out, waiting at most limit. A transfer still pending
// at the limit is cancelled, and the cancellation is waited for: until it has
// completed the system may still write into the buffer.
bool Transfer(HANDLE handle, Direction direction, Report& buffer,
              std::chrono::milliseconds limit) {
  TransferEvent event;
  if (!event.Get()) return false;
  OVERLAPPED overlapped{};
  overlapped.hEvent = event.Get();
  const BOOL started =
      direction == Direction::READ
          ? ReadFile(handle, buffer.data(), REPORT_SIZE, nullptr, &overlapped)
          : WriteFile(handle, buffer.data(), REPORT_SIZE, nullptr, &overlapped);
  if (!started && GetLastError() != ERROR_IO_PENDING) return false;
  // The limit comes from the caller: none below 0, and none that reads as INFINITE.
  const auto wait = static_cast<DWORD>(
      std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, INFINITE - 1));
  if (WaitForSingleObject(event.Get(), wait) != WAIT_OBJECT_0) {
    CancelIoEx(handle, &overlapped);
  }
  // Waits for completion; after a cancellation that is the aborted transfer
  // (false), or one that completed just before it (true, and its bytes count).
  DWORD count = 0;
  if (!GetOverlappedResult(handle, &overlapped, &count, TRUE)) return false;
  return count == REPORT_SIZE;
}

}  // namespace

std::unique_ptr<WindowsHidPort> WindowsHidPort::Open(const std::string& path,
                                                     std::chrono::milliseconds writeLimit) {
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<WindowsHidPort>(handle, writeLimit);
}

WindowsHidPort::WindowsHidPort(void* handle, std::chrono::milliseconds writeLimit)
    : m_handle(handle), m_writeLimit(writeLimit) {}

WindowsHidPort::~WindowsHidPort() {
  if (m_handle && m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
}

bool WindowsHidPort::GetAttributes(std::uint16_t& vendorId, std::uint16_t& productId) {
  HIDD_ATTRIBUTES attributes{};
  attributes.Size = sizeof attributes;
  if (!HidD_GetAttributes(m_handle, &attributes)) return false;
  vendorId = attributes.VendorID;
  productId = attributes.ProductID;
  return true;
}

bool WindowsHidPort::Write(const Report& report) {
  Report buffer = report;  // the system reads it until the write completes
  return Transfer(m_handle, Direction::WRITE, buffer, m_writeLimit);
}

bool WindowsHidPort::Read(Report& report, std::chrono::milliseconds limit) {
  Report buffer{};
  if (!Transfer(m_handle, Direction::READ, buffer, limit)) return false;
  report = buffer;
  return true;
}

}  // namespace wzk
