// Shared helpers of the test programs.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A private X server (Xvfb) for tests that need a display; sets DISPLAY while it lives.
class Xvfb {
 public:
  explicit Xvfb(int width = 1920, int height = 1080);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  bool ok() const { return pid_ >= 0 && !display_.empty(); }
  const std::string& display() const { return display_; }

 private:
  int pid_ = -1;  // 0 when the display is the one the test run was given (Windows)
  std::string display_;
  std::string oldDisplay_;
  bool hadDisplay_ = false;
};

struct RunResult {
  int exitCode = -1;  // -1 when killed by a signal or the time ran out
  int signal = 0;
  std::string out;  // standard output and standard error together
};

// Runs a program with arguments and extra environment, waiting at most `seconds`.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env = {}, double seconds = 60);

// A program of the build (build/…/bin/NAME).
std::string BinPath(const std::string& name);

// The checkout's root, where the golden files live.
std::filesystem::path SourceDir();

// Where a test puts what it compared with a golden file of the source tree: the same
// relative path under the build's golden-actual/ folder (made as needed). Tests never
// write goldens; scripts/update-goldens.sh copies these over them on purpose.
std::filesystem::path GoldenActualPath(const std::filesystem::path& golden);

}  // namespace testsupport

namespace testsupport {
// System graphics and desktop libraries (Mesa, D-Bus) keep allocations until exit, some
// inside drivers unloaded before the leak check: tests that load them call this first.
void IgnoreSystemLeaks();
}  // namespace testsupport

#include <functional>

namespace testsupport {
// Runs `body` in a forked child whose writes stop at `bytes` (RLIMIT_FSIZE, with
// SIGXFSZ ignored so writes fail with EFBIG): a full disk that root cannot bypass.
// Returns the body's result as the child's exit code, or -1 when the child died.
int RunWithFileSizeLimit(long bytes, const std::function<int()>& body);
}  // namespace testsupport

#include <optional>

namespace testsupport {
// A file's whole content as text ("" when it cannot be read).
std::string ReadText(const std::filesystem::path& path);

// Sets (or with no value removes) an environment variable for the C runtime and for
// SDL, which keeps its own copy of the environment; restored at the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value);
  ScopedEnv(const char* name, const char* value)
      : ScopedEnv(name, value ? std::optional<std::string>(value) : std::nullopt) {}
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Set(const std::optional<std::string>& value);
  std::string name_;
  std::optional<std::string> old_;
};
}  // namespace testsupport

namespace testsupport {
// Opens the host log in a temporary folder for the scope; Text() is what was logged.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::string Text() const;

 private:
  TempDir dir_;
};
}  // namespace testsupport

#include <gtest/gtest.h>

namespace testsupport {
// A path's name as UTF-8 text, the form the program's own functions take on every system.
std::string PathUtf8(const std::filesystem::path& path);
// The path named by UTF-8 text.
std::filesystem::path Utf8Path(const std::string& text);
// Where the program keeps its per-user folder unless told otherwise, redirected into
// `dir` for the scope (XDG_DATA_HOME here, APPDATA on Windows).
const char* UserDataEnvName();
}  // namespace testsupport

namespace testsupport {
// SDL's video driver for a real display: X11 here, the native one on Windows (wine
// draws it on the run's X server).
#if defined(_WIN32)
inline constexpr const char* kDisplayVideoDriver = "windows";
#else
inline constexpr const char* kDisplayVideoDriver = "x11";
#endif
}  // namespace testsupport

// Skips the test on Windows, saying why; nothing elsewhere.
#if defined(_WIN32)
#define SKV_SKIP_ON_WINDOWS(reason) GTEST_SKIP() << "not on Windows: " << (reason)
#else
#define SKV_SKIP_ON_WINDOWS(reason) static_cast<void>(0)
#endif

#include <cstdint>

namespace testsupport {
// A path as the program prints it: UTF-8 with "/" between names on every system.
std::string Shown(const std::filesystem::path& path);

// A program running in the background, its output going to a file; killed with the
// object while it still runs.
class Process {
 public:
  struct Options {
    std::map<std::string, std::string> env;  // laid over the test's own
    std::vector<std::string> unset;          // taken out of it, even when named in env
    std::filesystem::path cwd;               // the test's own when empty
  };
  Process(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& outFile,
          const Options& options);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  bool started() const { return started_; }
  bool running();
  // The exit code, or -1 when it did not end by itself within `seconds`.
  int Wait(double seconds);
  // Asks it to quit the way its system does: a signal here (SIGTERM unless told), a
  // close message to its windows on Windows, sent until it ends. Then as Wait.
  int Quit(double seconds, int signal = 15);
  // Under wine, the X window of its visible window (0 when none; elsewhere always 0).
  unsigned long XWindow() const;
  // Whether a window of it is the foreground window (Windows only; elsewhere false).
  bool Foreground() const;
  // Sends a signal (POSIX only; nothing on Windows).
  void Signal(int signal);
  void Kill();
  std::uint32_t id() const { return id_; }

 private:
  bool started_ = false;
  bool done_ = false;
  int exitCode_ = -1;
  std::uint32_t id_ = 0;
  void* handle_ = nullptr;  // the process handle on Windows
};

// Under wine, the X window wine keeps for a top-level window of this process (its
// HWND); 0 before it has one, and always 0 elsewhere.
unsigned long WineXWindow(void* hwnd);

// Runs a program to its end as RunProgram does, in a working folder and with variables
// taken out of its environment.
RunResult RunProgramWith(const std::string& program, const std::vector<std::string>& args,
                         const Process::Options& options, double seconds = 60);
}  // namespace testsupport

namespace testsupport {
// Outside programs of the machine the tests run on (ffmpeg, sox) as oracles. Under wine
// they are the machine's own Linux programs, started through its shell; on a real
// Windows they are missing.
// The program's full path, "" when it is not there.
std::string HostToolPath(const std::string& name);
// The name such a program knows the file by.
std::string HostPathOf(const std::filesystem::path& path);
// Runs it as RunProgram does.
RunResult RunHostTool(const std::string& path, const std::vector<std::string>& args, double seconds = 120);
}  // namespace testsupport

namespace testsupport {
// Under wine every test draws on the run's one X server: tests that move the focus, press
// keys or time their frames take turns (waiting at most `seconds`). Elsewhere each has
// an X server of its own and this does nothing.
class DisplayTurn {
 public:
  explicit DisplayTurn(double seconds = 150);
  ~DisplayTurn();
  DisplayTurn(const DisplayTurn&) = delete;
  DisplayTurn& operator=(const DisplayTurn&) = delete;

 private:
  void* mutex_ = nullptr;
  bool held_ = false;
};
}  // namespace testsupport
