#include "device/hid_port_windows.h"

#include <algorithm>
#include <string>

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

// The system's own words for a Win32 error code, without the line break
// FormatMessage ends them with.
std::string SystemText(DWORD error) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out = length && text ? std::string(text, length) : std::string();
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
    out.pop_back();
  return out;
}

// ERROR_DEVICE_NOT_CONNECTED is what a handle of a pulled HID device fails
// with (a pipe's ERROR_PIPE_NOT_CONNECTED and ERROR_BROKEN_PIPE say the same
// of a handle whose other end has gone); ERROR_ACCESS_DENIED and
// ERROR_GEN_FAILURE (a stalled request) are the device or the system turning
// the report down.
TransferResult FromLastError(DWORD error) {
  TransferStatus status = TransferStatus::IO_ERROR;
  switch (error) {
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_PIPE_NOT_CONNECTED:
    case ERROR_BROKEN_PIPE:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_HANDLE: status = TransferStatus::GONE; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_GEN_FAILURE: status = TransferStatus::REFUSED; break;
    case ERROR_SEM_TIMEOUT: status = TransferStatus::TIMED_OUT; break;
    default: break;
  }
  return TransferResult::Of(status, static_cast<long>(error), SystemText(error));
}

// One whole report in or out, waiting at most limit. A transfer still pending
// at the limit is cancelled, and the cancellation is waited for: until it has
// completed the system may still write into the buffer. A transfer of fewer
// bytes than a report is SHORT.
TransferResult Transfer(HANDLE handle, Direction direction, Report& buffer, std::chrono::milliseconds limit) {
  TransferEvent event;
  if (!event.Get()) return FromLastError(GetLastError());
  OVERLAPPED overlapped{};
  overlapped.hEvent = event.Get();
  const BOOL started =
      direction == Direction::READ
          ? ReadFile(handle, buffer.data(), REPORT_SIZE, nullptr, &overlapped)
          : WriteFile(handle, buffer.data(), REPORT_SIZE, nullptr, &overlapped);
  if (!started && GetLastError() != ERROR_IO_PENDING) return FromLastError(GetLastError());
  // The limit comes from the caller: none below 0, and none that reads as INFINITE.
  const auto wait = static_cast<DWORD>(
      std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, INFINITE - 1));
  bool cancelled = false;
  if (WaitForSingleObject(event.Get(), wait) != WAIT_OBJECT_0) {
    cancelled = CancelIoEx(handle, &overlapped) != 0;
  }
  // Waits for completion; after a cancellation that is the aborted transfer
  // (a timeout), or one that completed just before it (its bytes count).
  DWORD count = 0;
  const bool completed = GetOverlappedResult(handle, &overlapped, &count, TRUE) != 0;
  return CompletedTransfer(completed, count, completed ? 0 : GetLastError(), cancelled);
}

}  // namespace

TransferResult CompletedTransfer(bool completed, unsigned long count, unsigned long error, bool cancelled) {
  if (!completed) {
    if (cancelled && error == ERROR_OPERATION_ABORTED) return TransferResult::Of(TransferStatus::TIMED_OUT);
    return FromLastError(error);
  }
  if (count != REPORT_SIZE) return TransferResult::Of(TransferStatus::SHORT, static_cast<long>(count));
  return TransferResult::Ok();
}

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

TransferResult WindowsHidPort::Write(const Report& report) {
  Report buffer = report;  // the system reads it until the write completes
  return Transfer(m_handle, Direction::WRITE, buffer, m_writeLimit);
}

TransferResult WindowsHidPort::Read(Report& report, std::chrono::milliseconds limit) {
  Report buffer{};
  TransferResult result = Transfer(m_handle, Direction::READ, buffer, limit);
  if (result.Done()) report = buffer;
  return result;
}

}  // namespace wzk
