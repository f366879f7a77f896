// Install answers: the game's registry-style questions answered from the settings
// file and the data folder, and the game's folder strings built from them.
#pragma once

// The answer text for a value name (case ignored); the empty string for unknown
// names. Not copied: valid until the settings change.
const char* Config_GetRegistryValue(const char* name);
// A copy of the answer (at most 99 characters) in a shared buffer that the next call
// overwrites.
const char* Util_GetRegistryString(const char* name);
// True when the data folder's "CountrySpecific" holds a directory of that name (case ignored).
bool Config_HasCountryFolder(const char* editionFolder);

// Builds every folder string from the answers; false leaves them as they were.
bool Config_LoadInstallPaths();
const char* Config_GetHdPath();  // null until set
const char* Config_GetCdPath();  // null until set
void Config_SetHdPath(const char* path);
void Config_SetCdPath(const char* path);

// Game paths of the game's folders (".\Game\Tracks" and so on); empty until loaded.
const char* Config_GetTracksDir();
const char* Config_GetCarsDir();
const char* Config_GetSoundsDir();
const char* Config_GetMusicDir();
const char* Config_GetVideosDir();
const char* Config_GetFrontEndDir();
const char* Config_GetCountryDir();
const char* Config_GetMediaCountryDir();
const char* Config_GetSetupRepDir();
const char* Config_GetBigFilesDir();
const char* Config_GetTexturesDir();
const char* Config_GetFontsDir();
