// The game-mode menus and carousel records other modules reach by name of purpose, so
// that none of them needs to know where the front end keeps its records.
#include "frontend/frontend.h"

namespace {
// Positions in the array that FrontEnd_GetCarousels returns. menu_tree.cpp uses position 0 for the
// main menu and 3 for the language menu, so reordering that array means changing the numbers in
// both files.
constexpr int kPlayersCarousel = 4;
constexpr int kCarCarousel = 2;
}  // namespace

// Each menu getter passes a string to FrontEnd_FindMenu, which compares it with the names
// generated from the menu list. The spelling has to match exactly, letter case included: renaming
// a menu in the list still compiles here, but the getter then returns null at run time. The result
// points into a static array, so the address stays the same across rebuilds, though a rebuild
// fills the record behind it again.
Menu* FrontEnd_GetChampionshipPlayersMenu() { return FrontEnd_FindMenu("ChampionshipPlayersMenu"); }
Menu* FrontEnd_GetRallyPlayersMenu() { return FrontEnd_FindMenu("RallyPlayersMenu"); }
Menu* FrontEnd_GetStagePlayersMenu() { return FrontEnd_FindMenu("StagePlayersMenu"); }
Menu* FrontEnd_GetTimeTrialPlayersMenu() { return FrontEnd_FindMenu("TimeTrialPlayersMenu"); }
Menu* FrontEnd_GetKnockoutPlayersMenu() { return FrontEnd_FindMenu("KnockoutPlayersMenu"); }
Menu* FrontEnd_GetChampionshipTurnsMenu() { return FrontEnd_FindMenu("ChampionshipTurnsMenu"); }
Menu* FrontEnd_GetRallyTurnsMenu() { return FrontEnd_FindMenu("RallyTurnsMenu"); }
Menu* FrontEnd_GetStageTurnsMenu() { return FrontEnd_FindMenu("StageTurnsMenu"); }
Menu* FrontEnd_GetProfileLoadMenu() { return FrontEnd_FindMenu("ProfileLoadMenu"); }
Menu* FrontEnd_GetDriverCodeMenu() { return FrontEnd_FindMenu("DriverCodeMenu"); }
Menu* FrontEnd_GetDriverNameMenu() { return FrontEnd_FindMenu("DriverNameMenu"); }
Menu* FrontEnd_GetCarSelectMenu() { return FrontEnd_FindMenu("CarSelectMenu"); }
Menu* FrontEnd_GetTransmissionMenu() { return FrontEnd_FindMenu("TransmissionMenu"); }
Menu* FrontEnd_GetRallySelectMenu() { return FrontEnd_FindMenu("RallySelectMenu"); }
Menu* FrontEnd_GetStageSelectMenu() { return FrontEnd_FindMenu("StageSelectMenu"); }
Menu* FrontEnd_GetKnockoutSetupMenu() { return FrontEnd_FindMenu("KnockoutSetupMenu"); }
Menu* FrontEnd_GetKnockoutCarMenu() { return FrontEnd_FindMenu("KnockoutCarMenu"); }
Menu* FrontEnd_GetNetConnectionMenu() { return FrontEnd_FindMenu("NetConnectionMenu"); }
Menu* FrontEnd_GetArcadeChampionshipDifficultyMenu() { return FrontEnd_FindMenu("ArcadeChampionshipDifficultyMenu"); }
Menu* FrontEnd_GetArcadeChampionshipCarMenu() { return FrontEnd_FindMenu("ArcadeChampionshipCarMenu"); }
Menu* FrontEnd_GetArcadeSeriesMenu() { return FrontEnd_FindMenu("ArcadeSeriesMenu"); }
Menu* FrontEnd_GetArcadeRaceDifficultyMenu() { return FrontEnd_FindMenu("ArcadeRaceDifficultyMenu"); }
Menu* FrontEnd_GetArcadeRaceCarMenu() { return FrontEnd_FindMenu("ArcadeRaceCarMenu"); }
Menu* FrontEnd_GetArcadeTrackMenu() { return FrontEnd_FindMenu("ArcadeTrackMenu"); }
Menu* FrontEnd_GetArcadeRaceOptionsMenu() { return FrontEnd_FindMenu("ArcadeRaceOptionsMenu"); }
Menu* FrontEnd_GetArcadeDuelOptionsMenu() { return FrontEnd_FindMenu("ArcadeDuelOptionsMenu"); }
Menu* FrontEnd_GetArcadeTimeTrialCarMenu() { return FrontEnd_FindMenu("ArcadeTimeTrialCarMenu"); }
Menu* FrontEnd_GetArcadeTimeTrialTrackMenu() { return FrontEnd_FindMenu("ArcadeTimeTrialTrackMenu"); }
Menu* FrontEnd_GetControllerBindingsMenu() { return FrontEnd_FindMenu("ControllerBindingsMenu"); }

// Gives the address of an element in the shared array, not a copy, so a change made through the
// pointer is seen by other users of that carousel. There is no range check; the constant has to
// lie inside the array.
MenuCarousel* FrontEnd_GetPlayersCarousel() { return &FrontEnd_GetCarousels()[kPlayersCarousel]; }
MenuCarousel* FrontEnd_GetCarCarousel() { return &FrontEnd_GetCarousels()[kCarCarousel]; }
