/*
 * Turns the moments of a run into JSON objects, and an object into one line of output. The event
 * builders do no output and keep no state; their result is meant to go through JsonLine. Versions
 * become text through VersionText, and the carried one comes from FILE_VERSION. An update that ran
 * and a controller left alone both yield "outcome", told apart by "step".
 */
#include "cli/flash_json.h"

#include <cstdio>

#include "cli/flash_text.h"
#include "device/report.h"
#include "update/firmware_package.h"

namespace wzk::cli {

std::string JsonLine(const Json& event) {
  // Indent -1 keeps the object on one line, since line breaks inside strings are escaped; with the
  // default error handler, invalid UTF-8 would throw.
  return event.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
}

Json FoundEvent(const std::string& path, std::uint32_t version) {
  return {{"event", "found"}, {"path", path}, {"version", VersionText(version)}, {"carried", VersionText(FILE_VERSION)}};
}

Json ProgressEvent(const std::string& path, unsigned block) {
  return {{"event", "progress"}, {"path", path}, {"block", block}, {"blocks", BLOCK_COUNT}};
}

Json OutcomeEvent(const std::string& path, const UpdateOutcome& outcome, std::chrono::duration<double> took,
                  int exitCode) {
  char checksum[16];
  // Zero-padded to eight digits: a total of 0x1A2B gives "0x00001A2B", 11 bytes with the
  // terminator.
  std::snprintf(checksum, sizeof checksum, "0x%08X", static_cast<unsigned>(outcome.checksumTotal));
  return {{"event", "outcome"},
          {"path", path},
          {"verified", outcome.Verified()},
          {"step", StepName(outcome.step)},
          {"text", OutcomeText(outcome)},
          {"versionBefore", VersionText(outcome.versionBefore)},
          // Only a version the controller reported after the blocks: never the one from before.
          {"versionAfter", outcome.newVersionReported ? Json(VersionText(outcome.versionAfter)) : Json(nullptr)},
          {"newVersionReported", outcome.newVersionReported},
          {"block", outcome.blockReached},
          {"blocks", BLOCK_COUNT},
          {"checksum", checksum},
          {"seconds", took.count()},
          {"exitCode", exitCode},
          {"recovery", RecoveryText(outcome)},
          {"cause", outcome.cause.Done() ? Json(nullptr) : Json(CauseText(outcome.cause))}};
}

// Has the keys of OutcomeEvent except "checksum". "verified" is false although "exitCode" is 0,
// because nothing was written.
Json CurrentEvent(const std::string& path, std::uint32_t version) {
  return {{"event", "outcome"},  {"path", path},
          {"verified", false},   {"step", "current"},
          {"text", AlreadyCurrentText()}, {"versionBefore", VersionText(version)},
          {"versionAfter", nullptr}, {"newVersionReported", false},
          {"block", 0},          {"blocks", BLOCK_COUNT},
          {"seconds", 0.0},      {"exitCode", EXIT_VERIFIED},
          {"recovery", ""},      {"cause", nullptr}};
}

Json SummaryEvent(const BenchCounts& counts) {
  return {{"event", "summary"},         {"verified", counts.verified}, {"failed", counts.failed},
          {"refused", counts.refused},  {"notLoader", counts.notLoader}, {"current", counts.current}};
}

}  // namespace wzk::cli
