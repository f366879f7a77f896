// The display-mode and render-device pages: both change the display while the front end
// runs, so both rebuild what hangs on the screen size afterwards (the resolution
// archives, every texture, the fonts' glyphs, the carousel label widths). The stored size
// is read back from the display record after the change, so it follows any fallback of
// the device layer rather than the request.
#include <cstdio>

#include "core/gameinfo.h"
#include "frontend/frontend.h"
#include "frontend/frontend_internal.h"
#include "gfx/device/device.h"
#include "host/archive.h"
#include "host/main_loop.h"
#include "render/render.h"
#include "ui/menu.h"
#include "ui/ui.h"

// Builds two menu pages and supplies their callbacks. On entry a page takes the device layer's
// current state into its items, its display callback draws the rows, and its handler applies the
// choice. Both handlers pause the host, change the mode, run StoreModeAndReload, unpause and go to
// the parent page. The mode page has a single option item whose index is the chosen mode, and its
// callbacks share gnDisplayModeTop to scroll a window of at most ten rows.
const char gaFrontEndFontNames[4][20] = {"general\\hel_12pt", "general\\hel_15pt", "general\\hel_36pt",
                                         "general\\dot"};

void FrontEnd_ReloadFontGlyphs() {
  // The slot is also the index into the names, so their order decides which slot gets which font.
  for (int slot = 0; slot < 4; ++slot) Font_ReloadGlyphs(gaFrontEndFontNames[slot], Archive_GetFrontEndRes(), slot);
}

int32_t gnDisplayModeTop = 0;

namespace {

constexpr int kWindowRows = 10;
constexpr uint32_t kTrackColour = 0xFFFFFF20u, kThumbColour = 0xFFFFFF80u;

Menu* ModePage() { return FrontEnd_FindMenu("DisplayModeMenu"); }
Menu* DevicePage() { return FrontEnd_FindMenu("RenderDeviceMenu"); }

int WindowRows(int count) { return count < kWindowRows ? count : kWindowRows; }

void DrawPageTop(Menu* menu) {
  int w = 640, h = 480;
  UiScale_GetScreenSize(&w, &h);
  FrontEnd_DrawTitleBar();
  Menu_DrawBreadcrumb(menu, w * 24 / 640, h * 38 / 480, 1, 2, nullptr, 0);
}

// The display record's mode as the stored screen size, then everything sized by it.
void StoreModeAndReload() {
  GameInfo_SetScreenWidth(gpDisplaySettings->width);
  GameInfo_SetScreenHeight(gpDisplaySettings->height);
  GameInfo_SetScreenDepth(gpDisplaySettings->bitsPerPixel);
  // The order matters: the archives are opened before textures and glyphs are loaded again, and
  // the labels are measured last, with the new glyphs in place.
  FrontEnd_OpenResolutionArchives();
  Texture_ReloadAll();
  FrontEnd_ReloadFontGlyphs();
  FrontEnd_MeasureCarousels();
}

// ---- Display mode ----

void DisplayModeMenu_Enter(Menu* menu, int) {
  const int count = Device_GetModeCount();
  int current = Device_GetModeIndex();
  if (current < 0 || current >= count) current = 0;
  gnDisplayModeTop = current;
  // The current mode opens at the top unless fewer than ten rows would be left. With 25 modes and
  // current 20, 20 + 10 > 25 puts the top at 15; with fewer than ten modes it is 0.
  if (current + kWindowRows > count) gnDisplayModeTop = count - kWindowRows > 0 ? count - kWindowRows : 0;
  if (menu->itemCount > 0) {
    MenuItem& item = menu->items[0];
    item.optionCount = static_cast<uint8_t>(count);
    item.optionIndex = static_cast<uint8_t>(current);
  }
}

void DisplayModeMenu_Update(Menu* menu) {
  if (menu->itemCount <= 0) return;
  const int x = menu->items[0].optionIndex;
  const int rows = WindowRows(Device_GetModeCount());
  if (rows == 0) {  // nothing listed: no window to follow the index with
    gnDisplayModeTop = 0;
    return;
  }
  // The window moves one row per call. If the index jumps from 0 to 24 of 25 modes, it takes 15
  // calls to catch up.
  if (x < gnDisplayModeTop) --gnDisplayModeTop;
  if (x >= gnDisplayModeTop + rows) ++gnDisplayModeTop;
}

void DisplayModeMenu_Display(Menu* menu) {
  DrawPageTop(menu);
  int w = 640;
  UiScale_GetScreenSize(&w, nullptr);
  const int c = w / 2;
  const int count = Device_GetModeCount();
  const int rows = WindowRows(count);
  FrontEnd_QueueMenuRect(c + 80, 95, 20, 210, kTrackColour);
  // A headless display lists no modes: no thumb and no rows, and nothing divided by 0.
  if (count > 0) {
    // The thumb moves in whole percents of a 200-unit span. With 25 modes and top 15 it starts at
    // 100 + 2 * 60 = 220 and is 2 * 40 = 80 high, so it ends at 300, inside the track from 95 to
    // 305.
    FrontEnd_QueueMenuRect(c + 85, 100 + 2 * (100 * gnDisplayModeTop / count), 10, 2 * (100 * rows / count),
                           kThumbColour);
  }
  const int selected = menu->itemCount > 0 ? menu->items[0].optionIndex : -1;
  for (int k = 0; k < rows; ++k) {
    int32_t mw = 0, mh = 0, bits = 0;
    const int mode = gnDisplayModeTop + k;
    // A mode that cannot be read leaves its row blank; the others keep their places because k
    // fixes the height.
    if (!Device_GetMode(mode, &mw, &mh, &bits)) continue;
    char text[48];
    std::snprintf(text, sizeof text, "%dx%d:%dbit", mw, mh, bits);
    FrontEnd_DrawMenuText(1, text, c, 100 + 20 * k, gaMenuColours[mode == selected ? 0 : 1], 2);
  }
  Menu_DrawCarousel(FrontEnd_GetMainMenu(), 0, nullptr);
}

void DisplayModeMenu_OnApply(Menu* menu, MenuItem* item) {
  int32_t width = 0, height = 0, bits = 0;
  // The checks come before the pause, so an early return cannot leave the host paused.
  if (!item || item->optionIndex >= Device_GetModeCount()) return;
  if (!Device_GetMode(item->optionIndex, &width, &height, &bits)) return;
  // The request is stored only for the time of the change; StoreModeAndReload overwrites it with
  // the mode in the display record.
  GameInfo_SetScreenWidth(width);
  GameInfo_SetScreenHeight(height);
  GameInfo_SetScreenDepth(bits);
  Host_SetPaused(1);
  Device_ChangeMode(width, height, bits, GameInfo_GetDisplayDevice(), Device_GetDriverIndex());
  StoreModeAndReload();
  Host_SetPaused(0);
  Menu_GoTo(menu->parent);
}

// ---- Render device ----

void RenderDeviceMenu_Enter(Menu* menu, int) {
  int count = Device_GetDeviceCount();
  if (count > kMenuMaxItems) count = kMenuMaxItems;
  if (count > menu->itemCount) count = menu->itemCount;  // the list never grows after the build
  // This count is also the cap at the next entry, so a drop in devices lasts until the page is
  // built again.
  menu->itemCount = static_cast<int8_t>(count);
  for (int i = 0; i < count; ++i) {
    MenuItem& item = menu->items[i];
    const uint8_t selectable = Device_IsDeviceUsable(i) ? kMenuItemSelectable : 0;
    // Only the selectable bit is replaced; the item's other flags stay as they were.
    item.flags = static_cast<uint8_t>((item.flags & ~kMenuItemSelectable) | selectable);
  }
  const int device = GameInfo_GetDisplayDevice();
  Menu_SetCursor(menu, device >= 0 && device < count ? device : 0);
}

void RenderDeviceMenu_Display(Menu* menu) {
  // Static because the items keep pointers to these names after the function returns.
  static char names[kMenuMaxItems][96];
  for (int i = 0; i < menu->itemCount && i < kMenuMaxItems; ++i) {
    char name[96] = "", description[96] = "";
    Device_GetDeviceName(i, name, description);
    std::snprintf(names[i], sizeof names[i], "%s", name);
    menu->items[i].label = names[i];
  }
  DrawPageTop(menu);
  Menu_DrawList(menu, nullptr, -1, -1, 0, 1);
  Menu_DrawCarousel(FrontEnd_GetMainMenu(), 0, nullptr);
}

void RenderDeviceMenu_OnDevice(Menu* menu, MenuItem*) {
  // The cursor serves as the device index because RenderDeviceMenu_Build adds the items in device
  // order.
  const int device = menu->cursor;
  GameInfo_SetDisplayDevice(device);
  Device_SelectDevice(device);
  Host_SetPaused(1);
  // The mode is kept as it is in the display record; the driver index is read after the new device
  // has been selected.
  Device_ChangeMode(gpDisplaySettings->width, gpDisplaySettings->height, gpDisplaySettings->bitsPerPixel,
                    GameInfo_GetDisplayDevice(), Device_GetDriverIndex());
  StoreModeAndReload();
  Host_SetPaused(0);
  // A new device starts from safe graphics settings.
  uint32_t& flags = gpDisplaySettings->flags;
  // Options that exist both as a stored setting and in the display record are written in both
  // places, so that the two agree. This also runs when the current device is picked again.
  GameInfo_SetRenderQuality(0);
  flags &= ~(kDisplayReflections | kDisplayBumpMapping | kDisplayDynamicEnvironment);
  GameInfo_SetSimpleShadows(0);
  flags &= ~kDisplaySimpleShadows;
  GameInfo_SetDisplayFlag4(0);
  flags &= ~kDisplayOption40;
  GameInfo_SetTextureFilter(0);
  flags &= ~kDisplayTextureFiltering;
  GameInfo_SetDrawDistance(1);
  gpDisplaySettings->drawDistanceLevel = 1;
  GameInfo_SetEffectsDetail(1);
  GameInfo_SetLowDetail(1);
  GameInfo_SetTextureDetail(2);
  Menu_GoTo(menu->parent);
}

}  // namespace

void DisplayModeMenu_Build() {
  Menu* menu = ModePage();
  Menu_Init(menu, nullptr, 20, 0, FrontEnd_GetAdvancedGraphicsMenu(), nullptr, 1, 0, 0);
  // One item stands for the whole list; DisplayModeMenu_Enter fills in its option count and index.
  Menu_AddOptionItem(menu, nullptr, -1, 2, 0, 0, 0, DisplayModeMenu_OnApply, 0);
  Menu_SetCallbacks(menu, DisplayModeMenu_Enter, DisplayModeMenu_Update, DisplayModeMenu_Display, nullptr);
  Menu_ResetCursor(menu);
}

void RenderDeviceMenu_Build() {
  Menu* menu = DevicePage();
  Menu_Init(menu, nullptr, 20, 0, FrontEnd_GetAdvancedGraphicsMenu(), nullptr, 1, 0, 1);
  const int count = Device_GetDeviceCount();
  // The items get no labels here; RenderDeviceMenu_Display sets them before it draws the list.
  for (int i = 0; i < count && i < kMenuMaxItems; ++i) Menu_AddActionItem(menu, nullptr, -1, RenderDeviceMenu_OnDevice, 0);
  Menu_SetCallbacks(menu, RenderDeviceMenu_Enter, nullptr, RenderDeviceMenu_Display, nullptr);
  Menu_ResetCursor(menu);
}
