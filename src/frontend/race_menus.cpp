// Least form: the records exist so that the core can fill and switch to them.
#include "frontend/race_menus.h"

namespace {
Menu gsStartRaceMenu;
Menu gsStageWeatherMenu;
}  // namespace

Menu* FrontEnd_GetStartRaceMenu() { return &gsStartRaceMenu; }
Menu* FrontEnd_GetStageWeatherMenu() { return &gsStageWeatherMenu; }
