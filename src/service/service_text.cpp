// The eight timed slots that type the service panels' texts out and grow their boxes,
// the short flash that marks a refused change, the network turn's clock and the panels'
// three-colour bars.
#include "core/fxmath.h"
#include "host/clock.h"
#include "render/draw2d.h"
#include "service/service_internal.h"
#include "service/service_panels.h"

namespace {

// A slot goes from idle (mode 0) through running (1) to done (2) while its fraction climbs to
// 0x10000. The turn loop starts and then updates the slots on each frame that does not end the
// turn, and a start touches only idle slots, so a text types out again only after a reset. The
// flash and the turn clock are derived from the game clock whenever they are asked for.
int32_t Now() { return static_cast<int32_t>(Host_GetGameClock()); }

bool InUse(int slot) { return slot >= 0 && slot < kServiceTextSlots && slot < gsServiceState.slotCount; }

void Start(int slot, int32_t duration, int32_t curve, int32_t now) {
  ServiceTextSlot& s = gaServiceTextSlots[slot];
  if (s.mode != 0) return;
  s = ServiceTextSlot{0, duration, now, 1, curve};
}

}  // namespace

void ServiceText_StartSlots() {
  const int32_t now = Now();
  Start(2, 40, 0, now);
  Start(6, 15, 0, now);
  Start(7, 15, 0, now);
  Start(4, 30, 0, now);
  Start(5, 30, 1, now);
  // Slots 1 and 3 wait for slot 0. It completes in the update, which the loop runs after this, so
  // they start on the following frame.
  if (gaServiceTextSlots[0].mode == 2) {
    Start(1, 20, 0, now);
    Start(3, 20, 0, now);
  } else {
    Start(0, 20, 1, now);
  }
}

void ServiceText_UpdateSlots() {
  const int32_t now = Now();
  for (int i = 0; i < kServiceTextSlots; ++i) {
    ServiceTextSlot& s = gaServiceTextSlots[i];
    if (!InUse(i) || s.mode != 1) continue;
    const int32_t elapsed = now - s.start;
    if (elapsed < s.duration) {
      // At 10 of 20 hundredths b is 32768: curve 0 keeps it, curve 1 squares it to 16384 for a
      // slower start. A start time ahead of the clock counts as no progress.
      const int32_t b = static_cast<int32_t>(static_cast<int64_t>(elapsed < 0 ? 0 : elapsed) * 65536 / s.duration);
      if (s.curve == 1)
        s.fraction = static_cast<int32_t>((static_cast<int64_t>(b) * b) >> 16);
      else if (s.curve == 2)
        s.fraction = b == 0 ? 0 : static_cast<int32_t>(Math_TableSqrt(static_cast<uint32_t>(b)));
      else
        s.fraction = b;
    } else {
      s.mode = 2;
      s.fraction = 0x10000;
    }
  }
  Service_UpdateHighlightColour();
}

int ServiceText_GetMode(int slot) { return slot >= 0 && slot < kServiceTextSlots ? gaServiceTextSlots[slot].mode : 0; }

void ServiceText_CompleteAll() {
  for (int i = 0; i < kServiceTextSlots; ++i) {
    if (!InUse(i)) continue;
    gaServiceTextSlots[i].fraction = 0x10000;
    gaServiceTextSlots[i].mode = 2;
  }
}

void ServiceText_ResetSlot(int slot) {
  if (slot < 0 || slot >= kServiceTextSlots) return;
  ServiceTextSlot& s = gaServiceTextSlots[slot];
  // Duration and curve may stay, since the next start overwrites the whole slot.
  s.fraction = s.start = s.mode = 0;
}

void ServiceText_ResetAll() {
  for (ServiceTextSlot& s : gaServiceTextSlots) s.fraction = s.duration = s.start = s.mode = 0;
}

void Service_StartFlash() {
  gsServiceState.flash = 1;
  gsServiceState.flashStart = Now();
}

void Service_StopFlash() { gsServiceState.flash = gsServiceState.flashStart = 0; }

void Service_UpdateFlash() {
  if (gsServiceState.flash && Now() - gsServiceState.flashStart >= 30) Service_StopFlash();
}

int Service_GetFlashPhase() {
  if (!gsServiceState.flash) return 0;
  // On for ticks 0-9, off for 10-19, on again for 20-29; the update ends the flash at 30.
  return 1 - (((Now() - gsServiceState.flashStart) / 10) & 1);
}

int32_t Service_GetNetTurnTimeLeft() {
  // The loop ends the turn once the elapsed time exceeds the limit, so the extra tick makes this
  // reach 0 just as that happens.
  const int32_t left = gsServiceState.turnStart + kServiceNetTurnHundredths + 1 - Now();
  return left < 0 ? 0 : left;
}

namespace {

// One channel at 16.16 fraction t of the way from `from` to `to`, kept to a byte.
uint32_t Blend(uint32_t from, uint32_t to, int32_t t) {
  const int64_t v = (static_cast<int64_t>(from) << 16) + (static_cast<int64_t>(to) - from) * t;
  if (v < 0x10000) return 0;
  // Anything above 254 becomes 255, so 254.5 gives 255 rather than being cut to 254.
  if (v > (int64_t{254} << 16)) return 255;
  return static_cast<uint32_t>(v >> 16);
}

}  // namespace

void Service_DrawGradientBar(int x, int y, int width, int height, int strips, uint32_t a, uint32_t b, uint32_t c) {
  if (strips < 1) return;
  // A single strip has no half to blend over: it stays the first colour.
  const int half = strips / 2;
  const int64_t step = static_cast<int64_t>(width) * 65536 / strips;
  int left = x;
  for (int i = 0; i < strips; ++i) {
    const bool firstHalf = i <= half;
    const uint32_t from = firstHalf ? a : b, to = firstHalf ? b : c;
    // With 10 strips, half is 5: strip 5 is exactly the second colour and strip 9 is four fifths
    // of the way to the third.
    const int32_t t = half == 0 ? 0 : static_cast<int32_t>((static_cast<int64_t>(firstHalf ? i : i - half) << 16) / half);
    uint32_t rgba = 255;
    for (int shift = 24; shift >= 8; shift -= 8) rgba |= Blend(from >> shift & 255, to >> shift & 255, t) << shift;
    // Each edge is measured from x, so rounding does not pile up: width 10 in 4 strips gives edges
    // at 2, 5, 7 and 10.
    const int right = x + static_cast<int>((step * (i + 1)) >> 16);
    const Draw2DRect r{Service_X(left), Service_Y(y), Service_X(right) - Service_X(left), Service_Y(y + height) - Service_Y(y)};
    if (r.width > 0 && r.height > 0) Draw2D_QueueRect(0, &r, rgba, 2);
    left = right;
  }
}
