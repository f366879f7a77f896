// The network stage-end menu: its entries under a chat line. The first item stands for
// the line being typed, so moving onto it starts typing and moving off it stops. Lines
// from other machines go through the same bounds and filter as typed ones.
#include <cstdio>
#include <cstring>

#include "core/gameinfo.h"
#include "core/leaderboard.h"
#include "host/clock.h"
#include "host/events.h"
#include "hud/hud.h"
#include "hud/hud_internal.h"
#include "hud/imports.h"
#include "hud/post_screens_internal.h"
#include "hud/stage_menu_internal.h"
#include "input/input.h"
#include "ui/ui.h"

// Runs a one-line chat editor inside a menu, draws the received lines with a score table beside
// them, and supplies the filter that both kinds of text pass through. Each update compares the
// menu cursor with gsStageMenu.chatLastCursor to switch typing on or off, then takes at most one
// queued character and edits gsChat.line. Return hands the line to the network import; received
// lines go through Chat_Sanitise as they are drawn. gsChat.length must stay in step with the
// terminator in gsChat.line.
ChatState gsChat{};

namespace {

constexpr int32_t kEscape = 27, kReturn = 13, kBackspace = 8;

// Widest line in font pixels: more room on a large screen.
int WidthLimit() {
  int w = 640, h = 480;
  UiScale_GetScreenSize(&w, &h);
  return w >= 1024 ? 528 : 330;
}

// Typing and the menu's own navigation exclude each other, so all four inputs go off while
// gsChat.active is set. StageMenu_Input reads the same flag and does not turn them back on
// meanwhile.
void SetChatActive(Menu* menu, bool on) {
  gsChat.active = on ? 1 : 0;
  const int inputs = on ? 0 : 1;
  Menu_SetInputs(menu, inputs, inputs, inputs, inputs);
}

}  // namespace

bool Chat_IsAllowed(int32_t c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  // The c > 0 test is needed because strchr also matches the terminator, so 0 would count as
  // allowed. '>' is not in the set; Chat_Sanitise lets it in separately.
  return c > 0 && c < 128 && std::strchr(".,  !\"%&*()-=_+`/?\\:;[]{}'~", static_cast<char>(c)) != nullptr;
}

bool Chat_Append(char* line, int32_t* length, int32_t c) {
  // The buffer needs kChatLineMax + 1 bytes: the last accepted character lands at kChatLineMax - 1
  // and the terminator follows it.
  if (!Chat_IsAllowed(c) || *length < 0 || *length > kChatLineMax - 1) return false;
  // Measured before the new character is added, so a line may end up to one character wider than
  // the limit.
  if (Font_MeasureLine(0, line) >= WidthLimit()) return false;
  line[(*length)++] = static_cast<char>(c);
  line[*length] = '\0';
  return true;
}

void Chat_Sanitise(const char* in, char* out, size_t size, bool separator) {
  if (!out || !size) return;
  char line[kChatLineMax + 1] = "";
  int32_t length = 0;
  for (size_t i = 0; in && i < kChatLineMax && in[i]; ++i) {
    const int32_t c = static_cast<unsigned char>(in[i]);
    // Needs no length test: length never exceeds i, which stays below kChatLineMax.
    if (separator && c == '>') {
      if (Font_MeasureLine(0, line) >= WidthLimit()) break;
      line[length++] = '>';
      line[length] = '\0';
      continue;
    }
    if (!Chat_IsAllowed(c)) continue;
    if (!Chat_Append(line, &length, c)) break;
  }
  Post_Copy(out, size, line);
}

void NetworkStageEndMenu_Enter(Menu*, int) { Input_ClearCharQueue(); }

void NetworkStageEndMenu_Update(Menu* menu) {
  if (!menu) return;
  if (gsChat.active) {
    const ControllerSlot* slot = Input_GetSlot(0);
    const uint32_t pressed = slot && slot->type != -1 ? slot->newPress : 0;
    // With the menu's inputs off, up and down are handled here. The changed cursor is noticed just
    // below, which ends typing in the same call.
    if (pressed & kMenuDown) Menu_SetCursor(menu, 1);
    else if (pressed & kMenuUp) Menu_SetCursor(menu, menu->itemCount - 1);
  }
  int32_t& last = gsStageMenu.chatLastCursor;
  // StageMenu_BuildNetworkEndMenu resets this to -1, so the first update with the cursor on item 0
  // counts as a move and starts typing.
  if (menu->cursor != last) {
    const bool onChat = menu->cursor < menu->itemCount && menu->items[menu->cursor].itemId == kStageMenuChatItem;
    const bool leftChat = last >= 0 && last < menu->itemCount && menu->items[last].itemId == kStageMenuChatItem;
    if (onChat) {
      Input_ClearCharQueue();
      gsChat.line[0] = '\0';
      gsChat.length = 0;
      SetChatActive(menu, true);
    } else {
      if (leftChat) SetChatActive(menu, false);
      gsChat.active = 0;
    }
    last = menu->cursor;
  }
  // Placed before the early return so that it runs whether or not a line is being typed.
  gsHudImports.netRefreshPlayers();
  if (!gsChat.active) return;
  Host_RequestTextEntry();
  int32_t c = 0;
  if (!Input_PopChar(&c)) return;
  if (c == kEscape) {
    Menu_GoTo(menu->parent);
  } else if (c == kReturn) {
    if (gsChat.length > 0) {
      gsHudImports.netSendChatLine(gsChat.line);
      gsChat.line[0] = '\0';
      gsChat.length = 0;
    }
  } else if (c == kBackspace) {
    if (gsChat.length > 0) gsChat.line[--gsChat.length] = '\0';
  } else {
    Chat_Append(gsChat.line, &gsChat.length, c);
  }
}

void NetworkStageEndMenu_Display(Menu* menu) {
  StageMenu_DrawPanel();
  const bool active = gsChat.active != 0;
  const uint32_t box = active ? 0xFFFFFF20u : 0xFFFFFF10u;
  Post_Rect(Post_X(38), Post_Y(85), Post_X(425), Post_Y(110), box, 1);
  Post_Rect(Post_X(38), Post_Y(205), Post_X(425), Post_Y(30), box, 1);
  Post_Rect(Post_X(473), Post_Y(85), Post_X(130), Post_Y(270), box, 1);
  const uint32_t colour = active ? kPostWhite : kPostBlueGrey;
  for (int i = 4; i >= 0; --i) {
    char line[kChatLineMax + 1];
    Chat_Sanitise(gsHudImports.netGetChatLine(i), line, sizeof line, true);
    Post_Text(0, line, Post_X(48), Post_Y(90 + 20 * (4 - i)), colour, 0);
  }
  if (active) {
    // Room for a full line, the blinking underscore and the terminator.
    char typed[kChatLineMax + 2];
    const bool cursor = Host_GetGameClock() % 20 >= 10;
    std::snprintf(typed, sizeof typed, cursor ? "%s_" : "%s", gsChat.line);
    Post_Text(0, typed, Post_X(48), Post_Y(210), kPostWhite, 0);
  }
  const int mode = GameInfo_GetGameMode();
  if (mode != 10 && mode != 12) {
    Post_Text(0, Text_Get(254), Post_X(538), Post_Y(110), kPostWhite, kPostCentred);
    if (const LeaderboardTable* table = Leaderboard_GetPending()) {
      for (int k = 3; k <= 12; ++k) {
        // k sets both the row's height and its entry: k = 3 draws entry 0 at y = 160, k = 12 draws
        // entry 9 at y = 340.
        const LeaderboardEntry& e = table->entries[k - 3];
        char name[8], value[16];
        std::memcpy(name, e.name, 3);
        name[3] = '\0';
        const bool named = name[0] != '\0';
        std::snprintf(value, sizeof value, "%d", named ? static_cast<int>(e.points) : 0);
        Post_Text(0, named ? name : "---", Post_X(510), Post_Y(100 + 20 * k), kPostWhite, kPostCentred);
        Post_Text(0, value, Post_X(570), Post_Y(100 + 20 * k), kPostWhite, kPostCentred);
      }
    } else {
      Post_Text(0, Text_Get(251), Post_X(538), Post_Y(160), kPostWhite, kPostCentred);
    }
  }
  Post_Text(2, Text_Get(86), Post_X(30), Post_Y(67), kPostWhite, kPostRaised);
  Post_DrawEntries(menu, 1);
  Font_SetLayer(2);
}
