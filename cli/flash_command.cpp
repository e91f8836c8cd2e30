#include "cli/flash_command.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "cli/flash_options.h"
#include "device/device_link.h"
#include "device/identification.h"
#include "monitor/device_monitor.h"
#include "update/recorded_run.h"
#include "update/run_log.h"
#include "update/run_update.h"

namespace wzk::cli {
namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned BAR_WIDTH = 28;
// Without a terminal, one line per this many blocks: seven lines for a run.
constexpr unsigned PLAIN_LINE_BLOCKS = 8;

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

std::string Seconds(Clock::duration d) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(d).count());
  return text;
}

// The window's operations as a terminal shows them: the progress bar as one
// line redrawn in place (or plain lines into a file or pipe), the message box
// as the outcome printed.
class ProgressView : public UpdateView {
 public:
  ProgressView(FlashContext& c, const FlashOptions& o) : m_c(c), m_o(o), m_start(Clock::now()) {}

  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
  void SetProgressRange(int, int) override {}
  void SetProgressStep(int) override {}
  void SetProgressPos(int pos) override {
    m_steps = pos < 0 ? 0 : static_cast<unsigned>(pos);
    Draw();
  }
  void StepProgress() override {
    ++m_steps;
    Draw();
  }
  void SetDeviceVersionText(const std::string&) override {}
  void ShowOutcome(const UpdateOutcome& outcome) override {
    if (m_lineOpen) *m_c.out << '\n';
    m_lineOpen = false;
    const std::string text = OutcomeText(outcome);
    if (outcome.Verified()) {
      if (!m_o.quiet) *m_c.out << text << '\n' << std::flush;
    } else {
      *m_c.err << FLASH_PROGRAM << ": " << text << '\n';
      if (outcome.step == UpdateStep::VERSION_GUARD)
        *m_c.err << FLASH_PROGRAM << ": --force writes the carried image over it\n";
      m_c.err->flush();
    }
  }
  bool ShiftDownAtClick() override { return m_o.force; }

 private:
  void Draw() {
    if (m_o.quiet) return;
    const unsigned blocks = m_steps < BLOCK_COUNT ? m_steps : BLOCK_COUNT;
    const unsigned percent = blocks * 100 / BLOCK_COUNT;
    const std::string time = Seconds(Clock::now() - m_start);
    char line[128];
    if (m_c.outIsTerminal) {
      const unsigned filled = blocks * BAR_WIDTH / BLOCK_COUNT;
      std::snprintf(line, sizeof line, "\rblock %2u of %u [%s%s] %3u%%  %s", blocks,
                    static_cast<unsigned>(BLOCK_COUNT), std::string(filled, '#').c_str(),
                    std::string(BAR_WIDTH - filled, '.').c_str(), percent, time.c_str());
      *m_c.out << line << std::flush;
      m_lineOpen = true;
    } else if (blocks > m_printed && (blocks % PLAIN_LINE_BLOCKS == 0 || blocks == BLOCK_COUNT)) {
      std::snprintf(line, sizeof line, "block %u of %u %u%% %s\n", blocks,
                    static_cast<unsigned>(BLOCK_COUNT), percent, time.c_str());
      *m_c.out << line << std::flush;
      m_printed = blocks;
    }
  }

  FlashContext& m_c;
  const FlashOptions& m_o;
  const Clock::time_point m_start;
  unsigned m_steps = 0;
  unsigned m_printed = 0;
  bool m_lineOpen = false;
};

class NoLog : public RunLog {
 public:
  void Append(const RunRecord&) override {}
};

class Command {
 public:
  Command(FlashContext& c, const FlashOptions& o) : m_c(c), m_o(o) {}

  int Run() {
    HidBus* bus = nullptr;
    if (m_o.demo) {
      if (!m_c.demoBus) return Usage("this build has no demo: it is for a real controller");
      bus = &m_c.demoBus();
    } else {
      if (!m_c.hardwareBus)
        return Usage("this build carries no firmware for a real controller; only --demo works");
      bus = m_c.hardwareBus;
      if (m_c.carriesStandIn) *m_c.err << FLASH_PROGRAM << ": " << m_c.standInNotice << '\n';
    }
    OpenLog();
    DeviceLink link(*bus);
    if (m_o.list) return List(*bus, link);
    if (m_o.repeat) return Repeat(link);
    return Single(link);
  }

 private:
  int Usage(const std::string& why) {
    *m_c.err << FLASH_PROGRAM << ": " << why << '\n';
    return EXIT_USAGE;
  }

  void OpenLog() {
    const std::string path = m_o.logFile ? *m_o.logFile : m_c.defaultLogPath;
    if (path.empty()) {
      m_log = std::make_unique<NoLog>();
      return;
    }
    std::ostream& err = *m_c.err;
    m_log = std::make_unique<FileRunLog>(
        path, [&err](const std::string& why) { err << FLASH_PROGRAM << ": " << why << '\n'; }, m_c.logFileName);
  }

  void Say(const std::string& text) {
    if (!m_o.quiet) *m_c.out << text << '\n' << std::flush;
  }

  // The first present match, once or, with --wait, once a second until one
  // comes or the time runs out. False: none found (or asked to stop).
  bool Find(DeviceLink& link, StopFlag* stop, bool wait, std::optional<double> limitSeconds) {
    const Clock::time_point start = Clock::now();
    bool said = false;
    for (;;) {
      if (link.FindDevice()) return true;
      if (!wait) return false;
      // Compared in seconds: a limit past what the clock's ticks can hold
      // (--wait=1e10 for "as long as it takes") must not wrap to a past one.
      const std::chrono::duration<double> afterNextWait = Clock::now() - start + m_c.timings.searchWait;
      if (limitSeconds && afterNextWait.count() > *limitSeconds) return false;
      if (!said) Say("waiting for a controller...");
      said = true;
      if (stop ? stop->WaitFor(m_c.timings.searchWait) : (Sleep(m_c.timings.searchWait), false)) return false;
    }
  }

  static void Sleep(std::chrono::milliseconds time) {
    StopFlag never;
    never.WaitFor(time);
  }

  // One update of the identified controller the link holds.
  UpdateOutcome Flash(DeviceLink& link) {
    ProgressView view(m_c, m_o);
    UpdateRun run;
    if (m_c.runGuard) m_c.runGuard->Hold();
    UpdateOutcome outcome;
    {
      RecordedRun recorded(view, nullptr, *m_log, FLASH_PROGRAM, link.Path());
      outcome = RunUpdate(link, *m_c.package, recorded, run, &recorded);
    }
    if (m_c.runGuard) m_c.runGuard->Release();
    return outcome;
  }

  static int ExitCode(const UpdateOutcome& outcome) {
    if (outcome.Verified()) return EXIT_VERIFIED;
    return outcome.step == UpdateStep::VERSION_GUARD ? EXIT_NEWER_REFUSED : EXIT_UPDATE_FAILED;
  }

  int Single(DeviceLink& link) {
    if (!Find(link, nullptr, m_o.wait || m_o.demo, m_o.waitSeconds)) {
      *m_c.err << FLASH_PROGRAM << ": no controller found (USB " << IdText() << ")\n";
      if (const std::string advice = m_c.notFoundAdvice ? m_c.notFoundAdvice() : ""; !advice.empty())
        *m_c.err << FLASH_PROGRAM << ": " << advice << '\n';
      return EXIT_NOT_FOUND;
    }
    if (!IdentifyDevice(link)) {
      *m_c.err << FLASH_PROGRAM << ": " << link.Path() << ": " << UNKNOWN_DEVICE << '\n';
      return EXIT_NOT_LOADER;
    }
    Say(link.Path() + ": " + VersionText(g_deviceVersion) + " -> " + VersionText(FILE_VERSION));
    return ExitCode(Flash(link));
  }

  int Repeat(DeviceLink& link) {
    StopFlag ownStop;
    StopFlag& stop = m_c.stop ? *m_c.stop : ownStop;
    if (m_c.stopOnSignal) m_c.stopOnSignal();
    int verified = 0;
    int failed = 0;
    while (!stop.Requested()) {
      if (!Find(link, &stop, true, std::nullopt)) break;
      const std::string path = link.Path();
      std::string line;
      if (!IdentifyDevice(link)) {
        ++failed;
        line = path + "  " + UNKNOWN_DEVICE;
      } else {
        const std::uint32_t before = g_deviceVersion;
        Say(path + ": " + VersionText(before) + " -> " + VersionText(FILE_VERSION));
        const Clock::time_point start = Clock::now();
        const UpdateOutcome outcome = Flash(link);
        (outcome.Verified() ? verified : failed) += 1;
        line = path + "  " + VersionText(before) + " -> " + VersionText(FILE_VERSION) + "  " +
               OneLine(OutcomeText(outcome)) + "  " + Seconds(Clock::now() - start);
      }
      *m_c.out << line << '\n' << std::flush;
      if (stop.Requested()) break;
      // As the monitor knows a controller has gone: its keep-alive fails.
      while (!stop.WaitFor(m_c.timings.keepAliveWait)) {
        SetCommand(link.Output(), CMD_KEEP_ALIVE);
        if (!link.WriteReport()) break;
      }
      link.CloseDevice();
    }
    *m_c.out << verified << " verified, " << failed << " failed\n" << std::flush;
    if (failed > 0) return EXIT_UPDATE_FAILED;
    return verified > 0 ? EXIT_VERIFIED : EXIT_NOT_FOUND;
  }

  int List(HidBus& bus, DeviceLink& link) {
    // With --wait, until the first interface with the controller's IDs is there.
    if ((m_o.wait || m_o.demo) && Find(link, nullptr, true, m_o.waitSeconds)) link.CloseDevice();
    int listed = 0;
    bus.EachMatch(VENDOR_ID, PRODUCT_ID, [&](const std::string& path, std::unique_ptr<HidPort>& port) {
      link.Adopt(path, std::move(port));
      ++listed;
      if (IdentifyDevice(link))
        *m_c.out << path << "  loader  " << VersionText(g_deviceVersion) << '\n';
      else
        *m_c.out << path << "  not the loader (" << UNKNOWN_DEVICE << ")\n";
      link.CloseDevice();
      return false;  // every one of them
    });
    m_c.out->flush();
    if (listed > 0) return EXIT_VERIFIED;
    *m_c.err << FLASH_PROGRAM << ": no interface with the controller's IDs (USB " << IdText() << ")\n";
    return EXIT_NOT_FOUND;
  }

  static std::string IdText() {
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%04x", VENDOR_ID, PRODUCT_ID);
    return text;
  }

  FlashContext& m_c;
  const FlashOptions& m_o;
  std::unique_ptr<RunLog> m_log;
};

}  // namespace

int RunFlash(const std::vector<std::string>& args, FlashContext& context) {
  std::string error;
  const std::optional<FlashOptions> options = ParseFlashOptions(args, error);
  if (!options) {
    *context.err << FLASH_PROGRAM << ": " << error << "\nTry '" << FLASH_PROGRAM << " --help'.\n";
    return EXIT_USAGE;
  }
  if (options->help) {
    *context.out << FlashUsage();
    return EXIT_VERIFIED;
  }
  if (options->version) {
    *context.out << FLASH_PROGRAM << ' ' << context.programVersion << ", carries firmware "
                 << VersionText(FILE_VERSION);
    if (!context.hardwareBus)
      *context.out << " (a demo build: the stand-in image, for --demo only)";
    else if (context.carriesStandIn)
      *context.out << " (the stand-in image)";
    *context.out << '\n';
    if (context.carriesStandIn) *context.out << context.standInNotice << '\n';
    return EXIT_VERIFIED;
  }
  return Command(context, *options).Run();
}

}  // namespace wzk::cli
