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

// Whether the menu is open is the race session's: the race clock and the controls read it.
int PauseMenu_IsOpen() { return Session_IsPauseOpen(); }
void PauseMenu_SetOpen(int open) { Session_SetPauseOpen(open); }

void Hud_ResetRaceDisplays() { Dash_Reset(); }

int32_t Hud_GetRevFraction(int player) { return player < 0 || player > 1 ? 0 : Car_GetRevFraction(player); }


