// The program itself: usage, a run on SDL's offscreen driver ended by a signal, and a
// run under a private X server driven by real X input.
#if !defined(_WIN32)
#include <dlfcn.h>
#include <signal.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../audio/bink_test_support.h"
#include "fixtures/bink_writer.h"
#include "core/gameinfo.h"
#include "core/profile.h"
#include "fixtures/fixtures.h"
#include "support/pictures.h"
#include "support/game_run.h"
#include "support/support.h"

namespace {

using testsupport::BootTrace;
using testsupport::OpenGlBootEnv;
using testsupport::ProgramEnv;
using testsupport::ReadText;
using testsupport::WaitFor;

using Clock = std::chrono::steady_clock;



// A program started in the background, its output going to a file.
class Child : public testsupport::Process {
 public:
  Child(const std::string& program, const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
        const std::filesystem::path& outFile)
      : Process(program, args, outFile, {env, {}, {}}) {}
};

using testsupport::PathUtf8;
using testsupport::Shown;




const char* const kHeader = "FILE_PRINT DEBUG INFORMATION\r\n****************************\r\n\r\n";
const char* const kFooter =
    "\r\n*****************************\r\n* Program finished normally *\r\n*****************************\r\n";

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(Program, HelpAndVersionAnswer) {
  auto r = testsupport::RunProgram(testsupport::BinPath("skarvold"), {"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("usage: skarvold"), std::string::npos) << r.out;
  r = testsupport::RunProgram(testsupport::BinPath("skarvold"), {"--version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.rfind("skarvold ", 0), 0u) << r.out;
}

// A word that looks like an option but is none is named, not passed silently to the game.
TEST(Program, UnknownOptionsAreNamed) {
  testsupport::TempDir dir;
  auto env = ProgramEnv(dir);
  env["SDL_VIDEO_DRIVER"] = "offscreen";
  env["SKARVOLD_HEADLESS"] = "1";
  const auto r = testsupport::RunProgram(
      testsupport::BinPath("skarvold"),
      {"--userdir", PathUtf8(dir / "x"), "--user-dir", PathUtf8(dir / "user"), "--data", PathUtf8(dir / "none")}, env,
      120);
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("Unknown option --userdir (ignored)"), std::string::npos) << r.out;
}

// Without a display SDL cannot start: the program says how to run without one.
TEST(Program, NoDisplaySaysWhatToDo) {
  SKV_SKIP_ON_WINDOWS("Windows always has its display driver");
  testsupport::TempDir dir;
  auto env = ProgramEnv(dir);
  env["SDL_VIDEO_DRIVER"] = "x11";
  env["DISPLAY"] = ":9999";
  env["WAYLAND_DISPLAY"] = "";
  const auto r = testsupport::RunProgram(testsupport::BinPath("skarvold"), {"--user-dir", PathUtf8(dir / "user")}, env, 120);
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("SDL_VIDEO_DRIVER=offscreen"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--data DIR"), std::string::npos) << r.out;
}

// SDL turns SIGTERM and SIGINT into a quit event: a normal end with the footer. Windows
// asks a program to quit by closing its window: there the run has a window of its own.
TEST(Program, RunsOffscreenUntilSignalled) {
#if defined(_WIN32)
  const std::vector<int> signals{SIGTERM};
#else
  const std::vector<int> signals{SIGTERM, SIGINT};
#endif
  for (int sig : signals) {
    testsupport::TempDir dir;
    const auto user = dir / "user";
    auto env = ProgramEnv(dir);
#if defined(_WIN32)
    env["SDL_VIDEO_DRIVER"] = testsupport::kDisplayVideoDriver;
    env["SDL_WINDOW_ACTIVATE_WHEN_SHOWN"] = "0";  // leaves the focus to the tests that press keys
#else
    env["SDL_VIDEO_DRIVER"] = "offscreen";
#endif
    // The null back end keeps driver allocations out of the leak check this run keeps.
    env["SKARVOLD_HEADLESS"] = "1";
    Child child(testsupport::BinPath("skarvold"), {"--user-dir", PathUtf8(user), "gamegauge"}, env, dir / "out.txt");
    ASSERT_TRUE(WaitFor([&] { return EndsWith(ReadText(user / "error.txt"), "\r\n\r\n"); }, 60))
        << ReadText(dir / "out.txt");
    EXPECT_TRUE(child.running()) << "the program runs until it is told to quit";
    EXPECT_EQ(ReadText(user / "error.txt"), kHeader);
    EXPECT_EQ(child.Quit(60, sig), 0) << "signal " << sig << "\n" << ReadText(dir / "out.txt");
    EXPECT_EQ(ReadText(user / "error.txt"), std::string(kHeader) + kFooter);
    EXPECT_NE(ReadText(user / "skarvold.log").find("user directory: " + Shown(user) + "/"), std::string::npos);
  }
}

#if !defined(_WIN32)
// The window's close button, as a window manager sends it (WM_DELETE_WINDOW).
// libX11 is opened at run time so the tests need no X development files.
class XClient {
 public:
  XClient() {
    lib_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib_) return;
    open_ = reinterpret_cast<void* (*)(const char*)>(dlsym(lib_, "XOpenDisplay"));
    close_ = reinterpret_cast<int (*)(void*)>(dlsym(lib_, "XCloseDisplay"));
    atom_ = reinterpret_cast<unsigned long (*)(void*, const char*, int)>(dlsym(lib_, "XInternAtom"));
    send_ = reinterpret_cast<int (*)(void*, unsigned long, int, long, void*)>(dlsym(lib_, "XSendEvent"));
    flush_ = reinterpret_cast<int (*)(void*)>(dlsym(lib_, "XFlush"));
    change_ = reinterpret_cast<int (*)(void*, int, int, unsigned long*, int)>(dlsym(lib_, "XChangeKeyboardMapping"));
    if (open_ && close_ && atom_ && send_ && flush_ && change_) display_ = open_(nullptr);
  }
  ~XClient() {
    if (display_) close_(display_);
    if (lib_) dlclose(lib_);
  }
  bool ok() const { return display_ != nullptr; }
  // Puts keysyms on the highest key codes, so xdotool finds them in the keymap and
  // need not borrow a key code for each character (the program could look the code up
  // after xdotool has already taken it back).
  void MapKeysyms(std::vector<unsigned long> keysyms) {
    change_(display_, 255 - static_cast<int>(keysyms.size()) + 1, 1, keysyms.data(), static_cast<int>(keysyms.size()));
    flush_(display_);
  }
  void RequestClose(unsigned long window) {
    // XClientMessageEvent laid out as Xlib defines it on LP64.
    struct {
      int type;
      unsigned long serial;
      int send_event;
      void* display;
      unsigned long window;
      unsigned long message_type;
      int format;
      long l[5];
    } ev{};
    static_assert(sizeof(ev) <= 192);
    alignas(long) unsigned char xevent[192] = {};
    ev.type = 33;  // ClientMessage
    ev.display = display_;
    ev.window = window;
    ev.message_type = atom_(display_, "WM_PROTOCOLS", 0);
    ev.format = 32;
    ev.l[0] = static_cast<long>(atom_(display_, "WM_DELETE_WINDOW", 0));
    std::memcpy(xevent, &ev, sizeof ev);
    send_(display_, window, 0, 0, xevent);
    flush_(display_);
  }

 private:
  void* lib_ = nullptr;
  void* display_ = nullptr;
  void* (*open_)(const char*) = nullptr;
  int (*close_)(void*) = nullptr;
  unsigned long (*atom_)(void*, const char*, int) = nullptr;
  int (*send_)(void*, unsigned long, int, long, void*) = nullptr;
  int (*flush_)(void*) = nullptr;
  int (*change_)(void*, int, int, unsigned long*, int) = nullptr;
};

#endif  // !_WIN32

// xdotool and ImageMagick: the X server's and the machine's own programs.
testsupport::RunResult Tool(const std::string& name, const std::vector<std::string>& args) {
  return testsupport::RunHostTool(testsupport::HostToolPath(name), args, 60);
}

unsigned long FindWindow(const std::string& name, const Child* owner = nullptr) {
  return testsupport::FindProgramWindow(name, owner);
}
using testsupport::Xdo;

void Focus(unsigned long window) { Xdo({"windowfocus", "--sync", std::to_string(window)}); }

// The window's close button: the window manager's message on X, WM_CLOSE on Windows.
int CloseWindow(Child& child, unsigned long window) {
#if defined(_WIN32)
  static_cast<void>(window);
  return child.Quit(60);
#else
  XClient x;
  EXPECT_TRUE(x.ok());
  if (x.ok()) x.RequestClose(window);
  return child.Wait(60);
#endif
}

// Longest gap between two game frames, in seconds, from the CPU profile.
[[maybe_unused]] double LongestFrameGap(const std::filesystem::path& csv) {
  std::istringstream in(ReadText(csv));
  std::string line;
  std::getline(in, line);  // header
  double longest = 0;
  while (std::getline(in, line)) {
    const auto c1 = line.find(',');
    if (c1 == std::string::npos) continue;
    longest = std::max(longest, std::strtod(line.c_str() + c1 + 1, nullptr) / 1e9);
  }
  return longest;
}

[[maybe_unused]] std::vector<std::string> LinesWithout(const std::string& text, const std::string& key) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) != 0) lines.push_back(line);
  return lines;
}

#if defined(_WIN32)
// Keysyms on key codes of the run's one X server for the scope, the old ones put back
// after. Wine reads the keymap as a program starts and gives a code a Windows key only
// while spare ones last, handed out from the lowest code up: rarely used keys' codes
// below 160 get one, the highest codes do not.
class KeymapLoan {
 public:
  explicit KeymapLoan(const std::vector<std::pair<int, std::string>>& keys) {
    const std::string table = Tool("xmodmap", {"-pke"}).out;
    std::vector<std::string> set;
    for (const auto& [code, keysym] : keys) {
      char head[32];
      std::snprintf(head, sizeof head, "keycode %3d =", code);
      const size_t at = table.find(head);
      if (at == std::string::npos) {
        ADD_FAILURE() << "xmodmap (x11-xserver-utils) shows no key code " << code << "\n" << table;
        return;
      }
      const size_t end = table.find('\n', at);
      restore_.insert(restore_.end(), {"-e", table.substr(at, end == std::string::npos ? end : end - at)});
      set.insert(set.end(), {"-e", "keycode " + std::to_string(code) + " = " + keysym});
    }
    const auto r = Tool("xmodmap", set);
    ok_ = r.exitCode == 0;
    EXPECT_TRUE(ok_) << "xmodmap (x11-xserver-utils)\n" << r.out;
  }
  ~KeymapLoan() {
    if (ok_) Tool("xmodmap", restore_);
  }
  KeymapLoan(const KeymapLoan&) = delete;
  KeymapLoan& operator=(const KeymapLoan&) = delete;
  bool ok() const { return ok_; }

 private:
  std::vector<std::string> restore_;
  bool ok_ = false;
};
#endif

struct XRun {
  testsupport::TempDir dir;
  std::filesystem::path user = dir / "user";
  std::unique_ptr<Child> child;
  unsigned long window = 0;

  void Start(const std::string& ini) {
    std::filesystem::create_directories(user);
    if (!ini.empty()) std::ofstream(user / "skarvold.ini", std::ios::binary) << ini;
    auto env = ProgramEnv(dir);
    // SDL unloads the X libraries before the leak check, so their leftovers cannot be
    // told from ours; the offscreen run keeps the check.
    env["ASAN_OPTIONS"] = "detect_leaks=0";
    env["SKARVOLD_TRACE_INPUT"] = "1";
    env["SKARVOLD_TRACE_BOOT"] = "1";
    env["SKARVOLD_PROFILE"] = PathUtf8(dir / "profile.csv");
    child = std::make_unique<Child>(testsupport::BinPath("skarvold"), std::vector<std::string>{"--user-dir", PathUtf8(user)},
                                    env, dir / "out.txt");
    window = FindWindow("Brackenfell 2", child.get());
    // The boot sets the display mode in its first state; input sent before the window
    // has settled in its mode may go to nobody.
    WaitFor([this] { return Log().find("boot: state 1") != std::string::npos; }, 200);
  }
  std::string Log() { return ReadText(user / "skarvold.log"); }
  // Focus goes to a decoy window for a while, then back.
  void LoseFocusFor(double seconds) {
#if defined(_WIN32)
    // Another program's window in the same session: wine's own notepad.
    Child decoy("C:\\windows\\notepad.exe", {}, {}, dir / "decoy.txt");
    const unsigned long id = FindWindow("Untitled - Notepad", &decoy);
#else
    Child decoy("/usr/bin/xmessage", {"-name", "decoy", "decoy"}, {}, dir / "decoy.txt");
    const unsigned long id = FindWindow("decoy");
#endif
    ASSERT_NE(id, 0u);
#if defined(_WIN32)
    // With no window manager wine takes no focus change from the X server: the decoy
    // takes the focus as it shows, and hands it back as it closes.
    ASSERT_TRUE(WaitFor([&] { return decoy.Foreground(); }, 20)) << "the decoy never got the focus";
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    EXPECT_EQ(decoy.Quit(20), 0);
    EXPECT_TRUE(WaitFor([&] { return child->Foreground(); }, 20)) << "the focus never came back";
#else
    Focus(id);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    Focus(window);
#endif
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
};

TEST(Program, RealXInputFullscreenFocusAndClose) {
  const testsupport::DisplayTurn turn;
  testsupport::Xvfb xvfb;
  ASSERT_TRUE(xvfb.ok());
#if defined(_WIN32)
  const KeymapLoan keymap({{137, "eacute"}, {138, "EuroSign"}, {139, "ellipsis"}});
  ASSERT_TRUE(keymap.ok());
#else
  XClient x;
  ASSERT_TRUE(x.ok());
  x.MapKeysyms({0x00e9 /* eacute */, 0x20ac /* EuroSign */, 0x0aae /* ellipsis */});
#endif
  XRun run;
  run.Start("");
  ASSERT_NE(run.window, 0u) << ReadText(run.dir / "out.txt");
  Focus(run.window);

  // Characters outside ASCII reach the game's queue in its 8-bit set.
  Xdo({"type", "--delay", "100", "é€…"});
  for (int c : {233, 128, 133})
    EXPECT_TRUE(WaitFor([&] { return run.Log().find("input: character " + std::to_string(c) + " queued") != std::string::npos; }, 20))
        << c << "\n" << run.Log();

  // Alt+Enter flips the fullscreen line of [video] and rewrites nothing else.
  const std::string before = ReadText(run.user / "skarvold.ini");
  const bool wasFullscreen = before.find("\nfullscreen = 1") != std::string::npos;
  ASSERT_TRUE(wasFullscreen || before.find("\nfullscreen = 0") != std::string::npos) << before;
  const std::string flipped = wasFullscreen ? "\nfullscreen = 0" : "\nfullscreen = 1";
  Xdo({"key", "alt+Return"});
  ASSERT_TRUE(WaitFor([&] { return ReadText(run.user / "skarvold.ini").find(flipped) != std::string::npos; }, 20));
  EXPECT_EQ(LinesWithout(ReadText(run.user / "skarvold.ini"), "fullscreen ="), LinesWithout(before, "fullscreen ="));

  // Without the focus no game frame runs.
  run.LoseFocusFor(1.5);

  EXPECT_EQ(CloseWindow(*run.child, run.window), 0) << ReadText(run.dir / "out.txt");
  EXPECT_GE(LongestFrameGap(run.dir / "profile.csv"), 1.2);
  EXPECT_TRUE(EndsWith(ReadText(run.user / "error.txt"), kFooter));
}

TEST(Program, RunInBackgroundKeepsFramesGoing) {
  const testsupport::DisplayTurn turn;
  testsupport::Xvfb xvfb;
  ASSERT_TRUE(xvfb.ok());
  XRun run;
  // Without the font pages' distance fields: fitting them makes the boot's loading frame
  // long in unoptimised builds, and only the frames around the focus loss count here.
  run.Start("[video]\nrun_in_background = 1\noutline_fonts = 0\n");
  ASSERT_NE(run.window, 0u) << ReadText(run.dir / "out.txt");
  Focus(run.window);
  run.LoseFocusFor(6.0);
  EXPECT_EQ(run.child->Quit(60), 0) << ReadText(run.dir / "out.txt");
  const double gap = LongestFrameGap(run.dir / "profile.csv");
  EXPECT_GT(gap, 0.0);
  // A paused game shows the whole 6 s as one gap; a heavily loaded machine has been seen
  // to stall a running frame for 3.7 s.
  EXPECT_LT(gap, 5.0);
}

// The keys of controls.ini drive the menus; the file is kept as the user wrote it, and
// written with the defaults when there was none.
TEST(Program, ControlsFileKeysDriveTheMenus) {
  const testsupport::DisplayTurn turn;
  testsupport::Xvfb xvfb;
  ASSERT_TRUE(xvfb.ok());
  XRun run;
  std::filesystem::create_directories(run.user);
  // In a one-player game both keyboard profiles drive the menus.
  const std::string controls =
      "[keyboard]\nmenu_confirm = Space\nmenu_back = Tab\n[keyboard2]\nmenu_confirm = Space\nmenu_back = Tab\n";
  std::ofstream(run.user / "controls.ini", std::ios::binary) << controls;
  run.Start("");
  ASSERT_NE(run.window, 0u) << ReadText(run.dir / "out.txt");
  Focus(run.window);
  const auto press = [&](const char* key) {
    Xdo({"keydown", key});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdo({"keyup", key});
  };
  press("Return");  // no longer bound
  press("space");
  ASSERT_TRUE(WaitFor([&] { return run.Log().find("input: menu presses 0x10") != std::string::npos; }, 20)) << run.Log();
  press("Tab");
  ASSERT_TRUE(WaitFor([&] { return run.Log().find("input: menu presses 0x20") != std::string::npos; }, 20)) << run.Log();
  EXPECT_EQ(run.Log().find("input: menu presses 0x10\n"), run.Log().rfind("input: menu presses 0x10\n")) << run.Log();
  EXPECT_EQ(CloseWindow(*run.child, run.window), 0) << ReadText(run.dir / "out.txt");
  EXPECT_EQ(ReadText(run.user / "controls.ini"), controls);

  // Without a controls file the defaults are written.
  XRun fresh;
  fresh.Start("");
  ASSERT_NE(fresh.window, 0u) << ReadText(fresh.dir / "out.txt");
  EXPECT_EQ(CloseWindow(*fresh.child, fresh.window), 0) << ReadText(fresh.dir / "out.txt");
  const std::string written = ReadText(fresh.user / "controls.ini");
  EXPECT_EQ(written.rfind("# Skarvold controls\n", 0), 0u) << written;
  EXPECT_NE(written.find("menu_confirm = Return | Keypad Enter\n"), std::string::npos);
}


bool Logged(const std::vector<std::pair<int, long>>& trace, int state) {
  return std::any_of(trace.begin(), trace.end(), [state](const auto& s) { return s.first == state; });
}

// A new user on the sample folder: the display mode is set, frames are presented, the
// boot walks its states in order with legal screens of more than 5 s, a confirm press
// cuts the title short and quitting from the front end's menus ends the program normally, leaving
// the game-info block and the leaderboards behind. A second start reads the block.
TEST(Program, BootWalksToTheFrontEndAndEscapeQuits) {
  const testsupport::DisplayTurn turn;
  testsupport::Xvfb xvfb(800, 600);
  ASSERT_TRUE(xvfb.ok());
  testsupport::TempDir dir;
  const auto user = dir / "user";
  auto env = OpenGlBootEnv(dir, user);
  env["SKARVOLD_FRAME_HASH"] = PathUtf8(dir / "hashes.txt");
  env.erase("SKARVOLD_LEGAL_SCREEN_MS");  // their own length is checked here
  auto log = [&] { return ReadText(user / "skarvold.log"); };
  {
    Child child(testsupport::BinPath("skarvold"), {"--user-dir", PathUtf8(user)}, env, dir / "out.txt");
    const unsigned long window = FindWindow("Brackenfell 2", &child);
    ASSERT_NE(window, 0u) << ReadText(dir / "out.txt");
    ASSERT_TRUE(WaitFor([&] { return Logged(BootTrace(log()), 5); }, 200)) << log();
    // Held across a few frames: the game reads the keyboard's state once a frame. One
    // xdotool run focuses and presses: the title's time counts from here.
    Xdo({"windowfocus", "--sync", std::to_string(window), "keydown", "Return"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdo({"keyup", "Return"});
    ASSERT_TRUE(WaitFor([&] { return Logged(BootTrace(log()), 6); }, 60)) << log();
    // A first run: the language menu, then the main menu, where Escape asks whether to
    // quit; "yes" above "no" ends the program.
    const auto press = [&](const char* key, const char* next) {
      const std::string shown = std::string("front end: menu ") + (next ? next : "");
      Xdo({"keydown", key});
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Xdo({"keyup", key});
      if (next) {
        ASSERT_TRUE(WaitFor([&] { return log().find(shown) != std::string::npos; }, 20)) << log();
      }
    };
    ASSERT_TRUE(WaitFor([&] { return log().find("front end: menu LanguageMenu") != std::string::npos; }, 20)) << log();
    // Keys in the menu's slide in are not read; on a busy machine it slides slowly.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    press("Return", "MainMenu");
    press("Escape", "QuitMenu");
    press("Up", nullptr);
    press("Return", "ExitMenu");
    EXPECT_EQ(child.Wait(60), 0) << ReadText(dir / "out.txt");
  }
  const auto trace = BootTrace(log());
  ASSERT_GE(trace.size(), 7u) << log();
  for (int i = 0; i < 7; ++i) EXPECT_EQ(trace[i].first, i) << log();
  EXPECT_GT(trace[2].second - trace[1].second, 5000) << "first legal screen";
  EXPECT_GT(trace[3].second - trace[2].second, 5000) << "second legal screen";
  EXPECT_LT(trace[6].second - trace[5].second, 5000) << "the confirm press ends the title";
  EXPECT_NE(log().find("gfx: OpenGL"), std::string::npos) << log();
  const std::string hashes = ReadText(dir / "hashes.txt");
  EXPECT_GT(std::count(hashes.begin(), hashes.end(), '\n'), 10) << "a hash line per presented frame";
  const auto gameInfo = user / "Configuration" / "GameInfo.rcf";
  ASSERT_EQ(std::filesystem::file_size(gameInfo), 14748u);
  EXPECT_EQ(std::filesystem::file_size(user / "NetworkLeaderboards" / "leaderboards.nlb"), 8328u);

  // The screen size stored in the block (bytes 36 and 40) is the one the next start sets.
  auto bytes = fixtures::ReadFile(gameInfo);
  const uint8_t size640x480[8] = {0x80, 0x02, 0, 0, 0xE0, 0x01, 0, 0};
  std::copy(std::begin(size640x480), std::end(size640x480), bytes.begin() + 36);
  fixtures::WriteFile(gameInfo, bytes);
  std::filesystem::remove(user / "skarvold.log");
  Child second(testsupport::BinPath("skarvold"), {"--user-dir", PathUtf8(user)}, env, dir / "out2.txt");
  EXPECT_TRUE(WaitFor([&] { return log().find("gfx: 640x480") != std::string::npos; }, 120)) << log();
  EXPECT_EQ(second.Quit(60), 0) << ReadText(dir / "out2.txt");
}

// The loading-bar values the race logged, in order.
std::vector<int> LoadingBars(const std::string& log) {
  std::vector<int> bars;
  std::istringstream in(log);
  std::string line;
  int value = 0;
  while (std::getline(in, line))
    if (std::sscanf(line.c_str(), "race: bar %d", &value) == 1) bars.push_back(value);
  return bars;
}

// The stage entries the race looked up ("race: find NAME" or "race: find NAME (absent)"),
// in order, each with whether it was found.
std::vector<std::pair<std::string, bool>> StageLookups(const std::string& log) {
  std::vector<std::pair<std::string, bool>> found;
  std::istringstream in(log);
  std::string line;
  const std::string prefix = "race: find ", absent = " (absent)";
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::string name = line.substr(prefix.size());
    const bool missing =
        name.size() > absent.size() && name.compare(name.size() - absent.size(), absent.size(), absent) == 0;
    if (missing) name.resize(name.size() - absent.size());
    found.emplace_back(name, !missing);
  }
  return found;
}

// The sample folder's first challenge stage as the loader asks for it: every entry of
// the stage's table by its own name, in the loader's order, and which of them the
// sample stage holds.
void ExpectSampleStageEntries(const std::string& log) {
  std::vector<std::string> names;
  for (const char* look : {"", "clo", "sto", "bli"})
    for (const char* time : {"0500", "0600", "0800", "1000", "1200", "1500", "1700", "1800", "1900", "2000", "2200",
                             "2400"})
      names.push_back(std::string(time) + look + ".hor");
  for (const char* n : {"fin01.bsp", "temp.c3d", "fin01.hpc", "fin01.srf", "fin01fin.dat", "temp.obj", "temp.sht",
                        "fin01.csp", "fin01.cat", "fin01.cod", "fin01.tsc", "fin01.xhi", "fin01.tm0",
                        "fin01.tm1", "fin01.tm2", "fin01.ai0", "fin01.ai1", "fin01.ai2"})
    names.push_back(n);
  const std::vector<std::string> held = {"temp.c3d",   "fin01.hpc", "fin01.srf", "fin01.csp",
                                         "fin01.cat", "fin01.cod", "fin01.tsc", "fin01fin.dat"};
  const auto lookups = StageLookups(log);
  ASSERT_EQ(lookups.size(), names.size()) << log;
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(lookups[i].first, names[i]);
    const bool horizon = names[i].find(".hor") != std::string::npos;
    if (horizon || std::find(held.begin(), held.end(), names[i]) != held.end()) {
      EXPECT_TRUE(lookups[i].second);
    }
  }
}

// The whole program as a new user meets it, on each back end that draws: boot to the
// front end, "Start a stage", the loading screen with its bar, then the stage seen from
// the car. Dumps are kept from the start of the stage on.
TEST(Program, NewGameReachesTheStage) {
  for (const char* api : {"opengl", "sdl_gpu"}) {
    SCOPED_TRACE(api);
    const testsupport::DisplayTurn turn;
    testsupport::Xvfb xvfb(800, 600);
    ASSERT_TRUE(xvfb.ok());
    testsupport::TempDir dir;
    const auto user = dir / "user";
    const auto dumps = dir / "dumps";
    std::filesystem::create_directories(dumps);
    auto env = OpenGlBootEnv(dir, user);
    std::ofstream(user / "skarvold.ini") << "[video]\ngraphics_api = " << api << "\n";
    env["SKARVOLD_TRACE_RACE"] = "1";
    env["SKARVOLD_FRAME_DUMP"] = PathUtf8(dumps);
    env["SKARVOLD_FRAME_DUMP_EVERY"] = "3";
    auto log = [&] { return ReadText(user / "skarvold.log"); };
    auto dropDumps = [&] {
      std::error_code ignored;
      for (const auto& e : std::filesystem::directory_iterator(dumps, ignored)) std::filesystem::remove(e.path(), ignored);
    };
    Child child(testsupport::BinPath("skarvold"), {"--user-dir", PathUtf8(user)}, env, dir / "out.txt");
    const unsigned long window = FindWindow("Brackenfell 2", &child);
    ASSERT_NE(window, 0u) << ReadText(dir / "out.txt");
    auto press = [&](const char* key) {
      Xdo({"windowfocus", "--sync", std::to_string(window), "keydown", key});
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Xdo({"keyup", key});
    };
    ASSERT_TRUE(WaitFor([&] { dropDumps(); return Logged(BootTrace(log()), 5); }, 200)) << log();
    press("Return");
    ASSERT_TRUE(WaitFor([&] { dropDumps(); return Logged(BootTrace(log()), 6); }, 60)) << log();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    dropDumps();
    ASSERT_TRUE(testsupport::ReturnToStart([&] { press("Return"); }, log));
    ASSERT_TRUE(WaitFor([&] { return log().find("race: slot 0 mode 8") != std::string::npos; }, 120)) << log();
    // The player's own car from the cars folder stands on the grid; driven to the first
    // split, the race clock takes its time there.
    const std::string text = log();
    const size_t carLine = text.find("race: car 0 is ");
    ASSERT_NE(carLine, std::string::npos) << text;
    EXPECT_NE(text.substr(carLine, text.find('\n', carLine) - carLine).find("\\Game\\Cars\\"), std::string::npos)
        << text;
    Xdo({"windowfocus", "--sync", std::to_string(window), "keydown", "Up"});
    const bool crossed = WaitFor([&] { return log().find("race: car 0 line 1 at ") != std::string::npos; }, 60);
    Xdo({"keyup", "Up"});
    EXPECT_TRUE(crossed) << log();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(child.Quit(60), 0) << ReadText(dir / "out.txt");
    EXPECT_EQ(LoadingBars(log()), (std::vector<int>{15, 25, 40, 60, 70, 85, 100})) << log();
    EXPECT_EQ(log().find("Sounds\\menu\\"), std::string::npos) << "a menu cue did not load:\n" << log();
    ExpectSampleStageEntries(log());
    EXPECT_NE(log().find("race: step horizon light"), std::string::npos) << "the horizons light the scene";

    std::vector<std::filesystem::path> shots;
    for (const auto& e : std::filesystem::directory_iterator(dumps))
      if (e.path().extension() == ".bmp") shots.push_back(e.path());
    std::sort(shots.begin(), shots.end());
    ASSERT_GE(shots.size(), 3u);
    // Some dump shows the loading bar's unlit segments; the last shows the stage, not a
    // clear screen.
    bool barSeen = false;
    for (const auto& shot : shots) {
      const testsupport::Picture p = testsupport::LoadBmp(shot);
      for (size_t i = 0; i < p.pixels.size() && !barSeen; ++i) barSeen = p.pixels[i] == 0xBDB6BDu;
      if (barSeen) break;
    }
    EXPECT_TRUE(barSeen) << "no dump of the loading screen";
    const testsupport::Picture stage = testsupport::LoadBmp(shots.back());
    ASSERT_FALSE(stage.pixels.empty());
    size_t clear = 0;
    for (uint32_t px : stage.pixels) clear += px == 0x9CB4ACu || px == 0 ? 1 : 0;
    EXPECT_LT(static_cast<double>(clear) / static_cast<double>(stage.pixels.size()), 0.9)
        << "the stage's ground covers the view: " << shots.back();
    // The ground is drawn with its textures: nowhere near white (an untextured, fully lit
    // ground is).
    std::map<uint32_t, size_t> colours;
    for (uint32_t px : stage.pixels)
      if (px != 0x9CB4ACu && px != 0) ++colours[px];
    size_t white = 0, large = 0;
    for (const auto& [px, n] : colours) {
      if ((px >> 16 & 0xFF) > 240 && (px >> 8 & 0xFF) > 240 && (px & 0xFF) > 240) white += n;
      if (n * 50 >= stage.pixels.size()) ++large;
    }
    EXPECT_LT(static_cast<double>(white) / static_cast<double>(stage.pixels.size()), 0.05) << shots.back();
    // Behind the car the chase camera sees the first texture of the ground at least.
    EXPECT_GE(large, 1u) << "the ground's texture over 2 % of the view: " << shots.back();
    EXPECT_EQ(log().find("audio: sample"), std::string::npos) << "every speech sample loads";
  }
}

// A stage played end to end, driven only by scripted input: Return in the front end
// under X, then the input script's keys at race steps: throttle from the green light and
// a right turn at the corner to the finish, then once the replay runs Return pages the
// caption, the stage's times, the new record, the stage's board and the stage-end
// choices, where two presses of Down pick continue, for the front end. Frames are dumped
// at those moments and compared with reviewed goldens; the profile and the record table
// written at the end hold the time. Race modes change at exact steps, so the sample car
// finishes at the same step on every run and machine.
constexpr int kScriptedFinishStep = 1058;
constexpr int kScriptedReplayStart = kScriptedFinishStep + 100;
constexpr int kReplayPress[] = {kScriptedReplayStart + 150, kScriptedReplayStart + 190, kScriptedReplayStart + 230,
                                kScriptedReplayStart + 270, kScriptedReplayStart + 310};
constexpr int kDownPress[] = {kReplayPress[3] + 26, kReplayPress[3] + 32};
struct ScriptedDump {
  const char* name;
  int step;
};
const ScriptedDump kScriptedDumps[] = {{"countdown", 60},
                                       {"racing", 200},
                                       {"finish", kScriptedFinishStep + 10},
                                       {"caption", kReplayPress[0] - 20},
                                       {"results", kReplayPress[0] + 20},
                                       {"record", kReplayPress[1] + 20},
                                       {"board", kReplayPress[2] + 20},
                                       {"choices", kReplayPress[3] + 20}};

std::string ScriptedStageScript() {
  // The throttle lets go after the finish: held, it would repeat as a menu move.
  std::vector<std::pair<int, std::string>> lines = {
      {125, "Up down"}, {320, "Right down"}, {400, "Right up"}, {kScriptedFinishStep + 20, "Up up"}};
  for (const ScriptedDump& d : kScriptedDumps) lines.emplace_back(d.step, "dump " + std::string(d.name));
  for (int step : kReplayPress) {
    lines.emplace_back(step, "Return down");
    lines.emplace_back(step + 2, "Return up");
  }
  for (int step : kDownPress) {
    lines.emplace_back(step, "Down down");
    lines.emplace_back(step + 2, "Down up");
  }
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string script = "# race step, key, down or up; or race step, dump, name\n";
  for (const auto& [step, what] : lines) script += std::to_string(step) + " " + what + "\n";
  return script;
}

// A saved profile the stand-in front end takes for the player: "ABC", the default id.
constexpr const char* kScriptedProfile = "pps/ABC010112600.pps";  // name, day, month, year, random field
std::string ScriptedProfileBytes() {
  PlayerProfile profile;
  Profile_SetDefaults(&profile);
  std::memcpy(profile.name, "ABC", 4);
  std::string bytes(kProfileFileSize, '\0');
  Profile_Serialize(&profile, reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes;
}

// The files written at the end hold the stage's time: the profile's last stage time and
// its best of the first rally's first stage, and the record table's entry of that stage
// under the profile's name.
void ExpectTimeKept(const std::filesystem::path& user, const std::filesystem::path& profilePath, int finish) {
  const fixtures::Bytes pps = fixtures::ReadFile(profilePath);
  PlayerProfile profile{};
  ASSERT_TRUE(Profile_Parse(pps.data(), pps.size(), &profile)) << profilePath;
  EXPECT_EQ(profile.results.lastStageTime, static_cast<uint32_t>(finish));
  EXPECT_NE(profile.records.stage[0][0].flags & 0x80u, 0u) << "the stage's best exists";
  EXPECT_EQ(profile.records.stage[0][0].time, static_cast<uint32_t>(finish));
  const fixtures::Bytes rcf = fixtures::ReadFile(user / "Configuration" / "GameInfo.rcf");
  auto info = std::make_unique<GameInfo>();
  ASSERT_TRUE(GameInfo_Parse(rcf.data(), rcf.size(), info.get()));
  const RecordStageEntry& best = info->records.stageBest[0];
  EXPECT_STREQ(best.name, "ABC");
  EXPECT_EQ(best.word >> 7 & 0xFFFFu, static_cast<uint32_t>(finish));
}

// Each dump, shrunk to a quarter, against its reviewed golden (scripts/update-goldens.sh
// writes them). Race frames differ a little run to run (interpolation, the rasteriser),
// so a few pixels may differ by more than a small step.
[[maybe_unused]] void ExpectScriptedGoldens(const testsupport::GameRun& run, const char* api) {
  const std::filesystem::path goldenDir = testsupport::SourceDir() / "tests" / "host" / "golden";
  for (const ScriptedDump& d : kScriptedDumps) {
    SCOPED_TRACE(d.name);
    const testsupport::Picture shot = testsupport::LoadBmp(run.dumps() / (std::string(d.name) + ".bmp"));
    ASSERT_FALSE(shot.pixels.empty()) << "no dump after step " << d.step;
    const auto golden = goldenDir / ("scripted_" + std::string(api) + "_" + d.name + ".png");
    const testsupport::Picture small = testsupport::Shrink(shot, 4);
    testsupport::SavePng(testsupport::GoldenActualPath(golden), small);
    const testsupport::Picture expected = testsupport::LoadPng(golden);
    if (expected.pixels.empty()) {
      ADD_FAILURE() << "no golden " << golden << " (scripts/update-goldens.sh writes it)";
      continue;
    }
    // The shown clock's hundredths jitter by a draw that the frames' effects share; the
    // caption stands over the replay alone, whose car the dump catches a frame apart; the
    // racing car's dust is thrown by the wheels' slip of that step and now and then covers
    // a little more (a share of 0.0501 seen).
    const std::string name = d.name;
    const double share = name == "caption" ? 0.1 : name == "racing" ? 0.07 : 0.05;
    EXPECT_LT(testsupport::DifferingShare(small, expected, 24), share) << "compare with " << golden;
  }
}

void RunScriptedStage(const char* api) {
  SCOPED_TRACE(api);
  const bool drawn = std::strcmp(api, "null") != 0;
  testsupport::GameRun::Options options;
  options.api = api;
  options.inputScript = ScriptedStageScript();
  options.namedDumps = true;
  const std::string profile = ScriptedProfileBytes();
  options.userFiles[kScriptedProfile] = std::vector<uint8_t>(profile.begin(), profile.end());
  testsupport::GameRun run(testsupport::GameRun::OnTheFrameClock(options));
  const auto profilePath = run.user() / kScriptedProfile;
  ASSERT_TRUE(run.ToFrontEnd());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(run.StartFromMenus());
  ASSERT_TRUE(run.WaitSeen("race: countdown go", 180)) << run.Log();
  EXPECT_TRUE(run.Seen("input: the input script")) << run.Log();
  ASSERT_TRUE(run.WaitSeen("race: slot 0 mode 10", 240)) << run.Log();
  const size_t bootLines = BootTrace(run.Log()).size();
  // The last press chooses continue: back to the front end once the screen faded out.
  ASSERT_TRUE(WaitFor([&] { return run.Seen("race: slot 0 mode 11") && BootTrace(run.Log()).size() > bootLines; }, 120))
      << run.Log();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(run.Quit(60), 0) << run.Output();

  const std::string text = run.Log();
  const std::string finished = "race: slot 0 finished at ";
  const size_t at = text.find(finished);
  ASSERT_NE(at, std::string::npos) << text;
  int finish = 0, finishStep = 0;
  ASSERT_EQ(std::sscanf(text.c_str() + at + finished.size(), "%d step %d", &finish, &finishStep), 2) << text;
  // The fixed seed rolls a dry stage: on a wet road the same presses drive elsewhere.
  EXPECT_NE(text.find("race: weather: kind 0, wetness 0 to 0 "), std::string::npos) << text;
  EXPECT_EQ(finishStep, kScriptedFinishStep) << "the same script drives to the same finish";
  // The shown clock jitters by -1 to +2 hundredths around 4 a step from the green light.
  EXPECT_GE(finish, (kScriptedFinishStep - 125) * 4 - 1);
  EXPECT_LE(finish, (kScriptedFinishStep - 125) * 4 + 2);
  EXPECT_NE(text.find("race: slot 0 mode 10"), std::string::npos);
  int results = 0;
  bool playerListed = false;
  for (size_t p = text.find("race: result "); p != std::string::npos; p = text.find("race: result ", p + 1)) {
    ++results;
    const std::string line = text.substr(p, text.find('\n', p) - p);
    if (line.find(" player " + std::to_string(finish)) != std::string::npos) playerListed = true;
  }
  EXPECT_EQ(results, 16) << text;
  EXPECT_TRUE(playerListed) << text;
  // The first four presses paged the screens (the first run of the stage sets its
  // record); the fifth chose the entry, whose fade then ran before the race moved on.
  const std::string closed = "race: replay closed at step ";
  const size_t closedAt = text.find(closed);
  ASSERT_NE(closedAt, std::string::npos) << text;
  const int closedStep = std::atoi(text.c_str() + closedAt + closed.size());
  EXPECT_GE(closedStep, kReplayPress[4]);
  EXPECT_LE(closedStep, kReplayPress[4] + 3);
  // A single stage's screens, as the race trace names them, up to its choices.
  std::string screens;
  const std::string screenKey = "race: stage screen ";
  for (size_t p = text.find(screenKey); p != std::string::npos; p = text.find(screenKey, p + 1))
    screens += text.substr(p + screenKey.size(), text.find('\n', p) - p - screenKey.size()) + ";";
  EXPECT_EQ(screens, "caption;results;record;stage standings;stage end;") << text;
  ExpectTimeKept(run.user(), profilePath, finish);
  // Only drawn frames are dumped.
  if (!drawn) {
    EXPECT_FALSE(std::filesystem::exists(run.dumps() / "racing.bmp"));
  } else {
#if !defined(_WIN32)  // the wine session draws at its own screen size
    ExpectScriptedGoldens(run, api);
#endif
  }
}

// One run per test: two whole stages in one test outlast the test's time limit under wine.
TEST(Program, AScriptedStageRunsToTheResultsAndBackOnOpenGl) { RunScriptedStage("opengl"); }
TEST(Program, AScriptedStageRunsToTheResultsAndBackOnSdlGpu) { RunScriptedStage("sdl_gpu"); }

// The same run with nothing drawn: the race and its results do not depend on a renderer.
TEST(Program, AScriptedStageRunsOnTheNullBackEnd) { RunScriptedStage("null"); }

TEST(Program, MissingFrontEndFileEndsWithAnError) {
  testsupport::TempDir dir;
  auto env = ProgramEnv(dir);
  env["SDL_VIDEO_DRIVER"] = "offscreen";
  for (const char* name : {"Res640.bfl", "Res640C.bfl", "Res1024.bfl", "Res1024C.bfl"})
    std::filesystem::remove(dir / "game" / "FrontEnd" / name);
  auto r = testsupport::RunProgram(testsupport::BinPath("skarvold"), {"--user-dir", PathUtf8(dir / "user")}, env, 120);
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("game data: a front-end file is missing: .\\FrontEnd\\Res"), std::string::npos) << r.out;
}

// The colour of one pixel of a BMP, as ImageMagick reads it ("RRGGBB").
std::string PixelHex(const std::filesystem::path& bmp, int x, int y) {
  const std::string out = Tool("convert", {testsupport::HostPathOf(bmp), "-depth", "8", "-format",
                                          "%[hex:p{" + std::to_string(x) + "," + std::to_string(y) + "}]", "info:"})
                              .out;
  return out.substr(0, 6);
}

std::string Hex(uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "%06X", rgb);
  return text;
}

// A picture as ImageMagick reads it: width, height and RGB bytes, top row first.
struct Picture {
  int width = 0, height = 0;
  fixtures::Bytes rgb;
  const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

Picture ReadPicture(const std::filesystem::path& file, const std::filesystem::path& scratch) {
  Picture p;
  std::sscanf(Tool("identify", {"-format", "%w %h", testsupport::HostPathOf(file)}).out.c_str(), "%d %d", &p.width,
              &p.height);
  if (Tool("convert", {testsupport::HostPathOf(file), "-depth", "8", "rgb:" + testsupport::HostPathOf(scratch)}).exitCode != 0)
    return {};
  p.rgb = fixtures::ReadFile(scratch);
  if (p.rgb.size() != size_t(p.width) * size_t(p.height) * 3) return {};
  return p;
}

// The first legal screen shows the game logo at (43, 202) and the legal pages side by
// side from (43, 260) of a 640 by 480 layout, placed on the real screen (at 800 by 600:
// (53, 252) and (53, 325)) at their own size, in the colours the sample folder's
// pictures hold; the second legal screen clears to white.
TEST(Program, LegalScreensDrawTheirPictures) {
  const testsupport::DisplayTurn turn;
  testsupport::Xvfb xvfb(800, 600);
  ASSERT_TRUE(xvfb.ok());
  testsupport::TempDir dir;
  const auto user = dir / "user";
  const auto dumps = dir / "dumps";
  std::filesystem::create_directories(dumps);
  auto env = OpenGlBootEnv(dir, user);
  env["SKARVOLD_FRAME_HASH"] = PathUtf8(dir / "hashes.txt");
  env["SKARVOLD_FRAME_DUMP"] = PathUtf8(dumps);
  env["SKARVOLD_FRAME_DUMP_EVERY"] = "2";
  Child child(testsupport::BinPath("skarvold"), {"--user-dir", PathUtf8(user)}, env, dir / "out.txt");
  ASSERT_TRUE(WaitFor([&] { return Logged(BootTrace(ReadText(user / "skarvold.log")), 3); }, 200))
      << ReadText(user / "skarvold.log");
  EXPECT_EQ(child.Quit(60), 0) << ReadText(dir / "out.txt");

  const auto first = dumps / "frame-000000.bmp";
  ASSERT_TRUE(std::filesystem::exists(first)) << ReadText(dir / "out.txt");
  const Picture screen = ReadPicture(first, dir / "scratch.rgb");
  ASSERT_GT(screen.width, 0);
  // The Windows run shares the session's screen: the layout follows whatever size it got.
  const int left = 43 * screen.width / 640, logoTop = 202 * screen.height / 480, pageTop = 260 * screen.height / 480;
  const int logoW = fixtures::kSampleLogoSize[0], logoH = fixtures::kSampleLogoSize[1];
  EXPECT_EQ(PixelHex(first, left, logoTop), Hex(fixtures::kSampleLogoRgb)) << "the logo's top left corner";
  EXPECT_EQ(PixelHex(first, left + logoW - 1, logoTop + logoH - 1), Hex(fixtures::kSampleLogoRgb));
  EXPECT_NE(PixelHex(first, left - 1, logoTop - 1), Hex(fixtures::kSampleLogoRgb)) << "nothing left of or above it";
  EXPECT_NE(PixelHex(first, 0, 0), "FFFFFF") << "no frame-rate text without its display bit";
  const int pageW = fixtures::kSampleLegalPageSize[0], pageH = fixtures::kSampleLegalPageSize[1];
  // A screen narrower than 1024 shows three pages, a wider one all four.
  const int pages = screen.width < 1024 ? 3 : 4;
  for (int i = 0; i < pages; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(PixelHex(first, left + i * pageW + 1, pageTop + 1), Hex(fixtures::kSampleLegalPageRgb[i]));
    EXPECT_EQ(PixelHex(first, left + (i + 1) * pageW - 2, pageTop + pageH - 2), Hex(fixtures::kSampleLegalPageRgb[i]));
  }
  if (pages == 3) {
    EXPECT_NE(PixelHex(first, left + 3 * pageW + 1, pageTop + 1), Hex(fixtures::kSampleLegalPageRgb[3]))
        << "no fourth page";
  }

  bool whiteScreen = false;
  for (const auto& entry : std::filesystem::directory_iterator(dumps))
    if (PixelHex(entry.path(), 5, 5) == "FFFFFF") whiteScreen = true;
  EXPECT_TRUE(whiteScreen) << "the second legal screen clears to white";
}

// The first legal screen and the title at wide and tall sizes, against goldens reviewed
// by looking at them (kept at a quarter size): the legal screen's pictures keep their
// size and sit where the 640 by 480 layout puts them; the title is laid out on the
// large art's virtual screen, 768 high (820 at 1280 by 1024, where 768 would be
// narrower than 1024) at the window's aspect, so the logo keeps its shape. The sizes
// run side by side, each on a screen of its size (the program takes the screen's),
// without the boot movies (empty files end at once).
// What was compared goes to golden-actual/ (scripts/update-goldens.sh).
TEST(Program, BootScreensAtOtherSizesMatchTheirGoldens) {
  SKV_SKIP_ON_WINDOWS("the session screen there is smaller than 2560 by 1080");
  const testsupport::DisplayTurn turn;
  const std::filesystem::path goldenDir = testsupport::SourceDir() / "tests" / "host" / "golden";
  struct Size {
    int width, height;
    int logoX, logoY;  // 43 x width / 640, 202 x height / 480, worked by hand
    // 43 and 202 times height / virtual height (768, or 820), and the logo's far corner
    // (43 + 128, 202 + 32) the same: one scale across and down. Truncated.
    int titleX, titleY, titleRight, titleBottom;
  };
  const Size sizes[] = {{1280, 720, 86, 303, 40, 189, 160, 219},
                        {1920, 1080, 129, 454, 60, 284, 240, 329},
                        {2560, 1080, 172, 454, 60, 284, 240, 329},
                        {1280, 1024, 86, 430, 53, 252, 213, 292}};
  struct Run {
    Size size;
    std::string name;
    std::unique_ptr<testsupport::Xvfb> xvfb;
    std::unique_ptr<testsupport::TempDir> dir;
    std::unique_ptr<Child> child;
    std::filesystem::path user, dumps;
  };
  std::vector<Run> runs;
  for (const Size& size : sizes) {
    Run r{size, std::to_string(size.width) + "x" + std::to_string(size.height), nullptr, nullptr, nullptr, {}, {}};
    r.xvfb = std::make_unique<testsupport::Xvfb>(size.width, size.height);
    ASSERT_TRUE(r.xvfb->ok()) << r.name;
    r.dir = std::make_unique<testsupport::TempDir>();
    r.user = *r.dir / "user";
    r.dumps = *r.dir / "dumps";
    std::filesystem::create_directories(r.dumps);
    auto env = OpenGlBootEnv(*r.dir, r.user);
    env["DISPLAY"] = r.xvfb->display();
    env["SKARVOLD_FRAME_DUMP"] = PathUtf8(r.dumps);
    env["SKARVOLD_FRAME_DUMP_EVERY"] = "3";
    for (const char* movie : {"ao.bik", "Intro.bik"}) fixtures::WriteFile(*r.dir / "game" / "FrontEnd" / "Videos" / movie, {});
    fixtures::Bytes info = fixtures::BuildGameInfoRcf();
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) info[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(36, static_cast<uint32_t>(size.width));
    put32(40, static_cast<uint32_t>(size.height));
    put32(44, 32);
    put32(48, 0x4A200001u);  // windowed, default details, no frame rate
    const char renderer[] = "Skarvold SDL_GPU";  // the program's own: no reset to defaults
    std::copy(std::begin(renderer), std::end(renderer), info.begin() + 56);
    fixtures::WriteFile(r.user / "Configuration" / "GameInfo.rcf", info);
    r.child = std::make_unique<Child>(testsupport::BinPath("skarvold"), std::vector<std::string>{"--user-dir", PathUtf8(r.user)},
                                      env, *r.dir / "out.txt");
    runs.push_back(std::move(r));
  }

  for (Run& r : runs) {
    SCOPED_TRACE(r.name);
    const Size& size = r.size;
    ASSERT_TRUE(WaitFor([&] { return Logged(BootTrace(ReadText(r.user / "skarvold.log")), 5); }, 240))
        << ReadText(r.user / "skarvold.log");
    // The title: a dump that shows the title's backdrop and its logo (the front end after
    // it shows the backdrop without the logo). Each dump is looked at once: the title can
    // be gone by the time the log shows it.
    testsupport::Picture title;
    std::set<std::filesystem::path> seen;
    const bool titleFound = WaitFor(
        [&] {
          for (const auto& entry : std::filesystem::directory_iterator(r.dumps)) {
            if (!seen.insert(entry.path()).second) continue;
            title = testsupport::LoadBmp(entry.path());
            if (title.width == size.width && title.At(5, 5) == 0x9CB4ACu &&
                title.At(size.titleX + 4, size.titleY + 4) == fixtures::kSampleLogoRgb)
              return true;
          }
          return false;
        },
        30);
    EXPECT_EQ(r.child->Quit(60), 0) << ReadText(*r.dir / "out.txt");
    ASSERT_TRUE(titleFound) << "no dump of the title";

    const testsupport::Picture legal = testsupport::LoadBmp(r.dumps / "frame-000000.bmp");
    ASSERT_EQ(legal.width, size.width) << ReadText(*r.dir / "out.txt");
    ASSERT_EQ(legal.height, size.height);
    EXPECT_EQ(legal.At(size.logoX, size.logoY), fixtures::kSampleLogoRgb) << "the logo's top left corner";
    EXPECT_NE(legal.At(size.logoX - 1, size.logoY - 1), fixtures::kSampleLogoRgb);

    EXPECT_EQ(title.At(size.titleRight - 2, size.titleBottom - 2), fixtures::kSampleLogoRgb) << "the logo's far corner";
    EXPECT_NE(title.At(size.titleRight + 2, size.titleBottom - 2), fixtures::kSampleLogoRgb);
    EXPECT_NE(title.At(size.titleRight - 2, size.titleBottom + 2), fixtures::kSampleLogoRgb);

    const std::pair<const char*, const testsupport::Picture*> shots[] = {{"legal", &legal}, {"title", &title}};
    for (const auto& [what, picture] : shots) {
      const auto golden = goldenDir / ("boot_" + std::string(what) + "_" + r.name + ".png");
      const testsupport::Picture small = testsupport::Shrink(*picture, 4);
      testsupport::SavePng(testsupport::GoldenActualPath(golden), small);
      const testsupport::Picture expected = testsupport::LoadPng(golden);
      ASSERT_FALSE(expected.pixels.empty()) << "no golden " << golden << " (scripts/update-goldens.sh writes it)";
      EXPECT_LT(testsupport::DifferingShare(small, expected, 2), 0.001) << "compare with " << golden;
    }
  }
  // Screens go in the reverse of their making: each puts back the display it found.
  while (!runs.empty()) runs.pop_back();
}

// The boot's text at 1920 by 1080 comes from the fonts' distance-field pages: the second
// legal screen's notice keeps sharp edges (few pixels between ink and paper for the ink
// drawn), where the same notice from the bitmap pages is blurred by the stretch. Two
// runs side by side, the second with the setting off.
TEST(Program, BootTextAt1920x1080IsDrawnFromTheUpgradedFontPages) {
  SKV_SKIP_ON_WINDOWS("the session screen there is smaller than 1920 by 1080");
  const testsupport::DisplayTurn turn;
  struct Run {
    bool outline;
    std::unique_ptr<testsupport::Xvfb> xvfb;
    std::unique_ptr<testsupport::TempDir> dir;
    std::unique_ptr<Child> child;
    std::filesystem::path user, dumps;
  };
  std::vector<Run> runs;
  for (const bool outline : {true, false}) {
    Run r{outline, std::make_unique<testsupport::Xvfb>(1920, 1080), std::make_unique<testsupport::TempDir>(), nullptr,
          {}, {}};
    ASSERT_TRUE(r.xvfb->ok());
    r.user = *r.dir / "user";
    r.dumps = *r.dir / "dumps";
    std::filesystem::create_directories(r.dumps);
    auto env = OpenGlBootEnv(*r.dir, r.user);
    if (!outline) std::ofstream(r.user / "skarvold.ini") << "[video]\ngraphics_api = opengl\noutline_fonts = 0\n";
    env["DISPLAY"] = r.xvfb->display();
    env["SKARVOLD_FRAME_DUMP"] = PathUtf8(r.dumps);
    env["SKARVOLD_FRAME_DUMP_EVERY"] = "3";
    for (const char* movie : {"ao.bik", "Intro.bik"}) fixtures::WriteFile(*r.dir / "game" / "FrontEnd" / "Videos" / movie, {});
    r.child = std::make_unique<Child>(testsupport::BinPath("skarvold"),
                                      std::vector<std::string>{"--user-dir", PathUtf8(r.user)}, env, *r.dir / "out.txt");
    runs.push_back(std::move(r));
  }
  double outlineEdges = 0.0, bitmapEdges = 0.0;
  for (Run& r : runs) {
    SCOPED_TRACE(r.outline ? "outline fonts" : "bitmap fonts");
    ASSERT_TRUE(WaitFor([&] { return Logged(BootTrace(ReadText(r.user / "skarvold.log")), 5); }, 240))
        << ReadText(r.user / "skarvold.log");
    EXPECT_EQ(r.child->Quit(60), 0) << ReadText(*r.dir / "out.txt");
    const std::string log = ReadText(r.user / "skarvold.log");
    if (r.outline) {
      EXPECT_NE(log.find("fonts: hel_12pt.tga: TeX Gyre Heros "), std::string::npos) << log;
      EXPECT_NE(log.find("fonts: dot.tga: 74 glyphs from the bitmap"), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("fonts: "), std::string::npos) << log;
    }
    // The notice's row (350 of the large art's 768-high virtual screen: 492 of 1080),
    // centred on 320 of it (450), on the white screen: black ink, white paper and the
    // pixels between them.
    int black = 0, between = 0;
    for (const auto& entry : std::filesystem::directory_iterator(r.dumps)) {
      const testsupport::Picture p = testsupport::LoadBmp(entry.path());
      if (p.width != 1920 || p.height != 1080 || p.At(5, 100) != 0xFFFFFFu) continue;
      int frameBlack = 0, frameBetween = 0;
      for (int y = 455; y < 535; ++y)
        for (int x = 50; x < 850; ++x) {
          const uint32_t level = p.At(x, y) & 0xFF;
          frameBlack += level < 0x10;
          frameBetween += level >= 0x10 && level < 0xF0;
        }
      if (frameBlack > black) black = frameBlack, between = frameBetween;
    }
    ASSERT_GT(black, 1000) << "no dump of the notice";
    // Edge pixels per pixel of ink: fewer from the upgraded pages than from the bitmaps
    // magnified to the same size.
    (r.outline ? outlineEdges : bitmapEdges) = static_cast<double>(between) / black;
  }
  EXPECT_LT(outlineEdges * 1.2, bitmapEdges) << outlineEdges << " against " << bitmapEdges;
  while (!runs.empty()) runs.pop_back();
}

// With the display word's frame-rate bit set in GameInfo.rcf, every boot screen shows
// "FPS: ..." in the front end's first font at (0, 0): the first legal screen in real
// pixels (the F's top bar, not its inside), the title screen scaled from 640 by 480
// (white pixels in the corner).
// The second legal screen's notice is drawn in black, centred below its logo.
TEST(Program, FrameRateTextAndBootNoticesShowInTheFrames) {
  const testsupport::DisplayTurn turn;
  testsupport::Xvfb xvfb(800, 600);
  ASSERT_TRUE(xvfb.ok());
  testsupport::TempDir dir;
  const auto user = dir / "user";
  const auto dumps = dir / "dumps";
  std::filesystem::create_directories(dumps);
  auto env = OpenGlBootEnv(dir, user);
  env["SKARVOLD_FRAME_HASH"] = PathUtf8(dir / "hashes.txt");
  env["SKARVOLD_FRAME_DUMP"] = PathUtf8(dumps);
  env["SKARVOLD_FRAME_DUMP_EVERY"] = "4";
  fixtures::Bytes info = fixtures::BuildGameInfoRcf();
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) info[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(36, 800);
  put32(40, 600);
  put32(44, 32);
  put32(48, 0x6A200001u);  // windowed, default details, bit 29: frame rate shown
  const char renderer[] = "Skarvold SDL_GPU";  // the program's own: no reset to defaults
  std::copy(std::begin(renderer), std::end(renderer), info.begin() + 56);
  fixtures::WriteFile(user / "Configuration" / "GameInfo.rcf", info);
  Child child(testsupport::BinPath("skarvold"), {"--user-dir", PathUtf8(user)}, env, dir / "out.txt");
  ASSERT_TRUE(WaitFor([&] { return Logged(BootTrace(ReadText(user / "skarvold.log")), 5); }, 200))
      << ReadText(user / "skarvold.log");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // a few title frames
  EXPECT_EQ(child.Quit(60), 0) << ReadText(dir / "out.txt");
  EXPECT_EQ(ReadText(user / "skarvold.log").find("font: "), std::string::npos) << ReadText(user / "skarvold.log");

  const auto first = dumps / "frame-000000.bmp";
  ASSERT_TRUE(std::filesystem::exists(first)) << ReadText(dir / "out.txt");
  // The F's top bar; its outer corner is rounded a little by the font page's distance field.
  EXPECT_GE(std::strtoul(PixelHex(first, 0, 0).substr(0, 2).c_str(), nullptr, 16), 0xD0u) << PixelHex(first, 0, 0);
  EXPECT_EQ(PixelHex(first, 5, 1), "FFFFFF");
  EXPECT_NE(PixelHex(first, 3, 3), "FFFFFF") << "inside the F";
  EXPECT_NE(PixelHex(first, 0, 12), "FFFFFF") << "below the text";

  int titleFrames = 0, noticeFrames = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dumps)) {
    const Picture p = ReadPicture(entry.path(), dir / "scratch.rgb");
    ASSERT_EQ(p.width, 800);
    auto is = [](const uint8_t* rgb, uint32_t colour) {
      return rgb[0] == (colour >> 16 & 0xFF) && rgb[1] == (colour >> 8 & 0xFF) && rgb[2] == (colour & 0xFF);
    };
    const uint8_t* corner = p.At(5, 100);
    // The title: its backdrop where the first legal screen shows its pages.
    int white = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 40; ++x) white += is(p.At(x, y), 0xFFFFFF);
    if (is(corner, 0x9CB4AC) && is(p.At(60, 340), 0x9CB4AC) && white > 20) ++titleFrames;
    if (corner[0] != 0xFF || corner[1] != 0xFF || corner[2] != 0xFF) continue;
    // The notice's row, 350 of 480, centred on 400: dark pixels on both sides.
    int left = 0, right = 0;
    for (int y = 430; y < 450; ++y)
      for (int x = 150; x < 650; ++x)
        if (p.At(x, y)[0] < 0x40) ++(x < 400 ? left : right);
    if (left > 50 && right > 50) ++noticeFrames;
  }
  EXPECT_GT(titleFrames, 0) << "the frame rate on the scaled screens";
  EXPECT_GT(noticeFrames, 0) << "the second legal screen's notice";
}

// Every picture of a movie as BGRA rows.
std::vector<std::vector<uint8_t>> DecodePictures(const std::filesystem::path& movie) {
  binktest::Player player(fixtures::ReadFile(movie));
  std::vector<std::vector<uint8_t>> pictures;
  if (!player.Open()) return pictures;
  while (player.Next()) pictures.push_back(player.output.pixels);
  return pictures;
}

bool Near(const uint8_t* rgb, const uint8_t* bgra) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(int(rgb[c]) - int(bgra[2 - c])) > 3) return false;
  return true;
}

// Whether the screen shows one of the pictures (160x120) scaled into the box at left x0,
// width w and full height: the middles of a grid of its 8x8 blocks, where filtering
// keeps a block's own colour.
bool ShowsOneOf(const Picture& screen, int x0, int w, const std::vector<std::vector<uint8_t>>& pictures) {
  for (const auto& picture : pictures) {
    bool all = true;
    for (int by = 1; by < 15 && all; by += 4) {
      for (int bx = 1; bx < 20 && all; bx += 3) {
        const int sx = bx * 8 + 4, sy = by * 8 + 4;
        const int x = x0 + sx * w / 160, y = sy * screen.height / 120;
        all = Near(screen.At(x, y), &picture[(size_t(sy) * 160 + size_t(sx)) * 4]);
      }
    }
    if (all) return true;
  }
  return false;
}

// Non-silent frames of the disk driver's stereo float output, and the largest magnitude.
std::pair<size_t, float> SoundFrames(const std::filesystem::path& file) {
  const fixtures::Bytes raw = fixtures::ReadFile(file);
  size_t frames = 0;
  float peak = 0;
  for (size_t i = 0; i + 8 <= raw.size(); i += 8) {
    float lr[2];
    std::memcpy(lr, raw.data() + i, 8);
    if (lr[0] != 0.0f || lr[1] != 0.0f) ++frames;
    peak = std::max({peak, std::fabs(lr[0]), std::fabs(lr[1])});
  }
  return {frames, peak};
}

// The boot's two movies on a 16:9 screen: a frame dumped while the logo movie plays
// shows one of its pictures with black bars left and right, and their sound (1 s and
// 2 s) reaches the audio device. The program is stopped during the title, before the
// front-end music starts.
TEST(Program, BootMoviesPlayLetterboxedWithTheirSound) {
  const testsupport::DisplayTurn turn;
  testsupport::Xvfb xvfb(960, 540);
  ASSERT_TRUE(xvfb.ok());
  testsupport::TempDir dir;
  const auto user = dir / "user";
  const auto dumps = dir / "dumps";
  auto env = OpenGlBootEnv(dir, user);
  env["SKARVOLD_FRAME_HASH"] = PathUtf8(dir / "hashes.txt");
  // Frames are dumped only while the folder exists: it is made once the logo movie
  // starts and moved away when it ends.
  env["SKARVOLD_FRAME_DUMP"] = PathUtf8(dumps);
  env["SKARVOLD_FRAME_DUMP_EVERY"] = "2";
  env["SDL_AUDIO_DRIVER"] = "disk";
  env["SDL_AUDIO_DISK_OUTPUT_FILE"] = PathUtf8(dir / "device.raw");
  auto log = [&] { return ReadText(user / "skarvold.log"); };
  Child child(testsupport::BinPath("skarvold"), {"--user-dir", PathUtf8(user)}, env, dir / "out.txt");
  ASSERT_TRUE(WaitFor([&] { return Logged(BootTrace(log()), 3); }, 200)) << log();
  std::filesystem::create_directories(dumps);
  ASSERT_TRUE(WaitFor([&] { return Logged(BootTrace(log()), 4); }, 120)) << log();
  std::filesystem::rename(dumps, dir / "logo");
  ASSERT_TRUE(WaitFor([&] { return Logged(BootTrace(log()), 5); }, 120)) << log();
  EXPECT_EQ(child.Quit(60), 0) << ReadText(dir / "out.txt");
  ASSERT_FALSE(Logged(BootTrace(log()), 6)) << "the title ended before the program was stopped";
  EXPECT_NE(log().find("movie .\\FrontEnd\\Videos\\ao.bik: 160x120, 25 frames at 25/1 fps, 22050 Hz/2 channels"),
            std::string::npos)
      << log();
  EXPECT_EQ(log().find("audio output unavailable"), std::string::npos) << log();

  const auto videos = dir / "game" / "FrontEnd" / "Videos";
  const auto logo = DecodePictures(videos / "ao.bik");
  ASSERT_EQ(logo.size(), 25u);
  int shown = 0, dumped = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "logo")) {
    const Picture screen = ReadPicture(entry.path(), dir / "scratch.rgb");
    ASSERT_GT(screen.width, 0) << entry.path();
    ++dumped;
    const int w = screen.height * 160 / 120, x0 = (screen.width - w) / 2;
    ASSERT_GT(x0, 0) << "the screen is wider than the movie";
    if (!ShowsOneOf(screen, x0, w, logo)) continue;
    ++shown;
    SCOPED_TRACE(entry.path().filename().string());
    for (int y : {0, screen.height / 2, screen.height - 1}) {
      for (int x : {0, x0 - 1, x0 + w, screen.width - 1}) {
        const uint8_t* p = screen.At(x, y);
        EXPECT_EQ(p[0] + p[1] + p[2], 0) << "bar at " << x << "," << y;
      }
      for (int x : {x0 + 1, x0 + w - 2}) {
        const uint8_t* p = screen.At(x, y);
        EXPECT_GT(p[0] + p[1] + p[2], 0) << "picture at " << x << "," << y;
      }
    }
  }
  EXPECT_GT(shown, 0) << dumped << " frames dumped while the logo movie played, none shows it";

  // 1 s at 22050 Hz and 2 s at 44100 Hz reach a 44100 Hz device; the player may cut the
  // end of the last queued chunk when a movie closes.
  const auto [frames, peak] = SoundFrames(dir / "device.raw");
  EXPECT_GT(peak, 0.01f);
  EXPECT_GT(frames, size_t(2.5 * 44100)) << frames / 44100.0 << " s";
  EXPECT_LT(frames, size_t(3.3 * 44100)) << frames / 44100.0 << " s";
}

// A fresh Enter ends the logo movie (here a minute long, so that a press delayed on a
// loaded machine still comes before its end) at once; the intro, damaged at its 10th
// frame, is not skipped by the same press, ends with its error logged, and the boot goes
// on to the title.
TEST(Program, EnterSkipsAMovieAndADamagedOneEndsIt) {
  const testsupport::DisplayTurn turn;
  testsupport::Xvfb xvfb(800, 600);
  ASSERT_TRUE(xvfb.ok());
  testsupport::TempDir dir;
  const auto user = dir / "user";
  auto env = OpenGlBootEnv(dir, user);
  env["SKARVOLD_TRACE_INPUT"] = "1";  // shows in a failure whether the key arrived
  const auto videos = dir / "game" / "FrontEnd" / "Videos";
  fixtures::BinkMovie longLogo = fixtures::MakeBinkTestMovie(64, 48, 120, false, 5);
  longLogo.rateNumerator = 2;
  fixtures::WriteFile(videos / "ao.bik", fixtures::WriteBinkMovie(longLogo));
  fixtures::BinkMovie intro = fixtures::MakeBinkTestMovie(64, 48, 30, false, 7);
  intro.rateNumerator = 15;
  fixtures::AddBinkSoundtrack(intro, 22050 | (1u << 28) | (1u << 29), 0, 3);
  intro.frames[9].audio[0] = {3, 0, 0, 0};  // a sound chunk of a size no block gives
  fixtures::WriteFile(videos / "Intro.bik", fixtures::WriteBinkMovie(intro));

  auto log = [&] { return ReadText(user / "skarvold.log"); };
  Child child(testsupport::BinPath("skarvold"), {"--user-dir", PathUtf8(user)}, env, dir / "out.txt");
  const unsigned long window = FindWindow("Brackenfell 2", &child);
  ASSERT_NE(window, 0u) << ReadText(dir / "out.txt");
  ASSERT_TRUE(WaitFor([&] { return log().find("movie .\\FrontEnd\\Videos\\ao.bik: 64x48, 120 frames") != std::string::npos; },
                      200))
      << log();
  Focus(window);
  Xdo({"keydown", "Return"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Xdo({"keyup", "Return"});
  ASSERT_TRUE(WaitFor([&] { return Logged(BootTrace(log()), 5); }, 120)) << log();
  EXPECT_EQ(child.Quit(60), 0) << ReadText(dir / "out.txt");

  const auto trace = BootTrace(log());
  ASSERT_GE(trace.size(), 6u) << log();
  EXPECT_EQ(trace[4].first, 4);
  EXPECT_LT(trace[4].second - trace[3].second, 60000) << "the logo movie was not cut short\n" << log();
  EXPECT_NE(log().find("movie frame 10: invalid Bink audio output size"), std::string::npos) << log();
}

#if !defined(_WIN32)
// A child process of `parent` (the forked message box, a dialog program), or 0.
pid_t ChildOf(pid_t parent) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string stat = ReadText(entry.path() / "stat");
    const size_t paren = stat.rfind(')');
    if (paren == std::string::npos || paren + 4 > stat.size()) continue;
    if (std::strtol(stat.c_str() + paren + 4, nullptr, 10) == parent)
      return static_cast<pid_t>(std::strtol(entry.path().filename().c_str(), nullptr, 10));
  }
  return 0;
}

#endif  // !_WIN32

// SIGTERM or SIGINT while the setup wizard or the menu question waits for the user
// ends the program with the code it has without a dialog, and the dialog with it.
TEST(Program, SignalsEndStartUpDialogs) {
  SKV_SKIP_ON_WINDOWS("finds the dialog process in /proc and ends the program with POSIX signals");
#if !defined(_WIN32)
  testsupport::Xvfb xvfb;
  ASSERT_TRUE(xvfb.ok());
  for (const bool question : {false, true}) {
    for (int sig : {SIGTERM, SIGINT}) {
      testsupport::TempDir dir;
      auto env = ProgramEnv(dir);
      env["ASAN_OPTIONS"] = "detect_leaks=0";
      std::vector<std::string> args;
      if (question) {
        env["XDG_DATA_HOME"] = (dir / "xdg").string();
        env["HOME"] = (dir / "home").string();
        env["SKARVOLD_HEADLESS"] = "0";
      } else {
        env["SKARVOLD_DATA"] = (dir / "nothing").string();
        args = {"--user-dir", (dir / "user").string()};
      }
      SCOPED_TRACE(std::string(question ? "menu question" : "setup wizard") + ", signal " + std::to_string(sig));
      Child child(testsupport::BinPath("skarvold"), args, env, dir / "out.txt");
      pid_t dialog = 0;
      ASSERT_TRUE(WaitFor([&] { return (dialog = ChildOf(static_cast<pid_t>(child.id()))) != 0; }, 60)) << ReadText(dir / "out.txt");
      std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the box waits for a button
      ASSERT_TRUE(child.running());
      child.Signal(sig);
      EXPECT_EQ(child.Wait(20), 0) << ReadText(dir / "out.txt");
      EXPECT_TRUE(WaitFor([&] { return kill(dialog, 0) != 0; }, 10)) << "the dialog outlived the program";
    }
  }
#endif
}


// The pause in the running race, by keys: Escape opens it (the race's trace says so) and
// its backdrop tints the whole picture; Return on the entry it opened on resumes, and
// the throttle then takes the car over the first timing line.
TEST(Program, PauseOpensOverTheRaceAndResumes) {
  testsupport::GameRun::Options options;
  options.dumpEvery = 3;
  testsupport::GameRun run(options);
  ASSERT_TRUE(run.ToRace());
  std::this_thread::sleep_for(std::chrono::seconds(3));  // the loading screen fades out
  run.Press("Escape", 300, 300);
  ASSERT_TRUE(run.WaitSeen("race: pause opened by player 0", 30)) << run.Log();
  run.DropDumps();
  ASSERT_TRUE(WaitFor([&] { return run.Dumps().size() >= 2; }, 30));
  // The backdrop (114, 128, 174) at three quarters over anything: every channel within
  // a quarter of 255 above three quarters of the backdrop's.
  const auto shots = run.Dumps();
  const testsupport::Picture paused = testsupport::LoadBmp(shots.back());
  ASSERT_FALSE(paused.pixels.empty());
  size_t tinted = 0;
  for (uint32_t px : paused.pixels) {
    const int r = px >> 16 & 0xFF, g = px >> 8 & 0xFF, b = px & 0xFF;
    tinted += r >= 84 && r <= 150 && g >= 95 && g <= 161 && b >= 129 && b <= 195 ? 1 : 0;
  }
  EXPECT_GT(static_cast<double>(tinted) / static_cast<double>(paused.pixels.size()), 0.8) << shots.back();
  run.Press("Return", 300, 300);  // the cursor opened on resume
  run.KeyDown("Up");
  const bool crossed = run.WaitSeen("race: car 0 line 1 at ", 60);
  run.KeyUp("Up");
  EXPECT_TRUE(crossed) << run.Log();
  EXPECT_EQ(run.Quit(60), 0) << run.Output();
}

}  // namespace
