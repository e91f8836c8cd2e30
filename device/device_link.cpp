#include "device/device_link.h"

namespace wzk {

bool DeviceLink::FindDevice() {
  CloseDevice();
  for (std::uint32_t index = 0;; ++index) {
    const std::optional<std::string> path = m_bus.InterfacePath(index);
    if (!path) return false;
    std::unique_ptr<HidPort> port = m_bus.Open(*path);
    if (!port) continue;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    if (port->GetAttributes(vendorId, productId) && vendorId == VENDOR_ID &&
        productId == PRODUCT_ID) {
      m_port = std::move(port);
      m_path = *path;
      return true;
    }
    // Not ours: the port closes as it goes out of scope.
  }
}

bool DeviceLink::OpenPath(const std::string& path) {
  CloseDevice();
  std::unique_ptr<HidPort> port = m_bus.Open(path);
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  if (!port || !port->GetAttributes(vendorId, productId) || vendorId != VENDOR_ID ||
      productId != PRODUCT_ID)
    return false;
  m_port = std::move(port);
  m_path = path;
  return true;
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
