// The race's menu cue bank: loaded first after the race starts its sound system, so
// its samples take ids 0 to 4.
#include <cstdio>
#include <initializer_list>

#include "audio/audio.h"
#include "host/install.h"
#include "race/race.h"

int Race_LoadMenuSounds() {
  constexpr int firstId = 0;  // the bank comes first after the sound system starts
  const char* cd = Config_GetCdPath() ? Config_GetCdPath() : ".";
  int loaded = 0;
  for (const char* name : {"move", "select", "back", "error", "toggle"}) {
    char path[300];
    std::snprintf(path, sizeof path, "%s\\Sounds\\menu\\%s.wav", cd, name);
    loaded += Sound_LoadSample(path, 0, Race_GetCommonArchive()) ? 1 : 0;
  }
  Sound_SetupMenuCues(firstId);
  return loaded == 5;
}
