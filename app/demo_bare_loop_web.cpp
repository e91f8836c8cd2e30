// The yardstick of the demo page's speed: the bare loop of the transfers a
// complete update makes (1,236 of them), at the demo's 1 ms per transfer, on a
// simulated controller of its own, in the same page as the demo's window. The
// page's script starts it with wzk_demo_bare_loop() and gets the time in
// milliseconds through Module.onBareLoop(ms).
#include <emscripten.h>

#include <chrono>
#include <memory>
#include <thread>

#include "app/demo_controller.h"
#include "bench/update_script.h"
#include "device/device_link.h"
#include "sim/sim_bus.h"
#include "sim/sim_loader.h"
#include "update/firmware_package.h"

namespace {

void BareLoop() {
  wzk::sim::SimBus bus;
  auto loader = std::make_shared<wzk::sim::SimLoader>(wzk::demo::DEMO_VERSION);
  loader->SetLatency(wzk::demo::TRANSFER_LATENCY);
  loader->SetRecording(false);
  bus.Plug(loader);
  wzk::DeviceLink link(bus);
  double ms = -1;  // the page reads a negative time as a failure
  if (link.FindDevice()) {
    const auto script = wzk::bench::Script(wzk::CarriedFirmware());
    bool ok = true;
    const auto start = std::chrono::steady_clock::now();
    for (const auto& [report, reply] : script) {
      link.Output() = report;
      ok = link.WriteReport() && ok;
      if (reply) ok = link.ReadReport() && ok;
    }
    const auto end = std::chrono::steady_clock::now();
    if (ok) ms = std::chrono::duration<double, std::milli>(end - start).count();
  }
  // Emscripten's inline script names its arguments $0, $1, ...
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension"
  MAIN_THREAD_ASYNC_EM_ASM({ if (Module['onBareLoop']) Module['onBareLoop']($0); }, ms);
#pragma clang diagnostic pop
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void wzk_demo_bare_loop() { std::thread(BareLoop).detach(); }
