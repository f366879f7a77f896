// The user-directory lock and the check that keeps the user directory out of the game
// folder. The lock file stays behind on purpose: removing it would let a starting
// program lock a file that a second one has just replaced.
#include "host/userdir.h"

#include <SDL3/SDL.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/args.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cwchar>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

constexpr const char* kLockFileName = "skarvold.lock";

#if defined(_WIN32)
HANDLE ghUserDirLock = INVALID_HANDLE_VALUE;
#else
int gnUserDirLock = -1;
#endif


fs::path Resolved(const std::string& text) {
  std::error_code ec;
  fs::path path = fs::absolute(Host_PathFromUtf8(text), ec);
  if (ec) path = Host_PathFromUtf8(text);
  const fs::path real = fs::weakly_canonical(path, ec);
  return (ec ? path : real).lexically_normal();
}

bool SameName(const fs::path& a, const fs::path& b) {
#if defined(_WIN32)
  return _wcsicmp(a.c_str(), b.c_str()) == 0;  // the file system ignores case
#else
  return a == b;
#endif
}

}  // namespace

UserDirLock Host_LockUserDir(const std::string& userDir) {
  Host_UnlockUserDir();
  const std::string path = userDir + kLockFileName;
#if defined(_WIN32)
  auto* wide = reinterpret_cast<wchar_t*>(SDL_iconv_string("UTF-16LE", "UTF-8", path.c_str(), path.size() + 1));
  if (!wide) {
    SDL_SetError("The lock file's name cannot be converted");
    return UserDirLock::kUnavailable;
  }
  // No sharing: a second open of the file fails until this handle closes, which the
  // system does when the process ends, however it ends.
  HANDLE handle = CreateFileW(wide, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  SDL_free(wide);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return UserDirLock::kHeldElsewhere;
    SDL_SetError("Windows error %lu", static_cast<unsigned long>(error));
    return UserDirLock::kUnavailable;
  }
  ghUserDirLock = handle;
  return UserDirLock::kTaken;
#else
  // Close-on-exec: a program started from here must not keep the directory locked.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    SDL_SetError("%s", std::strerror(errno));
    return UserDirLock::kUnavailable;
  }
  // flock, not fcntl: its lock belongs to this open file, so a second start inside
  // the same process is refused too, and closing another descriptor of the file
  // does not drop it.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) return UserDirLock::kHeldElsewhere;
    SDL_SetError("%s", std::strerror(error));
    return UserDirLock::kUnavailable;
  }
  gnUserDirLock = fd;
  return UserDirLock::kTaken;
#endif
}

void Host_UnlockUserDir() {
#if defined(_WIN32)
  if (ghUserDirLock != INVALID_HANDLE_VALUE) CloseHandle(ghUserDirLock);
  ghUserDirLock = INVALID_HANDLE_VALUE;
#else
  if (gnUserDirLock >= 0) close(gnUserDirLock);
  gnUserDirLock = -1;
#endif
}

bool Host_IsSameOrInside(const std::string& inner, const std::string& outer) {
  if (inner.empty() || outer.empty()) return false;
  fs::path in = Resolved(inner);
  fs::path out = Resolved(outer);
  // A trailing separator leaves an empty last element.
  if (!in.has_filename()) in = in.parent_path();
  if (!out.has_filename()) out = out.parent_path();
  auto i = in.begin();
  for (auto o = out.begin(); o != out.end(); ++o, ++i) {
    if (i == in.end() || !SameName(*i, *o)) return false;
  }
  return true;
}
