// The boot machine's render handlers: each draws one frame of the front-end scene with
// its own 2D items (logo, legal pages, title, rally intro) and presents it.
#include <cstring>

#include "top/boot.h"
#include "core/sequence.h"
#include "top/game.h"
#include "top/boot.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "core/fxround.h"
#include "frontend/frontend.h"
#include "gfx/device/device.h"
#include "host/host.h"
#include "render/render.h"
#include "ui/screens.h"
#include "ui/ui.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;  // RGBA
constexpr uint32_t kOpaqueBlack = 0x000000FFu;
constexpr int kSpriteFlags = 8;

// From the 640 by 480 layout to the space 2D positions are in now: the same inside menu
// scaling, the display's pixels outside it.
int ScaleX(int x) {
  int width = 640;
  UiScale_GetScreenSize(&width, nullptr);
  return x * width / 640;
}
int ScaleY(int y) {
  int height = 480;
  UiScale_GetScreenSize(nullptr, &height);
  return y * height / 480;
}

// At the texture's own size, white, layer 1, no rotation.
int QueueTexture(const TextureSurface* texture, int x, int y) {
  if (!texture) return 0;
  const Draw2DRect source{0, 0, texture->width, texture->height};
  const Draw2DRect dest{x, y, texture->width, texture->height};
  Draw2D_QueueSprite(&source, &dest, texture, 1, 0, nullptr, nullptr, kWhite, kSpriteFlags);
  return texture->width;
}

void QueueCentred(const TextureSurface* texture, int cx, int cy) {
  if (!texture) return;
  QueueTexture(texture, cx - texture->width / 2, cy - texture->height / 2);
}

void PlaceCamera() {
  const FxVector position{0, 0, -20 * 0x10000};
  const int16_t angles[3] = {0, 0, 0};
  Scene_SetNodePose(FrontEnd_GetSceneCamera(), &position, angles);
}

// One frame of the front-end scene around the handler's own 2D items.
void DrawSceneFrame(void (*ownItems)()) {
  Device_SetProjection(0x25645, 0x4326E, 0xFA0000, 0x10000);
  Device_ClearTarget();
  Device_ClearDepth();
  if (ownItems) ownItems();
  SceneNode* root = FrontEnd_GetSceneRoot();
  SceneNode* camera = FrontEnd_GetSceneCamera();
  if (root && camera) Scene_PrepareForDraw(root, camera, 0);
  if (gpDisplaySettings->flags & kDisplayShowFps)
    Font_DrawText(0, Util_FormatStatic("FPS: %.2f", Render_GetFps()), 0, 0, kWhite, 9);
  const int16_t view[4] = {0, 0, static_cast<int16_t>(gpDisplaySettings->width),
                           static_cast<int16_t>(gpDisplaySettings->height)};
  Render_DrawView(camera, view, 0, 1);
  Device_EndFrame();
}

// The pictures keep their own size in real pixels; only where they sit follows the screen.
void LegalScreen1Items() {
  QueueTexture(FrontEnd_GetLogoTexture(), ScaleX(43), ScaleY(202));
  int x = ScaleX(43);
  const int y = ScaleY(260);
  for (int i = 0; i < FrontEnd_GetLegalPageCount(); ++i) x += QueueTexture(FrontEnd_GetLegalTexture(i), x, y);
}

void LegalScreen2Items() {
  QueueCentred(FrontEnd_GetMovieLogoTexture(), 320, 240);
  const char* notice = GameInfo_GetRegion() == 3 ? "Filmy zapisano w licencjonowanym formacie wideo."
                                                 : "Movies are stored in a licensed video format.";
  Font_DrawText(0, notice, 320, 350, kOpaqueBlack, 10);
}

void TitleItems() {
  QueueTexture(FrontEnd_GetLogoTexture(), 43, 202);
}

void FrontEndItems() {
  PlaceCamera();
  Screens_Draw(Game_GetBootMachine(), 0);
}

void RallyIntroItems() {
  PlaceCamera();
  const int middle = ScaleY(240);
  const int x = Game_DrawFadingText(30, middle, Text_Get(445), 0);
  char name[128];
  std::strncpy(name, Text_Get(39 + Session_GetRally()), sizeof name - 1);
  name[sizeof name - 1] = '\0';
  Text_ToFontLower(name);
  Game_DrawFadingText(x, middle, name, 1);
}

}  // namespace

int Game_FadingTextBrightness(uint32_t t) {
  if (t < 2501) return 255;
  if (t > 4000) return 0;
  const float scaled = Fx_SingleMul(static_cast<double>(t - 2500), 255.0);
  const float fraction = Fx_SingleMul(scaled, static_cast<double>(static_cast<float>(1.0 / 1500.0)));
  return 255 - static_cast<int>(Fx_RoundToInt(fraction));
}

int Game_DrawFadingText(int x, int y, const char* text, int noBar) {
  const uint32_t since = static_cast<uint32_t>(Host_GetTicks()) - GameInfo_GetIdleMark();
  const uint32_t b = static_cast<uint32_t>(Game_FadingTextBrightness(since));
  const uint32_t colour = b << 24 | b << 16 | b << 8 | 0xFFu;
  Font_DrawText(2, text, x, y, colour, 17);
  if (noBar) return x;
  x += Font_MeasureLine(2, text) + ScaleX(10);
  const Draw2DRect bar{x, ScaleY(200), 2, ScaleY(60)};
  Draw2D_QueueRect(0, &bar, colour, 1);
  return x + ScaleX(10);
}

// The first legal screen is laid out in real screen pixels.
void Game_LegalScreen1Draw(SequenceMachine*, int) {
  UiScale_SuspendMenu();
  DrawSceneFrame(LegalScreen1Items);
  UiScale_ResumeMenu();
}

void Game_LegalScreen2Draw(SequenceMachine*, int) {
  Device_SetClearColour(1, 255, 255, 255);
  DrawSceneFrame(LegalScreen2Items);
}

void Game_TitleDraw(SequenceMachine*, int) {
  Device_SetClearColour(1, 156, 180, 172);
  DrawSceneFrame(TitleItems);
}
void Game_FrontEndDraw(SequenceMachine*, int) { DrawSceneFrame(FrontEndItems); }

void Game_RallyMovieDraw(SequenceMachine*, int) {
  if (!FrontEnd_IsRallyMovieShown()) return;
  Device_SetClearColour(1, 0, 0, 0);
  DrawSceneFrame(RallyIntroItems);
}
