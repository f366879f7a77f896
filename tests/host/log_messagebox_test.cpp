// The host log, message boxes through the dialog hook, fatal exit and shutdown.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/fixtures.h"
#include "host/host.h"
#include "input/input.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ReadText;


// What the hook saw of the last box.
struct SeenBox {
  std::string title, text;
  SDL_MessageBoxFlags flags = 0;
  bool hadWindow = false;
  bool windowFullscreen = false;
  std::vector<SDL_MessageBoxButtonData> buttons;
  std::vector<std::string> buttonTexts;
};
SeenBox gSeen;
int gBoxes = 0;
std::optional<int> gAnswer;  // none: the box cannot be shown
bool gPressEscape = false;   // answer with the Escape-key default

bool AnswerBox(const SDL_MessageBoxData* data, int* buttonId) {
  ++gBoxes;
  gSeen = SeenBox{};
  gSeen.title = data->title;
  gSeen.text = data->message;
  gSeen.flags = data->flags;
  gSeen.hadWindow = data->window != nullptr;
  if (data->window) gSeen.windowFullscreen = SDL_GetWindowFlags(data->window) & SDL_WINDOW_FULLSCREEN;
  for (int i = 0; i < data->numbuttons; ++i) {
    gSeen.buttons.push_back(data->buttons[i]);
    gSeen.buttonTexts.push_back(data->buttons[i].text);
  }
  if (gPressEscape) {
    for (const auto& b : gSeen.buttons)
      if (b.flags & SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT) *buttonId = b.buttonID;
    return true;
  }
  if (!gAnswer) return SDL_SetError("no display for the box");
  *buttonId = *gAnswer;
  return true;
}

const HostDialogHook kHook = {nullptr, AnswerBox};

// Standard error of the process, captured into a file for the duration.
class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    gBoxes = 0;
    gAnswer.reset();
    gPressEscape = false;
  }
  void TearDown() override {
    Host_SetMessageBoxHook(nullptr);
    Log_Close();
  }
  testsupport::TempDir dir_;
};

// Without a display: unset while the object lives.
class NoDisplay {
 public:
  NoDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
      if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
      unsetenv(name);
    }
  }
  ~NoDisplay() {
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(Messages, LogLinesAreCutAndReachBothStreams) {
  const fs::path logPath = dir_ / "skarvold.log";
  ASSERT_TRUE(Log_Open(testsupport::PathUtf8(logPath).c_str()));
  const std::string longText(3000, 'x');

  testing::internal::CaptureStderr();
  Log_Print("gfx: %s", "first");
  // Flushed per line: the file holds it before anything is closed.
  EXPECT_EQ(ReadText(logPath), "gfx: first\n");
  Log_Print("disk: %s", longText.c_str());
  Log_Print("%s", "");
  const std::string err = testing::internal::GetCapturedStderr();

  const std::string cut = "disk: " + longText.substr(0, 1023 - 6);
  const std::string expected = "gfx: first\n" + cut + "\n\n";
  EXPECT_EQ(err, expected);
  EXPECT_EQ(ReadText(logPath), expected);

  // Closed: standard error only, the file stays as it was.
  Log_Close();
  testing::internal::CaptureStderr();
  Log_Print("save: %d", 5);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "save: 5\n");
  EXPECT_EQ(ReadText(logPath), expected);

  // A log that cannot be opened (its folder is missing) leaves standard error.
  EXPECT_FALSE(Log_Open(testsupport::PathUtf8(dir_ / "none" / "skarvold.log").c_str()));
  testing::internal::CaptureStderr();
  Log_Print("input: %s", "still here");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "input: still here\n");
}

TEST_F(Messages, BoxesGoThroughTheHook) {
  Host_SetMessageBoxHook(&kHook);
  EXPECT_EQ(Host_GetMessageBoxHook(), &kHook);

  // Retry/Cancel: Return picks Retry, Escape picks Cancel.
  gAnswer = kHostButtonRetry;
  testing::internal::CaptureStderr();
  EXPECT_EQ(Host_ShowMessageBox("Load Error", "file.bfl", 1), kHostButtonRetry);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Load Error: file.bfl\n");
  EXPECT_EQ(gSeen.title, "Load Error");
  EXPECT_EQ(gSeen.text, "file.bfl");
  EXPECT_TRUE(gSeen.flags & SDL_MESSAGEBOX_ERROR);
  EXPECT_FALSE(gSeen.hadWindow);
  EXPECT_EQ(gSeen.buttonTexts, (std::vector<std::string>{"Retry", "Cancel"}));
  ASSERT_EQ(gSeen.buttons.size(), 2u);
  EXPECT_EQ(gSeen.buttons[0].buttonID, 4);
  EXPECT_EQ(gSeen.buttons[0].flags, SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
  EXPECT_EQ(gSeen.buttons[1].buttonID, 2);
  EXPECT_EQ(gSeen.buttons[1].flags, SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);

  gPressEscape = true;
  EXPECT_EQ(Host_ShowMessageBox("t", "x", 1), kHostButtonCancel);

  // Any other kind: OK alone, default for both keys.
  EXPECT_EQ(Host_ShowMessageBox("t", "x", 0), kHostButtonOk);
  EXPECT_EQ(gSeen.buttonTexts, (std::vector<std::string>{"OK"}));
  EXPECT_EQ(gSeen.buttons[0].flags,
            SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);

  // A box the hook cannot show, or closed without a button, counts as Cancel.
  gPressEscape = false;
  gAnswer.reset();
  testing::internal::CaptureStderr();
  EXPECT_EQ(Host_ShowMessageBox("t", "x", 1), kHostButtonCancel);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "t: x\nmessage box: cannot be shown (no display for the box); counted as Cancel\n");
  // An error left from earlier is not taken for the box's.
  SDL_SetError("an unrelated failure");
  gAnswer.reset();
  testing::internal::CaptureStderr();
  EXPECT_EQ(Host_ShowMessageBox("t", "x", 1), kHostButtonCancel);
  const std::string stale = testing::internal::GetCapturedStderr();
  EXPECT_EQ(stale.find("unrelated"), std::string::npos) << stale;
  gAnswer = -1;
  EXPECT_EQ(Host_ShowMessageBox("t", "x", 1), kHostButtonCancel);
  EXPECT_EQ(gBoxes, 6);
}

TEST_F(Messages, WithoutDisplayABoxCountsAsCancel) {
  SKV_SKIP_ON_WINDOWS("wine shows the box on the run's X server whatever DISPLAY the test sets");
  NoDisplay noDisplay;
  testing::internal::CaptureStderr();
  EXPECT_EQ(Host_ShowMessageBox("Title", "text", 1), kHostButtonCancel);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("Title: text\nmessage box: ", 0), 0u) << err;
}

TEST_F(Messages, FullscreenIsLeftWhileABoxIsOpen) {
  testsupport::IgnoreSystemLeaks();
  SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
  ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
  ASSERT_EQ(Host_CreateWindow("Skarvold", 1), 1) << SDL_GetError();
  SDL_Window* window = Host_GetWindow();
  SDL_SetWindowFullscreen(window, true);
  SDL_SyncWindow(window);
  ASSERT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);

  Host_SetMessageBoxHook(&kHook);
  gPressEscape = true;
  EXPECT_EQ(Host_ShowMessageBox("t", "x", 1), kHostButtonCancel);
  EXPECT_TRUE(gSeen.hadWindow);
  EXPECT_FALSE(gSeen.windowFullscreen);
  SDL_SyncWindow(window);
  EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);

  // A windowed game stays windowed.
  SDL_SetWindowFullscreen(window, false);
  SDL_SyncWindow(window);
  EXPECT_EQ(Host_ShowMessageBox("t", "x", 0), kHostButtonOk);
  SDL_SyncWindow(window);
  EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);

  // Shutdown: suspended flag cleared, window gone, log closed, SDL quit.
  const fs::path logPath = dir_ / "skarvold.log";
  ASSERT_TRUE(Log_Open(testsupport::PathUtf8(logPath).c_str()));
  Input_SetSuspended(1);
  Host_ShutDown();
  EXPECT_EQ(Input_SetSuspended(0), 0);
  EXPECT_EQ(Host_GetWindow(), nullptr);
  EXPECT_EQ(SDL_WasInit(0), 0u);
  testing::internal::CaptureStderr();
  Log_Print("after shutdown");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(ReadText(logPath), "");
  SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
}

bool AnswerFatal(const SDL_MessageBoxData* data, int* buttonId) {
  std::fprintf(stderr, "box [%s] [%s] parent=%d buttons=%d %s\n", data->title, data->message,
               data->window != nullptr, data->numbuttons, data->buttons[0].text);
  *buttonId = data->buttons[0].buttonID;
  return true;
}
const HostDialogHook kFatalHook = {nullptr, AnswerFatal};

TEST(MessagesDeathTest, FatalLogsShowsAndExitsWithOne) {
  SKV_SKIP_ON_WINDOWS("death-test children under wine leave no log behind");
  EXPECT_EXIT(
      {
        Host_SetMessageBoxHook(&kFatalHook);
        Host_Fatal("no memory for %d blocks", 7);
      },
      ::testing::ExitedWithCode(1), "fatal: no memory for 7 blocks\nbox \\[Skarvold\\] \\[no memory for 7 blocks\\] "
                                    "parent=0 buttons=1 OK");
  // Without a hook and without a display the box fails, and the exit still happens.
  EXPECT_EXIT(
      {
        NoDisplay noDisplay;
        Host_Fatal("%s", "gone");
      },
      ::testing::ExitedWithCode(1), "fatal: gone\nmessage box: ");
}

TEST(MessagesDeathTest, ExitShutsDownWithTheCode) {
  SKV_SKIP_ON_WINDOWS("death-test children under wine leave no log behind");
  testsupport::TempDir dir;
  const fs::path logPath = dir / "skarvold.log";
  EXPECT_EXIT(
      {
        Log_Open(testsupport::PathUtf8(logPath).c_str());
        Log_Print("before exit");
        Host_Exit(3);
      },
      ::testing::ExitedWithCode(3), "before exit");
  EXPECT_EQ(ReadText(logPath), "before exit\n");
}

}  // namespace

#if !defined(_WIN32)
#include <unistd.h>

// A log that cannot be written any further (a full disk: here a file-size limit) says so
// once on standard error, where the lines go on; it used to stop without a word.
TEST(HostLog, AFullDiskIsSaidOnceAndTheLinesGoOnToStandardError) {
  testsupport::TempDir dir;
  const std::string path = (dir / "skarvold.log").string();
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const int code = testsupport::RunWithFileSizeLimit(300, [&] {
    dup2(ends[1], 2);
    if (!Log_Open(path.c_str())) return 1;
    for (int i = 0; i < 40; ++i) Log_Print("line %02d of the full disk", i);
    Log_Close();
    return 0;
  });
  close(ends[1]);
  std::string err;
  char buffer[4096];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<size_t>(n));
  close(ends[0]);
  ASSERT_EQ(code, 0);
  const std::string said = "log: cannot write " + path;
  const size_t first = err.find(said);
  EXPECT_NE(first, std::string::npos) << err;
  EXPECT_EQ(err.find(said, first + 1), std::string::npos) << "said once";
  EXPECT_NE(err.find("line 39 of the full disk"), std::string::npos) << err;
  EXPECT_LE(std::filesystem::file_size(dir / "skarvold.log"), 300u);
}
#endif
