// Menu tweens: small integer curves stepped by the frame clock at most once per 17 ms,
// so panels move at the same pace whatever the frame rate.
#include <cstdint>

#include "host/clock.h"
#include "ui/menu.h"

namespace {

// Plays numeric tweens from a shared table of slots, each claimed by writing its index into the
// caller's handle byte and recording that byte's address as owner. Starting a tween reduces its
// curve to a base, a factor in 4096ths and a step count; a read evaluates the curve, then may
// advance it. Nothing moves between reads, so an unread tween stands still.
constexpr int kTweenSlots = 32;
constexpr int kTweenFree = 5;
constexpr int kSettleSteps = 17;
constexpr int32_t kStepMs = 17;
constexpr int8_t kSettle[kSettleSteps] = {3, 6, 6, 3, 0, 2, 4, 4, 2, 0, 1, 2, 2, 1, 0, 1, 0};

struct MenuTween {
  uint8_t kind;
  int8_t settleSign;
  uint32_t steps;
  int32_t base;
  int32_t end;
  int32_t start;
  uint8_t hold;
  int32_t stepFraction;  // 4096ths
  const uint8_t* owner;
  int32_t delay;
  uint32_t counter;
  uint32_t lastStepTime;
};

MenuTween gaMenuTweens[kTweenSlots] = {};
bool gbTweensReady = false;

// A zeroed slot has kind 0, a linear tween, so without this none would count as free.
void EnsureReady() {
  if (gbTweensReady) return;
  for (MenuTween& t : gaMenuTweens) t.kind = kTweenFree;
  gbTweensReady = true;
}

int64_t Triangle(int64_t n) { return n * (n + 1) / 2; }

}  // namespace

void Menu_ClearTweens() {
  for (MenuTween& t : gaMenuTweens) {
    t = MenuTween{};
    t.kind = kTweenFree;
  }
  gbTweensReady = true;
}

void Menu_StartTween(uint8_t* handle, int kind, int steps, int delay, int32_t from, int32_t to, int hold) {
  if (!handle) return;
  EnsureReady();
  // Frees the handle's earlier slot so a restart does not use up a second one; the owner check
  // keeps a stale index from ending another handle's tween.
  if (*handle < kTweenSlots && gaMenuTweens[*handle].owner == handle) gaMenuTweens[*handle].kind = kTweenFree;
  // With no slot free, slot 0 is taken over, and Menu_GetTweenState then returns 0 for its
  // previous owner.
  int slot = 0;
  for (int i = 0; i < kTweenSlots; ++i) {
    if (gaMenuTweens[i].kind == kTweenFree) {
      slot = i;
      break;
    }
  }
  *handle = static_cast<uint8_t>(slot);
  if (kind < 0 || kind > 4) return;
  if (steps < 1) steps = 1;  // the curves divide by the step count

  MenuTween& t = gaMenuTweens[slot];
  const int64_t span = static_cast<int64_t>(to) - from;
  const bool settle = kind == kTweenLinearSettle || kind == kTweenEaseOutSettle;
  const bool triangular = kind == kTweenEaseOut || kind == kTweenEaseIn || kind == kTweenEaseOutSettle;
  // Easing out from 0 to 100 in 4 steps gives base 100, divisor 10 and factor -40960; after one
  // step the term is Triangle(3) = 6, so the value is 100 - 60 = 40.
  const bool fromEnd = kind != kTweenLinear && kind != kTweenEaseIn;  // the term counts down to the end value
  const int64_t divisor = triangular ? Triangle(steps) : steps;
  const int64_t numerator = (fromEnd ? -span : span) * 4096;
  t.base = fromEnd ? to : from;
  t.stepFraction = static_cast<int32_t>(numerator / divisor);
  t.steps = static_cast<uint32_t>(steps + (settle ? kSettleSteps : 0));
  t.kind = static_cast<uint8_t>(kind);
  t.settleSign = static_cast<int8_t>(t.stepFraction < 0 ? -1 : 1);
  t.hold = static_cast<uint8_t>(hold != 0);
  t.delay = delay;
  t.start = from;
  t.end = to;
  t.owner = handle;
  t.counter = 0;
}

int32_t Menu_GetTweenValue(int slot) {
  EnsureReady();
  if (slot < 0 || slot >= kTweenSlots) return 0;
  MenuTween& t = gaMenuTweens[slot];
  // The delay counts reads, not milliseconds.
  if (t.delay != 0) {
    --t.delay;
    return t.start;
  }
  const uint32_t n = t.steps;
  const int64_t c = static_cast<uint8_t>(t.counter < n ? t.counter : n);
  int64_t v = 0;
  switch (t.kind) {
    case kTweenLinear:
      v = c;
      break;
    case kTweenEaseOut:
      v = Triangle(static_cast<int64_t>(n) - c);
      break;
    case kTweenEaseIn:
      v = Triangle(c);
      break;
    case kTweenLinearSettle:
    case kTweenEaseOutSettle: {
      const int64_t curve = static_cast<int64_t>(n) - kSettleSteps;
      if (c <= curve) {
        v = t.kind == kTweenLinearSettle ? curve - c : Triangle(curve - c);
      } else {
        const int64_t index = c - static_cast<int64_t>(n) + 16;
        v = t.settleSign * kSettle[index < 0 ? 0 : index > 16 ? 16 : index];
        // Settle offsets are whole units, so the factor becomes 1; settleSign holds the direction
        // saved at the start. Rising to 100, the first offset gives 100 - 3 = 97.
        t.stepFraction = 4096;
      }
      break;
    }
    default:  // free or finished: the end value, while the hold steps run out
      v = t.end;
      break;
  }
  if (t.counter < n + 3) {
    const uint32_t now = Host_GetFrameTime();
    const int32_t since = static_cast<int32_t>(now - t.lastStepTime);
    // The signed difference survives clock wraparound, and the negative test keeps the tween
    // moving if the clock jumps back.
    if (since >= kStepMs || since <= -kStepMs) {
      ++t.counter;
      t.lastStepTime = now;
    }
  }
  if (t.kind != kTweenLinearSettle && t.counter >= n) {
    t.kind = kTweenFree;
    return t.end;
  }
  if (t.kind == kTweenFree) return t.end;
  return static_cast<int32_t>(t.base + v * t.stepFraction / 4096);
}

int Menu_GetTweenState(const uint8_t* handle) {
  if (!handle || *handle >= kTweenSlots) return 0;
  const MenuTween& t = gaMenuTweens[*handle];
  if (t.owner != handle) return 0;
  // A freed slot keeps its owner and counter, so with hold set this stays 1 for three more counted
  // steps, unless another tween claims the slot.
  return t.counter < t.steps + (t.hold ? 3u : 0u);
}

void Menu_StopTween(const uint8_t* handle) {
  if (!handle || *handle >= kTweenSlots) return;
  EnsureReady();
  gaMenuTweens[*handle].kind = kTweenFree;
}
