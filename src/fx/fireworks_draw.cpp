// The fireworks as camera-facing sprites: a larger one for a rising shell, smaller ones
// for the trail points and for up to 72 sparks of a burst, mirrored into the four
// quadrants about the burst centre.
#include <algorithm>

#include "core/fxmath.h"
#include "fx/fx.h"
#include "render/render.h"

namespace {

// Draws the live shells from positions placed for the frame. Fx_InterpolateFireworks must run
// first: it sets the shell, trail and burst offsets between the last two steps, and
// Fx_DrawFireworks reads only those results. A rising shell is one sprite, while a burst gets two
// colours from Fx_GetBurstColour and shares them out among its lit sparks; both then draw their
// trail. Each sprite goes through Queue with the one texture given to Fx_SetFireworkTexture.
TextureSurface* gpTexture = nullptr;
constexpr int32_t kShellHalf = 32768;  // 0.5
constexpr int32_t kSparkHalf = 24576;  // 0.375

FxVector Between(const FxVector& from, const FxVector& to, int32_t f) {
  return {from.x + static_cast<int32_t>((int64_t{f} * (to.x - from.x)) >> 16),
          from.y + static_cast<int32_t>((int64_t{f} * (to.y - from.y)) >> 16),
          from.z + static_cast<int32_t>((int64_t{f} * (to.z - from.z)) >> 16)};
}

void Queue(const FxVector& at, int32_t half, const uint8_t colour[4]) {
  WorldSpriteDesc d{};
  d.centre[0] = at.x;
  d.centre[1] = at.y;
  d.centre[2] = at.z;
  Render_SetSpriteExtents(&d, half, half);
  for (int c = 0; c < 4; ++c) d.colour[c] = colour[c];
  Render_AddSprite(&d, gpTexture);
}

void DrawTrail(const Firework& f, int offset) {
  if (f.trailLength <= 0) return;
  int a = f.trailIndex + offset;
  // With a length of at least 1, index and offset are both at most 19, so one subtraction wraps
  // the sum.
  if (a >= 20) a -= 20;
  int drawn = 0;
  // Points go in groups of four, each group a fifth brighter than the one before. The length is
  // tested once per group, so a length of 19 draws all 20 slots.
  for (int64_t group = 1; drawn < f.trailLength; ++group) {
    uint8_t plain[4], bright[4];
    for (int c = 0; c < 3; ++c) {
      const int64_t v = f.trailColour[c];
      plain[c] = static_cast<uint8_t>((v * 858980352LL * group) >> 32);
      // About group x (20 + v / 5), held at 255, against group x v / 5 for a plain point: v = 100
      // in group 3 gives 119 and 59.
      bright[c] = static_cast<uint8_t>(std::min<int64_t>(255, ((85898035200LL + v * 858980352LL) * group) >> 32));
    }
    plain[3] = bright[3] = 255;
    for (int k = 0; k < 4 && drawn < 20; ++k, ++drawn) {
      const int slot = (a + drawn) % 20;
      Queue(f.renderTrail[slot], kSparkHalf, f.trailBright[slot] ? bright : plain);
    }
  }
}

}  // namespace

void Fx_SetFireworkTexture(TextureSurface* texture) { gpTexture = texture; }

void Fx_InterpolateFireworks(int32_t fraction) {
  for (int i = 0; i < gnFireworkCount; ++i) {
    Firework& f = gpFireworks[i];
    if (f.state == 0) continue;
    f.renderShellPosition = Between(f.previousShellPosition, f.shellPosition, fraction);
    for (int k = 0; k < 20; ++k) f.renderTrail[k] = Between(f.previousTrail[k], f.trail[k], fraction);
    for (int k = 0; k < 18; ++k) f.renderBurst[k] = Between(f.previousBurst[k], f.burst[k], fraction);
  }
}

void Fx_GetBurstColour(const Firework* f, uint8_t out[4], const uint8_t colour1[4], const uint8_t colour2[4]) {
  const int32_t t = f->burstTime;
  if (t > 10 * kFxOne) {
    const int64_t d = int64_t{t} - f->halfTime;
    // A single burst keeps its first colour until the fade; a double one blends into the second
    // during the ten steps around halfTime.
    if (!f->doubleBurst || d > 5 * kFxOne) {
      for (int c = 0; c < 4; ++c) out[c] = colour1[c];
    } else if (d < -5 * kFxOne) {
      for (int c = 0; c < 4; ++c) out[c] = colour2[c];
    } else {
      // d x 0.1 + 0.5: 1.0 five steps before the half time, 0 five steps after.
      const int64_t w = (d * 0x19990000LL + 0x800000000000LL) >> 32;
      for (int c = 0; c < 3; ++c) {
        // At the half time itself w is 0.5, so channels of 200 and 100 mix to 150.
        const int64_t v = (int64_t{colour1[c]} - colour2[c]) * w + (int64_t{colour2[c]} << 16);
        out[c] = static_cast<uint8_t>(std::min<int64_t>(0xff0000, v) >> 16);
      }
      out[3] = 255;
    }
    return;
  }
  // The last ten steps fade to black: with 5 steps left g is 32765, and a channel of 200 becomes
  // 99.
  const int32_t g = std::clamp(static_cast<int32_t>((int64_t{t} * 6553) >> 16), 0, kFxOne);
  const uint8_t* base = f->doubleBurst ? colour2 : colour1;
  for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>((int64_t{base[c]} * (int64_t{g} << 16)) >> 32);
  out[3] = 255;
}

void Fx_DrawFireworks() {
  for (int i = 0; i < gnFireworkCount; ++i) {
    const Firework& f = gpFireworks[i];
    int offset = 0;
    if (f.state == 0) continue;
    if (f.state == 1) {
      Queue(f.renderShellPosition, kShellHalf, f.shellColour);
    } else {
      uint8_t c1[4], c2[4];
      Fx_GetBurstColour(&f, c1, f.colourA[0], f.colourA[1]);
      Fx_GetBurstColour(&f, c2, f.colourB[0], f.colourB[1]);
      if (f.pattern) {
        for (int g = 0; g < 3; ++g)
          for (int k = 0; k < 6; ++k) {
            const FxVector o = f.renderBurst[6 * g + k];
            const FxVector quadrant[4] = {{o.x, o.y, o.z}, {-o.x, o.y, o.z}, {-o.x, o.y, -o.z}, {o.x, o.y, -o.z}};
            for (int q = 0; q < 4; ++q) {
              // Numbers the sparks 0 to 71 by group, point and quadrant: g = 2, k = 5, q = 3 gives
              // 48 + 20 + 3 = 71.
              const int s = 24 * g + 4 * k + q;
              if (!f.sparkEnabled[s]) continue;
              const FxVector at{f.renderShellPosition.x + quadrant[q].x, f.renderShellPosition.y + quadrant[q].y,
                                f.renderShellPosition.z + quadrant[q].z};
              // The twinkle flips at each step of the burst, so a spark swaps between the two
              // colours from step to step.
              Queue(at, kSparkHalf, (f.sparkColour[s] != 0) != (f.twinkle != 0) ? c1 : c2);
            }
          }
      }
      // A length of 15 starts the trail five slots past trailIndex; a length of 0 or less draws
      // none.
      offset = 20 - f.trailLength;
    }
    DrawTrail(f, offset);
  }
}
