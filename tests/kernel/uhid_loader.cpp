// Controllers made through the kernel's uhid driver, for the tests that run
// in a virtual machine: each one is a HID device the kernel's HID core and
// hidraw take for real, and answers as the loader does, through the
// simulated loader (the same parsing of requests and building of replies as
// every other test). Besides, it logs the udev events of the hidraw nodes.
//
// Commands, one per line on standard input:
//   create NAME loader|other|foreign [VID PID [VERSION]]
//       a controller's loader (at VERSION, default 0x0221), other firmware on
//       the controller's IDs, or a device that answers nothing (another
//       device, usually with other IDs); IDs default to the controller's
//   destroy NAME         unplugged now
//   fail NAME BLOCK      unplugged as the erase of block BLOCK arrives
//   eio NAME BLOCK       the erase of block BLOCK fails with EIO: the write
//                        that carries it fails (only where hid core sends
//                        output reports as SET_REPORT requests, as usbhid's
//                        quirk 0x40000 makes it; otherwise uhid takes writes
//                        before the device sees them)
//   fault NAME eio|pull|mute REQUEST [N [CHUNK]]
//                        one fault at one request: its write fails with EIO
//                        (the device never takes it), or the device is
//                        unplugged as it arrives, or it is taken and not
//                        answered. REQUEST: version N (the device's N-th
//                        version request, from 0), erase|write|checksum N
//                        (of block N), data N CHUNK (chunk CHUNK of block N).
//                        EIO needs writes to come as SET_REPORT requests (the
//                        usbhid quirk 0x40000 for the controller's IDs), which
//                        the device answers: "NAME writes by set-report" says
//                        so at the first one
//   burst N PREFIX KIND VID PID
//                        N devices PREFIX0..PREFIXn-1 created back to back
//   state NAME           what the loader holds: version, erases, writes, misuse
//   quit
// Every line it prints starts with the CLOCK_MONOTONIC time in microseconds:
//   T NAME created|destroyed|open|close|start|stop
//   T NAME fault eio|pull|mute REQUEST    (as the fault is made)
//   T NAME request CMD [block=N|count=N]  (CMD: version keepalive erase write checksum data)
//   T udev ACTION NODE DEVPATH            (as udev broadcast it, after its rules)
//   T NAME state version=0x.... erased=... written=... misuse=N
//   T error TEXT
#include <fcntl.h>
#include <libudev.h>
#include <linux/uhid.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <utility>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "device/report.h"
#include "sim/loader_cipher.h"
#include "sim/sim_loader.h"
#include "tests/kernel/guest_lines.h"
#include "tests/kernel/uhid_descriptor.h"

namespace {

using wzk::guest::Now;
using wzk::guest::Say;

using wzk::Report;


enum class Kind { LOADER, OTHER, FOREIGN };

struct Device {
  std::string name;
  Kind kind = Kind::FOREIGN;
  int fd = -1;  // its own /dev/uhid: one open file is one device
  std::unique_ptr<wzk::sim::SimDevice> model;
  int failAtBlock = -1;
  int eioAtBlock = -1;
  // Where the device stands in the requests it has been sent, to place a fault.
  int versionRequests = 0;
  int erasedBlock = -1;
  int chunksSinceErase = 0;
  bool saidSetReport = false;
  struct Fault {
    std::string kind;  // eio, pull, mute; empty: none
    std::string request;
    int number = -1;
    int chunk = -1;
  } fault;
};

enum class Answer { TAKEN, FAILED, PULLED };

bool Send(int fd, const uhid_event& event) {
  return write(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
}

const char* CommandName(std::optional<wzk::Command> command) {
  if (!command) return "data";
  switch (*command) {
    case wzk::CMD_VERSION_READ: return "version";
    case wzk::CMD_KEEP_ALIVE: return "keepalive";
    case wzk::CMD_ROM_ERASE: return "erase";
    case wzk::CMD_ROM_WRITE: return "write";
    case wzk::CMD_CHECKSUM_READ: return "checksum";
  }
  return "?";
}

class Devices {
 public:
  ~Devices() {
    for (auto& [name, device] : m_devices) Destroy(name);
  }

  bool Create(const std::string& name, Kind kind, std::uint16_t vendorId, std::uint16_t productId,
              std::uint32_t version) {
    if (m_devices.count(name) != 0) return Fail("a device named " + name + " exists");
    auto device = std::make_unique<Device>();
    device->name = name;
    device->kind = kind;
    const std::string path = "uhid:" + name;
    if (kind == Kind::LOADER)
      device->model = std::make_unique<wzk::sim::SimLoader>(version, path);
    else if (kind == Kind::OTHER)
      device->model = std::make_unique<wzk::sim::SimOtherFirmware>(path);
    else
      device->model = std::make_unique<wzk::sim::SimDevice>(path, vendorId, productId);
    device->model->SetRecording(false);
    device->model->SetPlugged(true);
    device->fd = open("/dev/uhid", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (device->fd < 0) return Fail(std::string("/dev/uhid: ") + std::strerror(errno));

    uhid_event event{};
    event.type = UHID_CREATE2;
    auto& create = event.u.create2;
    std::snprintf(reinterpret_cast<char*>(create.name), sizeof create.name, "wzk6804 test %s", name.c_str());
    std::snprintf(reinterpret_cast<char*>(create.phys), sizeof create.phys, "uhid-test/%s", name.c_str());
    create.rd_size = sizeof REPORT_DESCRIPTOR;
    std::memcpy(create.rd_data, REPORT_DESCRIPTOR, sizeof REPORT_DESCRIPTOR);
    create.bus = BUS_USB;
    create.vendor = vendorId;
    create.product = productId;
    create.version = 1;
    const long long at = Now();  // the plug: the moment the kernel is asked for the device
    if (!Send(device->fd, event)) {
      close(device->fd);
      return Fail("UHID_CREATE2 " + name + ": " + std::strerror(errno));
    }
    std::printf("%lld %s created\n", at, name.c_str());
    std::fflush(stdout);
    m_devices[name] = std::move(device);
    return true;
  }

  bool Destroy(const std::string& name) {
    auto it = m_devices.find(name);
    if (it == m_devices.end()) return Fail("no device named " + name);
    Device& device = *it->second;
    if (device.fd >= 0) {
      uhid_event event{};
      event.type = UHID_DESTROY;
      const long long at = Now();
      Send(device.fd, event);
      close(device.fd);
      device.fd = -1;
      device.model->SetPlugged(false);
      std::printf("%lld %s destroyed\n", at, name.c_str());
      std::fflush(stdout);
    }
    return true;
  }

  bool FailAt(const std::string& name, int block, bool eio) {
    Device* device = Find(name);
    if (!device) return Fail("no device named " + name);
    (eio ? device->eioAtBlock : device->failAtBlock) = block;
    return true;
  }

  bool SetFault(const std::string& name, Device::Fault fault) {
    Device* device = Find(name);
    if (!device) return Fail("no device named " + name);
    device->fault = std::move(fault);
    return true;
  }

  bool State(const std::string& name) {
    Device* device = Find(name);
    auto* loader = device ? dynamic_cast<wzk::sim::SimLoader*>(device->model.get()) : nullptr;
    if (!loader) return Fail("no loader named " + name);
    const auto flash = loader->Flash();
    const auto* stamp = &flash[wzk::sim::VERSION_STAMP_OFFSET];
    std::uint32_t version = 0;
    if (stamp[0] == wzk::sim::VERSION_STAMP_TAG[0] && stamp[1] == wzk::sim::VERSION_STAMP_TAG[1])
      version = static_cast<std::uint32_t>(stamp[2]) << 8 | stamp[3];
    int erasedOnce = 0, writtenOnce = 0;
    for (std::uint32_t b = 0; b < wzk::BLOCK_COUNT; ++b) {
      erasedOnce += loader->Erases(b) == 1;
      writtenOnce += loader->Programs(b) == 1;
    }
    std::ostringstream line;
    char v[16];
    std::snprintf(v, sizeof v, "0x%04X", version);
    line << name << " state version=" << v << " erased_once=" << erasedOnce
         << " written_once=" << writtenOnce << " flash_sum=" << wzk::sim::LoaderChecksum(flash)
         << " misuse=" << loader->Misuse().size();
    for (const auto& m : loader->Misuse()) line << " [" << m << "]";
    Say(line.str());
    return true;
  }

  // What a device's kernel side asked of it.
  void Serve(Device& device) {
    uhid_event event{};
    while (device.fd >= 0) {
      const ssize_t got = read(device.fd, &event, sizeof event);
      if (got < 0) {
        if (errno != EAGAIN && errno != EINTR) Fail(device.name + ": read: " + std::strerror(errno));
        return;
      }
      switch (event.type) {
        case UHID_START: Say(device.name + " start"); break;
        case UHID_STOP: Say(device.name + " stop"); break;
        case UHID_OPEN: Say(device.name + " open"); break;
        case UHID_CLOSE: Say(device.name + " close"); break;
        case UHID_OUTPUT: Output(device, event.u.output.data, event.u.output.size, false); break;
        case UHID_GET_REPORT: {
          uhid_event reply{};
          reply.type = UHID_GET_REPORT_REPLY;
          reply.u.get_report_reply.id = event.u.get_report.id;
          reply.u.get_report_reply.err = EIO;
          Send(device.fd, reply);
          break;
        }
        case UHID_SET_REPORT: {
          // A host write sent as a SET_REPORT request: the kernel holds the
          // writer until this answer, and an error here is the write's.
          if (!device.saidSetReport) Say(device.name + " writes by set-report");
          device.saidSetReport = true;
          // Feature reports the controller has none of.
          const uhid_set_report_req& request = event.u.set_report;
          const std::uint32_t id = request.id;
          const Answer answer = request.rtype == UHID_OUTPUT_REPORT ? Output(device, request.data, request.size, true)
                                                                    : Answer::FAILED;
          if (answer == Answer::PULLED) return;  // the kernel gives the writer its error itself
          uhid_event reply{};
          reply.type = UHID_SET_REPORT_REPLY;
          reply.u.set_report_reply.id = id;
          reply.u.set_report_reply.err = answer == Answer::FAILED ? EIO : 0;
          if (device.fd >= 0) Send(device.fd, reply);
          break;
        }
        default: break;
      }
    }
  }

  std::vector<pollfd> Fds() const {
    std::vector<pollfd> fds;
    for (const auto& [name, device] : m_devices)
      if (device->fd >= 0) fds.push_back({device->fd, POLLIN, 0});
    return fds;
  }

  Device* ByFd(int fd) {
    for (auto& [name, device] : m_devices)
      if (device->fd == fd) return device.get();
    return nullptr;
  }

  Device* Find(const std::string& name) {
    auto it = m_devices.find(name);
    return it == m_devices.end() ? nullptr : it->second.get();
  }

  static bool Fail(const std::string& why) {
    Say("error " + why);
    return false;
  }

 private:
  // Which request of the device's sequence this one is, as a fault names it.
  static std::pair<std::string, std::pair<int, int>> Place(Device& device, std::optional<wzk::Command> command,
                                                          const Report& request) {
    if (!command) return {"data", {device.erasedBlock, device.chunksSinceErase++}};
    switch (*command) {
      case wzk::CMD_VERSION_READ: return {"version", {device.versionRequests++, -1}};
      case wzk::CMD_ROM_ERASE:
        device.erasedBlock = static_cast<int>(wzk::RequestBlockIndex(request));
        device.chunksSinceErase = 0;
        return {"erase", {device.erasedBlock, -1}};
      case wzk::CMD_ROM_WRITE: return {"write", {device.erasedBlock, -1}};
      case wzk::CMD_CHECKSUM_READ:
        // Identification's is over the whole area; an update's is over one block.
        if (wzk::RequestBlockCount(request) != 1) return {"checksum-area", {-1, -1}};
        return {"checksum", {static_cast<int>((wzk::RequestAddress(request) - wzk::APP_AREA_START) / wzk::BLOCK_SIZE), -1}};
      case wzk::CMD_KEEP_ALIVE: return {"keepalive", {-1, -1}};
    }
    return {"?", {-1, -1}};
  }

  Answer Output(Device& device, const std::uint8_t* data, std::size_t size, bool setReport) {
    // hidraw hands the whole write over, report ID byte 0 first.
    if (size != wzk::REPORT_SIZE || data[0] != 0) {
      Fail(device.name + ": an output report of " + std::to_string(size) + " bytes");
      return Answer::FAILED;
    }
    Report request{};
    std::memcpy(request.data(), data, request.size());
    const auto command = wzk::RequestCommand(request);
    std::string line = device.name + " request " + CommandName(command);
    if (command == wzk::CMD_ROM_ERASE) line += " block=" + std::to_string(wzk::RequestBlockIndex(request));
    if (command == wzk::CMD_CHECKSUM_READ) line += " count=" + std::to_string(wzk::RequestBlockCount(request));
    Say(line);
    const bool erase = command == wzk::CMD_ROM_ERASE;
    if (erase && device.eioAtBlock >= 0 && wzk::RequestBlockIndex(request) == device.eioAtBlock) {
      Say(device.name + " failed with EIO");
      return Answer::FAILED;
    }
    if (erase && device.failAtBlock >= 0 && wzk::RequestBlockIndex(request) == device.failAtBlock) {
      Destroy(device.name);  // pulled before it answers
      return Answer::PULLED;
    }
    const auto [what, where] = Place(device, command, request);
    Device::Fault& fault = device.fault;
    if (!fault.kind.empty() && fault.request == what && fault.number == where.first &&
        (what != "data" || fault.chunk == where.second)) {
      const std::string kind = fault.kind;
      fault = {};
      Say(device.name + " fault " + kind + " " + what + " " + std::to_string(where.first) +
          (what == "data" ? " " + std::to_string(where.second) : ""));
      if (kind == "pull") {
        Destroy(device.name);
        return Answer::PULLED;
      }
      if (kind == "eio") {
        if (!setReport) Fail(device.name + ": an EIO needs writes by SET_REPORT (the usbhid quirk)");
        return Answer::FAILED;
      }
      std::vector<Report> unanswered;  // mute: taken, and its reply never sent
      device.model->Deliver(request, unanswered);
      return Answer::TAKEN;
    }
    // The simulated device answers as it does in every other test: each
    // reply it makes goes back to the kernel as an input report.
    std::vector<Report> replies;
    device.model->Deliver(request, replies);
    for (const Report& reply : replies) {
      uhid_event event{};
      event.type = UHID_INPUT2;
      event.u.input2.size = wzk::REPORT_SIZE - 1;  // no report ID on the wire
      std::memcpy(event.u.input2.data, reply.data() + 1, wzk::REPORT_SIZE - 1);
      if (!Send(device.fd, event)) Fail(device.name + ": UHID_INPUT2: " + std::strerror(errno));
    }
    return Answer::TAKEN;
  }

  std::map<std::string, std::unique_ptr<Device>> m_devices;
};

// udev's broadcasts of hidraw nodes, as a program listening for them gets them.
class UdevLog {
 public:
  UdevLog() {
    m_udev = udev_new();
    if (!m_udev) return;
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor) return;
    udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hidraw", nullptr);
    if (udev_monitor_enable_receiving(m_monitor) < 0) return;
    m_fd = udev_monitor_get_fd(m_monitor);
  }
  ~UdevLog() {
    if (m_monitor) udev_monitor_unref(m_monitor);
    if (m_udev) udev_unref(m_udev);
  }
  int Fd() const { return m_fd; }
  void Drain() {
    while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
      const char* action = udev_device_get_action(device);
      const char* node = udev_device_get_devnode(device);
      const char* path = udev_device_get_devpath(device);  // names the hid device: bus, IDs, number
      Say(std::string("udev ") + (action ? action : "?") + " " + (node ? node : "-") + " " + (path ? path : "-"));
      udev_device_unref(device);
    }
  }

 private:
  udev* m_udev = nullptr;
  udev_monitor* m_monitor = nullptr;
  int m_fd = -1;
};

Kind KindOf(const std::string& word, bool& ok) {
  ok = true;
  if (word == "loader") return Kind::LOADER;
  if (word == "other") return Kind::OTHER;
  if (word == "foreign") return Kind::FOREIGN;
  ok = false;
  return Kind::FOREIGN;
}

// One command line; false ends the program.
bool Command(Devices& devices, const std::string& line) {
  std::istringstream in(line);
  std::string verb, name;
  in >> verb;
  if (verb.empty()) return true;
  if (verb == "quit") return false;
  if (verb == "create" || verb == "burst") {
    int count = 1;
    if (verb == "burst") in >> count;
    std::string kindWord;
    in >> name >> kindWord;
    bool ok = false;
    const Kind kind = KindOf(kindWord, ok);
    // Optional, in hexadecimal; a failed extraction would write 0, so each is taken as a word.
    unsigned long numbers[3] = {wzk::VENDOR_ID, wzk::PRODUCT_ID, 0x0221};
    for (unsigned long& number : numbers) {
      std::string word;
      if (!(in >> word)) break;
      number = std::stoul(word, nullptr, 16);
    }
    const unsigned long vendorId = numbers[0], productId = numbers[1], version = numbers[2];
    if (!ok || name.empty()) return Devices::Fail("usage: " + line), true;
    for (int i = 0; i < count; ++i)
      devices.Create(verb == "burst" ? name + std::to_string(i) : name, kind, static_cast<std::uint16_t>(vendorId),
                     static_cast<std::uint16_t>(productId), static_cast<std::uint32_t>(version));
  } else if (verb == "destroy") {
    in >> name;
    devices.Destroy(name);
  } else if (verb == "fail" || verb == "eio") {
    int block = -1;
    in >> name >> block;
    devices.FailAt(name, block, verb == "eio");
  } else if (verb == "fault") {
    Device::Fault fault;
    in >> name >> fault.kind >> fault.request;
    // Taken as words: a failed extraction into an int would write 0.
    std::string number, chunk;
    if (in >> number) fault.number = std::stoi(number);
    if (in >> chunk) fault.chunk = std::stoi(chunk);
    if (fault.kind != "eio" && fault.kind != "pull" && fault.kind != "mute")
      return Devices::Fail("usage: " + line), true;
    devices.SetFault(name, fault);
  } else if (verb == "state") {
    in >> name;
    devices.State(name);
  } else {
    Devices::Fail("unknown command: " + line);
  }
  return true;
}

}  // namespace

int main() {
  Devices devices;
  UdevLog udevLog;
  Say(std::string("ready udev=") + (udevLog.Fd() >= 0 ? "yes" : "no"));
  std::string pending;
  for (;;) {
    std::vector<pollfd> fds = devices.Fds();
    fds.push_back({STDIN_FILENO, POLLIN, 0});
    if (udevLog.Fd() >= 0) fds.push_back({udevLog.Fd(), POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    for (const pollfd& p : fds) {
      if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      if (p.fd == STDIN_FILENO) {
        char buffer[4096];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) return 0;  // the test has gone: every device goes with it
        pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
          const std::string line = pending.substr(0, end);
          pending.erase(0, end + 1);
          if (!Command(devices, line)) return 0;
        }
      } else if (p.fd == udevLog.Fd()) {
        udevLog.Drain();
      } else if (Device* device = devices.ByFd(p.fd)) {
        devices.Serve(*device);
      }
    }
  }
}
