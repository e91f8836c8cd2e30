#pragma once
// How a run ended, as a value: the step that ended it and where the run stood.
// The message the user sees is looked up from the step; the log, the command
// line's exit codes and the guards read the value, never the text.

#include <cstdint>
#include <string>

#include "device/transfer_result.h"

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
    {UpdateStep::VERIFIED, "Update and Verify OK!\nCheckSum:0x%08X\nRelease:0x%04X", "OK"},
    {UpdateStep::VERSION_READ, "Device version Read Error!", "Error"},
    {UpdateStep::VERSION_GUARD, "Device version is higher than File version\nCan't be Updated!", "Error"},
    {UpdateStep::ERASE, "Device Rom Erase error!", "Error"},
    {UpdateStep::DATA, "Device Rom Update error!", "Error"},
    {UpdateStep::WRITE, "Device Rom Write error!", "Error"},
    {UpdateStep::CHECKSUM_READ, "Device Checksum Read error!", "Error"},
    // The user is told what a wrong checksum tells them: the block is not verified.
    {UpdateStep::CHECKSUM_UNANSWERED, "Checksum error!", "Error"},
    {UpdateStep::CHECKSUM_MISMATCH, "Checksum error!", "Error"},
    {UpdateStep::FINAL_VERSION, "Firmware version error!", "Error"},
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

// The message box's text and caption for an outcome.
std::string OutcomeText(const UpdateOutcome& outcome);
inline const char* OutcomeCaption(const UpdateOutcome& outcome) { return MessageOf(outcome.step).caption; }

// What the owner is to do about the controller now, said under the window's
// controls, on the command line's standard error and in its JSON outcome:
// after a failure once flash was erased, that the firmware is incomplete and a
// complete update finishes it; after one before, that nothing was written;
// after a verified update whose new version went unreported, or one whose
// final version request could not be written, that the blocks were verified.
// "" after a clean success.
std::string RecoveryText(const UpdateOutcome& outcome);

// "Update and Verify OK!\nCheckSum:0x%08X\nRelease:0x%04X"
std::string SuccessText(std::uint32_t checksumTotal, std::uint32_t release);

}  // namespace wzk
