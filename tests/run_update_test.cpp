// The verified update against the simulated controller: the complete run, the
// version guard, every failure's message, and no false success under faults.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <vector>

#include "device/identification.h"
#include "sim/loader_cipher.h"
#include "sim/sim_bus.h"
#include "sim/sim_loader.h"
#include "support/recording_view.h"
#include "support/short_reads.h"
#include "update/run_update.h"

namespace wzk {
namespace {

using sim::FaultPlan;
using sim::SimBus;
using sim::SimLoader;
using sim::Transfer;
using testing::RecordingView;

constexpr auto SHORT_TIMEOUT = std::chrono::milliseconds(2);

// Writes and reads of a complete run, counted from 1 as the fault plan counts them.
constexpr std::uint64_t EraseWrite(std::uint64_t b) { return 2 + 19 * b; }
constexpr std::uint64_t ChecksumRequest(std::uint64_t b) { return 20 + 19 * b; }
constexpr std::uint64_t ChecksumReply(std::uint64_t b) { return 4 + 3 * b; }
constexpr std::uint64_t FINAL_VERSION_WRITE = 1066;

struct UpdateFixture : ::testing::Test {
  SimBus bus;
  std::shared_ptr<SimLoader> loader;
  testing::ShortReads shortReads{bus, SHORT_TIMEOUT};
  DeviceLink link{shortReads};
  RecordingView view;
  testing::RecordingGuard guard{view};
  UpdateRun run;

  void Attach(std::uint32_t version, FaultPlan faults = {}, std::uint64_t seed = 1) {
    loader = std::make_shared<SimLoader>(version);
    bus.Plug(loader);
    ASSERT_TRUE(link.FindDevice());
    loader->SetFaults(std::move(faults), seed);
  }
  bool Run() { return RunUpdate(link, CarriedFirmware(), view, run, &guard).Verified(); }

  // Does the controller's flash hold what the image deciphers to, block `b`?
  bool BlockHoldsImage(std::uint32_t b) const {
    const auto flash = loader->Flash();
    const auto& image = CarriedFirmware().image;
    for (std::uint32_t i = b * BLOCK_SIZE; i < (b + 1) * BLOCK_SIZE; ++i)
      if (flash[i] != (image[i] ^ sim::LoaderKeyByte(APP_AREA_START + i))) return false;
    return true;
  }
};

TEST_F(UpdateFixture, CompleteRunWritesVerifiesAndReports) {
  Attach(0x0221);
  ASSERT_TRUE(Run());

  const auto transfers = loader->Transfers();
  std::vector<Report> writes;
  std::size_t reads = 0;
  for (const auto& t : transfers) (t.kind == Transfer::WRITE ? writes.push_back(t.report) : void(++reads));
  EXPECT_EQ(writes.size(), 1066u);
  EXPECT_EQ(reads, 170u);

  // The order: version request, then per block erase, 16 data reports, write, checksum request.
  const auto& package = CarriedFirmware();
  EXPECT_EQ(RequestCommand(writes.front()), CMD_VERSION_READ);
  for (std::uint32_t b = 0; b < BLOCK_COUNT; ++b) {
    const Report& erase = writes[EraseWrite(b) - 1];
    EXPECT_EQ(RequestCommand(erase), CMD_ROM_ERASE);
    EXPECT_EQ(RequestAddress(erase), BlockAddress(b));
    EXPECT_EQ(RequestBlockIndex(erase), b) << "erase carries the block index";
    for (std::uint32_t c = 0; c < CHUNKS_PER_BLOCK; ++c) {
      const auto data = RequestData(writes[EraseWrite(b) + c]);
      const auto chunk = package.Chunk(b, c);
      ASSERT_TRUE(std::equal(chunk.begin(), chunk.end(), data.begin())) << b << "/" << c;
    }
    const Report& write = writes[EraseWrite(b) + 16];
    EXPECT_EQ(RequestCommand(write), CMD_ROM_WRITE);
    // Bytes 5-64 of the write request are what the last data report left there.
    const auto tail = package.Chunk(b, 15).subspan(4);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), RequestData(write).subspan(4).begin()))
        << "stale tail of the last chunk";
    const Report& sum = writes[ChecksumRequest(b) - 1];
    EXPECT_EQ(RequestCommand(sum), CMD_CHECKSUM_READ);
    EXPECT_EQ(RequestAddress(sum), BlockAddress(b));
    EXPECT_EQ(RequestBlockCount(sum), 1);
    EXPECT_TRUE(BlockHoldsImage(b)) << "block " << b;
  }
  EXPECT_EQ(RequestCommand(writes.back()), CMD_VERSION_READ);
  EXPECT_TRUE(loader->Misuse().empty()) << loader->Misuse().front();

  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].caption, "OK");
  EXPECT_EQ(view.messages[0].text, "Update and Verify OK!\nCheckSum:0x0035C446\nRelease:0x0223");
  EXPECT_EQ(g_checksumTotal, 0x0035C446u);
  ASSERT_EQ(view.outcomes.size(), 1u);
  const UpdateOutcome& outcome = view.outcomes[0];
  EXPECT_TRUE(outcome.Verified());
  EXPECT_EQ(outcome.blockReached, 56u);
  EXPECT_EQ(outcome.checksumTotal, 0x0035C446u);
  EXPECT_EQ(outcome.versionBefore, 0x0221u);
  EXPECT_EQ(outcome.versionAfter, 0x0223u);
  EXPECT_TRUE(outcome.newVersionReported);
  EXPECT_EQ(view.deviceVersionText, "V2.23");
  std::vector<int> eachStep(58);
  std::iota(eachStep.begin(), eachStep.end(), 0);
  EXPECT_EQ(view.done, eachStep) << "0 once the version is read, then one step at a time to 57";
  EXPECT_EQ(view.progress.total, 57);
  EXPECT_EQ(view.cursorDepth, 0);
  EXPECT_EQ(view.calls.back(), "message") << "the cursor is cleared before the message";
  EXPECT_EQ(view.calls.front(), "hold");
  EXPECT_EQ(view.calls[view.calls.size() - 3], "release") << "released before the outcome is shown";
  EXPECT_EQ(guard.held, 0);
}

TEST_F(UpdateFixture, VersionGuard) {
  const struct { std::uint32_t version; bool shift; bool written; } cases[] = {
      {0x0224, false, false}, {0x0223, false, true}, {0x0100, false, true},
      {0x0300, true, true},   {0x0300, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.version << " shift " << c.shift);
    SimBus freshBus;
    auto device = std::make_shared<SimLoader>(c.version);
    freshBus.Plug(device);
    DeviceLink freshLink(freshBus);
    ASSERT_TRUE(freshLink.FindDevice());
    RecordingView v;
    v.shift = c.shift;
    EXPECT_EQ(RunUpdate(freshLink, CarriedFirmware(), v, run).Verified(), c.written);
    ASSERT_EQ(v.messages.size(), 1u);
    if (c.written) {
      EXPECT_EQ(v.messages[0].caption, "OK");
      EXPECT_EQ(device->Erases(0), 1);
    } else {
      EXPECT_EQ(v.messages[0].text, "Device version is higher than File version\nCan't be Updated!");
      EXPECT_EQ(v.messages[0].caption, "Error");
      EXPECT_EQ(v.done, std::vector<int>{0}) << "progress starts from 0 before the guard";
      for (std::uint32_t b = 0; b < BLOCK_COUNT; ++b) EXPECT_EQ(device->Erases(b), 0);
    }
  }
}

TEST_F(UpdateFixture, EachFailureEndsTheRunWithItsMessage) {
  constexpr const char* SIM_ERROR = "I/O error (simulated write failure)";
  const TransferResult shortWrite = TransferResult::Of(TransferStatus::SHORT, 40);
  const TransferResult refused = TransferResult::Of(TransferStatus::REFUSED, 32, "Broken pipe");
  const struct {
    const char* name;
    FaultPlan faults;
    const char* text;
    UpdateStep step;
    int progress;        // steps done afterwards (-1: none shown), and the block the run reached
    std::uint32_t lastErased;  // blocks after this one stay untouched (56: none erased)
    std::string cause;   // the outcome's cause, as the log, the JSON and the journal say it
  } cases[] = {
      {"first version request", FaultPlan{.failWrites = {1}}, "Device version Read Error!", UpdateStep::VERSION_READ,
       -1, 56, SIM_ERROR},
      {"erase of block 0", FaultPlan{.failWrites = {EraseWrite(0)}}, "Device Rom Erase error!", UpdateStep::ERASE, 0,
       56, SIM_ERROR},
      {"first data report", FaultPlan{.failWrites = {EraseWrite(0) + 1}}, "Device Rom Update error!",
       UpdateStep::DATA, 0, 0, SIM_ERROR},
      {"last data report of block 3, taken in part",
       FaultPlan{.failWrites = {EraseWrite(3) + 16}, .writeFailure = shortWrite}, "Device Rom Update error!",
       UpdateStep::DATA, 3, 3, "short (40 of 65 bytes)"},
      {"write request refused", FaultPlan{.failWrites = {EraseWrite(0) + 17}, .writeFailure = refused},
       "Device Rom Write error!", UpdateStep::WRITE, 0, 0, "refused 32 (Broken pipe)"},
      {"checksum request", FaultPlan{.failWrites = {ChecksumRequest(7)}}, "Device Checksum Read error!",
       UpdateStep::CHECKSUM_READ, 7, 7, SIM_ERROR},
      // Block 50 must read 0, as the stale write reply in the buffer does.
      {"checksum reply lost", FaultPlan{.timeoutReads = {ChecksumReply(50)}}, "Checksum error!",
       UpdateStep::CHECKSUM_UNANSWERED, 50, 50, "timed out"},
      // The reply came; what it said ended the run, not a transfer.
      {"checksum mismatch on block 10", FaultPlan{.garbleReads = {ChecksumReply(10)}}, "Checksum error!",
       UpdateStep::CHECKSUM_MISMATCH, 10, 10, ""},
      {"final version request", FaultPlan{.failWrites = {FINAL_VERSION_WRITE}}, "Firmware version error!",
       UpdateStep::FINAL_VERSION, 56, 55, SIM_ERROR},
      {"controller pulled during block 20's data", FaultPlan{.vanishAfter = 1 + 2 + 22 * 20 + 5},
       "Device Rom Update error!", UpdateStep::DATA, 20, 20, "gone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimBus freshBus;
    loader = std::make_shared<SimLoader>(0x0221);
    freshBus.Plug(loader);
    testing::ShortReads freshReads{freshBus, SHORT_TIMEOUT};
    DeviceLink freshLink(freshReads);
    ASSERT_TRUE(freshLink.FindDevice());
    loader->SetFaults(c.faults, 7);
    g_deviceVersion = 0x0221;  // as identification left it
    RecordingView v;
    testing::RecordingGuard recorded(v);
    const auto start = std::chrono::steady_clock::now();
    const UpdateOutcome outcome = RunUpdate(freshLink, CarriedFirmware(), v, run, &recorded);
    EXPECT_EQ(outcome.step, c.step);
    EXPECT_EQ(CauseText(outcome.cause), c.cause);
    // Progress is shown only once the first version is read.
    EXPECT_EQ(outcome.blockReached, c.progress < 0 ? 0u : static_cast<unsigned>(c.progress));
    EXPECT_EQ(outcome.versionBefore, 0x0221u);
    EXPECT_EQ(outcome.FlashTouched(), c.lastErased < BLOCK_COUNT);
    ASSERT_EQ(v.outcomes.size(), 1u);
    EXPECT_EQ(v.outcomes[0].step, c.step) << "the window is shown the value returned";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "no hang";
    ASSERT_EQ(v.messages.size(), 1u);
    EXPECT_EQ(v.messages[0].text, c.text);
    EXPECT_EQ(v.messages[0].caption, "Error");
    if (c.progress < 0) {
      EXPECT_TRUE(v.done.empty());
    } else {
      ASSERT_FALSE(v.done.empty());
      EXPECT_EQ(v.done.back(), c.progress);
    }
    EXPECT_EQ(v.cursorDepth, 0);
    // Held from the first call to the window, released before the message.
    EXPECT_EQ(recorded.held, 0);
    ASSERT_GE(v.calls.size(), 3u);
    EXPECT_EQ(v.calls.front(), "hold");
    EXPECT_EQ(v.calls[v.calls.size() - 3], "release");
    for (std::uint32_t b = c.lastErased + 1; b < BLOCK_COUNT; ++b) {
      EXPECT_EQ(loader->Erases(b), 0) << "block " << b;
      EXPECT_EQ(loader->Programs(b), 0) << "block " << b;
    }
  }
}

// A reply that comes after the read gave up on it must not be taken for the
// answer to a later request: the link throws it away before writing again.
TEST_F(UpdateFixture, LateReplyAtEachKindOfReadIsThrownAwayBeforeTheNextRequest) {
  constexpr std::uint64_t FINAL_VERSION_REPLY = 170;
  const struct {
    const char* name;
    std::uint64_t read;  // the read whose reply comes late
    Command code;        // the request it answers
    bool written;        // the run's outcome
    const char* text;    // its message
  } cases[] = {
      {"first version reply", 1, CMD_VERSION_READ, true,
       "Update and Verify OK!\nCheckSum:0x0035C446\nRelease:0x0223"},
      {"erase reply of block 49", ChecksumReply(49) - 2, CMD_ROM_ERASE, true,
       "Update and Verify OK!\nCheckSum:0x0035C446\nRelease:0x0223"},
      {"write reply of block 50", ChecksumReply(50) - 1, CMD_ROM_WRITE, true,
       "Update and Verify OK!\nCheckSum:0x0035C446\nRelease:0x0223"},
      // An unread checksum verifies nothing; the late one is thrown away
      // before whatever the link sends next.
      {"checksum reply of block 51", ChecksumReply(51), CMD_CHECKSUM_READ, false, "Checksum error!"},
      // The release shown is the one read before the run.
      {"final version reply", FINAL_VERSION_REPLY, CMD_VERSION_READ, true,
       "Update and Verify OK!\nCheckSum:0x0035C446\nRelease:0x0221"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimBus freshBus;
    loader = std::make_shared<SimLoader>(0x0221);
    freshBus.Plug(loader);
    testing::ShortReads freshReads{freshBus, SHORT_TIMEOUT};
    DeviceLink freshLink(freshReads);
    ASSERT_TRUE(freshLink.FindDevice());
    g_deviceVersion = 0x0221;
    loader->SetFaults(FaultPlan{.lateReads = {c.read}, .lateBy = SHORT_TIMEOUT + std::chrono::milliseconds(1)});
    RecordingView v;
    const UpdateOutcome outcome = RunUpdate(freshLink, CarriedFirmware(), v, run);
    EXPECT_EQ(outcome.Verified(), c.written);
    // Only the final version reply tells whether the controller reported its new version.
    EXPECT_EQ(outcome.newVersionReported, c.written && c.read != FINAL_VERSION_REPLY);
    ASSERT_EQ(v.messages.size(), 1u);
    EXPECT_EQ(v.messages[0].text, c.text);
    // What the link sends next is answered by its own reply.
    ASSERT_TRUE(QueryVersion(freshLink));
    EXPECT_EQ(g_deviceVersion.load(), 0x0223u);

    // The simulated loader's replies repeat the header of the request they answer.
    const auto transfers = loader->Transfers();
    int dropped = 0;
    std::optional<Command> lastRequest = CMD_KEEP_ALIVE;
    for (const auto& t : transfers) {
      if (t.kind == Transfer::WRITE && RequestCommand(t.report)) lastRequest = RequestCommand(t.report);
      if (t.kind == Transfer::READ && t.ok) {
        ASSERT_EQ(RequestCommand(t.report), lastRequest) << "a reply taken for the answer to a later request";
      }
      if (t.kind == Transfer::DROP && t.ok) {
        ++dropped;
        EXPECT_EQ(RequestCommand(t.report), c.code);
      }
    }
    EXPECT_EQ(dropped, 1);
    EXPECT_TRUE(loader->Misuse().empty()) << loader->Misuse().front();
  }
}

// The user's messages, written out as the update procedure gives them: every
// step has its row, and a new step is not done until it has one here too.
TEST(StepMessagesTest, EachStepShowsItsTextAndCaption) {
  const struct { UpdateStep step; const char* text; const char* caption; } expected[] = {
      {UpdateStep::VERIFIED, "Update and Verify OK!\nCheckSum:0x%08X\nRelease:0x%04X", "OK"},
      {UpdateStep::VERSION_READ, "Device version Read Error!", "Error"},
      {UpdateStep::VERSION_GUARD, "Device version is higher than File version\nCan't be Updated!", "Error"},
      {UpdateStep::ERASE, "Device Rom Erase error!", "Error"},
      {UpdateStep::DATA, "Device Rom Update error!", "Error"},
      {UpdateStep::WRITE, "Device Rom Write error!", "Error"},
      {UpdateStep::CHECKSUM_READ, "Device Checksum Read error!", "Error"},
      {UpdateStep::CHECKSUM_UNANSWERED, "Checksum error!", "Error"},
      {UpdateStep::CHECKSUM_MISMATCH, "Checksum error!", "Error"},
      {UpdateStep::FINAL_VERSION, "Firmware version error!", "Error"},
  };
  ASSERT_EQ(std::size(STEP_MESSAGES), std::size(expected));
  for (const auto& e : expected) {
    SCOPED_TRACE(e.text);
    const StepMessage& row = MessageOf(e.step);
    EXPECT_EQ(row.step, e.step) << "rows in the order of the steps";
    EXPECT_STREQ(row.text, e.text);
    EXPECT_STREQ(row.caption, e.caption);
    UpdateOutcome outcome;
    outcome.step = e.step;
    if (e.step != UpdateStep::VERIFIED) {
      EXPECT_EQ(OutcomeText(outcome), e.text);
    }
    EXPECT_STREQ(OutcomeCaption(outcome), e.caption);
  }
}

TEST(SuccessTextTest, EightHexDigitsOfTheTotalAndFourOfTheRelease) {
  EXPECT_EQ(SuccessText(0x5, 0x223), "Update and Verify OK!\nCheckSum:0x00000005\nRelease:0x0223");
  EXPECT_EQ(SuccessText(0xFFFFFFFF, 0xA05), "Update and Verify OK!\nCheckSum:0xFFFFFFFF\nRelease:0x0A05");
}

// Random faults at random transfers: a success message must mean that every
// block really was verified, and every run must end promptly.
// WZK_FAULT_SEEDS=<n> runs n seeds instead of the fixed list.
TEST(NoFalseSuccessTest, RandomFaults) {
  std::uint64_t seeds = 150;
  if (const char* env = std::getenv("WZK_FAULT_SEEDS")) seeds = std::strtoull(env, nullptr, 10);
  int successes = 0, failures = 0;
  for (std::uint64_t seed = 1; seed <= seeds; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937_64 random(seed);
    auto pick = [&](std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(1, n)(random); };
    FaultPlan plan;
    const auto faults = pick(4) - 1;  // 0 to 3 faults; some runs get none
    for (std::uint64_t i = 0; i < faults; ++i) {
      switch (pick(5)) {
        case 1: plan.failWrites.insert(pick(1066)); break;
        case 2: plan.timeoutReads.insert(pick(170)); break;
        case 3: plan.garbleReads.insert(pick(170)); break;
        case 4: plan.vanishAfter = pick(1236); break;
        case 5: plan.lateReads.insert(pick(170)); break;
      }
    }
    // Late by one read limit after the request, or by half a limit more:
    // after the read gave up, within the wait that drops it.
    plan.lateBy = SHORT_TIMEOUT + std::chrono::milliseconds(pick(2) - 1);
    SimBus bus;
    auto loader = std::make_shared<SimLoader>(0x0221);
    bus.Plug(loader);
    testing::ShortReads shortReads{bus, SHORT_TIMEOUT};
    DeviceLink link(shortReads);
    ASSERT_TRUE(link.FindDevice());
    loader->SetFaults(plan, seed);
    RecordingView view;
    UpdateRun run;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = RunUpdate(link, CarriedFirmware(), view, run).Verified();
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // Every reply taken (unless garbled on purpose) answers the request just
    // written: the simulated loader's replies repeat that request's header.
    {
      std::uint64_t readIndex = 0;
      std::optional<Command> lastRequest;
      for (const auto& t : loader->Transfers()) {
        if (t.kind == Transfer::WRITE && t.ok && RequestCommand(t.report)) lastRequest = RequestCommand(t.report);
        if (t.kind != Transfer::READ) continue;
        ++readIndex;
        if (t.ok && plan.garbleReads.count(readIndex) == 0) {
          ASSERT_TRUE(lastRequest) << "read " << readIndex << " before any request";
          ASSERT_EQ(RequestCommand(t.report), lastRequest) << "read " << readIndex << " took an earlier request's reply";
        }
      }
    }
    ASSERT_EQ(view.messages.size(), 1u);
    const bool saidOk = view.messages[0].text.rfind("Update and Verify OK!", 0) == 0;
    ASSERT_EQ(saidOk, ok);
    ASSERT_EQ(view.messages[0].caption, ok ? "OK" : "Error");
    if (!ok) {
      ++failures;
      continue;
    }
    ++successes;
    // Truth from the controller's side: each block holds the image and its
    // checksum reply reached the host intact, carrying the expected value.
    const auto flash = loader->Flash();
    const auto& image = CarriedFirmware().image;
    for (std::uint32_t i = 0; i < IMAGE_SIZE; ++i)
      ASSERT_EQ(flash[i], image[i] ^ sim::LoaderKeyByte(APP_AREA_START + i)) << "byte " << i;
    const auto transfers = loader->Transfers();
    std::vector<bool> verified(BLOCK_COUNT, false);
    for (std::size_t i = 0; i + 1 < transfers.size(); ++i) {
      const auto& req = transfers[i];
      const auto& reply = transfers[i + 1];
      if (req.kind == Transfer::WRITE && req.ok && RequestCommand(req.report) == CMD_CHECKSUM_READ &&
          RequestBlockCount(req.report) == 1 && reply.kind == Transfer::READ && reply.ok) {
        const std::uint32_t block = (RequestAddress(req.report) - APP_AREA_START) / BLOCK_SIZE;
        if (ReplyChecksum(reply.report) == CarriedFirmware().Expected(block) &&
            sim::LoaderChecksum(std::span(flash).subspan(block * BLOCK_SIZE, BLOCK_SIZE)) ==
                ReplyChecksum(reply.report))
          verified[block] = true;
      }
    }
    for (std::uint32_t b = 0; b < BLOCK_COUNT; ++b) ASSERT_TRUE(verified[b]) << "block " << b;
  }
  std::printf("%d runs succeeded, %d failed\n", successes, failures);
  // The seeds must exercise both outcomes, or the property above says nothing.
  EXPECT_GT(successes, 0);
  EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace wzk
