/*
 * Runs child programs for the tests, with their output sent to a file, and waits for, closes or
 * kills them. Process has a Windows and a POSIX body behind one interface; in both, running()
 * notices the child's end and stores its exit code in done_ and exitCode_, which Wait, Quit and
 * Kill rely on. RunProgramWith wraps one such run in a temporary folder. The host tool functions
 * reach Linux programs, from a Windows test under Wine too, and DisplayTurn lets Windows tests
 * take turns through a named mutex.
 */
#include "support.h"
#include "win_command.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace testsupport {

std::string Shown(const std::filesystem::path& path) {
  // The generic form uses forward slashes on every platform. The UTF-8 bytes are copied one by one
  // because a u8string does not convert to a string.
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

namespace {
using Clock = std::chrono::steady_clock;

// Calls `step` every 20 ms until it says done or the time is up.
template <typename Step>
bool Poll(double seconds, Step step) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    // The step comes before the time check, so it runs at least once even with zero seconds.
    if (step()) return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
}  // namespace

#if defined(_WIN32)
namespace {
BOOL CALLBACK CloseWindowsOf(HWND window, LPARAM processId) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  // Posted, not sent, so a window that does not answer cannot block the test. Returning TRUE keeps
  // the enumeration going to the process's other windows.
  if (owner == static_cast<DWORD>(processId) && IsWindowVisible(window)) PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}
}  // namespace

Process::Process(const std::string& program, const std::vector<std::string>& args,
                 const std::filesystem::path& outFile, const Options& options) {
  // The handle must be inheritable for the child to write to it, and the sharing flags below let
  // the test read the file meanwhile.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out = CreateFileW(outFile.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  PROCESS_INFORMATION pi{};
  started_ = out != INVALID_HANDLE_VALUE &&
             StartProcess(program, args, EnvironmentBlock(options.env, options.unset), options.cwd.wstring(), out, 0,
                          &pi);
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  if (!started_) return;
  // The process handle is kept until the destructor, since the waits, the exit code and Kill need
  // it.
  CloseHandle(pi.hThread);
  handle_ = pi.hProcess;
  id_ = pi.dwProcessId;
}

Process::~Process() {
  // Kill works through the handle, so it must come before the handle is closed.
  Kill();
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
}

bool Process::running() {
  if (!started_ || done_) return false;
  // A zero timeout only asks and does not block. Once the end is seen, done_ makes later calls
  // return early and the exit code stays.
  if (WaitForSingleObject(static_cast<HANDLE>(handle_), 0) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(static_cast<HANDLE>(handle_), &code);
    exitCode_ = static_cast<int>(code);
    done_ = true;
  }
  return !done_;
}

// Closes by window message, so the signal number is ignored. A program still open at the end of
// the time gives -1 and is left running.
int Process::Quit(double seconds, int) {
  int tick = 0;
  Poll(seconds, [&] {
    // With a poll every 20 ms, every tenth tick repeats the request about every 200 ms.
    if (!running()) return true;
    // The window may not be there yet, or not take the first message: ask again.
    if (tick++ % 10 == 0) EnumWindows(CloseWindowsOf, static_cast<LPARAM>(id_));
    return false;
  });
  return done_ ? exitCode_ : -1;
}

void Process::Signal(int) {}

namespace {
struct XWindowSearch {
  DWORD processId;
  unsigned long window;
};

BOOL CALLBACK FindXWindowOf(HWND window, LPARAM search) {
  auto* s = reinterpret_cast<XWindowSearch*>(search);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != s->processId || !IsWindowVisible(window)) return TRUE;
  s->window = WineXWindow(window);
  // Returning FALSE stops the enumeration, so it ends at the first visible window that has an X
  // window and passes over those without one.
  return s->window == 0;
}
}  // namespace

// Gives 0 for a null window and where the property is not set, as outside Wine.
unsigned long WineXWindow(void* hwnd) {
  // Wine keeps the X window of a top-level window in this property.
  return hwnd ? static_cast<unsigned long>(
                    reinterpret_cast<uintptr_t>(GetPropW(static_cast<HWND>(hwnd), L"__wine_x11_whole_window")))
              : 0;
}

unsigned long Process::XWindow() const {
  XWindowSearch search{id_, 0};
  EnumWindows(FindXWindowOf, reinterpret_cast<LPARAM>(&search));
  return search.window;
}

bool Process::Foreground() const {
  DWORD owner = 0;
  const HWND window = GetForegroundWindow();
  return window && GetWindowThreadProcessId(window, &owner) && owner == id_;
}

void Process::Kill() {
  // A program that already ended by itself keeps its real exit code.
  if (!running()) return;
  TerminateProcess(static_cast<HANDLE>(handle_), 99);
  // TerminateProcess returns before the process is gone. After this wait running() sees the end
  // and sets done_; its code 99 is then replaced by -1, as on POSIX.
  WaitForSingleObject(static_cast<HANDLE>(handle_), INFINITE);
  running();
  exitCode_ = -1;
}

#else
Process::Process(const std::string& program, const std::vector<std::string>& args,
                 const std::filesystem::path& outFile, const Options& options) {
  // The child sets up its own files, folder and environment before execv. A failure there does not
  // show in started(): a bad folder ends as exit code 126 and a program that cannot be executed as
  // 127.
  const pid_t pid = fork();
  if (pid == 0) {
    // Opened before chdir, so a relative output path is taken from the test's folder, while a
    // relative program path is taken from options.cwd.
    const int fd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int nul = open("/dev/null", O_RDONLY);
    dup2(nul, 0);
    dup2(fd, 1);
    // Both streams share one descriptor and so one file position, which keeps them from
    // overwriting each other.
    dup2(fd, 2);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    for (const auto& [k, v] : options.env) setenv(k.c_str(), v.c_str(), 1);
    // Removal comes after setting, so a name in both lists ends up unset.
    for (const auto& name : options.unset) unsetenv(name.c_str());
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // _exit skips the exit handlers and buffered output the child copied from the test process.
    _exit(127);
  }
  // A failed fork gives -1, which kill() would take as every process it may signal. With started_
  // false, running() turns Signal and Kill away before that.
  started_ = pid > 0;
  id_ = started_ ? static_cast<std::uint32_t>(pid) : 0;
}

Process::~Process() { Kill(); }

bool Process::running() {
  if (!started_ || done_) return false;
  int status = 0;
  // WNOHANG returns 0 while the child lives. Once it has ended, this call reaps it and the system
  // may reuse the pid, so done_ must stop later calls from using it.
  if (waitpid(static_cast<pid_t>(id_), &status, WNOHANG) == static_cast<pid_t>(id_)) {
    done_ = true;
    // Death by a signal gives -1, the same value Wait returns when time runs out; running() tells
    // the two apart.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return !done_;
}

int Process::Quit(double seconds, int signal) {
  Signal(signal);
  return Wait(seconds);
}

void Process::Signal(int signal) {
  // Asking running() first avoids signalling a pid that was already reaped.
  if (running()) kill(static_cast<pid_t>(id_), signal);
}

unsigned long Process::XWindow() const { return 0; }

bool Process::Foreground() const { return false; }

unsigned long WineXWindow(void*) { return 0; }

void Process::Kill() {
  if (!running()) return;
  kill(static_cast<pid_t>(id_), SIGKILL);
  int status = 0;
  // SIGKILL cannot be caught, so this waits without a limit; reaping here leaves no zombie behind.
  waitpid(static_cast<pid_t>(id_), &status, 0);
  done_ = true;
  exitCode_ = -1;
}
#endif

int Process::Wait(double seconds) {
  // Running out of time does not end the program: it goes on until Kill or the destructor.
  Poll(seconds, [&] { return !running(); });
  return done_ ? exitCode_ : -1;
}

RunResult RunProgramWith(const std::string& program, const std::vector<std::string>& args,
                         const Process::Options& options, double seconds) {
  TempDir dir;
  RunResult result;
  {
    // The inner block ends the process, killing it if it timed out, before its output is read and
    // before the temporary folder is removed.
    Process process(program, args, dir / "out.txt", options);
    if (!process.started()) {
      result.out = "[cannot start " + program + "]";
      return result;
    }
    result.exitCode = process.Wait(seconds);
    // Noted while the process still exists, then placed after the program's own output below.
    if (process.running()) result.out = "\n[timed out]\n";
  }
  result.out = ReadText(dir / "out.txt") + result.out;
  return result;
}

}  // namespace testsupport

#if defined(_WIN32)
namespace testsupport {
namespace {
using UnixNameOf = char* (*)(const wchar_t*);
// Wine's kernel32 exports this function and Windows' own does not, so a null result also tells
// that the test is not under Wine.
UnixNameOf WineUnixName() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  return kernel ? reinterpret_cast<UnixNameOf>(reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")))
                : nullptr;
}
}  // namespace

std::string HostPathOf(const std::filesystem::path& path) {
  const UnixNameOf unixName = WineUnixName();
  if (!unixName) return PathUtf8(path);
  const std::wstring full = std::filesystem::absolute(path).wstring();
  char* name = unixName(full.c_str());
  if (!name) return PathUtf8(path);
  std::string out = name;
  // The name comes from the process heap and the caller has to free it.
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

std::string HostToolPath(const std::string& name) {
  if (!WineUnixName()) return "";
  // The machine's root is drive Z: in a wine prefix.
  for (const char* dir : {"/usr/local/bin/", "/usr/bin/", "/bin/"}) {
    std::string windows = std::string("Z:") + dir + name;
    for (char& c : windows) c = c == '/' ? '\\' : c;
    std::error_code ec;
    if (std::filesystem::is_regular_file(windows, ec)) return dir + name;
  }
  return "";
}

RunResult RunHostTool(const std::string& path, const std::vector<std::string>& args, double seconds) {
  RunResult result;
  TempDir dir;
  const std::string out = HostPathOf(dir / "out.txt");
  // Wine gives no process handle to wait on for a Linux program, nor its output to a
  // Windows pipe: the shell writes both to files, the exit code last. The shell lets go
  // of the test's own output at once and the tool is ended after the time allowed: a
  // tool left hanging would otherwise keep the test's output open, and the test runner
  // would wait on it long after the test ended.
  const std::string limit = std::to_string(static_cast<long>(std::ceil(seconds)) + 1);
  // In the script $0 is the output file and $1 the time limit; after the shift "$@" is the tool
  // and its arguments. The limit is the time rounded up plus one second (2.5 gives 4), so the wait
  // below gives up before timeout ends the tool. The exit code is written under another name and
  // then renamed, so the .rc file is complete as soon as it exists.
  std::wstring line;
  for (const std::string& arg :
       {std::string("Z:\\bin\\sh"), std::string("-c"),
        std::string("exec < /dev/null > /dev/null 2>&1; o=\"$0\"; t=\"$1\"; shift; timeout -k 5 \"$t\" \"$@\" > \"$o\" 2>&1; "
                    "echo $? > \"$o.tmp\"; mv \"$o.tmp\" \"$o.rc\""),
        out, limit, path}) {
    if (!line.empty()) line += L' ';
    AppendQuoted(line, Wide(arg));
  }
  for (const auto& a : args) {
    line += L' ';
    AppendQuoted(line, Wide(a));
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into its command line, so it gets the string's own buffer.
  if (!CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                      &pi)) {
    result.out = "[cannot start " + path + "]";
    return result;
  }
  if (pi.hThread) CloseHandle(pi.hThread);
  if (pi.hProcess) CloseHandle(pi.hProcess);
  const bool ended = Poll(seconds, [&] { return std::filesystem::exists(dir / "out.txt.rc"); });
  result.out = ReadText(dir / "out.txt");
  if (!ended) {
    result.out += "\n[timed out]\n";
    return result;
  }
  result.exitCode = std::atoi(ReadText(dir / "out.txt.rc").c_str());
  return result;
}
}  // namespace testsupport
#else
namespace testsupport {
std::string HostPathOf(const std::filesystem::path& path) { return path.string(); }

std::string HostToolPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // An empty entry means the current folder, as in a shell. The <= lets a trailing colon count as
  // one: "/bin:" looks in /bin, then in ".".
  while (start <= dirs.size()) {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const auto candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return "";
}

RunResult RunHostTool(const std::string& path, const std::vector<std::string>& args, double seconds) {
  return RunProgram(path, args, {}, seconds);
}
}  // namespace testsupport
#endif

namespace testsupport {
#if defined(_WIN32)
DisplayTurn::DisplayTurn(double seconds) {
  mutex_ = CreateMutexW(nullptr, FALSE, L"Local\\skarvold-test-display-turn");
  if (!mutex_) return;
  // An abandoned turn (a test that crashed holding it) passes to the next one.
  const DWORD waited = WaitForSingleObject(static_cast<HANDLE>(mutex_), static_cast<DWORD>(seconds * 1000));
  held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

DisplayTurn::~DisplayTurn() {
  // Only the owning thread can release a mutex, so the object must be destroyed on the thread that
  // made it, and only a turn that was obtained is given back.
  if (held_) ReleaseMutex(static_cast<HANDLE>(mutex_));
  if (mutex_) CloseHandle(static_cast<HANDLE>(mutex_));
}
#else
// Elsewhere no turn is waited for.
DisplayTurn::DisplayTurn(double) {}
DisplayTurn::~DisplayTurn() = default;
#endif
}  // namespace testsupport
