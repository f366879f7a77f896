// Whole-file saves: the data goes to "<path>.tmp", reaches the disk, and only then
// replaces the file, so a failure at any step leaves the old file as it was.
#include "host/atomic_save.h"

#include <SDL3/SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/gamefile.h"

#if defined(_WIN32)
#include <io.h>
#else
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

}  // namespace

bool Host_SaveFileAtomic(const char* path, const void* data, size_t length) {
  if (!path || !*path || (!data && length > 0)) return SDL_SetError("%s", std::strerror(EINVAL));

  const std::string tempPath = std::string(path) + ".tmp";
  errno = 0;
  FILE* stream = Host_OpenFileUtf8(tempPath.c_str(), "wb");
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
    if (SDL_RenamePath(tempPath.c_str(), path)) return true;
    const std::string reason = SDL_GetError();
    SDL_RemovePath(tempPath.c_str());
    return SDL_SetError("%s", reason.c_str());
  }
  SDL_RemovePath(tempPath.c_str());
  return SDL_SetError("%s", std::strerror(failure));
}
