// The car and gearbox screens of the player set-up: the cars open to the player's profile
// as a carousel with the car's pictures, livery and ratings, then the gearbox choice,
// after which the next player starts or the road goes on by game mode.
#include <cstdio>

#include "car/car.h"
#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/session.h"
#include "frontend/frontend.h"
#include "frontend/frontend_internal.h"
#include "frontend/imports.h"
#include "frontend/player_setup.h"
#include "frontend/setup_internal.h"
#include "gfx/device/device.h"
#include "host/log.h"
#include "render/draw2d.h"
#include "ui/ui.h"

namespace {

// Runs two linked screens for the player being set up: one picks a car, the other a gearbox, and
// both write the choice to that player's slot. Entering the car screen lists the unlocked cars and
// relabels the menu items to match; drawing and confirming then map the cursor through that list
// to a car number. The gearbox screen shares the carousel, so it enters the car menu again when
// reached backwards. Confirming a gearbox stores it, then branches on the players left and the
// game mode.
constexpr int kWraps = 1;
constexpr int kVertical = 1, kHorizontal = 0;
constexpr int kRight = 4, kLift = 0x10;
constexpr int kCarCount = kFrontEndCarIds;

// Car numbers in menu order: entry k belongs to menu item k. Only the first gnCarMenuCount entries
// count, and they hold for the slot whose car menu was entered last.
int32_t gaCarMenuCars[kCarCount];
int gnCarMenuCount = 0;
Menu* gpLastCarMenu = nullptr;  // the car menu shown last, behind its gearbox screen

// Filled boxes of 11 on the two bars, and the caption, by car model.
const CarRating kRatings[14] = {
    {8, 10, 387}, {8, 11, 387}, {8, 10, 387}, {8, 10, 387}, {8, 10, 387}, {8, 10, 387}, {9, 10, 387},
    {6, 10, 389}, {5, 4, 388},  {9, 8, 387},  {8, 7, 389},  {11, 8, 387}, {8, 9, 387},  {5, 4, 389},
};

// Livery sheet (texture 0-2) and cell corner by car, in 640-class art.
struct LiveryPlace {
  uint8_t sheet;
  int16_t x, y;
};
// Corners sit on a grid of 144 across and 62 down. CarMenu_GetLiveryCell relies on these steps to
// work out the corners in the larger art.
const LiveryPlace kLivery[kCarCount] = {
    {1, 0, 0},   {1, 0, 186},   {1, 0, 62},    {1, 0, 124}, {1, 144, 0},   {1, 144, 62},
    {1, 144, 186}, {1, 144, 124}, {0, 0, 0},   {0, 0, 186}, {0, 0, 124},   {0, 0, 62},
    {0, 144, 186}, {0, 144, 62}, {0, 144, 124}, {2, 0, 0},  {2, 0, 124},   {2, 0, 62},
    {2, 144, 0},   {2, 0, 186},  {0, 144, 0},  {2, 144, 62},
};

// gnSetupPlayer falls as players finish, so slots fill upwards: with 3 players its values 2, 1 and
// 0 give slots 0, 1 and 2. A negative result becomes slot 0.
int CurrentSlot() {
  const int s = GameInfo_GetPlayerCount() - gnSetupPlayer - 1;
  return s < 0 ? 0 : s;
}
MenuCarousel* CarCarousel() { return FrontEnd_GetCarCarousel(); }

// "Player n" and the player's name, then the menu's own title.
void DrawPlayerCrumbs(const Menu* menu, int depth) {
  FrontEnd_DrawTitleBar();
  const int s = CurrentSlot();
  char player[96];
  // Text 220 serves as the printf format here, so its wording must hold exactly one integer
  // conversion, for the player number counted from 1.
  std::snprintf(player, sizeof player, Text_Get(220), s + 1);
  const char* name = PlayerSlot_GetName(s);
  const char* labels[2] = {player, name ? name : ""};
  // The player labels are passed only from depth 3 on; the knockout car menu asks for depth 2 and
  // so shows none.
  Menu_DrawBreadcrumb(menu, FrontEnd_ScaleX(24), FrontEnd_ScaleY(38), 1, depth, depth > 2 ? labels : nullptr, 2);
}

void DrawSprite(const TextureSurface* t, const Draw2DRect& source, const Draw2DRect& dest) {
  if (t) Draw2D_QueueSprite(&source, &dest, t, 1, 0, nullptr, nullptr, 0xFFFFFFFFu, 0);
}

// A car picture centred at x (640 units), at its pixel width, its bottom on y 327.
void DrawCarPicture(const TextureSurface* t, int centreX, int rows) {
  if (!t) return;
  const Draw2DRect source{0, 0, t->width, t->height};
  // Only the position is scaled to the screen. The width stays that of the texture, while the
  // whole picture is fitted into the given number of rows.
  const Draw2DRect dest{FrontEnd_ScaleX(centreX) - t->width / 2, FrontEnd_ScaleY(327) - rows, t->width, rows};
  DrawSprite(t, source, dest);
}

void DrawCarPanel(int car) {
  const bool big = FrontEnd_Uses1024Art() != 0;
  DrawCarPicture(FrontEnd_GetCarPicture(car, 0), 142, big ? 462 : 232);
  DrawCarPicture(FrontEnd_GetCarPicture(car, 1), 357, big ? 462 : 232);
  LiveryCell cell{};
  if (CarMenu_GetLiveryCell(car, big, &cell)) {
    const Draw2DRect source{cell.x, cell.y, cell.width, cell.height};
    const Draw2DRect dest{FrontEnd_ScaleX(556) - cell.width / 2, FrontEnd_ScaleY(171) - cell.height / 2, cell.width,
                          cell.height};
    DrawSprite(FrontEnd_GetLiveryTexture(cell.sheet), source, dest);
  }
  // Ratings are looked up by the car's class, while pictures and livery go by the car number; the
  // two must not be swapped.
  if (const CarRating* r = CarMenu_GetRating(Car_GetClass(car))) {
    FrontEnd_DrawRatingBar(500, 268, 11, r->first, Text_Get(390));
    // Both bars start at 500 with 11 boxes, so each ends at 500 + 10 * 10 + 8 = 608, and the
    // caption is lined up with that edge.
    const int end = FrontEnd_DrawRatingBar(500, 300, 11, r->second, Text_Get(391));
    FrontEnd_DrawText(1, Text_Get(r->caption), FrontEnd_ScaleX(end), FrontEnd_ScaleY(245), gaMenuColours[1],
                      kRight | kLift);
  }
}

void DrawGearboxRow(const Menu* menu) {
  Menu_DrawList(menu, nullptr, -1, -1, 0, 1);
  const int16_t values[2] = {305, 306};
  // The gearbox row is the only one; its id differs between the modes' menus.
  if (menu->itemCount > 0) FrontEnd_DrawValueLabels(menu, menu->items[0].itemId, values, 2);
}

}  // namespace

// ---- Tables ----

const CarRating* CarMenu_GetRating(int model) { return model >= 0 && model < 14 ? &kRatings[model] : nullptr; }

// Returns false and leaves the cell untouched for a null target or a car outside the table.
bool CarMenu_GetLiveryCell(int car, bool art1024, LiveryCell* out) {
  if (!out || car < 0 || car >= kCarCount) return false;
  const LiveryPlace& p = kLivery[car];
  out->sheet = p.sheet;
  if (!art1024) {
    *out = LiveryCell{p.sheet, p.x, p.y, 112, 62};
  } else {
    // The same layout at 1024-class sizes.
    const int16_t x = p.x == 144 ? 230 : 0;
    // Dividing first turns the corner into a row number: 186 / 62 = 3, and 3 * 100 = 300.
    const int16_t y = static_cast<int16_t>(p.y / 62 * 100);
    *out = LiveryCell{p.sheet, x, y, 180, 100};
  }
  return true;
}

// The target needs room for kCarCount entries. Cars are written in ascending number and the result
// is at least 1, so a caller can rely on entry 0.
int CarMenu_ListCars(int slot, int32_t* out) {
  int count = 0;
  for (int car = 0; car < kCarCount; ++car)
    if (PlayerSlot_IsCarUnlocked(slot, car, 1)) out[count++] = car;
  // A profile without an open car would leave an empty carousel: the first car stays.
  if (count == 0) out[count++] = 0;
  return count;
}

int FrontEnd_DrawRatingBar(int x, int y, int boxes, int filled, const char* caption) {
  // At 640 by 480 a box is 8 by 8 pixels; with a step of 10 units that leaves a gap of 2 between
  // boxes.
  const int w = FrontEnd_ScreenWidth() / 80, h = FrontEnd_ScreenHeight() / 60;
  for (int i = 0; i < boxes; ++i)
    FrontEnd_QueueRect(FrontEnd_ScaleX(x + 10 * i), FrontEnd_ScaleY(y), w, h, gaMenuColours[i < filled ? 0 : 1], 1);
  // Left edge of the last box plus its 8 units; with no boxes the bar ends where it starts. The
  // value is in unscaled units, so callers scale it themselves.
  const int end = boxes > 0 ? x + 10 * (boxes - 1) + 8 : x;
  if (caption) FrontEnd_DrawText(1, caption, FrontEnd_ScaleX(end), FrontEnd_ScaleY(y + 24), gaMenuColours[1], kRight | kLift);
  return end;
}

// ---- Car menu ----

void CarSelectMenu_Enter(Menu* menu, int) {
  const int s = CurrentSlot();
  gsFrontEndImports.setMenuPlayer(s);
  gnCarMenuCount = CarMenu_ListCars(s, gaCarMenuCars);
  // The items were built for every car; here the first ones are renamed to the unlocked cars and
  // the count is cut to fit. From now on an item's id no longer tells its car, only gaCarMenuCars
  // does.
  for (int k = 0; k < gnCarMenuCount; ++k) menu->items[k].textId = static_cast<int16_t>(152 + gaCarMenuCars[k]);
  menu->itemCount = static_cast<int8_t>(gnCarMenuCount);
  int cursor = 0;
  const int current = PlayerSlot_GetCar(s);
  for (int k = 0; k < gnCarMenuCount; ++k)
    if (gaCarMenuCars[k] == current) cursor = k;
  // The cursor starts on the slot's present car, or on the first entry if that car is not in the
  // list. The carousel is started afterwards, once the items and cursor are final.
  Menu_SetCursor(menu, cursor);
  MenuCarousel_Start(CarCarousel(), menu);
  gpLastCarMenu = menu;
}

void CarSelectMenu_OnCar(Menu* menu, MenuItem*) {
  if (menu->cursor < 0 || menu->cursor >= gnCarMenuCount) return;
  PlayerSlot_SetCar(CurrentSlot(), gaCarMenuCars[menu->cursor]);
}

void CarMenu_Update(Menu*) { MenuCarousel_Update(CarCarousel()); }

void CarSelectMenu_Display(Menu* menu) {
  DrawPlayerCrumbs(menu, 3);
  MenuCarousel_Draw(CarCarousel(), 1);
  if (menu->cursor >= 0 && menu->cursor < gnCarMenuCount) DrawCarPanel(gaCarMenuCars[menu->cursor]);
  FrontEnd_DrawPrompt(Text_Get(87));
}

void CarSelectMenu_Build() {
  Menu* menu = FrontEnd_GetCarSelectMenu();
  Menu_Init(menu, nullptr, 51, 0, nullptr, nullptr, kWraps, 0, kHorizontal);
  // One item for each possible car is made up front, because entering the menu only relabels items
  // and never adds any.
  for (int k = 0; k < kCarCount; ++k)
    Menu_AddSubmenuItem(menu, nullptr, static_cast<int16_t>(152 + k), FrontEnd_GetTransmissionMenu(), CarSelectMenu_OnCar,
                        static_cast<int16_t>(k));
  Menu_SetCallbacks(menu, CarSelectMenu_Enter, CarMenu_Update, CarSelectMenu_Display, ProfileDateMenu_Leave);
  Menu_ResetCursor(menu);
  // With a count of zero, confirming a car and drawing its panel do nothing until the menu has
  // been entered.
  gnCarMenuCount = 0;
  gpLastCarMenu = nullptr;
}

MenuCarousel* CarMenu_GetCarousel() { return CarCarousel(); }
// Hands out the live list, not a copy: its contents change the next time a car menu is entered.
const int32_t* CarMenu_GetCars(int* count) {
  if (count) *count = gnCarMenuCount;
  return gaCarMenuCars;
}

// ---- Gearbox ----

void TransmissionMenu_Enter(Menu* menu, int returning) {
  const int s = CurrentSlot();
  if (menu->itemCount > 0) menu->items[0].optionIndex = PlayerSlot_GetGearbox(s) ? 1 : 0;
  gsFrontEndImports.setMenuPlayer(s);
  // Back from the next player: the carousel behind shows this player's car again.
  if (returning && GameInfo_GetGameMode() != 4 && gpLastCarMenu && gpLastCarMenu->enter)
    gpLastCarMenu->enter(gpLastCarMenu, 0);
}

void CarMenu_StoreGearbox(const MenuItem* item) {
  // Taken before the next line sets the menu player to 0; it is used only for the log.
  const int reading = gsFrontEndImports.menuPlayer();  // whose controller confirmed
  gsFrontEndImports.setMenuPlayer(0);
  const int s = CurrentSlot();
  // Without an item the gearbox falls back to 1.
  PlayerSlot_SetGearbox(s, item ? item->optionIndex : 1);
  const char* name = PlayerSlot_GetName(s);
  Log_Print("front end: slot %d %s, car %d, gearbox %d, controller %d", s, name ? name : "", PlayerSlot_GetCar(s),
            PlayerSlot_GetGearbox(s), reading);
}

void TransmissionMenu_OnConfirm(Menu* menu, MenuItem* item) {
  // Must come before any move to another menu, since the slot is worked out from gnSetupPlayer as
  // it stands for this player.
  CarMenu_StoreGearbox(item);
  const int mode = GameInfo_GetGameMode();
  Menu* setup = FrontEnd_GetPlayerSetupMenu();
  // Players are still to come: the set-up page gets this menu as its parent, so backing out of it
  // returns here. Mode 4 skips the page and goes on as if no profile had been picked.
  if (gnSetupPlayer != 0) {
    Menu_SetParent(setup, menu);
    if (mode == 4) PlayerSetupMenu_OnNoProfile(menu, nullptr);
    else Menu_GoTo(setup);
    return;
  }
  if (mode >= 1 && mode <= 3) {
    FrontEnd_GoToRallies(menu);
  } else if (mode == 4) {
    Menu* knockout = FrontEnd_GetKnockoutSetupMenu();
    Menu_SetParent(knockout, menu);
    Menu_GoTo(knockout);
  } else if (mode == 0) {
    Menu_GoTo(FrontEnd_GetStartRaceMenu());
    GameInfo_MarkIdleTime();
  }
}

void TransmissionMenu_Display(Menu* menu) {
  DrawPlayerCrumbs(menu, 3);
  DrawGearboxRow(menu);
  // Mode 4 has no carousel behind this screen, which is also why entering it does not refresh the
  // car menu in that mode.
  if (GameInfo_GetGameMode() != 4) MenuCarousel_Draw(CarCarousel(), 0);
  FrontEnd_DrawPrompt(Text_Get(87));
}

void TransmissionMenu_Build() {
  Menu* menu = FrontEnd_GetTransmissionMenu();
  Menu_Init(menu, nullptr, 151, 0, FrontEnd_GetCarSelectMenu(), nullptr, kWraps, 0, kVertical);
  Menu_AddOptionItem(menu, nullptr, 136, 2, 0, 0, 0, TransmissionMenu_OnConfirm, 0);
  Menu_SetCallbacks(menu, TransmissionMenu_Enter, CarMenu_Update, TransmissionMenu_Display, nullptr);
  Menu_ResetCursor(menu);
}

// The knockout car menu draws the same gearbox panel without the carousel.
void KnockoutCarMenu_Display(Menu* menu) {
  DrawPlayerCrumbs(menu, 2);
  DrawGearboxRow(menu);
  FrontEnd_DrawPrompt(Text_Get(87));
}
