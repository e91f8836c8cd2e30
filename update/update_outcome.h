#pragma once
// How a run ended, as a value: the step that ended it and where the run stood.
// The message the user sees is looked up from the step; the log, the command
// line's exit codes and the guards read the value, never the text.

#include <cstdint>
#include <string>

#include "device/transfer_result.h"
#include "i18n/tr.h"

namespace wzk {

// Every way a run can end. A new failure is one more entry here and one more
// row in STEP_MESSAGES.
enum class UpdateStep : std::uint8_t {
  VERIFIED,             // every block written and verified
  VERSION_READ,         // the first version request could not be written
  VERSION_GUARD,        // the controller runs newer firmware and no Shift key was down
  ERASE,                // an erase request could not be written
  DATA,                 // a data report could not be written
  WRITE,                // a write request could not be written
  CHECKSUM_READ,        // a checksum request could not be written
  CHECKSUM_UNANSWERED,  // the controller gave no checksum reply: nothing verified the block
  CHECKSUM_MISMATCH,    // the reported checksum differs from the package's
  FINAL_VERSION,        // the final version request could not be written
};

struct StepMessage {
  UpdateStep step;
  const char* text;  // for VERIFIED, a printf format of the checksum total and the release
  const char* caption;
};

// The message of each step, in the order of UpdateStep.
inline constexpr StepMessage STEP_MESSAGES[] = {
    // TRANSLATORS: the message box after a verified update; keep the two numbers' formats.
    {UpdateStep::VERIFIED, N_("Update and Verify OK!\nCheckSum:0x%08X\nRelease:0x%04X"), N_("OK")},
    {UpdateStep::VERSION_READ, N_("Device version Read Error!"), N_("Error")},
    {UpdateStep::VERSION_GUARD, N_("Device version is higher than File version\nCan't be Updated!"), N_("Error")},
    {UpdateStep::ERASE, N_("Device Rom Erase error!"), N_("Error")},
    {UpdateStep::DATA, N_("Device Rom Update error!"), N_("Error")},
    {UpdateStep::WRITE, N_("Device Rom Write error!"), N_("Error")},
    {UpdateStep::CHECKSUM_READ, N_("Device Checksum Read error!"), N_("Error")},
    // The user is told what a wrong checksum tells them: the block is not verified.
    {UpdateStep::CHECKSUM_UNANSWERED, N_("Checksum error!"), N_("Error")},
    {UpdateStep::CHECKSUM_MISMATCH, N_("Checksum error!"), N_("Error")},
    {UpdateStep::FINAL_VERSION, N_("Firmware version error!"), N_("Error")},
};

const StepMessage& MessageOf(UpdateStep step);
// A short name of the step for scripts and log fields: "verified", "checksum-mismatch", ...
const char* StepName(UpdateStep step);
// Whether the step is a transfer that failed (a request not written, a
// checksum not read), so that the transfer's cause is the run's.
bool EndedByTransfer(UpdateStep step);

struct UpdateOutcome {
  UpdateStep step = UpdateStep::VERSION_READ;
  unsigned blockReached = 0;        // 0-55: the block being written when it ended; 56 once all were
  std::uint32_t checksumTotal = 0;  // sum of the checksums reported in this run; 0 before the blocks
  std::uint32_t versionBefore = 0;  // read at the run's start (identification's, if that read failed)
  std::uint32_t versionAfter = 0;   // the version the run last knew of: the release the message shows
  bool newVersionReported = false;  // the final version request was answered
  // What became of the transfer that ended the run: DONE when none did (a
  // verified run, the version guard, a checksum that differs).
  TransferResult cause{};

  bool Verified() const { return step == UpdateStep::VERIFIED; }
  // Whether the run got as far as erasing: from then on the controller's
  // firmware is incomplete until a complete update finishes it.
  bool FlashTouched() const;
};

// The message box's text and caption for an outcome, in English: what the
// log and the JSON Lines say, the same in every language.
std::string OutcomeText(const UpdateOutcome& outcome);
inline const char* OutcomeCaption(const UpdateOutcome& outcome) { return MessageOf(outcome.step).caption; }
// The same in the owner's language, for the window and the terminal.
std::string LocalOutcomeText(const UpdateOutcome& outcome);
const char* LocalOutcomeCaption(const UpdateOutcome& outcome);

// What the owner is to do about the controller now, said under the window's
// controls, on the command line's standard error and in its JSON outcome:
// after a failure once flash was erased, that the firmware is incomplete and a
// complete update finishes it; after one before, that nothing was written;
// after a verified update whose new version went unreported, or one whose
// final version request could not be written, that the blocks were verified.
// "" after a clean success.
std::string RecoveryText(const UpdateOutcome& outcome);
std::string LocalRecoveryText(const UpdateOutcome& outcome);  // in the owner's language

// "Update and Verify OK!\nCheckSum:0x%08X\nRelease:0x%04X"
std::string SuccessText(std::uint32_t checksumTotal, std::uint32_t release);

}  // namespace wzk
