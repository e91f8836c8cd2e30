// The port contract on the simulated bus: the port the tests, demos and
// benchmarks all go through.

#include <thread>

#include "sim/sim_bus.h"
#include "support/hid_port_contract.h"

namespace wzk::testing {
namespace {

// A device that answers nothing by itself: the rig says what it sends.
class FarEnd : public sim::SimDevice {
 public:
  FarEnd() : SimDevice("sim:contract", VENDOR_ID, PRODUCT_ID) {}
  void Send(const Report& report) {
    auto lock = Lock();
    QueueReply(report);
  }
};

class SimRig : public PortRig {
 public:
  SimRig() : m_device(std::make_shared<FarEnd>()) {
    m_bus.Plug(m_device);
    m_port = m_bus.Open(m_device->Path());
  }
  HidPort& Port() override { return *m_port; }
  // The simulated bus carries whole reports only.
  void Send(const Report& report, std::size_t) override { m_device->Send(report); }
  std::optional<Report> Received() override {
    const auto transfers = m_device->Transfers();
    for (; m_seen < transfers.size(); ++m_seen) {
      if (transfers[m_seen].kind == sim::Transfer::WRITE && transfers[m_seen].ok) return transfers[m_seen++].report;
    }
    return std::nullopt;
  }
  void Pull() override { m_bus.Unplug(*m_device); }
  bool SendsShortReports() const override { return false; }
  bool TakeNextWriteInPart(std::size_t bytes) override {
    m_device->SetFaults({.failWrites = {1}, .writeFailure = TransferResult::Of(TransferStatus::SHORT, static_cast<long>(bytes))});
    return true;
  }

 private:
  sim::SimBus m_bus;
  std::shared_ptr<FarEnd> m_device;
  std::unique_ptr<HidPort> m_port;
  std::size_t m_seen = 0;
};

INSTANTIATE_TEST_SUITE_P(Sim, HidPortContract,
                         ::testing::Values(RigMaker{"sim", [] { return std::make_unique<SimRig>(); }}), ContractName);

}  // namespace
}  // namespace wzk::testing
