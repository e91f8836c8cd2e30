#include "device/device_link.h"

namespace wzk {

bool DeviceLink::FindDevice() {
  CloseDevice();
  m_port = m_bus.OpenFirst(VENDOR_ID, PRODUCT_ID, &m_path);
  return m_port != nullptr;
}

void DeviceLink::Adopt(const std::string& path, std::unique_ptr<HidPort> port) {
  CloseDevice();
  m_port = std::move(port);
  m_path = path;
}

namespace {

TransferResult NoDevice() { return TransferResult::Of(TransferStatus::GONE); }

}  // namespace

bool DeviceLink::WriteReport() {
  m_lastTransfer = m_port ? m_port->Write(m_output) : NoDevice();
  return m_lastTransfer.Done();
}

bool DeviceLink::ReadReport(std::chrono::milliseconds limit) {
  if (!m_port) {
    m_lastTransfer = NoDevice();
    return false;
  }
  Report reply{};
  m_lastTransfer = m_port->Read(reply, limit);
  if (!m_lastTransfer.Done()) {
    // Here and now, within the exchange that missed it: a later request of
    // this thread or the other's must not find the reply waiting. The reply
    // that was late for this read gets one more of its limits.
    DropLateReplies(limit);
    return false;
  }
  m_input = reply;
  return true;
}

int DeviceLink::DropLateReplies(std::chrono::milliseconds firstWait) {
  if (!m_port) return 0;
  Report late{};
  int dropped = 0;
  // Each platform keeps an open device's input reports until they are read
  // (hidraw's node, the HID driver's handle, the page's queue), so each read
  // takes one; after the first wait, only what is already there.
  for (auto wait = firstWait; dropped < LATE_REPLIES_MAX; wait = std::chrono::milliseconds(0)) {
    if (!m_port->Read(late, wait).Done()) break;
    ++dropped;
  }
  return dropped;
}

}  // namespace wzk
