#include "device/device_link.h"

namespace wzk {

bool DeviceLink::FindDevice() {
  CloseDevice();
  m_port = m_bus.OpenFirst(VENDOR_ID, PRODUCT_ID);
  return m_port != nullptr;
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
