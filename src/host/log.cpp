// The host log: one line per call to standard error and skarvold.log.
#include "host/host.h"
#include "host/gamefile.h"

#include <cstdio>

namespace {
FILE* gpLogFile = nullptr;
constexpr int kMaxLine = 1023;
}  // namespace

void Log_PrintV(const char* format, va_list args) {
  // Room for the longest line and its line feed, so each stream gets one write.
  char line[kMaxLine + 2];
  line[0] = '\0';
  int length = format ? std::vsnprintf(line, kMaxLine + 1, format, args) : 0;
  if (length < 0) length = 0;
  if (length > kMaxLine) length = kMaxLine;
  line[length] = '\n';
  const size_t total = static_cast<size_t>(length) + 1;
  // Write errors are ignored: there is nowhere left to report them.
  std::fwrite(line, 1, total, stderr);
  std::fflush(stderr);
  if (gpLogFile) {
    std::fwrite(line, 1, total, gpLogFile);
    std::fflush(gpLogFile);
  }
}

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
  return gpLogFile != nullptr;
}

void Log_Close() {
  if (gpLogFile) std::fclose(gpLogFile);
  gpLogFile = nullptr;
}
