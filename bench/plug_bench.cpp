// How soon the window shows a controller that is plugged in, and clears one
// that is pulled out: the program's own dialog and monitor with their own
// timings (the 1,000 ms search wait, the 200 ms keep-alive wait), on the
// in-memory dialog layer, against the simulated controller at 1 ms per
// transfer. Twenty plugs and pulls with the bus's device events and twenty
// with the clock alone (the bus refusing to be watched), alternated, at
// moments spread over the waits' phase.
//
//   plug -> ready:   from the plug to the Device field showing "wzk6804" with
//                    Update enabled (the search, the identification and the
//                    window's posted changes included)
//   pull -> cleared: from the pull to the Device and Device Version fields
//                    both empty
//
//   build/linux/bench/plug_bench [plugs]    (default 20)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_bus.h"
#include "sim/sim_loader.h"
#include "ui/testing/memory_platform.h"
#include "ui/update_firmware_app.h"

namespace wzk {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using ui::testing::MemoryPlatform;
using ui::testing::WindowSnapshot;

constexpr auto LATENCY = 1ms;
// How often the bench looks at the window: far below the figures measured.
constexpr auto LOOK = 200us;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
  std::vector<double> ready;
  std::vector<double> cleared;
};

class Window {
 public:
  explicit Window(bool events) {
    m_bus.SetWatchable(events);
    m_ui = std::thread([this] {
      ui::CUpdateFirmwareApp app(m_platform, m_bus, CarriedFirmware());
      static_cast<void>(app.InitInstance());  // false once the window has closed
    });
    m_platform.WaitUntil([&] {
      auto s = m_platform.Snapshot(ui::ID_MAIN_DIALOG);
      return s && s->open && !s->texts.at(ui::ID_FILE_VERSION_FIELD).empty();
    });
  }
  ~Window() {
    m_platform.Close();
    m_ui.join();
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // One plug and one pull, each after a pause of its own.
  bool PlugAndPull(std::chrono::milliseconds beforePlug, std::chrono::milliseconds beforePull, Figures& figures) {
    auto loader = std::make_shared<sim::SimLoader>(0x0221);
    loader->SetLatency(LATENCY);
    loader->SetRecording(false);
    std::this_thread::sleep_for(beforePlug);
    Clock::time_point start = Clock::now();
    m_bus.Plug(loader);
    if (!Until([](const WindowSnapshot& s) {
          return s.texts.at(ui::ID_DEVICE_FIELD) == "wzk6804" && s.enabled.at(ui::ID_UPDATE_BUTTON);
        }))
      return false;
    figures.ready.push_back(Ms(Clock::now() - start));
    std::this_thread::sleep_for(beforePull);
    start = Clock::now();
    m_bus.Unplug(*loader);
    if (!Until([](const WindowSnapshot& s) {
          return s.texts.at(ui::ID_DEVICE_FIELD).empty() && s.texts.at(ui::ID_DEVICE_VERSION_FIELD).empty();
        }))
      return false;
    figures.cleared.push_back(Ms(Clock::now() - start));
    return true;
  }

 private:
  template <class Condition>
  bool Until(Condition condition) {
    const auto end = Clock::now() + 5s;
    while (Clock::now() < end) {
      if (condition(*m_platform.Snapshot(ui::ID_MAIN_DIALOG))) return true;
      std::this_thread::sleep_for(LOOK);
    }
    return false;
  }

  MemoryPlatform m_platform;
  sim::SimBus m_bus;
  std::thread m_ui;
};

void PrintFigures(const char* what, std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  std::printf("  %-16s median %7.1f ms   max %7.1f ms   min %7.1f ms   (%zu)\n", what, median, values.back(),
              values.front(), n);
}

}  // namespace
}  // namespace wzk

int main(int argc, char** argv) {
  using namespace wzk;
  const int plugs = argc > 1 ? std::atoi(argv[1]) : 20;
  if (plugs < 1) return 2;
  // Pauses spread over more than one search wait, so that plugs fall at every
  // phase of the clock; the same pauses for both, from a fixed seed.
  std::mt19937 random(6804);
  std::uniform_int_distribution<int> plugPause(0, 1100);
  std::uniform_int_distribution<int> pullPause(0, 250);
  Figures clock;
  Figures events;
  {
    Window clockOnly(false);
    Window watched(true);
    for (int i = 0; i < plugs; ++i) {
      const std::chrono::milliseconds beforePlug{plugPause(random)};
      const std::chrono::milliseconds beforePull{pullPause(random)};
      // Alternated, so that a load on the machine falls on both alike.
      if (!clockOnly.PlugAndPull(beforePlug, beforePull, clock) ||
          !watched.PlugAndPull(beforePlug, beforePull, events)) {
        std::fprintf(stderr, "plug_bench: the window did not show a plug or a pull within 5 s\n");
        return 1;
      }
    }
  }
  std::printf("%d plugs and pulls each, simulated controller at 1 ms per transfer\n", plugs);
  std::printf("clock alone (before):\n");
  PrintFigures("plug -> ready", clock.ready);
  PrintFigures("pull -> cleared", clock.cleared);
  std::printf("device events (after):\n");
  PrintFigures("plug -> ready", events.ready);
  PrintFigures("pull -> cleared", events.cleared);
  return 0;
}
