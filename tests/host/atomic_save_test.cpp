// Whole-file saves: the file is replaced whole or not at all, and no temporary file stays.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <process.h>
#else
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <SDL3/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/fixtures.h"
#include "host/host.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {

const fixtures::Bytes kOld = fixtures::FromString("old contents\n");

bool Save(const fs::path& file, const void* data, size_t size) {
  return Host_SaveFileAtomic(testsupport::PathUtf8(file).c_str(), data, size);
}

// What the system says when a folder on the way is a file.
#if defined(_WIN32)
constexpr const char* kNotAFolder = "No such file or directory";
#else
constexpr const char* kNotAFolder = "Not a directory";
#endif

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
  ASSERT_TRUE(Save(file, first.data(), first.size()));
  EXPECT_EQ(fixtures::ReadFile(file), first);

  fixtures::Bytes big(300000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 31);
  ASSERT_TRUE(Save(file, big.data(), big.size()));
  EXPECT_EQ(fixtures::ReadFile(file), big);

  ASSERT_TRUE(Save(file, nullptr, 0));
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
  EXPECT_FALSE(Save(file / "inner", next.data(), next.size()));
  EXPECT_STREQ(SDL_GetError(), kNotAFolder);
  EXPECT_EQ(fixtures::ReadFile(file), kOld);

  // The rename fails: a non-empty folder in the file's place.
  const fs::path folder = dir / "folder";
  fixtures::WriteFile(folder / "inside", kOld);
  SDL_ClearError();
  EXPECT_FALSE(Save(folder, next.data(), next.size()));
  EXPECT_STRNE(SDL_GetError(), "");
  EXPECT_TRUE(Others(dir.path(), {"data.bin", "folder"}).empty());
  EXPECT_EQ(fixtures::ReadFile(folder / "inside"), kOld);

  // No such folder.
  EXPECT_FALSE(Save(dir / "none" / "x", next.data(), next.size()));
  EXPECT_STREQ(SDL_GetError(), "No such file or directory");

  // Bad arguments.
  EXPECT_FALSE(Save(file, nullptr, 4));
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
    const bool saved = Save(file, big.data(), big.size());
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
#if defined(_WIN32)
  // File links need a privilege there: leftover files take the temporary names instead.
  for (int serial = 0; serial < 4; ++serial)
    fixtures::WriteFile(dir / ("data.bin." + std::to_string(_getpid()) + "-" + std::to_string(serial) + ".tmp"), kOld);
#else
  for (int serial = 0; serial < 4; ++serial)
    fs::create_symlink(dir / "outside", dir / ("data.bin." + std::to_string(getpid()) + "-" + std::to_string(serial) + ".tmp"));
#endif
  const std::vector<std::string> before = Others(dir.path(), {});
  const fixtures::Bytes next = fixtures::FromString("next\n");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Save(file, next.data(), next.size())) << SDL_GetError();
  EXPECT_EQ(fixtures::ReadFile(file), next);
  EXPECT_EQ(fixtures::ReadFile(dir / "outside"), kOld);
  EXPECT_EQ(Others(dir.path(), {"data.bin"}).size(), before.size());

  const fs::path longName = dir / (std::string(250, 'n') + ".sav");
  ASSERT_TRUE(Save(longName, next.data(), next.size())) << SDL_GetError();
  EXPECT_EQ(fixtures::ReadFile(longName), next);
  EXPECT_EQ(Others(dir.path(), {"data.bin", longName.filename().string()}).size(), before.size());
}

// A save killed before its rename leaves its temporary file; the next save of the same
// file removes those of processes that are gone, and only those.
TEST(AtomicSave, TemporariesOfEndedProcessesGoAtTheNextSave) {
  SKV_SKIP_ON_WINDOWS("the ended process is made with fork");
#if !defined(_WIN32)
  const pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  testsupport::TempDir dir;
  const std::string dead = std::to_string(ended), live = std::to_string(getppid());
  const struct {
    std::string name;
    bool stays;
  } files[] = {
      {"out.bin." + dead + "-0.tmp", false},
      {"out.bin." + dead + "-17.tmp", false},
      {"out.bin." + live + "-3.tmp", true},    // a save still under way
      {"other.bin." + dead + "-0.tmp", true},  // another file's: its own save clears it
      {"out.bin." + dead + ".tmp", true},      // not a save's name
  };
  for (const auto& f : files) fixtures::WriteFile(dir / f.name, kOld);
  const fixtures::Bytes next = fixtures::FromString("next\n");
  ASSERT_TRUE(Save(dir / "out.bin", next.data(), next.size())) << SDL_GetError();
  for (const auto& f : files) EXPECT_EQ(fs::exists(dir / f.name), f.stays) << f.name;
  EXPECT_EQ(fixtures::ReadFile(dir / "out.bin"), next);
#endif
}

// A device or a pipe in the file's place is refused and stays what it was: a rename
// over it would leave a regular file where the device was.
TEST(AtomicSave, NeverReplacesADeviceOrAPipe) {
  SKV_SKIP_ON_WINDOWS("makes a pipe and a device node");
  testsupport::TempDir dir;
  const fixtures::Bytes next = fixtures::FromString("next\n");
  const fs::path pipe = dir / "pipe";
  const fs::path device = dir / "null";
#if !defined(_WIN32)
  ASSERT_EQ(mkfifo(testsupport::PathUtf8(pipe).c_str(), 0600), 0);
  const bool haveDevice = mknod(testsupport::PathUtf8(device).c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
#else
  const bool haveDevice = false;
#endif
  struct Case {
    fs::path path;
    fs::file_type type;
  };
  std::vector<Case> cases = {{pipe, fs::file_type::fifo}};
  if (haveDevice) cases.push_back({device, fs::file_type::character});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.filename().string());
    SDL_ClearError();
    EXPECT_FALSE(Save(c.path, next.data(), next.size()));
    EXPECT_NE(std::string(SDL_GetError()).find("is not a regular file"), std::string::npos) << SDL_GetError();
    EXPECT_EQ(fs::symlink_status(c.path).type(), c.type);
  }
  EXPECT_TRUE(Others(dir.path(), {"pipe", "null"}).empty()) << "no temporary file stays";
  if (!haveDevice) GTEST_SKIP() << "the pipe was checked; this system lets no one make a device node";
}

// One writer of the test below, in a process of its own: saves the file 150 times.
TEST(AtomicSaveChild, SavesOverAndOver) {
  const char* file = std::getenv("SKARVOLD_SAVE_FILE");
  const char* fill = std::getenv("SKARVOLD_SAVE_FILL");
  if (!file || !fill || !*fill) GTEST_SKIP() << "a writer of AtomicSave.ConcurrentSavesOfOneFileStayWhole";
  const fixtures::Bytes data(static_cast<size_t>(std::atoi(fill + 1)) * 1024, static_cast<uint8_t>(fill[0]));
  for (int i = 0; i < 150; ++i) ASSERT_TRUE(Host_SaveFileAtomic(file, data.data(), data.size())) << SDL_GetError();
}

// Two processes saving one file over and over while a third reads it: every save
// succeeds and the reader only ever sees one whole version or the other.
TEST(AtomicSave, ConcurrentSavesOfOneFileStayWhole) {
  testsupport::TempDir dir;
  const fs::path file = dir / "shared.bin";
  const fixtures::Bytes first(64 * 1024, 'a');
  const fixtures::Bytes second(48 * 1024, 'b');
  fixtures::WriteFile(file, first);
  auto writer = [&](const char* fill, const char* out) {
    return std::make_unique<testsupport::Process>(
        testsupport::BinPath("test_host"), std::vector<std::string>{"--gtest_filter=AtomicSaveChild.SavesOverAndOver"},
        dir / out,
        testsupport::Process::Options{
            {{"SKARVOLD_SAVE_FILE", testsupport::PathUtf8(file)}, {"SKARVOLD_SAVE_FILL", fill}}, {}, {}});
  };
  const auto a = writer("a64", "a.txt");
  const auto b = writer("b48", "b.txt");
  int bad = 0;
  int reads = 0;
  int unopened = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while ((a->running() || b->running()) && std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      ++unopened;
      continue;
    }
    const fixtures::Bytes seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    if (seen != first && seen != second) ++bad;
    ++reads;
    // A reader that held the file open all the time would keep Windows from ever
    // replacing it; a real one (a scanner, an indexer) lets go between looks.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(bad, 0) << "of " << reads << " reads";
#if !defined(_WIN32)
  EXPECT_EQ(unopened, 0) << "the name always names a whole file";
#endif  // while Windows replaces a file, opening it by name may fail for a moment
  EXPECT_EQ(a->Wait(0), 0) << testsupport::ReadText(dir / "a.txt");
  EXPECT_EQ(b->Wait(0), 0) << testsupport::ReadText(dir / "b.txt");
  EXPECT_TRUE(Others(dir.path(), {"shared.bin", "a.txt", "b.txt"}).empty());
}

// A refused file goes to a name that did not exist, never over an earlier copy, and the
// log says which file went where and why.
TEST(AtomicSave, SetAsideNeverReplacesAnEarlierCopy) {
  testsupport::TempDir dir;
  const fs::path file = dir / "leaderboards.nlb";
  const fs::path first = dir / "leaderboards.nlb.damaged";
  const fs::path second = dir / "leaderboards.nlb.damaged-2";
  const fs::path third = dir / "leaderboards.nlb.damaged-3";
  const fixtures::Bytes one = fixtures::FromString("first damaged\n");
  const fixtures::Bytes two = fixtures::FromString("second damaged\n");
  const fixtures::Bytes mine = fixtures::FromString("a file of the user's own\n");
  fixtures::WriteFile(second, mine);  // a name already taken is passed over
  const struct {
    const fixtures::Bytes* content;
    fs::path keptAs;
  } rows[] = {{&one, first}, {&two, third}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.keptAs.filename().string());
    fixtures::WriteFile(file, *row.content);
    testsupport::LogCapture log;
    std::string keptAs;
    ASSERT_TRUE(Host_SetAsideFile(testsupport::PathUtf8(file).c_str(), "has the wrong size", &keptAs));
    EXPECT_EQ(keptAs, testsupport::PathUtf8(row.keptAs));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(fixtures::ReadFile(row.keptAs), *row.content);
    EXPECT_NE(log.Text().find(testsupport::PathUtf8(file) + " has the wrong size; kept it as " +
                              testsupport::PathUtf8(row.keptAs)),
              std::string::npos)
        << log.Text();
  }
  EXPECT_EQ(fixtures::ReadFile(first), one);
  EXPECT_EQ(fixtures::ReadFile(second), mine);

  // Nothing to keep: no file, a folder.
  fs::create_directory(dir / "folder");
  for (const fs::path& path : {dir / "none", dir / "folder"}) {
    SCOPED_TRACE(path.filename().string());
    EXPECT_FALSE(Host_SetAsideFile(testsupport::PathUtf8(path).c_str(), "is damaged"));
  }
  EXPECT_FALSE(fs::exists(dir / "none.damaged"));
  EXPECT_FALSE(fs::exists(dir / "folder.damaged"));
}

}  // namespace
