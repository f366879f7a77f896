// The saved-session list the load and save menus show.
#include <cstdio>

#include "core/savegame.h"
#include "host/gamefile.h"
#include "host/install.h"
#include "service/service.h"

// Rebuilds the list from scratch: clearing comes first, so a missing game folder leaves it empty,
// and each match then goes to Save_AddScannedFile; the cleanup callbacks just clear it.
void Save_ScanFiles() {
  Save_ClearList();
  const char* hd = Config_GetHdPath();
  if (!hd) return;
  char folder[300];
  const int n = std::snprintf(folder, sizeof folder, "%s\\gamesave\\", hd);
  // A cut-off path would name another folder, so no scan is made.
  if (n < 0 || static_cast<size_t>(n) >= sizeof folder) return;
  GameFile_ForEachMatch(folder, "*.rcs", Save_AddScannedFile, folder);
}

int Save_FreeScannedFiles() {
  Save_ClearList();
  return 1;
}

int Save_FreeScanList() { return Save_FreeScannedFiles(); }
