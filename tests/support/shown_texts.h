#pragma once
// What the windows show a person, for the tests that check it in every
// language: whether a text shown came through a catalog (in the pseudo-locale
// each is in brackets), and the texts the main window shows in the lines under
// its controls, in the language in use.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "app/access_hint.h"
#include "i18n/tr.h"
#include "monitor/device_monitor.h"
#include "sim/demo_controller.h"
#include "ui/dialog_template.h"
#include "ui/update_firmware_dlg.h"
#include "update/carried_image.h"
#include "update/update_outcome.h"

namespace wzk::testing {

// The lines of `shown` that no catalog gave: those outside every "[...]"
// (a text of several lines is bracketed once around all of them; the lines
// under the controls are several texts, each bracketed). The controller's own
// name and version strings are the controller's data, shown as it reports
// them. A bracket left open is said too: a text put together from a
// translation and something else.
inline std::vector<std::string> EscapedLines(const std::string& shown) {
  static const std::regex DATA("wzk6804|V[0-9]+\\.[0-9]{2}(\\.[0-9]{8})?");
  std::vector<std::string> escaped;
  bool inside = false;
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(shown.find('\n', start), shown.size());
    const std::string line = shown.substr(start, end - start);
    if (!inside && !line.empty()) {
      if (line.front() == '[')
        inside = true;
      else if (!std::regex_match(line, DATA))
        escaped.push_back(line);
    }
    if (inside && !line.empty() && line.back() == ']') inside = false;
    if (end == shown.size()) break;
    start = end + 1;
  }
  if (inside) escaped.push_back(shown + " (never closed)");
  return escaped;
}

// Every outcome an update can end with: one for each step it can end at,
// after all but the last block where the step comes among the blocks, and a
// verified run whose new version went unreported.
inline std::vector<UpdateOutcome> EveryOutcome() {
  std::vector<UpdateOutcome> outcomes;
  for (const StepMessage& message : STEP_MESSAGES) {
    UpdateOutcome outcome{.step = message.step, .blockReached = 55, .checksumTotal = 0x0035C446,
                          .versionBefore = 0x0221, .versionAfter = 0x0223, .newVersionReported = true};
    if (outcome.Verified()) {
      outcome.blockReached = BLOCK_COUNT;
      outcomes.push_back(outcome);
      outcome.newVersionReported = false;
    }
    outcomes.push_back(outcome);
  }
  return outcomes;
}

// The texts of the lines under the main window's controls, in the language in
// use: the program's notices, what the Device field's state means, what the
// last run left. `withAccessHint`: the Linux window's advice too.
inline std::vector<std::string> LinesUnderTheControls(bool withAccessHint) {
  std::vector<std::string> lines{Tr(STANDIN_NOTICE), Tr(demo::DEMO_NOTICE), Tr(ui::NO_CONTROLLER_NOTICE),
                                 Tr(NOT_LOADER_NOTICE)};
  if (withAccessHint) lines.emplace_back(Tr(ACCESS_HINT));
  for (const UpdateOutcome& outcome : EveryOutcome()) {
    const std::string recovery = LocalRecoveryText(outcome);
    if (!recovery.empty() && std::find(lines.begin(), lines.end(), recovery) == lines.end())
      lines.push_back(recovery);
  }
  return lines;
}

// What a pseudo-locale run of the main window must have shown, `seen` being
// every text it showed: the window's caption and button, the refused run's
// box with its OK, the About box, the state of a controller that is not the
// loader, and the verified run's box once.
inline void ExpectThePseudoRunReachedItsTexts(const std::map<std::string, std::string>& seen) {
  const UpdateOutcome refused{.step = UpdateStep::VERSION_GUARD};
  const std::vector<std::string> expected{Tr(ui::MainDialogTemplate().caption), Tr("Update"), Tr("Error"), Tr("OK"),
                                          LocalOutcomeText(refused), Tr(ui::ResourceText(ui::ID_ABOUT_STRING)),
                                          Tr(ui::AboutDialogTemplate().caption), Tr(UNKNOWN_DEVICE)};
  for (const std::string& text : expected) EXPECT_TRUE(seen.count(text)) << "never shown: " << text;
  int verified = 0;
  for (const auto& [text, step] : seen) verified += text.find("0x0035C446") != std::string::npos;
  EXPECT_EQ(verified, 1) << "the verified run's box";
}

}  // namespace wzk::testing
