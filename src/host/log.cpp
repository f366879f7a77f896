#include "host/host.h"

#include <cstdio>

namespace {
FILE* gLogFile = nullptr;
}

void Log_PrintV(const char* format, va_list args) {
  char line[1024];
  std::vsnprintf(line, sizeof line, format, args);
  std::fprintf(stderr, "%s\n", line);
  std::fflush(stderr);
  if (gLogFile) {
    std::fprintf(gLogFile, "%s\n", line);
    std::fflush(gLogFile);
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
  gLogFile = std::fopen(path, "wb");
  return gLogFile != nullptr;
}

void Log_Close() {
  if (gLogFile) std::fclose(gLogFile);
  gLogFile = nullptr;
}
