// The dashboard's gauges: the style each player gets, the art of the layout, and the
// values sampled from the car once per simulation step, smoothed, with a small random
// flutter of the revs while the car stands at idle.
#include <cmath>
#include <cstdio>

#include "car/car.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "host/install.h"
#include "host/util.h"
#include "hud/dashboard_internal.h"
#include "hud/hud.h"
#include "hud/hud_internal.h"
#include "race/race.h"
#include "render/imports.h"
#include "ui/ui.h"

DashPlayerState gaDashPlayers[kDashPlayers]{};
// The last height starts at -1, which matches no screen, so the first analogue draw resets the
// gear indicators and records the real size. The strip table and the dial size start at the 640
// values; the source rectangles stay empty until Dash_SetLayout.
DashShared gsDash{{0, 0, 0, 0}, 0, 0, kDashStrip640, {}, {}, {}, 150, 0, -1, kDashAspect};

const uint16_t kDashStrip640[kDashStripSteps] = {5,  8,  13, 16, 20,  24,  30,  36,  42,  48,  54,  60,  66,  72,
                                                 78, 84, 91, 98, 105, 112, 119, 127, 135, 143, 151, 159, 167, 176};
const uint16_t kDashStrip1024[kDashStripSteps] = {7,   14,  21,  28,  36,  44,  52,  60,  69,  77,
                                                  87,  96,  105, 114, 124, 135, 145, 157, 168, 180,
                                                  191, 203, 215, 228, 241, 254, 268, 282};

namespace {

// 1 digital, 0 analogue, by car class 0-13.
constexpr int8_t kClassStyle[14] = {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0};

// Indexed by DashTexture, so the order must follow that enum: MPH badge, KPH badge, digital strip,
// dial.
constexpr const char* kTextureNames[kDashTextureCount] = {
    "\\NEWIMAGE\\INTERIOR\\MPH.TGA", "\\NEWIMAGE\\INTERIOR\\KPH.TGA", "\\NEWIMAGE\\OSD\\DIGITAL\\REVDIGITAL.TGA",
    "\\NEWIMAGE\\INTERIOR\\REV_640.TGA"};

// A 0.6 / 0.4 blend of the new and the old value, each product in 64 bits.
int32_t Smooth(int32_t next, int32_t old) {
  // The weights are 39321 and 26214 of 65536. A step from 0 to 65536 reads 39321 after one call
  // and 55049 after two.
  return static_cast<int32_t>((static_cast<int64_t>(next) * 39321) >> 16) +
         static_cast<int32_t>((static_cast<int64_t>(old) * 26214) >> 16);
}

// base + up to span, from one draw of the game generator through single precision.
int32_t Flutter(int32_t base, int32_t span) {
  const float unit = static_cast<float>(Util_Random()) * (1.0f / 32767.0f);
  const auto r = static_cast<int64_t>(std::lrint(static_cast<double>(unit * 65536.0f)));
  return base + static_cast<int32_t>((r * span) >> 16);
}

bool Layout1024() {
  if (GameInfo_GetScreenWidth() < 1024) return false;
  return gsRenderImports.textureWidthFits(1024) && gsRenderImports.textureHeightFits(1024);
}

}  // namespace

void Dash_SetLayout(int layout1024) {
  gsDash.layout1024 = layout1024 ? 1 : 0;
  gsDash.strip = layout1024 ? kDashStrip1024 : kDashStrip640;
  if (layout1024) {
    gsDash.unlitSource = {0, 0, 293, 197};
    // The lit picture starts on the last row of the unlit one: 196 against a height of 197.
    // Dash_DrawDigital takes this y plus one as the strip's height, so the two rectangles must
    // change together.
    gsDash.litSource = {0, 196, 293, 197};
    gsDash.dialSize = 244;
  } else {
    gsDash.unlitSource = {0, 0, 181, 123};
    gsDash.litSource = {0, 122, 181, 123};
    gsDash.dialSize = 150;
  }
}

void Dash_LoadTextures() {
  for (int i = 0; i < kDashTextureCount; ++i) {
    char path[300];
    std::snprintf(path, sizeof path, "%s%s", Config_GetTexturesDir(), kTextureNames[i]);
    // An archive without the picture leaves it undrawn rather than stopping the race.
    gsDash.textures[i] = Hud_LoadArchiveTexture(Race_GetResolutionArchive(), path);
  }
  Dash_SetLayout(Layout1024());
}

void Dash_InitStyles() {
  const int players = GameInfo_GetPlayerCount();
  for (int i = 0; i < players && i < 4; ++i) {
    if (Session_IsSplitScreenRace()) {
      gsDash.style[i] = 1;
      gsDash.compact = 1;
      continue;
    }
    gsDash.compact = 0;
    const int option = GameInfo_GetDashboardStyle();
    // Option 0 lets the car decide, 1 forces digital and any other value analogue. Class 6 gives
    // analogue; a class outside 0-13 gives digital.
    if (option == 0) {
      const int carClass = Car_GetClass(PlayerSlot_GetCar(i));
      gsDash.style[i] = carClass >= 0 && carClass < 14 ? kClassStyle[carClass] : 1;
    } else {
      gsDash.style[i] = option == 1 ? 1 : 0;
    }
  }
}

void Dash_Reset() {
  for (DashPlayerState& p : gaDashPlayers) {
    // -1 makes the next Dash_Update place the indicator on its gear at once instead of sliding
    // there.
    p.indicator = -1;
    p.speed = p.rev = p.previousRev = p.gearIndex = p.stationarySteps = p.previousIndicator = 0;
  }
  Dash_InitStyles();
  Dash_SetLayout(Layout1024());
}

void Dash_ResetGearIndicators() {
  for (DashPlayerState& p : gaDashPlayers) {
    p.indicator = -1;
    p.stationarySteps = 0;
  }
}

void Dash_Update(int player) {
  if (player < 0 || player >= kDashPlayers || player >= Car_GetStateCount()) return;
  DashPlayerState& p = gaDashPlayers[player];
  const CarState* car = Car_Get(player);
  if (!car) return;
  if (p.flash > 0) --p.flash;
  // Kept before the smoothing below, because Dash_Interpolate blends from this value to the new
  // one.
  p.previousRev = p.rev;
  const int raw = car->gear;
  p.speed = Smooth(Car_GetWheelSpeed(car, 0, GameInfo_GetImperialUnits() ? 0 : 1), p.speed);
  // A car without a maximum engine speed shows no revs instead of dividing by zero.
  const int32_t f = car->maxEngineSpeed > 0
                        ? static_cast<int32_t>((static_cast<int64_t>(car->engineSpeedShown) << 16) / car->maxEngineSpeed)
                        : 0;
  p.rev = Smooth(f, p.rev);
  // Below one unit of speed the steps are counted; from the seventh on, revs of at most 7863 (12
  // percent) are replaced by a random 5898 to 7864.
  if (p.speed >= kFxOne) {
    p.stationarySteps = 0;
  } else if (p.stationarySteps >= 6) {
    if (p.rev <= 7863) p.rev = Flutter(5898, 1966);
  } else {
    ++p.stationarySteps;
  }
  // A floor that holds at any speed: revs of 8 percent or less become a random 4587 to 5242, so an
  // engine at zero still shows at least 7 percent.
  if (p.rev <= 5241) p.rev = Flutter(4587, 655);
  if (p.speed < 0) p.speed = -p.speed;
  // Gear 7 is reverse; anything outside the gearbox shows neutral.
  int index = raw == 7 ? 0 : raw + 1;
  if (index < 0 || index > 7) index = 1;
  p.gearIndex = index;
  const int virtualScreen = !UiScale_IsHudActive() && UiScale_BeginVirtualScreen();
  const int64_t h = Hud_GetScreenHeight();
  if (virtualScreen) UiScale_EndVirtualScreen();
  // Each gear sits 2785/65536 of the height above the one before. At a height of 480, reverse is
  // at 356, neutral at 336 and first at 316.
  const auto target = static_cast<int32_t>((h * (48742 - 2785 * index)) >> 16);
  if (p.indicator == -1) p.indicator = target;
  p.previousIndicator = p.indicator;
  // At a height of 480 the indicator moves at most 5 pixels a step, so neutral to first takes four
  // steps.
  const auto stepMax = static_cast<int32_t>((h * 727) >> 16);
  if (p.indicator < target) {
    p.indicator = p.indicator + stepMax < target ? p.indicator + stepMax : target;
  } else if (p.indicator > target) {
    p.indicator = p.indicator - stepMax > target ? p.indicator - stepMax : target;
  }
  if (p.gearIndex != p.lastGearIndex) {
    // A gear change during a running flash does not restart it.
    if (p.flash == 0) p.flash = 6;
    p.lastGearIndex = p.gearIndex;
  }
}

void Dash_Interpolate(int32_t fraction) {
  const int players = Session_GetLocalRacerCount();
  for (int i = 0; i < players && i < kDashPlayers; ++i) {
    DashPlayerState& p = gaDashPlayers[i];
    // A fraction of 0 gives the previous step's revs and kFxOne the latest.
    p.drawnRev = static_cast<int32_t>((static_cast<int64_t>(p.previousRev) * (kFxOne - fraction)) >> 16) +
                 static_cast<int32_t>((static_cast<int64_t>(p.rev) * fraction) >> 16);
  }
}
