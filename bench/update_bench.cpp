// What the update costs beyond the transfers themselves.
//
//   BM_UpdateOverhead: a complete update against the simulated controller at
//   1 ms per transfer (one USB frame), alternated with a bare loop of the same
//   1,236 transfers on the same controller; reports the medians and their ratio.
//   BM_HostCostPerTransfer: the same update with no latency at all, per transfer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/update_script.h"
#include "sim/sim_bus.h"
#include "sim/sim_loader.h"
#include "update/run_update.h"

namespace wzk {
namespace {

using bench::Clock;
using bench::Median;
using bench::Script;

class SilentView : public UpdateView {
 public:
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
  void ShowProgress(const UpdateProgress&) override {}
  void SetDeviceVersionText(const std::string&) override {}
  void ShowOutcome(const UpdateOutcome& outcome) override { ok = outcome.Verified(); }
  bool ShiftDownAtClick() override { return false; }
  bool ok = false;
};

struct Rig {
  sim::SimBus bus;
  std::shared_ptr<sim::SimLoader> loader = std::make_shared<sim::SimLoader>(0x0221);
  DeviceLink link{bus};
  explicit Rig(std::chrono::microseconds latency) {
    loader->SetLatency(latency);
    loader->SetRecording(false);
    bus.Plug(loader);
    link.FindDevice();
  }
  double UpdateSeconds(benchmark::State& state) {
    SilentView view;
    UpdateRun run;
    const auto start = Clock::now();
    RunUpdate(link, CarriedFirmware(), view, run);
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (!view.ok) state.SkipWithError("the update did not succeed");
    return s;
  }
  double BareSeconds(const std::vector<std::pair<Report, bool>>& script) {
    return bench::BareSeconds(link, script);
  }
};

void BM_UpdateOverhead(benchmark::State& state) {
  Rig rig(std::chrono::milliseconds(1));
  const auto script = Script(CarriedFirmware());
  bench::Alternated pairs;
  for (auto _ : state) {
    const double b = rig.BareSeconds(script);
    const double u = rig.UpdateSeconds(state);
    state.SetIterationTime(u);
    pairs.Add(u, b);
  }
  pairs.Report(state, "update");
}
BENCHMARK(BM_UpdateOverhead)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_HostCostPerTransfer(benchmark::State& state) {
  Rig rig(std::chrono::microseconds(0));
  const auto script = Script(CarriedFirmware());
  std::vector<double> update, bare;
  for (auto _ : state) {
    update.push_back(rig.UpdateSeconds(state));
    bare.push_back(rig.BareSeconds(script));
  }
  constexpr double TRANSFERS = 1236;
  state.counters["update_ns_per_transfer"] = Median(update) / TRANSFERS * 1e9;
  state.counters["bare_ns_per_transfer"] = Median(bare) / TRANSFERS * 1e9;
}
BENCHMARK(BM_HostCostPerTransfer)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wzk

BENCHMARK_MAIN();
