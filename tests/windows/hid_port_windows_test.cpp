// WindowsHidPort against a stand-in made of Windows' own objects: the server
// end of a message-mode named pipe plays the controller, one pipe message per
// report, and the port opens the client end by its path as it would a HID path.

#include "device/hid_port_windows.h"

#include "device/device_link.h"
#include "device/hid_bus_windows.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace wzk {
namespace {

// Short enough that the timeout cases cost little, long enough that a loaded
// CI machine running Wine still delivers a waiting message within it.
constexpr std::chrono::milliseconds TEST_LIMIT{200};
// What a timed-out transfer may overrun its limit by under Wine on a busy machine.
constexpr std::chrono::milliseconds TIMEOUT_SLACK{1000};
// What it may end early by: a timed wait can come back up to a timer tick
// (15.6 ms on Windows) before the time asked for.
constexpr std::chrono::milliseconds TIMER_TICK{20};

Report Numbered(std::uint8_t first) {
  Report report{};
  for (std::size_t i = 1; i < report.size(); ++i) {
    report[i] = static_cast<std::uint8_t>(first + i);
  }
  return report;  // byte 0, the report ID, stays 0
}

std::string UniquePipePath() {
  static std::atomic<unsigned> counter{0};
  return "\\\\.\\pipe\\wzk-hid-port-test-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(counter++);
}

class PipePortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_path = UniquePipePath();
    m_server = CreateNamedPipeA(m_path.c_str(), PIPE_ACCESS_DUPLEX,
                                PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                                4096, 4096, 0, nullptr);
    ASSERT_NE(m_server, INVALID_HANDLE_VALUE) << GetLastError();
    m_port = WindowsHidPort::Open(m_path, TEST_LIMIT);
    ASSERT_NE(m_port, nullptr) << GetLastError();
    if (!ConnectNamedPipe(m_server, nullptr)) {
      ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_CONNECTED));
    }
  }
  void TearDown() override {
    m_port.reset();
    if (m_server != INVALID_HANDLE_VALUE) CloseHandle(m_server);
  }

  // The controller sends one message of the given bytes.
  void ServerSends(const std::vector<std::uint8_t>& bytes) {
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(m_server, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                          nullptr))
        << GetLastError();
    ASSERT_EQ(written, bytes.size());
  }
  void ServerSends(const Report& report) {
    ServerSends(std::vector<std::uint8_t>(report.begin(), report.end()));
  }
  // The next message the controller received; empty when none could be read.
  std::vector<std::uint8_t> ServerReceives() {
    std::vector<std::uint8_t> bytes(256);
    DWORD count = 0;
    if (!ReadFile(m_server, bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr)) {
      return {};
    }
    bytes.resize(count);
    return bytes;
  }

  std::string m_path;
  HANDLE m_server = INVALID_HANDLE_VALUE;
  std::unique_ptr<WindowsHidPort> m_port;
};

TEST_F(PipePortTest, WriteSendsTheWholeReportInOneTransfer) {
  const Report report = Numbered(0x40);
  ASSERT_TRUE(m_port->Write(report));
  const std::vector<std::uint8_t> received = ServerReceives();
  EXPECT_EQ(received, std::vector<std::uint8_t>(report.begin(), report.end()));
}

TEST_F(PipePortTest, ReadDeliversOneWholeReport) {
  const Report sent = Numbered(0x80);
  ServerSends(sent);
  Report report{};
  ASSERT_TRUE(m_port->Read(report, TEST_LIMIT));
  EXPECT_EQ(report, sent);
}

TEST_F(PipePortTest, ReadsAndWritesAlternate) {
  for (std::uint8_t round = 0; round < 3; ++round) {
    const Report request = Numbered(round);
    ASSERT_TRUE(m_port->Write(request));
    ASSERT_EQ(ServerReceives(), std::vector<std::uint8_t>(request.begin(), request.end()));
    const Report reply = Numbered(static_cast<std::uint8_t>(0xF0 + round));
    ServerSends(reply);
    Report report{};
    ASSERT_TRUE(m_port->Read(report, TEST_LIMIT));
    EXPECT_EQ(report, reply);
  }
}

TEST_F(PipePortTest, ReadThatTimesOutFailsWithinItsLimitAndLeavesNothingBehind) {
  const Report previous = Numbered(0x11);
  Report report = previous;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(m_port->Read(report, TEST_LIMIT));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, TEST_LIMIT - TIMER_TICK);
  EXPECT_LT(elapsed, TEST_LIMIT + TIMEOUT_SLACK);
  EXPECT_EQ(report, previous);

  // A reply that comes after the timeout is for the next read: the cancelled
  // read must neither have taken it nor write anywhere once it arrives.
  const Report late = Numbered(0x22);
  ServerSends(late);
  Sleep(50);
  EXPECT_EQ(report, previous);
  ASSERT_TRUE(m_port->Read(report, TEST_LIMIT));
  EXPECT_EQ(report, late);
}

// Each read waits as long as its own limit says; 0 takes only a report that
// is already there.
TEST_F(PipePortTest, EachReadWaitsAtMostItsOwnLimit) {
  const struct {
    const char* name;
    std::chrono::milliseconds limit;
    bool queued;  // a report is there before the read
  } cases[] = {{"0 ms, one queued", std::chrono::milliseconds(0), true},
               {"0 ms, none", std::chrono::milliseconds(0), false},
               {"half the test limit, none", TEST_LIMIT / 2, false},
               {"twice the test limit, none", TEST_LIMIT * 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.queued) ServerSends(Numbered(0x70));
    Report report = Numbered(0x01);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_port->Read(report, c.limit), c.queued);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(report, c.queued ? Numbered(0x70) : Numbered(0x01));
    if (!c.queued) {
      EXPECT_GE(elapsed, c.limit - std::min(c.limit, TIMER_TICK));
    }
    EXPECT_LT(elapsed, c.limit + TIMEOUT_SLACK);
  }
  // The cancelled reads left nothing behind.
  ServerSends(Numbered(0x71));
  Report report{};
  ASSERT_TRUE(m_port->Read(report, std::chrono::milliseconds(0)));
  EXPECT_EQ(report, Numbered(0x71));
}

// Replies that came after a read gave up are thrown away by the link above
// the port, waiting at most one read limit for the first; what the
// controller sends afterwards is read.
TEST_F(PipePortTest, LateRepliesAreDroppedAndTheNextReplyIsRead) {
  const struct {
    const char* name;
    int queued;   // reports already there
    bool during;  // one more comes while the drop waits
    int dropped;
  } cases[] = {{"none comes", 0, false, 0}, {"one comes while it waits", 0, true, 1},
               {"three were queued", 3, false, 3}};
  WindowsHidBus bus;  // never searched: the link holds this test's port
  DeviceLink link(bus);
  link.Adopt(m_path, std::move(m_port));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < c.queued; ++i) ServerSends(Numbered(static_cast<std::uint8_t>(10 + i)));
    std::thread late;
    if (c.during) {
      late = std::thread([&] {
        std::this_thread::sleep_for(TEST_LIMIT / 4);
        ServerSends(Numbered(20));
      });
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(link.DropLateReplies(TEST_LIMIT), c.dropped);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (late.joinable()) late.join();
    if (c.dropped == 0) {
      EXPECT_GE(elapsed, TEST_LIMIT - TIMER_TICK) << "waited a read limit for a late reply";
    }
    EXPECT_LT(elapsed, TEST_LIMIT + TIMEOUT_SLACK);

    ServerSends(Numbered(99));
    ASSERT_TRUE(link.ReadReport(TEST_LIMIT));
    EXPECT_EQ(link.Input(), Numbered(99)) << "the reply sent after the drop";
  }
}

TEST_F(PipePortTest, WriteThatCannotGoOutFailsWithinItsLimitAndIsWithdrawn) {
  // Nobody reads the pipe: writes go into its buffer until it is full, and the
  // first one that finds it full has to wait.
  int accepted = 0;
  std::chrono::steady_clock::duration failedAfter{};
  for (;; ++accepted) {
    ASSERT_LT(accepted, 10000) << "the pipe never filled up";
    const auto start = std::chrono::steady_clock::now();
    if (!m_port->Write(Numbered(static_cast<std::uint8_t>(accepted)))) {
      failedAfter = std::chrono::steady_clock::now() - start;
      break;
    }
  }
  EXPECT_GE(failedAfter, TEST_LIMIT - TIMER_TICK);
  EXPECT_LT(failedAfter, TEST_LIMIT + TIMEOUT_SLACK);

  // The controller gets every accepted report, in order, and not the cancelled one.
  for (int i = 0; i < accepted; ++i) {
    const Report expected = Numbered(static_cast<std::uint8_t>(i));
    ASSERT_EQ(ServerReceives(), std::vector<std::uint8_t>(expected.begin(), expected.end()))
        << "report " << i;
  }
  DWORD pending = 0;
  ASSERT_TRUE(PeekNamedPipe(m_server, nullptr, 0, nullptr, &pending, nullptr));
  EXPECT_EQ(pending, 0u);
}

TEST_F(PipePortTest, ReadFailsOnceTheControllerIsGone) {
  DisconnectNamedPipe(m_server);
  Report report = Numbered(0x33);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(m_port->Read(report, TEST_LIMIT));
  EXPECT_LT(std::chrono::steady_clock::now() - start, TEST_LIMIT + TIMEOUT_SLACK);
  EXPECT_EQ(report, Numbered(0x33));
}

TEST_F(PipePortTest, WriteFailsOnceTheControllerIsGone) {
  DisconnectNamedPipe(m_server);
  EXPECT_FALSE(m_port->Write(Numbered(0x44)));
}

// A message shorter than one report is not a report: the read fails and the
// caller's report keeps what it held. (Longer ones are left out: Wine, unlike
// Windows, reports a read that truncates a message as a success.)
class PipePortLengthTest : public PipePortTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(PipePortLengthTest, MessageOfAnotherLengthIsNoReport) {
  ServerSends(std::vector<std::uint8_t>(GetParam(), 0x5A));
  const Report previous = Numbered(0x66);
  Report report = previous;
  EXPECT_FALSE(m_port->Read(report, TEST_LIMIT));
  EXPECT_EQ(report, previous);
}

INSTANTIATE_TEST_SUITE_P(Lengths, PipePortLengthTest,
                         ::testing::Values(1, 2, REPORT_SIZE - 1));

TEST_F(PipePortTest, DestroyingThePortClosesItsHandle) {
  m_port.reset();
  // With the client end closed the server sees a broken pipe.
  char byte = 0;
  DWORD count = 0;
  EXPECT_FALSE(ReadFile(m_server, &byte, 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
}

TEST_F(PipePortTest, AttributesOfSomethingThatIsNoHidDeviceCannotBeRead) {
  std::uint16_t vendorId = 0x1234;
  std::uint16_t productId = 0x5678;
  EXPECT_FALSE(m_port->GetAttributes(vendorId, productId));
}

TEST(WindowsHidPortTest, PathThatDoesNotExistDoesNotOpen) {
  EXPECT_EQ(WindowsHidPort::Open("\\\\.\\pipe\\wzk-no-such-pipe"), nullptr);
  EXPECT_EQ(WindowsHidPort::Open("\\\\?\\hid#vid_0079&pid_1836#0#{no-such-interface}"), nullptr);
}

TEST(WindowsHidPortTest, WriteLimitDefaultsToTheWriteLimit) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);  // any handle; the port closes it
  ASSERT_NE(event, nullptr);
  const WindowsHidPort port(event);
  EXPECT_EQ(port.WriteLimit(), WRITE_LIMIT);
}

}  // namespace
}  // namespace wzk
