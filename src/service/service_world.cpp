// The service park's scene: root, fixed camera, one light, the projection of the
// top-left two thirds of the screen, and the park's three archives.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "frontend/frontend.h"
#include "gfx/device/device.h"
#include "host/clock.h"
#include "host/install.h"
#include "host/log.h"
#include "host/util.h"
#include "render/render.h"
#include "service/service_internal.h"
#include "service/service_panels.h"
#include "ui/ui.h"

// Builds the park's scene and loads what it is drawn from, then projects and draws it each frame.
// Entering the service creates the world first, because the fonts and texts loaded afterwards are
// looked up in its archives. The scene, the archives and the text table each push their own
// release on the cleanup stack, which leaving the service unwinds to the depth noted on entry.
// Drawing relies on the root and camera pointers, which are null outside that span.
SceneNode* gpServiceRoot;
SceneNode* gpServiceCamera;
ServiceArchives gsServiceArchives;

namespace {

// Indexed by the rally number, 0 to 7, and used as the start of the day archive's name, so the
// order must not change.
constexpr const char* kRallyCodes[8] = {"FIN", "GRE", "FRA", "SWE", "AUS", "KEN", "ITA", "UK"};

// Clearing both pointers matters as much as the delete: Service_DrawScene tests them and then
// draws nothing.
int DeleteScene() {
  if (gpServiceRoot) Scene_DeleteNode(gpServiceRoot);
  gpServiceRoot = gpServiceCamera = nullptr;
  return 1;
}

int FreeArchives() {
  for (Archive* a : {&gsServiceArchives.common, &gsServiceArchives.day, &gsServiceArchives.texts}) {
    Util_Free(a->data);
    a->data = nullptr;
    a->size = 0;
    a->loaded = 0;
  }
  return 1;
}

// The region picks the table and the language the entry: region 1 with language 1 gives
// frenchtext. A language outside the table falls back to its first entry, and region 3 ignores the
// language.
const char* TextArchiveName(int region, int language) {
  static constexpr const char* kEurope[5] = {"englishtext", "frenchtext", "spanishtext", "italiantext", "germantext"};
  static constexpr const char* kUsa[3] = {"engusatext", "frenchtext", "spanishtext"};
  switch (region) {
    case 0:
      return language >= 0 && language < 5 ? kEurope[language] : kEurope[0];
    case 1:
      return language >= 0 && language < 3 ? kUsa[language] : kUsa[0];
    case 3:
      return "polishtext";
    default:
      return "englishtext";
  }
}

}  // namespace

void Service_CreateScene() {
  gpServiceRoot = Scene_CreateRoot();
  // The address says nothing to a reader of the log and would give the layout away.
  std::fputs("*** WORLD CREATED ***\n", stdout);
  // Positions are 16.16 fixed point: the camera stands at about (0.14, -0.09, -5.0), the light
  // below at (5, 5, -5).
  const FxVector cameraAt{9175, -5898, -327680};
  const int16_t still[3] = {0, 0, 0};
  gpServiceCamera = Scene_CreateCamera(&cameraAt, still, nullptr, gpServiceRoot);
  if (gpServiceRoot) Scene_TouchNode(gpServiceRoot);
  Scene_SetAmbient(200, 200, 200, 255, 0);
  const FxVector lightAt{5 * 65536, 5 * 65536, -5 * 65536};
  Scene_CreateLight(2, 65536, 65536, 65536, &lightAt, still, gpServiceRoot);
  Service_SetProjection();
  if (gpServiceRoot && gpServiceCamera) Scene_PrepareForDraw(gpServiceRoot, gpServiceCamera, 0);
  Cleanup_Push(DeleteScene);
}

void Service_LoadArchives() {
  // The large set needs both a screen at least 1024 wide and a device that takes 1024 textures; an
  // 800-wide screen gets the 640 set.
  const bool big = GameInfo_GetScreenWidth() >= 1024 && FrontEnd_TextureWidthFits(1024) &&
                   FrontEnd_TextureHeightFits(1024);
  const int r = big ? 1024 : 640;
  const char* rep = Config_GetSetupRepDir();
  char path[400];
  std::snprintf(path, sizeof path, "%s\\%d\\Common.bfl", rep, r);
  Archive_Load(&gsServiceArchives.common, path);
  int rally = Session_GetRally();
  // Keeps the index inside the eight codes; an unknown rally shows the first one's park.
  if (rally < 0 || rally > 7) rally = 0;
  // Four stages make a day: stages 0-3 are day 1, and stage 5 gives 5 / 4 + 1 = 2. With rally 3
  // and compressed textures the file is SWEDay2C.bfl.
  const int day = Session_GetStage() / 4 + 1;
  std::snprintf(path, sizeof path, FrontEnd_HasCompressedTextures() ? "%s\\%d\\%sDay%dC.bfl" : "%s\\%d\\%sDay%d.bfl",
                rep, r, kRallyCodes[rally], day);
  Archive_Load(&gsServiceArchives.day, path);
  // The three parts are joined without separators, so the directory and the region folder must
  // bring their own.
  std::snprintf(path, sizeof path, "%s%s%s.bfl", Config_GetCountryDir(), GameInfo_GetRegionFolder(),
                TextArchiveName(GameInfo_GetRegion(), GameInfo_GetLanguage()));
  Archive_Load(&gsServiceArchives.texts, path);
  Cleanup_Push(FreeArchives);
}

void Service_CreateWorld() {
  Device_SetClearColour(0, 141, 151, 159);
  Font_SetLayer(1);
  // Must be read before the first push below, or the unwind on leaving would stop short and keep
  // the scene or archives.
  gsServiceState.entryCleanupDepth = Cleanup_GetDepth();
  Service_CreateScene();
  Service_LoadArchives();
  RallyMap_Load();
  RallyMap_InitSections(RallyMap_GetSectionCount(), static_cast<int32_t>(Host_GetGameClock()));
  Service_BuildForecastList();
  Render_InitSpriteBatch();
  Render_SetDefaultCullMode(3);
  char path[400];
  std::snprintf(path, sizeof path, "%s\\textures\\environment\\environment.tga", Config_GetSetupRepDir());
  Render_SetSecondStage(GameInfo_IsCheatOn(15) ? 0 : 1);
  // Takes the common archive, so it has to come after Service_LoadArchives.
  Texture_LoadEnvironmentMap(path, 0, &gsServiceArchives.common, GameInfo_IsCheatOn(16) ? 128 : 64);
}

void Service_SetProjection() {
  const float w = static_cast<float>(gpDisplaySettings->width > 0 ? gpDisplaySettings->width : 640);
  // Scales the horizontal value by height over width, so the picture keeps its shape: 640x480 and
  // 1024x768 both give 199032, and a wider screen gives less. The width falls back to 640 above so
  // that this never divides by zero.
  const float product = static_cast<float>(gpDisplaySettings->height) * 265376.0f;
  const auto x = static_cast<int32_t>(std::lrint(static_cast<float>(product / w)));
  Device_SetProjection(x, 275054, 250 * 65536, 65536);
}

void Service_ProjectPoint(int32_t out[2], const FxVector* p) {
  Math_ProjectPoint(out, p, gpServiceCamera);
  // 43690 / 65536 is just under two thirds, matching the reduced view in Service_DrawScene: 640
  // becomes 426. The product is taken in 64 bits because it can outgrow 32.
  out[0] = static_cast<int32_t>((static_cast<int64_t>(out[0]) * 43690) >> 16);
  out[1] = static_cast<int32_t>((static_cast<int64_t>(out[1]) * 43690) >> 16);
}

void Service_DrawScene(int drawWorld) {
  if (!gpServiceRoot || !gpServiceCamera) return;
  Scene_PrepareForDraw(gpServiceRoot, gpServiceCamera, 0);
  // Keep these two thirds in step with Service_ProjectPoint, or points projected there drift away
  // from the drawn scene.
  const int16_t view[4] = {0, 0, static_cast<int16_t>(gpDisplaySettings->width * 2 / 3),
                           static_cast<int16_t>(gpDisplaySettings->height * 2 / 3)};
  Render_DrawView(gpServiceCamera, view, 0, drawWorld);
}

// ---- The service's own fonts and texts ----

void Service_LoadFonts() {
  static constexpr const char* kFonts[4] = {"general\\hel_15pt", "general\\hel_12pt", "general\\dot",
                                            "general\\handel"};
  if (Font_CreateTable(4) == -1) return;
  // The index is also the font's slot in the table, so reordering the names changes which font
  // each slot holds.
  for (int i = 0; i < 4; ++i) {
    // A font the archive lacks stays unloaded: its texts are not drawn.
    char path[300];
    std::snprintf(path, sizeof path, "%s\\%s.pcf", Config_GetFontsDir(), kFonts[i]);
    uint8_t found = 0;
    uint32_t size = 0;
    // Only a probe: the data found is not used, and Font_Load is given the short name rather than
    // this path.
    if (Archive_Find(&gsServiceArchives.common, path, &found, &size, 0))
      Font_Load(kFonts[i], &gsServiceArchives.common, i);
    else
      Log_Print("service: the font %s is missing", kFonts[i]);
  }
}

namespace {

// Follows the same region and language rules as TextArchiveName and must stay in step with it:
// region 1, language 0 looks for sengusa.txt inside engusatext.bfl.
const char* ServiceTextName(int region, int language) {
  static constexpr const char* kEurope[5] = {"senglish", "sfrench", "sspanish", "sitalian", "sgerman"};
  static constexpr const char* kUsa[3] = {"sengusa", "sfrench", "sspanish"};
  switch (region) {
    case 0: return language >= 0 && language < 5 ? kEurope[language] : kEurope[0];
    case 1: return language >= 0 && language < 3 ? kUsa[language] : kUsa[0];
    case 3: return "spolish";
    default: return "senglish";
  }
}

}  // namespace

// The text lies inside the texts archive, which is released on its own: only the table goes.
int Service_FreeTexts() { return Text_FreeTable(); }

void Service_LoadTexts() {
  char path[64];
  std::snprintf(path, sizeof path, "%s.txt", ServiceTextName(GameInfo_GetRegion(), GameInfo_GetLanguage()));
  uint8_t found = 0;
  uint32_t size = 0;
  uint8_t* text = Archive_Find(&gsServiceArchives.texts, path, &found, &size, 0);
  if (!text) Log_Print("service: the text file %s is missing", path);
  uint8_t* const buffers[1] = {text};
  // A missing file goes in as a null buffer of size 0, whatever the search left in size.
  const uint32_t sizes[1] = {text ? size : 0};
  // The release is pushed only for a table that was built.
  if (Text_BuildTable(1, kServiceTextCount, buffers, sizes)) Cleanup_Push(Service_FreeTexts);
}
