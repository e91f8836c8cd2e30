// The IDs read from a HID interface's hardware IDs and device path, in the
// forms Windows writes them for USB, Bluetooth and Bluetooth LE devices.

#include "device/hid_ids_windows.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace wzk {
namespace {

struct NameCase {
  const char* name;
  std::optional<HidIds> ids;
};

const NameCase NAME_CASES[] = {
    // USB hardware IDs, as the HID class driver writes them.
    {"HID\\VID_0079&PID_1836&REV_0100", HidIds{0x0079, 0x1836}},
    {"HID\\VID_0079&PID_1836", HidIds{0x0079, 0x1836}},
    {"HID\\VID_0079&PID_1836&MI_00&Col01", HidIds{0x0079, 0x1836}},
    {"HID\\VID_045E&PID_028E&IG_00", HidIds{0x045E, 0x028E}},
    {"hid\\vid_abcd&pid_ef01", HidIds{0xABCD, 0xEF01}},
    // Bluetooth: the vendor ID after its source (0002 the USB-IF, 0001 the SIG).
    {"HID\\{00001124-0000-1000-8000-00805f9b34fb}_VID&00020079_PID&1836", HidIds{0x0079, 0x1836}},
    {"HID\\{00001124-0000-1000-8000-00805f9b34fb}_VID&0002054c_PID&09cc&REV_0100&Col01",
     HidIds{0x054C, 0x09CC}},
    {"HID\\{00001124-0000-1000-8000-00805f9b34fb}_VID&0001000a_PID&0001", HidIds{0x000A, 0x0001}},
    // Bluetooth LE: a 2-digit source.
    {"HID\\{00001812-0000-1000-8000-00805f9b34fb}_Dev_VID&02046d_PID&b023_REV&0001",
     HidIds{0x046D, 0xB023}},
    {"HID\\{00001812-0000-1000-8000-00805f9b34fb}_Dev_VID&020079_PID&1836_REV&0100&Col02",
     HidIds{0x0079, 0x1836}},
    // Device paths: the instance ID with '#' for '\'.
    {"\\\\?\\hid#vid_0079&pid_1836#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}",
     HidIds{0x0079, 0x1836}},
    {"\\\\?\\hid#vid_0079&pid_1836&mi_00&col01#8&2f1c&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}",
     HidIds{0x0079, 0x1836}},
    {"\\\\?\\HID#VID_0079&PID_1836#7&1A2B&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}",
     HidIds{0x0079, 0x1836}},
    {"\\\\?\\hid#{00001124-0000-1000-8000-00805f9b34fb}_vid&00020079_pid&1836#8&3a4b&0&0000#"
     "{4d1e55b2-f16f-11cf-88cb-001111000030}",
     HidIds{0x0079, 0x1836}},
    {"\\\\?\\hid#{00001812-0000-1000-8000-00805f9b34fb}_dev_vid&020079_pid&1836_rev&0100&col01#"
     "9&1d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}",
     HidIds{0x0079, 0x1836}},
    // Names that carry no IDs.
    {"", std::nullopt},
    {"HID", std::nullopt},
    {"HID\\", std::nullopt},
    {"HID_DEVICE", std::nullopt},
    {"HID_DEVICE_SYSTEM_GAME", std::nullopt},
    {"HID_DEVICE_UP:0001_U:0005", std::nullopt},
    {"HID\\VID_", std::nullopt},
    {"HID\\VID_0079", std::nullopt},
    {"HID\\VID_0079&", std::nullopt},
    {"HID\\VID_0079&PID_", std::nullopt},
    {"HID\\VID_0079&PID_183", std::nullopt},
    {"HID\\VID_079&PID_1836", std::nullopt},
    {"HID\\VID_00079&PID_1836", std::nullopt},
    {"HID\\VID_0079&PID_18365", std::nullopt},
    {"HID\\VID_00G9&PID_1836", std::nullopt},
    {"HID\\VID_0079&PID_18Z6", std::nullopt},
    {"HID\\VID_0079PID_1836", std::nullopt},
    {"HID\\PID_1836&VID_0079", std::nullopt},
    {"HID\\{00001124-0000-1000-8000-00805f9b34fb}_VID&0079_PID&1836", std::nullopt},
    {"HID\\{00001124-0000-1000-8000-00805f9b34fb}_VID&000200079_PID&1836", std::nullopt},
    // Another bus's form, or IDs only where they belong to the instance.
    {"USB\\VID_0079&PID_1836&REV_0100", std::nullopt},
    {"\\\\?\\usb#vid_0079&pid_1836#5&2a&0&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", std::nullopt},
    {"HID\\HIDCLASS&Col01\\1&vid_0079&pid_1836", std::nullopt},
    {"\\\\?\\hid#hidclass&col01#1&vid_0079&pid_1836#{4d1e55b2-f16f-11cf-88cb-001111000030}",
     std::nullopt},
    {"HID\\XVID_0079&PID_1836", std::nullopt},
    {"VID_0079&PID_1836", std::nullopt},
    {"\\\\?\\", std::nullopt},
    {"\\\\?\\hid", std::nullopt},
    {"\\\\?\\hid#", std::nullopt},
};

TEST(HidIdsTest, ReadsTheIdsOfEachForm) {
  for (const NameCase& c : NAME_CASES) {
    EXPECT_EQ(HidIdsFromName(c.name), c.ids) << c.name;
  }
}

TEST(HidIdsTest, NameEndsWhereItsLengthSays) {
  // The IDs must come from the bytes given, not from what lies after them.
  const std::string text = "HID\\VID_0079&PID_1836";
  EXPECT_EQ(HidIdsFromName(std::string_view(text).substr(0, text.size() - 1)), std::nullopt);
}

struct ListCase {
  const char* label;
  std::string list;  // the bytes SetupAPI gives, NULs included
  std::optional<HidIds> ids;
};

TEST(HidIdsTest, TakesTheFirstHardwareIdThatCarriesIds) {
  using namespace std::string_literals;
  const ListCase cases[] = {
      {"USB device", "HID\\VID_0079&PID_1836&REV_0100\0HID\\VID_0079&PID_1836\0HID_DEVICE_SYSTEM_GAME\0"
                     "HID_DEVICE\0\0"s,
       HidIds{0x0079, 0x1836}},
      {"compatible IDs first", "HID_DEVICE_SYSTEM_GAME\0HID\\VID_045E&PID_028E\0\0"s,
       HidIds{0x045E, 0x028E}},
      {"Bluetooth device",
       "HID\\{00001124-0000-1000-8000-00805f9b34fb}_VID&00020079_PID&1836&REV_0001\0HID_DEVICE\0\0"s,
       HidIds{0x0079, 0x1836}},
      {"no IDs anywhere", "HID_DEVICE_SYSTEM_GAME\0HID_DEVICE\0\0"s, std::nullopt},
      {"empty list", "\0"s, std::nullopt},
      {"nothing at all", ""s, std::nullopt},
      {"final NUL missing", "HID_DEVICE\0HID\\VID_0079&PID_1836"s, HidIds{0x0079, 0x1836}},
      {"cut in the IDs", "HID_DEVICE\0HID\\VID_0079&PID_18"s, std::nullopt},
      {"list ends before a later name", "HID_DEVICE\0\0HID\\VID_0079&PID_1836\0\0"s, std::nullopt},
  };
  for (const ListCase& c : cases) {
    EXPECT_EQ(HidIdsFromHardwareIds(c.list.data(), c.list.size()), c.ids) << c.label;
  }
  EXPECT_EQ(HidIdsFromHardwareIds(nullptr, 10), std::nullopt);
}

}  // namespace
}  // namespace wzk
