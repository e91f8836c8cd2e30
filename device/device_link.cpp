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
  if (!m_port->Read(reply)) return false;
  m_input = reply;
  return true;
}

}  // namespace wzk
