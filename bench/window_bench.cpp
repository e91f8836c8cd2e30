// What the window costs an update: a complete update clicked in the real Qt
// main window (the program's own dialog, monitor and timings, on the
// offscreen platform unless QT_QPA_PLATFORM says otherwise) against the
// simulated controller at 1 ms per transfer, alternated with a bare loop of
// the same 1,236 transfers on another simulated controller with the same
// latency, both on the UI thread. The update is timed from the start of the
// run to just before its outcome is shown (the span the run holds its guards
// for); the message box is answered as soon as it shows.
//
// The benchmark runs inside the main window's modal run: the window stays up
// for all the iterations, as it does for a user who updates several times.
// Medians of 11, and the first pair apart: the UI thread's CPU time is reported too, which other
// processes on a busy machine change far less than the wall clock, and the
// CPU time the window adds to a run (the update's less the bare loop's, the
// two taken one after the other).
//
// Then one step of the bar alone, as the update makes it (the step and the
// refresh that shows it), in the same window: its wall and CPU time on the
// UI thread, which is what the display server adds to each of the 57
// repaints (a round trip, a copy of the window) beside the painting itself;
// 20 ms apart, as in an update, and back to back.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/update_script.h"
#include "sim/sim_bus.h"
#include "sim/sim_loader.h"
#include "ui/qt/desktop_application.h"
#include "ui/qt/qt_dialog_window.h"
#include "ui/qt/qt_platform.h"
#include "ui/update_firmware_app.h"
#include "update/run_guard.h"

namespace wzk {
namespace {

using bench::Clock;
using namespace std::chrono_literals;

constexpr auto LATENCY = 1ms;
const QString TITLE = QStringLiteral("wzk6804 firmware update");

// The UI thread's own CPU time, apart from what other processes take.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Times each run from its start to just before its outcome is shown.
class RunSpans : public RunGuard {
 public:
  void Hold() override {
    m_start = Clock::now();
    m_cpuStart = ThreadCpuSeconds();
  }
  void Release() override {
    last = std::chrono::duration<double>(Clock::now() - m_start).count();
    lastCpu = ThreadCpuSeconds() - m_cpuStart;
    if (answer) answer->start();  // only now, so that it costs the run nothing
  }
  double last = 0;
  double lastCpu = 0;
  QTimer* answer = nullptr;  // answers the outcome's message box

 private:
  Clock::time_point m_start;
  double m_cpuStart = 0;
};

struct Session {
  sim::SimBus bus;  // the window's
  std::shared_ptr<sim::SimLoader> loader = std::make_shared<sim::SimLoader>(0x0221);
  sim::SimBus bareBus;  // the bare loop's, so that the window's keep-alives never meet it
  std::shared_ptr<sim::SimLoader> bareLoader = std::make_shared<sim::SimLoader>(0x0221);
  DeviceLink bareLink{bareBus};
  RunSpans spans;
  std::string lastMessage;
  Session() {
    for (const auto& l : {loader, bareLoader}) {
      l->SetLatency(LATENCY);
      l->SetRecording(false);
    }
    bus.Plug(loader);
    bareBus.Plug(bareLoader);
    bareLink.FindDevice();
  }
};
Session* g_session = nullptr;

QWidget* MainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == TITLE && !qobject_cast<QMessageBox*>(w)) return w;
  return nullptr;
}

QPushButton* UpdateButton() {
  QWidget* main = MainWindow();
  if (!main) return nullptr;
  for (QPushButton* b : main->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("Update")) return b;
  return nullptr;
}

// Lets the event loop run until the controller is identified again.
bool WaitForUpdateEnabled() {
  const auto limit = Clock::now() + 10s;
  while (Clock::now() < limit) {
    if (QPushButton* b = UpdateButton(); b && b->isEnabled()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

void BM_WindowUpdateOverhead(benchmark::State& state) {
  Session& s = *g_session;
  const auto script = bench::Script(CarriedFirmware());
  bench::Alternated pairs;
  std::vector<double> updateCpu, bareCpu, windowCpu;
  for (auto _ : state) {
    if (!WaitForUpdateEnabled()) {
      state.SkipWithError("the window never offered Update");
      break;
    }
    const double cpu = ThreadCpuSeconds();
    const double b = bench::BareSeconds(s.bareLink, script);
    bareCpu.push_back(ThreadCpuSeconds() - cpu);
    s.lastMessage.clear();
    UpdateButton()->click();  // returns once the run and its message box are over
    if (s.lastMessage.rfind("Update and", 0) != 0) {
      state.SkipWithError(("the update did not succeed: " + s.lastMessage).c_str());
      break;
    }
    const double u = s.spans.last;
    state.SetIterationTime(u);
    pairs.Add(u, b);
    updateCpu.push_back(s.spans.lastCpu);
    windowCpu.push_back(s.spans.lastCpu - bareCpu.back());
  }
  if (pairs.run.empty()) return;
  pairs.Report(state, "update");
  state.counters["update_cpu_ms"] = bench::Median(updateCpu) * 1e3;
  state.counters["bare_cpu_ms"] = bench::Median(bareCpu) * 1e3;
  state.counters["window_cpu_ms"] = bench::Median(windowCpu) * 1e3;
  // The first update in the window also makes what later ones reuse (the
  // bar's pictures, its surface under Wayland): what a user who updates once
  // pays, apart from the medians.
  state.counters["first_ratio"] = pairs.ratio.front();
  state.counters["first_window_cpu_ms"] = windowCpu.front() * 1e3;
}
BENCHMARK(BM_WindowUpdateOverhead)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);

ui::qt::QtDialogWindow* g_mainWindow = nullptr;

void BM_BarStep(benchmark::State& state) {
  ui::qt::QtDialogWindow* window = g_mainWindow;
  if (!window) {
    state.SkipWithError("no main window");
    return;
  }
  constexpr int STEPS = 57;
  // 20 ms is about what a block takes in an update: the server has long
  // finished with one step when the next comes, and the UI thread has slept
  // meanwhile, as it does in an update between its transfers. With none, the
  // steps follow each other at once: what a step costs when the code and
  // data it touches are still at hand, for comparison.
  const auto between = std::chrono::milliseconds(state.range(0));
  std::vector<double> wall, cpu;
  for (auto _ : state) {
    window->ProgressSetRange(ui::ID_PROGRESS_BAR, 0, STEPS);
    window->ProgressSetStep(ui::ID_PROGRESS_BAR, 1);
    window->ProgressSetPos(ui::ID_PROGRESS_BAR, 0);
    window->Refresh();
    double run = 0;
    for (int step = 1; step <= STEPS; ++step) {
      if (between.count() > 0) std::this_thread::sleep_for(between);
      const auto start = Clock::now();
      const double cpuStart = ThreadCpuSeconds();
      window->ProgressStepIt(ui::ID_PROGRESS_BAR);
      window->Refresh();
      cpu.push_back(ThreadCpuSeconds() - cpuStart);
      wall.push_back(std::chrono::duration<double>(Clock::now() - start).count());
      run += wall.back();
    }
    state.SetIterationTime(run);
  }
  state.counters["step_us"] = bench::Median(wall) * 1e6;
  state.counters["step_cpu_us"] = bench::Median(cpu) * 1e6;
  state.counters["steps"] = static_cast<double>(wall.size());
}
BENCHMARK(BM_BarStep)->ArgName("ms_between")->Arg(20)->Arg(0)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wzk

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
  wzk::ui::qt::PrepareDesktopApplication(nullptr);  // the display connection as the programs make it
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  wzk::Session session;
  wzk::g_session = &session;
  // Answers the message box as it shows, inside its own loop.
  QTimer answer;
  answer.setInterval(5);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box && box->isVisible()) {
        session.lastMessage = box->text().toStdString();
        box->accept();
        answer.stop();
      }
    }
  });
  session.spans.answer = &answer;
  int failed = 0;
  QTimer::singleShot(0, [&] {
    if (!wzk::WaitForUpdateEnabled()) {
      failed = 1;
    } else {
      benchmark::RunSpecifiedBenchmarks();
    }
    if (QWidget* main = wzk::MainWindow()) main->close();
  });
  wzk::ui::qt::QtPlatform platform([](wzk::ui::qt::QtDialogWindow& window) {
    if (window.TemplateId() == wzk::ui::ID_MAIN_DIALOG) wzk::g_mainWindow = &window;
  });
  wzk::ui::CUpdateFirmwareApp app(platform, session.bus, wzk::CarriedFirmware(), {}, &session.spans);
  app.InitInstance();
  benchmark::Shutdown();
  return failed;
}
