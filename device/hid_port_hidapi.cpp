#include "device/hid_port_hidapi.h"

#include <algorithm>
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

bool HidapiHidPort::Write(const Report& report) {
  return hid_write(m_device, report.data(), report.size()) >= 0;
}

bool HidapiHidPort::Read(Report& report, std::chrono::milliseconds limit) {
  // hidapi takes an int of milliseconds, where a negative one would wait for good.
  const int ms = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, INT_MAX));
  HidapiInput raw{};
  const int result = hid_read_timeout(m_device, raw.data(), raw.size(), ms);
  return ReportFromHidapiRead(result, raw, report);
}

}  // namespace wzk
