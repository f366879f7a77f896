#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/savegame.h"
// Any input is refused or becomes a record that stores back to the same bytes and keeps
// every text the menus show ending inside its field.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool valid = Save_Validate(data, size);
  SavedSession parsed;
  if (Save_Parse(data, size, &parsed) != valid) __builtin_trap();
  if (!valid) return 0;
  static uint8_t back[kSavedSessionSize];
  Save_Serialize(&parsed, back);
  if (std::memcmp(back, data, size) != 0) __builtin_trap();
  if (std::strlen(parsed.name) > 31) __builtin_trap();
  const uint32_t players = (parsed.gameWord >> 10) & 15u;
  for (uint32_t i = 0; i < players; ++i) {
    if (!std::memchr(parsed.players[i].name, 0, 4)) __builtin_trap();
  }
  if ((parsed.rallyStage & 31u) >= 8 || ((parsed.rallyStage >> 5) & 31u) > 10) __builtin_trap();
  char name[64];
  std::memcpy(name, parsed.name, 32);
  Save_SpaceName(name, sizeof name);
  return 0;
}
