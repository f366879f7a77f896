// Program entry: everything lives in the host layer.
#include <SDL3/SDL.h>
#include <SDL3/SDL_main.h>

#include <cstdio>
#include <cstring>

#include "host/host.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#ifndef SKARVOLD_VERSION
#define SKARVOLD_VERSION "unknown"
#endif

// A GUI program on Windows starts without standard output unless its caller gave it
// one (a pipe, a file): the console it was started from takes the answer then.
static void FindOutput() {
#if defined(_WIN32)
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN) return;
  if (AttachConsole(ATTACH_PARENT_PROCESS)) (void)std::freopen("CONOUT$", "w", stdout);
#endif
}

static void PrintUsage() {
  std::printf(
      "usage: skarvold [--user-dir DIR] [--data DIR] [game words…]\n"
      "       skarvold --help | --version\n"
      "  --user-dir DIR  where settings, logs, saves and replays are written\n"
      "  --data DIR      the data folder of the installed game (read only)\n"
      "                  (both also as --user-dir=DIR and --data=DIR)\n"
      "  other words pass to the game (for example \"gamegauge\")\n");
}

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      FindOutput();
      PrintUsage();
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      FindOutput();
      std::printf("skarvold %s\n", SKARVOLD_VERSION);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
  }
  return Host_Main(argc, argv);
}
