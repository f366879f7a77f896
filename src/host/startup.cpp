// Start-up in its least form: SDL, the user directory, the host log, the settings
// file, and the game's share of the command line.
#include "host/startup.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host/host.h"

namespace {
std::string gsDataDir;
std::string gsUserDir;
std::string gsGameCommandLine;
bool gbSetupExited = false;

std::string WithSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}
}  // namespace

const char* Host_GetDataDir() { return gsDataDir.c_str(); }
const char* Host_GetUserDir() { return gsUserDir.c_str(); }
const char* Host_GetGameCommandLine() { return gsGameCommandLine.c_str(); }
void Host_SetUserDir(const char* dir) { gsUserDir = dir ? dir : ""; }
void Host_SetDataDir(const char* dir) { gsDataDir = dir ? dir : ""; }
bool Host_WasSetupExited() { return gbSetupExited; }

bool Host_StartUp(int argc, char** argv) {
  gsDataDir.clear();
  gsGameCommandLine.clear();
  gbSetupExited = false;
  Config_Clear();
  GameFile_ClearDirectoryCache();
  SDL_SetAppMetadata("Skarvold", nullptr, "org.skarvold.skarvold");

  if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS)) {
    std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
    return false;
  }

  const char* userDirArg = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--user-dir") == 0 && i + 1 < argc) userDirArg = argv[++i];
  }

  if (userDirArg) {
    gsUserDir = WithSlash(userDirArg);
    if (!SDL_CreateDirectory(gsUserDir.c_str())) {
      std::fprintf(stderr, "Cannot create user directory: %s\n", SDL_GetError());
      return false;
    }
  } else {
    char* pref = SDL_GetPrefPath("", "Skarvold");
    gsUserDir = pref ? pref : "./";
    SDL_free(pref);
  }

  Log_Open((gsUserDir + "skarvold.log").c_str());
  Config_Load(gsUserDir.c_str());

  std::string dataArg;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
      dataArg = argv[++i];
    } else if (std::strcmp(argv[i], "--user-dir") == 0 && i + 1 < argc) {
      ++i;
    } else {
      if (!gsGameCommandLine.empty()) gsGameCommandLine += ' ';
      gsGameCommandLine += argv[i];
    }
  }
  // The data folder search and the setup wizard come later; a given folder is taken as is.
  if (!dataArg.empty()) gsDataDir = WithSlash(dataArg);

  Host_SetFullscreenFlag(Config_GetInt("video.fullscreen", 0) != 0 ? 1 : 0);

  if (!gsDataDir.empty()) Log_Print("game data: %s", gsDataDir.c_str());
  Log_Print("user directory: %s", gsUserDir.c_str());
  return true;
}
