// The module's bundle ships with the program: without it the program ends
// the first time a panel needs an image.
#include <gtest/gtest.h>

#include "Support/TestSupport.h"
#include "ZrHud/ZrHud.h"

namespace {

TEST(ZrHudBundleDeathTest, AMissingBundleEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    zrtest::ScopedEnv resources("ZR_RESOURCE_PATH", nullptr);
    EXPECT_DEATH(ZrHud::image("success_white@2x.png"), "unable to find bundle named ZrCategory-MacOS_ZrHud");
}

}  // namespace
