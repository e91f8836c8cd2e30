// WindowsHidPort against a stand-in made of Windows' own objects: the server
// end of a message-mode named pipe plays the controller, one pipe message per
// report, and the port opens the client end by its path as it would a HID path.
// What every port keeps is the contract's (tests/hid_port_contract.cpp), run
// here on the pipe; what follows it is the Windows port's own: its write
// limit, its handle, its attributes, and how the system's results read.

#include "device/hid_port_windows.h"

#include "support/hid_port_contract.h"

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

using testing::CONTRACT_LIMIT;
using testing::CONTRACT_SLACK;
using testing::CONTRACT_TICK;
using testing::HidPortContract;
using testing::Numbered;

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
    m_port = WindowsHidPort::Open(m_path, CONTRACT_LIMIT);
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

// The contract's rig: the pipe's server end is the controller.
class PipeRig : public testing::PortRig {
 public:
  PipeRig() {
    m_path = UniquePipePath();
    m_server = CreateNamedPipeA(m_path.c_str(), PIPE_ACCESS_DUPLEX,
                                PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    if (m_server == INVALID_HANDLE_VALUE) return;
    m_port = WindowsHidPort::Open(m_path, CONTRACT_LIMIT);
    if (m_port && !ConnectNamedPipe(m_server, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) m_port.reset();
  }
  ~PipeRig() override {
    m_port.reset();
    if (m_server != INVALID_HANDLE_VALUE) CloseHandle(m_server);
  }
  bool Ready() const { return m_port != nullptr; }
  HidPort& Port() override { return *m_port; }
  // One message: the report ID and `dataLength` bytes, as the HID driver
  // hands a report to ReadFile.
  void Send(const Report& report, std::size_t dataLength) override {
    DWORD written = 0;
    const auto size = static_cast<DWORD>(1 + dataLength);
    EXPECT_TRUE(WriteFile(m_server, report.data(), size, &written, nullptr)) << GetLastError();
    EXPECT_EQ(written, size);
  }
  std::optional<Report> Received() override {
    for (int waited = 0; waited < 1000; waited += 10) {
      DWORD pending = 0;
      if (!PeekNamedPipe(m_server, nullptr, 0, nullptr, &pending, nullptr)) return std::nullopt;
      if (pending > 0) {
        std::vector<std::uint8_t> bytes(256);
        DWORD count = 0;
        if (!ReadFile(m_server, bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr)) return std::nullopt;
        Report report{};
        if (count != report.size()) return std::nullopt;
        std::copy(bytes.begin(), bytes.begin() + count, report.begin());
        return report;
      }
      Sleep(10);
    }
    return std::nullopt;
  }
  void Pull() override { DisconnectNamedPipe(m_server); }

 private:
  std::string m_path;
  HANDLE m_server = INVALID_HANDLE_VALUE;
  std::unique_ptr<WindowsHidPort> m_port;
};

std::unique_ptr<testing::PortRig> MakePipeRig() {
  auto rig = std::make_unique<PipeRig>();
  if (!rig->Ready()) return nullptr;
  return rig;
}

INSTANTIATE_TEST_SUITE_P(Pipe, HidPortContract, ::testing::Values(testing::RigMaker{"pipe", MakePipeRig}),
                         testing::ContractName);

TEST_F(PipePortTest, WriteThatCannotGoOutFailsWithinItsLimitAndIsWithdrawn) {
  // Nobody reads the pipe: writes go into its buffer until it is full, and the
  // first one that finds it full has to wait.
  int accepted = 0;
  std::chrono::steady_clock::duration failedAfter{};
  for (;; ++accepted) {
    ASSERT_LT(accepted, 10000) << "the pipe never filled up";
    const auto start = std::chrono::steady_clock::now();
    const TransferResult result = m_port->Write(Numbered(static_cast<std::uint8_t>(accepted)));
    if (!result.Done()) {
      failedAfter = std::chrono::steady_clock::now() - start;
      EXPECT_EQ(result.status, TransferStatus::TIMED_OUT) << CauseText(result);
      break;
    }
  }
  EXPECT_GE(failedAfter, CONTRACT_LIMIT - CONTRACT_TICK);
  EXPECT_LT(failedAfter, CONTRACT_LIMIT + CONTRACT_SLACK);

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

// How a transfer's end reads, the system's codes and texts included: fewer
// bytes than a report is short, as on every port.
TEST(WindowsHidPortTest, EachEndOfATransferHasItsCause) {
  const struct {
    const char* name;
    bool completed;
    unsigned long count;
    DWORD error;
    bool cancelled;
    TransferStatus status;
  } cases[] = {
      {"a whole report", true, REPORT_SIZE, 0, false, TransferStatus::DONE},
      {"a report taken in part", true, 40, 0, false, TransferStatus::SHORT},
      {"a short report read", true, 11, 0, false, TransferStatus::SHORT},
      {"cancelled at the limit", false, 0, ERROR_OPERATION_ABORTED, true, TransferStatus::TIMED_OUT},
      {"aborted by someone else", false, 0, ERROR_OPERATION_ABORTED, false, TransferStatus::IO_ERROR},
      {"a pulled controller", false, 0, ERROR_DEVICE_NOT_CONNECTED, false, TransferStatus::GONE},
      {"refused", false, 0, ERROR_ACCESS_DENIED, false, TransferStatus::REFUSED},
      {"stalled", false, 0, ERROR_GEN_FAILURE, false, TransferStatus::REFUSED},
      {"a data error", false, 0, ERROR_CRC, false, TransferStatus::IO_ERROR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TransferResult result = CompletedTransfer(c.completed, c.count, c.error, c.cancelled);
    EXPECT_EQ(result.status, c.status) << CauseText(result);
    if (c.status == TransferStatus::SHORT) {
      EXPECT_EQ(CauseText(result), "short (" + std::to_string(c.count) + " of 65 bytes)");
    }
    if (c.status == TransferStatus::IO_ERROR || c.status == TransferStatus::REFUSED) {
      // The system's code, and its own words for it.
      EXPECT_EQ(result.code, static_cast<long>(c.error));
      EXPECT_FALSE(result.text.empty());
      EXPECT_NE(CauseText(result).find(std::to_string(c.error) + " ("), std::string::npos) << CauseText(result);
    }
  }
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
