// The owner's language: which catalog serves which of a user's languages,
// and the catalogs as each platform reads them (libintl on Linux, the
// compiled-in tables elsewhere), run with the tests' pseudo-locale.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "i18n/tr.h"
#include "update/update_outcome.h"
#ifdef WZK_TABLE_CATALOGS
#include "i18n/tr_table.h"
#endif

namespace {

using wzk::MatchLanguage;

const std::vector<std::string> TWELVE{"de", "fr", "es", "it", "pt_BR", "pl", "ru", "tr", "ja", "ko", "zh_CN", "zh_TW"};

TEST(MatchLanguage, ChoosesTheFirstLanguageACatalogServes) {
  struct Case {
    std::vector<std::string> preferred;
    std::string catalog;
  };
  const Case cases[] = {
      {{"de-DE"}, "de"},
      {{"de_AT.UTF-8"}, "de"},
      {{"fr-CA", "en-US"}, "fr"},
      {{"pt-BR"}, "pt_BR"},
      {{"pt-PT"}, "pt_BR"},  // the nearest there is, rather than English
      {{"zh-CN"}, "zh_CN"},
      {{"zh-Hans-HK"}, "zh_CN"},  // the script decides over the region
      {{"zh-Hant"}, "zh_TW"},
      {{"zh-HK"}, "zh_TW"},
      {{"zh-SG"}, "zh_CN"},
      {{"zh"}, "zh_CN"},
      {{"ja-JP"}, "ja"},
      {{"ko"}, "ko"},
      {{"nl-NL", "ru-RU"}, "ru"},  // no Dutch: the next one
      {{"en-GB", "de-DE"}, ""},    // English first is English
      {{"nl-NL", "sv-SE"}, ""},    // none served: English
      {{}, ""},
      {{"", "tr-TR"}, "tr"},
  };
  for (const Case& c : cases) {
    std::string list;
    for (const std::string& p : c.preferred) list += p + " ";
    EXPECT_EQ(MatchLanguage(c.preferred, TWELVE), c.catalog) << list;
  }
}

// The pseudo-locale as the platform picks it: libintl from the environment,
// the tables by name.
void UsePseudoLocale() {
#ifdef WZK_TABLE_CATALOGS
  ASSERT_TRUE(wzk::UseCatalog("en@pseudo"));
#else
  setenv("LANGUAGE", "en@pseudo", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  wzk::ChooseLanguage();
#endif
}

void UseEnglish() {
#ifdef WZK_TABLE_CATALOGS
  wzk::UseCatalog("");
#else
  setenv("LANGUAGE", "", 1);
  setenv("LC_ALL", "C", 1);
  wzk::ChooseLanguage();
#endif
}

class Catalogs : public ::testing::Test {
 protected:
  void TearDown() override { UseEnglish(); }
};

TEST_F(Catalogs, EnglishWhereNoCatalogIsChosen) {
  UseEnglish();
  EXPECT_STREQ(wzk::Tr("Update"), "Update");
  EXPECT_STREQ(wzk::Tr(""), "");  // never the catalog's header
  EXPECT_EQ(wzk::ChosenLanguage(), "");
  EXPECT_STREQ(wzk::TrN("%d verified", "%d verified", 2), "%d verified");
}

TEST_F(Catalogs, ThePseudoLocaleTranslatesTheWindowAndTheMessages) {
  UsePseudoLocale();
  EXPECT_EQ(wzk::ChosenLanguage(), "en@pseudo");
  EXPECT_STREQ(wzk::Tr("Update"), "[Üpđáţé]");
  EXPECT_STREQ(wzk::Tr(""), "");
  EXPECT_STREQ(wzk::Tr("a text in no catalog"), "a text in no catalog");
  // Plural forms by the catalog's rule, printf directives kept.
  EXPECT_STREQ(wzk::TrN("%d verified", "%d verified", 1), "[%d véŕífíéđ·]");
}

TEST_F(Catalogs, TheOwnersTextsFollowTheLanguageButTheScriptsStayEnglish) {
  UsePseudoLocale();
  wzk::UpdateOutcome outcome;
  outcome.step = wzk::UpdateStep::ERASE;
  outcome.blockReached = 12;
  EXPECT_EQ(wzk::OutcomeText(outcome), "Device Rom Erase error!");
  EXPECT_EQ(wzk::RecoveryText(outcome).rfind("The controller's firmware is now incomplete", 0), 0u);
  EXPECT_EQ(wzk::LocalOutcomeText(outcome).front(), '[');
  const std::string recovery = wzk::LocalRecoveryText(outcome);
  EXPECT_EQ(recovery.front(), '[');
  EXPECT_NE(recovery.find("12"), std::string::npos);  // the numbers go through the translated format
  EXPECT_NE(recovery.find("56"), std::string::npos);
  outcome.step = wzk::UpdateStep::VERIFIED;
  outcome.checksumTotal = 0x35C446;
  outcome.versionAfter = 0x0223;
  EXPECT_EQ(wzk::OutcomeText(outcome), "Update and Verify OK!\nCheckSum:0x0035C446\nRelease:0x0223");
  const std::string local = wzk::LocalOutcomeText(outcome);
  EXPECT_NE(local.find("0x0035C446"), std::string::npos);
  EXPECT_NE(local.find("0x0223"), std::string::npos);
  EXPECT_STREQ(wzk::LocalOutcomeCaption(outcome), "[ÖĶ]");
}

}  // namespace
