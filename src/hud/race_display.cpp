// The in-race display's entry points: the pause menu over a paused race, the per-player
// HUD and the challenge medals.
#include "hud/hud.h"

#include "car/car.h"
#include "car/car_records.h"
#include "core/fxmath.h"
#include "core/sequence.h"
#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/session.h"
#include "gfx/device/device.h"
#include "race/race.h"
#include "render/render.h"
#include "ui/ui.h"

namespace {
int gbPauseMenuOpen = 0;
int gbPauseMenuWasOpened = 0;
}

int PauseMenu_IsOpen() { return gbPauseMenuOpen; }
void PauseMenu_SetOpen(int open) {
  if (open && !gbPauseMenuOpen) gbPauseMenuWasOpened = 1;
  gbPauseMenuOpen = open != 0;
}
int PauseMenu_WasOpened() { return gbPauseMenuWasOpened; }
void PauseMenu_ClearWasOpened() { gbPauseMenuWasOpened = 0; }

void Hud_ResetRaceDisplays() {}

int32_t Hud_GetRevFraction(int player) { return player < 0 || player > 1 ? 0 : Car_GetRevFraction(player); }

void PlayerSlot_AwardChallengeMedal(int slot, int groupFlag, int place) {
  PlayerProfile* p = PlayerSlot_GetProfile(slot);
  if (!p || place < 0 || place > 2) return;
  const int difficulty = GameInfo_GetDifficulty();
  const int shift = difficulty == 1 ? (groupFlag ? 12 : 8) : difficulty == 2 ? (groupFlag ? 14 : 10) : 6;
  const uint32_t value = static_cast<uint32_t>(3 - place);
  if (((p->medalWordA >> shift) & 3u) >= value) return;
  p->medalWordA = (p->medalWordA & ~(3u << shift)) | value << shift;
  ++p->medalCount;
  Profile_MarkDirty(p);
}

