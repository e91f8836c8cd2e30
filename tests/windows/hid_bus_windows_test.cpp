// Discovery on the real Windows HID bus of the machine the tests run on, which
// has no wzk6804 controller attached.

#include "device/hid_bus_windows.h"

#include <gtest/gtest.h>

#include "device/device_link.h"

namespace wzk {
namespace {

TEST(WindowsHidBusTest, FindsNoControllerWhereNoneIsAttached) {
  WindowsHidBus bus;
  DeviceLink link(bus);
  EXPECT_FALSE(link.FindDevice());
  EXPECT_FALSE(link.HoldsDevice());
  EXPECT_FALSE(link.WriteReport());
}

TEST(WindowsHidBusTest, ListsEveryInterfaceUpToTheEndOfTheList) {
  WindowsHidBus bus;
  std::uint32_t count = 0;
  while (const std::optional<std::string> path = bus.InterfacePath(count)) {
    EXPECT_FALSE(path->empty()) << "interface " << count;
    ASSERT_LT(++count, 1000u) << "the list never ends";
  }
  // Past the end the list stays ended.
  EXPECT_EQ(bus.InterfacePath(count), std::nullopt);
  EXPECT_EQ(bus.InterfacePath(count + 1000), std::nullopt);
}

TEST(WindowsHidBusTest, PathThatDoesNotExistDoesNotOpen) {
  WindowsHidBus bus;
  EXPECT_EQ(bus.Open("\\\\?\\hid#vid_0079&pid_1836#0#{no-such-interface}"), nullptr);
}

}  // namespace
}  // namespace wzk
