// The contract every HidPort keeps (tests/support/hid_port_contract.h), run
// by each implementation's test program against its own rig.

#include "support/hid_port_contract.h"

#include <thread>

#include "device/device_link.h"

namespace wzk::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A bus that is never searched: the link holds the rig's port, borrowed.
class NoBus : public HidBus {
 public:
  void EachMatch(std::uint16_t, std::uint16_t, const MatchVisitor&) override {}
};

class Borrowed : public HidPort {
 public:
  explicit Borrowed(HidPort& port) : m_port(port) {}
  bool GetAttributes(std::uint16_t& vendorId, std::uint16_t& productId) override {
    return m_port.GetAttributes(vendorId, productId);
  }
  TransferResult Write(const Report& report) override { return m_port.Write(report); }
  TransferResult Read(Report& report, milliseconds limit) override { return m_port.Read(report, limit); }

 private:
  HidPort& m_port;
};

TEST_P(HidPortContract, WritesGoOutWholeAndReadsComeInWholeInTurn) {
  for (std::uint8_t round = 0; round < 3; ++round) {
    const Report request = Numbered(round);
    EXPECT_EQ(Port().Write(request).status, TransferStatus::DONE);
    EXPECT_EQ(Rig().Received(), request) << "all 65 bytes, the report ID first";
    const Report reply = Numbered(static_cast<std::uint8_t>(0xF0 + round));
    Rig().Send(reply);
    Report report = Numbered(0x01);
    EXPECT_EQ(Port().Read(report, CONTRACT_LIMIT).status, TransferStatus::DONE);
    EXPECT_EQ(report, reply);
  }
}

// Each read waits as long as its own limit says, and 0 takes only a report
// that is already there; one that times out says so and leaves the report.
TEST_P(HidPortContract, EachReadWaitsAtMostItsOwnLimit) {
  const struct {
    const char* name;
    milliseconds limit;
    bool queued;  // a report is there before the read
  } cases[] = {{"0 ms, one queued", milliseconds(0), true},
               {"0 ms, none", milliseconds(0), false},
               {"half the limit, none", CONTRACT_LIMIT / 2, false},
               {"the limit, one queued", CONTRACT_LIMIT, true},
               {"twice the limit, none", CONTRACT_LIMIT * 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.queued) {
      Rig().Send(Numbered(0x70));
      std::this_thread::sleep_for(milliseconds(50));  // there before the read, even in a guest
    }
    Report report = Numbered(0x01);
    const auto start = Clock::now();
    const TransferResult result = Port().Read(report, c.limit);
    const auto elapsed = Clock::now() - start;
    EXPECT_EQ(result.status, c.queued ? TransferStatus::DONE : TransferStatus::TIMED_OUT) << CauseText(result);
    EXPECT_EQ(report, c.queued ? Numbered(0x70) : Numbered(0x01));
    if (!c.queued) {
      EXPECT_GE(elapsed, c.limit - std::min(c.limit, CONTRACT_TICK));
    }
    EXPECT_LT(elapsed, c.limit + CONTRACT_SLACK);
  }
}

// A reply that comes after its read gave up is the next read's: the read that
// timed out neither took it nor writes into its report once it arrives.
TEST_P(HidPortContract, AReplyThatComesLateIsForTheNextRead) {
  const Report previous = Numbered(0x11);
  Report report = previous;
  EXPECT_EQ(Port().Read(report, CONTRACT_LIMIT).status, TransferStatus::TIMED_OUT);
  const Report late = Numbered(0x22);
  Rig().Send(late);
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(report, previous);
  EXPECT_EQ(Port().Read(report, CONTRACT_LIMIT).status, TransferStatus::DONE);
  EXPECT_EQ(report, late);
}

// Above the port, the link throws such replies away before the next request,
// waiting at most one read limit for the first; what comes after is read.
TEST_P(HidPortContract, TheLinkDropsLateRepliesAndReadsTheNext) {
  const struct {
    const char* name;
    int queued;   // reports already there
    bool during;  // one more comes while the drop waits
    int dropped;
  } cases[] = {{"none comes", 0, false, 0}, {"one comes while it waits", 0, true, 1},
               {"three were queued", 3, false, 3}};
  NoBus bus;
  DeviceLink link(bus);
  link.Adopt("contract", std::make_unique<Borrowed>(Port()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < c.queued; ++i) Rig().Send(Numbered(static_cast<std::uint8_t>(10 + i)));
    if (c.queued) std::this_thread::sleep_for(milliseconds(50));
    std::thread late;
    if (c.during) {
      late = std::thread([&] {
        std::this_thread::sleep_for(CONTRACT_LIMIT / 4);
        Rig().Send(Numbered(20));
      });
    }
    const auto start = Clock::now();
    EXPECT_EQ(link.DropLateReplies(CONTRACT_LIMIT), c.dropped);
    const auto elapsed = Clock::now() - start;
    if (late.joinable()) late.join();
    if (c.dropped == 0) {
      EXPECT_GE(elapsed, CONTRACT_LIMIT - CONTRACT_TICK) << "waited a limit for a late reply";
    }
    EXPECT_LT(elapsed, CONTRACT_LIMIT + CONTRACT_SLACK);

    Rig().Send(Numbered(99));
    EXPECT_TRUE(link.ReadReport(CONTRACT_LIMIT));
    EXPECT_EQ(link.Input(), Numbered(99)) << "the reply sent after the drop";
  }
}

// A report shorter than the controller's 64 bytes is no report: the read
// fails SHORT, the caller's report keeps what it held, and the next whole one
// reads as ever.
TEST_P(HidPortContract, AShortReportFailsAsShort) {
  if (!Rig().SendsShortReports()) GTEST_SKIP() << GetParam().name << " sends whole reports only";
  for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{10}, REPORT_SIZE - 2}) {
    SCOPED_TRACE(length);
    Rig().Send(Numbered(0x5A), length);
    const Report previous = Numbered(0x66);
    Report report = previous;
    const TransferResult result = Port().Read(report, CONTRACT_LIMIT);
    EXPECT_EQ(result.status, TransferStatus::SHORT) << CauseText(result);
    EXPECT_EQ(report, previous);
  }
  Rig().Send(Numbered(0x77));
  Report report{};
  EXPECT_EQ(Port().Read(report, CONTRACT_LIMIT).status, TransferStatus::DONE);
  EXPECT_EQ(report, Numbered(0x77));
}

TEST_P(HidPortContract, AWriteTakenInPartFailsAsShort) {
  if (!Rig().TakeNextWriteInPart(40)) GTEST_SKIP() << GetParam().name << " cannot take a write in part";
  const TransferResult result = Port().Write(Numbered(0x30));
  EXPECT_EQ(result.status, TransferStatus::SHORT) << CauseText(result);
}

// Once the controller is pulled out, a write and a read fail GONE, at once or
// within the read's limit, and the report keeps what it held.
TEST_P(HidPortContract, APulledControllerIsGone) {
  Rig().Pull();
  const TransferResult written = Port().Write(Numbered(0x44));
  EXPECT_EQ(written.status, TransferStatus::GONE) << CauseText(written);
  Report report = Numbered(0x33);
  const auto start = Clock::now();
  const TransferResult read = Port().Read(report, CONTRACT_LIMIT);
  EXPECT_LT(Clock::now() - start, CONTRACT_LIMIT + CONTRACT_SLACK);
  EXPECT_EQ(read.status, TransferStatus::GONE) << CauseText(read);
  EXPECT_EQ(report, Numbered(0x33));
}

}  // namespace
}  // namespace wzk::testing
