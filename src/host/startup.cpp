// Start-up: SDL, the arguments, the user directory, the host log, the settings file,
// the game data folder and the menu entry, in that order, before anything of the game.
#include "host/startup.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "host/host.h"
#include "host/wizard.h"

namespace {

namespace fs = std::filesystem;

std::string gsDataDir;
std::string gsUserDir;
std::string gsGameCommandLine;

constexpr const char* kSettingsFileName = "skarvold.ini";
constexpr const char* kLogFileName = "skarvold.log";
constexpr const char* kOlderLayoutFolder = "Skarvold";

// Checked in this order; the missing ones are listed in it.
constexpr const char* kRequiredFiles[] = {"Game/Bigfiles/common.bfl", "FrontEnd/common.bfl", "Sounds/surface.bfl"};
constexpr const char* kRequiredFolders[] = {"CountrySpecific", "SetupRep"};

std::string WithSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

fs::path PathFromUtf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string Utf8Of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool IsDirectory(const std::string& path) {
  SDL_PathInfo info;
  return SDL_GetPathInfo(path.c_str(), &info) && info.type == SDL_PATHTYPE_DIRECTORY;
}

// Older versions kept everything in a "Skarvold" folder inside the preference folder.
// Runs before the host log is open: its messages reach standard error only.
void MigrateOlderLayout(const std::string& prefDir) {
  SDL_PathInfo info;
  if (SDL_GetPathInfo((prefDir + kSettingsFileName).c_str(), &info)) return;
  const std::string innerText = prefDir + kOlderLayoutFolder;
  if (!IsDirectory(innerText)) return;

  const fs::path pref = PathFromUtf8(prefDir);
  const fs::path inner = PathFromUtf8(innerText);
  std::vector<fs::path> entries;
  std::error_code ec;
  for (auto it = fs::directory_iterator(inner, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    entries.push_back(it->path());
  for (const fs::path& from : entries) {
    // Whatever is already in the preference folder wins; an entry that cannot be
    // checked counts as present.
    std::error_code statusError;
    if (fs::symlink_status(pref / from.filename(), statusError).type() != fs::file_type::not_found) continue;
    std::error_code moveError;
    fs::rename(from, pref / from.filename(), moveError);
    if (moveError) std::fprintf(stderr, "Cannot move %s: %s\n", Utf8Of(from).c_str(), moveError.message().c_str());
  }
  std::error_code removeError;
  fs::remove(inner, removeError);  // only goes when empty
}

// The question's answer, seen on its way back through the dialog seam: the settings
// store must hold it even when the settings file could not take it.
struct MenuQuestion {
  const HostDialogHook* inner = nullptr;
  bool answered = false;
  int buttonId = -1;
};
MenuQuestion gsMenuQuestion;

bool ShowMenuQuestion(const SDL_MessageBoxData* data, int* buttonId) {
  const HostDialogHook* inner = gsMenuQuestion.inner;
  const bool shown = (inner && inner->showMessageBox) ? inner->showMessageBox(data, buttonId)
                                                      : SDL_ShowMessageBox(data, buttonId);
  if (shown && !gsMenuQuestion.answered) {
    gsMenuQuestion.answered = true;
    gsMenuQuestion.buttonId = *buttonId;
  }
  return shown;
}

void AskMenuEntry(const std::string& settingsPath) {
  gsMenuQuestion = MenuQuestion{Host_GetMessageBoxHook(), false, -1};
  const HostDialogHook capture{gsMenuQuestion.inner ? gsMenuQuestion.inner->showFolderDialog : nullptr,
                               ShowMenuQuestion};
  Host_SetMessageBoxHook(&capture);
  const bool shown = Host_AskMenuEntry(settingsPath.c_str());
  Host_SetMessageBoxHook(gsMenuQuestion.inner);
  if (shown && gsMenuQuestion.answered && !Config_GetString("install.menu_shortcut", nullptr)) {
    Config_SetStoreValue("install.menu_shortcut", gsMenuQuestion.buttonId == 1 ? "1" : "0");
  }
}

// A run with its own user directory (tests, portable use) or without a person at the
// screen leaves the user's menu alone.
void SyncMenuEntry(bool userDirGiven, const std::string& settingsPath) {
  if (userDirGiven) return;
  const char* headless = SDL_getenv("SKARVOLD_HEADLESS");
  if (headless && headless[0] != '0') return;
  if (!Host_HasMenuEntrySupport()) return;
  if (Config_GetString("install.menu_shortcut", nullptr)) {
    // Every start, so the entry follows the setting and the program's current place.
    const uint8_t create = Config_GetInt("install.menu_shortcut", 0) != 0 ? 1 : 0;
    if (!Host_SetMenuEntry(create)) Log_Print("menu entry: %s", SDL_GetError());
    return;
  }
  AskMenuEntry(settingsPath);
}

// The first candidate with a complete installation, with "/" appended; empty for none.
std::string FirstCompleteCandidate(const std::vector<std::string>& candidates) {
  for (const std::string& candidate : candidates) {
    if (candidate.empty()) continue;
    const std::string folder = WithSlash(candidate);
    if (Host_FindMissingGameFiles(folder.c_str()).empty()) return folder;
  }
  return {};
}

}  // namespace

const char* Host_GetDataDir() { return gsDataDir.c_str(); }
const char* Host_GetUserDir() { return gsUserDir.c_str(); }
const char* Host_GetGameCommandLine() { return gsGameCommandLine.c_str(); }
void Host_SetUserDir(const char* dir) { gsUserDir = dir ? dir : ""; }
void Host_SetDataDir(const char* dir) { gsDataDir = dir ? dir : ""; }
bool Host_WasSetupExited() { return gbSetupExited; }

std::string Host_FindMissingGameFiles(const char* folder) {
  const std::string root = folder ? folder : "";
  std::string missing;
  GameFile_ComponentList components;
  std::string real;
  for (const char* file : kRequiredFiles) {
    GameFile_SplitPath(&components, file);
    GameFile_ResolveUnder(&real, root, components);
    SDL_PathInfo info;
    const bool present =
        !real.empty() && SDL_GetPathInfo(real.c_str(), &info) && info.type == SDL_PATHTYPE_FILE && info.size > 0;
    if (!present) missing += std::string("\n- ") + file;
  }
  for (const char* name : kRequiredFolders) {
    GameFile_SplitPath(&components, name);
    GameFile_ResolveUnder(&real, root, components);
    const bool present = !real.empty() && IsDirectory(real) && !GameFile_GetListing(real + "/").empty();
    if (!present) missing += std::string("\n- ") + name + "/";
  }
  return missing;
}

bool Host_StartUp(int argc, char** argv) {
  gsDataDir.clear();
  gsUserDir.clear();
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
      Host_ShutDown();
      return false;
    }
  } else {
    char* pref = SDL_GetPrefPath("", "Skarvold");
    gsUserDir = pref ? pref : "./";
    SDL_free(pref);
    if (pref) MigrateOlderLayout(gsUserDir);
  }

  Log_Open((gsUserDir + kLogFileName).c_str());
  const std::string settingsPath = gsUserDir + kSettingsFileName;
  Config_Load(gsUserDir.c_str());  // an unreadable file leaves the defaults
  Host_SetFullscreenFlag(Config_GetInt("video.fullscreen", 1) != 0 ? 1 : 0);

  const char* dataArg = nullptr;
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

  std::vector<std::string> candidates;
  if (dataArg) {
    // A folder named on the command line is meant: no other place stands in for it.
    const std::string missing = Host_FindMissingGameFiles(WithSlash(dataArg).c_str());
    if (!missing.empty()) {
      Log_Print("%s", ("Missing required game files in " + std::string(dataArg) + ":" + missing).c_str());
      Host_ShutDown();
      return false;
    }
    candidates.push_back(dataArg);
  }
  if (const char* env = SDL_getenv("SKARVOLD_DATA")) candidates.push_back(env);
  candidates.push_back("./Data");
  const char* basePath = SDL_GetBasePath();
  if (basePath) candidates.push_back(std::string(basePath) + "Data");
  if (const char* saved = Config_GetString("paths.data", nullptr)) candidates.push_back(saved);
  candidates.push_back(".");
  if (basePath) candidates.push_back(basePath);

  gsDataDir = FirstCompleteCandidate(candidates);
  if (gsDataDir.empty() && !Host_RunSetupWizard(settingsPath.c_str())) {
    Host_ShutDown();
    return false;
  }

  Log_Print("game data: %s", gsDataDir.c_str());
  Log_Print("user directory: %s", gsUserDir.c_str());

  SyncMenuEntry(userDirArg != nullptr, settingsPath);
  return true;
}
