// Program entry: everything lives in the host layer.
#include <SDL3/SDL.h>
#include <SDL3/SDL_main.h>

#include <cstdio>
#include <cstring>

#include "host/host.h"

static void PrintUsage() {
  std::printf(
      "usage: skarvold [--user-dir DIR] [--data DIR] [game words…]\n"
      "  --user-dir DIR  where settings, logs, saves and replays are written\n"
      "  --data DIR      the data folder of the installed game (read only)\n"
      "                  (both also as --user-dir=DIR and --data=DIR)\n"
      "  other words pass to the game (for example \"gamegauge\")\n");
}

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      PrintUsage();
      return 0;
    }
  }
  return Host_Main(argc, argv);
}
