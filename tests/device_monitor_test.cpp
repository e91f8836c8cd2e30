// The monitor thread against the simulated bus, with long waits: whatever
// happens well inside a wait was started by a device event, not by the clock.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "monitor/device_monitor.h"
#include "sim/sim_bus.h"
#include "sim/sim_loader.h"

namespace wzk {
namespace {

using namespace std::chrono_literals;
using sim::SearchForm;
using sim::SimBus;
using sim::SimDevice;
using sim::Transfer;
using Clock = std::chrono::steady_clock;

// Far longer than any test waits for a change: only an event can bring one.
constexpr MonitorTimings LONG_WAITS{.searchWait = 30s, .keepAliveWait = 30s};
// How long a change that an event starts may take here, ThreadSanitizer and a
// loaded machine included: the settle of a burst plus one identification.
constexpr auto AT_ONCE = 1s;

class RecordingDialog : public MonitorView {
 public:
  using MonitorView::MonitorView;
  void MonitorSetDeviceText(const std::string& text) override { Note("text " + text); }
  void MonitorSetDeviceVersionText(const std::string& text) override { Note("version " + text); }
  void MonitorEnableUpdate(bool enabled) override { Note(enabled ? "enable" : "disable"); }
  void MonitorSetProgressPos(int pos) override { Note("pos " + std::to_string(pos)); }
  std::vector<std::string> Changes() const {
    std::lock_guard lock(m_mutex);
    return m_changes;
  }

 private:
  void Note(std::string change) {
    std::lock_guard lock(m_mutex);
    m_changes.push_back(std::move(change));
  }
  mutable std::mutex m_mutex;
  std::vector<std::string> m_changes;
};

bool WaitUntil(const std::function<bool()>& condition, Clock::duration limit = AT_ONCE) {
  const auto end = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Keep-alive writes tried, and of those the ones that failed.
int KeepAlives(const SimDevice& device, bool failedOnly = false) {
  int n = 0;
  for (const auto& t : device.Transfers())
    n += t.kind == Transfer::WRITE && RequestCommand(t.report) == CMD_KEEP_ALIVE && (!failedOnly || !t.ok);
  return n;
}

std::shared_ptr<sim::SimLoader> Loader(std::uint32_t version, std::string path = "sim:wzk6804-loader") {
  return std::make_shared<sim::SimLoader>(version, std::move(path));
}

std::shared_ptr<SimDevice> Foreign(int n) {
  return std::make_shared<SimDevice>("sim:other-" + std::to_string(n), 0x046D, 0xC077);
}

class MonitorTest : public ::testing::Test {
 protected:
  SimBus bus{SearchForm::OneListing};  // one listing per search pass
  std::unique_ptr<RecordingDialog> dialog;
  std::thread monitor;

  bool watchable = true;

  void Start(MonitorTimings timings = LONG_WAITS) {
    bus.SetWatchable(watchable);
    dialog = std::make_unique<RecordingDialog>(bus, timings);
    dialog->m_bRun = true;
    monitor = std::thread([this] { DeviceMonitor(*dialog); });
    dialog->m_pMonitor = &monitor;
    // What is plugged in before the monitor watches is found by its first
    // search by the clock, 30 s from now here.
    if (bus.Watched() || !watchable) return;
    ASSERT_TRUE(WaitUntil([&] { return bus.Watched(); }));
  }
  void TearDown() override {
    if (!monitor.joinable()) return;
    dialog->m_bRun = false;
    dialog->UpdateEnded();  // ends the long wait the monitor is in
    monitor.join();
    EXPECT_EQ(dialog->m_pMonitor.load(), nullptr);
  }
  bool HasChange(const std::string& change) const {
    const auto changes = dialog->Changes();
    return std::find(changes.begin(), changes.end(), change) != changes.end();
  }
  // Plugs a loader and waits until the monitor has shown it, identified.
  std::shared_ptr<sim::SimLoader> PlugIdentified() {
    auto loader = Loader(0x0221);
    bus.Plug(loader);
    EXPECT_TRUE(WaitUntil([&] { return HasChange("enable"); }));
    return loader;
  }
  // The first pass of a monitor runs after its first wait; with events it
  // runs only when something arrives. Lets a first event-started search run
  // and end, so that the counts after it are the test's own.
  void Settle() { std::this_thread::sleep_for(100ms); }
};

TEST_F(MonitorTest, AnArrivalEndsTheSearchWaitAndTheControllerIsIdentified) {
  Start();
  const int before = bus.Listings();
  Settle();
  EXPECT_EQ(bus.Listings(), before) << "no search without an event inside the long wait";
  const auto plugged = Clock::now();
  auto loader = PlugIdentified();
  EXPECT_LT(Clock::now() - plugged, AT_ONCE);
  EXPECT_EQ(dialog->Changes(), (std::vector<std::string>{"text wzk6804", "version V2.21", "enable"}));
  EXPECT_EQ(bus.Listings(), before + 1);
  EXPECT_EQ(loader->OpenHandles(), 1) << "held, as after a search by the clock";
  EXPECT_TRUE(loader->Misuse().empty());
}

TEST_F(MonitorTest, ARemovalEndsTheKeepAliveWaitAndTheFailedWriteClearsTheWindow) {
  Start();
  auto loader = PlugIdentified();
  const auto shown = dialog->Changes().size();
  bus.Unplug(*loader);
  ASSERT_TRUE(WaitUntil([&] { return dialog->Changes().size() >= shown + 4; }));
  const auto changes = dialog->Changes();
  EXPECT_EQ(std::vector<std::string>(changes.begin() + static_cast<std::ptrdiff_t>(shown), changes.end()),
            (std::vector<std::string>{"text ", "version ", "disable", "pos 0"}));
  EXPECT_EQ(loader->OpenHandles(), 0);
  EXPECT_EQ(KeepAlives(*loader), 1) << "one keep-alive, sent at the removal";
  EXPECT_EQ(KeepAlives(*loader, true), 1) << "and its write failed";
}

TEST_F(MonitorTest, AReplugIsTakenAtOnceAfterTheRemoval) {
  Start();
  auto loader = PlugIdentified();
  bus.Unplug(*loader);
  auto second = Loader(0x0222, "sim:second");
  bus.Plug(second);
  ASSERT_TRUE(WaitUntil([&] { return HasChange("version V2.22"); }));
  EXPECT_EQ(second->OpenHandles(), 1);
  EXPECT_EQ(loader->OpenHandles(), 0);
}

// Each burst: what is plugged and pulled at once, and what one pass of the
// monitor's state then costs.
struct Burst {
  const char* name;
  bool holding;  // a loader is held while the burst comes
};

class BurstTest : public MonitorTest, public ::testing::WithParamInterface<Burst> {};

TEST_P(BurstTest, TenEventsCostOnePass) {
  Start();
  std::shared_ptr<sim::SimLoader> loader;
  if (GetParam().holding) loader = PlugIdentified();
  Settle();
  const int listings = bus.Listings();
  const int keepAlives = loader ? KeepAlives(*loader) : 0;
  std::vector<std::shared_ptr<SimDevice>> others;
  for (int i = 0; i < 5; ++i) others.push_back(Foreign(i));
  for (const auto& other : others) bus.Plug(other);
  for (const auto& other : others) bus.Unplug(*other);
  std::this_thread::sleep_for(300ms);
  if (GetParam().holding) {
    EXPECT_EQ(KeepAlives(*loader), keepAlives + 1) << "one keep-alive for the five removals";
    EXPECT_EQ(bus.Listings(), listings) << "arrivals don't search while a controller is held";
  } else {
    EXPECT_EQ(bus.Listings(), listings + 1) << "one search for the burst";
  }
  for (const auto& other : others) EXPECT_EQ(other->Opens(), 0) << "other IDs are listed, never opened";
}

INSTANTIATE_TEST_SUITE_P(Bursts, BurstTest,
                         ::testing::Values(Burst{"WhileSearching", false}, Burst{"WhileHolding", true}),
                         [](const auto& test) { return std::string(test.param.name); });

// What comes during an update, and what the pass skipped for it does after.
struct DuringUpdate {
  const char* name;
  bool heldBefore;  // a loader is held when the update begins; it is pulled during it
};

class DuringUpdateTest : public MonitorTest, public ::testing::WithParamInterface<DuringUpdate> {};

TEST_P(DuringUpdateTest, EventsLeaveTheLinkAloneAndTheSkippedPassRunsAfter) {
  Start();
  std::shared_ptr<sim::SimLoader> held;
  if (GetParam().heldBefore) held = PlugIdentified();
  Settle();
  // As the Update handler takes the link.
  dialog->m_bBusy = true;
  std::unique_lock turn(dialog->m_linkTurn);
  const int listings = bus.Listings();
  const auto changes = dialog->Changes().size();
  const int keepAlives = held ? KeepAlives(*held) : 0;
  if (held) bus.Unplug(*held);
  auto loader = Loader(0x0222, "sim:during");
  bus.Plug(loader);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(bus.Listings(), listings) << "no search during the update";
  EXPECT_EQ(loader->Opens(), 0);
  if (held) {
    EXPECT_EQ(KeepAlives(*held), keepAlives) << "no keep-alive during the update";
  }
  EXPECT_EQ(dialog->Changes().size(), changes) << "the window is the update's";
  // The update ends; a held link still holds the pulled loader, whose
  // keep-alive then fails.
  turn.unlock();
  dialog->m_bBusy = false;
  dialog->UpdateEnded();
  EXPECT_TRUE(WaitUntil([&] { return HasChange("version V2.22"); })) << "the arrival is searched for after it";
  EXPECT_EQ(loader->OpenHandles(), 1);
  if (held) {
    EXPECT_TRUE(HasChange("disable")) << "the pulled one was cleared first";
  }
  EXPECT_TRUE(loader->Misuse().empty());
}

INSTANTIATE_TEST_SUITE_P(Updates, DuringUpdateTest,
                         ::testing::Values(DuringUpdate{"WhileSearching", false},
                                           DuringUpdate{"AfterTheHeldOneWasPulled", true}),
                         [](const auto& test) { return std::string(test.param.name); });

// With events or without, and with none coming, the clock paces the passes as
// it always has: one search per wait, no more.
class ClockPaceTest : public MonitorTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ClockPaceTest, OneSearchPerWait) {
  watchable = GetParam();
  Start({.searchWait = 40ms, .keepAliveWait = 40ms});
  std::this_thread::sleep_for(20ms);
  const int before = bus.Listings();
  std::this_thread::sleep_for(400ms);
  const int searches = bus.Listings() - before;
  EXPECT_GE(searches, 5) << "searches go on by the clock";
  EXPECT_LE(searches, 11) << "one per wait, not more";
}

TEST_P(ClockPaceTest, WithoutEventsAPlugWaitsForTheClock) {
  watchable = GetParam();
  Start({.searchWait = 300ms, .keepAliveWait = 300ms});
  ASSERT_TRUE(WaitUntil([&] { return bus.Listings() > 0; }));  // a search by the clock has just run
  const auto searched = Clock::now();
  auto loader = Loader(0x0221);
  bus.Plug(loader);
  ASSERT_TRUE(WaitUntil([&] { return HasChange("enable"); }));
  if (GetParam())
    EXPECT_LT(Clock::now() - searched, 250ms) << "the arrival ended the wait";
  else
    EXPECT_GE(Clock::now() - searched, 250ms) << "nothing but the clock ends a wait";
}

INSTANTIATE_TEST_SUITE_P(Watchable, ClockPaceTest, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "Events" : "ClockOnly"; });

}  // namespace
}  // namespace wzk
