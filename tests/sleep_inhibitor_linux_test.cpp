// The logind inhibitor lock, against python-dbusmock's logind on a private
// D-Bus daemon that the test starts: held while a run writes the controller,
// given back before its outcome is shown, and no obstacle where there is no
// bus or no logind.
#include "system/sleep_inhibitor_linux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "sim/sim_bus.h"
#include "sim/sim_loader.h"
#include "support/recording_view.h"
#include "update/run_update.h"

extern char** environ;

namespace wzk {
namespace {

using namespace std::chrono_literals;
using Inhibitor = std::tuple<std::string, std::string, std::string, std::string>;  // what, who, why, mode

// Handed to each inhibitor and expected back as the second field of logind's entry.
constexpr const char* WHO = "wzk6804-update-test";

// A child process, ended (SIGTERM, then waited for) when this goes.
class Child {
 public:
  // CAPTURE connects the child's standard output to a pipe for FirstLine(), DISCARD sends it to
  // /dev/null.
  enum Output { CAPTURE, DISCARD };
  // The strings are taken by value because posix_spawn wants mutable char pointers, and they must
  // stay alive until it has returned.
  Child(std::vector<std::string> args, std::vector<std::string> extraEnv, Output output) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The extra variables go ahead of the inherited ones, so a lookup that stops at the first
    // match finds them before an inherited variable of the same name.
    std::vector<std::string> env = std::move(extraEnv);
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    // Pointers are collected only once env is complete, because a growing vector moves its strings
    // and would leave earlier pointers dangling.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int out[2] = {-1, -1};
    if (output == CAPTURE && pipe(out) == 0) {
      posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
      posix_spawn_file_actions_addclose(&actions, out[0]);
      posix_spawn_file_actions_addclose(&actions, out[1]);
    } else if (output == DISCARD) {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of the write end. While it stayed open, FirstLine() would wait
    // forever on a child that exits without printing a newline.
    if (out[1] >= 0) close(out[1]);
    m_stdout = out[0];
  }
  ~Child() {
    if (m_pid > 0) {
      // The wait after the signal reaps the child, so the destructor returns only when the process
      // is gone.
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_stdout >= 0) close(m_stdout);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool Started() const { return m_pid > 0; }
  // Blocks until the child has printed a line or closed its output. Without a pipe, or when the
  // child prints nothing, the result is empty, which SetUp reports as a missing bus address.
  std::string FirstLine() const {  // of its output
    std::string line;
    char c = 0;
    while (m_stdout >= 0 && read(m_stdout, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

 private:
  pid_t m_pid = -1;
  int m_stdout = -1;
};

sd_bus* Connect(const std::string& address) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return nullptr;
  // The address has to be set before the start. Marking the connection as a bus client makes
  // sd-bus register with the daemon, without which it could not call other services. On failure
  // sd_bus_close_unref returns null, so the caller gets null either way.
  if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
      sd_bus_start(bus) < 0)
    return sd_bus_close_unref(bus);
  return bus;
}

bool HasOwner(sd_bus* bus, const char* name) {
  sd_bus_message* reply = nullptr;
  // An int and not a bool, because sd-bus stores a "b" value through an int pointer.
  int has = 0;
  const bool ok = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", "NameHasOwner", nullptr, &reply, "s",
                                     name) >= 0 &&
                  sd_bus_message_read(reply, "b", &has) >= 0;
  sd_bus_message_unref(reply);
  return ok && has;
}

// A private bus with the mock logind on it, and a second bus with nothing.
class LogindMockTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // With --nofork the daemon stays the process that was spawned, so the pid that Child later
    // signals is the right one.
    s_bus = new Child({DBUS_DAEMON, "--session", "--nofork", "--print-address"}, {}, Child::CAPTURE);
    s_address = s_bus->FirstLine();
    s_bareBus = new Child({DBUS_DAEMON, "--session", "--nofork", "--print-address"}, {}, Child::CAPTURE);
    s_bareAddress = s_bareBus->FirstLine();
    if (s_address.empty()) return;
    // The mock takes the private bus for the system bus, which keeps the machine's own logind out
    // of the test.
    s_mock = new Child({PYTHON3, "-m", "dbusmock", "--template", "logind"},
                       {"DBUS_SYSTEM_BUS_ADDRESS=" + s_address}, Child::DISCARD);
    s_client = Connect(s_address);
    // Python needs time to start and claim the name, so it is polled every 50 ms, giving up after
    // 20 s of sleeping. SetUp then turns a missing name into a readable failure.
    for (auto waited = 0ms; s_client && !HasOwner(s_client, "org.freedesktop.login1") && waited < 20s;
         waited += 50ms)
      std::this_thread::sleep_for(50ms);
  }
  // Goes from the users to what they use: the client connection first, then the mock, then the
  // buses. Pointers that setup never filled are null, and deleting those does nothing.
  static void TearDownTestSuite() {
    if (s_client) sd_bus_close_unref(s_client);
    delete s_mock;
    delete s_bareBus;
    delete s_bus;
  }
  void SetUp() override {
    ASSERT_FALSE(s_address.empty()) << DBUS_DAEMON << " gave no bus address";
    ASSERT_FALSE(s_bareAddress.empty());
    // The owner is asked for again before each test, so a mock that died in between is reported
    // here and not as a puzzling empty list.
    ASSERT_TRUE(s_client && HasOwner(s_client, "org.freedesktop.login1"))
        << "the mock logind (" << PYTHON3 << " -m dbusmock) did not come up";
  }

  // What logind lists now.
  static std::vector<Inhibitor> Inhibitors() {
    std::vector<Inhibitor> found;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    if (sd_bus_call_method(s_client, "org.freedesktop.login1", "/org/freedesktop/login1",
                           "org.freedesktop.login1.Manager", "ListInhibitors", &error, &reply,
                           "") >= 0 &&
        sd_bus_message_enter_container(reply, 'a', "(ssssuu)") >= 0) {
      const char *what, *who, *why, *mode;
      std::uint32_t uid, pid;
      // The strings read here point into the reply, so they are copied into the tuple before the
      // reply is released. The uid and pid must be read to match the signature, but are not kept.
      while (sd_bus_message_read(reply, "(ssssuu)", &what, &who, &why, &mode, &uid, &pid) > 0)
        found.emplace_back(what, who, why, mode);
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    return found;
  }
  // logind notices a closed descriptor in its own time.
  static std::vector<Inhibitor> InhibitorsOnceSettled(std::size_t expected) {
    auto found = Inhibitors();
    for (auto waited = 0ms; found.size() != expected && waited < 2s; waited += 10ms) {
      std::this_thread::sleep_for(10ms);
      found = Inhibitors();
    }
    return found;
  }

  // Shared by the whole suite, so the daemons and the mock are started once and not for each test.
  static inline Child* s_bus = nullptr;
  static inline Child* s_bareBus = nullptr;
  static inline Child* s_mock = nullptr;
  static inline sd_bus* s_client = nullptr;
  static inline std::string s_address, s_bareAddress;
};

// Looks at logind's list while the run is under way and when it shows its outcome.
class ProbingView : public testing::RecordingView {
 public:
  std::vector<std::vector<Inhibitor>> duringRun, atOutcome;
  std::function<std::vector<Inhibitor>(std::size_t)> list;
  void StepProgress() override {
    RecordingView::StepProgress();
    // Samples at the first and the last block. A full run therefore leaves two lists, and one that
    // fails at block 30 leaves only the first.
    if (pos == 1 || pos == 56) duringRun.push_back(list(1));
  }
  void ShowOutcome(const UpdateOutcome& outcome) override {
    // Taken inside the callback, before RunUpdate has returned, so a lock given back only after
    // the outcome was shown would still be listed.
    atOutcome.push_back(list(0));
    RecordingView::ShowOutcome(outcome);
  }
};

TEST_F(LogindMockTest, HeldWhileARunWritesAndGivenBackBeforeItsOutcome) {
  const Inhibitor expected{"sleep:shutdown:idle", WHO, "Updating the controller's firmware", "block"};
  for (const bool succeeds : {true, false}) {
    SCOPED_TRACE(succeeds ? "a run that succeeds" : "a run that fails at block 30");
    sim::SimBus bus;
    auto loader = std::make_shared<sim::SimLoader>(0x0221);
    bus.Plug(loader);
    DeviceLink link(bus);
    ASSERT_TRUE(link.FindDevice());
    // This comes to 572, the number of the write that fails. It falls after block 1 and before
    // block 56, so the view has taken one sample by then.
    if (!succeeds) loader->SetFaults(sim::FaultPlan{.failWrites = {2 + 19 * 30}});
    LogindSleepInhibitor inhibitor(WHO, s_address);
    EXPECT_TRUE(Inhibitors().empty()) << "nothing is held before a run";

    ProbingView view;
    // A static function, so the view needs no fixture object to call it.
    view.list = &InhibitorsOnceSettled;
    UpdateRun run;
    // The test itself never calls Hold() or Release() here, so whatever the view sees listed was
    // taken by RunUpdate through the pointer.
    EXPECT_EQ(RunUpdate(link, CarriedFirmware(), view, run, &inhibitor).Verified(), succeeds);

    ASSERT_EQ(view.duringRun.size(), succeeds ? 2u : 1u);
    // Comparing with a list of one entry also catches a second lock taken by mistake.
    for (const auto& listed : view.duringRun) EXPECT_EQ(listed, std::vector<Inhibitor>{expected});
    ASSERT_EQ(view.atOutcome.size(), 1u);
    EXPECT_TRUE(view.atOutcome[0].empty()) << "released before the outcome is shown";
    EXPECT_FALSE(inhibitor.Holding());
    EXPECT_TRUE(Inhibitors().empty());
  }
}

TEST_F(LogindMockTest, HoldAndReleaseAreEachOnceAndTheDestructorGivesTheLockBack) {
  {
    LogindSleepInhibitor inhibitor(WHO, s_address);
    inhibitor.Hold();
    inhibitor.Hold();  // a second Hold takes no second lock
    EXPECT_TRUE(inhibitor.Holding());
    EXPECT_EQ(InhibitorsOnceSettled(1).size(), 1u);
    inhibitor.Release();
    inhibitor.Release();
    EXPECT_TRUE(InhibitorsOnceSettled(0).empty());
    // No Release() follows this Hold(), so the closing brace leaves the destructor to give the
    // lock back, which the last check looks for.
    inhibitor.Hold();
    EXPECT_EQ(InhibitorsOnceSettled(1).size(), 1u) << "the next run takes the lock again";
  }
  EXPECT_TRUE(InhibitorsOnceSettled(0).empty()) << "a guard that goes away lets go";
}

// Listens but never answers, like a bus that is stuck.
class SilentSocket {
 public:
  // The process id in the path keeps test processes running side by side apart.
  SilentSocket() : m_path("/tmp/wzk-silent-bus-" + std::to_string(getpid())) {
    m_fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", m_path.c_str());
    // A socket file left by an earlier process with the same id would make bind fail.
    unlink(m_path.c_str());
    // Nothing ever calls accept. The kernel completes a connection from the listen queue by
    // itself, so a client gets connected and then waits for an answer that doesn't come.
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_fd, 4) != 0) {
      close(m_fd);
      m_fd = -1;
    }
  }
  ~SilentSocket() {
    if (m_fd >= 0) close(m_fd);
    unlink(m_path.c_str());
  }
  bool Listening() const { return m_fd >= 0; }
  std::string Address() const { return "unix:path=" + m_path; }

 private:
  std::string m_path;
  int m_fd = -1;
};

TEST_F(LogindMockTest, RunGoesOnPromptlyWithoutTheLockWhereItCannotBeHad) {
  SilentSocket silent;
  ASSERT_TRUE(silent.Listening());
  const struct { const char* name; std::string address; } cases[] = {
      {"no bus at all", "unix:path=/nonexistent/wzk6804/bus"},
      {"a bus without logind", s_bareAddress},
      {"a bus that never answers", silent.Address()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimBus bus;
    auto loader = std::make_shared<sim::SimLoader>(0x0221);
    bus.Plug(loader);
    DeviceLink link(bus);
    ASSERT_TRUE(link.FindDevice());
    LogindSleepInhibitor inhibitor(WHO, c.address);
    testing::RecordingView view;
    UpdateRun run;
    const auto start = std::chrono::steady_clock::now();
    // Called directly first, so that the time limit is measured on the call alone and not on a
    // whole update. The 250 ms on top allow for scheduling.
    inhibitor.Hold();
    EXPECT_LT(std::chrono::steady_clock::now() - start, INHIBIT_CALL_LIMIT + 250ms);
    EXPECT_FALSE(inhibitor.Holding());
    inhibitor.Release();
    // The same inhibitor then goes through a full run, which must still verify and show just the
    // one "OK" message, with no extra one about the lock.
    EXPECT_TRUE(RunUpdate(link, CarriedFirmware(), view, run, &inhibitor).Verified());
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].caption, "OK");
    // The list comes from the mock's own bus, which none of the three addresses leads to.
    EXPECT_TRUE(Inhibitors().empty()) << "nothing reached the mock logind";
  }
}

}  // namespace
}  // namespace wzk
