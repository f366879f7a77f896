// The Start-menu shell link, made, found and removed in a redirected %APPDATA%.
#if defined(_WIN32)
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <filesystem>

#include "fixtures/fixtures.h"
#include "host/menu_entry.h"
#include "support/support.h"

namespace fs = std::filesystem;

// Takes one shell link through absent, removed while absent, created, set again and removed,
// asking the host calls for its state and checking the file itself as well.
TEST(StartMenuLink, MadeFoundAndRemovedInTheRedirectedFolder) {
  testsupport::TempDir dir;
  const fs::path programs = dir / "Microsoft" / "Windows" / "Start Menu" / "Programs";
  fs::create_directories(programs);
  // Must come before the first host call, so the link path resolves under the temporary folder and
  // not the real profile.
  testsupport::ScopedEnv appData("APPDATA", testsupport::PathUtf8(dir.path()));
  const fs::path link = programs / "Skarvold.lnk";

  ASSERT_TRUE(Host_HasMenuEntrySupport());
  EXPECT_EQ(testsupport::Utf8Path(Host_GetMenuEntryPath()), link);
  EXPECT_FALSE(Host_HasMenuEntry());
  ASSERT_TRUE(Host_SetMenuEntry(0)) << "a missing link counts as removed: " << SDL_GetError();

  ASSERT_TRUE(Host_SetMenuEntry(1)) << SDL_GetError();
  EXPECT_TRUE(Host_HasMenuEntry());
  const fixtures::Bytes bytes = fixtures::ReadFile(link);
  // An assertion, not an expectation: a shorter file ends the test before bytes[0] is read.
  ASSERT_GE(bytes.size(), 76u);
  EXPECT_EQ(bytes[0], 0x4C) << "a shell link starts with its 76-byte header";
  ASSERT_TRUE(Host_SetMenuEntry(1)) << "bringing it up to date: " << SDL_GetError();

  ASSERT_TRUE(Host_SetMenuEntry(0)) << SDL_GetError();
  EXPECT_FALSE(Host_HasMenuEntry());
  // Looks on disk, so the removal does not rest on Host_HasMenuEntry's answer alone.
  EXPECT_FALSE(fs::exists(link));
}
#endif  // _WIN32
