/*
 * Gives tests their surroundings: temporary folders, a display, child programs with captured
 * output, environment variables and a log. Scoped objects hold most of these and put things back
 * when destroyed. A child's standard output and error share one pipe, which the runner empties in
 * turn with checking for the exit and the deadline, since a child blocks once its pipe is full.
 * Windows and POSIX have separate bodies behind the same signatures. The environment, DISPLAY
 * included, belongs to the whole process, so objects that change the same variable must end in the
 * reverse order of their making.
 */
#include "support.h"
#include "win_command.h"

#include "host/messagebox.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <SDL3/SDL_error.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <thread>

namespace {

// No box in a test waits on a person: a test without an answering hook of its own gets
// this one, which shows nothing, so the box counts as Cancel as it does with no display.
// Under wine or an X server a real box would wait until the test's time limit.
bool ShowNoBox(const SDL_MessageBoxData*, int*) { return SDL_SetError("no one answers boxes in a test"); }
const HostDialogHook kNoPerson{nullptr, ShowNoBox};

// The check runs at the start of each test, so a hook that is already set stays, and a test that
// clears its hook leaves the next one covered again.
class NoPersonAtTheBoxes : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    if (!Host_GetMessageBoxHook()) Host_SetMessageBoxHook(&kNoPerson);
  }
};

// The variable exists for its initializer, which registers the listener during static
// initialization, before any test runs. Append hands the listener to gtest, which deletes it.
[[maybe_unused]] const bool gbNoPersonAtTheBoxes = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new NoPersonAtTheBoxes);
  return true;
}();

}  // namespace

namespace testsupport {

TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto p = std::filesystem::temp_directory_path() / ("skarvold-test-" + std::to_string(rd()));
    // False means the name is already taken, so another number is drawn; any other failure throws
    // from here.
    if (std::filesystem::create_directory(p)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

// The error_code overloads keep a failed cleanup from throwing out of the destructor, which would
// end the test program.
TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only folders behind; give write access back before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // This comes before the increment, so a folder that was closed to its owner can be read by the
    // time the iterator enters it.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  // The iterator does not yield the root itself, and removing its entries needs write access to
  // it.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

#if defined(_WIN32)
Xvfb::Xvfb(int, int) {
  // Wine draws on the X server the whole test run was started under.
  pid_ = 0;
  // Any non-empty name will do: together with pid_ 0 it makes ok() true although no server was
  // started.
  display_ = "wine";
}

Xvfb::~Xvfb() = default;

std::wstring Wide(const std::string& text) {
  // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// Backslashes are special only in front of a quote, so they are counted and held back until the
// next character is known. Before a quote, n of them become 2n+1; before the closing quote, 2n;
// elsewhere they stay n. For example, one backslash and a quote come out as three backslashes and
// the quote.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
  // An empty argument must go on to the quoted form, because without its pair of quotes it would
  // vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    line.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    line += c;
  }
  line.append(slashes * 2, L'\\');
  line += L'"';
}

std::wstring CommandLine(const std::wstring& program, const std::vector<std::string>& args) {
  std::wstring line;
  AppendQuoted(line, program);
  for (const auto& a : args) {
    line += L' ';
    AppendQuoted(line, Wide(a));
  }
  return line;
}

// The parent's variables go in first, then env, then the removals, so a name in both env and unset
// ends up absent.
std::wstring EnvironmentBlock(const std::map<std::string, std::string>& env, const std::vector<std::string>& unset) {
  std::map<std::wstring, std::wstring> vars;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* p = strings; p && *p; p += wcslen(p) + 1) {
    const std::wstring entry(p);
    const size_t eq = entry.find(L'=', 1);  // names like "=C:" start with '='
    if (eq != std::wstring::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  if (strings) FreeEnvironmentStringsW(strings);
  // Names are case-blind on Windows.
  auto erase = [&](const std::wstring& name) {
    for (auto it = vars.begin(); it != vars.end();)
      it = _wcsicmp(it->first.c_str(), name.c_str()) == 0 ? vars.erase(it) : std::next(it);
  };
  for (const auto& [k, v] : env) {
    // Drops every spelling of the name first: setting PATH over an inherited Path would otherwise
    // leave both in the block.
    erase(Wide(k));
    vars[Wide(k)] = Wide(v);
  }
  for (const auto& name : unset) erase(Wide(name));
  std::wstring block;
  for (const auto& [k, v] : vars) block += k + L"=" + v + L'\0';
  // Each entry ends in a NUL and one more ends the block: A=1 and B=2 give "A=1", NUL, "B=2", NUL,
  // NUL.
  block += L'\0';
  return block;
}

bool StartProcess(const std::string& program, const std::vector<std::string>& args, std::wstring environment,
                  const std::wstring& cwd, HANDLE output, DWORD flags, PROCESS_INFORMATION* pi) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                           nullptr);
  const std::wstring app = Wide(program);
  // Not const, because CreateProcessW may write into the command line buffer.
  std::wstring line = CommandLine(app, args);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nul;
  si.hStdOutput = output;
  si.hStdError = output;
  // Handle inheritance must be on for the three standard handles to reach the child, and the
  // Unicode flag tells the system that the environment block is wide text.
  const bool started =
      CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT | flags,
                     environment.data(), cwd.empty() ? nullptr : cwd.c_str(), &si, pi);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  return started;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, double seconds) {
  RunResult result;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return result;
  // Only the write end is for the child; the read end stays private to this process.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  PROCESS_INFORMATION pi{};
  const bool started = StartProcess(program, args, EnvironmentBlock(env, {}), {}, writeEnd, CREATE_NO_WINDOW, &pi);
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    result.out = "[cannot start " + program + "]";
    return result;
  }
  CloseHandle(pi.hThread);
  // Peeks before reading because ReadFile on an empty pipe would block while the child still runs,
  // and the deadline would never be checked.
  auto drain = [&] {
    DWORD avail = 0;
    char buf[4096];
    while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &avail, nullptr) && avail > 0) {
      DWORD n = 0;
      if (!ReadFile(readEnd, buf, sizeof buf, &n, nullptr) || n == 0) break;
      result.out.append(buf, n);
    }
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  bool exited = false;
  while (!exited) {
    drain();
    // The wait of up to 5 ms also paces the loop.
    exited = WaitForSingleObject(pi.hProcess, 5) == WAIT_OBJECT_0;
    if (!exited && std::chrono::steady_clock::now() > deadline) {
      TerminateProcess(pi.hProcess, 1);
      // TerminateProcess only starts the ending, so wait for it before collecting the last output.
      // The exit code is left at -1.
      WaitForSingleObject(pi.hProcess, INFINITE);
      drain();
      CloseHandle(pi.hProcess);
      CloseHandle(readEnd);
      result.out += "\n[timed out]\n";
      return result;
    }
  }
  // Picks up what the child wrote between the last drain and its exit.
  drain();
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  result.exitCode = static_cast<int>(code);
  CloseHandle(pi.hProcess);
  CloseHandle(readEnd);
  return result;
}

#else
// The server picks a free display number itself and writes it with a newline to the -displayfd
// pipe once it is ready. Reading "99" and the newline sets display_ to ":99". When no number
// arrives, display_ stays empty, ok() is false and DISPLAY is untouched.
Xvfb::Xvfb(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) return;
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    // In a process group of its own, the server does not get the terminal's Ctrl+C meant for the
    // test program.
    setpgid(0, 0);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
           "-noreset", "+extension", "GLX", "+extension", "RANDR", static_cast<char*>(nullptr));
    // Reached only when the exec fails; _exit skips the exit handlers and stream buffers copied
    // from the parent.
    _exit(127);
  }
  // With the parent's copy closed, a server that dies early gives end of file, which stops the
  // loop below before its 20 seconds are up.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    return;
  }
  std::string number;
  pollfd pfd{fds[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (poll(&pfd, 1, 200) > 0) {
      char c;
      const ssize_t n = read(fds[0], &c, 1);
      if (n <= 0 || c == '\n') break;
      number.push_back(c);
    }
  }
  close(fds[0]);
  if (number.empty()) return;
  display_ = ":" + number;
  if (const char* old = std::getenv("DISPLAY")) {
    hadDisplay_ = true;
    oldDisplay_ = old;
  }
  setenv("DISPLAY", display_.c_str(), 1);
}

// Waiting after SIGTERM reaps the server, so no zombie is left. DISPLAY is removed only if the
// constructor set it where there was none.
Xvfb::~Xvfb() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (hadDisplay_)
    setenv("DISPLAY", oldDisplay_.c_str(), 1);
  else if (!display_.empty())
    unsetenv("DISPLAY");
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, double seconds) {
  RunResult result;
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the child; the copies that dup2 makes on 1 and 2 do
  // not carry the flag.
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  // Spawned, not forked: a sanitized test program's fork copies the page tables of its
  // shadow memory, and runs send every key through a program started here.
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    const std::string var = *e;
    // Inherited entries that env names are left out, so that no name appears twice.
    if (!env.count(var.substr(0, var.find('=')))) vars.push_back(var);
  }
  for (const auto& [k, v] : env) vars.push_back(k + "=" + v);
  std::vector<char*> envp, argv{const_cast<char*>(program.c_str())};
  // The pointers lead into the strings of vars, so vars must be complete before this and unchanged
  // until the spawn.
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  pid_t pid = 0;
  // The error comes back as the return value, not in errno, and the program is taken as a path
  // without a search of PATH.
  const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    close(fds[0]);
    close(fds[1]);
    result.out = program + ": " + std::strerror(error) + "\n";
    result.exitCode = 127;
    return result;
  }
  close(fds[1]);
  // Without this, read would wait on a silent child and the loop would not reach the exit and
  // deadline checks.
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  bool exited = false;
  while (!exited) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) result.out.append(buf, static_cast<size_t>(n));
    if (waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      // The child is reaped at once, but its status is not passed on: a timeout shows as exitCode
      // -1, signal 0 and the note in out.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.out += "\n[timed out]\n";
      close(fds[0]);
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The child may have written between the last read and its exit. As the pipe does not block, a
  // grandchild that still holds it open cannot hang this read.
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) result.out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

#endif

std::string BinPath(const std::string& name) {
#if defined(_WIN32)
  return std::string(SKARVOLD_BIN_DIR) + "/" + name + ".exe";
#else
  return std::string(SKARVOLD_BIN_DIR) + "/" + name;
#endif
}

std::filesystem::path SourceDir() { return SKARVOLD_SOURCE_DIR; }

}  // namespace testsupport

#if defined(__SANITIZE_ADDRESS__)
// GCC defines the macro tested above, while Clang answers through __has_feature. That test sits in
// an #if of its own because a compiler without __has_feature could not parse it.
#define SKARVOLD_HAS_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SKARVOLD_HAS_LSAN 1
#endif
#endif
#if defined(SKARVOLD_HAS_LSAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace testsupport {
void IgnoreSystemLeaks() {
#if defined(SKARVOLD_HAS_LSAN)
  // Affects allocations made after the call, so it must come before the libraries are loaded.
  __lsan_disable();
#endif
}
}  // namespace testsupport

#if defined(_WIN32)
namespace testsupport {
int RunWithFileSizeLimit(long, const std::function<int()>&) { return -1; }  // no such limit there
}  // namespace testsupport
#else
#include <sys/resource.h>

namespace testsupport {
// The limit cannot be raised again by an ordinary process, so it is set in a child. An exit code
// keeps only the low 8 bits: a body that returns 256 reads as 0, and -1 as 255.
int RunWithFileSizeLimit(long bytes, const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    setrlimit(RLIMIT_FSIZE, &limit);
    // Leaves without running the test program's exit handlers a second time.
    _exit(body());
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
}  // namespace testsupport
#endif

#include <SDL3/SDL.h>

#include <fstream>
#include <sstream>

namespace testsupport {
std::string ReadText(const std::filesystem::path& path) {
  // Read in large pieces into a buffer of the file's size: tests poll growing logs with
  // this. Files under /proc say they are empty, so the size is only a hint.
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // On failure file_size returns the largest value of its type, which must not reach reserve.
  if (!ec) text.reserve(static_cast<size_t>(size));
  // The last piece is usually short: read then fails, but gcount still tells its length. A file of
  // 150000 bytes comes as 65536, 65536 and 18928, and the next read counts 0 and ends the loop.
  std::vector<char> buf(1 << 16);
  while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0)
    text.append(buf.data(), static_cast<size_t>(in.gcount()));
  return text;
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
  // Saved before Set changes it; no value means the variable was not there, and the destructor
  // then removes it.
  if (const char* old = std::getenv(name)) old_ = old;
  Set(value);
}

ScopedEnv::~ScopedEnv() { Set(old_); }

void ScopedEnv::Set(const std::optional<std::string>& value) {
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
    SDL_SetEnvironmentVariable(SDL_GetEnvironment(), name_.c_str(), value->c_str(), true);
  } else {
    unsetenv(name_.c_str());
    SDL_UnsetEnvironmentVariable(SDL_GetEnvironment(), name_.c_str());
  }
}
}  // namespace testsupport

#include "host/host.h"

namespace testsupport {
LogCapture::LogCapture() { Log_Open((dir_ / "skarvold.log").string().c_str()); }
// The body runs before dir_ is destroyed, so the log is closed before its folder is removed.
LogCapture::~LogCapture() { Log_Close(); }
std::string LogCapture::Text() const { return ReadText(dir_ / "skarvold.log"); }
}  // namespace testsupport

namespace testsupport {
std::string PathUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path Utf8Path(const std::string& text) {
  // Going through u8string marks the bytes as UTF-8; a plain string would be read in the system's
  // own narrow encoding on Windows.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

const char* UserDataEnvName() {
#if defined(_WIN32)
  return "APPDATA";
#else
  return "XDG_DATA_HOME";
#endif
}
}  // namespace testsupport

#if defined(_WIN32)
int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name)) return 0;
  // An empty value would remove the name; the tests mean it to exist.
  return _putenv_s(name, value) == 0 && (*value || SetEnvironmentVariableA(name, "")) ? 0 : -1;
}

// An empty value is how _putenv_s removes a name.
int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }
#endif

namespace testsupport {
std::filesystem::path GoldenActualPath(const std::filesystem::path& golden) {
  namespace fs = std::filesystem;
  // Works on the text of the paths alone, so golden must be given in the same form as the source
  // folder. A golden at tests/a.png under it maps to golden-actual/tests/a.png beside the folder
  // of the binaries.
  const fs::path relative = fs::path(golden).lexically_relative(fs::path(SKARVOLD_SOURCE_DIR));
  const fs::path out = fs::path(SKARVOLD_BIN_DIR).parent_path() / "golden-actual" / relative;
  std::error_code ec;
  fs::create_directories(out.parent_path(), ec);
  return out;
}
}  // namespace testsupport
