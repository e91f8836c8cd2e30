// Telling the loader from other firmware on the controller's IDs.
#include <gtest/gtest.h>

#include "device/identification.h"
#include "sim/sim_bus.h"
#include "sim/sim_loader.h"
#include "support/short_reads.h"

namespace wzk {
namespace {

using sim::FaultPlan;
using sim::SimBus;
using sim::SimDevice;
using sim::SimLoader;
using sim::SimOtherFirmware;
using sim::Transfer;

// Runs IdentifyDevice and QueryVersion against simulated devices, with chosen reads or writes made
// to fail. A SimBus holds the device, ShortReads wraps the bus to shorten the wait for a missing
// reply, and DeviceLink finds the device through that wrapper before faults are set. Results are
// judged by the return value, the global g_deviceVersion and, for IdentifyDevice, the device's own
// transfer log.
constexpr std::uint32_t EARLIER = 0x0111;  // what g_deviceVersion held before
constexpr std::chrono::milliseconds SHORT_READS{5};  // a missing reply fails the read this soon

struct IdentifyCase {
  const char* name;
  // A factory rather than a device, so a case starts with a fresh transfer log.
  std::function<std::shared_ptr<SimDevice>()> make;
  FaultPlan faults;
  bool identified;
  std::uint32_t version;    // g_deviceVersion afterwards
  std::size_t writes;       // reports written (attempted) by IdentifyDevice
};

TEST(IdentificationTest, Outcomes) {
  // The version reply is required, the checksum reply is not: losing read 2 still identifies the
  // loader, while failing write 2 does not. By then the version is already stored, hence 0x0223
  // beside a false result.
  const std::vector<IdentifyCase> cases = {
      {"loader", [] { return std::make_shared<SimLoader>(0x0223); }, {}, true, 0x0223, 2},
      {"other marker", [] { return std::make_shared<SimOtherFirmware>(); }, {}, false, EARLIER, 1},
      {"no version reply", [] { return std::make_shared<SimLoader>(0x0223); },
       FaultPlan{.timeoutReads = {1}}, false, EARLIER, 1},
      {"version request not written", [] { return std::make_shared<SimLoader>(0x0223); },
       FaultPlan{.failWrites = {1}}, false, EARLIER, 1},
      {"checksum request not written", [] { return std::make_shared<SimLoader>(0x0223); },
       FaultPlan{.failWrites = {2}}, false, 0x0223, 2},
      {"checksum reply lost", [] { return std::make_shared<SimLoader>(0x0223); },
       FaultPlan{.timeoutReads = {2}}, true, 0x0223, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimBus bus;
    auto device = c.make();
    bus.Plug(device);
    testing::ShortReads shortReads{bus, SHORT_READS};
    DeviceLink link(shortReads);
    ASSERT_TRUE(link.FindDevice());
    // The global outlives a case; without this, the 0x0223 stored by the first case would hide
    // whether a later one wrote it.
    g_deviceVersion = EARLIER;
    // Set after FindDevice, so the plan applies to the transfers of IdentifyDevice.
    device->SetFaults(c.faults);

    EXPECT_EQ(IdentifyDevice(link), c.identified);
    EXPECT_EQ(g_deviceVersion.load(), c.version);
    std::vector<Report> writes;
    for (const auto& t : device->Transfers())
      if (t.kind == Transfer::WRITE) writes.push_back(t.report);
    // An ASSERT, because the lines below index writes by the expected count.
    ASSERT_EQ(writes.size(), c.writes);
    EXPECT_EQ(RequestCommand(writes[0]), CMD_VERSION_READ);
    if (c.writes > 1) {
      EXPECT_EQ(RequestCommand(writes[1]), CMD_CHECKSUM_READ);
      // Bytes 5-9 on the wire: address 0x2000 and a count of 56 blocks.
      EXPECT_EQ(std::vector<std::uint8_t>(writes[1].begin() + 5, writes[1].begin() + 10),
                (std::vector<std::uint8_t>{0x00, 0x20, 0x00, 0x00, 0x38}));
    }
    // The streamed front() is evaluated only when the check fails, that is, when the list has an
    // entry.
    EXPECT_TRUE(device->Misuse().empty()) << device->Misuse().front();
  }
}

TEST(IdentificationTest, QueryVersionTakesAnyReplyAndFailsOnlyOnTheWrite) {
  SimBus bus;
  auto other = std::make_shared<SimOtherFirmware>();
  bus.Plug(other);
  testing::ShortReads shortReads{bus, SHORT_READS};
  DeviceLink link(shortReads);
  ASSERT_TRUE(link.FindDevice());

  g_deviceVersion = EARLIER;
  EXPECT_TRUE(QueryVersion(link));
  EXPECT_EQ(g_deviceVersion.load(), 0x0107u) << "bytes 7-8, whatever the marker";

  // Put back because the query above stored 0x0107, which would mask a store by the next one.
  g_deviceVersion = EARLIER;
  other->SetFaults(FaultPlan{.timeoutReads = {1}});
  EXPECT_TRUE(QueryVersion(link)) << "a lost reply is not a failure of the query";
  EXPECT_EQ(g_deviceVersion.load(), EARLIER);

  other->SetFaults(FaultPlan{.failWrites = {1}});
  EXPECT_FALSE(QueryVersion(link));
  EXPECT_EQ(g_deviceVersion.load(), EARLIER);
}

}  // namespace
}  // namespace wzk
