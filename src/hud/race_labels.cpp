// The network race's read-outs: the remaining time of the finish countdown or the
// session's time limit, and what a car's size on screen makes of its name label and of
// its opacity (cars fade out as they come close to the camera).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/sequence.h"
#include "core/session.h"
#include "host/clock.h"
#include "hud/hud.h"
#include "hud/hud_internal.h"
#include "hud/race_labels_internal.h"
#include "ui/ui.h"

HudNetClock gsHudNetClock{};
CarFadeState gaCarFades[kCarFadeSlots]{};

namespace {

int gnCountdownShown = 0;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

int FirstSlotMode() {
  const RaceSession* s = Session_GetRaceSession();
  if (!s || !s->machine.slots || s->machine.slotCount < 1) return 0;
  return static_cast<int>(s->machine.slots[0].word & 0xFFu);
}

}  // namespace

int Hud_IsCountdownShown() { return gnCountdownShown != 0; }

void Hud_FormatRemainingTime(char* out, size_t size, int32_t hundredths) {
  if (!out || size == 0) return;
  if (hundredths < 0) hundredths = 0;
  std::snprintf(out, size, "%.2d:%.2d", hundredths / 6000, (hundredths / 100) % 60);
}

int32_t Hud_RemainingTime(uint32_t now, int* shown) {
  *shown = 0;
  int32_t remaining = 0;
  const int mode = GameInfo_GetGameMode();
  if ((mode == 10 || mode == 12) && GameInfo_GetNetTimeLimit() > 0) {
    const int64_t left = int64_t{GameInfo_GetNetTimeLimit()} * 6000 - (int64_t{now} - gsHudNetClock.stageStartClock);
    remaining = static_cast<int32_t>(std::clamp<int64_t>(left, 0, INT32_MAX));
    *shown = 2;
  }
  if ((mode == 8 || mode == 9 || mode == 11) && gsHudNetClock.finishCountdownStarted) {
    const int64_t left =
        int64_t{GameInfo_GetNetFinishWait()} * 100 - (int64_t{now} - gsHudNetClock.finishCountdownStart);
    const auto r = static_cast<int32_t>(std::clamp<int64_t>(left, 0, INT32_MAX));
    if (*shown == 0 || r < remaining) {
      remaining = r;
      *shown = 1;
    }
  }
  return remaining;
}

void Hud_DrawRemainingTime() {
  gnCountdownShown = 0;
  if (FirstSlotMode() >= 10) return;
  int shown = 0;
  const int32_t remaining = Hud_RemainingTime(Host_GetGameClock(), &shown);
  gnCountdownShown = shown;
  if (shown == 0) return;
  const int32_t w = Hud_GetScreenWidth(), h = Hud_GetScreenHeight();
  const bool high = Session_IsChallengeMode() || Session_IsSuperSpecialStage();
  const int32_t y = ((h * (high ? 10922 : 12288)) >> 16) + h * 20 / 480;
  Font_DrawText(0, Text_Get(shown == 1 ? 253 : 252), (w * 44848) >> 16, y, kWhite, 0x21);
  char text[16];
  Hud_FormatRemainingTime(text, sizeof text, remaining);
  Font_DrawText(3, text, (w * 61547) >> 16, y, kWhite, 0x24);
}

int Hud_LabelAlpha(float size) {
  if (!(size > 5.0f)) return 0;
  return static_cast<int>(std::lrint(220.0f * std::clamp((size - 5.0f) * 0.04f, 0.0f, 1.0f)));
}

int Hud_CloseCarOpacity(float size, int cameraMode) {
  if (cameraMode == 7) return 128;
  return static_cast<int>(std::lrint(255.0f * std::clamp(1.0f - (size - 5.0f) * 0.022222223f, 0.0f, 1.0f)));
}

void Hud_FormatCarLabel(char* out, size_t size, const char* name, int proxy, const char* proxyText) {
  if (!out || size == 0) return;
  out[0] = '\0';
  if (!name) return;
  // snprintf cuts a long name at the buffer's end.
  if (proxy) {
    std::snprintf(out, size, "%s (%s)", name, proxyText ? proxyText : "");
  } else {
    std::snprintf(out, size, "%s", name);
  }
}

void Hud_PointTowards(const FxVector* target, const FxVector* origin, FxVector* out) {
  if (!target || !origin || !out) return;
  const FxVector d{Math_FxSub(target->x, origin->x), Math_FxSub(target->y, origin->y),
                   Math_FxSub(target->z, origin->z)};
  FxVector unit{};
  Math_NormalizeVector(&unit, &d);
  *out = FxVector{Math_FxAdd(origin->x, unit.x * 10), Math_FxAdd(origin->y, unit.y * 10),
                  Math_FxAdd(origin->z, unit.z * 10)};
}

void Hud_ResetCarFades() {
  for (CarFadeState& f : gaCarFades) {
    f.applied = -1;
    f.target = 0;
  }
}
