#if defined(_WIN32)
#include <gtest/gtest.h>

TEST(AtomicSaveOnWindows, Skipped) { GTEST_SKIP() << "not on Windows: these tests fork writers and plant file links"; }
#else
// Whole-file saves: the file is replaced whole or not at all, and no temporary file stays.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/fixtures.h"
#include "host/host.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {

const fixtures::Bytes kOld = fixtures::FromString("old contents\n");

// Entries of the folder other than the listed ones.
std::vector<std::string> Others(const fs::path& dir, const std::vector<std::string>& known) {
  std::vector<std::string> others;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
  }
  return others;
}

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

  // The temporary file cannot be created: the folder is a file.
  fixtures::WriteFile(file, kOld);
  SDL_ClearError();
  EXPECT_FALSE(Host_SaveFileAtomic((file / "inner").c_str(), next.data(), next.size()));
  EXPECT_STREQ(SDL_GetError(), "Not a directory");
  EXPECT_EQ(fixtures::ReadFile(file), kOld);

  // The rename fails: a non-empty folder in the file's place.
  const fs::path folder = dir / "folder";
  fixtures::WriteFile(folder / "inside", kOld);
  SDL_ClearError();
  EXPECT_FALSE(Host_SaveFileAtomic(folder.c_str(), next.data(), next.size()));
  EXPECT_STRNE(SDL_GetError(), "");
  EXPECT_TRUE(Others(dir.path(), {"data.bin", "folder"}).empty());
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
  SKV_SKIP_ON_WINDOWS("needs a file size limit (setrlimit)");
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
  EXPECT_TRUE(Others(dir.path(), {"data.bin"}).empty());
}

// Leftovers of an older run and links where a temporary file might go are never
// written through or removed; a name near the 255-byte limit still saves.
TEST(AtomicSave, TemporaryNamesAreFreshAndNeverFollowLinks) {
  testsupport::TempDir dir;
  fixtures::WriteFile(dir / "outside", kOld);
  const fs::path file = dir / "data.bin";
  fs::create_directory(dir / "data.bin.tmp");
  for (int serial = 0; serial < 4; ++serial)
    fs::create_symlink(dir / "outside", dir / ("data.bin." + std::to_string(getpid()) + "-" + std::to_string(serial) + ".tmp"));
  const std::vector<std::string> before = Others(dir.path(), {});
  const fixtures::Bytes next = fixtures::FromString("next\n");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Host_SaveFileAtomic(file.c_str(), next.data(), next.size())) << SDL_GetError();
  EXPECT_EQ(fixtures::ReadFile(file), next);
  EXPECT_EQ(fixtures::ReadFile(dir / "outside"), kOld);
  EXPECT_EQ(Others(dir.path(), {"data.bin"}).size(), before.size());

  const fs::path longName = dir / (std::string(250, 'n') + ".sav");
  ASSERT_TRUE(Host_SaveFileAtomic(longName.c_str(), next.data(), next.size())) << SDL_GetError();
  EXPECT_EQ(fixtures::ReadFile(longName), next);
  EXPECT_EQ(Others(dir.path(), {"data.bin", longName.filename().string()}).size(), before.size());
}

// Two processes saving one file over and over while a third reads it: every save
// succeeds and the reader only ever sees one whole version or the other.
TEST(AtomicSave, ConcurrentSavesOfOneFileStayWhole) {
  testsupport::TempDir dir;
  const fs::path file = dir / "shared.bin";
  const fixtures::Bytes first(64 * 1024, 'a');
  const fixtures::Bytes second(48 * 1024, 'b');
  fixtures::WriteFile(file, first);
  auto writer = [&](const fixtures::Bytes& data) {
    const pid_t pid = fork();
    if (pid == 0) {
      for (int i = 0; i < 150; ++i)
        if (!Host_SaveFileAtomic(file.c_str(), data.data(), data.size())) _exit(1);
      _exit(0);
    }
    return pid;
  };
  const pid_t a = writer(first);
  const pid_t b = writer(second);
  int bad = 0;
  int reads = 0;
  int statusA = -1;
  int statusB = -1;
  bool doneA = false;
  bool doneB = false;
  while (!doneA || !doneB) {
    const fixtures::Bytes seen = fixtures::ReadFile(file);
    if (seen != first && seen != second) ++bad;
    ++reads;
    if (!doneA) doneA = waitpid(a, &statusA, WNOHANG) == a;
    if (!doneB) doneB = waitpid(b, &statusB, WNOHANG) == b;
  }
  EXPECT_EQ(bad, 0) << "of " << reads << " reads";
  EXPECT_TRUE(WIFEXITED(statusA) && WEXITSTATUS(statusA) == 0);
  EXPECT_TRUE(WIFEXITED(statusB) && WEXITSTATUS(statusB) == 0);
  EXPECT_TRUE(Others(dir.path(), {"shared.bin"}).empty());
}

}  // namespace
#endif  // _WIN32
