#include "device/hid_port_linux.h"

#include <algorithm>
#include <climits>

#include "device/hid_report_linux.h"

namespace wzk {

LinuxHidPort::LinuxHidPort(hid_device* device, std::optional<UsbIds> listedIds)
    : m_device(device), m_listedIds(listedIds) {}

LinuxHidPort::~LinuxHidPort() { hid_close(m_device); }

bool LinuxHidPort::GetAttributes(std::uint16_t& vendorId, std::uint16_t& productId) {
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

bool LinuxHidPort::Write(const Report& report) {
  return hid_write(m_device, report.data(), report.size()) >= 0;
}

bool LinuxHidPort::Read(Report& report, std::chrono::milliseconds limit) {
  // hidapi takes an int of milliseconds, where a negative one would wait for good.
  const int ms = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, INT_MAX));
  HidrawInput raw{};
  const int result = hid_read_timeout(m_device, raw.data(), raw.size(), ms);
  return ReportFromHidrawRead(result, raw, report);
}

}  // namespace wzk
