#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/profile.h"
#include "frontend/frontend.h"
#include "core/session.h"
// Any input is refused or becomes a profile that stores back to the same bytes (the two
// names aside, which always end inside their fields); the slot queries must stay inside it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PlayerProfile parsed;
  if (!Profile_Parse(data, size, &parsed)) return 0;
  if (size != kProfileFileSize) __builtin_trap();
  static uint8_t back[kProfileFileSize];
  Profile_Serialize(&parsed, back);
  if (std::memcmp(back + 28 + 48, data + 28 + 48, size - 76) != 0 || std::memcmp(back, data, 19) != 0 ||
      std::memcmp(back + 20, data + 20, 8) != 0 ||
      std::memcmp(back + 28, data + 28, 47) != 0 || back[19] != 0 || back[75] != 0)
    __builtin_trap();

  Profile_ResetAll();
  gaPlayerProfiles[0] = parsed;
  PlayerSlot_AssignProfile(0, 0);
  if (std::strlen(PlayerSlot_GetName(0)) > 3 || std::strlen(PlayerSlot_GetFullName(0)) > 47) __builtin_trap();
  int day = 0, month = 0, year = 0;
  PlayerSlot_GetDate(0, &day, &month, &year);
  for (int n = 0; n < 40; ++n) PlayerSlot_IsCarUnlocked(0, n, 1);
  for (int r = -1; r < 10; ++r)
    for (int d = -1; d < 4; ++d) PlayerSlot_GetRallyMedal(0, r, d);
  char path[600];
  Profile_MakePath(PlayerSlot_GetName(0), parsed.idWord, path, sizeof path);
  int state = 0;
  Session_ApplyCheatWord(0, &state);
  return 0;
}
