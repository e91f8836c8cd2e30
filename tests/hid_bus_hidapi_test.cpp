// The hidapi bus: its search over nodes listed as hidapi lists them (hidraw
// nodes, as on Linux), and the real hidraw bus of the machine the tests run on.

#include "device/hid_bus_hidapi.h"

#include <gtest/gtest.h>
#include <hidapi.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "device/device_link.h"
#include "device/hid_events_linux.h"
#include "sim/sim_loader.h"
#include "support/fake_hid_nodes.h"

namespace wzk {
namespace {

using sim::SimBus;
using sim::SimDevice;
using sim::SimLoader;

std::shared_ptr<SimDevice> Node(const std::string& path, std::uint16_t vid, std::uint16_t pid,
                                bool openable = true) {
  return std::make_shared<SimDevice>(path, vid, pid, openable);
}

// Eight interfaces of other devices, as a desktop has them, one of them of
// the controller's vendor with another product.
std::vector<std::shared_ptr<SimDevice>> Foreign() {
  const std::pair<std::uint16_t, std::uint16_t> ids[] = {
      {0x046D, 0xC31C}, {0x046D, 0xC077}, {0x1050, 0x0407}, {0x1050, 0x0407},
      {0x0D8C, 0x0014}, {0x045E, 0x028E}, {0x0079, 0x0006}, {0x256C, 0x006D}};
  std::vector<std::shared_ptr<SimDevice>> nodes;
  for (const auto& [vid, pid] : ids)
    nodes.push_back(Node("/dev/hidraw" + std::to_string(nodes.size()), vid, pid));
  return nodes;
}

TEST(HidapiHidBusSearch, OneEnumerationOfTheIdsAndNoOpenOfAnythingElse) {
  struct Case {
    const char* name;
    std::vector<std::shared_ptr<SimDevice>> controllers;  // plugged after the foreign ones
    std::set<std::string> refused;
    bool listsEverything;  // a listing that ignored the IDs asked for
    int taken;             // index in controllers of the one held, -1 for none
    std::vector<int> opensPerPass;  // of each controller, in one pass
    std::vector<std::string> refusedTried;  // what the search records as refused, in order
  };
  const std::vector<Case> cases = {
      {"no controller", {}, {}, false, -1, {}, {}},
      {"the controller after eight foreign interfaces",
       {std::make_shared<SimLoader>(0x0223, "/dev/hidraw8")}, {}, false, 0, {1}, {}},
      {"two controllers: the first is taken, the second never opened",
       {std::make_shared<SimLoader>(0x0223, "/dev/hidraw8"), std::make_shared<SimLoader>(0x0223, "/dev/hidraw9")},
       {}, false, 0, {1, 0}, {}},
      {"the first match can't be opened: the second is taken",
       {Node("/dev/hidraw8", VENDOR_ID, PRODUCT_ID, false), std::make_shared<SimLoader>(0x0223, "/dev/hidraw9")},
       {}, false, 1, {0, 1}, {}},
      {"the first match refuses this user: the second is taken, the refusal noted",
       {std::make_shared<SimLoader>(0x0223, "/dev/hidraw8"), std::make_shared<SimLoader>(0x0223, "/dev/hidraw9")},
       {"/dev/hidraw8"}, false, 1, {0, 1}, {"/dev/hidraw8"}},
      {"the only controller refuses this user",
       {std::make_shared<SimLoader>(0x0223, "/dev/hidraw8")}, {"/dev/hidraw8"}, false, -1, {0}, {"/dev/hidraw8"}},
      {"a listing that ignores the IDs still gets nothing foreign opened",
       {std::make_shared<SimLoader>(0x0223, "/dev/hidraw8")}, {}, true, 0, {1}, {}},
  };
  constexpr int PASSES = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimBus sim(sim::SearchForm::OneListing);
    const auto foreign = Foreign();
    for (const auto& d : foreign) sim.Plug(d);
    for (const auto& d : c.controllers) sim.Plug(d);
    testing::FakeHidNodes nodes(sim);
    nodes.Refuse(c.refused);
    nodes.ListEverything(c.listsEverything);
    HidapiHidBus bus(nodes);
    DeviceLink link(bus);
    for (int pass = 1; pass <= PASSES; ++pass) {
      EXPECT_EQ(link.FindDevice(), c.taken >= 0) << "pass " << pass;
      const HidapiSearch last = bus.LastSearch();
      EXPECT_EQ(last.number, static_cast<std::uint64_t>(pass));
      EXPECT_EQ(last.found, c.taken >= 0) << "pass " << pass;
      EXPECT_EQ(last.refused, c.refusedTried) << "pass " << pass;
      EXPECT_EQ(nodes.Enumerations().size(), static_cast<std::size_t>(pass)) << "one enumeration a pass";
    }
    for (const auto& ids : nodes.Enumerations()) {
      EXPECT_EQ(ids.first, VENDOR_ID);
      EXPECT_EQ(ids.second, PRODUCT_ID);
    }
    for (const auto& d : foreign) EXPECT_EQ(d->Opens(), 0) << d->Path();
    for (std::size_t i = 0; i < c.controllers.size(); ++i) {
      EXPECT_EQ(c.controllers[i]->Opens(), PASSES * c.opensPerPass[i]) << c.controllers[i]->Path();
      EXPECT_EQ(c.controllers[i]->OpenHandles(), static_cast<int>(i) == c.taken ? 1 : 0)
          << c.controllers[i]->Path();
    }
    link.CloseDevice();
  }
}

TEST(HidapiHidBusSearch, ANodeThatNoLongerReadsTheIdsIsClosedAndSkipped) {
  // Listed with the controller's IDs a moment ago; by the open the node
  // belongs to another device (its number reused after an unplug).
  SimBus sim(sim::SearchForm::OneListing);
  auto stale = Node("/dev/hidraw3", 0x046D, 0xC31C);
  auto loader = std::make_shared<SimLoader>(0x0223, "/dev/hidraw4");
  sim.Plug(stale);
  sim.Plug(loader);
  class Renamed : public testing::FakeHidNodes {
   public:
    using FakeHidNodes::FakeHidNodes;
    std::vector<ListedInterface> List(std::uint16_t vid, std::uint16_t pid) override {
      std::vector<ListedInterface> listed = FakeHidNodes::List(vid, pid);
      listed.insert(listed.begin(), {"/dev/hidraw3", vid, pid});
      return listed;
    }
  } nodes(sim);
  HidapiHidBus bus(nodes);
  DeviceLink link(bus);
  ASSERT_TRUE(link.FindDevice());
  EXPECT_EQ(stale->Opens(), 1) << "opened for the attribute read";
  EXPECT_EQ(stale->OpenHandles(), 0);
  EXPECT_EQ(loader->OpenHandles(), 1);
}

// What the window's advice is built on: every search is told as it ends, on
// the thread that searched, until the one told is replaced.
TEST(HidapiHidBusSearch, TellsEachSearchAsItEndsUntilReplaced) {
  SimBus sim(sim::SearchForm::OneListing);
  auto loader = std::make_shared<SimLoader>(0x0223, "/dev/hidraw4");
  sim.Plug(loader);
  testing::FakeHidNodes nodes(sim);
  nodes.Refuse({"/dev/hidraw4"});
  HidapiHidBus bus(nodes);
  EXPECT_EQ(bus.LastSearch().number, 0u) << "none ended yet";

  std::vector<HidapiSearch> told;
  std::vector<std::thread::id> threads;
  bus.TellSearchEnded([&](const HidapiSearch& ended) {
    told.push_back(ended);
    threads.push_back(std::this_thread::get_id());
  });
  std::thread([&] {
    DeviceLink link(bus);
    EXPECT_FALSE(link.FindDevice());
    ASSERT_EQ(told.size(), 1u) << "told before the search returned";
    nodes.Refuse({});
    EXPECT_TRUE(link.FindDevice());
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(threads[0], std::this_thread::get_id());
    EXPECT_EQ(threads[1], std::this_thread::get_id());
  }).join();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].number, 1u);
  EXPECT_FALSE(told[0].found);
  EXPECT_EQ(told[0].refused, std::vector<std::string>{"/dev/hidraw4"});
  EXPECT_EQ(told[1].number, 2u);
  EXPECT_TRUE(told[1].found);
  EXPECT_TRUE(told[1].refused.empty());
  const HidapiSearch last = bus.LastSearch();
  EXPECT_EQ(last.number, told[1].number);
  EXPECT_EQ(last.found, told[1].found);

  bus.TellSearchEnded({});
  DeviceLink link(bus);
  EXPECT_TRUE(link.FindDevice());
  EXPECT_EQ(told.size(), 2u) << "nobody told any more";
  EXPECT_EQ(bus.LastSearch().number, 3u) << "still recorded";
}

bool ControllerListed() {
  hid_device_info* list = hid_enumerate(VENDOR_ID, PRODUCT_ID);
  const bool listed = list != nullptr;
  hid_free_enumeration(list);
  return listed;
}

TEST(HidapiHidBus, HidapiListsOnlyHidrawNodesOfTheIdsAskedFor) {
  HidapiNodes nodes;
  for (const ListedInterface& listed : nodes.List(0, 0))
    EXPECT_EQ(listed.path.rfind("/dev/hidraw", 0), 0u) << listed.path;
  for (const ListedInterface& listed : nodes.List(VENDOR_ID, PRODUCT_ID)) {
    EXPECT_EQ(listed.path.rfind("/dev/hidraw", 0), 0u) << listed.path;
    EXPECT_EQ(listed.vendorId, VENDOR_ID);
    EXPECT_EQ(listed.productId, PRODUCT_ID);
  }
}

TEST(HidapiHidBus, FindsNoControllerWhereNoneIsAttached) {
  if (ControllerListed()) GTEST_SKIP() << "a controller is attached to this machine";
  HidapiHidBus bus;
  DeviceLink link(bus);
  EXPECT_FALSE(link.FindDevice());
  EXPECT_FALSE(link.HoldsDevice());
  EXPECT_FALSE(bus.LastSearch().found);
  EXPECT_TRUE(bus.LastSearch().refused.empty());
}

TEST(HidapiHidBus, OpenOfAPathThatIsNotThereFails) {
  HidapiNodes nodes;
  for (const std::string path : {"/dev/hidraw-wzk6804-absent", "", "relative/hidraw0"}) {
    EXPECT_EQ(nodes.Open({path, VENDOR_ID, PRODUCT_ID}), nullptr) << '"' << path << '"';
    EXPECT_FALSE(nodes.Refused(path)) << "absent, not refused: \"" << path << '"';
  }
}

TEST(HidapiHidBus, WatchesNothingWhereUdevIsNotRunning) {
  if (UdevRunning()) GTEST_SKIP() << "udevd runs on this machine";
  HidapiHidBus bus;
  EXPECT_FALSE(bus.Watch([](HidEvent) {})) << "the clock alone paces the monitor here";
  bus.StopWatching();
}

}  // namespace
}  // namespace wzk
