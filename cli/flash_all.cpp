#include "cli/flash_all.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "cli/bench_counts.h"
#include "cli/flash_text.h"
#include "i18n/tr.h"
#include "device/identification.h"
#include "monitor/device_monitor.h"
#include "update/firmware_package.h"
#include "update/run_update.h"

namespace wzk::cli {
namespace {

// A child's outcome, which its JSON gives in English, in the owner's
// language: the message of its step, with the numbers of a verified run.
std::string ShownText(const Json& event) {
  const std::string text = event.value("text", "");
  if (event.value("step", "") != "verified") return Tr(text.c_str());
  const std::string checksum = event.value("checksum", "");
  unsigned major = 0, minor = 0;
  // The release the message shows: the version read before, when the new one went unreported (null).
  const Json none;
  const char* field = event.contains("versionAfter") && event["versionAfter"].is_string() ? "versionAfter" : "versionBefore";
  const Json& after = event.contains(field) ? event[field] : none;
  if (!after.is_string() || std::sscanf(after.get<std::string>().c_str(), "V%X.%02X", &major, &minor) != 2) return text;
  UpdateOutcome outcome;
  outcome.step = UpdateStep::VERIFIED;
  outcome.checksumTotal = static_cast<std::uint32_t>(std::strtoul(checksum.c_str(), nullptr, 16));
  outcome.versionAfter = (major << 8) | minor;
  return LocalOutcomeText(outcome);
}

using Clock = std::chrono::steady_clock;

// How often a terminal's lines are drawn again while nothing else happens (their time).
constexpr std::chrono::milliseconds REDRAW{200};

// What the children's reader threads hand to the main thread.
struct Event {
  std::size_t child;
  enum Kind { OUT_LINE, ERR_LINE, ENDED } kind;
  std::string text;  // the line; for ENDED, empty
  int exitCode = 0;
};

class Events {
 public:
  void Push(Event e) {
    {
      std::lock_guard lock(m_mutex);
      m_events.push_back(std::move(e));
    }
    m_changed.notify_all();
  }
  // Everything that came, waiting at most `time` for the first.
  std::deque<Event> Take(std::chrono::milliseconds time) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, time, [this] { return !m_events.empty(); });
    std::deque<Event> out;
    out.swap(m_events);
    return out;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Event> m_events;
};

struct Child {
  std::string path;
  std::uint32_t before = 0;
  Clock::time_point start;
  std::unique_ptr<ChildProcess> process;
  std::thread outReader, errReader, waiter;
  unsigned blocks = 0;
  unsigned printedBlocks = 0;
  bool outcomeSeen = false;
  bool verified = false;
  bool newVersionReported = false;
  bool current = false;  // left alone by --skip-current: no process of its own
  int exitCode = EXIT_UPDATE_FAILED;
  std::string outcomeText;  // English, as the JSON says it
  std::string shownText;    // the same in the owner's language, for the lines
  double seconds = 0;
  bool ended = false;
  bool shownFinal = false;  // its final line is printed for good
};

// Splits what a pipe gives into lines, each pushed as it completes.
void ReadLines(std::size_t child, Event::Kind kind, Events& events,
               const std::function<bool(std::string&)>& read) {
  std::string pending, chunk;
  while (read(chunk)) {
    pending += chunk;
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      events.Push({child, kind, std::move(line)});
      pending.erase(0, end + 1);
    }
  }
  if (!pending.empty()) events.Push({child, kind, pending});
}

class AllRun {
 public:
  AllRun(FlashContext& c, const FlashOptions& o, HidBus& bus, DeviceLink& link, StopFlag& stop)
      : m_c(c), m_o(o), m_bus(bus), m_link(link), m_stop(stop) {}

  ~AllRun() {
    for (auto& child : m_children) Join(*child);
  }

  int Run() {
    if (!m_o.repeat) {
      if (!WaitForFirst()) return NotFound();
      Scan();
      if (m_children.empty()) return Finish();
      while (Active() > 0) Serve(REDRAW);
      return Finish();
    }
    while (!m_stop.Requested()) {
      Scan();
      const Clock::time_point next = Clock::now() + m_c.timings.searchWait;
      do Serve(std::min(REDRAW, m_c.timings.searchWait));
      while (Clock::now() < next && !m_stop.Requested());
    }
    while (Active() > 0) Serve(REDRAW);  // a bench that is stopped lets every run end
    return Finish();
  }

 private:
  // Without --wait (or --demo) the controllers must be there now; with it,
  // they are looked for until its time is up.
  bool WaitForFirst() {
    const bool wait = m_o.wait || m_o.demo;
    const Clock::time_point start = Clock::now();
    for (;;) {
      if (m_link.FindDevice()) {
        m_link.CloseDevice();
        return true;
      }
      if (!wait) return false;
      const auto next = NextSearchWait(Clock::now() - start, m_o.waitSeconds, m_c.timings.searchWait);
      if (!next) return false;
      if (m_stop.WaitFor(*next)) return false;
    }
  }

  int NotFound() {
    *m_c.err << FLASH_PROGRAM << ": " << Printf(Tr("no controller found (USB %s)"), IdText().c_str()) << '\n';
    if (m_o.json) *m_c.out << JsonLine({{"event", "not-found"}, {"path", ""}}) << std::flush;
    return EXIT_NOT_FOUND;
  }

  // Every present interface with the controller's IDs not yet taken: a
  // loader gets a child of its own, another device is said once. Paths that
  // have gone are forgotten, so that a controller plugged in again is taken again.
  void Scan() {
    std::vector<std::string> present;
    std::vector<std::pair<std::string, std::uint32_t>> loaders;
    m_bus.EachMatch(VENDOR_ID, PRODUCT_ID, [&](const std::string& path, std::unique_ptr<HidPort>& port) {
      present.push_back(path);
      if (m_taken.count(path)) return false;
      m_taken.insert(path);
      m_link.Adopt(path, std::move(port));
      if (IdentifyDevice(m_link)) {
        loaders.emplace_back(path, g_deviceVersion);
      } else {
        ++m_counts.notLoader;
        const std::string prefix = std::string(FLASH_PROGRAM) + ": " + path + ": ";
        *m_c.err << Prefixed(prefix, Tr(UNKNOWN_DEVICE)) << Prefixed(prefix, Tr(NOT_LOADER_NOTICE)) << std::flush;
        if (m_o.json) *m_c.out << JsonLine(NotLoaderEvent(path)) << std::flush;
      }
      m_link.CloseDevice();
      return false;  // every one of them
    });
    for (auto it = m_taken.begin(); it != m_taken.end();) {
      const bool running = std::any_of(m_children.begin(), m_children.end(),
                                       [&](const auto& child) { return child->path == *it && !child->ended; });
      if (!running && std::find(present.begin(), present.end(), *it) == present.end())
        it = m_taken.erase(it);
      else
        ++it;
    }
    for (const auto& [path, version] : loaders) Start(path, version);
  }

  void Start(const std::string& path, std::uint32_t before) {
    if (m_o.skipCurrent && before == FILE_VERSION) return LeaveAsCurrent(path, before);
    std::vector<std::string> args{"--path", path, "--json"};
    if (m_o.force) args.emplace_back("--force");
    // Each process has its own simulated controllers, plugged in on their
    // own schedule: a child waits for its own to come.
    if (m_o.demo) args.insert(args.end(), {"--demo", "--wait"});
    if (m_o.logFile) {
      args.emplace_back("--log");
      args.push_back(*m_o.logFile);
    }
    if (!m_holding && m_c.runGuard) m_c.runGuard->Hold();  // from before the first child writes
    m_holding = true;
    auto child = std::make_unique<Child>();
    child->path = path;
    child->before = before;
    child->start = Clock::now();
    const std::size_t index = m_children.size();
    std::string error;
    child->process = m_c.startSelf(args, error);
    Child& c = *child;
    m_children.push_back(std::move(child));
    if (!c.process) {
      c.outcomeText = "cannot start a process for it: " + error;
      Ended(c, EXIT_UPDATE_FAILED);
      return;
    }
    ChildProcess& process = *c.process;
    c.outReader = std::thread([this, index, &process] {
      ReadLines(index, Event::OUT_LINE, m_events, [&process](std::string& s) { return process.ReadOutput(s); });
    });
    c.errReader = std::thread([this, index, &process] {
      ReadLines(index, Event::ERR_LINE, m_events, [&process](std::string& s) { return process.ReadErrors(s); });
    });
    c.waiter = std::thread([this, index, &c] {
      c.outReader.join();
      c.errReader.join();
      m_events.Push({index, Event::ENDED, "", c.process->Wait()});
    });
    if (!m_o.json && !m_o.quiet && !m_c.outIsTerminal) *m_c.out << path << ": " << VersionsLine(before) << '\n' << std::flush;
    Draw();
  }

  // --skip-current and a controller at the carried version: it gets a line
  // among the others, and no process.
  void LeaveAsCurrent(const std::string& path, std::uint32_t before) {
    auto child = std::make_unique<Child>();
    child->path = path;
    child->before = before;
    child->start = Clock::now();
    child->current = true;
    child->outcomeSeen = true;
    child->exitCode = EXIT_VERIFIED;
    child->outcomeText = AlreadyCurrentText();
    if (m_o.json) *m_c.out << JsonLine(FoundEvent(path, before)) << JsonLine(CurrentEvent(path, before)) << std::flush;
    Child& c = *child;
    m_children.push_back(std::move(child));
    Ended(c, EXIT_VERIFIED);
    Draw();
  }

  static void Join(Child& c) {
    if (c.waiter.joinable()) c.waiter.join();
  }

  std::size_t Active() const {
    std::size_t n = 0;
    for (const auto& child : m_children) n += child->ended ? 0u : 1u;
    return n;
  }

  void Serve(std::chrono::milliseconds time) {
    for (Event& e : m_events.Take(time)) {
      Child& c = *m_children[e.child];
      switch (e.kind) {
        case Event::OUT_LINE: OnLine(c, e.text); break;
        case Event::ERR_LINE: m_errLines.push_back(e.text); break;
        case Event::ENDED:
          Join(c);
          Ended(c, e.exitCode);
          break;
      }
    }
    Draw();
  }

  void OnLine(Child& c, const std::string& line) {
    const Json event = Json::parse(line, nullptr, false);
    if (event.is_discarded() || !event.is_object() || !event.contains("event")) {
      m_errLines.push_back(c.path + ": " + line);  // never from this program; shown, not passed on as JSON
      return;
    }
    const std::string kind = event.value("event", "");
    if (kind == "exit") return;  // this process ends the stream with its own
    if (m_o.json) *m_c.out << JsonLine(event) << std::flush;
    if (kind == "progress") {
      c.blocks = event.value("block", 0u);
      if (!m_o.json && !m_o.quiet && !m_c.outIsTerminal && c.blocks > c.printedBlocks &&
          (c.blocks % PLAIN_LINE_BLOCKS == 0 || c.blocks == BLOCK_COUNT)) {
        *m_c.out << c.path << ": "
                 << Printf(Tr("block %u of %u %u%% %s"), c.blocks, static_cast<unsigned>(BLOCK_COUNT),
                           c.blocks * 100 / BLOCK_COUNT, Seconds(Clock::now() - c.start).c_str())
                 << '\n' << std::flush;
        c.printedBlocks = c.blocks;
      }
    } else if (kind == "outcome") {
      c.outcomeSeen = true;
      c.verified = event.value("verified", false);
      c.newVersionReported = event.value("newVersionReported", false);
      c.exitCode = event.value("exitCode", static_cast<int>(EXIT_UPDATE_FAILED));
      c.outcomeText = OneLine(event.value("text", ""));
      c.shownText = OneLine(ShownText(event));
      c.seconds = event.value("seconds", 0.0);
    }
  }

  void Ended(Child& c, int exitCode) {
    c.ended = true;
    if (!c.outcomeSeen) {
      // Ended without an outcome: it failed, whatever its exit code says.
      c.exitCode = exitCode == EXIT_VERIFIED || exitCode == EXIT_NEWER_REFUSED ? EXIT_UPDATE_FAILED : exitCode;
      if (c.outcomeText.empty()) {
        char text[96];
        std::snprintf(text, sizeof text, "its process ended (exit status %d) without an outcome", exitCode);
        c.outcomeText = text;
      }
      c.seconds = std::chrono::duration<double>(Clock::now() - c.start).count();
      if (m_o.json)
        *m_c.out << JsonLine({{"event", "outcome"},
                              {"path", c.path},
                              {"verified", false},
                              {"step", nullptr},
                              {"text", c.outcomeText},
                              {"exitCode", c.exitCode}})
                 << std::flush;
    }
    if (c.current)
      ++m_counts.current;
    else
      m_counts.Count(c.exitCode == EXIT_NOT_LOADER ? EXIT_UPDATE_FAILED : c.exitCode);  // it answered as the loader here
  }

  std::string FinalLine(const Child& c) const {
    std::string line = c.path + "  " + VersionText(c.before) + " -> " + VersionText(FILE_VERSION) + "  " +
                       (c.shownText.empty() ? c.outcomeText : c.shownText) + "  " + Seconds(c.seconds);
    if (c.verified && !c.newVersionReported) line += std::string("  ") + Tr(NEW_VERSION_UNREPORTED_NOTICE);
    return line;
  }

  std::string ProgressLine(const Child& c) const {
    if (c.ended) return FinalLine(c);
    const unsigned blocks = c.blocks < BLOCK_COUNT ? c.blocks : BLOCK_COUNT;
    const unsigned filled = blocks * BAR_WIDTH / BLOCK_COUNT;
    return c.path + "  " +
           Printf(Tr("block %2u of %u [%s%s] %3u%%  %s"), blocks, static_cast<unsigned>(BLOCK_COUNT),
                  std::string(filled, '#').c_str(), std::string(BAR_WIDTH - filled, '.').c_str(),
                  blocks * 100 / BLOCK_COUNT, Seconds(Clock::now() - c.start).c_str());
  }

  // A terminal: one line per controller, redrawn in place under whatever
  // came on standard error meanwhile. With --repeat, a controller that is
  // done leaves the lines redrawn for a line of its own above them.
  // Otherwise: standard error as it comes, and each controller's final line.
  void Draw() {
    if (m_o.json || m_o.quiet || !m_c.outIsTerminal) {
      for (const std::string& line : m_errLines) *m_c.err << line << '\n';
      m_errLines.clear();
      m_c.err->flush();
      for (auto& child : m_children) {
        if (!child->ended || child->shownFinal) continue;
        child->shownFinal = true;
        if (!m_o.json) *m_c.out << FinalLine(*child) << '\n' << std::flush;
      }
      if (m_o.repeat) LetGo();
      return;
    }
    std::string text;
    if (m_drawn > 0) text += "\r\x1b[" + std::to_string(m_drawn) + "A\x1b[J";
    *m_c.out << text << std::flush;
    for (const std::string& line : m_errLines) *m_c.err << line << '\n';
    m_errLines.clear();
    m_c.err->flush();
    text.clear();
    m_drawn = 0;
    for (auto& child : m_children) {
      if (child->shownFinal) continue;
      text += ProgressLine(*child) + "\x1b[K\n";
      if (child->ended && m_o.repeat) {
        child->shownFinal = true;  // a line of its own from now on
        continue;
      }
      if (child->ended && !m_o.repeat && Active() == 0) {
        child->shownFinal = true;
        continue;
      }
      ++m_drawn;
    }
    *m_c.out << text << std::flush;
    if (m_o.repeat) LetGo();
  }

  // The guards go once every run has ended and all is shown (with --all
  // alone, the summary too); a signal held meanwhile takes effect here.
  void LetGo() {
    if (!m_holding || Active() > 0) return;
    m_holding = false;
    if (m_c.runGuard) m_c.runGuard->Release();
  }

  int Finish() {
    Draw();
    if (!m_o.json && (!m_children.empty() || m_counts.notLoader > 0)) *m_c.out << m_counts.Line() << '\n' << std::flush;
    const int code = m_counts.ExitCode();
    if (m_o.json) *m_c.out << JsonLine(SummaryEvent(m_counts)) << std::flush;
    m_c.out->flush();
    LetGo();
    return code;
  }

  FlashContext& m_c;
  const FlashOptions& m_o;
  HidBus& m_bus;
  DeviceLink& m_link;
  StopFlag& m_stop;
  Events m_events;
  std::vector<std::unique_ptr<Child>> m_children;
  std::set<std::string> m_taken;
  std::vector<std::string> m_errLines;
  std::size_t m_drawn = 0;
  bool m_holding = false;
  BenchCounts m_counts;
};

}  // namespace

int FlashAll(FlashContext& c, const FlashOptions& o, HidBus& bus, DeviceLink& link, StopFlag& stop) {
  return AllRun(c, o, bus, link, stop).Run();
}

}  // namespace wzk::cli
