#include "device/hid_bus_web.h"

#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <span>

#include "device/web_wait.h"
#include "device/webhid_input.h"

extern "C" {
// device/hid_bus_web.js. The first three start the browser's work on the main
// thread and return at once; the answer comes back through wzk_webhid_complete
// and is kept by the page, never written into memory of ours that may be gone
// by then. The rest run on the main thread while the caller waits.
void wzk_webhid_list(int token);
void wzk_webhid_open(int deviceId, int token);
void wzk_webhid_send(int port, std::uint8_t* report, int token);  // frees `report`
int wzk_webhid_listed(int index);  // the page's id of entry `index` of the last listing, or -1
int wzk_webhid_port_ids(int port);  // vendor << 16 | product of an open port
void wzk_webhid_close(int port);
int wzk_webhid_watch();  // 1: the page tells of devices coming and going from now on
void wzk_webhid_refused_notice(const char* onLinux, const char* elsewhere);
}

namespace wzk {
namespace {

// Requests in flight to the main thread and the answers that came back.
class Completions {
 public:
  int Begin() {
    std::lock_guard lock(m_mutex);
    const int token = m_next++;
    m_pending.emplace(token, std::nullopt);
    return token;
  }
  // The answer, or nullopt if none came within `limit`; a late one is dropped.
  std::optional<int> Await(int token, std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    m_answered.Wait(lock, std::chrono::steady_clock::now() + limit, [&] { return m_pending.at(token).has_value(); });
    const std::optional<int> result = m_pending.at(token);
    m_pending.erase(token);
    return result;
  }
  void Complete(int token, int result) {
    {
      std::lock_guard lock(m_mutex);
      auto it = m_pending.find(token);
      if (it == m_pending.end()) return;
      it->second = result;
    }
    m_answered.NotifyAll();
  }

 private:
  std::mutex m_mutex;
  web::WaitPoint m_answered;
  std::map<int, std::optional<int>> m_pending;
  int m_next = 1;
};

Completions& Calls() {
  static Completions calls;
  return calls;
}

constexpr const char* PATH_PREFIX = "webhid:";
// Granted devices a listing can hold; a page is granted one or two.
constexpr int MAX_LISTED = 32;

class WebHidPort;

// Open ports by their page id, so that a report arriving as a port closes
// finds nothing instead of a destroyed port.
class Ports {
 public:
  void Add(int id, WebHidPort* port) {
    std::lock_guard lock(m_mutex);
    m_ports[id] = port;
  }
  void Remove(int id) {
    std::lock_guard lock(m_mutex);
    m_ports.erase(id);
  }
  template <class F>
  void With(int id, F f) {
    std::lock_guard lock(m_mutex);
    auto it = m_ports.find(id);
    if (it != m_ports.end()) f(*it->second);
  }

 private:
  std::mutex m_mutex;
  std::map<int, WebHidPort*> m_ports;
};

Ports& OpenPorts() {
  static Ports ports;
  return ports;
}

class WebHidPort : public HidPort {
 public:
  WebHidPort(int id, std::uint16_t vendorId, std::uint16_t productId)
      : m_id(id), m_vendorId(vendorId), m_productId(productId) {
    OpenPorts().Add(m_id, this);
  }
  ~WebHidPort() override {
    OpenPorts().Remove(m_id);
    wzk_webhid_close(m_id);
  }
  WebHidPort(const WebHidPort&) = delete;
  WebHidPort& operator=(const WebHidPort&) = delete;

  bool GetAttributes(std::uint16_t& vendorId, std::uint16_t& productId) override {
    vendorId = m_vendorId;
    productId = m_productId;
    return true;
  }

  // sendReport's promise: kept (DONE), rejected (the browser's
  // NotAllowedError or NetworkError: an I/O error), or not settled within
  // WEBHID_CALL_LIMIT (TIMED_OUT). A device the page saw disconnect is GONE.
  TransferResult Write(const Report& report) override {
    {
      std::lock_guard lock(m_mutex);
      if (m_gone) return TransferResult::Of(TransferStatus::GONE);
    }
    // A copy of our own that the page frees once it has the bytes: if the
    // browser is slow to take them, the caller may be writing its next report.
    auto* copy = static_cast<std::uint8_t*>(std::malloc(REPORT_SIZE));
    if (copy == nullptr) return TransferResult::Of(TransferStatus::IO_ERROR, 0, "out of memory");
    std::memcpy(copy, report.data(), REPORT_SIZE);
    const int token = Calls().Begin();
    wzk_webhid_send(m_id, copy, token);
    const std::optional<int> sent = Calls().Await(token, WEBHID_CALL_LIMIT);
    if (!sent) return TransferResult::Of(TransferStatus::TIMED_OUT);
    if (*sent == 1) return TransferResult::Ok();
    {
      std::lock_guard lock(m_mutex);
      if (m_gone) return TransferResult::Of(TransferStatus::GONE);
    }
    return TransferResult::Of(TransferStatus::IO_ERROR, 0, "sendReport failed");
  }

  // The page queues a device's input reports until they are read, so a 0 ms
  // limit takes one that is already there. A report shorter than the
  // controller's 64 bytes is taken off the queue and fails as SHORT.
  TransferResult Read(Report& report, std::chrono::milliseconds limit) override {
    std::unique_lock lock(m_mutex);
    m_arrived.Wait(lock, std::chrono::steady_clock::now() + limit, [&] { return !m_queue.empty() || m_gone; });
    if (m_queue.empty())
      return TransferResult::Of(m_gone ? TransferStatus::GONE : TransferStatus::TIMED_OUT);
    const Input input = m_queue.front();
    m_queue.pop_front();
    if (input.length < REPORT_SIZE - 1) return TransferResult::Of(TransferStatus::SHORT, static_cast<long>(input.length) + 1);
    report = input.report;
    return TransferResult::Ok();
  }

  // Main thread, with the ports' lock held.
  void Arrived(std::uint8_t reportId, std::span<const std::uint8_t> data) {
    {
      std::lock_guard lock(m_mutex);
      if (m_queue.size() == WEBHID_INPUT_QUEUE) m_queue.pop_front();
      Input& input = m_queue.emplace_back();
      input.length = data.size();
      ReportFromWebHidInput(reportId, data, input.report);
    }
    m_arrived.NotifyAll();
  }
  void Gone() {
    {
      std::lock_guard lock(m_mutex);
      m_gone = true;
    }
    m_arrived.NotifyAll();
  }

 private:
  const int m_id;
  const std::uint16_t m_vendorId;
  const std::uint16_t m_productId;
  std::mutex m_mutex;
  web::WaitPoint m_arrived;
  struct Input {
    Report report;
    std::size_t length;  // of the data the browser handed over
  };
  std::deque<Input> m_queue;
  bool m_gone = false;
};

// Who is told of the page's connect and disconnect events: one bus per page.
class Watcher {
 public:
  void Set(HidEventHandler onEvent) {
    std::lock_guard lock(m_mutex);
    m_onEvent = std::move(onEvent);
  }
  // Main thread: the handler only wakes its waiter.
  void Tell(HidEvent event) {
    std::lock_guard lock(m_mutex);
    if (m_onEvent) m_onEvent(event);
  }

 private:
  std::mutex m_mutex;  // held while the handler runs, so that Set({}) waits for a call under way
  HidEventHandler m_onEvent;
};

Watcher& PageWatcher() {
  static Watcher watcher;
  return watcher;
}

}  // namespace

bool WebHidBus::Watch(HidEventHandler onEvent) {
  PageWatcher().Set(std::move(onEvent));
  if (wzk_webhid_watch() == 1) return true;
  PageWatcher().Set({});
  return false;
}

void WebHidBus::StopWatching() { PageWatcher().Set({}); }

std::optional<std::string> WebHidBus::InterfacePath(std::uint32_t index) {
  if (index == 0) {
    const int token = Calls().Begin();
    wzk_webhid_list(token);
    const int count = Calls().Await(token, WEBHID_CALL_LIMIT).value_or(0);
    m_listed.clear();
    for (int i = 0; i < std::min(count, MAX_LISTED); ++i) {
      const int id = wzk_webhid_listed(i);
      if (id < 0) break;  // a newer listing replaced it meanwhile
      m_listed.push_back(id);
    }
  }
  if (index >= m_listed.size()) return std::nullopt;
  return PATH_PREFIX + std::to_string(m_listed[index]);
}

std::unique_ptr<HidPort> WebHidBus::Open(const std::string& path) {
  if (path.rfind(PATH_PREFIX, 0) != 0) return nullptr;
  const int deviceId = std::stoi(path.substr(std::char_traits<char>::length(PATH_PREFIX)));
  const int token = Calls().Begin();
  wzk_webhid_open(deviceId, token);
  const std::optional<int> port = Calls().Await(token, WEBHID_CALL_LIMIT);
  if (!port) return nullptr;  // should it open after all, its reports find no port here and are dropped
  if (*port <= 0) return nullptr;
  const auto ids = static_cast<std::uint32_t>(wzk_webhid_port_ids(*port));
  return std::make_unique<WebHidPort>(*port, static_cast<std::uint16_t>(ids >> 16), static_cast<std::uint16_t>(ids));
}

void WebHidBus::SetOpenRefusedNotice(const std::string& onLinux, const std::string& elsewhere) {
  wzk_webhid_refused_notice(onLinux.c_str(), elsewhere.c_str());
}

}  // namespace wzk

extern "C" {

EMSCRIPTEN_KEEPALIVE void wzk_webhid_complete(int token, int result) { wzk::Calls().Complete(token, result); }

EMSCRIPTEN_KEEPALIVE void wzk_webhid_input(int port, int reportId, const std::uint8_t* data, int length) {
  const std::span<const std::uint8_t> bytes(data, length > 0 ? static_cast<std::size_t>(length) : 0);
  wzk::OpenPorts().With(port, [&](wzk::WebHidPort& p) { p.Arrived(static_cast<std::uint8_t>(reportId), bytes); });
}

EMSCRIPTEN_KEEPALIVE void wzk_webhid_gone(int port) {
  wzk::OpenPorts().With(port, [](wzk::WebHidPort& p) { p.Gone(); });
}

EMSCRIPTEN_KEEPALIVE void wzk_webhid_event(int arrived) {
  wzk::PageWatcher().Tell(arrived ? wzk::HidEvent::Arrived : wzk::HidEvent::Removed);
}

}
