#pragma once
// wzk6804-flash --json: one JSON object per line on standard output, one per
// event a script needs. The objects and their fields are documented in the
// manual page; every object has "event".

#include <chrono>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/bench_counts.h"
#include "update/update_outcome.h"

namespace wzk::cli {

using Json = nlohmann::json;

// The object as one line with its end. Text that is not UTF-8 (a path in a
// legacy code page) is replaced, never a reason to lose the line.
std::string JsonLine(const Json& event);

// {"event":"found","path":...,"version":"V2.21","carried":"V2.23"}
Json FoundEvent(const std::string& path, std::uint32_t version);
// {"event":"progress","path":...,"block":8,"blocks":56}
Json ProgressEvent(const std::string& path, unsigned block);
// {"event":"outcome","path":...,"verified":..,"step":..,"text":..,"versionBefore":..,
//  "versionAfter":..,"newVersionReported":..,"block":..,"checksum":..,"seconds":..,
//  "exitCode":..,"recovery":..}; "versionAfter" is null when the controller
// did not report its new version.
Json OutcomeEvent(const std::string& path, const UpdateOutcome& outcome, std::chrono::duration<double> took,
                  int exitCode);

// The outcome of a controller --skip-current left alone: "step":"current", exit code 0.
Json CurrentEvent(const std::string& path, std::uint32_t version);
// {"event":"summary","verified":..,"failed":..,"refused":..,"notLoader":..,"current":..}
Json SummaryEvent(const BenchCounts& counts);

}  // namespace wzk::cli
