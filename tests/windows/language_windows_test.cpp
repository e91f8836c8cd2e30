// The user's language on Windows, under Wine, whose UI language follows the
// locale it was started in: by the list of Vista and later, and as a system
// whose kernel32 lacks that call gets it (the look-up finds nothing there, so
// the program takes the one UI language of older systems). Run again in
// German, Japanese and Swedish (no catalog) by the CTest entries beside it,
// which say what they expect in WZK_EXPECT_CATALOG.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "i18n/language_windows.h"
#include "i18n/tr.h"
#include "i18n/tr_table.h"

namespace wzk {
namespace {

KernelFunction FindsNothing(const char*) { return nullptr; }

std::string LanguageOf(const std::string& name) { return name.substr(0, name.find_first_of("-_")); }

class WindowsLanguage : public ::testing::Test {
 protected:
  void TearDown() override { UseCatalog(""); }
};

TEST_F(WindowsLanguage, WithoutThePreferredListTheOneUiLanguageChoosesTheSameCatalog) {
  const std::vector<std::string> listed = UserLanguages();
  const std::vector<std::string> old = UserLanguages(FindsNothing);
  ASSERT_FALSE(listed.empty()) << "Wine lists the user's UI languages";
  ASSERT_EQ(old.size(), 1u) << "an older system has one UI language";
  EXPECT_EQ(LanguageOf(old[0]), LanguageOf(listed[0])) << old[0] << " and " << listed[0];
  const std::string chosen = MatchLanguage(old, CatalogNames());
  EXPECT_EQ(chosen, MatchLanguage(listed, CatalogNames()));
  if (const char* expected = std::getenv("WZK_EXPECT_CATALOG")) {
    EXPECT_EQ(chosen, expected) << "for " << old[0];
  }
  // And the program's own choice, which finds the call on this system.
  ChooseLanguage();
  EXPECT_EQ(ChosenLanguage(), chosen);
}

}  // namespace
}  // namespace wzk
