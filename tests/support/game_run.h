// The real program on the sample folder under a private X server, driven by keys: the
// start-up every whole-program test shares.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/support.h"

namespace testsupport {

// Polls `done` every 50 ms for at most `seconds`; its last answer.
bool WaitFor(const std::function<bool()>& done, double seconds);

// The sample game folder written to `to`: the program's own copy, free to change.
void CopySampleGameDir(const std::filesystem::path& to);
// The environment for the program on a complete sample folder written under `dir`
// (without one, start-up opens the setup wizard).
std::map<std::string, std::string> ProgramEnv(const TempDir& dir);
// The same on OpenGL with the boot's state trace and a settings file in `user`.
std::map<std::string, std::string> OpenGlBootEnv(const TempDir& dir, const std::filesystem::path& user);

// The boot states the trace logs ("boot: state S at T ms"): (state, ms) in order.
std::vector<std::pair<int, long>> BootTrace(const std::string& log);
bool BootLogged(const std::string& log, int state);

// xdotool on the run's X server; a failure is a test failure.
void Xdo(const std::vector<std::string>& args);
// The program's window: the owner's own under wine, else found by its title.
unsigned long FindProgramWindow(const std::string& title, const Process* owner, double seconds = 30);

// Return, pressed by `pressReturn`, through the front end's menus until the start-race
// menu ends it: past the language menu on a first run, then the rally modes, a single
// stage, a difficulty, the players, the player set-up (the first stored profile, else a
// driver code "aaa" typed on the first key), the car and gearbox as they stand, then the
// rally, stage and weather. Each press waits for the next menu to show. False, with a test
// failure, when no start came within 24 presses.
bool ReturnToStart(const std::function<void()>& pressReturn, const std::function<std::string()>& log);
// The menu the log last showed ("" before any).
std::string ShownMenu(const std::string& log);
// How many times `what` stands in `text` (a log line's showings).
size_t CountOf(const std::string& text, const std::string& what);
// The log lines that begin with `prefix`, less the prefix. Lines match only from their
// start: the input script's trace lines quote the lines it waited for inside theirs.
std::vector<std::string> LinesAfter(const std::string& log, const std::string& prefix);

class GameRun {
 public:
  struct Options {
    int width = 800, height = 600;  // the X server's screen
    std::string api = "opengl";     // "opengl", "sdl_gpu" or "null" (nothing drawn)
    std::string ini;                // more of skarvold.ini after its [video] section
    std::string inputScript;        // SKARVOLD_INPUT_SCRIPT's lines, when not empty
    int dumpEvery = 0;              // frame dumps into dumps() every N frames (0: none)
    bool namedDumps = false;        // the input script's "STEP dump NAME" into dumps()
    // The first stored profile (else a temporary "YOU") drives once the set-up ends, for
    // runs that only pass through the set-up; the set-up's own tests turn it off.
    bool firstProfile = true;
    std::map<std::string, std::string> env;  // laid over the rest
    // A window of this size (the saved display mode) instead of the whole screen; 0: the screen.
    int windowWidth = 0, windowHeight = 0;
    // Files written into the user folder (paths relative to it) before the start.
    std::map<std::string, std::vector<uint8_t>> userFiles;
    // Writes more into the user folder before the program starts.
    std::function<void(const std::filesystem::path& user)> prepareUser;
    // A command the program is started through (its arguments follow), such as entering
    // a network namespace; empty: the program itself.
    std::vector<std::string> launcher;
  };
  // A scripted run on the frame clock: `stepsPerFrame` race steps a frame, one frame in
  // `drawEvery` drawn (a dump's frame always is), the demo never started by the idle
  // front end. The script drives by steps and frames, so the run goes as fast as its
  // frames are made.
  static Options& OnTheFrameClock(Options& options, int stepsPerFrame = 1, int drawEvery = 4);
  explicit GameRun(const Options& options);
  ~GameRun();
  GameRun(const GameRun&) = delete;
  GameRun& operator=(const GameRun&) = delete;

  bool ok() const { return window_ != 0; }
  const TempDir& dir() const { return dir_; }
  const std::filesystem::path& user() const { return user_; }
  const std::filesystem::path& dumps() const { return dumps_; }
  // The log as written so far. Read on from where the last call stopped: runs poll it
  // many times a second while it grows to megabytes.
  const std::string& Log() const;
  std::string Output() const;  // standard output and error
  std::uint32_t pid() const { return child_ ? child_->id() : 0; }
  bool Seen(const std::string& text) const;
  bool WaitSeen(const std::string& text, double seconds);

  // A key pressed for `holdMs`, then a pause of `afterMs`; or held down and let go.
  void Press(const char* key, int holdMs = 300, int afterMs = 0);
  void KeyDown(const char* key);
  void KeyUp(const char* key);
  // Down and up in one go: no time for the X server's own key repeat on a busy machine
  // (typed text would double its letters).
  void Tap(const char* key);

  // Boot to the front end (boot state 6), then Return through the menus into the default
  // stage until the race runs (race mode 8, with SKARVOLD_TRACE_RACE on). Frame dumps
  // taken on the way are dropped. False, with a test failure, when a step does not come.
  // Without the press the title moves on by itself after its five seconds: a press that
  // reaches a busy machine after that would confirm the main menu's first item instead.
  bool ToFrontEnd(bool pressAtTitle = true);
  bool ToRace();
  bool StartFromMenus();  // ReturnToStart with this run's keys and log

  void DropDumps();
  // Dump files in the order they were written.
  std::vector<std::filesystem::path> Dumps() const;
  // The exit code of asking the program to quit.
  int Quit(double seconds = 60);

 private:
  DisplayTurn turn_;
  Xvfb xvfb_;
  TempDir dir_;
  std::filesystem::path user_, dumps_;
  std::unique_ptr<Process> child_;
  unsigned long window_ = 0;
  mutable std::string log_;
  // Keys go to this run's own X server, also while another run's server is newer.
  void UseOwnDisplay() const;
};

}  // namespace testsupport
