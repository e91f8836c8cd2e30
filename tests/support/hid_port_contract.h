#pragma once
// What every HidPort promises, as one suite run against each implementation
// this machine can run: a rig holds the port and plays the controller at its
// far end (the simulated device, a named pipe under Wine, a uhid device under
// the real kernel's hidraw). An implementation's test file makes its rig and
// instantiates the suite:
//
//   INSTANTIATE_TEST_SUITE_P(Pipe, HidPortContract, testing::Values(RigMaker{"pipe", MakePipeRig}),
//                            ContractName);

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "device/hid_bus.h"

namespace wzk::testing {

class PortRig {
 public:
  virtual ~PortRig() = default;
  virtual HidPort& Port() = 0;
  // The controller sends an input report: bytes 1-`dataLength` of `report`
  // (64, all of them, is a whole report; fewer a short one).
  virtual void Send(const Report& report, std::size_t dataLength = REPORT_SIZE - 1) = 0;
  // The next output report the controller got, all 65 bytes with the report
  // ID first; nullopt when none came within a second.
  virtual std::optional<Report> Received() = 0;
  // The controller is pulled out; the port stays open, as a program's does.
  virtual void Pull() = 0;
  // Whether the far end can send a report shorter than a whole one.
  virtual bool SendsShortReports() const { return true; }
  // Has the next write taken only `bytes` of the report; false where nothing
  // at the far end can (a write there goes out whole or fails).
  virtual bool TakeNextWriteInPart(std::size_t bytes) {
    static_cast<void>(bytes);
    return false;
  }
};

struct RigMaker {
  const char* name;
  std::function<std::unique_ptr<PortRig>()> make;
};

inline void PrintTo(const RigMaker& maker, std::ostream* out) { *out << maker.name; }

// Names each instance after its rig in the test output.
inline std::string ContractName(const ::testing::TestParamInfo<RigMaker>& info) { return info.param.name; }

class HidPortContract : public ::testing::TestWithParam<RigMaker> {
 protected:
  void SetUp() override {
    m_rig = GetParam().make();
    ASSERT_NE(m_rig, nullptr);
  }
  void TearDown() override { m_rig.reset(); }
  PortRig& Rig() { return *m_rig; }
  HidPort& Port() { return m_rig->Port(); }

 private:
  std::unique_ptr<PortRig> m_rig;
};

// Short enough that the timeout cases cost little, long enough that a loaded
// machine (Wine, an emulated guest) still delivers a waiting report within it.
inline constexpr std::chrono::milliseconds CONTRACT_LIMIT{200};
// What a timed-out transfer may overrun its limit by on a busy machine.
inline constexpr std::chrono::milliseconds CONTRACT_SLACK{1000};
// What it may end early by: a timed wait can come back up to a timer tick
// (15.6 ms on Windows) before the time asked for.
inline constexpr std::chrono::milliseconds CONTRACT_TICK{20};

// A report whose every byte after the ID tells it apart: first + i at byte i.
inline Report Numbered(std::uint8_t first) {
  Report report{};
  for (std::size_t i = 1; i < report.size(); ++i) report[i] = static_cast<std::uint8_t>(first + i);
  return report;  // byte 0, the report ID, stays 0
}

}  // namespace wzk::testing
