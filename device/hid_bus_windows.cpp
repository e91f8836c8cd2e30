#include "device/hid_bus_windows.h"

#include <new>

// clang-format off
#include <windows.h>
#include <setupapi.h>
// MinGW's hidsdi.h declares C functions without extern "C" of its own.
extern "C" {
#include <hidsdi.h>
}
// clang-format on

#include "device/hid_port_windows.h"

namespace wzk {
namespace {

// Releases a device-information set however the look-up ends.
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

}  // namespace

std::optional<std::string> WindowsHidBus::InterfacePath(std::uint32_t index) {
  GUID guid{};
  HidD_GetHidGuid(&guid);
  DeviceInfoSet set(guid);
  if (!set.Valid()) return std::nullopt;

  SP_DEVICE_INTERFACE_DATA interfaceData{};
  interfaceData.cbSize = sizeof interfaceData;
  if (!SetupDiEnumDeviceInterfaces(set.Get(), nullptr, &guid, index, &interfaceData)) {
    return std::nullopt;
  }

  // First call sizes the detail (and fails for want of a buffer), second fetches it.
  DWORD size = 0;
  SetupDiGetDeviceInterfaceDetailA(set.Get(), &interfaceData, nullptr, 0, &size, nullptr);
  if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) return std::nullopt;
  // DWORD elements keep the detail structure aligned.
  const std::size_t words = (size + sizeof(DWORD) - 1) / sizeof(DWORD);
  std::unique_ptr<DWORD[]> storage(new (std::nothrow) DWORD[words]);
  if (!storage) return std::nullopt;
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.get());
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
  if (!SetupDiGetDeviceInterfaceDetailA(set.Get(), &interfaceData, detail, size, nullptr,
                                        nullptr)) {
    return std::nullopt;
  }
  return std::string(detail->DevicePath);
}

std::unique_ptr<HidPort> WindowsHidBus::Open(const std::string& path) {
  return WindowsHidPort::Open(path);
}

}  // namespace wzk
