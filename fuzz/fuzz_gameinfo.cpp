#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/gameinfo.h"
// Any input is refused or becomes a block that stores back to the same bytes; the
// accessors that index by stored values must stay inside the block.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GameInfo parsed;
  if (!GameInfo_Parse(data, size, &parsed)) return 0;
  if (size != kGameInfoFileSize) __builtin_trap();
  static uint8_t back[kGameInfoFileSize];
  GameInfo_Serialize(&parsed, back);
  if (std::memcmp(back, data, size) != 0) __builtin_trap();

  gsGameInfo = parsed;
  GameInfoDisplayValues values;
  GameInfo_GetDisplayValues(&values);
  GameInfo_ApplyChampProgress();
  GameInfo_ApplyBonusChoices();
  int rally = 0, stage = 0;
  GameInfo_GetLastSelection(&rally, &stage);
  GameInfo_SetStageUnlock(rally, stage, GameInfo_GetStageUnlock(rally, stage));
  GameInfo_SetGameMode(GameInfo_GetGameMode());
  return 0;
}
