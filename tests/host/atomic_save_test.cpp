// Whole-file saves: the file is replaced whole or not at all, and no ".tmp" stays.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL3/SDL.h>

#include <filesystem>
#include <string>

#include "fixtures/fixtures.h"
#include "host/host.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {

const fixtures::Bytes kOld = fixtures::FromString("old contents\n");

TEST(AtomicSave, WritesAndReplacesWhole) {
  testsupport::TempDir dir;
  const fs::path file = dir / "data.bin";
  const fixtures::Bytes first = {0, 1, 2, 0xff, 0};
  ASSERT_TRUE(Host_SaveFileAtomic(file.c_str(), first.data(), first.size()));
  EXPECT_EQ(fixtures::ReadFile(file), first);

  fixtures::Bytes big(300000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 31);
  ASSERT_TRUE(Host_SaveFileAtomic(file.c_str(), big.data(), big.size()));
  EXPECT_EQ(fixtures::ReadFile(file), big);

  ASSERT_TRUE(Host_SaveFileAtomic(file.c_str(), nullptr, 0));
  EXPECT_TRUE(fixtures::ReadFile(file).empty());
  EXPECT_FALSE(fs::exists(dir / "data.bin.tmp"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(AtomicSave, FailuresLeaveTheOldFile) {
  testsupport::TempDir dir;
  const fs::path file = dir / "data.bin";
  const fixtures::Bytes next = fixtures::FromString("new contents, longer than the old ones\n");

  // The temporary file cannot be opened: a folder holds its name.
  fixtures::WriteFile(file, kOld);
  fs::create_directory(dir / "data.bin.tmp");
  SDL_ClearError();
  EXPECT_FALSE(Host_SaveFileAtomic(file.c_str(), next.data(), next.size()));
  EXPECT_STRNE(SDL_GetError(), "");
  EXPECT_EQ(fixtures::ReadFile(file), kOld);
  EXPECT_TRUE(fs::is_directory(dir / "data.bin.tmp"));  // not ours to remove
  fs::remove(dir / "data.bin.tmp");

  // The rename fails: a non-empty folder in the file's place.
  const fs::path folder = dir / "folder";
  fixtures::WriteFile(folder / "inside", kOld);
  SDL_ClearError();
  EXPECT_FALSE(Host_SaveFileAtomic(folder.c_str(), next.data(), next.size()));
  EXPECT_STRNE(SDL_GetError(), "");
  EXPECT_FALSE(fs::exists(dir / "folder.tmp"));
  EXPECT_EQ(fixtures::ReadFile(folder / "inside"), kOld);

  // No such folder.
  EXPECT_FALSE(Host_SaveFileAtomic((dir / "none" / "x").c_str(), next.data(), next.size()));
  EXPECT_STREQ(SDL_GetError(), "No such file or directory");

  // Bad arguments.
  EXPECT_FALSE(Host_SaveFileAtomic(file.c_str(), nullptr, 4));
  EXPECT_FALSE(Host_SaveFileAtomic("", next.data(), next.size()));
  EXPECT_EQ(fixtures::ReadFile(file), kOld);
}

TEST(AtomicSave, ShortWriteLeavesTheOldFile) {
  testsupport::TempDir dir;
  const fs::path file = dir / "data.bin";
  fixtures::WriteFile(file, kOld);

  // The write stops partway (a file-size limit, which root does not bypass); in a
  // child so that the limit ends with it.
  const int result = testsupport::RunWithFileSizeLimit(4096, [&] {
    fixtures::Bytes big(100000, 'x');
    const bool saved = Host_SaveFileAtomic(file.c_str(), big.data(), big.size());
    return saved ? 1 : std::string(SDL_GetError()) == "File too large" ? 0 : 2;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(fixtures::ReadFile(file), kOld);
  EXPECT_FALSE(fs::exists(dir / "data.bin.tmp"));
}

}  // namespace
