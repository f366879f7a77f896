// Where the long post-stage lists open and how they move: up and down slide the six
// visible rows by one row over seven steps. Also the championship end's slow reveal.
#include "core/gameinfo.h"
#include "core/session.h"
#include "hud/hud.h"
#include "hud/hud_internal.h"
#include "hud/imports.h"
#include "hud/post_screens_internal.h"
#include "hud/stage_menu_internal.h"
#include "race/race.h"
#include "ui/ui.h"

PostScroll gsPostScroll{};

namespace {
constexpr int kScrollSteps = 7, kRevealSteps = 200;

int Players() {
  const int n = GameInfo_GetPlayerCount();
  return n < 0 ? 0 : n > 4 ? 4 : n;
}

// The players' best place (from 0) that the list should keep in view; 16 for none.
int BestPlace(const Menu* menu) {
  const StageMenus& m = gsStageMenus;
  int best = 16;
  if (menu == &m.rallyStandings || menu == &m.rallyPoints) {
    for (int i = 0; i < Players(); ++i) {
      const int place = Standings_GetDriverTimePlace(15 - i);
      if (place < best) best = place;
    }
  } else if (menu == &m.standings) {
    for (int i = 0; i < Players(); ++i) {
      const int place = Results_GetDriverPlaceAtFinish(i);
      if (place < best) best = place;
    }
  } else if (menu == &m.championshipStandings) {
    int most = 0;
    for (int i = 0; i < Players(); ++i) {
      const int driver = Results_GetPlayerDriver(i);
      const int points = Standings_GetDriverPoints(driver);
      if (points > most) {
        most = points;
        best = Standings_GetDriverPointsPlace(driver);
      }
    }
  }
  return best;
}
}  // namespace

bool Post_IsScrollingList(const Menu* menu) {
  const StageMenus& m = gsStageMenus;
  return menu == &m.standings || menu == &m.rallyStandings || menu == &m.rallyPoints ||
         menu == &m.championshipStandings;
}

bool Post_ScrollRunning() { return Menu_GetTweenState(&gsPostScroll.tween) != 0; }
bool Post_RevealRunning() { return Menu_GetTweenState(&gsPostScroll.revealTween) != 0; }

// The step's presses on a long list: up and down start the slide (the navigator then
// moves the list by one), left and right do nothing. Elsewhere nothing moves.
uint32_t StageMenu_ScrollInput(Menu* menu, uint32_t mask) {
  PostScroll& s = gsPostScroll;
  if (!Post_IsScrollingList(menu) || menu->itemCount < 1) {
    s.up = s.down = 0;
    s.offset = 0;
    return mask;
  }
  const MenuItem& list = menu->items[0];
  const int i = list.optionIndex, n = list.optionCount;
  if ((mask & kMenuUp) && i > 0) {
    Menu_StartTween(&s.tween, kTweenEaseOut, kScrollSteps, 0, 65536, 0, 0);
    s.up = 1;
    s.down = 0;
  } else if ((mask & kMenuDown) && i < n - 1) {
    Menu_StartTween(&s.tween, kTweenEaseOut, kScrollSteps, 0, 0, 65536, 0);
    s.down = 1;
    s.up = 0;
  }
  mask &= kMenuUp | kMenuDown | kMenuConfirm | kMenuBackButton;
  if (Post_ScrollRunning()) {
    int w = 640, h = 480;
    UiScale_GetScreenSize(&w, &h);
    const int pitch = h * 52 / 480;
    s.offset = static_cast<int32_t>(static_cast<int64_t>(Menu_GetTweenValue(s.tween)) * pitch / 65536);
  } else {
    s.up = s.down = 0;
    s.offset = 0;
  }
  return mask;
}

void StandingsListMenu_Enter(Menu* menu, int) {
  if (!menu || menu->itemCount < 1 || menu->items[0].kind != kMenuItemOption) return;
  MenuItem& list = menu->items[0];
  list.optionIndex = static_cast<uint8_t>(StageMenu_ListPosition(BestPlace(menu), list.optionIndex));
}

void NetworkResultsListMenu_Enter(Menu* menu, int) {
  if (!menu || menu->itemCount < 1) return;
  const int rows = gsHudImports.rosterResultCount();
  MenuItem& list = menu->items[0];
  list.optionIndex = 0;
  list.optionCount = static_cast<uint8_t>(rows < 7 ? 1 : rows - 5 > 255 ? 255 : rows - 5);
}

void StageMenu_StartChampionshipEndTween() {
  PostScroll& s = gsPostScroll;
  int32_t& reveal = gsStageMenu.championshipEndReveal;
  if (!Post_RevealRunning() && reveal == 0) Menu_StartTween(&s.revealTween, kTweenLinear, kRevealSteps, 0, 0, 65536, 1);
  if (Post_RevealRunning()) reveal = Menu_GetTweenValue(s.revealTween);
  else if (reveal != 0) reveal = 65536;
}
