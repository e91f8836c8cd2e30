// The real hidraw bus of the machine the tests run on.

#include "device/hid_bus_linux.h"

#include <gtest/gtest.h>
#include <hidapi.h>

#include <string>

#include "device/device_link.h"

namespace wzk {
namespace {

bool ControllerListed() {
  hid_device_info* list = hid_enumerate(VENDOR_ID, PRODUCT_ID);
  const bool listed = list != nullptr;
  hid_free_enumeration(list);
  return listed;
}

TEST(LinuxHidBus, ListsOnlyHidrawNodesAndEnds) {
  LinuxHidBus bus;
  std::uint32_t index = 0;
  // Far more interfaces than a desktop has: a listing that never ends fails.
  constexpr std::uint32_t MANY = 1000;
  for (; index < MANY; ++index) {
    const std::optional<std::string> path = bus.InterfacePath(index);
    if (!path) break;
    EXPECT_EQ(path->rfind("/dev/hidraw", 0), 0u) << *path;
  }
  EXPECT_LT(index, MANY);
  EXPECT_FALSE(bus.InterfacePath(UINT32_MAX).has_value());
}

TEST(LinuxHidBus, FindsNoControllerWhereNoneIsAttached) {
  if (ControllerListed()) GTEST_SKIP() << "a controller is attached to this machine";
  LinuxHidBus bus;
  DeviceLink link(bus);
  EXPECT_FALSE(link.FindDevice());
  EXPECT_FALSE(link.HoldsDevice());
  EXPECT_FALSE(bus.ControllerDeniedLastSearch());
}

TEST(LinuxHidBus, OpenOfAPathThatIsNotThereFails) {
  LinuxHidBus bus;
  for (const std::string path : {"/dev/hidraw-wzk6804-absent", "", "relative/hidraw0"}) {
    EXPECT_EQ(bus.Open(path), nullptr) << '"' << path << '"';
  }
  EXPECT_FALSE(bus.ControllerDeniedLastSearch());
}

}  // namespace
}  // namespace wzk
