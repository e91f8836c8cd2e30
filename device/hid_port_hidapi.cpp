#include "device/hid_port_hidapi.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include "device/hid_report_hidapi.h"

namespace wzk {

HidapiHidPort::HidapiHidPort(hid_device* device, std::optional<UsbIds> listedIds)
    : m_device(device), m_listedIds(listedIds) {}

HidapiHidPort::~HidapiHidPort() { hid_close(m_device); }

bool HidapiHidPort::GetAttributes(std::uint16_t& vendorId, std::uint16_t& productId) {
  // The info belongs to the device; hidapi frees it on hid_close.
  if (const hid_device_info* info = hid_get_device_info(m_device)) {
    vendorId = info->vendor_id;
    productId = info->product_id;
    return true;
  }
  if (!m_listedIds) return false;
  vendorId = m_listedIds->vendorId;
  productId = m_listedIds->productId;
  return true;
}

TransferResult HidapiHidPort::Write(const Report& report) {
  errno = 0;
  const int written = hid_write(m_device, report.data(), report.size());
  return HidapiWriteResult(written, errno);
}

TransferResult HidapiHidPort::Read(Report& report, std::chrono::milliseconds limit) {
  // hidapi takes an int of milliseconds, where a negative one would wait for good.
  const int ms = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, INT_MAX));
  HidapiInput raw{};
  // hidapi sets errno only where a system call failed; its own "device
  // disconnected", a hung-up node seen by poll, leaves it as it was.
  errno = 0;
  const int result = hid_read_timeout(m_device, raw.data(), raw.size(), ms);
  return HidapiReadResult(result, errno, raw, report);
}

}  // namespace wzk
