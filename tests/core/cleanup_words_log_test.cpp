// Cleanup stack, game command-line words and the debug log.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "core/cleanup.h"
#include "core/command_words.h"
#include "core/debug_log.h"
#include "top/device_services.h"
#include "gfx/device/device.h"
#include "host/host.h"
#include "render/render.h"
#include "support/support.h"

namespace {

// The callbacks of the cleanup tests append their own number here, so a test can compare a whole
// unwind with a list. It outlives each test, so every test that reads it clears it first.
std::vector<int> gsOrder;
// Each N makes a separate function with its own address. The stack refuses a pointer it already
// holds, so one shared function could not fill it.
template <int N>
int Record() {
  gsOrder.push_back(N);
  return 1;
}

// 70 distinct callbacks to overfill the stack.
template <int... I>
constexpr std::array<CleanupCallback, sizeof...(I)> MakeCallbacks(std::integer_sequence<int, I...>) {
  // The pack expands in order, so kCallbacks[i] is Record<i>: the index pushed is also the number
  // logged.
  return {&Record<I>...};
}
const auto kCallbacks = MakeCallbacks(std::make_integer_sequence<int, 70>{});

int PushesDuringUnwind() {
  gsOrder.push_back(100);
  Cleanup_Push(&Record<101>);  // lands in the slot just left and runs in the same unwind
  return 1;
}

TEST(CleanupStack, PushDuplicateFullAndUnwindOrder) {
  // Unwind before clearing: callbacks left by an earlier test run here and could still append to
  // the list.
  Cleanup_Unwind(0);
  gsOrder.clear();
  EXPECT_EQ(Cleanup_Push(nullptr), -1);
  EXPECT_EQ(Cleanup_Push(kCallbacks[0]), 0);
  EXPECT_EQ(Cleanup_Push(kCallbacks[1]), 1);
  EXPECT_EQ(Cleanup_Push(kCallbacks[0]), 0) << "a second copy is refused with the first index";
  EXPECT_EQ(Cleanup_GetDepth(), 2);
  // Slots 0 and 1 are taken, so this fills 2 to 63, the last of the 64.
  for (int i = 2; i < 64; ++i) EXPECT_EQ(Cleanup_Push(kCallbacks[i]), i);
  // A full stack refuses, but says so: the dropped callback would otherwise never run.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Cleanup_Push(kCallbacks[64]), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cleanup: stack full"), std::string::npos);
  // The search for a duplicate wins over the full check: the answer is the index 5, not -1.
  EXPECT_EQ(Cleanup_Push(kCallbacks[5]), 5) << "a callback already there is still found";
  EXPECT_EQ(Cleanup_GetDepth(), 64);

  Cleanup_Unwind(64);
  EXPECT_TRUE(gsOrder.empty()) << "unwinding to the current depth calls nothing";
  Cleanup_Unwind(99);
  EXPECT_EQ(Cleanup_GetDepth(), 64) << "a depth above the stack changes nothing";
  EXPECT_TRUE(gsOrder.empty());

  // Entries 63 to 60 run, newest first, and 0 to 59 stay. The next unwind starts at 59, so
  // position i of its list holds 59 - i.
  Cleanup_Unwind(60);
  EXPECT_EQ(gsOrder, (std::vector<int>{63, 62, 61, 60}));
  gsOrder.clear();
  Cleanup_Unwind(0);
  ASSERT_EQ(gsOrder.size(), 60u);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(gsOrder[static_cast<size_t>(i)], 59 - i);
  EXPECT_EQ(Cleanup_GetDepth(), 0);
}

TEST(CleanupStack, CallbackPushingDuringUnwindRunsInSameUnwind) {
  Cleanup_Unwind(0);
  gsOrder.clear();
  Cleanup_Push(&Record<1>);
  Cleanup_Push(&PushesDuringUnwind);
  Cleanup_Unwind(0);
  // PushesDuringUnwind leaves slot 1 and logs 100, its push refills slot 1 and logs 101, and only
  // then does slot 0 log 1.
  EXPECT_EQ(gsOrder, (std::vector<int>{100, 101, 1}));
  EXPECT_EQ(Cleanup_GetDepth(), 0);
}

TEST(CleanupStack, NegativeDepthUnwindsToZero) {
  Cleanup_Unwind(0);
  gsOrder.clear();
  Cleanup_Push(&Record<1>);
  // A negative depth counts as 0, so the one callback runs once and the depth stops at 0.
  Cleanup_Unwind(-3);
  EXPECT_EQ(gsOrder, (std::vector<int>{1}));
  EXPECT_EQ(Cleanup_GetDepth(), 0);
}

TEST(CleanupStack, MarkRunningIsClearedByUnwind) {
  Cleanup_Unwind(0);
  Game_MarkRunning();
  EXPECT_EQ(Game_IsRunning(), 1);
  Cleanup_Unwind(0);
  EXPECT_EQ(Game_IsRunning(), 0);
}

TEST(CommandWords, Splitting) {
  // Only spaces separate words; a tab stays inside one. Leading and repeated spaces are skipped,
  // but a space at the end opens one more, empty word, so "GameGauge " counts 2 and three spaces
  // count 1.
  struct Case {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"  gamegauge  other", {"gamegauge", "other"}},
      {"GameGauge ", {"GameGauge", ""}},
      {"   ", {""}},
      {"a\tb c", {"a\tb", "c"}},
  };
  for (const Case& c : cases) {
    Cleanup_Unwind(0);
    EXPECT_EQ(Game_SplitCommandLine(c.text), c.words.size()) << "'" << c.text << "'";
    for (size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(Game_GetCommandWord(static_cast<unsigned>(i)), c.words[i]);
    // One past the last word reads as an empty string, not null, so only the count tells it from a
    // real empty word.
    EXPECT_STREQ(Game_GetCommandWord(static_cast<unsigned>(c.words.size())), "");
  }
  Cleanup_Unwind(0);
  EXPECT_EQ(Game_SplitCommandLine(nullptr), 0u);
  EXPECT_EQ(Cleanup_GetDepth(), 0) << "an empty line pushes nothing";

  Game_SplitCommandLine("GameGauge ");
  EXPECT_EQ(Cleanup_GetDepth(), 1);
  // A match ignores case but needs the whole word, so "gauge" is not found inside "GameGauge".
  EXPECT_EQ(Game_HasCommandWord("gamegauge"), 1);
  EXPECT_EQ(Game_HasCommandWord("GAMEGAUGE"), 1);
  EXPECT_EQ(Game_HasCommandWord("gauge"), 0);
  Cleanup_Unwind(0);
  EXPECT_EQ(Game_HasCommandWord("gamegauge"), 0) << "the unwind frees the words";
}

TEST(CommandWords, TableAndWordLimits) {
  Cleanup_Unwind(0);
  std::string line;
  // With the long word added below, the line holds 26 words. The table keeps the first 20, w0 to
  // w19, and the rest are dropped, so w24 is not found.
  for (int i = 0; i < 25; ++i) {
    line += 'w';  // appended piecewise: GCC 12 misreports "literal" + std::string
    line += std::to_string(i);
    line += ' ';
  }
  line += std::string(400, 'x');
  EXPECT_EQ(Game_SplitCommandLine(line.c_str()), 20u);
  EXPECT_STREQ(Game_GetCommandWord(19), "w19");
  EXPECT_STREQ(Game_GetCommandWord(20), "");
  EXPECT_EQ(Game_HasCommandWord("w24"), 0);

  Cleanup_Unwind(0);
  const std::string longWord(400, 'y');
  EXPECT_EQ(Game_SplitCommandLine(longWord.c_str()), 1u);
  // A word that is too long is cut to the limit, and its tail does not become a second word.
  EXPECT_EQ(std::string(Game_GetCommandWord(0)), std::string(kMaxCommandWordLength, 'y'));
  Cleanup_Unwind(0);
}

std::string ReadAll(const std::filesystem::path& p) {
  // Binary mode keeps the carriage returns, which a text read on Windows would strip.
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The game's top fills the device layer's imports: the benchmark word in any case, the
// renderer's cull mode; a device reset keeps what was filled.
TEST(DeviceServices, TheTopFillsTheDeviceImports) {
  Game_InstallDeviceServices();
  const DeviceImports& imports = Device_GetImports();
  const std::pair<const char*, bool> cases[] = {
      {"gamegauge", true}, {"-x GAMEGAUGE", true}, {"", false}, {"gauge gamegauges", false}};
  for (const auto& [words, benchmark] : cases) {
    // No unwind comes between the cases, so each split must replace the words before it: the empty
    // line has to forget GAMEGAUGE.
    Game_SplitCommandLine(words);
    EXPECT_EQ(imports.benchmarkRun(), benchmark) << words;
  }
  Game_SplitCommandLine("");
  Render_SetDefaultCullMode(2);
  EXPECT_EQ(imports.defaultCullMode(), 2);
  Render_SetDefaultCullMode(3);
  EXPECT_EQ(Device_GetModeServices().restoreLights, &Scene_RestoreLights);
  EXPECT_EQ(Device_GetModeServices().reopenMusic, &Sound_ReopenMusic);
  // The imports are shared by the whole process, so the defaults go back for later tests.
  Device_SetImports(kDeviceImportsDefault, kDeviceModeServicesDefault);
}

TEST(DebugLog, LinesEndInCrLfAndClosedLogWritesNothing) {
  testsupport::TempDir dir;
  const std::string user = dir.path().string() + "/";
  // Copied into a string so that the old path is still there to restore after the directory
  // changes.
  const std::string oldUser = Host_GetUserDir();
  Host_SetUserDir(user.c_str());
  GameFile_ClearDirectoryCache();

  FilePrint_Line("before open");
  // The drive and root are dropped: the file appears as error.txt in the user directory.
  FilePrint_Open("c:\\error.txt");
  ASSERT_EQ(FilePrint_IsOpen(), 1);
  FilePrint_Line("FILE_PRINT DEBUG INFORMATION");
  // An empty line still writes its line end, hence the second CR LF in the expected text.
  FilePrint_Line("");
  // Flushed line by line: the text is on disk before the close.
  EXPECT_EQ(ReadAll(dir / "error.txt"), "FILE_PRINT DEBUG INFORMATION\r\n\r\n");
  FilePrint_Close();
  FilePrint_Line("after close");
  EXPECT_EQ(ReadAll(dir / "error.txt"), "FILE_PRINT DEBUG INFORMATION\r\n\r\n");

  // A log that cannot be opened is silent.
  FilePrint_Open("c:\\");
  // The path names no file, so the open fails and the log stays closed; the line and the close
  // after it must still return normally.
  EXPECT_EQ(FilePrint_IsOpen(), 0);
  FilePrint_Line("nowhere");
  FilePrint_Close();

  Host_SetUserDir(oldUser.c_str());
  GameFile_ClearDirectoryCache();
}

}  // namespace
