// Whether a program knows that it carries the stand-in image, built once with
// the stand-in and once with another image (WZK_EXPECT_STANDIN says which): a
// program for a real controller says so with the notice only in the first.
#include <gtest/gtest.h>

#include <string>

#include "update/carried_image.h"
#include "update/firmware_package.h"

namespace wzk {
namespace {

TEST(CarriedImage, IsKnownAsTheStandInByItsContent) {
  EXPECT_EQ(CarriedFirmwareIsStandIn(), WZK_EXPECT_STANDIN != 0);
  EXPECT_EQ(CarriedFirmwareNotice(), WZK_EXPECT_STANDIN ? STANDIN_NOTICE : "");
}

TEST(CarriedImage, NoticeSaysWhatTheBuildIsAndWhatItWouldDo) {
  const std::string text = STANDIN_NOTICE;
  for (const char* part : {"Test build", "stand-in", "break a real controller"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace wzk
