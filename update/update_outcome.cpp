/*
 * Turns the step that ended an update, and the counters kept with it, into message text, recovery
 * advice and a short script name. Messages come from a table indexed by the step, while the advice
 * also depends on whether flash was touched and how many blocks were done. The English and
 * localized public functions share the same builders and differ only in the translate function
 * they pass in.
 */
#include "update/update_outcome.h"

#include <cstdio>

#include "device/report.h"

namespace wzk {

const StepMessage& MessageOf(UpdateStep step) {
  // This compares counts only, so the rows must be kept in enumerator order by hand: ERASE has
  // value 3 and takes row 3, whatever step that row names.
  static_assert(static_cast<std::size_t>(UpdateStep::FINAL_VERSION) + 1 ==
                    sizeof STEP_MESSAGES / sizeof STEP_MESSAGES[0],
                "one message row per step");
  return STEP_MESSAGES[static_cast<std::size_t>(step)];
}

const char* StepName(UpdateStep step) {
  switch (step) {
    case UpdateStep::VERIFIED: return "verified";
    case UpdateStep::VERSION_READ: return "version-read";
    case UpdateStep::VERSION_GUARD: return "version-guard";
    case UpdateStep::ERASE: return "erase";
    case UpdateStep::DATA: return "data";
    case UpdateStep::WRITE: return "write";
    case UpdateStep::CHECKSUM_READ: return "checksum-read";
    case UpdateStep::CHECKSUM_UNANSWERED: return "checksum-unanswered";
    case UpdateStep::CHECKSUM_MISMATCH: return "checksum-mismatch";
    case UpdateStep::FINAL_VERSION: return "final-version";
  }
  // Reached only by a value outside the enum. With no default label, the compiler can warn when a
  // new step lacks a name.
  return "unknown";
}

bool EndedByTransfer(UpdateStep step) {
  switch (step) {
    case UpdateStep::VERIFIED:
    case UpdateStep::VERSION_GUARD:
    case UpdateStep::CHECKSUM_MISMATCH:
      return false;
    // A newly added step counts as a failed transfer unless it is listed above.
    default:
      return true;
  }
}

bool UpdateOutcome::FlashTouched() const {
  switch (step) {
    case UpdateStep::VERSION_READ:
    case UpdateStep::VERSION_GUARD:
      return false;
    case UpdateStep::ERASE:
      return blockReached > 0;  // the first erase request never reached the controller
    default:
      return true;
  }
}

namespace {

using Translate = const char* (*)(const char*);
// Returns its argument unchanged, so English text takes the same path as translated text.
const char* English(const char* text) { return text; }

std::string Success(Translate tr, std::uint32_t checksumTotal, std::uint32_t release) {
  // A translated format's directives are checked against the English one by msgfmt --check.
  return Printf(tr(MessageOf(UpdateStep::VERIFIED).text), static_cast<unsigned>(checksumTotal),
                static_cast<unsigned>(release));
}

// The order of the tests matters: FINAL_VERSION also counts as flash touched, so it must be
// handled before the incomplete-firmware text at the end.
std::string RecoveryText(Translate tr, const UpdateOutcome& outcome) {
  if (outcome.Verified()) {
    if (outcome.newVersionReported) return "";
    return tr(N_("The controller did not report its new version, but every block was written and verified."));
  }
  if (!outcome.FlashTouched()) return tr(N_("Nothing was written: the controller's firmware is as it was."));
  // Every block was written and verified before the final version request
  // failed: the firmware is whole, and only its version went unread.
  if (outcome.step == UpdateStep::FINAL_VERSION)
    return tr(N_("Every block was written and verified, but the controller could not be asked for its new version: "
                 "plug it in again to see it."));
  // The zero-based index of the interrupted block equals the number finished before it: stopping
  // in block 12 means blocks 0 to 11 are done, and the text says 12.
  return Printf(tr(N_("The controller's firmware is now incomplete: the update ended after %u of the %u blocks. "
                      "A complete update finishes it: keep the controller plugged in (or plug it in again) and "
                      "update again.")),
                outcome.blockReached, static_cast<unsigned>(BLOCK_COUNT));
}

// Only the VERIFIED text is a printf format; the others are returned as they are.
std::string Outcome(Translate tr, const UpdateOutcome& outcome) {
  if (outcome.Verified()) return Success(tr, outcome.checksumTotal, outcome.versionAfter);
  return tr(MessageOf(outcome.step).text);
}

}  // namespace

std::string SuccessText(std::uint32_t checksumTotal, std::uint32_t release) {
  return Success(English, checksumTotal, release);
}
std::string RecoveryText(const UpdateOutcome& outcome) { return RecoveryText(English, outcome); }
std::string OutcomeText(const UpdateOutcome& outcome) { return Outcome(English, outcome); }
std::string LocalRecoveryText(const UpdateOutcome& outcome) { return RecoveryText(Tr, outcome); }
std::string LocalOutcomeText(const UpdateOutcome& outcome) { return Outcome(Tr, outcome); }
const char* LocalOutcomeCaption(const UpdateOutcome& outcome) { return Tr(OutcomeCaption(outcome)); }

}  // namespace wzk
