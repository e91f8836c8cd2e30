// What the command line costs beyond the transfers themselves.
//
//   BM_FlashOverhead: a complete update by wzk6804-flash (finding and
//   identifying the controller, progress lines, the log line) against the
//   simulated controller at 1 ms per transfer, alternated with a bare loop of
//   the same transfers on the same controller, replayed from a recording of a
//   first run; reports the medians and their ratio.
//   BM_FlashHostCost: the same with no latency at all, so that only the host's
//   own work is left: the command's whole run against the bare transfers.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <vector>

#include "bench/update_script.h"
#include "cli/flash_command.h"
#include "device/device_link.h"
#include "sim/sim_bus.h"
#include "sim/sim_loader.h"

namespace wzk {
namespace {

using bench::Clock;
using bench::Median;

struct Rig {
  sim::SimBus bus;
  std::shared_ptr<sim::SimLoader> loader = std::make_shared<sim::SimLoader>(0x0221);
  std::ostringstream out, err;
  std::filesystem::path log = std::filesystem::temp_directory_path() / "wzk-flash-bench.log";
  cli::FlashContext context;

  explicit Rig(std::chrono::microseconds latency) {
    loader->SetLatency(latency);
    bus.Plug(loader);
    context.hardwareBus = &bus;
    context.package = &CarriedFirmware();
    context.out = &out;
    context.err = &err;
    context.defaultLogPath = log.string();
  }
  ~Rig() { std::filesystem::remove(log); }

  double FlashSeconds(benchmark::State& state) {
    out.str("");
    const auto start = Clock::now();
    const int code = cli::RunFlash({}, context);
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (code != cli::EXIT_VERIFIED) state.SkipWithError("the update did not succeed");
    return s;
  }
  double BareSeconds(const std::vector<sim::Transfer>& transfers) {
    DeviceLink link(bus);
    link.FindDevice();
    const auto start = Clock::now();
    for (const sim::Transfer& t : transfers) {
      if (t.kind == sim::Transfer::WRITE) {
        link.Output() = t.report;
        link.WriteReport();
      } else {
        link.ReadReport();
      }
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  }
};

void BM_FlashOverhead(benchmark::State& state) {
  Rig rig(std::chrono::milliseconds(1));
  // The transfers of one complete run, to be replayed bare.
  rig.loader->ClearTransfers();
  rig.FlashSeconds(state);
  const std::vector<sim::Transfer> transfers = rig.loader->Transfers();
  rig.loader->SetRecording(false);
  bench::Alternated pairs;
  for (auto _ : state) {
    const double b = rig.BareSeconds(transfers);
    const double f = rig.FlashSeconds(state);
    state.SetIterationTime(f);
    pairs.Add(f, b);
  }
  state.counters["transfers"] = static_cast<double>(transfers.size());
  pairs.Report(state, "flash");
}
BENCHMARK(BM_FlashOverhead)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_FlashHostCost(benchmark::State& state) {
  Rig rig(std::chrono::microseconds(0));
  rig.loader->ClearTransfers();
  rig.FlashSeconds(state);
  const std::vector<sim::Transfer> transfers = rig.loader->Transfers();
  rig.loader->SetRecording(false);
  std::vector<double> flash, bare;
  for (auto _ : state) {
    bare.push_back(rig.BareSeconds(transfers));
    flash.push_back(rig.FlashSeconds(state));
  }
  state.counters["flash_us"] = Median(flash) * 1e6;
  state.counters["bare_us"] = Median(bare) * 1e6;
}
BENCHMARK(BM_FlashHostCost)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wzk

BENCHMARK_MAIN();
