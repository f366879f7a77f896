// The per-player loop of every local game's set-up: which profile drives (a loaded one, a
// new one or none), then the car and the gearbox. A counter of players still to set up
// drives the loop; backing out undoes one step at a time.
#include <cstdio>

#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/session.h"
#include "frontend/frontend.h"
#include "frontend/frontend_internal.h"
#include "frontend/imports.h"
#include "frontend/player_setup.h"
#include "frontend/setup_internal.h"
#include "ui/ui.h"

// Runs the profile step for one player at a time and hands over to the code, name, car or gearbox
// menus. The shared counter gnSetupPlayer ties it together: the slot in hand is the player count
// minus the counter, so with two players a counter of 2 means slot 0 and 1 means slot 1. The
// profile choices handled here lower the counter before moving on, and PlayerSetupMenu_Enter
// raises it again when the player comes back. The counter and the return menu have to be set
// before the menu is entered.
int gnTemporaryPlayers = 0;

namespace {

constexpr int kWraps = 1;
constexpr int kVertical = 1;
constexpr int kProfileItems = 4;
// Ids 0 to 2 belong to the load, new and no-profile items, so the profile rows take ids 3 to 6.
constexpr int16_t kFirstProfileId = 3;

char gaPlayerLabels[kProfileItems][64];

int PlayerCount() { return GameInfo_GetPlayerCount(); }

// ProfileLoadMenu_OnLoad makes the same choice by menu name, so a mode with its own car menu has
// to be added in both places.
Menu* CarMenuOfMode(int mode) {
  switch (mode) {
    case 4: return FrontEnd_GetKnockoutCarMenu();
    case 5: return FrontEnd_GetArcadeChampionshipCarMenu();
    case 6: return FrontEnd_GetArcadeRaceCarMenu();
    case 7: return FrontEnd_GetArcadeTimeTrialCarMenu();
    default: return FrontEnd_GetCarSelectMenu();
  }
}

// Where the profile step leads: the network connection, else the mode's car menu, whose
// way back becomes `from`.
Menu* NextAfterProfile(Menu* from) {
  if (GameInfo_IsNetworkGame()) return FrontEnd_GetNetConnectionMenu();
  Menu* car = CarMenuOfMode(GameInfo_GetGameMode());
  Menu_SetParent(car, from);
  return car;
}

// Slots count from 0 and the label from 1: slot 0 is shown as player 1.
void SetLabelFor(int slot) { std::snprintf(gsSetupLabel, sizeof gsSetupLabel, Text_Get(220), slot + 1); }

}  // namespace

// ---- Profile step ----

void PlayerSetupMenu_Enter(Menu* menu, int returning) {
  const int n = PlayerCount();
  // The counter was already lowered for this player, hence the extra minus one: two players with
  // the counter at 1 give slot 0. While it still equals n there is no step to undo.
  if (returning && gnSetupPlayer < n) {
    // Back from this player's car menu: the profile step is undone.
    const int s = n - gnSetupPlayer - 1;
    // A temporary or newly entered profile is wiped too, while a stored one is only detached
    // below. The flag is read here, so it must not be cleared any earlier.
    if (PlayerSlot_IsTemporary(s) || gbSetupNewProfile) {
      if (PlayerSlot_IsTemporary(s)) {
        PlayerSlot_SetTemporary(s, 0);
        if (gnTemporaryPlayers > 0) --gnTemporaryPlayers;
      }
      Profile_ResetForSlot(s);
    }
    PlayerSlot_ClearProfile(s);
    ++gnSetupPlayer;
  }
  gbSetupNewProfile = 0;
  FrontEnd_SetEditingProfile(0);
  gnSetupPlayerNumber = n - gnSetupPlayer + 1;
  gsFrontEndImports.setMenuPlayer(n - gnSetupPlayer);
  const int unassigned = Profile_CountUnassigned();
  for (int k = 0; k < kProfileItems; ++k) {
    MenuItem* item = Menu_FindItem(menu, static_cast<int16_t>(kFirstProfileId + k));
    if (!item) continue;
    // With two unassigned profiles, ids 3 and 4 are opened and ids 5 and 6 get an empty label and
    // lose both flags.
    if (unassigned > k) {
      std::snprintf(gaPlayerLabels[k], sizeof gaPlayerLabels[k], Text_Get(382), Profile_GetUnassignedName(k));
      item->flags |= kMenuItemSelectable | kMenuItemReachable;
    } else {
      gaPlayerLabels[k][0] = 0;
      item->flags &= static_cast<uint8_t>(~(kMenuItemSelectable | kMenuItemReachable));
    }
  }
  Menu_SelectItemById(menu, unassigned > 0 ? kFirstProfileId : 2);
}

void PlayerSetupMenu_OnProfile(Menu* menu, MenuItem* item) {
  const int n = PlayerCount();
  const int s = n - gnSetupPlayer;
  // Row id 4 means the second unassigned profile (4 - 3 = 1), which is then turned into a profile
  // index. A bad index or slot is refused before any slot changes.
  const int p = item ? Profile_GetUnassignedIndex(item->itemId - kFirstProfileId) : -1;
  if (p < 0 || s < 0 || s > 3) {
    Menu_PlayCue(kMenuCueError);
    return;
  }
  PlayerSlot_ClearProfile(s);
  PlayerSlot_AssignProfile(s, p);
  PlayerSlot_SetTemporary(s, 0);
  --gnSetupPlayer;
  Menu_GoTo(NextAfterProfile(menu));
}

void PlayerSetupMenu_OnNewProfile(Menu* menu, MenuItem*) {
  const int s = PlayerCount() - gnSetupPlayer;
  gbSetupNewProfile = 1;
  FrontEnd_SetEditingProfile(1);  // nothing is written before the date is confirmed
  gnSetupSlot = s;
  PlayerSlot_AssignProfile(s, -1);
  Profile_ResetForSlot(s);
  PlayerSlot_SetTemporary(s, 0);
  Menu* code = FrontEnd_GetDriverCodeMenu();
  Menu_SetParent(code, menu);
  gpDriverCodeNextMenu = FrontEnd_GetDriverNameMenu();
  // The car menu's way back is set here already, so backing out of it leads to this menu and not
  // to the name or code entry.
  gpDriverNameNextMenu = NextAfterProfile(menu);
  SetLabelFor(s);
  --gnSetupPlayer;
  Menu_GoTo(code);
}

void PlayerSetupMenu_OnNoProfile(Menu* menu, MenuItem*) {
  const int s = PlayerCount() - gnSetupPlayer;
  ++gnTemporaryPlayers;
  gnSetupSlot = s;
  Menu* code = FrontEnd_GetDriverCodeMenu();
  Menu_SetParent(code, menu);
  if (GameInfo_GetGameMode() == 4) {
    // A knockout entrant has no profile: the code goes into the entrant.
    gpDriverCodeNextMenu = FrontEnd_GetTransmissionMenu();
  } else {
    PlayerSlot_AssignProfile(s, -1);
    Profile_ResetForSlot(s);
    // This mark is what lets PlayerSetupMenu_Enter take the player off gnTemporaryPlayers again on
    // the way back.
    PlayerSlot_SetTemporary(s, 1);
    gpDriverCodeNextMenu = NextAfterProfile(menu);
  }
  SetLabelFor(s);
  --gnSetupPlayer;
  Menu_GoTo(code);
}

void PlayerSetupMenu_Display(Menu* menu) {
  FrontEnd_DrawTitleBar();
  char player[96];
  std::snprintf(player, sizeof player, Text_Get(220), gnSetupPlayerNumber);
  if (GameInfo_IsNetworkGame()) {
    const char* crumbs[2] = {Text_Get(18), Text_Get(33)};
    FrontEnd_DrawCrumbList(FrontEnd_ScaleX(24), FrontEnd_ScaleY(38), crumbs, 2);
  } else {
    const int mode = GameInfo_GetGameMode();
    static const int kModeTexts[8] = {12, 13, 15, 16, 14, 12, 226, 16};
    const char* crumbs[4] = {Text_Get(mode >= 5 && mode <= 7 ? 148 : 231),
                             Text_Get(mode >= 0 && mode < 8 ? kModeTexts[mode] : 12), player, Text_Get(33)};
    FrontEnd_DrawCrumbList(FrontEnd_ScaleX(24), FrontEnd_ScaleY(38), crumbs, 4);
  }
  Menu_DrawList(menu, nullptr, -1, -1, 0, 1);
  FrontEnd_DrawPrompt(Text_Get(87));
  if (GameInfo_IsNetworkGame()) Menu_DrawCarousel(FrontEnd_GetMainMenu(), 0, nullptr);
}

void PlayerSetupMenu_Build() {
  Menu* menu = FrontEnd_GetPlayerSetupMenu();
  Menu_Init(menu, nullptr, 33, 0, nullptr, nullptr, kWraps, 0, kVertical);  // the parent is set on the way in
  Menu_AddSubmenuItem(menu, nullptr, 258, FrontEnd_GetProfileLoadMenu(), PlayerSetupMenu_OnLoadProfile, 0);
  Menu_AddActionItem(menu, nullptr, 230, PlayerSetupMenu_OnNewProfile, 1);
  Menu_AddActionItem(menu, nullptr, 229, PlayerSetupMenu_OnNoProfile, 2);
  for (int k = 0; k < kProfileItems; ++k) {
    gaPlayerLabels[k][0] = 0;
    Menu_AddActionItem(menu, gaPlayerLabels[k], -1, PlayerSetupMenu_OnProfile, static_cast<int16_t>(kFirstProfileId + k));
  }
  Menu_SetCallbacks(menu, PlayerSetupMenu_Enter, nullptr, PlayerSetupMenu_Display, PlayerSetupMenu_Leave);
  Menu_ResetCursor(menu);
}

// ---- After the last gearbox ----

void PlayerSetup_SetPlayersLeft(int n) { gnSetupPlayer = static_cast<uint8_t>(n); }
// PlayerSetupMenu_Leave goes to this menu when the user backs out while the counter still equals
// the player count.
void PlayerSetup_SetReturnMenu(Menu* menu) { gpSetupReturnMenu = menu; }
int PlayerSetup_GetTemporaryPlayers() { return gnTemporaryPlayers; }
