// The stage-weather menu of the front end, built from the rally's weather table.
#include "core/session.h"
#include "core/weather.h"
#include "frontend/frontend.h"
#include "ui/menu.h"

// Fills the menu with the weather kinds of the rally, or skips it when the weather is settled
// beforehand. A start time above 2000 fixes night, otherwise stage index 10 fixes kind 0, and
// control goes straight to the start-race menu with the sounds off. The flag decides whether the
// items can be selected and whether the menu opens with sound.
void Session_BuildWeatherMenu(int flag) {
  Session_CollectWeatherKinds();
  const uint8_t* kinds = Session_GetWeatherKindList();
  Session_SetFixedWeather(0, 0);
  Menu* menu = FrontEnd_GetStageWeatherMenu();
  auto setItem = [menu, flag](int index, int textId) {
    MenuItem& item = menu->items[index];
    item.textId = static_cast<int16_t>(textId);
    item.flags = static_cast<uint8_t>((item.flags & ~kMenuItemSelectable) | (flag ? kMenuItemSelectable : 0));
  };
  setItem(0, 342);
  int fixedKind = -1;
  if (Session_GetStageStartTime() > 2000) {
    fixedKind = kWeatherNight;
  } else if (Session_GetStage() == 10) {
    fixedKind = 0;
  }
  if (fixedKind >= 0) {
    Session_SetFixedWeather(1, fixedKind);
    menu->itemCount = 0;
    Menu_EnableSounds(0);
    Menu_GoTo(FrontEnd_GetStartRaceMenu());
    Menu_EnableSounds(1);
    return;
  }
  // At most three kinds fit. From a longer list the first, middle and last are taken: five kinds
  // give entries 0, 2 and 4.
  const int count = Session_GetWeatherKindCount();
  int shown[3];
  int shownCount = 0;
  if (count <= 3) {
    for (int i = 0; i < count; ++i) shown[shownCount++] = kinds[i];
  } else {
    shown[shownCount++] = kinds[0];
    shown[shownCount++] = kinds[count / 2];
    shown[shownCount++] = kinds[count - 1];
  }
  for (int i = 0; i < shownCount; ++i) {
    setItem(i + 1, 343 + shown[i]);
    menu->items[i + 1].itemId = static_cast<int16_t>(shown[i]);
  }
  menu->itemCount = static_cast<int8_t>(shownCount + 1);
  Menu_EnableSounds(flag);
  Menu_GoTo(menu);
  Menu_EnableSounds(1);
}

