// Whole-file saves: the data goes to a fresh temporary file beside the path, reaches
// the disk, and only then replaces the file, so a failure at any step leaves the old
// file as it was. Each save has its own temporary name: two saves of one file (two
// processes, or two threads) never write into each other's data.
#include "host/atomic_save.h"

#include <SDL3/SDL.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/args.h"

#include "host/gamefile.h"
#include "host/log.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <io.h>
#include <process.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace {

int CommitToDisk(FILE* stream) {
#if defined(_WIN32)
  return _commit(_fileno(stream));
#else
  return fsync(fileno(stream));
#endif
}

unsigned long ProcessId() {
#if defined(_WIN32)
  return static_cast<unsigned long>(_getpid());
#else
  return static_cast<unsigned long>(getpid());
#endif
}

std::atomic<unsigned long> gnSaveSerial{0};

// Puts the temporary file in the file's place. On Windows a file another process has
// open (a second save finishing, a virus scanner, an indexer) cannot be replaced for
// that moment: the replace is tried again for up to two seconds before it fails.
bool ReplaceWith(const std::string& tempPath, const char* path) {
#if defined(_WIN32)
  auto* from = reinterpret_cast<wchar_t*>(SDL_iconv_string("UTF-16LE", "UTF-8", tempPath.c_str(), tempPath.size() + 1));
  auto* to = reinterpret_cast<wchar_t*>(SDL_iconv_string("UTF-16LE", "UTF-8", path, std::strlen(path) + 1));
  bool replaced = false;
  for (int attempt = 0; from && to && attempt < 200; ++attempt) {
    if (MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      replaced = true;
      break;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) break;
    const DWORD attributes = GetFileAttributesW(to);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) break;  // never frees up
    SDL_Delay(10);
  }
  SDL_free(from);
  SDL_free(to);
  // A last try through SDL, which also words the error.
  return replaced || SDL_RenamePath(tempPath.c_str(), path);
#else
  return SDL_RenamePath(tempPath.c_str(), path);
#endif
}

// The file's name is cut (at a UTF-8 boundary) so that the suffix still fits within
// the 255 bytes a name may have.
std::string TempPrefix(const std::string& path) {
  constexpr size_t kMaxKeptName = 200;
  const size_t slash = path.find_last_of("/\\");
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  if (path.size() - nameStart <= kMaxKeptName) return path;
  size_t end = nameStart + kMaxKeptName;
  while (end > nameStart && (static_cast<unsigned char>(path[end]) & 0xC0) == 0x80) --end;
  return path.substr(0, end);
}

bool ProcessIsGone(unsigned long id) {
#if defined(_WIN32)
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
  if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
  const bool gone = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return gone;
#else
  return id > 0 && id <= 0x7FFFFFFFul && kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
#endif
}

// The temporaries of this path left by processes that ended mid-save (killed, or the
// machine stopped): nobody will finish them. Those of live processes are theirs.
void RemoveDeadTemporaries(const std::string& path) {
  const std::string prefix = TempPrefix(path) + ".";
  const size_t slash = prefix.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "." : prefix.substr(0, slash + 1);
  const std::string namePrefix = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(Host_PathFromUtf8(folder), ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = Host_PathToUtf8(it->path().filename());
    if (name.compare(0, namePrefix.size(), namePrefix) != 0 || !Host_IsSaveTemporaryName(name.c_str())) continue;
    const char* digits = name.c_str() + namePrefix.size();
    char* end = nullptr;
    const unsigned long id = std::strtoul(digits, &end, 10);
    std::error_code typeError;
    if (end == digits || *end != '-' || it->symlink_status(typeError).type() != std::filesystem::file_type::regular)
      continue;
    if (ProcessIsGone(id)) std::filesystem::remove(it->path(), typeError);
  }
}

// "<path>.<process>-<serial>.tmp", created new; a name already taken (a leftover of a
// crashed run) is passed over.
FILE* CreateTemporary(const std::string& path, std::string* tempPath) {
  const std::string prefix = TempPrefix(path) + "." + std::to_string(ProcessId()) + "-";
  for (int attempt = 0; attempt < 64; ++attempt) {
    *tempPath = prefix + std::to_string(gnSaveSerial.fetch_add(1)) + ".tmp";
    errno = 0;
    FILE* stream = Host_CreateFileUtf8(tempPath->c_str());
    if (stream || errno != EEXIST) return stream;
  }
  return nullptr;
}

// A rename would put a regular file in the place of a device, a pipe or a socket
// (as root, even /dev/null): only a missing entry, a regular file or a link (the
// link itself is replaced, never its target) may be replaced.
bool IsReplaceable(const char* path) {
  std::error_code ec;
  const auto type = std::filesystem::symlink_status(Host_PathFromUtf8(path), ec).type();
  return type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::regular ||
         type == std::filesystem::file_type::symlink || type == std::filesystem::file_type::directory;
}

void RemoveStaleUnder(const std::filesystem::path& folder, int depth, int* removed) {
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    std::error_code typeError;
    const auto type = it->symlink_status(typeError).type();
    if (type == std::filesystem::file_type::directory && depth > 0) {
      RemoveStaleUnder(it->path(), depth - 1, removed);
    } else if (type == std::filesystem::file_type::regular &&
               Host_IsSaveTemporaryName(Host_PathToUtf8(it->path().filename()).c_str())) {
      std::error_code removeError;
      if (std::filesystem::remove(it->path(), removeError)) ++*removed;
    }
  }
}

// Renames without ever replacing: 1 moved, 0 the new name is taken, -1 another failure
// (its words in *reason).
int RenameNoReplace(const char* from, const std::string& to, std::string* reason) {
#if defined(_WIN32)
  // Without MOVEFILE_REPLACE_EXISTING the move fails on any existing name.
  auto* wideFrom = reinterpret_cast<wchar_t*>(SDL_iconv_string("UTF-16LE", "UTF-8", from, std::strlen(from) + 1));
  auto* wideTo = reinterpret_cast<wchar_t*>(SDL_iconv_string("UTF-16LE", "UTF-8", to.c_str(), to.size() + 1));
  const bool moved = wideFrom && wideTo && MoveFileExW(wideFrom, wideTo, MOVEFILE_WRITE_THROUGH);
  const DWORD error = moved ? 0 : GetLastError();
  SDL_free(wideFrom);
  SDL_free(wideTo);
  if (moved) return 1;
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return 0;
  *reason = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? std::strerror(EACCES)
                                                                              : "the system refused the rename";
  return -1;
#else
  // A second name first, then the old one goes: the new name is never one that existed.
  if (link(from, to.c_str()) == 0) {
    unlink(from);
    return 1;
  }
  int error = errno;
  if (error == EEXIST) return 0;
  if (error == EPERM || error == ENOTSUP || error == EMLINK) {
    // A file system without hard links: the folder is the locked user directory, so
    // nothing else makes the name between the look and the rename.
    std::error_code ec;
    if (std::filesystem::symlink_status(Host_PathFromUtf8(to.c_str()), ec).type() !=
        std::filesystem::file_type::not_found)
      return 0;
    if (std::rename(from, to.c_str()) == 0) return 1;
    error = errno;
  }
  *reason = std::strerror(error);
  return -1;
#endif
}

}  // namespace

bool Host_SetAsideFile(const char* path, const char* why, std::string* keptAs) {
  if (!path || !*path) return false;
  const char* reason = why && *why ? why : "was refused";
  std::error_code ec;
  if (std::filesystem::symlink_status(Host_PathFromUtf8(path), ec).type() != std::filesystem::file_type::regular)
    return false;
  for (int n = 1; n <= 100; ++n) {
    std::string target = std::string(path) + ".damaged";
    if (n > 1) {
      target += '-';
      target += std::to_string(n);
    }
    std::string failure;
    const int moved = RenameNoReplace(path, target, &failure);
    if (moved == 1) {
      Log_Print("save: %s %s; kept it as %s", path, reason, target.c_str());
      if (keptAs) *keptAs = target;
      return true;
    }
    if (moved < 0) {
      Log_Print("save: %s %s, and it could not be set aside (%s)", path, reason, failure.c_str());
      return false;
    }
  }
  Log_Print("save: %s %s, and every name to set it aside under is taken", path, reason);
  return false;
}

bool Host_IsSaveTemporaryName(const char* name) {
  // "<file>.<digits>-<digits>.tmp", the file's name not empty.
  const std::string text = name ? name : "";
  constexpr std::string_view kSuffix = ".tmp";
  if (text.size() <= kSuffix.size() || text.compare(text.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
    return false;
  size_t at = text.size() - kSuffix.size();
  const auto digitsBefore = [&](size_t end) {
    size_t start = end;
    while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
    return start;
  };
  const size_t serialStart = digitsBefore(at);
  if (serialStart == at || serialStart == 0 || text[serialStart - 1] != '-') return false;
  at = serialStart - 1;
  const size_t processStart = digitsBefore(at);
  return processStart != at && processStart > 1 && text[processStart - 1] == '.';
}

int Host_RemoveStaleTemporaries(const char* folder) {
  int removed = 0;
  if (folder && *folder) RemoveStaleUnder(Host_PathFromUtf8(folder), 3, &removed);
  return removed;
}

bool Host_SaveFileAtomic(const char* path, const void* data, size_t length) {
  if (!path || !*path || (!data && length > 0)) return SDL_SetError("%s", std::strerror(EINVAL));
  // A folder fails at the rename with the system's own words.
  if (!IsReplaceable(path)) return SDL_SetError("%s is not a regular file; it is left alone", path);

  RemoveDeadTemporaries(path);
  std::string tempPath;
  errno = 0;
  FILE* stream = CreateTemporary(path, &tempPath);
  if (!stream) return SDL_SetError("%s", std::strerror(errno ? errno : EIO));

  int failure = 0;  // errno of the first step that failed
  if (length > 0) {
    errno = 0;
    if (std::fwrite(data, 1, length, stream) != length) failure = errno ? errno : EIO;
  }
  if (!failure) {
    errno = 0;
    if (std::fflush(stream) != 0) failure = errno ? errno : EIO;
  }
  if (!failure) {
    errno = 0;
    if (CommitToDisk(stream) != 0) failure = errno ? errno : EIO;
  }
  errno = 0;
  const bool closed = std::fclose(stream) == 0;
  if (!closed && !failure) failure = errno ? errno : EIO;

  if (!failure) {
    if (ReplaceWith(tempPath, path)) return true;
    const std::string reason = SDL_GetError();
    SDL_RemovePath(tempPath.c_str());
    return SDL_SetError("%s", reason.c_str());
  }
  SDL_RemovePath(tempPath.c_str());
  return SDL_SetError("%s", std::strerror(failure));
}
