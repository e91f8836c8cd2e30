// Discovery's order and skipping rules, and the link's ownership of its handle.
#include <gtest/gtest.h>

#include "device/device_link.h"
#include "sim/sim_bus.h"
#include "sim/sim_loader.h"

namespace wzk {
namespace {

using sim::SearchForm;
using sim::SimBus;
using sim::SimDevice;
using sim::SimLoader;

std::shared_ptr<SimDevice> Other(const char* path, std::uint16_t vid, std::uint16_t pid,
                                 bool openable = true) {
  return std::make_shared<SimDevice>(path, vid, pid, openable);
}

struct DiscoveryCase {
  const char* name;
  std::vector<std::shared_ptr<SimDevice>> listing;
  std::optional<std::uint32_t> brokenPath;
  // For each search form: the index in listing of the device held afterwards
  // (-1 for none) and the times each device was opened.
  int taken;
  std::vector<int> opens;
  int listedTaken;
  std::vector<int> listedOpens;
};

// Fresh devices for every use: they count their opens.
std::vector<DiscoveryCase> DiscoveryCases() {
  return {
      {"nothing present", {}, std::nullopt, -1, {}, -1, {}},
      {"foreign devices only",
       {Other("kbd", 0x046D, 0xC31C), Other("pad", 0x0079, 0x0006)}, std::nullopt, -1, {1, 1}, -1, {0, 0}},
      {"first of two controllers wins",
       {Other("kbd", 0x046D, 0xC31C), std::make_shared<SimLoader>(0x0223, "a"),
        std::make_shared<SimLoader>(0x0223, "b")}, std::nullopt, 1, {1, 1, 0}, 1, {0, 1, 0}},
      {"matching interface that can't be opened is skipped",
       {Other("locked", 0x0079, 0x1836, false), std::make_shared<SimLoader>(0x0223, "ok")},
       std::nullopt, 1, {0, 1}, 1, {0, 1}},
      {"a path that can't be fetched ends an index-by-index search",
       {Other("kbd", 0x046D, 0xC31C), Other("broken", 0x0001, 0x0001),
        std::make_shared<SimLoader>(0x0223, "late")}, 1, -1, {1, 0, 0}, 2, {0, 0, 1}},
  };
}

// Index by index every interface is opened for its attributes; one listing of
// the IDs opens only the interfaces that carry them. Both keep the first match.
TEST(DeviceLinkTest, DiscoveryOrderAndSkipping) {
  for (const SearchForm form : {SearchForm::EachIndex, SearchForm::OneListing}) {
    const bool listed = form == SearchForm::OneListing;
    for (const auto& c : DiscoveryCases()) {
      SCOPED_TRACE(std::string(c.name) + (listed ? ", one listing" : ", index by index"));
      SimBus bus(form);
      for (const auto& d : c.listing) bus.Plug(d);
      bus.BreakPathAt(c.brokenPath);
      DeviceLink link(bus);
      const int taken = listed ? c.listedTaken : c.taken;
      const std::vector<int>& opens = listed ? c.listedOpens : c.opens;
      EXPECT_EQ(link.FindDevice(), taken >= 0);
      EXPECT_EQ(link.HoldsDevice(), taken >= 0);
      if (listed) {
        EXPECT_EQ(bus.Listings(), 1) << "one enumeration";
      }
      for (std::size_t i = 0; i < c.listing.size(); ++i) {
        EXPECT_EQ(c.listing[i]->Opens(), opens[i]) << c.listing[i]->Path();
        EXPECT_EQ(c.listing[i]->OpenHandles(), static_cast<int>(i) == taken ? 1 : 0)
            << c.listing[i]->Path();
      }
    }
  }
}

TEST(DeviceLinkTest, FindDeviceClosesTheHeldHandleWhateverTheOutcome) {
  SimBus bus;
  auto loader = std::make_shared<SimLoader>(0x0223);
  bus.Plug(loader);
  DeviceLink link(bus);
  ASSERT_TRUE(link.FindDevice());
  ASSERT_TRUE(link.FindDevice());
  EXPECT_EQ(loader->Opens(), 2);
  EXPECT_EQ(loader->OpenHandles(), 1) << "the first handle was closed before the search";

  bus.BreakPathAt(0);
  EXPECT_FALSE(link.FindDevice());
  EXPECT_EQ(loader->OpenHandles(), 0);
  EXPECT_FALSE(link.HoldsDevice());
}

TEST(DeviceLinkTest, TransfersFailWithoutADeviceAndAFailedReadKeepsThePreviousReply) {
  SimBus bus;
  auto loader = std::make_shared<SimLoader>(0x0223);
  bus.Plug(loader);
  DeviceLink link(bus);
  constexpr std::chrono::milliseconds LIMIT{1};  // a missing reply fails the read at once
  EXPECT_FALSE(link.WriteReport());
  EXPECT_FALSE(link.ReadReport(LIMIT));

  ASSERT_TRUE(link.FindDevice());
  SetCommand(link.Output(), CMD_VERSION_READ);
  ASSERT_TRUE(link.WriteReport());
  ASSERT_TRUE(link.ReadReport(LIMIT));
  const Report reply = link.Input();
  EXPECT_FALSE(link.ReadReport(LIMIT)) << "nothing was asked for";
  EXPECT_EQ(link.Input(), reply);

  bus.Unplug(*loader);
  EXPECT_FALSE(link.WriteReport()) << "a pulled controller shows as a failed write";
  EXPECT_TRUE(link.HoldsDevice()) << "the link lets its callers decide what a failed write means";
  link.CloseDevice();
  EXPECT_EQ(loader->OpenHandles(), 0);
}

}  // namespace
}  // namespace wzk
