// The port contract (tests/hid_port_contract.cpp) on the hidapi port through
// the real kernel: the far end is a uhid device, the port a hidraw node that
// hidapi opens. Runs in the QEMU guest, as root, where /dev/uhid is.

#include <fcntl.h>
#include <hidapi.h>
#include <linux/uhid.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "device/hid_port_hidapi.h"
#include "support/hid_port_contract.h"
#include "tests/kernel/uhid_descriptor.h"

namespace wzk::testing {
namespace {

// A test ID of pid.codes, so that no program that looks for the controller
// takes this device; hid-generic serves it.
constexpr std::uint16_t CONTRACT_VID = 0x1209, CONTRACT_PID = 0x0003;

bool SendEvent(int fd, const uhid_event& event) {
  return write(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
}

class UhidRig : public PortRig {
 public:
  UhidRig() {
    m_fd = open("/dev/uhid", O_RDWR | O_CLOEXEC);
    if (m_fd < 0) return;
    uhid_event event{};
    event.type = UHID_CREATE2;
    auto& create = event.u.create2;
    std::snprintf(reinterpret_cast<char*>(create.name), sizeof create.name, "wzk6804 port contract");
    create.rd_size = sizeof REPORT_DESCRIPTOR;
    std::memcpy(create.rd_data, REPORT_DESCRIPTOR, sizeof REPORT_DESCRIPTOR);
    create.bus = BUS_USB;
    create.vendor = CONTRACT_VID;
    create.product = CONTRACT_PID;
    if (!SendEvent(m_fd, event)) return;
    m_reader = std::thread([this] { Serve(); });
    // The node comes once the kernel has added the device (devtmpfs makes it).
    for (int tries = 0; tries < 200 && !m_port; ++tries) {
      if (hid_device_info* list = hid_enumerate(CONTRACT_VID, CONTRACT_PID)) {
        if (hid_device* device = hid_open_path(list->path))
          m_port = std::make_unique<HidapiHidPort>(device, UsbIds{CONTRACT_VID, CONTRACT_PID});
        hid_free_enumeration(list);
      }
      if (!m_port) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~UhidRig() override {
    m_port.reset();
    Pull();
    m_stop = true;
    if (m_reader.joinable()) m_reader.join();
    if (m_fd >= 0) close(m_fd);
  }
  bool Ready() const { return m_port != nullptr; }

  HidPort& Port() override { return *m_port; }
  // The guest's kernel drops an input report shorter than its descriptor
  // says before hidraw sees it (a read waits on, and times out): short reads
  // reach hidapi's port only from elsewhere, and HidapiReadResult's table
  // covers them.
  bool SendsShortReports() const override { return false; }
  void Send(const Report& report, std::size_t dataLength) override {
    uhid_event event{};
    event.type = UHID_INPUT2;
    event.u.input2.size = static_cast<std::uint16_t>(dataLength);  // no report ID on the wire
    std::memcpy(event.u.input2.data, report.data() + 1, dataLength);
    EXPECT_TRUE(SendEvent(m_fd, event)) << std::strerror(errno);
  }
  std::optional<Report> Received() override {
    std::unique_lock lock(m_mutex);
    if (!m_received.wait_for(lock, std::chrono::seconds(1), [&] { return !m_outputs.empty(); })) return std::nullopt;
    const Report report = m_outputs.front();
    m_outputs.pop_front();
    return report;
  }
  void Pull() override {
    if (m_pulled.exchange(true) || m_fd < 0) return;
    uhid_event event{};
    event.type = UHID_DESTROY;
    SendEvent(m_fd, event);
  }

 private:
  // What the kernel hands the device: the output reports are kept, with the
  // report ID byte first as hidraw passes it on.
  void Serve() {
    while (!m_stop) {
      pollfd p{m_fd, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      uhid_event event{};
      if (read(m_fd, &event, sizeof event) <= 0) continue;
      if (event.type != UHID_OUTPUT) continue;
      Report report{};
      if (event.u.output.size != report.size()) {
        ADD_FAILURE() << "an output report of " << event.u.output.size << " bytes";
        continue;
      }
      std::memcpy(report.data(), event.u.output.data, report.size());
      {
        std::lock_guard lock(m_mutex);
        m_outputs.push_back(report);
      }
      m_received.notify_all();
    }
  }

  int m_fd = -1;
  std::unique_ptr<HidPort> m_port;
  std::thread m_reader;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_pulled{false};
  std::mutex m_mutex;
  std::condition_variable m_received;
  std::deque<Report> m_outputs;
};

std::unique_ptr<PortRig> MakeUhidRig() {
  auto rig = std::make_unique<UhidRig>();
  if (!rig->Ready()) return nullptr;
  return rig;
}

INSTANTIATE_TEST_SUITE_P(Hidraw, HidPortContract, ::testing::Values(RigMaker{"hidapi", MakeUhidRig}), ContractName);

}  // namespace
}  // namespace wzk::testing
