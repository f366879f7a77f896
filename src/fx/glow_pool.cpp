// The pool of light glows (car lamps, stage lights) set up with each race scene, and
// the texture corners of the beam quad the glow code fills.
#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "core/gameinfo.h"
#include "fx/fx.h"
#include "host/log.h"
#include "host/util.h"

GlowCorner gaGlowBeamQuad[4];

namespace {
constexpr int32_t kJustUnderOne = 65529;  // keeps the quad's far edge inside the texture
}

int Fx_InitLightGlowPool(int count) {
  Fx_FreeLightGlowPool();
  if (count < 0 || count > 255) Log_Print("fx: light-glow pool of %d entries refused", count);
  const uint8_t n = count > 0 && count <= 255 ? static_cast<uint8_t>(count) : 0;
  if (n > 0) {
    gpLightGlows = static_cast<LightGlow*>(Util_Alloc(uint64_t{n} * sizeof(LightGlow)));
    gnLightGlowCount = gpLightGlows ? n : 0;
  }
  const int32_t corners[4][2] = {{0, 0}, {kJustUnderOne, 0}, {kJustUnderOne, kJustUnderOne}, {0, kJustUnderOne}};
  for (int i = 0; i < 4; ++i) {
    gaGlowBeamQuad[i].u = corners[i][0];
    gaGlowBeamQuad[i].v = corners[i][1];
  }
  return Cleanup_Push(Fx_FreeLightGlowPool);
}

int Fx_FreeLightGlowPool() {
  Util_Free(gpLightGlows);
  gpLightGlows = nullptr;
  gnLightGlowCount = 0;
  gnLightGlowsUsed = 0;
  return 1;
}

int Fx_RaceLightGlowCount() { return GameInfo_IsBonusActive(0) ? 4 : 160; }

int Fx_AllocLightGlows() { return Fx_InitLightGlowPool(Fx_RaceLightGlowCount()); }
