// The video options page: HUD and menu size, vertical sync and full screen. These belong
// to the settings file, not the game-info block, so the page writes its keys itself, and
// only those the player changed: a value the page cannot show (a menu size of 0, or one
// above this screen's maximum) stays in the file untouched.
#include <cstdio>

#include "core/config.h"
#include "core/gameinfo.h"
#include "frontend/frontend.h"
#include "frontend/frontend_internal.h"
#include "gfx/device/device.h"
#include "gfx/frontend/gfx_api.h"
#include "host/settings.h"
#include "ui/menu.h"
#include "ui/ui.h"

// The page's own labels: the game's text file has none for these settings. 8-bit text,
// Windows-1252 for the Western languages; the Polish row keeps the game font's byte for
// its one accented letter.
const char* const gaVideoLabels[kVideoLabelLanguages][kVideoLabelCount] = {
    {"Screen", "HUD Size", "Menu Size", "Vertical Sync", "Full Screen"},
    {"\xC9" "cran", "Taille du HUD", "Taille des menus", "Synchro verticale", "Plein \xE9" "cran"},
    {"Pantalla", "Tama\xF1" "o del HUD", "Tama\xF1" "o de los men\xFA" "s", "Sincronizaci\xF3" "n vertical",
     "Pantalla completa"},
    {"Schermo", "Dimensione HUD", "Dimensione menu", "Sincronia verticale", "Schermo intero"},
    {"Bildschirm", "HUD-Gr\xF6\xDF" "e", "Men\xFC" "gr\xF6\xDF" "e", "VSync", "Vollbild"},
    {"Ekran", "Rozmiar HUD", "Rozmiar menu", "Synchronizacja pionowa", "Pe\xB1" "ny ekran"},
};

int FrontEnd_GetLabelLanguage() {
  if (GameInfo_GetRegion() == 3) return 5;
  const int language = Text_GetLanguage();
  return language < 0 || language >= kVideoLabelLanguages ? 0 : language;
}

const char* FrontEnd_GetVideoLabel(int label) {
  if (label < 0 || label >= kVideoLabelCount) return "";
  return gaVideoLabels[FrontEnd_GetLabelLanguage()][label];
}

int VideoOptions_PercentToIndex(int percent) {
  // The nearest 10 % step from 50 %, halves upward, clamped to 50-150 %.
  const int x = percent - 45;
  const int q = x / 10;
  if (x >= 110) return 10;
  return q > 0 ? q : 0;
}

int VideoOptions_MenuScaleSteps() {
  int most = UiScale_GetMaxMenuScale();
  if (most > 150) most = 150;
  if (most < 50) most = 50;
  return (most - 50) / 10;
}

namespace {

enum : int16_t { kHudItem = 0, kMenuItem = 1, kVsyncItem = 2, kFullscreenItem = 3, kDoneItem = 14 };
constexpr int kOptionItems = 4;

// The four indices as the page found them at entry.
uint8_t gaVideoOptionsEntry[kOptionItems];

Menu* Page() { return FrontEnd_GetVideoOptionsMenu(); }

uint8_t IndexOf(int16_t itemId) {
  const MenuItem* item = Menu_FindItem(Page(), itemId);
  return item ? item->optionIndex : 0;
}

void SetTitleLabel(Menu* menu) { menu->userData = const_cast<char*>(FrontEnd_GetVideoLabel(0)); }

void VideoOptionsMenu_Enter(Menu* menu, int) {
  SetTitleLabel(menu);
  if (MenuItem* hud = Menu_FindItem(menu, kHudItem)) {
    hud->optionCount = 11;
    hud->optionIndex = static_cast<uint8_t>(VideoOptions_PercentToIndex(Config_ReadInt("video.hud_scale", 100)));
  }
  if (MenuItem* size = Menu_FindItem(menu, kMenuItem)) {
    const int steps = VideoOptions_MenuScaleSteps();
    int index = VideoOptions_PercentToIndex(Config_ReadInt("video.menu_scale", 100));
    if (index > steps) index = steps;
    size->optionCount = static_cast<uint8_t>(steps + 1);
    size->optionIndex = static_cast<uint8_t>(index);
  }
  if (MenuItem* vsync = Menu_FindItem(menu, kVsyncItem)) vsync->optionIndex = Config_ReadInt("video.vsync", 1) != 0 ? 0 : 1;
  // The window as it is, not the stored key.
  if (MenuItem* full = Menu_FindItem(menu, kFullscreenItem)) full->optionIndex = gpDisplaySettings->fullscreen ? 0 : 1;
  for (int16_t id = 0; id < kOptionItems; ++id) gaVideoOptionsEntry[id] = IndexOf(id);
}

void VideoOptionsMenu_OnDone(Menu*, MenuItem*) {
  auto changed = [](int16_t id) { return IndexOf(id) != gaVideoOptionsEntry[id]; };
  if (changed(kHudItem)) Config_SetInt("video.hud_scale", IndexOf(kHudItem) * 10 + 50);
  if (changed(kMenuItem)) Config_SetInt("video.menu_scale", IndexOf(kMenuItem) * 10 + 50);
  if (changed(kVsyncItem)) Config_SetInt("video.vsync", IndexOf(kVsyncItem) == 0 ? 1 : 0);
  if (changed(kFullscreenItem)) {
    const int flag = IndexOf(kFullscreenItem) == 0 ? 1 : 0;
    gpDisplaySettings->fullscreen = flag;
    Gfx_SetFullscreen(flag != 0);
    Config_SetInt("video.fullscreen", flag);
  }
}

void VideoOptionsMenu_Display(Menu* menu) {
  SetTitleLabel(menu);  // a language chosen meanwhile shows at once
  FrontEnd_DrawTitleBar();
  int w = 640, h = 480;
  UiScale_GetScreenSize(&w, &h);
  Menu_DrawBreadcrumb(menu, w * 24 / 640, h * 38 / 480, 1, 2, nullptr, 0);
  static char sizes[2][96];
  const int16_t sized[2] = {kHudItem, kMenuItem};
  for (int i = 0; i < 2; ++i) {
    std::snprintf(sizes[i], sizeof sizes[i], "%s  < %d%% >", FrontEnd_GetVideoLabel(1 + i), IndexOf(sized[i]) * 10 + 50);
    if (MenuItem* item = Menu_FindItem(menu, sized[i])) item->label = sizes[i];
  }
  if (MenuItem* item = Menu_FindItem(menu, kVsyncItem)) item->label = FrontEnd_GetVideoLabel(3);
  if (MenuItem* item = Menu_FindItem(menu, kFullscreenItem)) item->label = FrontEnd_GetVideoLabel(4);
  Menu_DrawList(menu, nullptr, -1, -1, 0, 1);
  static const int16_t kOnOff[2] = {308, 307};
  FrontEnd_DrawValueLabels(menu, kVsyncItem, kOnOff, 2);
  FrontEnd_DrawValueLabels(menu, kFullscreenItem, kOnOff, 2);
  Menu_DrawCarousel(FrontEnd_GetMainMenu(), 0, nullptr);
}

}  // namespace

void VideoOptionsMenu_Build() {
  Menu* menu = Page();
  Menu_Init(menu, nullptr, -1, 0, FrontEnd_GetAdvancedGraphicsMenu(), nullptr, 1, 0, 1);
  Menu_AddOptionItem(menu, nullptr, -1, 11, 0, 0, 0, nullptr, kHudItem);
  Menu_AddOptionItem(menu, nullptr, -1, 1, 0, 0, 0, nullptr, kMenuItem);
  Menu_AddOptionItem(menu, nullptr, -1, 2, 0, 0, 0, nullptr, kVsyncItem);
  Menu_AddOptionItem(menu, nullptr, -1, 2, 0, 0, 0, nullptr, kFullscreenItem);
  Menu_AddBackItem(menu, nullptr, 103, VideoOptionsMenu_OnDone, kDoneItem);
  Menu_SetCallbacks(menu, VideoOptionsMenu_Enter, nullptr, VideoOptionsMenu_Display, nullptr);
  Menu_ResetCursor(menu);
}
