// The network race's read-outs: the remaining time of the finish countdown or the
// session's time limit, and what a car's size on screen makes of its name label and of
// its opacity (cars fade out as they come close to the camera).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "car/car.h"
#include "car/car_records.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/sequence.h"
#include "core/session.h"
#include "host/clock.h"
#include "hud/hud.h"
#include "hud/hud_internal.h"
#include "hud/race_labels_internal.h"
#include "net/link/net_link.h"
#include "race/race.h"
#include "render/render.h"
#include "ui/ui.h"

// Draws the network race's remaining time and the cars' name labels, and fades car models by their
// size on screen. For each label SizeOnScreen projects two points near the car, and the distance
// between them sets both the label's alpha and the model's opacity. The opacity last applied is
// remembered, so the scene nodes are touched only on a change. Hud_ResetCarFades clears that
// memory, and Hud_DrawNetworkCarLabels runs the labels first and the time last.
CarFadeState gaCarFades[kCarFadeSlots]{};
int32_t gnGhostAlphaApplied = -1;

namespace {

// Holds the kind of read-out last drawn, 0 for none. Hud_DrawRemainingTime clears it before its
// early returns, so a skipped drawing also reads as not shown.
int gnCountdownShown = 0;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The mode is the low byte of the first slot's word; the upper bits are masked off. Without a
// session or slots it reads 0, which passes neither of the tests for 10 below.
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
  // Fractions of a second are dropped: 12345 gives "02:03", and anything under 100 reads "00:00".
  // Minutes are not wrapped into hours.
  std::snprintf(out, size, "%.2d:%.2d", hundredths / 6000, (hundredths / 100) % 60);
}

int32_t Hud_RemainingTime(uint32_t now, int* shown) {
  *shown = 0;
  int32_t remaining = 0;
  const int mode = GameInfo_GetGameMode();
  if ((mode == 10 || mode == 12) && GameInfo_GetNetTimeLimit() > 0) {
    // The limit counts in minutes, 6000 hundredths each. With a limit of 5 and 12000 hundredths
    // gone, 30000 - 12000 leaves 18000, or three minutes. The 64-bit sum can go below zero once
    // time is up, and the clamp then gives 0.
    const int64_t left = int64_t{GameInfo_GetNetTimeLimit()} * 6000 - (int64_t{now} - Roster_GetStageStartTime());
    remaining = static_cast<int32_t>(std::clamp<int64_t>(left, 0, INT32_MAX));
    *shown = 2;
  }
  uint32_t start = 0;
  if ((mode == 8 || mode == 9 || mode == 11) && Race_GetFinishCountdown(&start)) {
    // This wait counts in seconds, 100 hundredths each, from the moment the countdown began.
    const int64_t left = int64_t{GameInfo_GetNetFinishWait()} * 100 - (int64_t{now} - start);
    const auto r = static_cast<int32_t>(std::clamp<int64_t>(left, 0, INT32_MAX));
    // The two mode lists have no mode in common, so shown is still 0 here and the countdown is
    // taken. The comparison matters only if a mode is put in both lists; the shorter time then
    // wins.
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
  // The factors are 65536ths of the height. On a 480-line screen the read-out is at 79 + 20 = 99
  // in challenges and super special stages, and at 90 + 20 = 110 otherwise.
  const int32_t y = ((h * (high ? 10922 : 12288)) >> 16) + h * 20 / 480;
  Font_DrawText(0, Text_Get(shown == 1 ? 253 : 252), (w * 44848) >> 16, y, kWhite, 0x21);
  char text[16];
  Hud_FormatRemainingTime(text, sizeof text, remaining);
  Font_DrawText(3, text, (w * 61547) >> 16, y, kWhite, 0x24);
}

// Rises in a straight line between the two limits: size 15 gives 10 * 0.04 = 0.4 of 220, or 88.
// The negated test also returns 0 for a size that is not a number.
int Hud_LabelAlpha(float size) {
  if (!(size > 5.0f)) return 0;
  return static_cast<int>(std::lrint(220.0f * std::clamp((size - 5.0f) * 0.04f, 0.0f, 1.0f)));
}

// Falls by one 45th for each pixel over 5: size 14 gives 0.8 of 255, or 204. Smaller sizes clamp
// to fully opaque. Camera mode 7 ignores the size.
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

// Keeps the direction from origin to target but puts the result ten unit vectors from origin,
// however far the target is. With a null argument, out is left as it was.
void Hud_PointTowards(const FxVector* target, const FxVector* origin, FxVector* out) {
  if (!target || !origin || !out) return;
  const FxVector d{Math_FxSub(target->x, origin->x), Math_FxSub(target->y, origin->y),
                   Math_FxSub(target->z, origin->z)};
  FxVector unit{};
  Math_NormalizeVector(&unit, &d);
  *out = FxVector{Math_FxAdd(origin->x, unit.x * 10), Math_FxAdd(origin->y, unit.y * 10),
                  Math_FxAdd(origin->z, unit.z * 10)};
}

// -1 equals no opacity the fades can compute, so the next one is applied even if it matches the
// old value. Without this, models whose alpha was changed elsewhere would keep it.
void Hud_ResetCarFades() {
  for (CarFadeState& f : gaCarFades) {
    f.applied = -1;
    f.target = 0;
  }
  gnGhostAlphaApplied = -1;
}

namespace {

// A projected point with this value in both coordinates is taken as not visible. SizeOnScreen then
// fails and leaves its outputs unwritten.
constexpr int32_t kOffScreen = -100 * kFxOne;

// E: the height of one world unit at the car, in 640 x 480 pixels; false when a point
// is not in front of the camera. The label looks only at the car's direction.
bool SizeOnScreen(const CarState* car, SceneNode* camera, bool towards, int32_t screenPoint[2], float* size) {
  if (!car || !car->bodyMatrix || !camera) return false;
  const auto* body = reinterpret_cast<const FxMatrix*>(car->bodyMatrix);
  const auto* view = reinterpret_cast<const FxMatrix*>(camera->worldMatrix);
  FxVector p{}, up{};
  Math_GetMatrixTranslation(&p, body);
  p.y = Math_FxAdd(p.y, kFxOne);
  Math_GetMatrixRow1(&up, view);
  // The second point is offset along the camera's row 1 and not along the car's own axis, so a car
  // that rolls or pitches does not change the measured size.
  FxVector r{Math_FxAdd(p.x, up.x), Math_FxAdd(p.y, up.y), Math_FxAdd(p.z, up.z)};
  // Sliding a point along its line of sight does not move it on screen, so the label's place and
  // size hold while both points are brought to a fixed distance from the camera.
  if (towards) {
    FxVector eye{};
    Math_GetMatrixTranslation(&eye, view);
    FxVector a{}, b{};
    Hud_PointTowards(&p, &eye, &a);
    Hud_PointTowards(&r, &eye, &b);
    p = a;
    r = b;
  }
  int32_t s1[2], s2[2];
  Math_ProjectPoint(s1, &p, camera);
  Math_ProjectPoint(s2, &r, camera);
  if ((s1[0] == kOffScreen && s1[1] == kOffScreen) || (s2[0] == kOffScreen && s2[1] == kOffScreen)) return false;
  const int32_t w = Hud_GetScreenWidth(), h = Hud_GetScreenHeight();
  if (w <= 0 || h <= 0) return false;
  // Each axis is brought to the 640 by 480 scale on its own, so the size limits mean the same at
  // every resolution: 40 pixels of height on a 960-line screen count as 20. The returned point
  // stays in real screen coordinates.
  const float dx = (Fx_FixedToFloat(s2[0]) - Fx_FixedToFloat(s1[0])) * 640.0f / static_cast<float>(w);
  const float dy = (Fx_FixedToFloat(s2[1]) - Fx_FixedToFloat(s1[1])) * 480.0f / static_cast<float>(h);
  *size = std::sqrt(dx * dx + dy * dy);
  screenPoint[0] = s1[0];
  screenPoint[1] = s1[1];
  return true;
}

void SetCarAlpha(int car, int alpha) {
  CarState* state = Car_Get(car);
  if (!state) return;
  for (SceneNode* root : {state->primaryNode, state->secondaryNode}) {
    if (!root) continue;
    // The root's own alpha is set apart from its children's, as the tree call starts at the first
    // child.
    Scene_SetNodeAlpha(root, alpha);
    Scene_SetTreeAlpha(root->firstChild, alpha, 0);
  }
}

bool FadesNetworkCars() {
  const int mode = GameInfo_GetGameMode();
  return mode == 8 || mode == 9 || mode == 10;
}

// Checks both the fade table's size and the number of cars that exist, since the index is used for
// both.
bool ValidCar(int car) { return car >= 0 && car < kCarFadeSlots && car < Car_GetStateCount(); }

}  // namespace

void Hud_DrawCarLabel(int car, int view) {
  if (!ValidCar(car)) return;
  CarFadeState& fade = gaCarFades[car];
  // Car 0 is left out, so its model keeps its opacity although it can have a label.
  const bool fades = car != 0 && FadesNetworkCars();
  int32_t at[2];
  float size = 0.0f;
  if (!SizeOnScreen(Car_Get(car), Cam_GetViewCamera(view), true, at, &size)) {
    // Behind the camera a network car goes fully transparent.
    if (fades) {
      fade.target = 0;
      if (fade.applied != 0) {
        SetCarAlpha(car, 0);
        fade.applied = 0;
      }
    }
    return;
  }
  if (!(size > 5.0f)) return;
  const char* name = nullptr;
  int proxy = 0;
  // Car 0 is named from the first player slot, other cars from the roster. A car with no roster
  // entry gets no label but still fades below.
  if (car == 0) {
    name = PlayerSlot_GetName(0);
  } else if (Roster_HasCar(car)) {
    name = Roster_GetPlayerName(Roster_FindByCarIndex(car));
    proxy = NetSync_GetProxyFlag(car);
  }
  if (name && name[0] != '\0') {
    char label[96];
    Hud_FormatCarLabel(label, sizeof label, name, proxy, Text_Get(24));
    const auto alpha = static_cast<uint8_t>(Hud_LabelAlpha(size));
    Font_DrawText(0, label, static_cast<int>(std::lrint(Fx_FixedToFloat(at[0]))),
                  static_cast<int>(std::lrint(Fx_FixedToFloat(at[1]))), HudRgba(255, 255, 255, alpha), 0x12);
  }
  if (!fades) return;
  fade.target = Hud_CloseCarOpacity(size, Cam_GetMode(view));
  if (fade.target != fade.applied) {
    SetCarAlpha(car, fade.target);
    fade.applied = fade.target;
  }
}

void Hud_FadeGhostCar(int view) {
  constexpr int kGhost = 1;
  if (!ValidCar(kGhost)) return;
  int32_t at[2];
  float size = 0.0f;
  // Stays 0 when the size cannot be measured, so a ghost behind the camera goes fully transparent.
  int alpha = 0;
  if (SizeOnScreen(Car_Get(kGhost), Cam_GetViewCamera(view), false, at, &size)) {
    if (!(size > 5.0f)) return;
    alpha = Hud_CloseCarOpacity(size, Cam_GetMode(view));
  }
  if (alpha == gnGhostAlphaApplied) return;
  SetCarAlpha(kGhost, alpha);
  gnGhostAlphaApplied = alpha;
}

void Hud_DrawNetworkCarLabels() {
  if (!GameInfo_IsNetworkGame()) return;
  // Mode 10 shows the time without labels. In the others car 0 is labelled only while the first
  // slot's mode is 10, and the rest come from the active roster entries.
  if (GameInfo_GetGameMode() != 10) {
    if (FirstSlotMode() == 10) Hud_DrawCarLabel(0, 0);
    for (int i = 0; i < kRosterEntries; ++i) {
      if (Roster_IsActive(i)) Hud_DrawCarLabel(Roster_GetCarIndex(i), 0);
    }
  }
  Hud_DrawRemainingTime();
}
