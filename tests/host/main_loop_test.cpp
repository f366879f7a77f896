// Host events, text folding and the main loop, run in-process on SDL's offscreen driver.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "top/game.h"
#include "core/cleanup.h"
#include "core/debug_log.h"
#include "core/command_words.h"
#include "host/host.h"
#include "host/imports.h"
#include "host/window.h"
#include "input/input.h"
#include "support/support.h"

namespace {

using testsupport::ReadText;


// SDL's event queue (and, for the loop, an offscreen window) for one test.
struct SdlScope {
  explicit SdlScope(bool window = false) {
    // Creating a window lets the graphics layer probe the GPU drivers.
    if (window) testsupport::IgnoreSystemLeaks();
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    ok = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    Host_ClearTypedChars();
  }
  ~SdlScope() {
    Host_ClearTypedChars();
    SDL_Quit();
  }
  bool ok;
};

void ClearCharQueue() {
  while (Input_TakeChar() != 0) {
  }
}

SDL_Event KeyDown(SDL_Scancode sc, SDL_Keymod mod = SDL_KMOD_NONE, bool repeat = false) {
  SDL_Event e{};
  e.type = SDL_EVENT_KEY_DOWN;
  e.key.scancode = sc;
  e.key.mod = mod;
  e.key.repeat = repeat;
  e.key.down = true;
  return e;
}

SDL_Event Plain(SDL_EventType type) {
  SDL_Event e{};
  e.type = type;
  return e;
}

TEST(HostEvents, FoldingIntoTheGameCharacterSet) {
  const struct {
    uint32_t cp;
    int code;
  } cases[] = {
      {'A', 'A'},  {0x7F, 0x7F},  {0xE9, 233},  {0xA0, 0xA0},  {0xFF, 0xFF},   {0x20AC, 128}, {0x2026, 133},
      {0x0178, 0x9F}, {0x80, 0},  {0x9F, 0},    {0x4E2D, 0},   {0x1F600, 0},   {0xFFFD, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Host_FoldCodePoint(c.cp), c.code) << std::hex << c.cp;
  // The five bytes Windows-1252 leaves undefined are never produced.
  int produced = 0;
  for (uint32_t cp = 0x100; cp < 0x10000; ++cp) {
    const int code = Host_FoldCodePoint(cp);
    if (code == 0) continue;
    ++produced;
    EXPECT_TRUE(code >= 0x80 && code <= 0x9F && code != 0x81 && code != 0x8D && code != 0x8F && code != 0x90 &&
                code != 0x9D)
        << std::hex << cp;
  }
  EXPECT_EQ(produced, 27);
}

TEST(HostEvents, Translation) {
  Config_Clear();
  HostEvent ev;
  struct Case {
    SDL_Event e;
    int type, key, repeat;
  } cases[] = {
      {Plain(SDL_EVENT_QUIT), kHostEventQuit, 0, 0},
      {Plain(SDL_EVENT_WINDOW_CLOSE_REQUESTED), kHostEventQuit, 0, 0},
      {Plain(SDL_EVENT_WINDOW_MINIMIZED), kHostEventMinimised, 0, 0},
      {Plain(SDL_EVENT_WINDOW_RESTORED), kHostEventRestored, 0, 0},
      {Plain(SDL_EVENT_WINDOW_FOCUS_GAINED), kHostEventFocusGained, 0, 0},
      {Plain(SDL_EVENT_WINDOW_FOCUS_LOST), kHostEventFocusLost, 0, 0},
      {KeyDown(SDL_SCANCODE_RETURN, SDL_KMOD_LALT), kHostEventToggleFullscreen, 0, 0},
      {KeyDown(SDL_SCANCODE_KP_ENTER, SDL_KMOD_RALT), kHostEventToggleFullscreen, 0, 0},
      {KeyDown(SDL_SCANCODE_RETURN, SDL_KMOD_LALT, true), 0, 0, 0},
      {KeyDown(SDL_SCANCODE_RETURN), kHostEventKey, 28, 0},
      {KeyDown(SDL_SCANCODE_KP_ENTER), kHostEventKey, 156, 0},
      {KeyDown(SDL_SCANCODE_SPACE, SDL_KMOD_NONE, true), kHostEventKey, 57, 1},
      {KeyDown(SDL_SCANCODE_F13), 0, 0, 0},
      {Plain(SDL_EVENT_MOUSE_MOTION), 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::memset(&ev, 0x55, sizeof ev);
    EXPECT_EQ(Host_TranslateEvent(&c.e, &ev), c.type != 0) << "SDL event " << c.e.type;
    EXPECT_EQ(ev.type, c.type) << "SDL event " << c.e.type;
    EXPECT_EQ(ev.gameKey, c.key);
    EXPECT_EQ(ev.character, 0);
    EXPECT_EQ(ev.repeat, c.repeat);
  }

  // Running in the background: window state changes produce nothing at all.
  for (const char* value : {"1", "0x10", "0", "no"}) {
    Config_Clear();
    const std::string ini = std::string("[video]\nrun_in_background = ") + value + "\n";
    Config_ParseText(ini.c_str(), ini.size());
    const bool produce = std::strtol(value, nullptr, 0) == 0;
    for (SDL_EventType t : {SDL_EVENT_WINDOW_MINIMIZED, SDL_EVENT_WINDOW_RESTORED, SDL_EVENT_WINDOW_FOCUS_GAINED,
                            SDL_EVENT_WINDOW_FOCUS_LOST}) {
      const SDL_Event e = Plain(t);
      EXPECT_EQ(Host_TranslateEvent(&e, &ev), produce) << value << " " << t;
    }
    const SDL_Event quit = Plain(SDL_EVENT_QUIT);
    EXPECT_TRUE(Host_TranslateEvent(&quit, &ev));
  }
  Config_Clear();
}

// The fullscreen state asked of the window stands until the window confirms a change, so
// that a start without a window manager does not ask (and wait) twice.
TEST(HostEvents, FullscreenAskedStandsUntilTheWindowConfirms) {
  SdlScope sdl(true);
  ASSERT_TRUE(sdl.ok) << SDL_GetError();
  ASSERT_EQ(Host_CreateWindow("fullscreen", 1), 1);
  EXPECT_EQ(Host_GetFullscreenAsked(), 1);
  Host_SetWindowFullscreen(Host_GetWindow(), false);
  EXPECT_EQ(Host_GetFullscreenAsked(), 0);
  HostEvent ev;
  for (SDL_EventType t : {SDL_EVENT_WINDOW_ENTER_FULLSCREEN, SDL_EVENT_WINDOW_LEAVE_FULLSCREEN}) {
    Host_SetWindowFullscreen(Host_GetWindow(), true);
    const SDL_Event e = Plain(t);
    EXPECT_FALSE(Host_TranslateEvent(&e, &ev)) << "nothing for the game";
    EXPECT_EQ(Host_GetFullscreenAsked(), -1) << t;
  }
  Host_DestroyWindow();
  EXPECT_EQ(Host_GetFullscreenAsked(), -1);
}

// Typed text reaches the game one character per main-loop drain.
TEST(HostEvents, OneCharacterPerDrain) {
  SdlScope sdl;
  ASSERT_TRUE(sdl.ok) << SDL_GetError();
  static const char kText[] = "a\xC3\xA9\xE2\x82\xAC\xE2\x80\xA6\xE4\xB8\xAD\xF0\x9F\x98\x80\xFFz 0123";
  SDL_Event text{};
  text.type = SDL_EVENT_TEXT_INPUT;
  text.text.text = kText;
  ASSERT_TRUE(SDL_PushEvent(&text));
  SDL_Event key = KeyDown(SDL_SCANCODE_B);
  ASSERT_TRUE(SDL_PushEvent(&key));

  std::vector<std::vector<HostEvent>> drains;
  for (int pass = 0; pass < 12; ++pass) {
    std::vector<HostEvent> got;
    HostEvent ev;
    while (Host_PollEvent(&ev)) got.push_back(ev);
    drains.push_back(got);
  }
  // First pass: the character the text event queued, then the key behind it.
  ASSERT_EQ(drains[0].size(), 2u);
  EXPECT_EQ(drains[0][0].type, kHostEventChar);
  EXPECT_EQ(drains[0][0].character, 'a');
  EXPECT_EQ(drains[0][1].type, kHostEventKey);
  EXPECT_EQ(drains[0][1].gameKey, 48);
  const int expected[] = {233, 128, 133, 'z', ' ', '0', '1', '2', '3'};
  for (size_t i = 0; i < std::size(expected); ++i) {
    ASSERT_EQ(drains[i + 1].size(), 1u) << "pass " << i + 1;
    EXPECT_EQ(drains[i + 1][0].type, kHostEventChar);
    EXPECT_EQ(drains[i + 1][0].character, expected[i]);
    EXPECT_EQ(drains[i + 1][0].gameKey, 0);
  }
  EXPECT_TRUE(drains[10].empty());
  EXPECT_EQ(Host_GetTypedCharCount(), 0u);
}

// A key pressed and released within one slow frame still reads as down for the pump
// that saw it, and no longer; repeats and the fullscreen chord are not taps.
TEST(HostEvents, TappedKeyReadsDownForOnePump) {
  SdlScope sdl;
  ASSERT_TRUE(sdl.ok) << SDL_GetError();
  const auto drain = [] {
    HostEvent ev;
    while (Host_PollEvent(&ev)) {
    }
  };
  const auto down = [](SDL_Scancode sc) { return Input_ReadKeyboard(nullptr)[sc]; };
  SDL_Event press = KeyDown(SDL_SCANCODE_B);
  SDL_Event release = press;
  release.type = SDL_EVENT_KEY_UP;
  release.key.down = false;
  ASSERT_TRUE(SDL_PushEvent(&press));
  ASSERT_TRUE(SDL_PushEvent(&release));
  drain();
  EXPECT_TRUE(down(SDL_SCANCODE_B));
  drain();
  EXPECT_FALSE(down(SDL_SCANCODE_B));

  SDL_Event repeat = KeyDown(SDL_SCANCODE_C, SDL_KMOD_NONE, true);
  SDL_Event chord = KeyDown(SDL_SCANCODE_RETURN, SDL_KMOD_LALT);
  ASSERT_TRUE(SDL_PushEvent(&repeat));
  ASSERT_TRUE(SDL_PushEvent(&chord));
  drain();
  EXPECT_FALSE(down(SDL_SCANCODE_C));
  EXPECT_FALSE(down(SDL_SCANCODE_RETURN));
}

// Return, Escape and Backspace become characters only while text input is on.
TEST(HostEvents, ControlCharactersWhileTextInputIsOn) {
  SdlScope sdl(true);
  ASSERT_TRUE(sdl.ok) << SDL_GetError();
  ASSERT_EQ(Host_CreateWindow("test", 0), 1);
  SDL_StopTextInput(Host_GetWindow());
  HostEvent ev;
  const SDL_Event ret = KeyDown(SDL_SCANCODE_RETURN);
  EXPECT_TRUE(Host_TranslateEvent(&ret, &ev));
  EXPECT_EQ(Host_GetTypedCharCount(), 0u);

  SDL_StartTextInput(Host_GetWindow());
  for (SDL_Scancode sc : {SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_BACKSPACE}) {
    const SDL_Event e = KeyDown(sc);
    EXPECT_TRUE(Host_TranslateEvent(&e, &ev));
    EXPECT_EQ(ev.type, kHostEventKey);
  }
  const SDL_Event altEnter = KeyDown(SDL_SCANCODE_RETURN, SDL_KMOD_LALT);
  EXPECT_TRUE(Host_TranslateEvent(&altEnter, &ev));
  EXPECT_EQ(ev.type, kHostEventToggleFullscreen);
  std::vector<int> queued;
  while (Host_WaitEvent(&ev) && ev.type == kHostEventChar) {
    queued.push_back(ev.character);
    if (Host_GetTypedCharCount() == 0) break;
  }
  EXPECT_EQ(queued, (std::vector<int>{13, 13, 27, 8}));
  SDL_StopTextInput(Host_GetWindow());
  Host_DestroyWindow();
}

struct LoopState {
  testsupport::TempDir dir;
  std::string oldUser = Host_GetUserDir();
  LoopState() {
    const std::string user = dir.path().string() + "/";
    Host_SetUserDir(user.c_str());
    GameFile_ClearDirectoryCache();
    Config_Load(user.c_str());
    gbQuitRequested = 0;
    gbHostPaused = 0;
    gnExitCode = 0;
  }
  ~LoopState() {
    gbQuitRequested = 0;
    gbHostPaused = 0;
    Host_SetFullscreenFlag(0);
    Config_Clear();
    Host_SetUserDir(oldUser.c_str());
    GameFile_ClearDirectoryCache();
  }
};

std::string FullscreenLine(const std::filesystem::path& ini) {
  std::istringstream in(ReadText(ini));
  std::string line, found;
  bool video = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') video = line == "[video]";
    if (video && line.rfind("fullscreen =", 0) == 0) found = line;
  }
  return found;
}

TEST(MainLoop, HandleEventActions) {
  SdlScope sdl;
  ASSERT_TRUE(sdl.ok) << SDL_GetError();
  LoopState loop;
  Input_ClearKeyQueue();
  ClearCharQueue();

  HostEvent ev{kHostEventKey, 30, 0, 1};
  Host_HandleEvent(ev);
  ev = {kHostEventChar, 0, 233, 0};
  Host_HandleEvent(ev);
  EXPECT_EQ(Input_GetKeyQueue()[0], 30);
  EXPECT_EQ(Input_TakeChar(), 233);

  // Pausing twice or resuming twice simply repeats the sequence.
  for (int type : {kHostEventFocusLost, kHostEventMinimised, kHostEventMinimised}) {
    gbFpsRestart = 0;
    Host_HandleEvent({type, 0, 0, 0});
    EXPECT_EQ(gbHostPaused, 1);
    EXPECT_EQ(Host_IsPaused(), 1);
    EXPECT_EQ(Mixer_IsPaused(), 1);
    EXPECT_EQ(gbFpsRestart, 0);
  }
  for (int type : {kHostEventFocusGained, kHostEventRestored}) {
    gbFpsRestart = 0;
    Host_HandleEvent({type, 0, 0, 0});
    EXPECT_EQ(gbHostPaused, 0);
    EXPECT_EQ(Mixer_IsPaused(), 0);
    EXPECT_EQ(gbFpsRestart, 1);
  }

  // Alt+Enter saves the flipped flag, also while paused.
  Host_SetFullscreenFlag(0);
  Host_HandleEvent({kHostEventToggleFullscreen, 0, 0, 0});
  EXPECT_EQ(Host_GetFullscreenFlag(), 1);
  EXPECT_EQ(FullscreenLine(loop.dir / "skarvold.ini"), "fullscreen = 1");
  Host_SetPaused(1);
  Host_HandleEvent({kHostEventToggleFullscreen, 0, 0, 0});
  EXPECT_EQ(Host_GetFullscreenFlag(), 0);
  EXPECT_EQ(Config_GetInt("video.fullscreen", -1), 0);
  EXPECT_EQ(FullscreenLine(loop.dir / "skarvold.ini"), "fullscreen = 0");
  EXPECT_EQ(gbHostPaused, 1);
  Host_SetPaused(0);
  Host_SetFullscreenFlag(7);  // anything but 0 counts as fullscreen
  Host_HandleEvent({kHostEventToggleFullscreen, 0, 0, 0});
  EXPECT_EQ(Host_GetFullscreenFlag(), 0);

  Host_HandleEvent({99, 0, 0, 0});
  EXPECT_EQ(gbQuitRequested, 0);
  gnExitCode = 5;
  Host_HandleEvent({kHostEventQuit, 0, 0, 0});
  EXPECT_EQ(gbQuitRequested, 1);
  EXPECT_EQ(gnExitCode, 0);
}

// Counts game frames and quits from inside the game after a few.
class FrameCounter : public Diagnostics::Observer {
 public:
  int frames = 0;
  int quitAfter = 3;
  std::string firstWord;
  int depthDuringFrame = 0;
  void OnFrameBegin() override {
    if (frames == 0) {
      firstWord = Game_GetCommandWord(0);
      depthDuringFrame = Cleanup_GetDepth();
    }
  }
  void OnFrameEnd() override {
    if (++frames == quitAfter) Game_RequestQuit();
  }
};

TEST(MainLoop, RunsFramesUntilTheGameQuits) {
  SdlScope sdl(true);
  ASSERT_TRUE(sdl.ok) << SDL_GetError();
  LoopState loop;
  FrameCounter counter;
  gpFrameObserver = &counter;
  // The loop itself, without a game folder to boot: frames of a mode that runs nothing.
  gnTopLevelMode = 1;
  // Cut at 1023 characters: only "abc" of the word survives.
  const std::string line = std::string(1020, ' ') + "abcdef";
  EXPECT_EQ(Host_RunMainLoop(line.c_str()), 0);
  gpFrameObserver = nullptr;
  gnTopLevelMode = 0;

  EXPECT_EQ(counter.frames, 3);
  EXPECT_EQ(counter.firstWord, "abc");
  // No-op base, running flag, command words, window.
  EXPECT_EQ(counter.depthDuringFrame, 4);
  EXPECT_EQ(Cleanup_GetDepth(), 0);
  EXPECT_EQ(Host_GetWindow(), nullptr) << "the unwind destroys the window";
  EXPECT_EQ(Game_IsRunning(), 0);
  EXPECT_EQ(FilePrint_IsOpen(), 0);
  EXPECT_EQ(ReadText(loop.dir / "error.txt"),
            "FILE_PRINT DEBUG INFORMATION\r\n****************************\r\n\r\n"
            "\r\n*****************************\r\n* Program finished normally *\r\n*****************************\r\n");
}

// A clock that moves only when the loop waits or a frame works, for the pacing below.
double gdPaceNowMs = 0.0;
std::vector<uint32_t> gaPaceWaits;
int gnPaceFrames = 0;
int gnPaceQuitAfter = 0;
double gdPaceWorkMs = 0.0;
double gdPacePeriodMs = 0.0;

// Presents that do not wait for the display (the null back end, no display) leave the
// wait to the loop: each pass is held to the display's period, and a pass that already
// took most of it, or a run that may go as fast as it can, does not wait.
TEST(MainLoop, PassesAreHeldToTheDisplayPeriod) {
  SdlScope sdl(true);
  ASSERT_TRUE(sdl.ok) << SDL_GetError();
  const TimeSource clock{[] { return static_cast<uint32_t>(gdPaceNowMs); },
                         [](uint32_t ms) {
                           gaPaceWaits.push_back(ms);
                           gdPaceNowMs += ms;
                         },
                         0, [] { return gdPaceNowMs; }};
  const HostImports saved = gsHostImports;
  gsHostImports.hasDisplayMode = [] { return 1; };
  gsHostImports.framePeriodMs = [] { return gdPacePeriodMs; };
  gsHostImports.runFrame = [] {
    gdPaceNowMs += gdPaceWorkMs;
    if (++gnPaceFrames == gnPaceQuitAfter) Game_RequestQuit();
    return 1;
  };
  const struct {
    const char* name;
    double period;
    double work;
    std::vector<uint32_t> waits;
  } rows[] = {
      {"60 Hz, a short frame", 1000.0 / 60.0, 2.0, {14, 14, 14}},
      {"144 Hz", 1000.0 / 144.0, 1.0, {5, 5, 5}},
      {"most of the period already taken", 1000.0 / 60.0, 13.0, {}},
      {"vertical sync off", 0.0, 2.0, {}},
  };
  Host_SetTimeSource(&clock);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    LoopState loop;
    gdPaceNowMs = 1000.0;
    gaPaceWaits.clear();
    gnPaceFrames = 0;
    gnPaceQuitAfter = 4;
    gdPaceWorkMs = row.work;
    gdPacePeriodMs = row.period;
    EXPECT_EQ(Host_RunMainLoop(""), 0);
    EXPECT_EQ(gnPaceFrames, 4);
    EXPECT_EQ(gaPaceWaits, row.waits) << "no wait after the frame that quits";
  }
  Host_SetTimeSource(nullptr);
  gsHostImports = saved;
}

TEST(MainLoop, QuitWhilePausedRunsNoFrame) {
  SdlScope sdl(true);
  ASSERT_TRUE(sdl.ok) << SDL_GetError();
  LoopState loop;
  FrameCounter counter;
  gpFrameObserver = &counter;
  Host_SetPaused(1);
  SDL_Event quit = Plain(SDL_EVENT_QUIT);
  ASSERT_TRUE(SDL_PushEvent(&quit));
  EXPECT_EQ(Host_RunMainLoop(""), 0);
  gpFrameObserver = nullptr;
  EXPECT_EQ(counter.frames, 0);
  EXPECT_EQ(gbQuitRequested, 1);
  EXPECT_EQ(Cleanup_GetDepth(), 0);
  Host_SetPaused(0);
}

}  // namespace
