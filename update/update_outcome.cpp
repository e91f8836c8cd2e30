#include "update/update_outcome.h"

#include <cstdio>

namespace wzk {

const StepMessage& MessageOf(UpdateStep step) {
  static_assert(static_cast<std::size_t>(UpdateStep::FINAL_VERSION) + 1 ==
                    sizeof STEP_MESSAGES / sizeof STEP_MESSAGES[0],
                "one message row per step");
  return STEP_MESSAGES[static_cast<std::size_t>(step)];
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

std::string SuccessText(std::uint32_t checksumTotal, std::uint32_t release) {
  char text[80];
  std::snprintf(text, sizeof text, MessageOf(UpdateStep::VERIFIED).text, static_cast<unsigned>(checksumTotal),
                static_cast<unsigned>(release));
  return text;
}

std::string OutcomeText(const UpdateOutcome& outcome) {
  if (outcome.Verified()) return SuccessText(outcome.checksumTotal, outcome.versionAfter);
  return MessageOf(outcome.step).text;
}

}  // namespace wzk
