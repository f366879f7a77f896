// Screen fades: eight slots, one per car, each covering its player's viewport with one
// colour along a time line counted in simulation steps, with an action at full cover
// so that restarts, recoveries and leaving happen unseen.
#include <cstdint>
#include <cstdlib>

#include "car/car.h"
#include "car/car_events.h"
#include "core/session.h"
#include "hud/hud.h"
#include "race/race.h"
#include "render/render.h"
#include "ui/ui.h"

namespace {

constexpr int kFadeSlots = 8;
constexpr int32_t kOne = 0x10000;

enum FadeState { kFadeIdle = 0, kFadeOut = 1, kFadeIn = 2, kFadeOutIn = 3, kFadeFinishing = 4 };

struct FadeSlot {
  uint32_t colour;  // bytes 0-2: red, green, blue
  int32_t previousTime;
  int32_t time;  // 16.16 steps: 0..duration covering, -duration..0 uncovering
  int32_t alpha;
  FadeCallback callback;
  int32_t state;
  int32_t hold;
  int32_t duration;
  int32_t drawList;
};

FadeSlot gaFadeSlots[kFadeSlots] = {};

// Slot arguments are bytes; past the eight slots there is nothing to fade.
int Index(int slot) { return static_cast<uint8_t>(slot); }
FadeSlot* Slot(int slot) { return Index(slot) < kFadeSlots ? &gaFadeSlots[Index(slot)] : nullptr; }

int32_t StepLength() { return gsSimConstants.stepDt > 0 ? gsSimConstants.stepDt : kOne; }

bool Covering(const FadeSlot& f) { return f.state != kFadeIdle && f.time > 0; }

// The car holds a covered car still: it is told whenever a slot's cover may change.
void HandDown(int index) { Car_SetViewCovered(index, Fade_IsCovering(index)); }

}  // namespace

void Fade_Start(int slot, int32_t duration, FadeCallback callback, int kind, int drawList, int hold, uint32_t colour,
                int restart) {
  if (!Slot(slot)) return;
  FadeSlot& f = *Slot(slot);
  const int index = Index(slot);
  if (f.state != kFadeIdle) {
    if (!restart) return;
    // The interrupted action still happens.
    if (f.callback) f.callback(index);
  }
  f.duration = duration;
  f.colour = colour;
  f.time = kind == kFadeIn ? -duration : 0;
  f.callback = callback;
  f.state = kind;
  if (callback && (kind == 0 || kind == kFadeIn)) callback(index);
  if (kind == 0 || kind == kFadeFinishing) f.alpha = 0;
  f.drawList = drawList;
  f.hold = hold;
  HandDown(index);
}

void Fade_StartOutIn(int slot, FadeCallback midpoint, int drawList, int hold, uint32_t colour, int restart) {
  Fade_Start(slot, kFadeHalfLength, midpoint, kFadeOutIn, drawList, hold, colour, restart);
}

void Fade_ReadCarEvents(const CarEvent* events, int count) {
  constexpr uint32_t kBlack = 0xFF000000u;
  for (int i = 0; i < count; ++i) {
    if (events[i].kind == CarEventKind::kRecoveryFade && events[i].slot >= 0)
      Fade_StartOutIn(events[i].slot, Recovery_OnFade, 2, 1, kBlack, 0);
  }
}

void Fade_Advance(int slot, int respectHold) {
  if (!Slot(slot)) return;
  const int index = Index(slot);
  FadeSlot& f = *Slot(slot);
  if (f.state == kFadeIdle || (respectHold && f.hold)) return;
  if (f.state == kFadeFinishing) {
    f.state = kFadeIdle;
    HandDown(index);
    return;
  }
  f.previousTime = f.time;
  f.time = static_cast<int32_t>(static_cast<int64_t>(f.time) + StepLength());
  if (f.previousTime < 0 && f.time >= 0) {
    f.state = kFadeFinishing;
    f.alpha = 0;
    HandDown(index);
    return;
  }
  if (f.time < f.duration) {
    HandDown(index);
    return;
  }
  if (f.state == kFadeOutIn) {
    f.time = -f.duration;
    f.previousTime = -f.duration;
  } else {
    f.state = kFadeIdle;
    f.alpha = kOne;
  }
  HandDown(index);
  if (f.callback) f.callback(index);
}

void Fade_Interpolate(int slot, int32_t fraction, int respectHold) {
  if (!Slot(slot)) return;
  FadeSlot& f = *Slot(slot);
  if (f.state == kFadeIdle || (respectHold && f.hold)) return;
  const int64_t from = (static_cast<int64_t>(f.previousTime) * (kOne - fraction)) >> 16;
  const int64_t to = (static_cast<int64_t>(f.time) * fraction) >> 16;
  const int32_t v = static_cast<int32_t>(from + to);
  // A zero length would divide by zero: such a fade is at its end at once.
  f.alpha = f.duration > 0 ? static_cast<int32_t>((std::llabs(static_cast<int64_t>(v)) << 16) / f.duration) : kOne;
}

void Fade_Draw(int player, const ViewRect* rect, int paused) {
  if (!rect) return;
  if (player == 0 && Race_IsSplitScreenReplay()) return;
  if (!Slot(player)) return;
  const FadeSlot& own = *Slot(player);
  if (paused && own.hold) return;
  const int car = Cam_GetTargetCar(player);
  if (player >= Session_GetLocalRacerCount()) return;
  if (!Slot(car)) return;  // a view following no car slot shows no fade
  const FadeSlot& shown = *Slot(car);
  if (shown.alpha <= 0) return;
  int64_t a = (static_cast<int64_t>(shown.alpha) * 255) >> 16;
  if (a > 255) a = 255;
  const uint32_t rgba = (own.colour & 0xFFu) << 24 | (own.colour >> 8 & 0xFFu) << 16 | (own.colour >> 16 & 0xFFu) << 8 |
                        static_cast<uint32_t>(a);
  const Draw2DRect r{rect->x, rect->y, rect->width, rect->height};
  Draw2D_QueueRect(0, &r, rgba, shown.drawList);
}

void Fade_ResetAll() {
  for (int i = 0; i < kFadeSlots; ++i) {
    FadeSlot& f = gaFadeSlots[i];
    f.state = kFadeIdle;
    f.alpha = 0;
    f.hold = 0;
    HandDown(i);
  }
}

int Fade_IsActive(int slot) { return Slot(slot) && Slot(slot)->state != kFadeIdle; }
int Fade_IsCovering(int slot) { return Slot(slot) && Covering(*Slot(slot)); }
int32_t Fade_GetAlpha(int slot) { return Slot(slot) ? Slot(slot)->alpha : 0; }
int Fade_IsHeld(int slot) { return Slot(slot) && Slot(slot)->hold; }
uint32_t Fade_GetColour(int slot) { return Slot(slot) ? Slot(slot)->colour & 0xFFFFFFu : 0; }
