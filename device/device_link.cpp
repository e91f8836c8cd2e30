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

bool DeviceLink::WriteReport() { return m_port && m_port->Write(m_output); }

bool DeviceLink::ReadReport() {
  if (!m_port) return false;
  Report reply{};
  if (!m_port->Read(reply)) {
    // Here and now, within the exchange that missed it: a later request of
    // this thread or the other's must not find the reply waiting.
    m_port->DropLateReplies();
    return false;
  }
  m_input = reply;
  return true;
}

}  // namespace wzk
