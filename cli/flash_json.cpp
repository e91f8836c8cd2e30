#include "cli/flash_json.h"

#include <cstdio>

#include "device/report.h"
#include "update/firmware_package.h"

namespace wzk::cli {

std::string JsonLine(const Json& event) {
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
  std::snprintf(checksum, sizeof checksum, "0x%08X", static_cast<unsigned>(outcome.checksumTotal));
  return {{"event", "outcome"},
          {"path", path},
          {"verified", outcome.Verified()},
          {"step", StepName(outcome.step)},
          {"text", OutcomeText(outcome)},
          {"versionBefore", VersionText(outcome.versionBefore)},
          {"versionAfter", VersionText(outcome.versionAfter)},
          {"newVersionReported", outcome.newVersionReported},
          {"block", outcome.blockReached},
          {"blocks", BLOCK_COUNT},
          {"checksum", checksum},
          {"seconds", took.count()},
          {"exitCode", exitCode},
          {"recovery", RecoveryText(outcome)},
          {"cause", outcome.cause.Done() ? Json(nullptr) : Json(CauseText(outcome.cause))}};
}

}  // namespace wzk::cli
