// The host log: one line per call to standard error and skarvold.log.
#include "host/host.h"
#include "host/gamefile.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
FILE* gpLogFile = nullptr;
std::string gsLogPath;
uint8_t gbLogFileFailed = 0;  // said once on standard error; later lines go there only
constexpr int kMaxLine = 1023;
std::atomic<void (*)(const char*)> gpLogWatcher{nullptr};
}  // namespace

void Log_PrintV(const char* format, va_list args) {
  // Room for the longest line and its line feed, so each stream gets one write.
  char line[kMaxLine + 2];
  line[0] = '\0';
  int length = format ? std::vsnprintf(line, kMaxLine + 1, format, args) : 0;
  if (length < 0) length = 0;
  if (length > kMaxLine) length = kMaxLine;
  line[length] = '\n';
  line[length + 1] = '\0';
  const size_t total = static_cast<size_t>(length) + 1;
  if (auto* watcher = gpLogWatcher.load(std::memory_order_acquire)) watcher(line);
  // Standard error's own write errors are ignored: there is nowhere left to report them.
  std::fwrite(line, 1, total, stderr);
  std::fflush(stderr);
  if (gpLogFile && !gbLogFileFailed) {
    errno = 0;
    const bool written = std::fwrite(line, 1, total, gpLogFile) == total && std::fflush(gpLogFile) == 0;
    if (!written) {
      // A full disk would otherwise end the log without a word.
      gbLogFileFailed = 1;
      std::fprintf(stderr, "log: cannot write %s (%s); the log goes on here only\n", gsLogPath.c_str(),
                   std::strerror(errno ? errno : EIO));
      std::fflush(stderr);
    }
  }
}

void Log_SetWatcher(void (*watcher)(const char* line)) { gpLogWatcher.store(watcher, std::memory_order_release); }

void Log_Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Log_PrintV(format, args);
  va_end(args);
}

bool Log_Open(const char* path) {
  Log_Close();
  if (!path) return false;
  // A fresh file, never written through a link planted in the user directory.
  gpLogFile = Host_ReplaceFileUtf8(path);
  gsLogPath = path;
  gbLogFileFailed = 0;
  return gpLogFile != nullptr;
}

void Log_Close() {
  if (gpLogFile) std::fclose(gpLogFile);
  gpLogFile = nullptr;
}
