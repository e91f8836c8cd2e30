#include "device/hid_bus_linux.h"

#include <hidapi.h>
#include <unistd.h>

#include <cerrno>

#include "device/device_link.h"
#include "device/hid_port_linux.h"

namespace wzk {
namespace {

// hidapi wants hid_init before its first use and is not to be initialised
// twice at once; a function-local static runs it exactly once.
bool HidapiReady() {
  static const bool ready = hid_init() == 0;
  return ready;
}

struct EnumerationFree {
  void operator()(hid_device_info* list) const { hid_free_enumeration(list); }
};

// A node the user may not read and write. Asked after the open failed, of the
// node itself, because hidapi keeps its reason only as text.
bool AccessDenied(const std::string& path) {
  return access(path.c_str(), R_OK | W_OK) != 0 && errno == EACCES;
}

}  // namespace

LinuxHidBus::LinuxHidBus(std::chrono::milliseconds readLimit) : m_readLimit(readLimit) {
  HidapiReady();
}

std::optional<std::string> LinuxHidBus::InterfacePath(std::uint32_t index) {
  if (index == 0) m_controllerDenied = false;
  std::optional<Listed> found;
  if (HidapiReady()) {
    const std::unique_ptr<hid_device_info, EnumerationFree> list(hid_enumerate(0, 0));
    std::uint32_t at = 0;
    for (const hid_device_info* info = list.get(); info != nullptr; info = info->next, ++at) {
      if (at == index) {
        if (info->path != nullptr) found = Listed{info->path, info->vendor_id, info->product_id};
        break;
      }
    }
  }
  {
    const std::lock_guard<std::mutex> hold(m_listedLock);
    m_lastListed = found;
  }
  if (!found) return std::nullopt;
  return found->path;
}

std::unique_ptr<HidPort> LinuxHidBus::Open(const std::string& path) {
  const std::optional<Listed> listed = LastListed(path);
  hid_device* device = HidapiReady() ? hid_open_path(path.c_str()) : nullptr;
  if (device == nullptr) {
    if (listed && listed->vendorId == VENDOR_ID && listed->productId == PRODUCT_ID &&
        AccessDenied(path)) {
      m_controllerDenied = true;
    }
    return nullptr;
  }
  std::optional<UsbIds> ids;
  if (listed) ids = UsbIds{listed->vendorId, listed->productId};
  return std::make_unique<LinuxHidPort>(device, ids, m_readLimit);
}

std::optional<LinuxHidBus::Listed> LinuxHidBus::LastListed(const std::string& path) const {
  const std::lock_guard<std::mutex> hold(m_listedLock);
  if (m_lastListed && m_lastListed->path == path) return m_lastListed;
  return std::nullopt;
}

}  // namespace wzk
