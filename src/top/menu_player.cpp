// Which player's controller the front-end menus follow.
#include "core/gameinfo.h"
#include "top/boot.h"

namespace {
int gnMenuPlayer = 0;
}

void Game_SetMenuPlayer(int player) {
  const bool shared = GameInfo_GetTakeTurns() || GameInfo_GetGameMode() == 4;
  gnMenuPlayer = player >= 1 && player <= 3 && !shared ? player : 0;
}
int Game_GetMenuPlayer() { return gnMenuPlayer; }
