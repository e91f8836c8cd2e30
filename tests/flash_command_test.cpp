// wzk6804-flash on the simulated controller through the HID seam: exit codes,
// --force, --wait, --list, --repeat, progress on a terminal and off one, the
// platform guard around each run, and the log of every run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "cli/flash_command.h"
#include "cli/flash_options.h"
#include "sim/sim_bus.h"
#include "sim/sim_loader.h"
#include "support/short_reads.h"
#include "update/run_update.h"

namespace wzk::cli {
namespace {

using namespace std::chrono_literals;
using sim::FaultPlan;
using sim::SimBus;
using sim::SimDevice;
using sim::SimLoader;
using sim::SimOtherFirmware;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr auto SHORT_TIMEOUT = 5ms;
// Identification sends two requests before the update's own; the fault plan
// counts from 1.
constexpr std::uint64_t IDENT = 2;
// The number of the write that erases block b: two for identification, one for the version
// request, then 19 per block. EraseWrite(0) is 4 and EraseWrite(30) is 574. With b = BLOCK_COUNT
// it is 4 + 19 * 56 = 1068, the first write after the last block, which is the final version
// request.
constexpr std::uint64_t EraseWrite(std::uint64_t b) { return IDENT + 2 + 19 * b; }
// The number of the read that brings block b's checksum: two for identification, one for the
// version, and then the third of the three reads in each block. Block 0 gives 6, block 3 gives 15.
constexpr std::uint64_t ChecksumReply(std::uint64_t b) { return IDENT + 4 + 3 * b; }

// The clock's tick count in the name keeps the folders of different rigs apart, so one case does
// not find another's log.
std::filesystem::path TempFolder(const std::string& name) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("wzk-flash-" + name + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(folder);
  return folder;
}

// A final newline adds no empty line, so the last element is the last line that was printed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Checks what the guard is held around, as the program's guards see it.
class WatchingGuard : public RunGuard {
 public:
  std::function<void()> onHold, onRelease;
  // held goes up and down and must be 0 again after a run; holds only goes up and so counts the
  // runs.
  int held = 0, holds = 0;
  void Hold() override {
    ++held;
    ++holds;
    if (onHold) onHold();
  }
  void Release() override {
    --held;
    if (onRelease) onRelease();
  }
};

// One complete setting for RunFlash: a simulated bus, captured output, guard and log folder. The
// context points into the object itself, so a Rig must stay where it was built and not be copied.
// Table tests make a new one for each case, so that devices, text and log lines don't carry over.
struct Rig {
  SimBus bus;
  testing::ShortReads shortReads{bus, SHORT_TIMEOUT};  // what the program is given
  std::ostringstream out, err;
  WatchingGuard guard;
  std::filesystem::path folder = TempFolder("test");
  // The "state" folder is not made here, so each test that finds a log line also shows that the
  // program creates the missing folder.
  std::filesystem::path logPath = folder / "state" / "update.log";
  FlashContext context;
  StopFlag stop;
  // Atomic because the program sets it on the test's thread while a bench thread reads it.
  std::atomic<bool> stopOnSignal{false};  // the bench asked the front end to stop on a signal

  Rig() {
    // The program gets the wrapper and the tests keep the bus itself, so they can plug and unplug
    // devices behind the program's back.
    context.hardwareBus = &shortReads;
    context.package = &CarriedFirmware();
    context.programVersion = "9.9";
    context.standInNotice = "stand-in notice";
    context.out = &out;
    context.err = &err;
    context.runGuard = &guard;
    context.defaultLogPath = logPath.string();
    // Short waits between searches and keep-alives keep the tests quick. Tests that must show a
    // reaction to bus events replace them with EVENTS_ONLY.
    context.timings = {.searchWait = 20ms, .keepAliveWait = 10ms};
    context.stop = &stop;
    context.stopOnSignal = [this] { stopOnSignal = true; };
  }
  ~Rig() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // Makes a device, a loader unless told otherwise, and plugs it in. The returned pointer lets the
  // test set faults and read the counters, even after unplugging. Faults set on the result are in
  // time only while no run is searching; bench threads that need them early set them before
  // bus.Plug.
  template <typename Device = SimLoader, typename... Args>
  std::shared_ptr<Device> Plug(Args&&... args) {
    auto device = std::make_shared<Device>(std::forward<Args>(args)...);
    bus.Plug(device);
    return device;
  }
  // Runs the command on the calling thread and returns its exit code, so anything that must happen
  // during a run needs a second thread.
  int Flash(std::vector<std::string> args) { return RunFlash(args, context); }
  // Reads the default log path. If nothing was logged there is no file, and the result is empty.
  std::vector<std::string> LogLines() const {
    std::ifstream in(logPath);
    std::stringstream text;
    text << in.rdbuf();
    return Lines(text.str());
  }
};

// Each TEST_F inherits a fresh Rig and can use its members directly; a local Rig t in a loop is
// separate from it.
struct FlashTest : ::testing::Test, Rig {};

// Each row prepares a rig, runs once and checks the exit code with a piece of either stream. The
// code then decides what else must hold: a verified update prints its three result lines and
// leaves standard error empty, while any other end must not print the success text.
TEST_F(FlashTest, ExitCodesAndMessages) {
  struct Case {
    const char* name;
    // Runs before the command and gets the case's own rig, so faults are in place before the first
    // transfer.
    std::function<void(Rig&)> setUp;
    std::vector<std::string> args;
    int code;
    const char* out;  // in standard output
    const char* err;  // in standard error
  };
  const Case cases[] = {
      {"verified", [](Rig& t) { t.Plug(0x0221); }, {}, EXIT_VERIFIED,
       "sim:wzk6804-loader: V2.21 -> V2.23", nullptr},
      {"checksum reply lost", [](Rig& t) { t.Plug(0x0221)->SetFaults({.timeoutReads = {ChecksumReply(3)}}); },
       {}, EXIT_UPDATE_FAILED, "V2.21 -> V2.23", "wzk6804-flash: Checksum error!"},
      {"erase fails", [](Rig& t) { t.Plug(0x0221)->SetFaults({.failWrites = {EraseWrite(0)}}); }, {},
       EXIT_UPDATE_FAILED, nullptr, "wzk6804-flash: Device Rom Erase error!"},
      {"unknown option", [](Rig& t) { t.Plug(0x0221); }, {"--frobnicate"}, EXIT_USAGE, nullptr,
       "unknown option '--frobnicate'"},
      {"stray argument", [](Rig& t) { t.Plug(0x0221); }, {"now"}, EXIT_USAGE, nullptr,
       "unexpected argument 'now'"},
      {"nothing plugged in", [](Rig&) {}, {}, EXIT_NOT_FOUND, nullptr, "no controller found"},
      {"only a foreign product", [](Rig& t) { t.Plug<SimDevice>("sim:mouse", 0x046d, 0xc077); }, {},
       EXIT_NOT_FOUND, nullptr, "no controller found"},
      {"other firmware", [](Rig& t) { t.Plug<SimOtherFirmware>(); }, {}, EXIT_NOT_LOADER, nullptr,
       "wzk6804-flash: sim:wzk6804-other: Unknown Device !\n"
       "wzk6804-flash: sim:wzk6804-other: This device has the controller's IDs and answers, but not as the "
       "controller's loader: it cannot be updated.\n"},
      {"the carried version, written again", [](Rig& t) { t.Plug(0x0223); }, {}, EXIT_VERIFIED,
       "sim:wzk6804-loader: V2.23 -> V2.23: writing the same version again\n", nullptr},
      {"newer firmware", [](Rig& t) { t.Plug(0x0300); }, {}, EXIT_NEWER_REFUSED, "V3.00 -> V2.23",
       "wzk6804-flash: Device version is higher than File version\nwzk6804-flash: Can't be Updated!\n"},
      {"newer firmware, forced", [](Rig& t) { t.Plug(0x0300); }, {"--force"}, EXIT_VERIFIED,
       "Update and Verify OK!", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig t;
    c.setUp(t);
    EXPECT_EQ(t.Flash(c.args), c.code);
    // A null expectation means that this stream is not looked at for the row.
    if (c.out) {
      EXPECT_THAT(t.out.str(), HasSubstr(c.out));
    }
    if (c.err) {
      EXPECT_THAT(t.err.str(), HasSubstr(c.err));
    }
    if (c.code == EXIT_VERIFIED) {
      EXPECT_THAT(t.out.str(), HasSubstr("Update and Verify OK!\nCheckSum:0x0035C446\nRelease:0x0223\n"));
      EXPECT_EQ(t.err.str(), "") << "nothing on standard error after a verified update";
    } else {
      EXPECT_THAT(t.out.str(), Not(HasSubstr("Update and Verify OK!")));
    }
    // Every line of a message, and every message, carries the program's name
    // (a usage error's last line is the usual pointer to --help).
    for (const std::string& line : Lines(t.err.str())) {
      if (c.code == EXIT_USAGE && line == "Try 'wzk6804-flash --help'.") continue;
      EXPECT_EQ(line.rfind("wzk6804-flash: ", 0), 0u) << line;
    }
  }
}

// Four pairings of version and option. Code 0 alone can't tell an update from a skip, so the erase
// count of block 0 shows whether the controller was written.
TEST_F(FlashTest, SkipCurrentLeavesAControllerAtTheCarriedVersionAlone) {
  const struct {
    const char* name;
    std::uint32_t version;
    std::vector<std::string> args;
    int code;
    bool written;
    const char* out;
  } cases[] = {
      {"current, skipped", 0x0223, {"--skip-current"}, EXIT_VERIFIED, false,
       "sim:wzk6804-loader: already V2.23, nothing written\n"},
      {"current, written again by default", 0x0223, {}, EXIT_VERIFIED, true,
       "sim:wzk6804-loader: V2.23 -> V2.23: writing the same version again\n"},
      {"older, written", 0x0221, {"--skip-current"}, EXIT_VERIFIED, true, "sim:wzk6804-loader: V2.21 -> V2.23\n"},
      {"newer, refused", 0x0300, {"--skip-current"}, EXIT_NEWER_REFUSED, false, "sim:wzk6804-loader: V3.00 -> V2.23\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig t;
    auto loader = t.Plug(c.version);
    EXPECT_EQ(t.Flash(c.args), c.code);
    // One erase means the update ran once; zero means the controller was left alone, whether it
    // was skipped or refused.
    EXPECT_EQ(loader->Erases(0), c.written ? 1 : 0);
    EXPECT_THAT(t.out.str(), ::testing::StartsWith(c.out));
    if (!c.written && c.code == EXIT_VERIFIED) {
      EXPECT_EQ(loader->Writes(), IDENT) << "identification's requests only";
      EXPECT_EQ(t.err.str(), "");
      EXPECT_TRUE(t.LogLines().empty()) << "nothing was run";
    }
  }
  Rig t;
  t.Plug(0x0223);
  EXPECT_EQ(t.Flash({"--skip-current", "--json"}), EXIT_VERIFIED);
  const auto lines = Lines(t.out.str());
  // The outcome stands in the middle, before the closing "exit" line.
  ASSERT_EQ(lines.size(), 3u) << t.out.str();
  const auto outcome = nlohmann::json::parse(lines[1]);
  EXPECT_EQ(outcome["event"], "outcome");
  EXPECT_EQ(outcome["step"], "current");
  // Not verified although the exit code is 0: the controller already had the version, and no block
  // was written or checked in this run.
  EXPECT_EQ(outcome["verified"], false);
  EXPECT_EQ(outcome["text"], "already V2.23, nothing written");
  EXPECT_EQ(outcome["versionBefore"], "V2.23");
  EXPECT_TRUE(outcome["versionAfter"].is_null());
  EXPECT_EQ(outcome["exitCode"], 0);
}

TEST_F(FlashTest, ALostFinalVersionReplyLeavesVersionAfterNull) {
  // The read after those of all blocks: 2 + 1 + 3 * 56 + 1 = 172.
  const std::uint64_t finalVersionReply = IDENT + 1 + 3 * BLOCK_COUNT + 1;
  Plug(0x0221)->SetFaults({.timeoutReads = {finalVersionReply}});
  // Losing this reply does not fail the update, because the blocks were verified by then. The
  // missing version must be reported as null and not filled in with the old one.
  EXPECT_EQ(Flash({"--json"}), EXIT_VERIFIED);
  nlohmann::json outcome;
  for (const std::string& line : Lines(out.str()))
    if (const auto e = nlohmann::json::parse(line); e["event"] == "outcome") outcome = e;
  EXPECT_EQ(outcome["verified"], true);
  EXPECT_EQ(outcome["newVersionReported"], false);
  EXPECT_TRUE(outcome["versionAfter"].is_null()) << "not the version from before: " << outcome["versionAfter"];
  EXPECT_EQ(outcome["versionBefore"], "V2.21");
}

TEST_F(FlashTest, DemoWithAPathThatIsNotThereEndsAsNoControllerFoundUnlessItWaits) {
  SimBus demoBus;
  demoBus.Plug(std::make_shared<SimLoader>(0x0221, "sim:demo"));
  // The context takes a function that gives the bus, not the bus itself. It returns a reference to
  // the local demoBus, which has to outlive the calls to Flash.
  context.demoBus = [&demoBus]() -> HidBus& { return demoBus; };
  for (const auto& [args, atLeast] : std::vector<std::pair<std::vector<std::string>, std::chrono::milliseconds>>{
           {{"--demo", "--path", "/dev/hidraw9"}, 0ms}, {{"--demo", "--path", "/dev/hidraw9", "--wait=0.3"}, 300ms}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    // Both turns share the fixture's stream, so it is emptied; otherwise the second could pass on
    // the first one's message.
    err.str("");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Flash(args), EXIT_NOT_FOUND);
    const auto took = std::chrono::steady_clock::now() - start;
    // Without --wait the answer may come at once; with --wait=0.3 it must not come before 300 ms,
    // even though the demo bus has a controller at another path.
    EXPECT_GE(took, atLeast);
    EXPECT_LT(took, atLeast + 1500ms);
    EXPECT_THAT(err.str(), HasSubstr("no controller found (USB 0079:1836) at /dev/hidraw9"));
  }
}

TEST_F(FlashTest, RefusedNewerFirmwareIsLeftUntouched) {
  auto loader = Plug(0x0300);
  EXPECT_EQ(Flash({}), EXIT_NEWER_REFUSED);
  // ASSERT stops at the first erased block instead of reporting up to 56 failures for one cause.
  for (std::uint32_t b = 0; b < BLOCK_COUNT; ++b) ASSERT_EQ(loader->Erases(b), 0) << "block " << b;
  EXPECT_THAT(err.str(), HasSubstr("--force"));
}

TEST_F(FlashTest, QuietPrintsNothingButErrors) {
  Plug(0x0221);
  EXPECT_EQ(Flash({"--quiet"}), EXIT_VERIFIED);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(LogLines().size(), 1u) << "quiet on screen, not in the log";
}

// The controller appears 150 ms into the wait, with a short limit, a huge one and none at all. A
// limit that overflowed into the past would end the search before the controller came.
TEST_F(FlashTest, WaitFindsAControllerPluggedInLater) {
  // 1e10 s is more than the clock's nanosecond ticks can hold.
  for (const char* wait : {"--wait=10", "--wait=1e10", "--wait"}) {
    SCOPED_TRACE(wait);
    Rig t;
    std::thread plugger([&t] {
      std::this_thread::sleep_for(150ms);
      t.Plug(0x0221);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(t.Flash({wait}), EXIT_VERIFIED);
    // Joined before t goes out of scope, since the thread uses it.
    plugger.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
    EXPECT_THAT(t.out.str(), HasSubstr("waiting for a controller"));
    EXPECT_THAT(t.out.str(), HasSubstr("Update and Verify OK!"));
  }
}

// Waits far longer than the tests take: what they see comes of the bus's
// events (and of the stop, which ends a wait too).
constexpr MonitorTimings EVENTS_ONLY{.searchWait = 30s, .keepAliveWait = 30s};

// With 30 s between searches, finishing within 10 s is possible only if the arrival itself wakes
// the wait.
TEST_F(FlashTest, WaitTakesAControllerTheMomentItIsPlugged) {
  context.timings = EVENTS_ONLY;
  std::thread plugger([&] {
    std::this_thread::sleep_for(150ms);
    Plug(0x0221);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Flash({"--wait=60"}), EXIT_VERIFIED);
  plugger.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "not after the 30 s search wait";
  EXPECT_THAT(out.str(), HasSubstr("Update and Verify OK!"));
}

TEST_F(FlashTest, RepeatNoticesARemovalAndTheNextArrivalAtOnce) {
  context.timings = EVENTS_ONLY;
  std::thread bench([&] {
    for (int i = 0; i < 2; ++i) {
      auto loader = Plug(0x0221, "sim:bench-" + std::to_string(i));
      // The final version reply is read number 2 + 3 * 56 + 2 = 172, so both conditions together
      // mean that the update's last transfer is done.
      while (loader->Programs(BLOCK_COUNT - 1) == 0 || loader->Reads() < 2 + 3 * BLOCK_COUNT + 2)
        std::this_thread::sleep_for(5ms);
      // Leaves the program time to report the outcome and start waiting for the removal, so that
      // the unplugging is noticed as one and does not disturb the run.
      std::this_thread::sleep_for(30ms);
      bus.Unplug(*loader);
      std::this_thread::sleep_for(30ms);
    }
    // The bench has no end of its own. Without this request Flash would go on searching, and the
    // join below would not be reached.
    stop.Request();  // ends the search wait too
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Flash({"--repeat"}), EXIT_VERIFIED);
  bench.join();
  // Half of a single 30 s wait, so missing even one arrival, removal or stop event fails the test.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s) << "no 30 s wait for a removal or an arrival";
  EXPECT_THAT(out.str(), HasSubstr("\n2 verified, 0 failed, 0 refused, 0 not the loader, 0 current\n"));
}

// Each case has both bounds: 0.3 s must be waited out, while no --wait and --wait=0 must give up
// after the first search.
TEST_F(FlashTest, WaitGivesUpWhenItsTimeRunsOut) {
  struct Case {
    std::vector<std::string> args;
    std::chrono::milliseconds atLeast, below;
  };
  const Case cases[] = {{{"--wait=0.3"}, 300ms, 1500ms}, {{}, 0ms, 250ms}, {{"--wait=0"}, 0ms, 250ms}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no --wait" : c.args[0]);
    Rig t;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(t.Flash(c.args), EXIT_NOT_FOUND);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, c.atLeast);
    EXPECT_LT(took, c.below);
    EXPECT_THAT(t.err.str(), HasSubstr("no controller found"));
  }
}

// The write counts show how far each device is questioned: two requests for a loader, one for a
// device whose first answer rules it out, and none for a device with other IDs.
TEST_F(FlashTest, ListShowsEveryInterfaceOnTheControllersIdsAndWritesNothingElse) {
  auto loader = Plug(0x0221, "sim:loader");
  auto other = Plug<SimOtherFirmware>("sim:other");
  auto mouse = Plug<SimDevice>("sim:mouse", 0x046d, 0xc077);
  EXPECT_EQ(Flash({"--list"}), EXIT_VERIFIED);
  EXPECT_EQ(Lines(out.str()),
            (std::vector<std::string>{"sim:loader  loader  V2.21", "sim:other  not the loader (Unknown Device !)"}));
  EXPECT_EQ(loader->Writes(), 2u) << "the version request and the whole-area checksum request";
  EXPECT_EQ(other->Writes(), 1u) << "only the version request: its marker is not the loader's";
  EXPECT_EQ(mouse->Writes(), 0u);
  EXPECT_EQ(loader->Erases(0), 0);
  EXPECT_TRUE(LogLines().empty()) << "a listing is not a run";
}

TEST_F(FlashTest, RepeatUpdatesControllersThatComeAndGoUntilStopped) {
  std::atomic<int> done{0};
  std::thread bench([&] {
    for (int i = 0; i < 3; ++i) {
      // The versions are V2.10, V2.11 and V2.12, so each summary line can be matched to its own
      // controller by path and by version.
      auto loader = Plug(0x0210 + static_cast<std::uint32_t>(i), "sim:bench-" + std::to_string(i));
      // Updated once its last block is written and the final version read.
      while (loader->Programs(BLOCK_COUNT - 1) == 0 || loader->Reads() < 2 + 3 * BLOCK_COUNT + 2)
        std::this_thread::sleep_for(5ms);
      std::this_thread::sleep_for(30ms);
      bus.Unplug(*loader);
      ++done;
    }
    std::this_thread::sleep_for(50ms);  // the bench searches again: Ctrl-C between runs
    ASSERT_TRUE(stopOnSignal);
    stop.Request();
  });
  EXPECT_EQ(Flash({"--repeat"}), EXIT_VERIFIED);
  bench.join();
  const std::string text = out.str();
  for (int i = 0; i < 3; ++i) {
    // The path must stand at the start of a line with two spaces after it, which picks the closing
    // summary and not the earlier "path: old -> new" line.
    const std::regex summary("(^|\n)sim:bench-" + std::to_string(i) + "  V2\\.1" + std::to_string(i) +
                             " -> V2\\.23  Update and Verify OK! CheckSum:0x0035C446 Release:0x0223  [0-9.]+ s\n");
    EXPECT_TRUE(std::regex_search(text, summary)) << text;
  }
  EXPECT_THAT(text, HasSubstr("\n3 verified, 0 failed, 0 refused, 0 not the loader, 0 current\n"));
  // One hold per update: the searches between the runs are not guarded.
  EXPECT_EQ(guard.holds, 3);
  EXPECT_EQ(LogLines().size(), 3u);
}

// Whether the bench has done with a device and waits for it to go: it is sent keep-alives.
bool KeptAlive(const SimDevice& device) {
  // Looks through the transfers recorded so far and counts requests only, so a reply that happens
  // to look like one does not matter.
  for (const auto& t : device.Transfers())
    if (t.kind == sim::Transfer::WRITE && RequestCommand(t.report) == CMD_KEEP_ALIVE) return true;
  return false;
}

TEST_F(FlashTest, RepeatCountsEveryKindOfEndApart) {
  const std::uint64_t finalVersionReply = IDENT + 1 + 3 * BLOCK_COUNT + 1;
  std::thread bench([&] {
    // One after another, each pulled out once the bench waits for it to go.
    const std::vector<std::shared_ptr<SimDevice>> devices{
        std::make_shared<SimLoader>(0x0221, "sim:good"),
        std::make_shared<SimLoader>(0x0221, "sim:quiet"),
        std::make_shared<SimLoader>(0x0221, "sim:bad"),
        std::make_shared<SimLoader>(0x0300, "sim:newer"),
        std::make_shared<SimLoader>(0x0223, "sim:current"),
        std::make_shared<SimOtherFirmware>("sim:other"),
    };
    // Set before the device is plugged in, because the bench is already searching and could start
    // on it at once. The lost version reply still counts as verified, which makes two with
    // "sim:good".
    devices[1]->SetFaults({.timeoutReads = {finalVersionReply}});
    devices[2]->SetFaults({.failWrites = {EraseWrite(1)}});
    for (const auto& device : devices) {
      bus.Plug(device);
      while (!KeptAlive(*device)) std::this_thread::sleep_for(5ms);
      // Each device leaves only after its first keep-alive, that is after the bench has finished
      // with it, so the next one can't overlap with it.
      bus.Unplug(*device);
    }
    stop.Request();
  });
  EXPECT_EQ(Flash({"--repeat", "--skip-current"}), EXIT_UPDATE_FAILED) << "a failure outweighs the rest";
  bench.join();
  const std::string text = out.str();
  EXPECT_THAT(text, HasSubstr("sim:bad  V2.21 -> V2.23  Device Rom Erase error!"));
  EXPECT_TRUE(std::regex_search(text, std::regex("\nsim:quiet  V2\\.21 -> V2\\.23  Update and Verify OK! "
                                                 "CheckSum:0x0035C446 Release:0x0221  [0-9.]+ s  \\(the new "
                                                 "version was not reported\\)\n")))
      << text;
  EXPECT_THAT(text, HasSubstr("\nsim:current  already V2.23, nothing written\n"));
  EXPECT_THAT(text, HasSubstr("\nsim:other  Unknown Device !\n"));
  EXPECT_THAT(text, ::testing::EndsWith("\n2 verified, 1 failed, 1 refused, 1 not the loader, 1 current\n"));
}

// The device with the worse end comes first and a verified one after it, so a bench that returned
// the code of its last device would fail the first two rows. A controller that is already current
// does not raise the code above 0.
TEST_F(FlashTest, RepeatExitsWithTheWorstEndThereWas) {
  const struct {
    const char* name;
    std::vector<std::uint32_t> versions;  // 0: a device that is not the loader
    int code;
  } cases[] = {
      {"refused and verified", {0x0300, 0x0221}, EXIT_NEWER_REFUSED},
      {"not the loader and verified", {0, 0x0221}, EXIT_NOT_LOADER},
      {"current and verified", {0x0223, 0x0221}, EXIT_VERIFIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig t;
    std::thread bench([&] {
      for (std::uint32_t version : c.versions) {
        std::shared_ptr<SimDevice> device;
        if (version == 0)
          device = std::make_shared<SimOtherFirmware>();
        else
          device = std::make_shared<SimLoader>(version);
        t.bus.Plug(device);
        while (!KeptAlive(*device)) std::this_thread::sleep_for(5ms);
        t.bus.Unplug(*device);
      }
      t.stop.Request();
    });
    EXPECT_EQ(t.Flash({"--repeat", "--skip-current", "--json"}), c.code);
    bench.join();
    // The second line from the end, since the last is the "exit" event. The temporary vector lives
    // until the end of the whole expression, so the iterator into it is still valid while the line
    // is parsed.
    const auto summary = nlohmann::json::parse(Lines(t.out.str()).end()[-2]);
    EXPECT_EQ(summary["event"], "summary");
    for (const char* count : {"verified", "failed", "refused", "notLoader", "current"})
      EXPECT_TRUE(summary.contains(count)) << count;
  }
}

// The first write fails and the later ones work. The device must appear neither as a failure nor
// as a foreign device, and the next search must update it, which leaves a total of exactly one
// verified.
TEST_F(FlashTest, RepeatCountsNoDeviceThatCouldNotBeAskedAsItWasFound) {
  // A controller pulled out as the bench finds it: its node is still listed
  // and opens, and the first request cannot be written. Here it stays, and
  // its next search takes it.
  std::thread bench([&] {
    auto loader = std::make_shared<SimLoader>(0x0221, "sim:bench");
    loader->SetFaults({.failWrites = {1}});  // before the bench can see it
    bus.Plug(loader);
    // Bounds the loop below, so that stop.Request is reached and the test can report a wrong
    // result instead of waiting forever.
    const auto limit = std::chrono::steady_clock::now() + 10s;  // a bench that never updates it fails, not hangs
    while ((loader->Programs(BLOCK_COUNT - 1) == 0 || loader->Reads() < 2 + 3 * BLOCK_COUNT + 2) &&
           std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(30ms);
    bus.Unplug(*loader);
    std::this_thread::sleep_for(50ms);
    stop.Request();
  });
  EXPECT_EQ(Flash({"--repeat"}), EXIT_VERIFIED);
  bench.join();
  EXPECT_THAT(out.str(), Not(HasSubstr("Unknown Device !")));
  EXPECT_THAT(out.str(), HasSubstr("\n1 verified, 0 failed, 0 refused, 0 not the loader, 0 current\n"));
}

// Each redraw starts with a carriage return and no newline. Block 1 of 56 is 1.8 percent and half
// of one of the 28 cells; both are rounded down, giving 1% and an empty bar.
TEST_F(FlashTest, ProgressOnATerminalIsOneLineRedrawnInPlace) {
  Plug(0x0221);
  context.outIsTerminal = true;
  EXPECT_EQ(Flash({}), EXIT_VERIFIED);
  const std::string text = out.str();
  EXPECT_THAT(text, HasSubstr("\rblock  1 of 56 [............................]   1%  "));
  EXPECT_TRUE(std::regex_search(text, std::regex("\rblock 56 of 56 \\[#{28}\\] 100%  [0-9]+\\.[0-9] s\nUpdate and Verify OK!")))
      << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << "the found line, the bar's one line, the outcome's three";
}

TEST_F(FlashTest, ProgressIntoAFileIsPlainLines) {
  Plug(0x0221);
  EXPECT_EQ(Flash({}), EXIT_VERIFIED);
  const std::string text = out.str();
  // Catches above all a carriage return, which belongs to the terminal's redrawn line and would
  // clutter a file.
  for (char c : text) ASSERT_TRUE(c == '\n' || (c >= ' ' && c < 127)) << "control character " << int(c);
  const std::vector<std::string> lines = Lines(text);
  // One line for the controller found, one for each eighth block (56 / 8 = 7) and three for the
  // outcome.
  ASSERT_EQ(lines.size(), 1u + 7u + 3u);
  // The blocks named are 8, 16 and so on up to 56, so the last progress line is the finished
  // update.
  for (std::size_t i = 0; i < 7; ++i)
    EXPECT_TRUE(std::regex_match(lines[1 + i], std::regex("block " + std::to_string(8 * (i + 1)) +
                                                          " of 56 [0-9]+% [0-9]+\\.[0-9] s")))
        << lines[1 + i];
}

// The guard's hooks take snapshots at the two moments that matter, and the checks come after the
// run. Releasing before the output and the log line are complete would leave them outside the
// guarded time.
TEST_F(FlashTest, TheGuardIsHeldFromBeforeTheFirstTransferUntilTheOutcomeIsPrintedAndLogged) {
  auto loader = Plug(0x0221);
  // Starts at a value that differs from IDENT, so a hook that was not called can't pass for a
  // correct one.
  std::uint64_t writesAtHold = 99;
  std::string outAtRelease;
  std::size_t logLinesAtRelease = 0;
  guard.onHold = [&] { writesAtHold = loader->Writes(); };
  guard.onRelease = [&] {
    outAtRelease = out.str();
    logLinesAtRelease = LogLines().size();
  };
  EXPECT_EQ(Flash({}), EXIT_VERIFIED);
  EXPECT_EQ(writesAtHold, IDENT) << "held after identification, before the update's first request";
  EXPECT_THAT(outAtRelease, HasSubstr("Release:0x0223\n"));
  EXPECT_EQ(logLinesAtRelease, 1u);
  // Back to zero: each hold was matched by a release.
  EXPECT_EQ(guard.held, 0);
}

// Failed, interrupted and refused runs must leave one line each, just like a verified one. The
// cause appears only where a transfer went wrong; a refusal has none.
TEST_F(FlashTest, LogHasOneLinePerRunWithItsOutcome) {
  struct Case {
    const char* name;
    std::uint32_t version;
    // The pull-out is counted in transfers of both directions: 4 for identification, 2 for the
    // version, 22 for each of two blocks (19 writes and 3 reads) and 5 more make 55. That falls
    // inside the third block, so two are complete and the line says block=2/56.
    FaultPlan faults;
    std::string expected;  // after the time and the program
    std::string cause;     // the line's last field, "" for none
  };
  const Case cases[] = {
      {"verified", 0x0221, {},
       "path=\"sim:wzk6804-loader\" before=V2.21 carried=V2.23 outcome=\"Update and Verify OK! "
       "CheckSum:0x0035C446 Release:0x0223\" block=56/56 checksum=0x0035C446", ""},
      {"failed", 0x0221, {.timeoutReads = {ChecksumReply(3)}},
       "path=\"sim:wzk6804-loader\" before=V2.21 carried=V2.23 outcome=\"Checksum error!\" block=3/56",
       "timed out"},
      {"pulled out", 0x0221, {.vanishAfter = 4 + 2 + 22 * 2 + 5},
       "outcome=\"Device Rom Update error!\" block=2/56", "gone"},
      {"refused", 0x0300, {},
       "path=\"sim:wzk6804-loader\" before=V3.00 carried=V2.23 outcome=\"Device version is higher than File "
       "version Can't be Updated!\" block=0/56 checksum=0x00000000", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig t;
    t.Plug(c.version)->SetFaults(c.faults);
    t.Flash({});
    const auto lines = t.LogLines();
    ASSERT_EQ(lines.size(), 1u);
    // Group 1 is everything between the program's name and the duration, group 3 the text of the
    // cause. When the optional cause is absent, group 3 reads as "", which is what the rows
    // without a cause expect.
    const std::regex line("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2} wzk6804-flash (.*) "
                          "duration=[0-9]+\\.[0-9]{3}s( cause=\"([^\"]*)\")?");
    std::smatch m;
    // The match refers to positions in lines[0], so lines has to stay alive until the groups have
    // been read.
    ASSERT_TRUE(std::regex_match(lines[0], m, line)) << lines[0];
    EXPECT_THAT(m[1].str(), HasSubstr(c.expected));
    EXPECT_EQ(m[3].str(), c.cause) << lines[0];
  }
}

// A log that cannot be written is reported on standard error but must not change the result of the
// update, as the controller has been written either way.
TEST_F(FlashTest, LogFileOptionAndALogThatCannotBeWritten) {
  Plug(0x0221);
  const auto chosen = folder / "chosen.log";
  EXPECT_EQ(Flash({"--log", chosen.string()}), EXIT_VERIFIED);
  EXPECT_TRUE(std::filesystem::exists(chosen));
  EXPECT_FALSE(std::filesystem::exists(logPath)) << "--log replaces the default";

  // A folder that cannot be made: its parent is a file.
  std::ofstream(folder / "blocker") << "x";
  // "blocker" is an ordinary file, so the folder below it can't be created by anyone, not even
  // root, unlike a folder that merely lacks permissions.
  const auto blocked = folder / "blocker" / "sub" / "update.log";
  out.str("");
  err.str("");
  EXPECT_EQ(Flash({"--log=" + blocked.string()}), EXIT_VERIFIED);
  EXPECT_THAT(out.str(), HasSubstr("Update and Verify OK!"));
  EXPECT_THAT(err.str(), HasSubstr("cannot write the log " + blocked.string()));
}

// The context stands for the kind of build: a null hardware bus or an unset demoBus means that the
// program lacks that way to a controller. Asking for the missing one is a usage error and not "no
// controller found".
TEST_F(FlashTest, BuildsWithoutAPathToARealControllerOrWithoutTheDemo) {
  struct Case {
    const char* name;
    bool hardware, demo;
    std::vector<std::string> args;
    int code;
    const char* err;
  };
  const Case cases[] = {
      {"demo build, no --demo", false, true, {}, EXIT_USAGE, "only --demo works"},
      {"hardware build, --demo", true, false, {"--demo"}, EXIT_USAGE, "this build has no demo"},
      {"demo build, --demo", false, true, {"--demo"}, EXIT_VERIFIED, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig t;
    SimBus demoBus;
    auto loader = std::make_shared<SimLoader>(0x0221, "sim:demo");
    demoBus.Plug(loader);
    t.Plug(0x0221);  // on the "hardware" bus: never reached without it
    // The plugged-in controller is now out of the program's reach, though it is still on the rig's
    // bus.
    if (!c.hardware) t.context.hardwareBus = nullptr;
    if (c.demo) t.context.demoBus = [&demoBus]() -> HidBus& { return demoBus; };
    EXPECT_EQ(t.Flash(c.args), c.code);
    if (c.err) {
      EXPECT_THAT(t.err.str(), HasSubstr(c.err));
    }
    // Counted on the demo's loader, so it shows that --demo used the demo bus and that the two
    // refused rows did not touch it.
    EXPECT_EQ(loader->Erases(0), c.code == EXIT_VERIFIED ? 1 : 0);
  }
}

// --quiet does not silence the notice. In an update it goes to standard error with the program's
// name, while --version prints it bare as the last line of standard output.
TEST_F(FlashTest, StandInNoticeWheneverTheStandInCanReachAController) {
  Plug(0x0221);
  context.carriesStandIn = true;
  EXPECT_EQ(Flash({"--quiet"}), EXIT_VERIFIED);
  EXPECT_EQ(err.str(), "wzk6804-flash: stand-in notice\n");
  out.str("");
  EXPECT_EQ(Flash({"--version"}), EXIT_VERIFIED);
  const FirmwarePackage& carried = CarriedFirmware();
  EXPECT_EQ(out.str(), "wzk6804-flash 9.9, carries firmware V2.23 (the stand-in image)\n" +
                           std::string(carried.imageSha256) + "  image.bin\n" + std::string(carried.tableSha256) +
                           "  checksums.txt\nstand-in notice\n");
  // The digests themselves are checked against the carried bytes by
  // CarriedFirmware.VersionShowsItsDigests, on the built program.
  const std::regex digest("[0-9a-f]{64}");
  // Asks for the form alone: 64 lower-case hexadecimal digits, the length of a SHA-256.
  EXPECT_TRUE(std::regex_match(std::string(carried.imageSha256), digest)) << carried.imageSha256;
  EXPECT_TRUE(std::regex_match(std::string(carried.tableSha256), digest)) << carried.tableSha256;
}

// Two equal controllers, so nothing but the path can decide which is updated. An unknown path must
// end as not found and not fall back to another controller.
TEST_F(FlashTest, PathSelectsOneOfTwo) {
  auto first = Plug(0x0221, "sim:first");
  auto second = Plug(0x0221, "sim:second");
  EXPECT_EQ(Flash({"--path", "sim:second"}), EXIT_VERIFIED);
  EXPECT_EQ(first->Erases(0), 0);
  EXPECT_EQ(second->Erases(0), 1);
  EXPECT_THAT(out.str(), HasSubstr("sim:second: V2.21 -> V2.23"));
  // Cleared so that the next check sees only the message of the call for the third path.
  err.str("");
  EXPECT_EQ(Flash({"--path", "sim:third"}), EXIT_NOT_FOUND);
  EXPECT_THAT(err.str(), HasSubstr("no controller found (USB 0079:1836) at sim:third"));
  out.str("");
  EXPECT_EQ(Flash({"--list", "--path=sim:first"}), EXIT_VERIFIED);
  EXPECT_EQ(Lines(out.str()), std::vector<std::string>{"sim:first  loader  V2.21"})
      << "only the one named, and it is as it was";
}

TEST_F(FlashTest, RecoveryLineOnStandardErrorAfterEachKindOfEnd) {
  // Reads from the plan: identification's two, the version request's, three a block.
  const std::uint64_t finalVersionReply = IDENT + 1 + 3 * BLOCK_COUNT + 1;
  // The recovery line depends on how far the update got. A failure at EraseWrite(30) leaves blocks
  // 0 to 29 done, hence "after 30 of the 56"; a failure at EraseWrite(0) has changed nothing; at
  // EraseWrite(BLOCK_COUNT) all blocks are written and only the version is unknown.
  const struct {
    const char* name;
    std::uint32_t version;
    FaultPlan faults;
    int code;
    const char* line;  // nullptr: none
  } cases[] = {
      {"failure at block 30", 0x0221, {.failWrites = {EraseWrite(30)}}, EXIT_UPDATE_FAILED,
       "wzk6804-flash: The controller's firmware is now incomplete: the update ended after 30 of the 56 blocks. "
       "A complete update finishes it: keep the controller plugged in (or plug it in again) and update again.\n"},
      {"refused", 0x0300, {}, EXIT_NEWER_REFUSED,
       "wzk6804-flash: Nothing was written: the controller's firmware is as it was.\n"},
      {"first erase fails", 0x0221, {.failWrites = {EraseWrite(0)}}, EXIT_UPDATE_FAILED,
       "wzk6804-flash: Nothing was written: the controller's firmware is as it was.\n"},
      {"final version request fails", 0x0221, {.failWrites = {EraseWrite(BLOCK_COUNT)}}, EXIT_UPDATE_FAILED,
       "wzk6804-flash: Every block was written and verified, but the controller could not be asked for its new "
       "version: plug it in again to see it.\n"},
      {"final version reply lost", 0x0221, {.timeoutReads = {finalVersionReply}}, EXIT_VERIFIED,
       "wzk6804-flash: The controller did not report its new version, but every block was written and verified.\n"},
      {"clean success", 0x0221, {}, EXIT_VERIFIED, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig t;
    t.Plug(c.version)->SetFaults(c.faults);
    EXPECT_EQ(t.Flash({}), c.code);
    if (c.line) {
      // The advice has to be the last thing on standard error, after any error message.
      EXPECT_THAT(t.err.str(), ::testing::EndsWith(c.line));
    } else {
      EXPECT_EQ(t.err.str(), "");
    }
  }
}

// Every line of standard output is one JSON object with "event"; returns them.
std::vector<nlohmann::json> JsonLines(const std::string& text) {
  std::vector<nlohmann::json> events;
  for (const std::string& line : Lines(text)) {
    // Parses without exceptions, so a stray line is reported with its text and the remaining lines
    // are still checked.
    const auto event = nlohmann::json::parse(line, nullptr, false);
    EXPECT_FALSE(event.is_discarded()) << "not JSON: " << line;
    if (event.is_discarded()) continue;
    EXPECT_TRUE(event.is_object() && event.contains("event")) << line;
    events.push_back(event);
  }
  return events;
}

// Keeps the order of the events, so the last progress event found is the last one that was
// printed.
std::vector<nlohmann::json> OfKind(const std::vector<nlohmann::json>& events, const std::string& kind) {
  std::vector<nlohmann::json> out;
  for (const auto& e : events)
    if (e.value("event", "") == kind) out.push_back(e);
  return out;
}

// Each row runs one mode and hands the parsed events to its own check; the loop below tests what
// all modes share, such as the closing "exit" event with the process's code. Errors must be on
// standard error as well, so that a caller who reads only one stream still learns of them.
TEST_F(FlashTest, JsonLinesForEveryModeAndNothingElseOnStandardOutput) {
  const struct {
    const char* name;
    std::function<void(Rig&)> setUp;
    std::vector<std::string> args;
    int code;
    // Returns void, which ASSERT needs. A failed ASSERT leaves just this function, so size checks
    // come before the elements are used.
    std::function<void(const std::vector<nlohmann::json>&)> check;
  } cases[] = {
      {"success", [](Rig& t) { t.Plug(0x0221); }, {"--json"}, EXIT_VERIFIED,
       [](const std::vector<nlohmann::json>& events) {
         ASSERT_EQ(OfKind(events, "found").size(), 1u);
         EXPECT_EQ(OfKind(events, "found")[0]["version"], "V2.21");
         const auto progress = OfKind(events, "progress");
         // One event for each block, while the plain text into a file has one line for each
         // eighth.
         ASSERT_EQ(progress.size(), 56u);
         EXPECT_EQ(progress.back()["block"], 56);
         const auto outcome = OfKind(events, "outcome");
         ASSERT_EQ(outcome.size(), 1u);
         EXPECT_EQ(outcome[0]["path"], "sim:wzk6804-loader");
         EXPECT_EQ(outcome[0]["verified"], true);
         EXPECT_EQ(outcome[0]["step"], "verified");
         EXPECT_EQ(outcome[0]["text"], "Update and Verify OK!\nCheckSum:0x0035C446\nRelease:0x0223");
         EXPECT_EQ(outcome[0]["versionBefore"], "V2.21");
         EXPECT_EQ(outcome[0]["versionAfter"], "V2.23");
         EXPECT_EQ(outcome[0]["newVersionReported"], true);
         EXPECT_EQ(outcome[0]["block"], 56);
         EXPECT_EQ(outcome[0]["checksum"], "0x0035C446");
         EXPECT_TRUE(outcome[0]["seconds"].is_number());
         EXPECT_EQ(outcome[0]["exitCode"], 0);
         EXPECT_EQ(outcome[0]["recovery"], "");
         EXPECT_TRUE(outcome[0]["cause"].is_null()) << "no transfer failed";
       }},
      {"failure", [](Rig& t) { t.Plug(0x0221)->SetFaults({.timeoutReads = {ChecksumReply(30)}}); }, {"--json"},
       EXIT_UPDATE_FAILED,
       [](const std::vector<nlohmann::json>& events) {
         const auto outcome = OfKind(events, "outcome");
         ASSERT_EQ(outcome.size(), 1u);
         EXPECT_EQ(outcome[0]["verified"], false);
         EXPECT_EQ(outcome[0]["step"], "checksum-unanswered");
         EXPECT_EQ(outcome[0]["text"], "Checksum error!");
         // The blocks are counted from 0 and the one numbered 30 fails, so the number is also how
         // many were completed, as in the recovery text.
         EXPECT_EQ(outcome[0]["block"], 30);
         EXPECT_EQ(outcome[0]["exitCode"], 1);
         EXPECT_THAT(outcome[0]["recovery"].get<std::string>(), HasSubstr("after 30 of the 56 blocks"));
         EXPECT_EQ(outcome[0]["cause"], "timed out");
       }},
      {"refusal", [](Rig& t) { t.Plug(0x0300); }, {"--json"}, EXIT_NEWER_REFUSED,
       [](const std::vector<nlohmann::json>& events) {
         const auto outcome = OfKind(events, "outcome");
         ASSERT_EQ(outcome.size(), 1u);
         EXPECT_EQ(outcome[0]["step"], "version-guard");
         EXPECT_EQ(outcome[0]["versionBefore"], "V3.00");
         EXPECT_EQ(outcome[0]["exitCode"], 5);
         EXPECT_EQ(outcome[0]["recovery"], "Nothing was written: the controller's firmware is as it was.");
         EXPECT_TRUE(outcome[0]["cause"].is_null()) << "refused before any transfer failed";
       }},
      {"no controller", [](Rig&) {}, {"--json"}, EXIT_NOT_FOUND,
       [](const std::vector<nlohmann::json>& events) { EXPECT_EQ(OfKind(events, "not-found").size(), 1u); }},
      {"list", [](Rig& t) {
         t.Plug(0x0221, "sim:loader");
         t.Plug<SimOtherFirmware>("sim:other");
       },
       {"--list", "--json"}, EXIT_VERIFIED,
       [](const std::vector<nlohmann::json>& events) {
         const auto listed = OfKind(events, "listed");
         ASSERT_EQ(listed.size(), 2u);
         EXPECT_EQ(listed[0]["path"], "sim:loader");
         EXPECT_EQ(listed[0]["loader"], true);
         EXPECT_EQ(listed[0]["version"], "V2.21");
         EXPECT_EQ(listed[1]["loader"], false);
         // A device that is not the loader has no version to show, so the key is present with
         // null.
         EXPECT_TRUE(listed[1]["version"].is_null());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig t;
    c.setUp(t);
    EXPECT_EQ(t.Flash(c.args), c.code);
    const auto events = JsonLines(t.out.str());
    ASSERT_FALSE(events.empty());
    // A reader can rely on this line to know that the output is complete and not cut off.
    EXPECT_EQ(events.back()["event"], "exit") << "the last line";
    EXPECT_EQ(events.back()["exitCode"], c.code);
    c.check(events);
    if (c.code != EXIT_VERIFIED) {
      EXPECT_NE(t.err.str(), "") << "the error is on standard error too";
    }
  }
}

// Covers accepted and rejected command lines without running anything. The exact wording of each
// error is compared, so a changed message has to be changed here too.
TEST(FlashOptions, ParsesLikeAUnixCommand) {
  struct Case {
    std::vector<std::string> args;
    const char* error;  // nullptr: accepted
    // Called only for rows without an error, so the rejected ones leave it null.
    std::function<bool(const FlashOptions&)> check;
  };
  // The word after --wait is optional. "30" or ".25" is taken as its value, "--list" and "-l"
  // remain options of their own, and "now" or "-1" is a malformed value, not a stray argument. An
  // unset waitSeconds means no limit. Short options can be joined, as in -fq, and a shortened long
  // name is reported in full: --forc=yes complains about --force.
  const Case cases[] = {
      {{"--wait"}, nullptr, [](const FlashOptions& o) { return o.wait && !o.waitSeconds; }},
      {{"--wait=2.5"}, nullptr, [](const FlashOptions& o) { return o.wait && o.waitSeconds == 2.5; }},
      {{"-f", "-q", "--repeat"}, nullptr, [](const FlashOptions& o) { return o.force && o.quiet && o.repeat; }},
      {{"--log", "a b.log"}, nullptr, [](const FlashOptions& o) { return o.logFile == "a b.log"; }},
      {{"--log=x.log", "--demo"}, nullptr, [](const FlashOptions& o) { return o.logFile == "x.log" && o.demo; }},
      {{"--wait=-1"}, "--wait takes a number of seconds, not '-1'", nullptr},
      {{"--wait=soon"}, "--wait takes a number of seconds, not 'soon'", nullptr},
      {{"--wait="}, "--wait takes a number of seconds, not ''", nullptr},
      {{"--log"}, "--log needs a file", nullptr},
      {{"--list", "--repeat"}, "--list and --repeat cannot be used together", nullptr},
      {{"-x"}, "unknown option '-x'", nullptr},
      {{"-fq"}, nullptr, [](const FlashOptions& o) { return o.force && o.quiet; }},
      {{"--wait", "30"}, nullptr, [](const FlashOptions& o) { return o.wait && o.waitSeconds == 30; }},
      {{"-w", "2"}, nullptr, [](const FlashOptions& o) { return o.wait && o.waitSeconds == 2; }},
      {{"--", "--force"}, "unexpected argument '--force'", nullptr},
      // A malformed value: one message naming the option and what it takes,
      // however the value was given.
      {{"--wait", "now"}, "--wait takes a number of seconds, not 'now'", nullptr},
      {{"--wait", "abc"}, "--wait takes a number of seconds, not 'abc'", nullptr},
      {{"--wait=abc"}, "--wait takes a number of seconds, not 'abc'", nullptr},
      {{"-w", "abc"}, "--wait takes a number of seconds, not 'abc'", nullptr},
      {{"--wait", "-1"}, "--wait takes a number of seconds, not '-1'", nullptr},
      {{"--force=yes"}, "--force takes no value, not 'yes'", nullptr},
      {{"--forc=yes"}, "--force takes no value, not 'yes'", nullptr},
      {{"--json=1"}, "--json takes no value, not '1'", nullptr},
      {{"--skip-current=no"}, "--skip-current takes no value, not 'no'", nullptr},
      {{"--path="}, "--path needs a controller's path (see --list)", nullptr},
      {{"--nonsense=1"}, "unknown option '--nonsense'", nullptr},
      {{"--wait", "0.5"}, nullptr, [](const FlashOptions& o) { return o.wait && o.waitSeconds == 0.5; }},
      {{"--wait", ".25", "--list"}, nullptr, [](const FlashOptions& o) { return o.waitSeconds == 0.25 && o.list; }},
      {{"--wait", "--list"}, nullptr, [](const FlashOptions& o) { return o.wait && !o.waitSeconds && o.list; }},
      {{"-w", "-l"}, nullptr, [](const FlashOptions& o) { return o.wait && !o.waitSeconds && o.list; }},
      {{"--skip-current", "--repeat"}, nullptr, [](const FlashOptions& o) { return o.skipCurrent && o.repeat; }},
      {{"--list", "--skip-current"}, "--list writes nothing, so --skip-current means nothing with it", nullptr},
      {{"-fx"}, "unknown option '-x'", nullptr},
      {{"--log="}, "--log needs a file", nullptr},
      {{"--all", "--json"}, nullptr, [](const FlashOptions& o) { return o.all && o.json && !o.path; }},
      {{"--path", "/dev/hidraw3", "--list"}, nullptr,
       [](const FlashOptions& o) { return o.path == "/dev/hidraw3" && o.list; }},
      {{"--path"}, "--path needs a controller's path (see --list)", nullptr},
      {{"--all", "--path=/dev/hidraw3"}, "--all updates every controller, --path one of them: choose one", nullptr},
      {{"--list", "--all"}, "--list already shows every controller; --all is for an update", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::string error;
    const auto options = ParseFlashOptions(c.args, error);
    // A rejected line must give no options at all, not a partly filled set.
    if (c.error) {
      EXPECT_FALSE(options);
      EXPECT_EQ(error, c.error);
    } else {
      // ASSERT, because the next line reads through the optional, which is undefined when it is
      // empty.
      ASSERT_TRUE(options) << error;
      EXPECT_TRUE(c.check(*options));
    }
  }
}

TEST(FlashOptions, HelpDocumentsEveryOptionAndExitCode) {
  // The exit codes are searched for with a line break and two spaces on each side of the layout,
  // so a digit elsewhere in the text does not count as documentation.
  const std::string usage = FlashUsage();
  for (const char* text : {"--force", "--skip-current", "--wait[=SECONDS]", "--list", "--all", "--path PATH", "--json", "--repeat",
                           "--demo", "--log FILE", "--quiet", "--version", "--help", "\n  0  ", "\n  1  ", "\n  2  ",
                           "\n  3  ", "\n  4  ", "\n  5  "})
    EXPECT_THAT(usage, HasSubstr(text));
}

}  // namespace
}  // namespace wzk::cli
