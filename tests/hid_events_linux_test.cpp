// The hidraw watch against udev's own library, with umockdev's testbed in
// place of the system's sysfs and udev netlink socket: the test runs under
// umockdev-wrapper, which routes libudev's socket to the testbed.
#include <gtest/gtest.h>
#include <umockdev.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "device/hid_events_linux.h"

namespace wzk {
namespace {

using namespace std::chrono_literals;

// Checks which udev events the hidraw watch reports, and when. The fixture builds a chain of USB
// device, HID device and node in a testbed; a test then starts the watch with a callback into a
// Told and sends uevents by hand. Told guards its list with a mutex and a condition variable, so
// the callback can run on another thread while the test waits with a limit. Nodes are added before
// the watch starts, so the events expected are those sent afterwards.
class Told {
 public:
  void Tell(HidEvent event) {
    {
      std::lock_guard lock(m_mutex);
      m_events.push_back(event);
    }
    m_changed.notify_all();
  }
  // The events told once `count` have come, or after `limit`.
  std::vector<HidEvent> Wait(std::size_t count, std::chrono::milliseconds limit = 2s) {
    // The predicate is checked before sleeping, so events told before the call are not missed. On
    // a timeout the list comes back as it stands. Nothing clears it: after one arrival, Wait(2)
    // returns that arrival and what followed.
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, limit, [&] { return m_events.size() >= count; });
    return m_events;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<HidEvent> m_events;
};

class HidrawEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* preload = std::getenv("LD_PRELOAD");
    // GTEST_SKIP leaves SetUp and the test body does not run, but TearDown still does, so testbed
    // starts null and is checked there.
    if (preload == nullptr || std::strstr(preload, "umockdev") == nullptr) GTEST_SKIP() << "needs umockdev-wrapper";
    testbed = umockdev_testbed_new();
  }
  void TearDown() override {
    if (testbed != nullptr) g_object_unref(testbed);
  }
  // A USB HID interface with one node of `subsystem` under it, as the kernel lays them out.
  std::string AddNode(const char* subsystem, const char* name) {
    // The counter gives a second node in the same test its own parents: 1-1 and .0001 first, then
    // 1-2 and .0002.
    const std::string port = "1-" + std::to_string(++m_ports);
    const std::string hidName = "0003:0079:1836.000" + std::to_string(m_ports);
    // After the null parent, the next null ends the sysfs attributes and the last ends the udev
    // properties. The returned path is the caller's to free, and names the parent of the next
    // device.
    gchar* usb = umockdev_testbed_add_device(testbed, "usb", port.c_str(), nullptr, "idVendor", "0079", "idProduct",
                                             "1836", nullptr, "ID_VENDOR_ID", "0079", nullptr);
    gchar* hid = umockdev_testbed_add_device(testbed, "hid", hidName.c_str(), usb, nullptr,
                                             "HID_ID", "0003:00000079:00001836", nullptr);
    const std::string devname = std::string("/dev/") + name;
    gchar* node = umockdev_testbed_add_device(testbed, subsystem, name, hid, "dev", "240:0", nullptr,
                                              "DEVNAME", devname.c_str(), nullptr);
    std::string path = node;
    g_free(node);
    g_free(hid);
    g_free(usb);
    return path;
  }
  UMockdevTestbed* testbed = nullptr;

 private:
  int m_ports = 0;
};

TEST_F(HidrawEventsTest, AddedAndRemovedNodesAreTold) {
  const std::string node = AddNode("hidraw", "hidraw3");
  Told told;
  // The callback holds told by reference; declared after it, events is destroyed first.
  auto events = HidrawEvents::Start([&](HidEvent e) { told.Tell(e); }, true);
  ASSERT_NE(events, nullptr);
  umockdev_testbed_uevent(testbed, node.c_str(), "add");
  EXPECT_EQ(told.Wait(1), std::vector<HidEvent>{HidEvent::Arrived});
  umockdev_testbed_uevent(testbed, node.c_str(), "change");  // neither
  umockdev_testbed_uevent(testbed, node.c_str(), "remove");
  // Had the change been told, an extra event would stand between these two and the comparison
  // would fail.
  EXPECT_EQ(told.Wait(2), (std::vector<HidEvent>{HidEvent::Arrived, HidEvent::Removed}));
}

TEST_F(HidrawEventsTest, OtherSubsystemsAreNotTold) {
  const std::string input = AddNode("input", "event5");
  const std::string node = AddNode("hidraw", "hidraw4");
  Told told;
  auto events = HidrawEvents::Start([&](HidEvent e) { told.Tell(e); }, true);
  ASSERT_NE(events, nullptr);
  umockdev_testbed_uevent(testbed, input.c_str(), "add");
  umockdev_testbed_uevent(testbed, node.c_str(), "add");  // marks the end of what came before it
  // Asks for one event more than expected, so a correct run waits the full 500 ms and a wrongly
  // told input event has time to show.
  EXPECT_EQ(told.Wait(2, 500ms), std::vector<HidEvent>{HidEvent::Arrived});
}

TEST_F(HidrawEventsTest, NothingIsToldOnceStopped) {
  const std::string node = AddNode("hidraw", "hidraw5");
  Told told;
  auto events = HidrawEvents::Start([&](HidEvent e) { told.Tell(e); }, true);
  ASSERT_NE(events, nullptr);
  events.reset();
  umockdev_testbed_uevent(testbed, node.c_str(), "add");
  EXPECT_TRUE(told.Wait(1, 300ms).empty());
}

// A plain TEST without the fixture, so it also runs outside umockdev-wrapper.
TEST(HidrawEventsNoUdev, WithoutUdevRunningThereIsNoWatch) {
  bool called = false;
  EXPECT_EQ(HidrawEvents::Start([&](HidEvent) { called = true; }, false), nullptr);
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace wzk
