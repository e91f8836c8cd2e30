// The controller as an adversary. A device on the controller's IDs may answer
// anything: the input scripts, transfer by transfer, what happens to each
// report on its way (written or failed, a reply as it came, lost, late, short,
// changed, an error, a removal) in front of the simulated loader, which judges
// every report the program writes by its own rules. Against it run the
// monitor (search, identification, keep-alives) and an update as the window
// starts one, and each is checked for what it must never do: hang, break the
// protocol, show a success that was not verified, or end a run without
// telling the user exactly once.
//
// An input with no bytes left scripts nothing: every later transfer goes as it
// would with a sound controller, so the empty input is a clean update.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/device_link.h"
#include "device/hid_report_hidapi.h"
#include "device/hid_search.h"
#include "device/identification.h"
#include "monitor/device_monitor.h"
#include "sim/sim_loader.h"
#include "support/recording_view.h"
#include "update/run_update.h"

namespace wzk {
namespace {

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "broken check: %s\n", what);
  std::abort();
}

void Check(bool holds, const char* what) {
  if (!holds) Broken(what);
}

// What one transfer meets, from the script's byte for it: the upper half of
// the byte values leaves the transfer alone, so that mutations of a clean
// script mostly add faults one at a time.
enum class Fate { SOUND, FAIL, VANISH, LOST, LATE, ERROR, SHORT, CHANGED, FLIPPED, EXTRA };

Fate FateOf(std::uint8_t b) {
  if (b >= 0x80) return Fate::SOUND;
  switch (b >> 3) {
    case 0: return Fate::FAIL;
    case 1: return Fate::VANISH;
    case 2: return Fate::LOST;
    case 3: return Fate::LATE;
    case 4: return Fate::ERROR;
    case 5: return Fate::SHORT;
    case 6: case 7: return Fate::CHANGED;
    case 8: case 9: return Fate::FLIPPED;
    case 10: return Fate::EXTRA;
    default: return Fate::SOUND;
  }
}

// The reports one update must write, in order: a version request, 19 per
// block, a version request. A run may stop anywhere, but what it writes is a
// beginning of this and nothing else.
bool IsExpectedWrite(std::size_t index, const Report& r, const FirmwarePackage& package) {
  constexpr std::size_t PER_BLOCK = 3 + CHUNKS_PER_BLOCK;
  if (index == 0 || index == 1 + BLOCK_COUNT * PER_BLOCK) return RequestCommand(r) == CMD_VERSION_READ;
  if (index > 1 + BLOCK_COUNT * PER_BLOCK) return false;
  const std::uint32_t block = static_cast<std::uint32_t>((index - 1) / PER_BLOCK);
  const std::size_t step = (index - 1) % PER_BLOCK;
  if (step == 0)
    return RequestCommand(r) == CMD_ROM_ERASE && RequestAddress(r) == BlockAddress(block) &&
           RequestBlockIndex(r) == block;
  if (step <= CHUNKS_PER_BLOCK) {
    const auto chunk = package.Chunk(block, static_cast<std::uint32_t>(step - 1));
    const auto data = RequestData(r);
    return std::equal(chunk.begin(), chunk.end(), data.begin());
  }
  if (step == CHUNKS_PER_BLOCK + 1) return RequestCommand(r) == CMD_ROM_WRITE;
  return RequestCommand(r) == CMD_CHECKSUM_READ && RequestAddress(r) == BlockAddress(block) &&
         RequestBlockCount(r) == 1;
}

// A script read front to back, one byte at a time; past its end every
// transfer goes soundly.
class Script {
 public:
  Script(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  std::uint8_t Next() { return m_at < m_size ? m_data[m_at++] : 0xFF; }
  // The next `count` bytes (fewer where the script ends) as a script of their own.
  Script Take(std::size_t count) {
    const std::size_t from = m_at;
    m_at = std::min(m_size, m_at + count);
    return Script(m_data + from, m_at - from);
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_at = 0;
};

class Adversary;

class AdversaryPort : public HidPort {
 public:
  AdversaryPort(Adversary& a, std::uint16_t vendorId, std::uint16_t productId)
      : m_a(a), m_vendorId(vendorId), m_productId(productId) {}
  bool GetAttributes(std::uint16_t& vendorId, std::uint16_t& productId) override;
  TransferResult Write(const Report& report) override;
  TransferResult Read(Report& report, std::chrono::milliseconds limit) override;

 private:
  // The adversary says only whether a transfer went; which failure it was
  // matters to the cause, not to the rules fuzzed here.
  TransferResult Of(bool done) const {
    if (done) return TransferResult::Ok();
    return TransferResult::Of(m_gone ? TransferStatus::GONE : TransferStatus::IO_ERROR);
  }
  Adversary& m_a;
  const std::uint16_t m_vendorId, m_productId;
  bool m_gone = false;
  std::uint64_t m_generation = 0;
  friend class Adversary;
};

class Adversary : public InterfaceListing {
 public:
  Adversary() : m_loader(std::make_shared<sim::SimLoader>(0x0221)) { m_loader->SetPlugged(true); }

  // The script's next byte; once it has none, every transfer goes soundly.
  std::uint8_t Next() { return m_in ? m_in->Next() : 0xFF; }

  // InterfaceListing: what the system lists on the controller's IDs this time.
  std::vector<ListedInterface> List(std::uint16_t vendorId, std::uint16_t productId) override {
    Tick();
    std::vector<ListedInterface> listed;
    const std::uint8_t shape = Next();
    // Mostly the controller alone; sometimes nothing, a stranger that lists
    // with the IDs but answers with others, or two.
    const int count = shape >= 0x40 ? 1 : shape & 3;
    for (int i = 0; i < count; ++i) listed.push_back({"adversary:" + std::to_string(i), vendorId, productId});
    return listed;
  }
  std::unique_ptr<HidPort> Open(const ListedInterface&) override {
    const std::uint8_t how = Next();
    if (how < 0x10) return nullptr;  // cannot be opened
    const bool stranger = how < 0x20;
    if (!m_loader->Plugged()) m_loader->SetPlugged(true);  // plugged in again
    auto port = std::make_unique<AdversaryPort>(*this, VENDOR_ID, stranger ? 0x1837 : PRODUCT_ID);
    port->m_generation = m_loader->Generation();
    return port;
  }

  // The program wrote `r` through a port of the current controller.
  bool Write(AdversaryPort& port, const Report& r) {
    Tick();
    if (m_writes) m_writes->push_back(r);
    if (port.m_gone || port.m_generation != m_loader->Generation()) return false;
    switch (FateOf(Next())) {
      case Fate::FAIL:
        NoteFault();
        return false;
      case Fate::VANISH:
        Vanish(port);
        return false;
      default:
        break;
    }
    std::vector<Report> replies;
    m_loader->Deliver(r, replies);
    // The loader's own rules hold for every report up to the first that was
    // lost: after it, a loader left between an erase and its write may well
    // find what follows out of order.
    if (!m_faulted && !m_loader->Misuse().empty()) {
      std::fprintf(stderr, "%s\n", m_loader->Misuse().front().c_str());
      Broken("a report the loader's rules refuse");
    }
    for (const Report& reply : replies) m_queue.push_back(reply);
    m_lastWritten = r;
    m_awaitingChecksum = RequestCommand(r) == CMD_CHECKSUM_READ && RequestBlockCount(r) == 1;
    return true;
  }

  bool Read(AdversaryPort& port, Report& report) {
    Tick();
    if (port.m_gone || port.m_generation != m_loader->Generation()) return false;
    const bool checksumReply = std::exchange(m_awaitingChecksum, false);
    const Fate fate = FateOf(Next());
    if (fate == Fate::VANISH) {
      Vanish(port);
      return false;
    }
    if (fate == Fate::ERROR) return false;  // whatever is queued stays queued
    if (m_queue.empty()) return false;      // nothing came within the limit
    Report reply = m_queue.front();
    m_queue.pop_front();
    int count = static_cast<int>(HIDAPI_INPUT_SIZE);
    switch (fate) {
      case Fate::LOST:
        return false;
      case Fate::LATE:
        m_queue.push_front(reply);  // it comes once the read has given up
        return false;
      case Fate::SHORT:
        count = Next() % 70 - 1;  // -1 (an error) to 68, past what a report holds
        break;
      case Fate::CHANGED:
        for (std::size_t i = 1; i < REPORT_SIZE; ++i) reply[i] = Next();
        break;
      case Fate::FLIPPED: {
        const std::size_t at = 1 + Next() % (REPORT_SIZE - 1);
        reply[at] ^= static_cast<std::uint8_t>(1 + Next() % 255);
        break;
      }
      case Fate::EXTRA: {  // a report nothing asked for comes behind this one
        Report extra = reply;
        for (std::size_t i = 1; i < 9; ++i) extra[i] = Next();
        m_queue.push_back(extra);
        break;
      }
      default:
        break;
    }
    HidapiInput raw{};
    std::copy(reply.begin() + 1, reply.end(), raw.begin());
    if (!ReportFromHidapiRead(count, raw, report)) return false;
    if (checksumReply) m_reportedChecksums[BlockOf(m_lastWritten)] = ReplyChecksum(report);
    return true;
  }

  void Vanish(AdversaryPort& port) {
    NoteFault();
    port.m_gone = true;
    m_loader->SetPlugged(false);
    m_queue.clear();
  }
  void NoteFault() { m_faulted = true; }
  void Tick() {
    if (++m_transfers >= m_runUntil && m_run) *m_run = false;
  }

  static std::uint32_t BlockOf(const Report& checksumRequest) {
    return (RequestAddress(checksumRequest) - APP_AREA_START) / BLOCK_SIZE;
  }

  Script* m_in = nullptr;  // the script of the phase running now
  std::shared_ptr<sim::SimLoader> m_loader;
  std::deque<Report> m_queue;  // replies on their way to the host
  Report m_lastWritten{};
  bool m_awaitingChecksum = false;
  bool m_faulted = false;
  std::uint64_t m_transfers = 0;
  std::atomic<bool>* m_run = nullptr;  // the monitor's m_bRun, cleared at m_runUntil
  std::uint64_t m_runUntil = 0;
  std::vector<Report>* m_writes = nullptr;        // every write asked of the port, while set
  std::map<std::uint32_t, std::uint32_t> m_reportedChecksums;  // the last reply to each block's request
};

bool AdversaryPort::GetAttributes(std::uint16_t& vendorId, std::uint16_t& productId) {
  vendorId = m_vendorId;
  productId = m_productId;
  return !m_gone;
}
TransferResult AdversaryPort::Write(const Report& report) { return Of(m_a.Write(*this, report)); }
TransferResult AdversaryPort::Read(Report& report, std::chrono::milliseconds) { return Of(m_a.Read(*this, report)); }

class AdversaryBus : public HidBus {
 public:
  explicit AdversaryBus(Adversary& a) : m_a(a) {}
  void EachMatch(std::uint16_t vendorId, std::uint16_t productId, const MatchVisitor& take) override {
    SearchListing(m_a, vendorId, productId, take);
  }

 private:
  Adversary& m_a;
};

// The window as the monitor sees it, and what it may never show.
class Window : public MonitorView {
 public:
  // The monitor's loop has no end of its own while a controller answers: the
  // adversary ends it once it has used `transfers` more (a search of an empty
  // bus counts as one).
  Window(HidBus& bus, Adversary& a, std::uint64_t transfers)
      : MonitorView(bus, MonitorTimings{std::chrono::milliseconds(0), std::chrono::milliseconds(0)}) {
    a.m_run = &m_bRun;
    a.m_runUntil = a.m_transfers + transfers;
  }

  void MonitorSetDeviceText(const std::string& text) override {
    Check(text.empty() || text == DEVICE_NAME || text == UNKNOWN_DEVICE, "a Device field the monitor never shows");
    m_device = text;
  }
  void MonitorSetDeviceVersionText(const std::string& text) override {
    m_version = text;
  }
  void MonitorEnableUpdate(bool enabled) override {
    Check(!enabled || m_device == DEVICE_NAME, "Update enabled for something not the loader");
    m_enabled = enabled;
  }
  void MonitorSetProgressPos(int pos) override {
    Check(pos == 0, "the bar set by the monitor to anything but empty");
    Check(m_device.empty() && m_version.empty() && !m_enabled, "a removal that left the window filled");
  }

  void Run() {
    m_bRun = true;
    DeviceMonitor(*this);
    Check(m_pMonitor == nullptr, "the monitor ended without saying so");
  }

 private:
  std::string m_device, m_version;
  bool m_enabled = false;
};

void CheckUpdate(Adversary& a, DeviceLink& link, bool shift) {
  testing::RecordingView view;
  view.shift = shift;
  testing::RecordingGuard guard(view);
  std::vector<Report> writes;
  a.m_writes = &writes;
  a.m_reportedChecksums.clear();
  a.m_faulted = false;
  UpdateRun run;
  const std::uint64_t start = a.m_transfers;
  const UpdateOutcome outcome = RunUpdate(link, CarriedFirmware(), view, run, &guard);
  a.m_writes = nullptr;

  // Bounded: every write of the run once, every read once with the drop
  // that may follow it.
  Check(writes.size() <= 1066, "a run that wrote more than a complete update");
  Check(a.m_transfers - start <= 1066 + 170 * (2 + LATE_REPLIES_MAX), "a run past its bound of transfers");
  Check(view.outcomes.size() == 1, "a run that did not end with exactly one message");
  Check(view.outcomes[0].step == outcome.step, "the window shown another outcome than returned");
  Check(view.cursorDepth == 0, "the busy cursor left on");
  Check(guard.held == 0, "a guard left held");
  for (std::size_t i = 0; i < writes.size(); ++i)
    Check(IsExpectedWrite(i, writes[i], CarriedFirmware()), "a report out of the update's order");

  const bool refusable = outcome.versionBefore > FILE_VERSION && !shift;
  if (outcome.step == UpdateStep::VERSION_GUARD) Check(refusable, "refused a version the guard lets pass");
  if (outcome.step != UpdateStep::VERSION_READ && refusable)
    Check(outcome.step == UpdateStep::VERSION_GUARD, "newer firmware written over without Shift");
  if (outcome.step == UpdateStep::VERSION_GUARD) Check(writes.size() == 1, "wrote past the version guard");

  const std::string text = view.messages[0].text;
  const bool saysVerified = text.rfind("Update and Verify OK!", 0) == 0;
  Check(saysVerified == outcome.Verified(), "a message that says otherwise than the outcome");
  if (outcome.Verified()) {
    for (std::uint32_t b = 0; b < BLOCK_COUNT; ++b) {
      const auto it = a.m_reportedChecksums.find(b);
      Check(it != a.m_reportedChecksums.end(), "success without a checksum reply for every block");
      Check(it->second == CarriedFirmware().Expected(b), "success with a checksum that differs from the table");
    }
    Check(writes.size() == 1066 && RequestCommand(writes.back()) == CMD_VERSION_READ,
          "success without the final version request");
    Check(view.progress.done == PROGRESS_STEPS && view.progress.total == PROGRESS_STEPS,
          "success without a full bar");
  }
}

}  // namespace
}  // namespace wzk

// The input: one byte N, then N bytes that script the monitor's first phase,
// then the update's script (its first byte says whether Shift is down: an
// even one), then the rest for the monitor after it. Within a script each
// listing, opening and transfer takes one byte, and some faults a few more
// (fuzz/make_corpus.py writes the seeds in this form).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace wzk;
  Script in(data, size);
  const std::size_t monitorBytes = size > 0 ? in.Next() : 0;
  Script monitorIn = in.Take(monitorBytes);

  Adversary adversary;
  AdversaryBus bus(adversary);
  g_deviceVersion = 0;

  // The monitor finds and identifies the controller and keeps it alive.
  adversary.m_in = &monitorIn;
  Window window(bus, adversary, 40);
  window.Run();

  // The Update handler takes the link with the monitor kept off, finds the
  // controller afresh and runs the update, as the window does.
  adversary.m_in = &in;
  adversary.m_run = nullptr;
  const bool shift = (adversary.Next() & 1) == 0;
  if (window.m_link.FindDevice()) CheckUpdate(adversary, window.m_link, shift);

  // And the monitor takes over again.
  Window after(bus, adversary, 20);
  after.Run();
  return 0;
}
