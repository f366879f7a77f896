// The player set-up loop (profile, car, gearbox) and the knockout set-up: their build
// operations, called by the menu tree, and what the other set-up screens share of them.
#pragma once

#include <cstdint>

struct Menu;
struct MenuItem;
struct MenuCarousel;

extern int gnTemporaryPlayers;  // players started without a stored profile

// ---- Profile step ----
void PlayerSetupMenu_Build();
void PlayerSetupMenu_Enter(Menu* menu, int returning);
void PlayerSetupMenu_Display(Menu* menu);
void PlayerSetupMenu_OnProfile(Menu* menu, MenuItem* item);
void PlayerSetupMenu_OnNewProfile(Menu* menu, MenuItem* item);
// Also the knockout road's step for each entrant (no profile, only a driver code).
void PlayerSetupMenu_OnNoProfile(Menu* menu, MenuItem* item);
void PlayerSetup_SetPlayersLeft(int n);
void PlayerSetup_SetReturnMenu(Menu* menu);
int PlayerSetup_GetTemporaryPlayers();

// ---- Car and gearbox ----
void CarSelectMenu_Build();
void TransmissionMenu_Build();
void CarSelectMenu_Enter(Menu* menu, int returning);
void CarSelectMenu_OnCar(Menu* menu, MenuItem* item);
void CarSelectMenu_Display(Menu* menu);
void CarMenu_Update(Menu* menu);
void TransmissionMenu_Enter(Menu* menu, int returning);
void TransmissionMenu_OnConfirm(Menu* menu, MenuItem* item);
// The confirming player's gearbox into the slot's profile, logged; the menus go back to
// the first controller.
void CarMenu_StoreGearbox(const MenuItem* item);
void TransmissionMenu_Display(Menu* menu);
MenuCarousel* CarMenu_GetCarousel();
// The car menu's list: car ids in the order shown; never empty once the menu was entered.
const int32_t* CarMenu_GetCars(int* count);
// The cars the slot may choose, in id order, written to out (room for 22); at least one:
// a profile with none open (or no profile) is offered the first car.
int CarMenu_ListCars(int slot, int32_t* out);
// Rating of a car model 0-13: the two bars' filled boxes (of 11) and the caption text.
struct CarRating {
  uint8_t first, second;
  int16_t caption;
};
const CarRating* CarMenu_GetRating(int model);  // null outside 0-13
// The car's livery: the sheet (0-2) and its cell in 640-class art units.
struct LiveryCell {
  uint8_t sheet;
  int16_t x, y, width, height;
};
bool CarMenu_GetLiveryCell(int car, bool art1024, LiveryCell* out);
// Boxes 8 units square, one every 10 units from x, the first `filled` in the selected
// colour; the caption right-aligned at the bar's end, 24 units below y. Returns the x
// just right of the last box.
int FrontEnd_DrawRatingBar(int x, int y, int boxes, int filled, const char* caption);

// ---- Knockout ----
void KnockoutEntrants_Reset();
// From the knockout players menu: entrants reset, then each entrant's code and gearbox.
void Knockout_BeginEntrants(Menu* playersMenu, int count);
void KnockoutSetupMenu_Build();
void KnockoutCarMenu_Build();
void KnockoutLevelMenu_Build();
void KnockoutSetupMenu_Enter(Menu* menu, int returning);
void KnockoutSetupMenu_Update(Menu* menu);
void KnockoutSetupMenu_Display(Menu* menu);
void KnockoutSetupMenu_OnStart(Menu* menu, MenuItem* item);
void KnockoutCarMenu_Enter(Menu* menu, int returning);
void KnockoutCarMenu_OnConfirm(Menu* menu, MenuItem* item);
void KnockoutCarMenu_Display(Menu* menu);
void KnockoutLevelMenu_Enter(Menu* menu, int returning);
void KnockoutLevelMenu_OnChoice(Menu* menu, MenuItem* item);
void KnockoutLevelMenu_Display(Menu* menu);
// The set-up values while the knockout menu is open (tests read them).
struct KnockoutSetupView {
  int roundOffset;  // 0 for one or two players, 1 for three or four, 2 above
  int onePlayer;
};
const KnockoutSetupView* KnockoutSetupMenu_GetView();
