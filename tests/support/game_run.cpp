#include "support/game_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "fixtures/fixtures.h"

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// System graphics and desktop libraries keep allocations until exit.
std::filesystem::path WriteLeakSuppressions(const TempDir& dir) {
  const auto path = dir / "lsan.supp";
  // Mesa's offscreen EGL is unloaded before the report, so its leak is named by SDL's caller.
  std::ofstream(path) << "leak:libdbus-1.so\nleak:libX11.so\nleak:libGLX\nleak:libEGL\nleak:libgallium\n"
                         "leak:SDL_EGL_InitializeOffscreen\n";
  return path;
}

RunResult XdoTool(const std::vector<std::string>& args) { return RunHostTool(HostToolPath("xdotool"), args, 60); }

}  // namespace

bool WaitFor(const std::function<bool()>& done, double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

void CopySampleGameDir(const std::filesystem::path& to) {
#if defined(_WIN32)
  fixtures::WriteSampleGameDir(to);
#else
  // Written once for each build of this test program, beside the programs, and copied:
  // a copy costs a fraction of a second, the writing seconds of a sanitized program's time.
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  struct stat st {};
  if (ec || stat(self.c_str(), &st) != 0) {
    fixtures::WriteSampleGameDir(to);
    return;
  }
  const std::string name = self.filename().string();
  const std::string key = name + "-" + std::to_string(st.st_size) + "-" + std::to_string(st.st_mtim.tv_sec) + "." +
                          std::to_string(st.st_mtim.tv_nsec);
  const std::filesystem::path root = std::filesystem::path(BinPath("skarvold")).parent_path().parent_path() / "sample-game";
  const std::filesystem::path cached = root / key;
  if (!std::filesystem::is_directory(cached)) {
    std::filesystem::create_directories(root);
    // Written aside and renamed into place whole: runs of the same program start at once.
    const std::filesystem::path part = root / (key + ".part" + std::to_string(getpid()));
    std::filesystem::remove_all(part, ec);
    fixtures::WriteSampleGameDir(part);
    std::filesystem::rename(part, cached, ec);
    if (ec) std::filesystem::remove_all(part, ec);
    // Folders of this program's earlier builds go.
    for (const auto& e : std::filesystem::directory_iterator(root, ec)) {
      const std::string other = e.path().filename().string();
      if (other != key && other.rfind(name + "-", 0) == 0 && other.find(".part") == std::string::npos)
        std::filesystem::remove_all(e.path(), ec);
    }
  }
  std::filesystem::copy(cached, to, std::filesystem::copy_options::recursive);
#endif
}

std::map<std::string, std::string> ProgramEnv(const TempDir& dir) {
  CopySampleGameDir(dir / "game");
  // No slow unwinding on malloc: llvmpipe's JIT allocates inside the unwinder's lock and
  // the program would deadlock on its first drawn frame.
  // One frame per race step: the runs are bound by the wall clock, and a software
  // rasteriser drawing as fast as it can would leave no core for the next run.
  // A fixed seed in place of the clock's: every run rolls the same weather, and a wet road
  // would send the same scripted presses elsewhere.
  // The service area's turns finish themselves after 3 s unless a run drives them by keys.
  // The legal screens pass in a moment: most runs only go through them.
  // The software renderers draw on the program's own thread: the runs share the cores
  // with each other, and a renderer's worker threads would cost a third more in all.
  std::map<std::string, std::string> env = {
      {"LSAN_OPTIONS", "suppressions=" + PathUtf8(WriteLeakSuppressions(dir))},
      {"SDL_AUDIO_DRIVER", "dummy"},
      {"SKARVOLD_DATA", PathUtf8(dir / "game")},
      {"SKARVOLD_LEGAL_SCREEN_MS", "300"},
      {"SKARVOLD_MAX_FPS", "25"},
      {"SKARVOLD_SEED", "1"},
      {"SKARVOLD_SERVICE_AUTO_FINISH", "300"}};
  if (!std::getenv("LP_NUM_THREADS")) env["LP_NUM_THREADS"] = "0";
  return env;
}

// SDL unloads the X libraries before the leak check, so their leftovers cannot be told
// from ours.
std::map<std::string, std::string> OpenGlBootEnv(const TempDir& dir, const std::filesystem::path& user) {
  std::filesystem::create_directories(user);
  std::ofstream(user / "skarvold.ini") << "[video]\ngraphics_api = opengl\n";
  auto env = ProgramEnv(dir);
  env["ASAN_OPTIONS"] = "detect_leaks=0";
  env["SKARVOLD_TRACE_BOOT"] = "1";
  return env;
}

std::vector<std::pair<int, long>> BootTrace(const std::string& log) {
  std::vector<std::pair<int, long>> states;
  std::istringstream in(log);
  std::string line;
  int state = 0;
  long ms = 0;
  while (std::getline(in, line))
    if (std::sscanf(line.c_str(), "boot: state %d at %ld ms", &state, &ms) == 2) states.emplace_back(state, ms);
  return states;
}

bool BootLogged(const std::string& log, int state) {
  const auto trace = BootTrace(log);
  return std::any_of(trace.begin(), trace.end(), [state](const auto& s) { return s.first == state; });
}

void Xdo(const std::vector<std::string>& args) {
  const auto r = XdoTool(args);
  ASSERT_EQ(r.exitCode, 0) << args[0] << "\n" << r.out;
}

unsigned long FindProgramWindow(const std::string& title, const Process* owner, double seconds) {
  unsigned long id = 0;
  WaitFor(
      [&] {
        // Under wine every program of the session shares the X server: the owner's own
        // window, not one found by name (elsewhere XWindow() is 0).
        if (owner && (id = owner->XWindow()) != 0) return true;
#if defined(_WIN32)
        if (owner) return false;
#endif
        std::istringstream lines(XdoTool({"search", "--name", "^" + title + "$"}).out);
        for (std::string line; std::getline(lines, line) && id == 0;)
          if (!line.empty() && line.find_first_not_of("0123456789\r") == std::string::npos)
            id = std::strtoul(line.c_str(), nullptr, 10);
        return id != 0;
      },
      seconds);
  return id;
}

GameRun::GameRun(const Options& options) : xvfb_(options.width, options.height), user_(dir_ / "user") {
  EXPECT_TRUE(xvfb_.ok());
  if (!xvfb_.ok()) return;
  auto env = OpenGlBootEnv(dir_, user_);
  const bool null = options.api == "null";
  // The null back end still opens the window the keys go to; it draws nothing.
  if (null) env["SKARVOLD_HEADLESS"] = "1";
  const bool windowed = options.windowWidth > 0 && options.windowHeight > 0;
  std::ofstream(user_ / "skarvold.ini") << "[video]\ngraphics_api = " << (null ? "auto" : options.api) << "\n"
                                        << (windowed ? "fullscreen = 0\n" : "")
                                        << options.ini;
  env["SKARVOLD_TRACE_RACE"] = "1";
  if (windowed) {
    fixtures::Bytes info = fixtures::BuildGameInfoRcf();
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) info[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(36, static_cast<uint32_t>(options.windowWidth));
    put32(40, static_cast<uint32_t>(options.windowHeight));
    put32(44, 32);
    put32(48, 0x4A200001u);  // windowed, default details, no frame rate
    const char renderer[] = "Skarvold SDL_GPU";  // the program's own: no reset to defaults
    std::copy(std::begin(renderer), std::end(renderer), info.begin() + 56);
    fixtures::WriteFile(user_ / "Configuration" / "GameInfo.rcf", info);
  }
  if (!options.inputScript.empty()) {
    std::ofstream(dir_ / "input.txt") << options.inputScript;
    env["SKARVOLD_INPUT_SCRIPT"] = PathUtf8(dir_ / "input.txt");
  }
  if (options.dumpEvery > 0 || options.namedDumps) {
    dumps_ = dir_ / "dumps";
    std::filesystem::create_directories(dumps_);
    env["SKARVOLD_FRAME_DUMP"] = PathUtf8(dumps_);
    env["SKARVOLD_FRAME_DUMP_EVERY"] = std::to_string(std::max(options.dumpEvery, 0));
  }
  if (options.firstProfile) env["SKARVOLD_FIRST_PROFILE"] = "1";
  for (const auto& [name, value] : options.env) env[name] = value;
  for (const auto& [name, bytes] : options.userFiles) fixtures::WriteFile(user_ / name, bytes);
  if (options.prepareUser) options.prepareUser(user_);
  std::vector<std::string> args = {"--user-dir", PathUtf8(user_)};
  std::string program = BinPath("skarvold");
  if (!options.launcher.empty()) {
    args.insert(args.begin(), program);
    args.insert(args.begin(), options.launcher.begin() + 1, options.launcher.end());
    program = options.launcher.front();
  }
  child_ = std::make_unique<Process>(program, args, dir_ / "out.txt", Process::Options{env, {}, {}});
  window_ = FindProgramWindow("Brackenfell 2", child_.get());
  EXPECT_NE(window_, 0u) << Output();
}

GameRun::~GameRun() = default;

const std::string& GameRun::Log() const {
  std::ifstream in(user_ / "skarvold.log", std::ios::binary | std::ios::ate);
  if (!in) return log_;
  const std::streamoff size = in.tellg();
  // A shorter file is a new one: read it from its start.
  if (size < static_cast<std::streamoff>(log_.size())) log_.clear();
  const size_t have = log_.size();
  if (size <= static_cast<std::streamoff>(have)) return log_;
  log_.resize(static_cast<size_t>(size));
  in.seekg(static_cast<std::streamoff>(have));
  in.read(log_.data() + have, size - static_cast<std::streamoff>(have));
  log_.resize(have + static_cast<size_t>(in.gcount()));
  return log_;
}
std::string GameRun::Output() const { return ReadText(dir_ / "out.txt"); }
bool GameRun::Seen(const std::string& text) const { return Log().find(text) != std::string::npos; }
bool GameRun::WaitSeen(const std::string& text, double seconds) {
  return WaitFor([&] { return Seen(text); }, seconds);
}

void GameRun::UseOwnDisplay() const {
#if !defined(_WIN32)
  if (xvfb_.ok()) setenv("DISPLAY", xvfb_.display().c_str(), 1);
#endif
}

void GameRun::KeyDown(const char* key) {
  UseOwnDisplay();
  Xdo({"windowfocus", "--sync", std::to_string(window_), "keydown", key});
}
void GameRun::KeyUp(const char* key) {
  UseOwnDisplay();
  Xdo({"keyup", key});
}
void GameRun::Tap(const char* key) {
  UseOwnDisplay();
  Xdo({"windowfocus", "--sync", std::to_string(window_), "key", key});
}

void GameRun::Press(const char* key, int holdMs, int afterMs) {
  KeyDown(key);
  std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
  KeyUp(key);
  if (afterMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
}

bool GameRun::ToFrontEnd(bool pressAtTitle) {
  if (!ok()) return false;
  const bool title = WaitFor([&] { DropDumps(); return BootLogged(Log(), 5); }, 200);
  EXPECT_TRUE(title) << "the title never came\n" << Log();
  if (!title) return false;
  if (pressAtTitle) Press("Return");
  const bool front = WaitFor([&] { DropDumps(); return BootLogged(Log(), 6); }, 60);
  EXPECT_TRUE(front) << "the front end never came\n" << Log();
  return front;
}

size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

GameRun::Options& GameRun::OnTheFrameClock(Options& options, int stepsPerFrame, int drawEvery) {
  options.env["SKARVOLD_FRAME_MS"] = std::to_string(40 * stepsPerFrame);
  options.env["SKARVOLD_DRAW_EVERY"] = std::to_string(drawEvery);
  // Frames come as fast as they are made, also while the test's own keys are on their
  // way: the idle wait must outlast any run.
  options.env["SKARVOLD_DEMO_IDLE_MS"] = "2000000000";
  return options;
}

std::vector<std::string> LinesAfter(const std::string& log, const std::string& prefix) {
  std::vector<std::string> out;
  const std::string key = "\n" + prefix;
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
    const size_t from = at + key.size();
    out.push_back(log.substr(from, log.find('\n', from) - from));
  }
  return out;
}

std::string ShownMenu(const std::string& log) {
  const std::string shown = "front end: menu ";
  const size_t at = log.rfind(shown);
  if (at == std::string::npos) return "";
  const size_t from = at + shown.size();
  return log.substr(from, log.find_first_of("\r\n", from) - from);
}

bool ReturnToStart(const std::function<void()>& pressReturn, const std::function<std::string()>& log) {
  const std::string start = "front end: menu StartRaceMenu", shown = "front end: menu ";
  const size_t starts = CountOf(log(), start);
  for (int i = 0; i < 24; ++i) {
    const std::string text = log();
    const size_t menus = CountOf(text, shown);
    // The code screen takes a letter a press and stays.
    const bool typing = ShownMenu(text) == "DriverCodeMenu";
    pressReturn();
    WaitFor([&] { return CountOf(log(), shown) > menus; }, typing ? 0.6 : 5);
    if (CountOf(log(), start) > starts) return true;
  }
  ADD_FAILURE() << "the menus never reached the start\n" << log();
  return false;
}

bool GameRun::StartFromMenus() {
  return ReturnToStart([&] { Press("Return", 200, 100); }, [&] { return Log(); });
}

bool GameRun::ToRace() {
  if (!ToFrontEnd()) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  if (!StartFromMenus()) return false;
  const bool racing = WaitFor([&] { DropDumps(); return Seen("race: slot 0 mode 8"); }, 180);
  EXPECT_TRUE(racing) << "the race never started\n" << Log();
  return racing;
}

void GameRun::DropDumps() {
  if (dumps_.empty()) return;
  std::error_code ignored;
  for (const auto& e : std::filesystem::directory_iterator(dumps_, ignored)) std::filesystem::remove(e.path(), ignored);
}

std::vector<std::filesystem::path> GameRun::Dumps() const {
  std::vector<std::filesystem::path> shots;
  std::error_code ignored;
  if (!dumps_.empty())
    for (const auto& e : std::filesystem::directory_iterator(dumps_, ignored))
      if (e.path().extension() == ".bmp") shots.push_back(e.path());  // not a frame still being written
  std::sort(shots.begin(), shots.end());  // numbered names sort in writing order
  return shots;
}

int GameRun::Quit(double seconds) { return child_ ? child_->Quit(seconds) : -1; }

}  // namespace testsupport
