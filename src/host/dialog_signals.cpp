// The signal guard of blocking dialogs. SDL turns SIGTERM and SIGINT into a quit event,
// which a dialog's own loop never reads, and SDL's X11 message box runs in a forked
// child that would outlive a killed parent. Inside the guard the handler marks the
// program as interrupted and ends the helper processes that appeared since the guard
// began; the dialog call then returns and its caller quits.
#include "host/dialog_signals.h"

#include <SDL3/SDL.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstddef>

namespace {

volatile sig_atomic_t gbDialogInterrupted = 0;

#if !defined(_WIN32)

constexpr int kSignals[] = {SIGTERM, SIGINT};
struct sigaction gaSavedActions[2];
int gnGuardDepth = 0;
pid_t gnGuardPid = 0;

// Children that existed before the outermost guard: never ours to end.
constexpr int kMaxKnownChildren = 64;
pid_t gaKnownChildren[kMaxKnownChildren];
int gnKnownChildren = 0;

#if defined(__linux__)
// Everything below runs inside the signal handler too: plain system calls, no heap.
long ParseDecimal(const char* text, const char** end) {
  long value = 0;
  while (*text >= '0' && *text <= '9') value = value * 10 + (*text++ - '0');
  *end = text;
  return value;
}

// The parent of a process, from /proc/<pid>/stat; -1 when unknown. The command name
// in parentheses may hold anything, so the parent is read after the last ')'.
pid_t ParentOf(const char* pidText) {
  char path[64] = "/proc/";
  size_t n = 6;
  for (const char* p = pidText; *p && n < sizeof path - 6; ++p) path[n++] = *p;
  const char* tail = "/stat";
  for (const char* p = tail; *p; ++p) path[n++] = *p;
  path[n] = '\0';
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char buffer[512];
  const ssize_t got = read(fd, buffer, sizeof buffer - 1);
  close(fd);
  if (got <= 0) return -1;
  buffer[got] = '\0';
  const char* paren = nullptr;
  for (const char* p = buffer; *p; ++p)
    if (*p == ')') paren = p;
  if (!paren || paren[1] != ' ' || !paren[2] || paren[3] != ' ') return -1;
  const char* end = nullptr;
  return static_cast<pid_t>(ParseDecimal(paren + 4, &end));
}

// Calls visit(pid) for every child of this process.
template <typename Visit>
void ForEachChild(Visit visit) {
  const int fd = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  const pid_t self = getpid();
  alignas(8) char buffer[4096];
  for (;;) {
    const long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (got <= 0) break;
    for (long offset = 0; offset < got;) {
      // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
      unsigned short length = 0;
      __builtin_memcpy(&length, buffer + offset + 16, sizeof length);
      const char* name = buffer + offset + 19;
      offset += length;
      if (length == 0) break;
      const char* end = nullptr;
      const long pid = ParseDecimal(name, &end);
      if (pid <= 0 || *end != '\0') continue;
      if (ParentOf(name) == self) visit(static_cast<pid_t>(pid));
    }
  }
  close(fd);
}
#else
template <typename Visit>
void ForEachChild(Visit) {}
#endif

void EndNewChildren() {
  ForEachChild([](pid_t pid) {
    for (int i = 0; i < gnKnownChildren; ++i)
      if (gaKnownChildren[i] == pid) return;
    // A dialog holds nothing worth saving; it must not be able to refuse.
    kill(pid, SIGKILL);
  });
}

void OnSignal(int signalNumber) {
  const int savedErrno = errno;
  if (getpid() != gnGuardPid) {
    // A forked dialog inherited this handler: it simply ends as the signal asks.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
  } else {
    gbDialogInterrupted = 1;
    EndNewChildren();
  }
  errno = savedErrno;
}

#endif  // !_WIN32

}  // namespace

DialogSignalGuard::DialogSignalGuard() {
#if !defined(_WIN32)
  if (gnGuardDepth++ > 0) return;
  gnGuardPid = getpid();
  gnKnownChildren = 0;
  ForEachChild([](pid_t pid) {
    if (gnKnownChildren < kMaxKnownChildren) gaKnownChildren[gnKnownChildren++] = pid;
  });
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int s : kSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &action, &gaSavedActions[i]);
#endif
}

DialogSignalGuard::~DialogSignalGuard() {
#if !defined(_WIN32)
  if (--gnGuardDepth > 0) return;
  for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &gaSavedActions[i], nullptr);
#endif
  if (gbDialogInterrupted) {
    // Callers that do not look at the flag still see the quit in their event loop.
    SDL_Event quit = {};
    quit.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&quit);
  }
}

bool Host_ShowSystemMessageBox(const SDL_MessageBoxData* data, int* buttonId) {
  DialogSignalGuard guard;
  return SDL_ShowMessageBox(data, buttonId);
}

bool Host_WasDialogInterrupted() { return gbDialogInterrupted != 0; }
void Host_ClearDialogInterrupt() { gbDialogInterrupted = 0; }
