#include "cli/flash_command.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "cli/bench_counts.h"
#include "cli/flash_all.h"
#include "cli/flash_json.h"
#include "cli/flash_options.h"
#include "cli/flash_text.h"
#include "i18n/tr.h"
#include "device/device_link.h"
#include "device/identification.h"
#include "monitor/device_events.h"
#include "monitor/device_monitor.h"
#include "update/recorded_run.h"
#include "update/run_log.h"
#include "update/run_update.h"

namespace wzk::cli {
namespace {

using Clock = std::chrono::steady_clock;


// The window's operations as a terminal shows them: the progress bar as one
// line redrawn in place (or plain lines into a file or pipe), the message box
// as the outcome printed.
class ProgressView : public UpdateView {
 public:
  ProgressView(FlashContext& c, const FlashOptions& o, std::string path)
      : m_c(c), m_o(o), m_path(std::move(path)), m_start(Clock::now()) {}

  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
  // The line counts blocks: each of the run's steps but the last is one, and
  // the last (the new version read back) leaves the count at 56.
  void ShowProgress(const UpdateProgress& progress) override {
    m_steps = progress.done < 0 ? 0 : static_cast<unsigned>(progress.done);
    Draw();
  }
  void SetDeviceVersionText(const std::string&) override {}
  void ShowOutcome(const UpdateOutcome& outcome) override {
    if (m_lineOpen) *m_c.out << '\n';
    m_lineOpen = false;
    const std::string text = LocalOutcomeText(outcome);
    // Named by its path when the user chose it by one (and so when --all runs it).
    const std::string prefix = std::string(FLASH_PROGRAM) + ": " + (m_o.path ? m_path + ": " : "");
    if (m_o.json) {
      *m_c.out << JsonLine(OutcomeEvent(m_path, outcome, Clock::now() - m_start, ExitCodeOf(outcome))) << std::flush;
    } else if (outcome.Verified() && !m_o.quiet) {
      *m_c.out << text << '\n' << std::flush;
    }
    if (!outcome.Verified()) {
      *m_c.err << Prefixed(prefix, m_o.path ? OneLine(text) : text);
      if (outcome.step == UpdateStep::VERSION_GUARD)
        *m_c.err << Prefixed(prefix, Tr("--force writes the carried image over it"));
    }
    if (const std::string recovery = LocalRecoveryText(outcome); !recovery.empty()) *m_c.err << Prefixed(prefix, recovery);
    m_c.err->flush();
  }
  bool ShiftDownAtClick() override { return m_o.force; }

 private:
  void Draw() {
    const unsigned blocks = m_steps < BLOCK_COUNT ? m_steps : BLOCK_COUNT;
    if (m_o.json) {
      if (blocks > m_printed) *m_c.out << JsonLine(ProgressEvent(m_path, blocks)) << std::flush;
      m_printed = blocks;
      return;
    }
    if (m_o.quiet) return;
    const unsigned percent = blocks * 100 / BLOCK_COUNT;
    const std::string time = Seconds(Clock::now() - m_start);
    if (m_c.outIsTerminal) {
      const unsigned filled = blocks * BAR_WIDTH / BLOCK_COUNT;
      // TRANSLATORS: the progress line redrawn in place: block n of 56, the bar, the percentage, the time.
      *m_c.out << '\r'
               << Printf(Tr("block %2u of %u [%s%s] %3u%%  %s"), blocks, static_cast<unsigned>(BLOCK_COUNT),
                         std::string(filled, '#').c_str(), std::string(BAR_WIDTH - filled, '.').c_str(), percent,
                         time.c_str())
               << std::flush;
      m_lineOpen = true;
    } else if (blocks > m_printed && (blocks % PLAIN_LINE_BLOCKS == 0 || blocks == BLOCK_COUNT)) {
      // TRANSLATORS: the same as a plain line, into a file or a pipe.
      *m_c.out << Printf(Tr("block %u of %u %u%% %s"), blocks, static_cast<unsigned>(BLOCK_COUNT), percent,
                         time.c_str())
               << '\n' << std::flush;
      m_printed = blocks;
    }
  }

  FlashContext& m_c;
  const FlashOptions& m_o;
  const std::string m_path;
  const Clock::time_point m_start;
  unsigned m_steps = 0;
  unsigned m_printed = 0;
  bool m_lineOpen = false;
};

class Command {
 public:
  Command(FlashContext& c, const FlashOptions& o) : m_c(c), m_o(o) {}

  int Run() {
    HidBus* bus = nullptr;
    if (m_o.demo) {
      if (!m_c.demoBus) return Usage(Tr("this build has no demo: it is for a real controller"));
      bus = &m_c.demoBus();
    } else {
      if (!m_c.hardwareBus)
        return Usage(Tr("this build carries no firmware for a real controller; only --demo works"));
      bus = m_c.hardwareBus;
      if (m_c.carriesStandIn) Complain(Tr(m_c.standInNotice.c_str()));
    }
    OpenLog();
    DeviceLink link(*bus);
    m_bus = bus;
    const int code = Dispatch(*bus, link);
    if (m_o.json) *m_c.out << JsonLine({{"event", "exit"}, {"exitCode", code}}) << std::flush;
    return code;
  }

 private:
  int Usage(const std::string& why) {
    Complain(why);
    return EXIT_USAGE;
  }

  // On standard error, each line with the program's name.
  void Complain(const std::string& text) { *m_c.err << Prefixed(std::string(FLASH_PROGRAM) + ": ", text); }

  // Without --wait a search looks once; the demo's controller may come a
  // little later, so --demo waits for it, but not for a --path that may
  // never come.
  bool Waits() const { return m_o.wait || (m_o.demo && !m_o.path); }

  int Dispatch(HidBus& bus, DeviceLink& link) {
    if (m_o.all) {
      if (!m_c.startSelf) return Usage(Tr("--all is not offered by this build"));
      StopFlag ownStop;
      if (m_o.repeat && m_c.stopOnSignal) m_c.stopOnSignal();
      return FlashAll(m_c, m_o, bus, link, m_c.stop ? *m_c.stop : ownStop);
    }
    if (m_o.list) return List(bus, link);
    if (m_o.repeat) return Repeat(link);
    return Single(link);
  }

  void OpenLog() {
    const std::string path = m_o.logFile ? *m_o.logFile : m_c.defaultLogPath;
    if (path.empty()) {
      if (m_c.systemLog) m_logs.Add(*m_c.systemLog);
      return;
    }
    std::ostream& err = *m_c.err;
    m_file = std::make_unique<FileRunLog>(
        path, [&err](const std::string& why) { err << Prefixed(std::string(FLASH_PROGRAM) + ": ", why); },
        m_c.logFileName);
    m_logs.Add(*m_file);
    if (m_c.systemLog) m_logs.Add(*m_c.systemLog);
  }

  void Say(const std::string& text) {
    if (!m_o.quiet && !m_o.json) *m_c.out << text << '\n' << std::flush;
  }

  // The controller at --path, if it is present; otherwise the first match.
  bool FindOne(DeviceLink& link) {
    if (!m_o.path) return link.FindDevice();
    link.CloseDevice();
    bool found = false;
    m_bus->EachMatch(VENDOR_ID, PRODUCT_ID, [&](const std::string& path, std::unique_ptr<HidPort>& port) {
      if (path != *m_o.path) return false;
      link.Adopt(path, std::move(port));
      found = true;
      return true;
    });
    return found;
  }

  void Found(const std::string& path, std::uint32_t version) {
    if (m_o.json)
      *m_c.out << JsonLine(FoundEvent(path, version)) << std::flush;
    else
      Say(path + ": " + VersionsLine(version));
  }

  // --skip-current and a controller at the carried version: nothing is sent to it.
  bool LeftAsCurrent(const std::string& path, std::uint32_t version) {
    if (!m_o.skipCurrent || version != FILE_VERSION) return false;
    if (m_o.json)
      *m_c.out << JsonLine(FoundEvent(path, version)) << JsonLine(CurrentEvent(path, version)) << std::flush;
    return true;
  }

  // The first present match, once or, with --wait, once a second (or as soon
  // as something is plugged in) until one comes or the time runs out. False:
  // none found (or asked to stop).
  bool Find(DeviceLink& link, StopFlag* stop, bool wait, std::optional<double> limitSeconds) {
    const Clock::time_point start = Clock::now();
    bool said = false;
    // Watching from before the first search: nothing plugged in after it is missed.
    if (wait && !m_watch) m_watch.emplace(*m_bus, m_events);
    for (;;) {
      // What came before this search is looked at by it.
      m_events.Take(HidEvent::Arrived);
      m_events.Take(HidEvent::Removed);
      if (FindOne(link)) return true;
      if (!wait) return false;
      // The whole time: the last search is made when it is up.
      const auto next = NextSearchWait(Clock::now() - start, limitSeconds, m_c.timings.searchWait);
      if (!next) return false;
      if (!said) Say(Tr("waiting for a controller..."));
      said = true;
      if (WaitFor(stop, *next, HidEvent::Arrived)) return false;
    }
  }

  // Waits `time`, less if an event of `kind` comes or a stop is asked; true
  // when it was.
  bool WaitFor(StopFlag* stop, std::chrono::milliseconds time, HidEvent kind) {
    if (stop && stop->Requested()) return true;
    m_events.Wait(time, kind);
    return stop && stop->Requested();
  }

  // One update of the identified controller the link holds.
  UpdateOutcome Flash(DeviceLink& link) {
    ProgressView view(m_c, m_o, link.Path());
    UpdateRun run;
    if (m_c.runGuard) m_c.runGuard->Hold();
    UpdateOutcome outcome;
    {
      RecordedRun recorded(view, nullptr, m_logs, FLASH_PROGRAM, link.Path());
      outcome = RunUpdate(link, *m_c.package, recorded, run, &recorded);
    }
    if (m_c.runGuard) m_c.runGuard->Release();
    return outcome;
  }

  int Single(DeviceLink& link) {
    if (!Find(link, nullptr, Waits(), m_o.waitSeconds)) {
      *m_c.err << FLASH_PROGRAM << ": "
               << (m_o.path ? Printf(Tr("no controller found (USB %s) at %s"), IdText().c_str(), m_o.path->c_str())
                            : Printf(Tr("no controller found (USB %s)"), IdText().c_str()))
               << '\n';
      if (m_o.json) *m_c.out << JsonLine({{"event", "not-found"}, {"path", m_o.path ? *m_o.path : ""}}) << std::flush;
      if (const std::string advice = m_c.notFoundAdvice ? m_c.notFoundAdvice() : ""; !advice.empty()) Complain(advice);
      return EXIT_NOT_FOUND;
    }
    if (!IdentifyDevice(link)) {
      Complain(link.Path() + ": " + Tr(UNKNOWN_DEVICE));
      Complain(link.Path() + ": " + Tr(NOT_LOADER_NOTICE));
      if (m_o.json) *m_c.out << JsonLine(NotLoaderEvent(link.Path())) << std::flush;
      return EXIT_NOT_LOADER;
    }
    if (LeftAsCurrent(link.Path(), g_deviceVersion)) {
      Say(link.Path() + ": " + AlreadyCurrentText());
      return EXIT_VERIFIED;
    }
    Found(link.Path(), g_deviceVersion);
    return ExitCodeOf(Flash(link));
  }

  int Repeat(DeviceLink& link) {
    StopFlag ownStop;
    StopFlag& stop = m_c.stop ? *m_c.stop : ownStop;
    stop.AlsoWake([this] { m_events.Wake(); });
    struct WakeNoMore {
      StopFlag& stop;
      ~WakeNoMore() { stop.AlsoWake({}); }
    } wakeNoMore{stop};
    if (m_c.stopOnSignal) m_c.stopOnSignal();
    BenchCounts counts;
    while (!stop.Requested()) {
      if (!Find(link, &stop, true, std::nullopt)) break;
      const std::string path = link.Path();
      std::string line;
      bool unwritable = false;
      const bool identified = IdentifyDevice(link, &unwritable);
      if (!identified && unwritable) {
        // Pulled out as it was found: no controller of the bench's, so
        // neither counted nor told. The search goes on once something is
        // plugged in or its wait has passed, never in a tight loop.
        link.CloseDevice();
        WaitFor(&stop, m_c.timings.searchWait, HidEvent::Arrived);
        continue;
      }
      if (!identified) {
        counts.Count(EXIT_NOT_LOADER);
        line = path + "  " + Tr(UNKNOWN_DEVICE);
        if (m_o.json) *m_c.out << JsonLine(NotLoaderEvent(path)) << std::flush;
      } else if (LeftAsCurrent(path, g_deviceVersion)) {
        ++counts.current;
        line = path + "  " + AlreadyCurrentText();
      } else {
        const std::uint32_t before = g_deviceVersion;
        Found(path, before);
        const Clock::time_point start = Clock::now();
        const UpdateOutcome outcome = Flash(link);
        counts.Count(ExitCodeOf(outcome));
        line = path + "  " + VersionText(before) + " -> " + VersionText(FILE_VERSION) + "  " +
               OneLine(LocalOutcomeText(outcome)) + "  " + Seconds(Clock::now() - start);
        if (outcome.Verified() && !outcome.newVersionReported) line += std::string("  ") + Tr(NEW_VERSION_UNREPORTED_NOTICE);
      }
      if (!m_o.json) *m_c.out << line << '\n' << std::flush;
      if (stop.Requested()) break;
      // As the monitor knows a controller has gone: its keep-alive fails,
      // sent at once when something is pulled out.
      while (!WaitFor(&stop, m_c.timings.keepAliveWait, HidEvent::Removed)) {
        m_events.Take(HidEvent::Removed);
        if (!KeepAlive(link)) break;
      }
      link.CloseDevice();
    }
    if (m_o.json)
      *m_c.out << JsonLine(SummaryEvent(counts)) << std::flush;
    else
      *m_c.out << counts.Line() << '\n' << std::flush;
    return counts.ExitCode();
  }

  int List(HidBus& bus, DeviceLink& link) {
    // With --wait, until the first interface with the controller's IDs is there.
    if (Waits() && Find(link, nullptr, true, m_o.waitSeconds)) link.CloseDevice();
    int listed = 0;
    bus.EachMatch(VENDOR_ID, PRODUCT_ID, [&](const std::string& path, std::unique_ptr<HidPort>& port) {
      if (m_o.path && path != *m_o.path) return false;
      link.Adopt(path, std::move(port));
      ++listed;
      const bool loader = IdentifyDevice(link);
      if (m_o.json)
        *m_c.out << JsonLine({{"event", "listed"},
                              {"path", path},
                              {"loader", loader},
                              {"version", loader ? Json(VersionText(g_deviceVersion)) : Json(nullptr)}});
      else if (loader)
        *m_c.out << path << "  " << Tr("loader") << "  " << VersionText(g_deviceVersion) << '\n';
      else
        *m_c.out << path << "  " << Printf(Tr("not the loader (%s)"), Tr(UNKNOWN_DEVICE)) << '\n';
      link.CloseDevice();
      return false;  // every one of them
    });
    m_c.out->flush();
    if (listed > 0) return EXIT_VERIFIED;
    *m_c.err << FLASH_PROGRAM << ": " << Printf(Tr("no interface with the controller's IDs (USB %s)"), IdText().c_str())
             << '\n';
    return EXIT_NOT_FOUND;
  }

  FlashContext& m_c;
  const FlashOptions& m_o;
  HidBus* m_bus = nullptr;
  std::unique_ptr<FileRunLog> m_file;
  RunLogs m_logs;
  DeviceEvents m_events;
  std::optional<BusWatch> m_watch;  // from the first search that waits
};

}  // namespace

int ExitCodeOf(const UpdateOutcome& outcome) {
  if (outcome.Verified()) return EXIT_VERIFIED;
  return outcome.step == UpdateStep::VERSION_GUARD ? EXIT_NEWER_REFUSED : EXIT_UPDATE_FAILED;
}

std::string IdText() {
  char text[16];
  std::snprintf(text, sizeof text, "%04x:%04x", VENDOR_ID, PRODUCT_ID);
  return text;
}

Json NotLoaderEvent(const std::string& path) {
  return {{"event", "not-loader"}, {"path", path}, {"text", UNKNOWN_DEVICE}};
}

int RunFlash(const std::vector<std::string>& args, FlashContext& context) {
  std::string error;
  const std::optional<FlashOptions> options = ParseFlashOptions(args, error);
  if (!options) {
    *context.err << FLASH_PROGRAM << ": " << error << '\n' << Printf(Tr("Try '%s --help'."), FLASH_PROGRAM) << '\n';
    return EXIT_USAGE;
  }
  if (options->help) {
    *context.out << FlashUsage();
    return EXIT_VERIFIED;
  }
  if (options->version) {
    *context.out << FLASH_PROGRAM << ' ' << context.programVersion << ", "
                 << Printf(Tr("carries firmware %s"), VersionText(FILE_VERSION).c_str());
    if (!context.hardwareBus)
      *context.out << ' ' << Tr("(a demo build: the stand-in image, for --demo only)");
    else if (context.carriesStandIn)
      *context.out << ' ' << Tr("(the stand-in image)");
    *context.out << '\n';
    // The carried files' digests as sha256sum prints them, so that the two
    // lines can be checked against the maker's files with sha256sum -c.
    if (context.package)
      *context.out << context.package->imageSha256 << "  image.bin\n"
                   << context.package->tableSha256 << "  checksums.txt\n";
    if (context.carriesStandIn) *context.out << Tr(context.standInNotice.c_str()) << '\n';
    return EXIT_VERIFIED;
  }
  return Command(context, *options).Run();
}

}  // namespace wzk::cli
