// The stage map at the bottom left of a view: the route fitted into the map picture
// (its longer axis over the middle 64 %), a marker per car and the local players'
// numbers.
#include <cstdio>
#include <cstring>

#include "car/car.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "fx/fx.h"
#include "gfx/device/device.h"
#include "hud/hud.h"
#include "host/archive.h"
#include "host/install.h"
#include "hud/hud_internal.h"
#include "net/link/net_link.h"
#include "race/race.h"
#include "race/route.h"
#include "render/render.h"
#include "ui/ui.h"

// Turns route points into pixels on a small map and queues the picture, markers and numbers there.
// Hud_LoadTextures picks the pictures for the game mode; StageMap_Init measures the route and
// leaves its centre and scale in gsStageMapFrame. StageMap_Draw works out the map's rectangle for
// a view and passes route points through StageMap_PointToScreen, which reads that frame.
// StageMap_Init therefore has to run after the route is in place and before the map is drawn. Null
// pictures are allowed: the map picture is then left out and markers become plain rectangles.
StageMapFrame gsStageMapFrame{};
const TextureSurface* gpStageMapImage = nullptr;
const TextureSurface* gpStageMapMarker = nullptr;

namespace {

constexpr uint32_t kMarkerColours[8] = {
    HudRgba(26, 59, 164, 255),  HudRgba(178, 15, 15, 255), HudRgba(44, 111, 21, 255), HudRgba(108, 35, 134, 255),
    HudRgba(180, 4, 121, 255),  HudRgba(189, 87, 3, 255),  HudRgba(255, 234, 0, 255), HudRgba(255, 141, 0, 255),
};

// k is a fraction of 65536: Scale(640, 1841) gives 17. The product is taken in 32 bits, so with
// the 59965 used below size has to stay under 71625.
int32_t Scale(int32_t size, uint32_t k) { return static_cast<int32_t>(static_cast<uint32_t>(size) * k >> 16); }

void PointOfRoute(int index, int mx, int my, int mw, int mh, int* sx, int* sy) {
  FxVector p{};
  Race_GetRoutePoint(index, &p);
  StageMap_PointToScreen(p.x, p.z, mx, my, mw, mh, sx, sy);
}

Draw2DRect WholeSource(const TextureSurface* t) { return {0, 0, t->width - 1, t->height - 1}; }

}  // namespace

// Only from the archive: a missing map picture leaves the map bare instead of ending the
// game with the missing-file box.
TextureSurface* Hud_LoadArchiveTexture(Archive* archive, const char* path) {
  char name[300];
  std::snprintf(name, sizeof name, "%s", path);
  char* dot = std::strrchr(name, '.');
  if (!archive || !dot) return nullptr;
  uint8_t found = 0;
  uint32_t size = 0;
  bool present = false;
  // Either extension counts as present, whichever one the path names: a path ending in cha01.tga
  // is also found as cha01.dds. The load then gets the caller's own path, not the rewritten name.
  for (const char* ext : {".dds", ".tga"}) {
    std::snprintf(dot, sizeof name - static_cast<size_t>(dot - name), "%s", ext);
    present = present || Archive_Find(archive, name, &found, &size, 0) != nullptr;
  }
  return present ? Texture_Load(archive, path, nullptr, nullptr, 0, 0) : nullptr;
}

void Hud_LoadTextures() {
  // The race scene's light glows come first: the effects' set-up at the race start
  // takes its entries from them.
  Fx_AllocLightGlows();
  Dash_LoadTextures();
  Dash_Reset();
  Hud_ResetCarFades();
  // Cleared before the mode checks, since the early returns below would otherwise leave older
  // pointers in place for the drawing.
  gpStageMapImage = gpStageMapMarker = nullptr;
  gpNetMarkA = gpNetMarkB = nullptr;
  const int mode = GameInfo_GetGameMode();
  const bool superSpecial = Session_IsSuperSpecialStage() != 0;
  char path[300];
  if (mode == 8 || mode == 9) {
    std::snprintf(path, sizeof path, "%s\\NEWIMAGE\\osd\\chall\\netblob.tga", Config_GetTexturesDir());
    gpNetMarkA = Hud_LoadArchiveTexture(Race_GetResolutionArchive(), path);
    std::snprintf(path, sizeof path, "%s\\NEWIMAGE\\osd\\chall\\netblobr.tga", Config_GetTexturesDir());
    gpNetMarkB = Hud_LoadArchiveTexture(Race_GetResolutionArchive(), path);
  }
  if (!((mode >= 4 && mode <= 7) || mode == 11 || mode == 12 || superSpecial)) return;
  std::snprintf(path, sizeof path, "%s\\NEWIMAGE\\osd\\chall\\chalblob.tga", Config_GetTexturesDir());
  gpStageMapMarker = Hud_LoadArchiveTexture(Race_GetResolutionArchive(), path);
  if (mode == 4 || superSpecial) {
    // The stage's base path ends in the two-letter detail suffix.
    std::snprintf(path, sizeof path, "%s", Stage_GetBasePath());
    const size_t n = std::strlen(path);
    // Too short to hold the suffix: n - 2 would wrap round and the write would land outside path.
    // The marker stays loaded and the map has no picture.
    if (n < 2) return;
    std::snprintf(path + n - 2, sizeof path - (n - 2), ".DDS");
  } else {
    // Three pictures to a group, counted from 1: group 2, number 1 gives 2 * 3 + 1 + 1 = 8, so
    // cha08.tga.
    std::snprintf(path, sizeof path, "%s\\chall\\cha%.2d.tga", Config_GetTracksDir(),
                  Session_GetChallengeGroup() * 3 + Session_GetChallengeNumber() + 1);
  }
  gpStageMapImage = Hud_LoadArchiveTexture(Stage_GetTextureArchive(), path);
}

void StageMap_Init() {
  // The bounds start inside out so that the first point replaces all four.
  int32_t minX = 2097152000, maxX = -2097152000, minZ = 2097152000, maxZ = -2097152000;
  const int n = Race_GetRoutePointCount();
  for (int i = 0; i < n; ++i) {
    FxVector p{};
    Race_GetRoutePoint(i, &p);
    if (p.x < minX) minX = p.x;
    if (p.x > maxX) maxX = p.x;
    if (p.z < minZ) minZ = p.z;
    if (p.z > maxZ) maxZ = p.z;
  }
  if (n == 0) minX = maxX = minZ = maxZ = 0;
  const uint32_t ex = static_cast<uint32_t>(maxX - minX), ez = static_cast<uint32_t>(maxZ - minZ);
  // One scale from the longer axis serves both, so the shorter one is not stretched to fill. The
  // dividend is about 0.64 of 2^32, and the division drops the fraction: an extent of 65536000
  // gives 41 instead of 41.9, and the route then covers about 62.6 % of the picture.
  const uint32_t extent = ex > ez ? ex : ez;
  // A single point has no extent: it is drawn at the centre.
  gsStageMapFrame.scale = extent ? 2748776448u / extent : 0;
  // Summed in 64 bits because two large coordinates of the same sign can overflow 32.
  gsStageMapFrame.centreX = static_cast<int32_t>((static_cast<int64_t>(minX) + maxX) / 2);
  gsStageMapFrame.centreZ = static_cast<int32_t>((static_cast<int64_t>(minZ) + maxZ) / 2);
}

void StageMap_PointToScreen(int32_t x, int32_t z, int mx, int my, int mw, int mh, int* sx, int* sy) {
  const StageMapFrame& f = gsStageMapFrame;
  // After the shift by 32 this is 32768, half of 65536, so the route's centre lands in the middle.
  // The ends of the longer axis come to about 0.18 and 0.82 of the picture.
  const int64_t half = int64_t{1} << 47;
  const int64_t scale = static_cast<int64_t>(f.scale);
  const uint32_t tx = static_cast<uint32_t>(((static_cast<int64_t>(x) - f.centreX) * scale * 65536 + half) >> 32);
  // The subtraction is turned round compared with x: a larger z is drawn higher up.
  const uint32_t tz = static_cast<uint32_t>(((static_cast<int64_t>(f.centreZ) - z) * scale * 65536 + half) >> 32);
  // Pixels in 16.16: with mx = 17, mw = 127 and tx = 32768 the sum is 80.5, which the last shift
  // cuts to 80.
  const uint32_t px = (static_cast<uint32_t>(mw * 65536) * static_cast<uint64_t>(tx) >> 16) + static_cast<uint32_t>(mx * 65536);
  const uint32_t py = (static_cast<uint32_t>(mh * 65536) * static_cast<uint64_t>(tz) >> 16) + static_cast<uint32_t>(my * 65536);
  *sx = static_cast<int32_t>(px) >> 16;
  *sy = static_cast<int32_t>(py) >> 16;
}

void StageMap_Draw(int player, const ViewRect* rect) {
  (void)player;
  if (!rect || Hud_IsTopAndBottom()) return;
  const int32_t w = Hud_GetScreenWidth(), h = Hud_GetScreenHeight();
  // Without its picture the map keeps the picture's usual place and size.
  int mw = 127 * w / 640, mh = 127 * h / 480;
  if (gpStageMapImage) {
    mw = (gpStageMapImage->width - 1) * w / 640;
    mh = (gpStageMapImage->height - 1) * h / 480;
  }
  // The view moves the map only sideways; its height comes from the whole screen. At 640 by 480
  // with a 127-pixel map, a view at x = 0 gives mx = 17 and my = 439 - 127 = 312.
  const int mx = rect->x + Scale(w, 1841), my = Scale(h, 59965) - mh;
  if (gpStageMapImage) {
    const Draw2DRect source = WholeSource(gpStageMapImage), dest{mx, my, mw, mh};
    Draw2D_QueueSprite(&source, &dest, gpStageMapImage, 2, 0, nullptr, nullptr, 0xFFFFFFFFu, 8);
  }
  const int mode = GameInfo_GetGameMode();
  const bool netMarkers =
      GameInfo_IsNetworkGame() && (mode == 11 || mode == 12 || (Session_IsSuperSpecialStage() && mode != 10));
  if (netMarkers) {
    // Every network player where the roster last heard of it; this machine's from its
    // own timing record.
    const int nw = w * 10 / 640, nh = h * 10 / 480;
    for (int row = 0; row < 8; ++row) {
      const int slot = Roster_GetStandingSlot(row);
      // -1 is a row without a player; -2 stands for this machine's own player, who has no roster
      // slot to look up.
      if (slot == -1) continue;
      uint32_t id;
      int point;
      if (slot == -2) {
        id = NetGame_GetLocalPlayerId();
        point = RaceClock_GetRoutePoint(0);
      } else {
        id = Roster_GetPlayerId(slot);
        point = Roster_GetProgressById(id);
      }
      int x = 0, y = 0;
      PointOfRoute(RaceClock_NextRoutePoint(point), mx, my, mw, mh, &x, &y);
      // Half the marker's size is taken off to centre it on the point: at a width of 1280 it is 20
      // wide and starts 10 to the left.
      const Draw2DRect dest{x - w * 5 / 640, y - h * 5 / 480, nw, nh};
      const uint32_t colour = Hud_NetPlayerColour(id);
      if (gpStageMapMarker) {
        const Draw2DRect source = WholeSource(gpStageMapMarker);
        Draw2D_QueueSprite(&source, &dest, gpStageMapMarker, 2, 0, nullptr, nullptr, colour, 8);
      } else {
        Draw2D_QueueRect(0, &dest, colour, 2);
      }
    }
  }
  const int sw = w * 12 / 640, sh = h * 12 / 480;
  // Starting at -1 skips this loop when the network markers were drawn, so no car is marked twice.
  // Otherwise it counts down, which queues car 0 last.
  for (int car = netMarkers ? -1 : Car_GetActiveCount() - 1; car >= 0; --car) {
    CarState* state = Car_Get(car);
    if (!state) continue;
    int x = 0, y = 0;
    // The marker sits on the nearest route point, not at the car's own position, so it stays on
    // the route even when the car leaves it.
    PointOfRoute(Stage_GetCarNearestRoutePoint(state), mx, my, mw, mh, &x, &y);
    const Draw2DRect dest{x - w * 6 / 640, y - h * 6 / 480, sw, sh};
    if (gpStageMapMarker) {
      const Draw2DRect source = WholeSource(gpStageMapMarker);
      // The mask keeps the index inside the eight colours; car 8 would share car 0's.
      Draw2D_QueueSprite(&source, &dest, gpStageMapMarker, 2, 0, nullptr, nullptr, kMarkerColours[car & 7], 8);
    } else {
      Draw2D_QueueRect(0, &dest, kMarkerColours[car & 7], 2);
    }
  }
  for (int i = 0; i < Session_GetLocalRacerCount() && i < kHudPlayers; ++i) {
    const CarTiming* t = RaceClock_GetTiming(i);
    int x = 0, y = 0;
    // A racer without a timing record is placed as if at route point 0. The number's 7-pixel drop
    // below the point does not scale with the screen.
    PointOfRoute(RaceClock_NextRoutePoint(t ? t->routePoint : 0), mx, my, mw, mh, &x, &y);
    char text[16];
    std::snprintf(text, sizeof text, "%d", i + 1);
    Font_DrawText(0, text, x, y + 7, 0xFFFFFFFFu, 0x12);
  }
}
