// The front-end menus that the game core switches to when a race is being started.
#pragma once

#include "ui/menu.h"

Menu* FrontEnd_GetStartRaceMenu();
Menu* FrontEnd_GetStageWeatherMenu();  // its items are filled by the weather roll
