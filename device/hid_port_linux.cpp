#include "device/hid_port_linux.h"

#include <algorithm>
#include <climits>

#include "device/hid_report_linux.h"

namespace wzk {

LinuxHidPort::LinuxHidPort(hid_device* device, std::optional<UsbIds> listedIds,
                           std::chrono::milliseconds readLimit)
    : m_device(device), m_listedIds(listedIds), m_readLimit(readLimit) {}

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

int LinuxHidPort::ReadLimitMs() const {
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(m_readLimit.count(), 0, INT_MAX));
}

bool LinuxHidPort::Read(Report& report) {
  HidrawInput raw{};
  const int result = hid_read_timeout(m_device, raw.data(), raw.size(), ReadLimitMs());
  return ReportFromHidrawRead(result, raw, report);
}

int LinuxHidPort::DropLateReplies() {
  HidrawInput raw{};
  int dropped = 0;
  // The first wait gives a late reply one more read limit; after it, only
  // what is already queued (0 ms: hidapi does not block).
  for (int wait = ReadLimitMs(); dropped < LATE_REPLIES_MAX; wait = 0) {
    if (hid_read_timeout(m_device, raw.data(), raw.size(), wait) <= 0) break;
    ++dropped;
  }
  return dropped;
}

}  // namespace wzk
