#pragma once
// What the benchmarks compare an update with: the update's own reports, built
// beforehand, sent as a bare loop on a link, alternated with the update, and
// the medians of the runs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "device/device_link.h"
#include "update/firmware_package.h"
#include "update/run_update.h"

namespace wzk::bench {

using Clock = std::chrono::steady_clock;

// The update's reports, each with whether a reply follows.
inline std::vector<std::pair<Report, bool>> Script(const FirmwarePackage& package) {
  std::vector<std::pair<Report, bool>> script;
  Report r{};
  auto add = [&](bool reply) { script.emplace_back(r, reply); };
  SetCommand(r, CMD_VERSION_READ);
  add(true);
  for (std::uint8_t b = 0; b < BLOCK_COUNT; ++b) {
    SetCommand(r, CMD_ROM_ERASE);
    SetAddress(r, BlockAddress(b));
    SetBlockIndex(r, b);
    add(true);
    for (std::uint32_t c = 0; c < CHUNKS_PER_BLOCK; ++c) {
      SetData(r, package.Chunk(b, c));
      add(false);
    }
    SetCommand(r, CMD_ROM_WRITE);
    add(true);
    SetCommand(r, CMD_CHECKSUM_READ);
    SetAddress(r, BlockAddress(b));
    SetBlockCount(r, 1);
    add(true);
  }
  SetCommand(r, CMD_VERSION_READ);
  add(true);
  return script;
}

// Seconds the bare loop of `script` takes on `link`.
inline double BareSeconds(DeviceLink& link, const std::vector<std::pair<Report, bool>>& script) {
  const auto start = Clock::now();
  for (const auto& [report, reply] : script) {
    link.Output() = report;
    link.WriteReport();
    if (reply) link.ReadReport();
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A run measured in pairs with the bare loop, one after the other, so that a
// load on the machine falls on both alike; the ratio is taken pair by pair.
struct Alternated {
  std::vector<double> run, bare, ratio;

  void Add(double runSeconds, double bareSeconds) {
    run.push_back(runSeconds);
    bare.push_back(bareSeconds);
    ratio.push_back(runSeconds / bareSeconds);
  }
  // The medians as "<name>_ms", "bare_ms" and "ratio".
  void Report(benchmark::State& state, const std::string& name) const {
    if (run.empty()) return;
    state.counters[name + "_ms"] = Median(run) * 1e3;
    state.counters["bare_ms"] = Median(bare) * 1e3;
    state.counters["ratio"] = Median(ratio);
  }
};

}  // namespace wzk::bench
