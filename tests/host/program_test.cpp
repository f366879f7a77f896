// The program itself: usage, and a start and clean end on SDL's offscreen driver.
#include <gtest/gtest.h>

#include "support/support.h"

TEST(Program, HelpPrintsUsage) {
  auto r = testsupport::RunProgram(testsupport::BinPath("skarvold"), {"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("usage: skarvold"), std::string::npos) << r.out;
}

TEST(Program, StartsAndEndsOffscreen) {
  testsupport::TempDir dir;
  auto r = testsupport::RunProgram(testsupport::BinPath("skarvold"), {"--user-dir", (dir / "user").string()},
                                   {{"SDL_VIDEO_DRIVER", "offscreen"}}, 60);
  EXPECT_EQ(r.exitCode, 0) << r.out;
}
