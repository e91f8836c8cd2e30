// The whole utility headless: the application, its dialogs and the monitor on
// the in-memory dialog layer, with the simulated controller behind the link.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "sim/sim_bus.h"
#include "sim/sim_loader.h"
#include "support/window_scenarios.h"
#include "support/window_test_timings.h"
#include "ui/testing/memory_platform.h"
#include "ui/update_firmware_app.h"

namespace wzk::ui {
namespace {

using namespace std::chrono_literals;
using sim::SimBus;
using sim::SimLoader;
using sim::SimOtherFirmware;
using sim::Transfer;
using testing::MemoryPlatform;
using testing::WindowSnapshot;

using wzk::testing::FAST;
using wzk::testing::FastReads;

// The line under the controls while nothing is found, and beside "Unknown Device !".
constexpr const char* PLUG_IN = "No controller found: plug in the controller, and it shows here once it is found.";
constexpr const char* NOT_THE_LOADER =
    "This device has the controller's IDs and answers, but not as the controller's loader: it cannot be updated.";

// Runs the application on a thread of its own while the test thread plays the user, through the
// platform, and the USB side, through the bus. The test sees the window only as snapshots and as
// the recorded list of operations, so nearly every check first waits for the state it needs. The
// UI thread has to be joined before the fixture goes, because destroying a joinable std::thread
// ends the process.
class AppTest : public ::testing::Test {
 protected:
  MemoryPlatform platform;
  SimBus bus;
  // Wraps the bus rather than replacing it: the tests plug and unplug on the bus, and the
  // application finds the result through this.
  FastReads fastReads{bus};  // what the application is given
  std::thread ui;
  // Written by the UI thread and read by the test thread, hence atomic. It turns true only after
  // InitInstance has returned, so it tells a closed window from one that merely ignored input.
  std::atomic<bool> ended{false};

  // Builds and runs the application on the UI thread and returns once the window is ready to be
  // read. The timings and the notice are captured by value because these parameters are gone when
  // Start returns, while the thread runs on. The log is passed as a bare pointer and stays the
  // caller's.
  void Start(DialogTimings timings = FAST, std::string notice = "", RunLog* runLog = nullptr) {
    ui = std::thread([this, timings, notice, runLog] {
      CUpdateFirmwareApp app(platform, fastReads, CarriedFirmware(), timings, nullptr, runLog);
      app.SetNotice(notice);
      EXPECT_FALSE(app.InitInstance()) << "the process ends when the window does";
      ended = true;
    });
    // Initialised once the File Version field has its text.
    ASSERT_TRUE(platform.WaitUntil([&] {
      // There is no snapshot until the dialog has been created, so the pointer-like result is
      // tested before its texts are looked up.
      auto s = platform.Snapshot(ID_MAIN_DIALOG);
      return s && s->open && !s->texts.at(ID_FILE_VERSION_FIELD).empty();
    }));
  }
  // The join returns only when InitInstance has, so after this call the ended flag is set and
  // nothing of the application is still running.
  void Stop() {
    platform.Close();
    ui.join();
  }
  // Also runs when an ASSERT has left a test halfway, possibly with a message box up. Auto-dismiss
  // is switched on before the present box is dismissed, so that a box arriving afterwards does not
  // hold up the close either. A test that has already stopped or joined the thread leaves nothing
  // to do here.
  void TearDown() override {
    if (!ui.joinable()) return;
    platform.SetAutoDismiss(true);
    platform.DismissMessage();
    Stop();
  }
  // Dereferences without a check, so it may be called only after Start has seen the main dialog.
  // The result is a copy, and two calls in a row may show different states.
  WindowSnapshot Main() const { return *platform.Snapshot(ID_MAIN_DIALOG); }
  // Hands the condition a new snapshot at every try. What the condition must see together has to
  // be asked in one call, since a later Main() may already be different.
  bool WaitMain(const std::function<bool(const WindowSnapshot&)>& condition, std::chrono::milliseconds t = 3s) {
    return platform.WaitUntil([&] { return condition(Main()); }, t);
  }
  // The version reads as hexadecimal digits, the high byte before the point: 0x0221 shows as V2.21
  // and 0x0300 as V3.00. The caller shares ownership, so it can still ask the loader for its
  // transfers after unplugging it.
  std::shared_ptr<SimLoader> PlugLoader(std::uint32_t version = 0x0221) {
    auto loader = std::make_shared<SimLoader>(version);
    bus.Plug(loader);
    return loader;
  }
  // True as soon as the name is shown. The version text and the enabled button follow it, so a
  // test that needs those waits for the button as well.
  bool Identified() {
    return WaitMain([](const WindowSnapshot& s) { return s.texts.at(ID_DEVICE_FIELD) == "wzk6804"; });
  }
  // Data reports carry no command, and an empty optional compares unequal to CMD_KEEP_ALIVE, so
  // they add nothing. The kind is tested first so that only writes are read as requests.
  static int KeepAlives(const SimLoader& loader) {
    int n = 0;
    for (const auto& t : loader.Transfers()) n += t.kind == Transfer::WRITE && RequestCommand(t.report) == CMD_KEEP_ALIVE;
    return n;
  }
};

TEST_F(AppTest, StartsEmptyWithTheCarriedVersionAndSearches) {
  Start();
  const WindowSnapshot s = Main();
  EXPECT_EQ(s.texts.at(ID_DEVICE_FIELD), "");
  EXPECT_EQ(s.texts.at(ID_DEVICE_VERSION_FIELD), "");
  EXPECT_EQ(s.texts.at(ID_FILE_VERSION_FIELD), "V2.23");
  EXPECT_FALSE(s.enabled.at(ID_UPDATE_BUTTON));
  EXPECT_EQ(s.notice, PLUG_IN) << "what to do, while nothing is found";
  EXPECT_EQ(s.icon, ID_APP_ICON);
  ASSERT_EQ(s.aboutItems.size(), 1u);
  EXPECT_EQ(s.aboutItems[0], (std::pair<unsigned, std::string>{0x0010, "&About."}));
  // Counted from here, because searches have already run during the start. Three further listings
  // show a repeating search and not just the tail of one under way.
  const int before = bus.Listings();
  EXPECT_TRUE(platform.WaitUntil([&] { return bus.Listings() >= before + 3; })) << "searches go on";
  EXPECT_FALSE(Main().enabled.at(ID_UPDATE_BUTTON));
  Stop();
  EXPECT_TRUE(ended);
}

TEST_F(AppTest, PluggingInTheLoaderShowsItAndKeepsItAlive) {
  Start();
  auto loader = PlugLoader(0x0221);
  const auto plugged = std::chrono::steady_clock::now();
  ASSERT_TRUE(Identified());
  EXPECT_LT(std::chrono::steady_clock::now() - plugged, 1s) << "about one wait plus one discovery";
  ASSERT_TRUE(WaitMain([](const WindowSnapshot& s) { return s.enabled.at(ID_UPDATE_BUTTON); }));
  EXPECT_EQ(Main().texts.at(ID_DEVICE_VERSION_FIELD), "V2.21");
  // Only the difference between the two counts matters, as keep-alives began before this line. The
  // lower bound leaves room for a slow machine; the upper one fails if the monitor sends without
  // waiting.
  const int first = KeepAlives(*loader);
  std::this_thread::sleep_for(200ms);
  const int later = KeepAlives(*loader);
  EXPECT_GE(later - first, 3);
  EXPECT_LE(later - first, 11) << "one keep-alive per wait, not more";
  EXPECT_TRUE(loader->Misuse().empty());
}

TEST_F(AppTest, TheLineUnderTheControlsSaysWhatToDoAndWhatTheDeviceFieldMeans) {
  const std::string notice = "A line about this program.";
  Start(FAST, notice);
  EXPECT_EQ(Main().notice, notice + "\n" + PLUG_IN);
  // The loader at any version: the line goes, and Update is offered.
  for (std::uint32_t version : {0x0221u, 0x0223u, 0x0300u}) {
    SCOPED_TRACE(version);
    // Against the carried V2.23 the three versions are older, equal and newer. The button is
    // enabled for each of them, since the versions are compared only when it is clicked.
    auto loader = PlugLoader(version);
    ASSERT_TRUE(WaitMain([](const WindowSnapshot& s) {
      return s.enabled.at(ID_UPDATE_BUTTON) && s.texts.at(ID_DEVICE_FIELD) == "wzk6804";
    }));
    EXPECT_EQ(Main().notice, notice);
    bus.Unplug(*loader);
    // The notice changes before the button is disabled, an order that
    // UnpluggingClearsTheWindowInOrder pins down, so the notice can be read right after this wait.
    ASSERT_TRUE(WaitMain([](const WindowSnapshot& s) {
      return !s.enabled.at(ID_UPDATE_BUTTON) && s.texts.at(ID_DEVICE_FIELD).empty();
    }));
    EXPECT_EQ(Main().notice, notice + "\n" + PLUG_IN);
  }
  auto other = std::make_shared<SimOtherFirmware>();
  bus.Plug(other);
  // The Device field changes before the line under the controls: wait for both.
  ASSERT_TRUE(WaitMain([&](const WindowSnapshot& s) {
    return s.texts.at(ID_DEVICE_FIELD) == "Unknown Device !" && s.notice == notice + "\n" + NOT_THE_LOADER;
  }));
  EXPECT_FALSE(Main().enabled.at(ID_UPDATE_BUTTON));
  bus.Unplug(*other);
  ASSERT_TRUE(WaitMain([&](const WindowSnapshot& s) {
    return s.texts.at(ID_DEVICE_FIELD).empty() && s.notice == notice + "\n" + PLUG_IN;
  }));
}

TEST_F(AppTest, UnpluggingClearsTheWindowInOrder) {
  Start();
  auto loader = PlugLoader();
  ASSERT_TRUE(Identified());
  // The version text and the enable follow the name: count from after them.
  ASSERT_TRUE(platform.WaitUntil([&] {
    const auto ops = platform.Ops();
    return !ops.empty() && ops.back().what == "enable" && ops.back().value == "1";
  }));
  // Everything the identification did to the window lies before this index, so the operations from
  // here on belong to the unplugging alone.
  const std::size_t mark = platform.Ops().size();
  bus.Unplug(*loader);
  ASSERT_TRUE(WaitMain([](const WindowSnapshot& s) { return !s.enabled.at(ID_UPDATE_BUTTON); }));
  // The disabled button is the fourth of the five operations. The wait above can therefore end
  // before the progress bar is reset, and the list must reach its fifth entry before it is read.
  ASSERT_TRUE(platform.WaitUntil([&] { return platform.Ops().size() >= mark + 5; }));
  std::vector<std::string> seen;
  const auto ops = platform.Ops();
  // Flattens an operation to "what id value", so that one comparison checks order, target and
  // value together. An empty value leaves a trailing blank, as in "text 1014 ".
  for (std::size_t i = mark; i < mark + 5; ++i) seen.push_back(ops[i].what + " " + std::to_string(ops[i].id) + " " + ops[i].value);
  EXPECT_EQ(seen, (std::vector<std::string>{"text 1014 ", std::string("notice 0 ") + PLUG_IN, "text 1008 ",
                                            "enable 1000 0", "pos 1017 0"}));
  EXPECT_EQ(loader->OpenHandles(), 0);
}

TEST_F(AppTest, UpdateRunsAloneOnTheLinkAndKeepAlivesResume) {
  Start();
  auto loader = PlugLoader(0x0221);
  ASSERT_TRUE(Identified());
  ASSERT_TRUE(WaitMain([](const WindowSnapshot& s) { return s.enabled.at(ID_UPDATE_BUTTON); }));
  // Marks the end of what identification did, so that the comparison of bar operations below
  // starts with the run.
  const std::size_t beforeClick = platform.Ops().size();
  platform.Click(ID_UPDATE_BUTTON);
  ASSERT_TRUE(platform.WaitUntil([&] { return platform.MessageShowing(); }, 10s));
  const auto message = platform.Messages().back();
  EXPECT_EQ(message.caption, "OK");
  EXPECT_EQ(message.text, "Update and Verify OK!\nCheckSum:0x0035C446\nRelease:0x0223");
  EXPECT_EQ(Main().bar.pos, 57);
  // What the bar is told, as the common progress control takes it: the range,
  // a step of 1, back to 0, then one step-it for each block and the version.
  std::vector<std::string> bar;
  const auto ops = platform.Ops();
  for (std::size_t i = beforeClick; i < ops.size(); ++i)
    if (ops[i].id == ID_PROGRESS_BAR) bar.push_back(ops[i].what + " " + ops[i].value);
  std::vector<std::string> expected{"range 0-57", "step 1", "pos 0"};
  // 56 blocks and the final version make 57 steps, so with the three set-up operations the bar
  // gets exactly 60. A step carries no value, hence the trailing blank.
  expected.insert(expected.end(), 57, "stepit ");
  EXPECT_EQ(bar, expected);
  EXPECT_EQ(Main().texts.at(ID_DEVICE_VERSION_FIELD), "V2.23");
  EXPECT_EQ(Main().cursorDepth, 0);

  // Nothing from the monitor while the message is up: the flag is still set.
  const int during = KeepAlives(*loader);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(KeepAlives(*loader), during);
  platform.DismissMessage();
  EXPECT_TRUE(platform.WaitUntil([&] { return KeepAlives(*loader) > during; }, 1s)) << "keep-alives resume";

  // The update's 1,236 transfers come from one thread, with no other in between.
  const auto transfers = loader->Transfers();
  // The first erase is the anchor, since a keep-alive or a version request may also come from
  // identification or the monitor, while only an update erases.
  const auto first = std::find_if(transfers.begin(), transfers.end(), [](const Transfer& t) {
    return t.kind == Transfer::WRITE && RequestCommand(t.report) == CMD_ROM_ERASE;
  });
  ASSERT_NE(first, transfers.end());
  const auto updateThread = first->thread;
  const auto from = first - 2;  // its version request and reply
  // Finds where the updating thread's unbroken series ends. The count is 2 transfers for the first
  // version, 56 blocks of 19 writes and 3 reads, and 2 for the final version: 2 + 1232 + 2 = 1236.
  // A monitor transfer slipped in between would cut the series short and make the count smaller.
  const auto to = std::find_if(from, transfers.end(), [&](const Transfer& t) { return t.thread != updateThread; });
  EXPECT_EQ(to - from, 1236);
  EXPECT_TRUE(loader->Misuse().empty()) << loader->Misuse().front();
  EXPECT_EQ(Main().bar.pos, 57) << "the bar stays full until the controller is lost";
}

TEST_F(AppTest, WritingOverNewerFirmwareNeedsShiftAtTheClick) {
  // A long hand-over wait, so that the second click of a pair arrives while the first is handled.
  Start({.monitor = FAST.monitor, .handOverWait = 100ms, .closePoll = 5ms});
  auto loader = PlugLoader(0x0300);
  ASSERT_TRUE(WaitMain([](const WindowSnapshot& s) { return s.enabled.at(ID_UPDATE_BUTTON); }));
  const struct {
    const char* name;
    std::vector<bool> shiftAtClicks;  // the first is handled; the rest come during it
    const char* caption;
  } CASES[] = {
      {"plain click", {false}, "Error"},
      {"plain click, then a Shift-click during it", {false, true}, "Error"},
      {"Shift-click", {true}, "OK"},
      {"Shift-click, then a plain click during it", {true, false}, "OK"},
  };
  int written = 0;
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.name);
    const std::size_t before = platform.Messages().size();
    // The clicks go out back to back, so the second one arrives within the 100 ms hand-over wait
    // of the first. The expected caption follows the Shift state of the first click alone.
    for (bool shift : c.shiftAtClicks) platform.Click(ID_UPDATE_BUTTON, shift);
    ASSERT_TRUE(platform.WaitUntil([&] { return platform.MessageShowing(); }, 10s));
    platform.DismissMessage();
    // The box must be gone before the next case clicks; otherwise that case's wait for a message
    // would be met by this one.
    ASSERT_TRUE(platform.WaitUntil([&] { return !platform.MessageShowing(); }));
    const auto messages = platform.Messages();
    ASSERT_EQ(messages.size(), before + 1) << "one run for the pair";
    EXPECT_EQ(messages.back().caption, c.caption);
    if (std::string(c.caption) == "Error") {
      EXPECT_EQ(messages.back().text, "Device version is higher than File version\nCan't be Updated!");
    }
    // Adds 1 for each run that ends in "OK", so over the four cases the expected number of writes
    // to block 0 goes 0, 0, 1, 2.
    written += std::string(c.caption) == "OK";
    EXPECT_EQ(loader->Programs(0), written) << "Shift held at the click lets an older image over newer firmware";
  }
}

TEST_F(AppTest, AfterARunTheLineUnderTheControlsSaysWhatStateTheControllerIsIn) {
  // Counted from the update's first request: its version request, then 19
  // writes and 3 reads a block. Keep-alives only write, and at most one comes
  // between setting the plan and the click; the failing write is in the
  // middle of block 30's data either way.
  const struct {
    const char* name;
    std::uint32_t version;
    // Positions count from 1. Block 30's writes are 572 to 590, after 1 version request and 30 *
    // 19 writes; the failing one, 2 + 570 + 8 = 580, is the ninth of them, or the eighth if a
    // keep-alive came first. Reads are 1 for the version and 3 * 56 = 168 for the blocks, so the
    // 170th is the final version reply.
    sim::FaultPlan faults;
    const char* line;  // "": none
  } CASES[] = {
      {"failure at block 30", 0x0221, {.failWrites = {2 + 19 * 30 + 8}},
       "The controller's firmware is now incomplete: the update ended after 30 of the 56 blocks. A complete update "
       "finishes it: keep the controller plugged in (or plug it in again) and update again."},
      {"refused: newer firmware", 0x0300, {}, "Nothing was written: the controller's firmware is as it was."},
      {"final version reply lost", 0x0221, {.timeoutReads = {1 + 3 * 56 + 1}},
       "The controller did not report its new version, but every block was written and verified."},
      {"clean success", 0x0221, {}, ""},
  };
  const std::string notice = "A line about this program.";
  Start(FAST, notice);
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.name);
    auto loader = PlugLoader(c.version);
    ASSERT_TRUE(WaitMain([](const WindowSnapshot& s) { return s.enabled.at(ID_UPDATE_BUTTON); }));
    // Set only once the button is enabled, so that identification's own transfers do not use up
    // the positions in the plan.
    loader->SetFaults(c.faults);
    platform.Click(ID_UPDATE_BUTTON);
    ASSERT_TRUE(platform.WaitUntil([&] { return platform.MessageShowing(); }, 10s));
    platform.DismissMessage();
    // The line may appear only after the message is dismissed, so it is waited for. A clean
    // success adds no line, and the second half of the condition lets that case through at once.
    ASSERT_TRUE(WaitMain([&](const WindowSnapshot& s) { return s.notice != notice || std::string(c.line).empty(); }));
    EXPECT_EQ(Main().notice, std::string(c.line).empty() ? notice : notice + "\n" + c.line);
    bus.Unplug(*loader);
    // The old controller has to be cleared from the window before the next case plugs in its own;
    // a button still enabled from this one would satisfy that case's wait too early.
    ASSERT_TRUE(WaitMain([](const WindowSnapshot& s) { return !s.enabled.at(ID_UPDATE_BUTTON); }));
    ASSERT_TRUE(WaitMain([](const WindowSnapshot& s) { return s.texts.at(ID_DEVICE_FIELD).empty(); }));
    EXPECT_EQ(Main().notice, notice + "\n" + PLUG_IN + (std::string(c.line).empty() ? "" : "\n" + std::string(c.line)))
        << "the line stays until the next run starts, under what to do now";
  }
}

TEST_F(AppTest, KeepAlivesResumeWithinAWaitAfterAnUpdateTheMonitorWasSearchingThrough) {
  // The real waits: the monitor searches once a second and keeps alive every 200 ms.
  Start({.monitor = {.searchWait = 1000ms, .keepAliveWait = 200ms}, .handOverWait = 10ms, .closePoll = 5ms});
  auto first = PlugLoader();
  ASSERT_TRUE(WaitMain([](const WindowSnapshot& s) { return s.enabled.at(ID_UPDATE_BUTTON); }));
  // Right after a keep-alive, unplug and click: the click's own search finds
  // nothing, the window stays as it was, and the monitor goes back to searching.
  const int alive = KeepAlives(*first);
  ASSERT_TRUE(platform.WaitUntil([&] { return KeepAlives(*first) > alive; }));
  bus.Unplug(*first);
  platform.Click(ID_UPDATE_BUTTON);
  // Longer than the 200 ms keep-alive wait, so the monitor has come round and found no device, and
  // short enough that its 1000 ms search wait is still running when the second controller is
  // plugged in.
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(platform.Messages().empty());
  ASSERT_TRUE(Main().enabled.at(ID_UPDATE_BUTTON));

  // Inside the monitor's search wait, the Update handler finds the next controller.
  auto second = PlugLoader();
  platform.Click(ID_UPDATE_BUTTON);
  ASSERT_TRUE(platform.WaitUntil([&] { return platform.MessageShowing(); }, 5s));
  ASSERT_EQ(platform.Messages().back().caption, "OK");
  // Taken while the message is still up and the monitor is held off, so any higher count later is
  // a keep-alive sent after the run.
  const int during = KeepAlives(*second);
  platform.DismissMessage();
  const auto updateEnded = std::chrono::steady_clock::now();
  ASSERT_TRUE(platform.WaitUntil([&] { return KeepAlives(*second) > during; }, 2s));
  const auto after = std::chrono::steady_clock::now() - updateEnded;
  // The limit is the keep-alive wait. A monitor that sat out the rest of its 1000 ms search wait
  // would exceed it.
  EXPECT_LT(after, 200ms) << std::chrono::duration_cast<std::chrono::milliseconds>(after).count() << " ms";
  EXPECT_TRUE(second->Misuse().empty());
}

TEST_F(AppTest, EveryRunIsLoggedBeforeItsOutcomeIsShown) {
  // The clock count in the name keeps one run of the test from reading another's log. Nothing here
  // creates the folder, so the first line lands only if the log does that itself.
  const auto folder = std::filesystem::temp_directory_path() /
                      ("wzk-window-log-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  const auto path = folder / "update.log";
  FileRunLog log(path.string());
  // Opens the file afresh at each call, so it sees only what has really reached the file, not what
  // a writer still buffers.
  const auto lines = [&] {
    std::vector<std::string> all;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) all.push_back(line);
    return all;
  };
  Start(FAST, "", &log);
  auto loader = PlugLoader(0x0300);
  ASSERT_TRUE(WaitMain([](const WindowSnapshot& s) { return s.enabled.at(ID_UPDATE_BUTTON); }));
  struct Case {
    const char* name;
    bool shift;
    sim::FaultPlan faults;
    // The line break inside a message is logged as a blank. That keeps a run to one line, which
    // the count of lines below relies on.
    const char* logged;
  };
  // The order matters, as all cases share one loader: it refuses at V3.00, the Shift-click brings
  // it to V2.23, and the last case starts from there, equal to the carried version and so in no
  // need of Shift.
  const Case cases[] = {
      {"refused", false, {},
       "before=V3.00 carried=V2.23 outcome=\"Device version is higher than File version Can't be Updated!\" "
       "block=0/56 checksum=0x00000000"},
      {"verified", true, {},
       "before=V3.00 carried=V2.23 outcome=\"Update and Verify OK! CheckSum:0x0035C446 Release:0x0223\" "
       "block=56/56 checksum=0x0035C446"},
      {"failed", false, {.timeoutReads = {4}},  // block 0's checksum reply
       "before=V2.23 carried=V2.23 outcome=\"Checksum error!\" block=0/56"},
  };
  std::size_t runs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loader->SetFaults(c.faults);
    platform.Click(ID_UPDATE_BUTTON, c.shift);
    ASSERT_TRUE(platform.WaitUntil([&] { return platform.MessageShowing(); }, 10s));
    // Read while the message is still showing, which is what proves that the line was written
    // first.
    const auto written = lines();
    ASSERT_EQ(written.size(), ++runs) << "on record before the outcome is shown";
    EXPECT_THAT(written.back(), ::testing::HasSubstr(" wzk6804-update path=\"sim:wzk6804-loader\" "));
    EXPECT_THAT(written.back(), ::testing::HasSubstr(c.logged));
    platform.DismissMessage();
    ASSERT_TRUE(platform.WaitUntil([&] { return !platform.MessageShowing(); }));
  }
  Stop();
  std::filesystem::remove_all(folder);
}

TEST_F(AppTest, UpdateClickedAfterTheControllerVanishedShowsNothing) {
  // A long keep-alive wait: the monitor must not notice before the click does.
  Start({.monitor = {.searchWait = 50ms, .keepAliveWait = 1s}, .handOverWait = 10ms, .closePoll = 5ms});
  auto loader = PlugLoader();
  ASSERT_TRUE(WaitMain([](const WindowSnapshot& s) { return s.enabled.at(ID_UPDATE_BUTTON); }));
  bus.Unplug(*loader);
  platform.Click(ID_UPDATE_BUTTON);
  // That nothing happens cannot be waited for, so the click gets a fixed time in which a message
  // could have appeared.
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(platform.Messages().empty());
  const WindowSnapshot s = Main();
  EXPECT_EQ(s.texts.at(ID_DEVICE_FIELD), "wzk6804");
  EXPECT_EQ(s.texts.at(ID_DEVICE_VERSION_FIELD), "V2.21");
  EXPECT_TRUE(s.enabled.at(ID_UPDATE_BUTTON));
  // The link holds nothing now, so the monitor searches again and finds the next one.
  auto other = std::make_shared<SimOtherFirmware>();
  bus.Plug(other);
  ASSERT_TRUE(WaitMain([](const WindowSnapshot& w) { return w.texts.at(ID_DEVICE_FIELD) == "Unknown Device !"; }));
  // The monitor never saw the first controller go, so its clearing of the window did not run. The
  // unknown device replaces the Device field but leaves the version and the button as the first
  // controller set them.
  EXPECT_EQ(Main().texts.at(ID_DEVICE_VERSION_FIELD), "V2.21");
  EXPECT_TRUE(Main().enabled.at(ID_UPDATE_BUTTON));
}

TEST_F(AppTest, InputDuringARunIsDiscarded) {
  Start();
  auto loader = PlugLoader();
  ASSERT_TRUE(WaitMain([](const WindowSnapshot& s) { return s.enabled.at(ID_UPDATE_BUTTON); }));
  loader->SetLatency(100us);  // a run long enough to click into
  platform.Click(ID_UPDATE_BUTTON);
  platform.Click(ID_UPDATE_BUTTON);
  platform.Close();
  platform.PressEscape();
  ASSERT_TRUE(platform.WaitUntil([&] { return platform.MessageShowing(); }, 10s));
  platform.DismissMessage();
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(platform.Messages().size(), 1u);
  EXPECT_EQ(platform.Messages()[0].caption, "OK");
  // The second click, the close and Esc; the first click is the one that started the run.
  EXPECT_EQ(platform.DiscardedInput(), 3);
  EXPECT_FALSE(ended) << "the close during the run did not end the window";
}

TEST_F(AppTest, SystemCommandsOpenTheAboutBoxOrGoToDefaultHandling) {
  Start();
  // All sixteen values from 0x0010 to 0x001F must open the box, so the low four bits of the
  // command may not take part in the comparison.
  for (unsigned command = 0x0010; command <= 0x001F; ++command) {
    platform.SysCommand(command);
    ASSERT_TRUE(platform.WaitUntil([&] { auto a = platform.Snapshot(ID_ABOUT_DIALOG); return a && a->open; }))
        << std::hex << command;
    // Over a running monitor: the scenario TheAboutBoxFromSystemCommand0x10IsModalOverARunningMonitor.
    EXPECT_EQ(platform.Snapshot(ID_ABOUT_DIALOG)->texts.size(), 1u) << "only the OK button has an ID";
    platform.Click(ID_OK_BUTTON);
    ASSERT_TRUE(platform.WaitUntil([&] { return !platform.Snapshot(ID_ABOUT_DIALOG)->open; }));
  }
  for (unsigned command : {0x0000u, 0x0020u, 0xF020u, 0xF120u}) platform.SysCommand(command);
  ASSERT_TRUE(platform.WaitUntil([&] {
    // Counts over the whole list of operations, so exactly 4 also shows that none of the sixteen
    // commands above went to default handling.
    int n = 0;
    for (const auto& op : platform.Ops()) n += op.what == "default-syscommand";
    return n == 4;
  }));
}

// The window scenarios every layer runs (support/window_scenarios.h), on the
// in-memory layer: no geometry, the UI thread blocking on its own thread.
class MemoryMainWindow : public wzk::testing::MainWindowView {
 public:
  explicit MemoryMainWindow(MemoryPlatform& platform) : m_platform(platform) {}
  std::string Field(int id) override { return Main().texts.at(id); }
  bool Enabled(int id) override { return Main().enabled.at(id); }
  // Static, because the list of scenarios is built from it when the tests are registered, before
  // there is a window to ask.
  static std::vector<std::string> Ways() { return {"close box", "Esc", "Enter"}; }
  std::vector<std::string> EndWays() const override { return Ways(); }
  // The names must match those in Ways(); any other does nothing, and the window stays open.
  void End(const std::string& way) override {
    if (way == "close box") m_platform.Close();
    if (way == "Esc") m_platform.PressEscape();
    if (way == "Enter") m_platform.PressEnter();
  }
  static std::vector<std::string> OpenAboutWays() { return {"system command 0x10"}; }
  std::vector<std::string> AboutWays() const override { return OpenAboutWays(); }
  void OpenAbout(const std::string&) override { m_platform.SysCommand(0x0010); }
  bool AboutShown() override {
    const auto about = m_platform.Snapshot(ID_ABOUT_DIALOG);
    return about && about->open;
  }
  void DismissAbout() override { m_platform.Click(ID_OK_BUTTON); }
  bool ClickUpdateAsAUser() override {
    m_platform.Click(ID_UPDATE_BUTTON);  // to the window whose modal loop runs
    return true;
  }
  // Messages() keeps those already dismissed, so this stays true from the first message on and
  // does not mean that one is up now.
  bool MessageShown() override { return !m_platform.Messages().empty(); }
  // With no geometry, the empty rectangle says only that the text is there, and nullopt that it is
  // not. The whole notice must match, line breaks included.
  std::optional<wzk::testing::PixelRect> NoticePlace(const std::string& text) override {
    if (Main().notice != text) return std::nullopt;
    return wzk::testing::PixelRect{};
  }
  bool HasGeometry() const override { return false; }
  wzk::testing::PixelRect Pixels(int, int, int, int) override { return {}; }
  std::optional<wzk::testing::PixelRect> Place(const ControlTemplate&) override { return std::nullopt; }

 private:
  WindowSnapshot Main() const { return *m_platform.Snapshot(ID_MAIN_DIALOG); }
  MemoryPlatform& m_platform;
};

class MemoryScenarioTest : public AppTest, public ::testing::WithParamInterface<wzk::testing::WindowScenario> {};

TEST_P(MemoryScenarioTest, Runs) {
  const wzk::testing::WindowScenario& scenario = GetParam();
  MemoryMainWindow window(platform);
  wzk::testing::ScenarioRun run;
  // The script fills the run with its steps and checks before the application starts, so it may
  // also prepare the bus for what the first search finds.
  scenario.script(run, window, bus);
  Start(scenario.timings, scenario.notice);
  if (!wzk::testing::RunStepsBlocking(run)) {
    // The fixture winds the main window down; an About box left up would hold it.
    if (window.AboutShown()) window.DismissAbout();
    platform.WaitUntil([&] { return !window.AboutShown(); });
    return;
  }
  if (run.endsTheWindow) {
    // Waits for the flag before joining: if the scenario failed to end the window, this fails
    // after a time limit where a bare join would hang. Joining here also leaves TearDown nothing
    // to do.
    ASSERT_TRUE(platform.WaitUntil([&] { return ended.load(); })) << "the window ended";
    ui.join();
    EXPECT_FALSE(platform.Snapshot(ID_MAIN_DIALOG)->open);
  } else {
    Stop();
  }
  // These run once the UI thread has ended, so they look at a final state.
  for (const auto& check : run.afterwards) check();
}

INSTANTIATE_TEST_SUITE_P(Scenarios, MemoryScenarioTest,
                         ::testing::ValuesIn(wzk::testing::MainWindowScenarios(MemoryMainWindow::Ways(), MemoryMainWindow::OpenAboutWays())),
                         wzk::testing::ScenarioName);

// The hand-over under load: a monitor pass that begins just before the busy
// flag is set must never overlap the update. Run under ThreadSanitizer in CI.
TEST_F(AppTest, StressMonitorAgainstUpdates) {
  Start({.monitor = {.searchWait = 1ms, .keepAliveWait = 0ms}, .handOverWait = 0ms, .closePoll = 1ms});
  // With boxes dismissed by themselves, the growing list of messages serves as the signal that a
  // run has finished.
  platform.SetAutoDismiss(true);
  auto loader = PlugLoader();
  ASSERT_TRUE(WaitMain([](const WindowSnapshot& s) { return s.enabled.at(ID_UPDATE_BUTTON); }));
  constexpr int RUNS = 12;
  for (int i = 0; i < RUNS; ++i) {
    platform.Click(ID_UPDATE_BUTTON);
    ASSERT_TRUE(platform.WaitUntil([&] { return platform.Messages().size() == static_cast<std::size_t>(i + 1); }, 20s));
    // Pauses of 0, 1 and 2 ms in turn shift the next click against the monitor's passes, so the
    // hand-over is met at different points.
    std::this_thread::sleep_for(std::chrono::milliseconds(i % 3));  // let keep-alives run in between
  }
  for (const auto& m : platform.Messages()) EXPECT_EQ(m.caption, "OK") << m.text;
  EXPECT_TRUE(loader->Misuse().empty()) << loader->Misuse().front();
  // More keep-alives than runs shows that the monitor really was working between the updates;
  // without that, the absence of misuse would prove little.
  EXPECT_GT(KeepAlives(*loader), RUNS);
}

}  // namespace
}  // namespace wzk::ui
