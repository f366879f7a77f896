/*
 * Answers value names from fixed text, the settings and a look at the data folder, then turns the
 * answers into folder strings. Config_GetRegistryValue picks the answer, Util_GetRegistryString
 * copies it into a shared buffer, and Config_LoadInstallPaths reads it from there to store the two
 * base paths and fill the folder table. The folder getters return pointers into that table, so a
 * later successful load changes the text under callers that kept one. Nothing here takes a lock.
 */
#include "host/install.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <string>

#include "host/gamefile.h"
#include "host/host.h"

namespace {

constexpr size_t kPathSize = 260;

struct InstallPath {
  char text[kPathSize];
  // Tells a path never set (the getter gives null) from one set to empty text.
  bool set;
};
InstallPath gsHdPath{};
InstallPath gsCdPath{};

char gsRegistryAnswer[100];
// The edition is worked out again on each query, so this keeps the log to one line per run.
bool gbEditionMessageLogged = false;

// Indexes gsFolders; kFolderCount sizes the table and must stay last.
enum FolderId {
  kTracks, kCars, kSounds, kMusic, kVideos, kFrontEnd, kCountry, kMediaCountry, kSetupRep, kBigFiles,
  kTextures, kFonts, kFolderCount
};
char gsFolders[kFolderCount][kPathSize];

struct Edition {
  const char* sku;
  const char* folder;
};
// The folder name can't be derived from the sku: AMERICA lives in "Usa".
constexpr Edition kEditions[] = {
    {"EUROPE", "Europe"}, {"AMERICA", "Usa"}, {"JAPAN", "Japan"}, {"POLAND", "Poland"}};

bool EqualsNoCase(const char* a, const char* b) { return SDL_strcasecmp(a, b) == 0; }

// Returns the configured sku unless its folder is missing and exactly one known edition is
// present. With EUROPE configured and only "Usa" on disk the answer is AMERICA; with "Usa" and
// "Japan" both there it stays EUROPE.
const char* EditionAnswer() {
  const char* sku = Config_GetString("install.sku");
  if (!sku) sku = "";
  const char* dataDir = Host_GetDataDir();
  if (!dataDir || !*dataDir) return sku;
  for (const Edition& edition : kEditions) {
    if (EqualsNoCase(sku, edition.sku) && Config_HasCountryFolder(edition.folder)) return sku;
  }
  // The configured edition has no folder: follow the data when it holds exactly one.
  const Edition* found = nullptr;
  int count = 0;
  for (const Edition& edition : kEditions) {
    if (Config_HasCountryFolder(edition.folder)) {
      found = &edition;
      ++count;
    }
  }
  // A count of 1 also guarantees that found is not null below.
  if (count != 1) return sku;
  if (!gbEditionMessageLogged) {
    gbEditionMessageLogged = true;
    Log_Print("install: no CountrySpecific folder for sku %s; the data is the %s edition", sku, found->sku);
  }
  return found->sku;
}

void SetPath(InstallPath& target, const char* path) {
  // Longer paths are cut to 259 characters without an error; null is stored as empty text.
  SDL_strlcpy(target.text, path ? path : "", sizeof target.text);
  target.set = true;
}

}  // namespace

const char* Config_GetRegistryValue(const char* name) {
  if (!name) return "";
  if (EqualsNoCase(name, "Game_HDPath") || EqualsNoCase(name, "Game_CDPath")) return ".";
  if (EqualsNoCase(name, "Install_Version")) return "Full";
  if (EqualsNoCase(name, "Language")) {
    const char* language = Config_GetString("install.language");
    return language ? language : "";
  }
  if (EqualsNoCase(name, "Sku_Type")) return EditionAnswer();
  return "";
}

const char* Util_GetRegistryString(const char* name) {
  SDL_strlcpy(gsRegistryAnswer, Config_GetRegistryValue(name), sizeof gsRegistryAnswer);
  return gsRegistryAnswer;
}

bool Config_HasCountryFolder(const char* editionFolder) {
  const char* dataDir = Host_GetDataDir();
  // Also guarantees that root is not empty, which root.back() needs.
  if (!editionFolder || !*editionFolder || !dataDir || !*dataDir) return false;
  std::string root = dataDir;
  if (root.back() != '/' && root.back() != '\\') root += '/';
  std::string real;
  GameFile_ResolveUnder(&real, root, GameFile_ComponentList{"CountrySpecific", editionFolder});
  SDL_PathInfo info;
  // A plain file of that name does not count as an edition.
  return !real.empty() && SDL_GetPathInfo(real.c_str(), &info) && info.type == SDL_PATHTYPE_DIRECTORY;
}

// The base paths are stored as they are read, so a false return can leave them changed while the
// folder strings are not. With the answers "." and "Full", both bases are "." and the tracks
// folder becomes ".\Game\Tracks".
bool Config_LoadInstallPaths() {
  // Copied into a std::string because the next query overwrites the shared buffer.
  std::string hd = Util_GetRegistryString("Game_HDPath");
  if (hd.empty()) return false;
  Config_SetHdPath(hd.c_str());
  std::string cd = Util_GetRegistryString("Game_CDPath");
  if (cd.empty()) return false;
  Config_SetCdPath(cd.c_str());
  const std::string version = Util_GetRegistryString("Install_Version");
  if (version.empty()) return false;

  const char* dataBase = nullptr;
  const char* mediaBase = nullptr;
  if (EqualsNoCase(version.c_str(), "Minimum")) {
    dataBase = gsCdPath.text;
    mediaBase = gsCdPath.text;
  } else if (EqualsNoCase(version.c_str(), "Medium")) {
    dataBase = gsHdPath.text;
    mediaBase = gsCdPath.text;
  } else if (EqualsNoCase(version.c_str(), "Full") || EqualsNoCase(version.c_str(), "Network Only")) {
    dataBase = gsHdPath.text;
    mediaBase = gsHdPath.text;
  } else {
    return false;
  }

  struct Folder {
    FolderId id;
    const char* format;
    const char* base;
  };
  const Folder folders[] = {
      {kTracks, "%s\\Game\\Tracks", dataBase},          {kCars, "%s\\Game\\Cars", dataBase},
      {kSounds, "%s\\sounds", dataBase},                {kMusic, "%s\\sounds\\music", mediaBase},
      {kVideos, "%s\\FrontEnd\\Videos", mediaBase},     {kFrontEnd, "%s\\FrontEnd", dataBase},
      {kCountry, "%s\\CountrySpecific", dataBase},      {kMediaCountry, "%s\\CountrySpecific", mediaBase},
      {kSetupRep, "%s\\SetupRep", dataBase},            {kBigFiles, "%s\\Game\\BigFiles", dataBase},
  };
  // Built aside first: a string that would not fit refuses the whole set.
  char built[kFolderCount][kPathSize] = {};
  for (const Folder& folder : folders) {
    // snprintf returns the length without the terminator: 259 characters still fit, 260 are
    // refused.
    const int length = std::snprintf(built[folder.id], kPathSize, folder.format, folder.base);
    if (length < 0 || static_cast<size_t>(length) >= kPathSize) return false;
  }
  // These two ignore the install bases and stay relative to the current game path.
  SDL_strlcpy(built[kTextures], ".\\Textures", kPathSize);
  SDL_strlcpy(built[kFonts], ".\\Fonts", kPathSize);
  // Reached only when every string fitted, so the table never mixes old and new folders.
  SDL_memcpy(gsFolders, built, sizeof gsFolders);
  return true;
}

const char* Config_GetHdPath() { return gsHdPath.set ? gsHdPath.text : nullptr; }
const char* Config_GetCdPath() { return gsCdPath.set ? gsCdPath.text : nullptr; }
void Config_SetHdPath(const char* path) { SetPath(gsHdPath, path); }
void Config_SetCdPath(const char* path) { SetPath(gsCdPath, path); }

const char* Config_GetTracksDir() { return gsFolders[kTracks]; }
const char* Config_GetCarsDir() { return gsFolders[kCars]; }
const char* Config_GetSoundsDir() { return gsFolders[kSounds]; }
const char* Config_GetMusicDir() { return gsFolders[kMusic]; }
const char* Config_GetVideosDir() { return gsFolders[kVideos]; }
const char* Config_GetFrontEndDir() { return gsFolders[kFrontEnd]; }
const char* Config_GetCountryDir() { return gsFolders[kCountry]; }
const char* Config_GetMediaCountryDir() { return gsFolders[kMediaCountry]; }
const char* Config_GetSetupRepDir() { return gsFolders[kSetupRep]; }
const char* Config_GetBigFilesDir() { return gsFolders[kBigFiles]; }
const char* Config_GetTexturesDir() { return gsFolders[kTextures]; }
const char* Config_GetFontsDir() { return gsFolders[kFonts]; }
