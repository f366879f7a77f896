// The pictures every front-end screen may draw (list arrows, matrix cells, medals, rally
// banners and flags, car pictures and liveries, trail dots) and the stage dot maps.
// Each entry of the front end loads them again; a picture that is not in its archive
// stays null and the screens draw nothing for it.
#include <algorithm>
#include <iterator>
#include <cstdio>
#include <cstring>

#include "core/cleanup.h"
#include "frontend/frontend.h"
#include "frontend/frontend_internal.h"
#include "host/archive.h"
#include "host/install.h"
#include "host/log.h"
#include "render/render.h"

namespace {

constexpr int kRallies = 8;
constexpr int kLiveries = 3;
constexpr int kDots = 4;
constexpr int kMenuTextures = 5;

struct Pictures {
  TextureSurface* arrows[2];
  TextureSurface* rally[2 * kRallies];  // banners 0-7, small flags 8-15
  TextureSurface* menu[kMenuTextures];  // large cell, bronze, silver, gold, small cell
  TextureSurface* carFront[kFrontEndCarIds];
  TextureSurface* carBack[kFrontEndCarIds];
  TextureSurface* liveries[kLiveries];
  TextureSurface* dots[kDots];
  const uint8_t* stages[kStagePictureRows][kStagePicturesPerRow];
};
Pictures gsPictures{};

const char* CdPath() { return Config_GetCdPath() ? Config_GetCdPath() : "."; }

}  // namespace

// Only what the archive holds (".dds" before ".tga" under the path's base name): the
// loader's fall-back to a loose file would stop the boot for a missing picture.
TextureSurface* FrontEnd_LoadArchivePicture(Archive* archive, const char* path) {
  char entry[128];
  Archive_BaseName(path, entry, sizeof entry);
  char* dot = std::strrchr(entry, '.');
  const size_t stem = dot ? static_cast<size_t>(dot - entry) : std::strlen(entry);
  for (const char* extension : {".dds", ".tga"}) {
    std::snprintf(entry + stem, sizeof entry - stem, "%s", extension);
    uint8_t found = 0;
    uint32_t size = 0;
    Archive_Find(archive, entry, &found, &size, 0);
    if (found) return Texture_Load(archive, path, nullptr, nullptr, 0, 0);
  }
  return nullptr;
}

namespace {

TextureSurface* LoadFrontEndPicture(const char* folder, const char* name) {
  char path[300];
  std::snprintf(path, sizeof path, "%s\\%s\\%s.tga", CdPath(), folder, name);
  return FrontEnd_LoadArchivePicture(Archive_GetFrontEndRes(), path);
}

// Car ids without art of their own share another's pictures.
constexpr const char* kCarCodes[kFrontEndCarIds] = {"f2000", "f99", "",     "",     "lncer", "",      "",    "",
                                                     "crlla", "sub", "206",  "crdba", "delta", "",      "",    "serra",
                                                     "mini",  "6r4", "strts", "205",  "puma",  "escort"};
constexpr int kCarPictureOwner[kFrontEndCarIds] = {0, 1, 1,  1,  4,  4,  4,  4,  8,  9,  10,
                                                   11, 12, 12, 12, 15, 16, 17, 18, 19, 20, 21};

constexpr const char* kRallyCodes[kRallies] = {"fin", "gre", "fra", "swe", "aus", "ken", "ita", "uk"};
constexpr int kRallyStageCounts[kRallies] = {10, 11, 10, 11, 10, 11, 10, 11};

// The maps point into the common archive, which the same unwind frees.
int ForgetStagePictures() {
  for (auto& row : gsPictures.stages)
    for (const uint8_t*& map : row) map = nullptr;
  return 1;
}

// The pictures go with the front end's textures when its cleanup unwinds: no screen
// drawn afterwards may reach them.
int ForgetSharedPictures() {
  std::fill(std::begin(gsPictures.arrows), std::end(gsPictures.arrows), nullptr);
  std::fill(std::begin(gsPictures.rally), std::end(gsPictures.rally), nullptr);
  std::fill(std::begin(gsPictures.menu), std::end(gsPictures.menu), nullptr);
  return 1;
}

}  // namespace

void FrontEnd_LoadSharedTextures() {
  Cleanup_Push(ForgetSharedPictures);
  gsPictures.arrows[0] = LoadFrontEndPicture("frontend\\Textures", "Ar_640A");
  gsPictures.arrows[1] = LoadFrontEndPicture("frontend\\Textures", "Ar_640D");
  const char* const menu[kMenuTextures] = {"LgMatrix", "tbronze", "tsilver", "tgold", "SmMatrix"};
  for (int i = 0; i < kMenuTextures; ++i) gsPictures.menu[i] = LoadFrontEndPicture("frontend\\Textures", menu[i]);
  const char* const banners[kRallies] = {"Fin", "Gre", "Fra", "Swe", "Aus", "Ken", "Ita", "UK"};
  const char* const flags[kRallies] = {"Finland", "Greece", "France", "Sweden", "Aus", "Kenya", "Italy", "UK"};
  char name[32];
  for (int r = 0; r < kRallies; ++r) {
    std::snprintf(name, sizeof name, "b%s", banners[r]);
    gsPictures.rally[r] = LoadFrontEndPicture("setuprep\\Textures\\banners", name);
    std::snprintf(name, sizeof name, "t%s", flags[r]);
    gsPictures.rally[kRallies + r] = LoadFrontEndPicture("frontend\\Textures\\tinyflags", name);
  }
  FrontEnd_LoadCarPictures();
}

void FrontEnd_LoadCarPictures() {
  char name[32];
  for (int id = 0; id < kFrontEndCarIds; ++id) {
    if (kCarCodes[id][0] == '\0') continue;
    std::snprintf(name, sizeof name, "%sF01", kCarCodes[id]);
    gsPictures.carFront[id] = LoadFrontEndPicture("frontend\\Textures\\cars", name);
    std::snprintf(name, sizeof name, "%sB01", kCarCodes[id]);
    gsPictures.carBack[id] = LoadFrontEndPicture("frontend\\Textures\\cars", name);
  }
  for (int id = 0; id < kFrontEndCarIds; ++id) {
    gsPictures.carFront[id] = gsPictures.carFront[kCarPictureOwner[id]];
    gsPictures.carBack[id] = gsPictures.carBack[kCarPictureOwner[id]];
  }
  for (int i = 0; i < kLiveries; ++i) {
    std::snprintf(name, sizeof name, "livery%d", i + 1);
    gsPictures.liveries[i] = LoadFrontEndPicture("frontend\\Textures\\cars", name);
  }
}

namespace {
int ForgetDots() {
  std::fill(std::begin(gsPictures.dots), std::end(gsPictures.dots), nullptr);
  return 1;
}
}  // namespace

// Forgotten with the front end's textures, as the shared pictures are.
void FrontEnd_LoadDotTextures() {
  Cleanup_Push(ForgetDots);
  char name[16];
  for (int i = 0; i < kDots; ++i) {
    std::snprintf(name, sizeof name, "dot0%d", i);
    gsPictures.dots[i] = LoadFrontEndPicture("frontend\\Textures", name);
  }
}

// A map shorter than its 324 bytes would be read past its end: it counts as missing.
void FrontEnd_FindStagePictures() {
  char name[16];
  for (int row = 0; row < kStagePictureRows; ++row) {
    const int count = row < kRallies ? kRallyStageCounts[row] : 8;
    for (int i = 0; i < kStagePicturesPerRow; ++i) {
      gsPictures.stages[row][i] = nullptr;
      if (i >= count) continue;
      std::snprintf(name, sizeof name, "%s%.2d.dmd", row < kRallies ? kRallyCodes[row] : "cha", i + 1);
      uint8_t found = 0;
      uint32_t size = 0;
      const uint8_t* map = Archive_Find(FrontEnd_GetCommonArchive(), name, &found, &size, 0);
      if (!found) continue;
      if (size < kStageDotMapBytes) {
        Log_Print("game data: the stage map \"%s\" holds %u of its %u bytes", name, size, kStageDotMapBytes);
        continue;
      }
      gsPictures.stages[row][i] = map;
    }
  }
  Cleanup_Push(ForgetStagePictures);
}

TextureSurface* FrontEnd_GetArrowTexture(int slot) { return slot >= 0 && slot < 2 ? gsPictures.arrows[slot] : nullptr; }
TextureSurface* FrontEnd_GetMenuTexture(int slot) {
  return slot >= 0 && slot < kMenuTextures ? gsPictures.menu[slot] : nullptr;
}
TextureSurface* FrontEnd_GetPicture(int slot) {
  if (slot >= 0 && slot < 2 * kRallies) return gsPictures.rally[slot];
  if (slot == 16) return FrontEnd_GetMovieLogoTexture();
  if (slot == 17) return FrontEnd_GetLogoTexture();
  return FrontEnd_GetLegalTexture(slot - 18);
}
TextureSurface* FrontEnd_GetCarPicture(int carId, int back) {
  if (carId < 0 || carId >= kFrontEndCarIds) return nullptr;
  return back ? gsPictures.carBack[carId] : gsPictures.carFront[carId];
}
TextureSurface* FrontEnd_GetLiveryTexture(int slot) {
  return slot >= 0 && slot < kLiveries ? gsPictures.liveries[slot] : nullptr;
}
TextureSurface* FrontEnd_GetDotTexture(int slot) { return slot >= 0 && slot < kDots ? gsPictures.dots[slot] : nullptr; }
const uint8_t* FrontEnd_GetStagePicture(int row, int entry) {
  if (row < 0 || row >= kStagePictureRows || entry < 0 || entry >= kStagePicturesPerRow) return nullptr;
  return gsPictures.stages[row][entry];
}
