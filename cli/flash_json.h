#pragma once
// wzk6804-flash --json: one JSON object per line on standard output, one per
// event a script needs. The objects and their fields are documented in the
// manual page; every object has "event".

#include <chrono>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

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
//  "exitCode":..,"recovery":..}
Json OutcomeEvent(const std::string& path, const UpdateOutcome& outcome, std::chrono::duration<double> took,
                  int exitCode);

}  // namespace wzk::cli
