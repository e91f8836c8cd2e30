#include "system/sleep_inhibitor_linux.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace wzk {
namespace {

// Owns one bus connection for the length of one call.
class Bus {
 public:
  explicit Bus(const std::string& address) {
    if (address.empty()) {
      if (sd_bus_open_system(&m_bus) < 0) m_bus = nullptr;
      return;
    }
    if (sd_bus_new(&m_bus) < 0) {
      m_bus = nullptr;
      return;
    }
    if (sd_bus_set_address(m_bus, address.c_str()) < 0 || sd_bus_set_bus_client(m_bus, 1) < 0 ||
        sd_bus_start(m_bus) < 0) {
      m_bus = sd_bus_close_unref(m_bus);
    }
  }
  // Closed without a flush: a flush waits, without our limit, for a bus
  // that never finished its greeting. The call is out or given up by then.
  ~Bus() {
    if (m_bus) sd_bus_close_unref(m_bus);
  }
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;
  sd_bus* Get() const { return m_bus; }

 private:
  sd_bus* m_bus = nullptr;
};

// Where the answer to the call lands.
struct Answer {
  bool done = false;
  int lock = -1;
};

int OnAnswer(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  auto& answer = *static_cast<Answer*>(userdata);
  answer.done = true;
  int fd = -1;
  // No logind, or it refused: an error reply, and the run goes on without the lock.
  if (!sd_bus_message_is_method_error(reply, nullptr) && sd_bus_message_read(reply, "h", &fd) >= 0 &&
      fd >= 0) {
    // The reply owns the descriptor it carries: keep a copy of our own.
    answer.lock = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  }
  return 0;
}

}  // namespace

LogindSleepInhibitor::LogindSleepInhibitor(std::string who, std::string busAddress)
    : m_who(std::move(who)), m_busAddress(std::move(busAddress)) {}

LogindSleepInhibitor::~LogindSleepInhibitor() { Release(); }

void LogindSleepInhibitor::Hold() {
  if (m_lock >= 0) return;
  const auto deadline = std::chrono::steady_clock::now() + INHIBIT_CALL_LIMIT;
  Bus bus(m_busAddress);
  if (!bus.Get()) return;  // no system bus: the run goes on
  sd_bus_message* call = nullptr;
  sd_bus_slot* slot = nullptr;
  Answer answer;
  const auto limit = std::chrono::duration_cast<std::chrono::microseconds>(INHIBIT_CALL_LIMIT);
  if (sd_bus_message_new_method_call(bus.Get(), &call, "org.freedesktop.login1",
                                     "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                     "Inhibit") >= 0 &&
      sd_bus_message_append(call, "ssss", INHIBIT_WHAT, m_who.c_str(), Tr(INHIBIT_WHY), "block") >= 0 &&
      sd_bus_call_async(bus.Get(), &slot, call, OnAnswer, &answer,
                        static_cast<std::uint64_t>(limit.count())) >= 0) {
    // Driven here, with the deadline of our own: sd_bus_call would wait
    // without a limit for a bus that never finishes its greeting.
    while (!answer.done) {
      const int processed = sd_bus_process(bus.Get(), nullptr);
      if (processed < 0) break;
      if (processed > 0) continue;
      const auto left = deadline - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) break;
      if (sd_bus_wait(bus.Get(), static_cast<std::uint64_t>(
                                     std::chrono::duration_cast<std::chrono::microseconds>(left).count())) < 0)
        break;
    }
  }
  sd_bus_slot_unref(slot);
  sd_bus_message_unref(call);
  m_lock = answer.lock;
}

void LogindSleepInhibitor::Release() {
  if (m_lock < 0) return;
  close(m_lock);
  m_lock = -1;
}

}  // namespace wzk
