// The port contract on the page's own WebHID port, in a browser: the port
// (device/hid_bus_web.cpp with its script half, device/hid_bus_web.js) opens
// a stand-in navigator.hid device (web/tests/fake-hid.js) that answers
// nothing by itself; the rig has it send what the cases ask and reads back
// what it got. Built twice: the suite on the page's main thread, as the
// updater page's UI thread calls the port, and on a worker, as the monitor
// does (its calls carried to the main thread). web/tests/port-contract.mjs
// runs both in chromium.

#include <emscripten.h>

#include <cstdio>
#include <mutex>
#include <thread>

#include "device/hid_bus_web.h"
#include "device/web_wait.h"
#include "support/hid_port_contract.h"

extern "C" {
// tests/web/contract_rig.js, run on the main thread.
void wzk_rig_plug();
void wzk_rig_send(const std::uint8_t* report, int dataLength);  // delivered later, as the browser does
int wzk_rig_received(int index, std::uint8_t* report);  // data bytes of the index-th report the device got, or -1
void wzk_rig_pull();
void wzk_rig_done(int failed);
}

namespace wzk::testing {
namespace {

// Counts the reports the stand-in device handed to the page, as it does.
class Deliveries {
 public:
  void Count() {
    {
      std::lock_guard lock(m_mutex);
      ++m_count;
    }
    m_delivered.NotifyAll();
  }
  int Seen() {
    std::lock_guard lock(m_mutex);
    return m_count;
  }
  bool AwaitAfter(int seen, std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    return m_delivered.Wait(lock, std::chrono::steady_clock::now() + limit, [&] { return m_count > seen; });
  }

 private:
  std::mutex m_mutex;
  web::WaitPoint m_delivered;
  int m_count = 0;
};

Deliveries& Delivered() {
  static Deliveries deliveries;
  return deliveries;
}

class WebRig : public PortRig {
 public:
  // Plugs a fresh device and opens it as the page does: a search of the
  // granted devices and an open of the first that matches.
  bool Open() {
    wzk_rig_plug();
    m_port = m_bus.OpenFirst(VENDOR_ID, PRODUCT_ID);
    return m_port != nullptr;
  }
  ~WebRig() override {
    m_port.reset();
    if (!m_pulled) wzk_rig_pull();
  }
  HidPort& Port() override { return *m_port; }
  // WebHID hands the page the device's report as it came, of whatever length.
  // Returns once the page had it (on the main thread the case's own sleep
  // would hold the browser's tasks up).
  void Send(const Report& report, std::size_t dataLength) override {
    const int seen = Delivered().Seen();
    wzk_rig_send(report.data(), static_cast<int>(dataLength));
    EXPECT_TRUE(Delivered().AwaitAfter(seen, std::chrono::seconds(1))) << "the stand-in device sent nothing";
  }
  std::optional<Report> Received() override {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    do {
      Report report{};
      const int length = wzk_rig_received(m_seen, report.data());
      if (length >= 0) {
        ++m_seen;
        EXPECT_EQ(length, static_cast<int>(REPORT_SIZE - 1)) << "a report of " << length << " bytes went out";
        return report;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < until);
    return std::nullopt;
  }
  void Pull() override {
    wzk_rig_pull();
    m_pulled = true;
  }
  // sendReport takes the whole buffer or fails: nothing the page can reach
  // takes a report in part, so that case has no far end here.

 private:
  WebHidBus m_bus;
  std::unique_ptr<HidPort> m_port;
  int m_seen = 0;
  bool m_pulled = false;
};

std::unique_ptr<PortRig> MakeWebRig() {
  auto rig = std::make_unique<WebRig>();
  if (!rig->Open()) return nullptr;
  return rig;
}

INSTANTIATE_TEST_SUITE_P(WebHid, HidPortContract, ::testing::Values(RigMaker{"webhid", MakeWebRig}), ContractName);

int RunAll() {
  const int failed = RUN_ALL_TESTS();
  std::fflush(stdout);
  wzk_rig_done(failed);
  return failed;
}

}  // namespace
}  // namespace wzk::testing

extern "C" EMSCRIPTEN_KEEPALIVE void wzk_rig_delivered() { wzk::testing::Delivered().Count(); }

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
#ifdef WZK_CONTRACT_ON_MAIN_THREAD
  wzk::web::StartOnMainThread(wzk::testing::RunAll);
  return 0;
#else
  return wzk::testing::RunAll();
#endif
}
