#include "device/hid_bus_windows.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>

// clang-format off
#include <windows.h>
#include <setupapi.h>
// MinGW's hidsdi.h declares C functions without extern "C" of its own.
extern "C" {
#include <hidsdi.h>
}
// clang-format on

#include "device/hid_ids_windows.h"
#include "device/hid_notify_windows.h"
#include "device/hid_port_windows.h"

namespace wzk {
namespace {

// Releases a device-information set however the listing ends.
class DeviceInfoSet {
 public:
  explicit DeviceInfoSet(const GUID& guid)
      : m_set(SetupDiGetClassDevsA(&guid, nullptr, nullptr,
                                   DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)) {}
  ~DeviceInfoSet() {
    if (m_set != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(m_set);
  }
  DeviceInfoSet(const DeviceInfoSet&) = delete;
  DeviceInfoSet& operator=(const DeviceInfoSet&) = delete;
  bool Valid() const { return m_set != INVALID_HANDLE_VALUE; }
  HDEVINFO Get() const { return m_set; }

 private:
  HDEVINFO m_set;
};

// The interface's device path, and the device it belongs to in `device`;
// nullopt when the detail can't be fetched.
std::optional<std::string> InterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& interfaceData,
                                           SP_DEVINFO_DATA& device) {
  // First call sizes the detail (and fails for want of a buffer), second fetches it.
  DWORD size = 0;
  SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, nullptr, 0, &size, nullptr);
  if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) return std::nullopt;
  // DWORD elements keep the detail structure aligned.
  const std::size_t words = (size + sizeof(DWORD) - 1) / sizeof(DWORD);
  std::unique_ptr<DWORD[]> storage(new (std::nothrow) DWORD[words]);
  if (!storage) return std::nullopt;
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.get());
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
  device.cbSize = sizeof device;
  if (!SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, detail, size, nullptr, &device)) {
    return std::nullopt;
  }
  return std::string(detail->DevicePath);
}

// The IDs in the device's hardware IDs; nullopt when it has none, or none
// with IDs.
std::optional<HidIds> HardwareIds(HDEVINFO set, SP_DEVINFO_DATA& device) {
  DWORD type = 0;
  DWORD size = 0;
  SetupDiGetDeviceRegistryPropertyA(set, &device, SPDRP_HARDWAREID, &type, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  std::string list(size, '\0');
  if (!SetupDiGetDeviceRegistryPropertyA(set, &device, SPDRP_HARDWAREID, &type,
                                         reinterpret_cast<BYTE*>(list.data()), size, &size) ||
      type != REG_MULTI_SZ) {
    return std::nullopt;
  }
  return HidIdsFromHardwareIds(list.data(), std::min<std::size_t>(size, list.size()));
}

bool Wanted(std::uint16_t sought, std::uint16_t listed) { return sought == 0 || sought == listed; }

}  // namespace

std::vector<ListedInterface> SetupApiInterfaces::List(std::uint16_t vendorId,
                                                      std::uint16_t productId) {
  std::vector<ListedInterface> listed;
  GUID guid{};
  HidD_GetHidGuid(&guid);
  DeviceInfoSet set(guid);
  if (!set.Valid()) return listed;

  for (DWORD index = 0;; ++index) {
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    if (!SetupDiEnumDeviceInterfaces(set.Get(), nullptr, &guid, index, &interfaceData)) break;
    SP_DEVINFO_DATA device{};
    const std::optional<std::string> path = InterfaceDetail(set.Get(), interfaceData, device);
    if (!path) continue;  // gone since the set was taken; the rest are still listed
    std::optional<HidIds> ids = HardwareIds(set.Get(), device);
    if (!ids) ids = HidIdsFromName(*path);
    if (ids && Wanted(vendorId, ids->vendorId) && Wanted(productId, ids->productId)) {
      listed.push_back({*path, ids->vendorId, ids->productId});
    }
  }
  return listed;
}

std::unique_ptr<HidPort> SetupApiInterfaces::Open(const ListedInterface& listed) {
  return WindowsHidPort::Open(listed.path);
}

WindowsHidBus::WindowsHidBus()
    : m_setupApi(std::make_unique<SetupApiInterfaces>()),
      m_interfaces(*m_setupApi),
      m_notifications(std::make_unique<HidNotifications>(HidNotifyFunctions::FromSystem())) {}

WindowsHidBus::WindowsHidBus(InterfaceListing& interfaces, const HidNotifyFunctions& notify)
    : m_interfaces(interfaces), m_notifications(std::make_unique<HidNotifications>(notify)) {}

WindowsHidBus::~WindowsHidBus() { StopWatching(); }

bool WindowsHidBus::Watch(HidEventHandler onEvent) {
  return m_notifications->Start(std::move(onEvent));
}

void WindowsHidBus::StopWatching() { m_notifications->Stop(); }

}  // namespace wzk
