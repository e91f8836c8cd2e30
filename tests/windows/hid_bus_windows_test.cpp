// The search on the Windows HID bus of the machine the tests run on. Under
// Wine that bus has two HID interfaces of its own (a mouse and a keyboard of
// its virtual bus, which open and answer HidD_GetAttributes); the tests add
// interfaces of their own to SetupAPI's listing beside them, in the forms
// Windows gives USB and Bluetooth HID devices. Those are listed like any
// other but have no driver behind them, so they never open.

#include "device/hid_bus_windows.h"

#include <gtest/gtest.h>
// clang-format off
#include <windows.h>
#include <setupapi.h>
// clang-format on
extern "C" {
#include <hidsdi.h>
}

#include <algorithm>
#include <string>
#include <vector>

#include "device/device_link.h"
#include "device/hid_ids_windows.h"
#include "device/hid_notify_windows.h"
#include "device/hid_port_windows.h"

namespace wzk {
namespace {

constexpr std::uint16_t CONTROLLER_VID = 0x0079;
constexpr std::uint16_t CONTROLLER_PID = 0x1836;

// One HID interface added to SetupAPI's listing for as long as the object
// lives, present as far as SetupAPI can tell.
class RegisteredInterface {
 public:
  // `instanceId` as the HID class driver would name the device; an empty
  // `hardwareIds` gives it none. The instance gets the process's ID appended,
  // so that runs of the test side by side do not meet.
  RegisteredInterface(const std::string& instanceId, const std::vector<std::string>& hardwareIds) {
    const GUID hidClass = {0x745a17a0, 0x74d3, 0x11d0, {0xb6, 0xfe, 0x00, 0xa0, 0xc9, 0x0f, 0x57, 0xda}};
    GUID hidInterface{};
    HidD_GetHidGuid(&hidInterface);
    m_set = SetupDiCreateDeviceInfoList(&hidClass, nullptr);
    if (m_set == INVALID_HANDLE_VALUE) return;
    m_device.cbSize = sizeof m_device;
    const std::string id = instanceId + std::to_string(GetCurrentProcessId());
    if (!SetupDiCreateDeviceInfoA(m_set, id.c_str(), &hidClass, nullptr, nullptr, 0, &m_device)) {
      return;
    }
    m_created = true;
    if (!hardwareIds.empty()) {
      std::string list;
      for (const std::string& name : hardwareIds) list += name + '\0';
      list += '\0';
      if (!SetupDiSetDeviceRegistryPropertyA(m_set, &m_device, SPDRP_HARDWAREID,
                                             reinterpret_cast<const BYTE*>(list.data()),
                                             static_cast<DWORD>(list.size()))) {
        return;
      }
    }
    if (!SetupDiRegisterDeviceInfo(m_set, &m_device, 0, nullptr, nullptr, nullptr)) return;
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    if (!SetupDiCreateDeviceInterfaceA(m_set, &m_device, &hidInterface, nullptr, 0, &interfaceData)) {
      return;
    }
    char buffer[1024];
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer);
    detail->cbSize = sizeof *detail;
    if (!SetupDiGetDeviceInterfaceDetailA(m_set, &interfaceData, detail, sizeof buffer, nullptr,
                                          nullptr)) {
      return;
    }
    m_path = detail->DevicePath;
    // An interface counts as present once its driver has enabled it, which
    // the system notes as Linked in the interface's Control key.
    const std::string control =
        "System\\CurrentControlSet\\Control\\DeviceClasses\\{4d1e55b2-f16f-11cf-88cb-001111000030}\\##?#" +
        m_path.substr(4) + "\\#\\Control";
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, control.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
      m_path.clear();
      return;
    }
    const DWORD linked = 1;
    if (RegSetValueExA(key, "Linked", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&linked),
                       sizeof linked) != ERROR_SUCCESS) {
      m_path.clear();
    }
    RegCloseKey(key);
  }
  ~RegisteredInterface() {
    if (m_created) SetupDiRemoveDevice(m_set, &m_device);
    if (m_set != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(m_set);
  }
  RegisteredInterface(const RegisteredInterface&) = delete;
  RegisteredInterface& operator=(const RegisteredInterface&) = delete;

  const std::string& Path() const { return m_path; }  // empty when it could not be added

 private:
  HDEVINFO m_set = INVALID_HANDLE_VALUE;
  SP_DEVINFO_DATA m_device{};
  bool m_created = false;
  std::string m_path;
};

// SetupAPI's interfaces, with every open on the way noted.
class ObservedInterfaces : public SetupApiInterfaces {
 public:
  std::unique_ptr<HidPort> Open(const ListedInterface& listed) override {
    opened.push_back(listed.path);
    return SetupApiInterfaces::Open(listed);
  }
  std::vector<std::string> opened;
};

bool Contains(const std::vector<std::string>& paths, const std::string& path) {
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

const ListedInterface* Find(const std::vector<ListedInterface>& listed, const std::string& path) {
  const auto at = std::find_if(listed.begin(), listed.end(),
                               [&](const ListedInterface& l) { return l.path == path; });
  return at == listed.end() ? nullptr : &*at;
}

std::ptrdiff_t PositionOf(const std::vector<ListedInterface>& listed, const std::string& path) {
  const auto at = std::find_if(listed.begin(), listed.end(),
                               [&](const ListedInterface& l) { return l.path == path; });
  return at == listed.end() ? -1 : at - listed.begin();
}

// Wine's own interface with these IDs, found by opening every interface
// listed; empty when there is none.
std::string OpenableWithIds(std::uint16_t vendorId, std::uint16_t productId) {
  SetupApiInterfaces interfaces;
  for (const ListedInterface& listed : interfaces.List(0, 0)) {
    std::unique_ptr<HidPort> port = interfaces.Open(listed);
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    if (port && port->GetAttributes(vid, pid) && vid == vendorId && pid == productId) {
      return listed.path;
    }
  }
  return {};
}

TEST(WindowsHidBusTest, FindsNoControllerWhereNoneIsAttached) {
  WindowsHidBus bus;
  DeviceLink link(bus);
  EXPECT_FALSE(link.FindDevice());
  EXPECT_FALSE(link.HoldsDevice());
  EXPECT_FALSE(link.WriteReport());
}

TEST(WindowsHidBusTest, IdsListedWithoutOpeningAreTheOnesTheInterfaceReportsOnceOpen) {
  SetupApiInterfaces interfaces;
  int checked = 0;
  for (const ListedInterface& listed : interfaces.List(0, 0)) {
    EXPECT_FALSE(listed.path.empty());
    std::unique_ptr<HidPort> port = interfaces.Open(listed);
    if (!port) continue;  // one of the tests' own, or one in use elsewhere
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    ASSERT_TRUE(port->GetAttributes(vid, pid)) << listed.path;
    EXPECT_EQ(vid, listed.vendorId) << listed.path;
    EXPECT_EQ(pid, listed.productId) << listed.path;
    ++checked;
  }
  // Wine's mouse and keyboard.
  EXPECT_GE(checked, 2);
}

// Devices beside the controller, as Windows names them: one of another
// vendor, one of the controller's vendor with another product, a Bluetooth
// and a Bluetooth LE device, one without hardware IDs (only its path to go
// by), and one whose instance happens to spell the controller's IDs.
struct Listed {
  const char* instanceId;
  std::vector<std::string> hardwareIds;
  HidIds ids;
};

const Listed FOREIGN[] = {
    {"HID\\VID_045E&PID_028E&IG_00\\1&wzk&",
     {"HID\\VID_045E&PID_028E&REV_0114&IG_00", "HID\\VID_045E&PID_028E&IG_00",
      "HID_DEVICE_SYSTEM_GAME", "HID_DEVICE_UP:0001_U:0005", "HID_DEVICE"},
     {0x045E, 0x028E}},
    {"HID\\VID_0079&PID_0006\\1&wzk&",
     {"HID\\VID_0079&PID_0006&REV_0107", "HID\\VID_0079&PID_0006", "HID_DEVICE_SYSTEM_GAME",
      "HID_DEVICE"},
     {0x0079, 0x0006}},
    {"HID\\{00001124-0000-1000-8000-00805F9B34FB}_VID&0002054C_PID&09CC&COL01\\8&wzk&",
     {"HID\\{00001124-0000-1000-8000-00805f9b34fb}_VID&0002054c_PID&09cc&REV_0100&Col01",
      "HID\\{00001124-0000-1000-8000-00805f9b34fb}_VID&0002054c_PID&09cc&Col01", "HID_DEVICE"},
     {0x054C, 0x09CC}},
    {"HID\\{00001812-0000-1000-8000-00805F9B34FB}_DEV_VID&02046D_PID&B023_REV&0001\\9&wzk&",
     {"HID\\{00001812-0000-1000-8000-00805f9b34fb}_Dev_VID&02046d_PID&b023_REV&0001", "HID_DEVICE"},
     {0x046D, 0xB023}},
    {"HID\\VID_1209&PID_0001\\1&wzk&", {}, {0x1209, 0x0001}},
    {"HID\\VID_045E&PID_0B13\\VID_0079&PID_1836&wzk&", {}, {0x045E, 0x0B13}},
};

// The controller as it would be listed over USB, over Bluetooth, and without
// hardware IDs.
const Listed CONTROLLER[] = {
    {"HID\\VID_0079&PID_1836\\7&wzk&",
     {"HID\\VID_0079&PID_1836&REV_0100", "HID\\VID_0079&PID_1836", "HID_DEVICE_SYSTEM_GAME",
      "HID_DEVICE"},
     {CONTROLLER_VID, CONTROLLER_PID}},
    {"HID\\{00001124-0000-1000-8000-00805F9B34FB}_VID&00020079_PID&1836\\8&wzk&",
     {"HID\\{00001124-0000-1000-8000-00805f9b34fb}_VID&00020079_PID&1836&REV_0100", "HID_DEVICE"},
     {CONTROLLER_VID, CONTROLLER_PID}},
    {"HID\\VID_0079&PID_1836&MI_01\\8&wzk&", {}, {CONTROLLER_VID, CONTROLLER_PID}},
};

class WindowsHidBusListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Listed& l : FOREIGN) Add(l, m_foreign);
    for (const Listed& l : CONTROLLER) Add(l, m_controller);
  }
  void Add(const Listed& l, std::vector<std::string>& paths) {
    m_added.push_back(std::make_unique<RegisteredInterface>(l.instanceId, l.hardwareIds));
    ASSERT_FALSE(m_added.back()->Path().empty()) << l.instanceId << ": " << GetLastError();
    paths.push_back(m_added.back()->Path());
    m_ids.push_back({m_added.back()->Path(), l.ids.vendorId, l.ids.productId});
  }

  std::vector<std::unique_ptr<RegisteredInterface>> m_added;
  std::vector<std::string> m_foreign;
  std::vector<std::string> m_controller;
  std::vector<ListedInterface> m_ids;  // what each added one must be listed with
};

TEST_F(WindowsHidBusListingTest, ListsEachInterfaceWithTheIdsOfItsNames) {
  SetupApiInterfaces interfaces;
  const std::vector<ListedInterface> all = interfaces.List(0, 0);
  for (const ListedInterface& expected : m_ids) {
    const ListedInterface* listed = Find(all, expected.path);
    ASSERT_NE(listed, nullptr) << expected.path << " is not listed";
    EXPECT_EQ(listed->vendorId, expected.vendorId) << expected.path;
    EXPECT_EQ(listed->productId, expected.productId) << expected.path;
  }
  // Asked for the controller's IDs, the listing holds the controller's
  // interfaces and nothing else.
  const std::vector<ListedInterface> controller = interfaces.List(CONTROLLER_VID, CONTROLLER_PID);
  for (const ListedInterface& l : controller) {
    EXPECT_EQ(l.vendorId, CONTROLLER_VID) << l.path;
    EXPECT_EQ(l.productId, CONTROLLER_PID) << l.path;
  }
  for (const std::string& path : m_controller) EXPECT_GE(PositionOf(controller, path), 0) << path;
}

TEST_F(WindowsHidBusListingTest, SearchOpensOnlyTheInterfacesWithTheControllersIds) {
  ObservedInterfaces interfaces;
  const std::vector<ListedInterface> order = interfaces.List(0, 0);
  WindowsHidBus bus(interfaces, HidNotifyFunctions{});
  std::string path;
  // None of the controller's interfaces has a driver behind it: each is
  // tried in turn and skipped.
  EXPECT_EQ(bus.OpenFirst(CONTROLLER_VID, CONTROLLER_PID, &path), nullptr);

  for (const std::string& foreign : m_foreign) {
    EXPECT_FALSE(Contains(interfaces.opened, foreign)) << foreign << " was opened";
  }
  for (const std::string& opened : interfaces.opened) {
    const ListedInterface* listed = Find(order, opened);
    ASSERT_NE(listed, nullptr) << opened;
    EXPECT_EQ(listed->vendorId, CONTROLLER_VID) << opened;
    EXPECT_EQ(listed->productId, CONTROLLER_PID) << opened;
  }
  // Each of the controller's, once, in the listing's order.
  std::vector<std::string> expected = m_controller;
  std::sort(expected.begin(), expected.end(), [&](const std::string& a, const std::string& b) {
    return PositionOf(order, a) < PositionOf(order, b);
  });
  std::vector<std::string> ours;
  for (const std::string& opened : interfaces.opened) {
    if (Contains(m_controller, opened)) ours.push_back(opened);
  }
  EXPECT_EQ(ours, expected);
}

TEST_F(WindowsHidBusListingTest, FirstInterfaceThatOpensAndReadsTheIdsBackIsKept) {
  // Wine's keyboard stands for the controller here: it is the one interface
  // that opens and answers with its IDs. An interface listed with the same
  // IDs ahead of it does not open.
  const std::string keyboard = OpenableWithIds(0x845E, 0x0002);
  ASSERT_FALSE(keyboard.empty()) << "Wine's keyboard is not on the bus";
  const std::string mouse = OpenableWithIds(0x845E, 0x0001);
  ASSERT_FALSE(mouse.empty()) << "Wine's mouse is not on the bus";
  RegisteredInterface before("HID\\VID_845E&PID_0002\\0&&wzk&", {"HID\\VID_845E&PID_0002"});
  ASSERT_FALSE(before.Path().empty());

  ObservedInterfaces interfaces;
  const std::vector<ListedInterface> order = interfaces.List(0, 0);
  ASSERT_LT(PositionOf(order, before.Path()), PositionOf(order, keyboard))
      << "the unopenable interface is meant to be listed first";
  WindowsHidBus bus(interfaces, HidNotifyFunctions{});
  std::string path;
  const std::unique_ptr<HidPort> port = bus.OpenFirst(0x845E, 0x0002, &path);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(path, keyboard);
  std::uint16_t vid = 0;
  std::uint16_t pid = 0;
  ASSERT_TRUE(port->GetAttributes(vid, pid));
  EXPECT_EQ(vid, 0x845E);
  EXPECT_EQ(pid, 0x0002);

  // Tried and skipped, then the keyboard; the mouse and the rest untouched.
  ASSERT_FALSE(interfaces.opened.empty());
  EXPECT_EQ(interfaces.opened.back(), keyboard);
  EXPECT_TRUE(Contains(interfaces.opened, before.Path()));
  EXPECT_FALSE(Contains(interfaces.opened, mouse));
  for (const std::string& foreign : m_foreign) EXPECT_FALSE(Contains(interfaces.opened, foreign));
  for (const std::string& controller : m_controller) {
    EXPECT_FALSE(Contains(interfaces.opened, controller));
  }
}

TEST(WindowsHidBusTest, PathThatDoesNotExistDoesNotOpen) {
  SetupApiInterfaces interfaces;
  EXPECT_EQ(interfaces.Open({"\\\\?\\hid#vid_0079&pid_1836#0#{no-such-interface}", CONTROLLER_VID,
                             CONTROLLER_PID}),
            nullptr);
}

}  // namespace
}  // namespace wzk
