// The game-mode set-up, profile and driver-entry screens: their build operations (called
// by the menu tree in its fixed order) and the set-up state they share.
#pragma once

#include <cstdint>

struct Menu;
struct MenuItem;
struct SavedSession;

// ---- Set-up state shared by the player set-up, profile and entry screens ----
extern uint8_t gnSetupPlayer;        // human players still to pass the set-up, counting down
extern int gnSetupSlot;              // the slot whose code or name is being entered
extern uint8_t gbSetupNewProfile;    // a new profile is being made
extern Menu* gpSetupReturnMenu;      // where backing out of the first player's set-up leads
extern Menu* gpDriverCodeNextMenu;   // where the code screen's end key leads
extern Menu* gpDriverNameNextMenu;   // where the date screen leads after saving
extern int gnSetupPlayerNumber;      // the player number shown
extern char gsSetupLabel[64];        // the first crumb of the entry screens

// ---- Rally game modes ----
void RallyModeMenu_Build();
void ChampionshipMenu_Build();
void LoadGameMenu_Build();
void ChampionshipDifficultyMenu_Build();
void RallyDifficultyMenu_Build();
void StageDifficultyMenu_Build();
void ChampionshipPlayersMenu_Build(int playerCount);
void RallyPlayersMenu_Build(int playerCount);
void StagePlayersMenu_Build(int playerCount);
void TimeTrialPlayersMenu_Build(int playerCount);
void KnockoutPlayersMenu_Build(int playerCount);
void ChampionshipTurnsMenu_Build(int takeTurns);
void RallyTurnsMenu_Build(int takeTurns);
void StageTurnsMenu_Build(int takeTurns);
// Shared with the arcade menus: the difficulty list's and the players carousel's screens.
void DifficultyMenu_Display(Menu* menu);
void PlayersMenu_Update(Menu* menu);
void PlayersMenu_Display(Menu* menu);
// One player figure per chosen player, side by side.
void FrontEnd_DrawPlayerFigure(int count);
// The load-game list's view (tests read it).
struct LoadGameView {
  int32_t count, selected, top, rows;
};
const LoadGameView* LoadGameMenu_GetView();

// Restores the whole game from a saved session: 1 when it was valid and is in place, 0
// (nothing changed) otherwise.
int Save_Load(const SavedSession* record);
// The 16-driver standings from the player slots: humans at 15, 14, ..., computers from 0.
void Standings_RestoreFromSlots();

// ---- Arcade modes ----
void ArcadeModeMenu_Build();
void ArcadeChampionshipDifficultyMenu_Build();
void ArcadeChampionshipPlayersMenu_Build(int playerCount);
void ArcadeRacePlayersMenu_Build(int playerCount);
void ArcadeChampionshipCarMenu_Build();
void ArcadeChampionshipTransmissionMenu_Build();
void ArcadeSeriesMenu_Build();
void ArcadeRaceDifficultyMenu_Build();
void ArcadeRaceCarMenu_Build();
void ArcadeRaceTransmissionMenu_Build();
void ArcadeTrackMenu_Build();
void ArcadeRaceOptionsMenu_Build();
void ArcadeDuelOptionsMenu_Build();
void ArcadeTimeTrialCarMenu_Build();
void ArcadeTimeTrialTransmissionMenu_Build();
void ArcadeTimeTrialTrackMenu_Build();
// The rally whose banner a track's panel shows (track 0-7; -1 outside).
int ArcadeTrack_GetBannerRally(int track);

// ---- Profiles ----
void ProfilesMenu_Build();
void ProfileMenu_Build();
void ProfileInfoMenu_Build();
void ProfileProgressMenu_Build();
void ProfileLoadMenu_Build();
void SpareProfileMenu_Build();
void PlayerSetupMenu_OnLoadProfile(Menu* menu, MenuItem* item);
void PlayerSetupMenu_Leave(Menu* menu, int backing);
bool ProfileLoadMenu_DrawEntry(int selected, int step);
void ProfileLoadMenu_DrawDetails();
void ProfileLoadMenu_LoadForProfiles(Menu* menu, MenuItem* item);
int32_t ProfileLoadMenu_GetStripOffset();
int ProfileLoadMenu_EntryAlpha(int step);  // 255 at the selection, fading with the distance

// ---- Driver code, name and date ----
void DriverCodeMenu_Build();
void DriverNameMenu_Build();
void ProfileDateMenu_Build();
// Shared with the car menu: the menus go back to the first player's controller.
void ProfileDateMenu_Leave(Menu* menu, int backing);
// Days in a month (index 0-11) of the year 1850 + yearIndex.
int ProfileDateMenu_DaysIn(int monthIndex, int yearIndex);

// ---- Drawing through the front end's observer ----
// The menus' screen, and a 640 by 480 position scaled to it (integer division).
int FrontEnd_ScreenWidth();
int FrontEnd_ScreenHeight();
int FrontEnd_ScaleX(int n);
int FrontEnd_ScaleY(int n);
int FrontEnd_DrawText(int font, const char* text, int x, int y, uint32_t colour, int flags);
void FrontEnd_QueueRect(int x, int y, int width, int height, uint32_t colour, int list);
