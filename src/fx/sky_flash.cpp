// The burst flash of the championship end's fireworks: the scene's ambient jumps toward
// the burst's colour and falls back to its base within two simulation steps.
#include "fx/fx.h"
#include "render/render.h"

namespace {

struct BurstFlash {
  uint8_t base[3];
  uint8_t flash[3];
  int32_t level;  // 16.16, 0 to 1.0
};
BurstFlash gsBurstFlash{};

}  // namespace

void Fx_SetFlashBase(const uint8_t rgb[3]) {
  for (int c = 0; c < 3; ++c) {
    gsBurstFlash.base[c] = rgb[c];
    gsBurstFlash.flash[c] = 255;
  }
  gsBurstFlash.level = 0;
}

void Fx_RaiseBurstFlash(const uint8_t rgb[3]) {
  for (int c = 0; c < 3; ++c) gsBurstFlash.flash[c] = rgb[c];
  gsBurstFlash.level = 65536;
}

void Fx_UpdateBurstFlash() {
  BurstFlash& f = gsBurstFlash;
  const int32_t s = f.level > 0 ? static_cast<int32_t>(Math_TableSqrt(static_cast<uint32_t>(f.level))) : 0;
  uint8_t ambient[4];
  Scene_GetAmbient(ambient);  // the alpha stays as it is
  for (int c = 0; c < 3; ++c) {
    const int32_t v = f.base[c] + ((static_cast<int32_t>(f.flash[c]) * s) >> 16);
    ambient[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
  }
  f.level = f.level > 32768 ? f.level - 32768 : 0;
  Scene_SetAmbient(ambient[0], ambient[1], ambient[2], ambient[3], 1);
}

int32_t Fx_GetBurstFlashLevel() { return gsBurstFlash.level; }
