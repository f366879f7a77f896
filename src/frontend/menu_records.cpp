// The game-mode menus and carousel records other modules reach by name of purpose, so
// that none of them needs to know where the front end keeps its records.
#include "frontend/frontend.h"

namespace {
constexpr int kPlayersCarousel = 4;
constexpr int kCarCarousel = 2;
}  // namespace

#define SKV_MENU_GETTER(name) \
  Menu* FrontEnd_Get##name() { return FrontEnd_FindMenu(#name); }
SKV_MENU_GETTER(ChampionshipPlayersMenu)
SKV_MENU_GETTER(RallyPlayersMenu)
SKV_MENU_GETTER(StagePlayersMenu)
SKV_MENU_GETTER(TimeTrialPlayersMenu)
SKV_MENU_GETTER(KnockoutPlayersMenu)
SKV_MENU_GETTER(ChampionshipTurnsMenu)
SKV_MENU_GETTER(RallyTurnsMenu)
SKV_MENU_GETTER(StageTurnsMenu)
SKV_MENU_GETTER(ProfileLoadMenu)
SKV_MENU_GETTER(DriverCodeMenu)
SKV_MENU_GETTER(DriverNameMenu)
SKV_MENU_GETTER(CarSelectMenu)
SKV_MENU_GETTER(TransmissionMenu)
SKV_MENU_GETTER(RallySelectMenu)
SKV_MENU_GETTER(StageSelectMenu)
SKV_MENU_GETTER(KnockoutSetupMenu)
SKV_MENU_GETTER(KnockoutCarMenu)
SKV_MENU_GETTER(NetConnectionMenu)
SKV_MENU_GETTER(ArcadeChampionshipDifficultyMenu)
SKV_MENU_GETTER(ArcadeChampionshipCarMenu)
SKV_MENU_GETTER(ArcadeSeriesMenu)
SKV_MENU_GETTER(ArcadeRaceDifficultyMenu)
SKV_MENU_GETTER(ArcadeRaceCarMenu)
SKV_MENU_GETTER(ArcadeTrackMenu)
SKV_MENU_GETTER(ArcadeRaceOptionsMenu)
SKV_MENU_GETTER(ArcadeDuelOptionsMenu)
SKV_MENU_GETTER(ArcadeTimeTrialCarMenu)
SKV_MENU_GETTER(ArcadeTimeTrialTrackMenu)
SKV_MENU_GETTER(ControllerBindingsMenu)
#undef SKV_MENU_GETTER

MenuCarousel* FrontEnd_GetPlayersCarousel() { return &FrontEnd_GetCarousels()[kPlayersCarousel]; }
MenuCarousel* FrontEnd_GetCarCarousel() { return &FrontEnd_GetCarousels()[kCarCarousel]; }
