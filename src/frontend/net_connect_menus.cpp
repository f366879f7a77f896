// The road into a network session: the connection screen starts the session layer, the
// session list searches and lists what it finds, the password screen asks for a
// session's password, and the host screen names and creates a session of our own. A
// joiner ends in the lobby, a host in its game type's set-up screen; every failure shows
// the message screen.
#include <cstdio>
#include <cstring>

#include "core/gameinfo.h"
#include "core/sequence.h"
#include "core/session.h"
#include "frontend/frontend.h"
#include "frontend/frontend_internal.h"
#include "frontend/imports.h"
#include "frontend/setup_internal.h"
#include "host/clock.h"
#include "host/events.h"
#include "host/log.h"
#include "input/input.h"
#include "net/link/net_link.h"
#include "ui/ui.h"

// Drives four menu screens through callbacks that the Build functions register, with the network
// calls going through the import table Net(). Control passes from the connection choice to the
// session list, and from there to a join, to a password prompt or to hosting. The globals below
// carry the state between screens: the chosen row and its GUID, the search and focus flags, and
// the typed texts. The interface opened on the first screen must outlive the later ones, so it is
// released only when the player backs out. The chosen row counts only while its GUID still
// matches, which is checked again right before each join.
uint8_t gbNetConnectionOpen = 0;
uint8_t gbNetSearching = 0;
uint8_t gbNetListFocus = 0;
// Nonzero only while gsNetSelectedGuid holds a GUID that was read successfully for
// gnNetSelectedSession; the GUID means nothing otherwise.
uint8_t gbNetSelectionKnown = 0;
int32_t gnNetSelectedSession = -1;
// The found count for which the selection was last settled. Setting it to -1 makes the next update
// with list focus settle the selection again, since a real count is never negative.
int32_t gnNetListedCount = -1;
int32_t gnNetFoundCount = 0;
uint8_t gsNetSelectedGuid[16] = {};
// First visible row; it moves by at most one row an update, following the selection.
int32_t gnNetListTop = 0;
int32_t gnNetListRows = 0;
char gsNetJoinPassword[kNetTextBytes] = {};
char gsNetHostName[kNetTextBytes + 1] = {};
char gsNetHostPassword[kNetTextBytes] = {};
// Set to 1 on the way to hosting and to 0 on the way to joining.
uint8_t gbNetLocalReady = 0;
int32_t gnNetMessage = 0;

namespace {

constexpr int kWraps = 1;
constexpr int kVertical = 1, kHorizontal = 0;
constexpr int kCentre = 2, kLift = 0x10;
constexpr int kVisibleRows = 5;
// Types 0-4 exist, but a session with kLargeSessionPlayers or more players is offered only types
// 0-2.
constexpr int kGameTypes = 5, kSmallSessionTypes = 3;
constexpr int kFinishWaitValues = 122;  // off, then 0-120 seconds
constexpr int kMaxPlayersValues = 7;    // 2-8 players
constexpr int kLargeSessionPlayers = 7;
constexpr char kAllowed[] = "abcdefghijklmnopqrstuvwxyz. ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Item ids of the host screen. The first five also index gaHostLabels, so the order of the ids and
// of the labels must change together.
enum : int16_t {
  kHostName = 0,
  kHostType = 1,
  kHostFinishWait = 2,
  kHostMaxPlayers = 3,
  kHostPassword = 4,
  kHostLeaderboard = 5,
  kHostCreate = 6,
  kHostBack = 7,
};

FrontEndImports& Net() { return gsFrontEndImports; }

int32_t gnLoggedFoundCount = -1;  // the found count the log last told

Menu* ConnectionMenu() { return FrontEnd_GetNetConnectionMenu(); }
Menu* SessionsMenu() { return FrontEnd_GetNetSessionsMenu(); }
Menu* PasswordMenu() { return FrontEnd_FindMenu("NetPasswordMenu"); }
Menu* HostMenu() { return FrontEnd_FindMenu("NetHostMenu"); }
Menu* MessageMenu() { return FrontEnd_FindMenu("NetMessageMenu"); }

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void CopyText(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text ? text : ""); }

// Keeps the index inside the new range by pulling it back to the last value: index 4 with a count
// of 3 becomes 2. The count must be 1-255, because it is stored in a byte and count - 1 becomes
// the index.
void SetOptionCount(MenuItem* item, int count) {
  if (!item) return;
  item->optionCount = static_cast<uint8_t>(count);
  if (item->optionIndex >= count) item->optionIndex = static_cast<uint8_t>(count - 1);
}

// What the password shows: one star a character (a dash where the font has no star).
void Masked(char* out, size_t size, const char* text) {
  size_t n = std::strlen(text);
  if (n >= size) n = size - 1;
  std::memset(out, Font_MeasureLine(1, "*") > 0 ? '*' : '-', n);
  out[n] = 0;
}

// The cursor "_" shows for half of every fifth of a second.
const char* BlinkCursor() { return Host_GetGameClock() % 20 > 9 ? "_" : ""; }

// The number is stored before the menu change, so it is already in place when the message screen
// opens.
void ShowMessage(int number) {
  gnNetMessage = number;
  Menu_GoTo(MessageMenu());
}

// Clears only our own flag and puts the first row's text back to the one it is built with; it does
// not call the session layer. The selection is left alone, and the password screen depends on
// that.
void StopSearching() {
  gbNetSearching = 0;
  if (MenuItem* first = Menu_FindItem(SessionsMenu(), 0)) first->textId = 511;
}

// Flag, row and GUID are dropped together, so no later check can pair an old GUID with a new row.
void ForgetSelection() {
  gbNetSelectionKnown = 0;
  gnNetSelectedSession = -1;
  std::memset(gsNetSelectedGuid, 0, sizeof gsNetSelectedGuid);
}

// If the GUID cannot be read, the row stays highlighted but counts as unknown, and a join on it is
// not attempted.
void RememberRow(int row) {
  gnNetSelectedSession = row;
  gbNetSelectionKnown = Net().netGetFoundSessionGuid(row, gsNetSelectedGuid) ? 1 : 0;
}

// The row still holds the session the player chose: a list refilled since cannot send
// the join to another one.
bool SelectedRowHoldsChosenSession() {
  uint8_t guid[16];
  // The order matters: the range tests guard the GUID call, and guid is uninitialised until that
  // call succeeds, so the compare has to come last.
  return gbNetSelectionKnown && gnNetSelectedSession >= 0 && gnNetSelectedSession < gnNetFoundCount &&
         Net().netGetFoundSessionGuid(gnNetSelectedSession, guid) &&
         std::memcmp(guid, gsNetSelectedGuid, sizeof guid) == 0;
}

// Run on the joining paths before the join itself, so the roster and chat lines of an earlier
// session are gone by then.
void PrepareForSession() {
  gsFrontEndImports.rosterReset();
  gsFrontEndImports.clearChatLines();
  StopSearching();
}

}  // namespace

// ---- Text entry ----

int NetText_Edit(char* buffer, size_t size, int hostScreen) {
  if (!buffer || size == 0) return 0;
  char scratch[264];
  CopyText(scratch, sizeof scratch, buffer);
  // The field may hold what an older file or a longer copy left; it is cut to the limit.
  if (std::strlen(scratch) > kNetTextLimit) scratch[kNetTextLimit] = 0;
  Host_RequestTextEntry();
  int32_t c = 0;
  int changed = 0;
  if (Input_PopChar(&c)) {
    size_t n = std::strlen(scratch);
    // 8 is the backspace character; on an empty text it does nothing and plays no cue.
    if (c == 8) {
      if (n > 0) {
        scratch[n - 1] = 0;
        Menu_PlayCue(kMenuCueBack);
        changed = 1;
      }
    } else if (n + 1 <= kNetTextLimit && c > 0 && c < 128 && std::strchr(kAllowed, static_cast<int>(c))) {
      const int widest = FrontEnd_ScreenWidth() >= 1024 ? 224 : 140;
      // The width is measured before the new character is added, so the last one accepted may
      // reach past the limit. Only the host screen's fields have this limit; the join password is
      // bound by length alone.
      if (!hostScreen || Font_MeasureLine(1, scratch) < widest) {
        scratch[n] = static_cast<char>(c);
        scratch[n + 1] = 0;
        Menu_PlayCue(kMenuCueSelect);
        changed = 1;
      }
    }
  }
  // Copied back even when no key came, so a text that was too long is cut in the caller's buffer
  // as well.
  CopyText(buffer, size, scratch);
  return changed;
}

// Types 0-4 map to texts 497-501. There is no range check here, so callers must pass a valid type.
const char* FrontEnd_GetNetGameTypeName(int type) { return Text_Get(497 + type); }

// ---- Connection screen ----

void NetConnectionMenu_Enter(Menu* menu, int) {
  gbNetConnectionOpen = 0;
  if (!Net().netCreateInterface()) return;
  if (!Net().netCreateLobby()) {
    Net().netReleaseInterface();
    return;
  }
  if (!Net().netEnumConnections()) {
    Net().netReleaseLobby();
    Net().netReleaseInterface();
    Menu_GoTo(menu->parent);
    return;
  }
  if (MenuItem* option = Menu_FindItem(menu, 0)) {
    // With no connections the count is 0 and index 0 is already out of range, which
    // NetConnectionMenu_OnConnection rejects.
    option->optionCount = static_cast<uint8_t>(Clamp(Net().netGetConnectionCount(), 0, 10));
    option->optionIndex = 0;
  }
  gbNetConnectionOpen = 1;
}

void NetConnectionMenu_OnConnection(Menu*, MenuItem* item) {
  if (!gbNetConnectionOpen || !item || item->optionIndex >= item->optionCount) return;
  if (Net().netInitConnection(item->optionIndex)) {
    Log_Print("front end: network connection %d", item->optionIndex);
    Menu_GoTo(SessionsMenu());
  }
}

// Also the leave callback of the session list. Moving forward keeps the interface, because the
// next screens use it; backing out releases it, and clearing the flag keeps a second call from
// releasing it twice.
void NetConnectionMenu_Leave(Menu*, int backing) {
  if (!backing || !gbNetConnectionOpen) return;
  Net().netReleaseLobby();
  Net().netReleaseInterface();
  gbNetConnectionOpen = 0;
}

void NetConnectionMenu_Display(Menu* menu) {
  FrontEnd_DrawTitleBar();
  const char* crumbs[2] = {Text_Get(18), Text_Get(60)};
  FrontEnd_DrawCrumbList(FrontEnd_ScaleX(24), FrontEnd_ScaleY(38), crumbs, 2);
  const MenuItem* option = Menu_FindItem(menu, 0);
  const int count = Clamp(Net().netGetConnectionCount(), 0, 10);
  for (int i = 0; i < count; ++i) {
    const char* name = Net().netGetConnectionName(i);
    const bool current = option && option->optionIndex == i;
    // The rows are 20 units apart and centred on 205 whatever their number: three connections sit
    // at 185, 205 and 225.
    FrontEnd_DrawText(1, name ? name : "", FrontEnd_ScaleX(320), FrontEnd_ScaleY(215 - 10 * count + 20 * i),
                      gaMenuColours[current ? 0 : 1], kCentre | kLift);
  }
}

void NetConnectionMenu_Build() {
  Menu* menu = ConnectionMenu();
  Menu_Init(menu, nullptr, 60, 0, FrontEnd_GetPlayerSetupMenu(), nullptr, kWraps, 0, kHorizontal);
  // The count of 10 matches the clamp in NetConnectionMenu_Enter, which puts in the real number.
  Menu_AddOptionItem(menu, nullptr, -1, 10, 0, 1, 0, NetConnectionMenu_OnConnection, 0);
  Menu_SetCallbacks(menu, NetConnectionMenu_Enter, nullptr, NetConnectionMenu_Display, NetConnectionMenu_Leave);
  Menu_ResetCursor(menu);
}

// ---- Session list ----

void NetSessionsMenu_Enter(Menu* menu, int returning) {
  Menu_SetInputs(menu, 1, 1, 1, 1);
  gbNetSearching = gbNetSelectionKnown = gbNetListFocus = 0;
  gnNetListedCount = -1;
  gnNetSelectedSession = -1;
  Input_ClearCharQueue();
  std::memset(gsNetJoinPassword, 0, sizeof gsNetJoinPassword);
  gnNetListTop = gnNetListRows = 0;
  gnLoggedFoundCount = -1;
  if (MenuItem* first = Menu_FindItem(menu, 0)) first->textId = 511;
  if (returning) Input_ClearCharQueue();
}

// Runs the search a step further and keeps the selection valid as the list changes. A result of -2
// leaves the screen, 1 means the list can be read, and with any other value the rows stay as they
// were.
void NetSessionsMenu_Update(Menu* menu) {
  if (!gbNetSearching) return;
  const int found = Net().netFindSessions(gsNetHostPassword);
  if (found == -2) {
    Seq_SkipNextRender();
    StopSearching();
    Menu_GoTo(menu->parent);
    return;
  }
  if (found != 1) return;
  gnNetFoundCount = Clamp(Net().netGetFoundSessionCount(), 0, 1000);
  if (gnNetFoundCount != gnLoggedFoundCount) {
    gnLoggedFoundCount = gnNetFoundCount;
    Log_Print("front end: %d network sessions found", gnNetFoundCount);
  }
  bool scroll = true;
  // Without list focus the buttons own the cursor. Row 0 is only a placeholder with no GUID behind
  // it, and the listed count of -1 makes the first update after focus is given choose a row
  // properly.
  if (!gbNetListFocus) {
    gnNetSelectedSession = 0;
    gnNetListedCount = -1;
    gbNetSelectionKnown = 0;
    Menu_SetInputs(menu, 1, 1, 1, 1);
    scroll = false;
  } else if (gnNetFoundCount == 0) {
    gbNetListFocus = 0;
    ForgetSelection();
    gnNetListedCount = -1;
    gnNetListTop = 0;
  } else {
    bool settled = false;
    // The chosen session is looked up again only when the count changes. If row 0 of four sessions
    // goes and the choice was row 2, its GUID is now found at row 1 and the selection moves there.
    // A swap that leaves the count equal is caught by the GUID check before joining.
    if (gnNetFoundCount != gnNetListedCount) {
      if (gbNetSelectionKnown) {
        int match = -1;
        for (int row = 0; row < gnNetFoundCount && match < 0; ++row) {
          uint8_t guid[16];
          if (Net().netGetFoundSessionGuid(row, guid) && std::memcmp(guid, gsNetSelectedGuid, sizeof guid) == 0)
            match = row;
        }
        if (match >= 0) {
          gnNetSelectedSession = match;
        } else {
          // The chosen session left: nothing stays chosen, and the list gives the cursor
          // back, so a confirm meant for it cannot join whatever took its row.
          ForgetSelection();
          gbNetListFocus = 0;
          Menu_SetInputs(menu, 1, 1, 1, 1);
          gnNetListedCount = -1;
          // The early return skips the same assignment at the end of the function, so it is made
          // here too.
          gnNetListRows = Clamp(gnNetFoundCount, 0, kVisibleRows);
          return;
        }
      } else {
        gnNetListedCount = gnNetFoundCount;
        RememberRow(0);
        // A row picked in this update is final for it: settled skips the button handling below, so
        // a press in the same update cannot move the selection on at once.
        settled = true;
      }
    }
    if (!settled) {
      gnNetListedCount = gnNetFoundCount;
      // Reached when NetSessionsMenu_OnJoin dropped a stale choice: the list keeps its focus and
      // the count may be unchanged, so the block above does not pick a new row.
      if (gnNetSelectedSession == -1) {
        RememberRow(0);
        settled = true;
      }
    }
    if (!settled) {
      const ControllerSlot* slot = Input_GetSlot(0);
      const uint32_t pressed = slot ? slot->newPress : 0;
      // Back is read here from the controller slot while the list has focus, so it gives up the
      // list and ends the search instead of leaving the screen.
      if (pressed & kMenuBackButton) {
        gbNetListFocus = 0;
        ForgetSelection();
        Net().netFindSessions(nullptr);
        StopSearching();
      } else {
        // Up and down now move through the sessions, so the menu's own inputs are cut down to one.
        Menu_SetInputs(menu, 0, 0, 1, 0);
        if ((pressed & kMenuUp) && gnNetSelectedSession > 0) {
          RememberRow(gnNetSelectedSession - 1);
        } else if ((pressed & kMenuDown) && gnNetSelectedSession < gnNetFoundCount - 1) {
          RememberRow(gnNetSelectedSession + 1);
        }
      }
    }
  }
  // With five visible rows and top 0, selecting row 5 makes top 1, which shows rows 1-5. A
  // selection that jumps further is reached over several updates.
  if (scroll && gnNetSelectedSession >= 0) {
    if (gnNetSelectedSession < gnNetListTop) --gnNetListTop;
    else if (gnNetSelectedSession - gnNetListTop >= kVisibleRows) ++gnNetListTop;
  }
  gnNetListRows = Clamp(gnNetFoundCount, 0, kVisibleRows);
}

namespace {

// The local player of a session just hosted or joined: player slot 0's code and car.
int CreateLocalPlayer() {
  uint8_t data[kNetPlayerDataSize] = {};
  // Writes the low byte first whatever the machine's byte order: 0x01020304 is stored as 04 03 02
  // 01. The id fills bytes 0-3, the car with its valid bit bytes 4-7, and the rest stays zero.
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(0, NetGame_GetLocalPlayerId());
  put32(4, (static_cast<uint32_t>(PlayerSlot_GetCar(0)) & kPlayerDataCarMask) | kPlayerDataValid);
  // Room for three characters and the terminator; a longer name is cut.
  char name[4] = {};
  CopyText(name, sizeof name, PlayerSlot_GetName(0));
  Log_Print("front end: network player \"%s\", car %d", name, PlayerSlot_GetCar(0));
  return Net().netCreateLocalPlayer(name, name, data, sizeof data);
}

// A session joined: its game mode and finish wait, our player, then the lobby.
void EnterJoinedSession() {
  const uint32_t mode = Net().netGetSessionUser(0);
  if (mode < 8 || mode > 12) {
    // Only the network game modes come from a host; anything else is not a session of ours.
    Log_Print("front end: the session's game mode %u is not a network mode", mode);
    Net().netCloseSession();
    ShowMessage(1);
    return;
  }
  GameInfo_SetGameMode(static_cast<int>(mode));
  // Session value 2 is the one NetHostMenu_OnCreate writes. A wait of -1 (off) travels as
  // 0xFFFFFFFF and the cast turns it back; a value outside -1 to 120 is ignored and the local
  // setting stays.
  const auto wait = static_cast<int32_t>(Net().netGetSessionUser(2));
  if (wait >= -1 && wait <= 120) GameInfo_SetNetFinishWait(wait);
  if (!CreateLocalPlayer()) {
    Net().netCloseSession();
    ShowMessage(3);
    return;
  }
  Log_Print("front end: joined a network session, game mode %u", mode);
  Menu* lobby = FrontEnd_GetNetLobbyMenu();
  // Set on each join, so the lobby's parent is the session list for a joiner.
  lobby->parent = SessionsMenu();
  Menu_GoTo(lobby);
}

}  // namespace

// One button with three stages: the first press starts the search, the next gives the list the
// focus once something was found, and a press with a known selection joins it.
void NetSessionsMenu_OnJoin(Menu*, MenuItem* item) {
  if (!gbNetSearching) {
    if (item) item->textId = 492;
    gbNetSearching = 1;
    return;
  }
  if (gbNetListFocus && gbNetSelectionKnown && gnNetSelectedSession >= 0 && gnNetSelectedSession < gnNetFoundCount) {
    if (!SelectedRowHoldsChosenSession()) {
      ForgetSelection();
      return;
    }
    gbNetLocalReady = 0;
    PrepareForSession();
    const int row = gnNetSelectedSession;
    // Bit 0 of the flags marks a session that needs a password, so the join is left to the
    // password screen, which uses the selection kept here.
    if (Net().netGetFoundSessionFlags(row) & 1u) {
      Menu_GoTo(PasswordMenu());
      return;
    }
    int wrongPassword = 0;
    if (!Net().netJoinSession(row, gsNetJoinPassword, &wrongPassword)) {
      // The flags are read again because the session may have gained a password since the first
      // look. Either sign of one leads to the prompt rather than to an error.
      if (wrongPassword || (Net().netGetFoundSessionFlags(row) & 1u)) {
        Menu_GoTo(PasswordMenu());
      } else {
        Net().netCloseSession();
        ShowMessage(1);
      }
      return;
    }
    EnterJoinedSession();
    return;
  }
  if (gnNetFoundCount > 0) gbNetListFocus = 1;
}

// Creates a live session at once from the stored name and password. The host screen then edits
// that session and keeps it closed to joiners until its settings are confirmed.
void NetSessionsMenu_OnHost(Menu*, MenuItem*) {
  StopSearching();
  gbNetLocalReady = 1;
  gsFrontEndImports.rosterReset();
  gsFrontEndImports.clearChatLines();
  const int mode = Clamp(GameInfo_GetLastNetMode(), 8, 12);
  GameInfo_SetGameMode(mode);
  if (!Net().netHostSession(GameInfo_GetNetSessionName(), GameInfo_GetNetSessionPassword(),
                            static_cast<uint32_t>(mode), 0, 0, 0, 8))
    return;
  if (!CreateLocalPlayer()) {
    // A session without our player is no use to anyone: give it up and stay.
    Net().netCloseSession();
    return;
  }
  Log_Print("front end: hosting a network session");
  Menu_GoTo(HostMenu());
}

void NetSessionsMenu_Display(Menu* menu) {
  FrontEnd_DrawTitleBar();
  const char* crumbs[2] = {Text_Get(18), Text_Get(53)};
  FrontEnd_DrawCrumbList(FrontEnd_ScaleX(24), FrontEnd_ScaleY(38), crumbs, 2);
  const uint32_t head = gaMenuColours[gbNetListFocus ? 0 : 1];
  const int columns[4] = {100, 300, 450, 550};
  const int heads[4] = {127, 419, 526, 527};
  for (int c = 0; c < 4; ++c)
    FrontEnd_DrawText(1, Text_Get(heads[c]), FrontEnd_ScaleX(columns[c]), FrontEnd_ScaleY(55), head, kCentre | kLift);
  for (int i = 0; i < gnNetListRows; ++i) {
    const int row = gnNetListTop + i;
    // The count is read afresh, as it may have dropped since the update that set gnNetListRows.
    if (row >= Net().netGetFoundSessionCount()) break;
    const uint32_t colour =
        gaMenuColours[gbNetListFocus ? (row == gnNetSelectedSession ? 0 : 1) : 2];
    const int y = FrontEnd_ScaleY(100 + 20 * i);
    const char* name = Net().netGetFoundSessionName(row);
    char players[16], most[16];
    std::snprintf(players, sizeof players, "%d", static_cast<int>(Net().netGetPlayerCount(row)));
    std::snprintf(most, sizeof most, "%d", static_cast<int>(Net().netGetFoundSessionMaxPlayers(row)));
    // Session value 0 is the game mode, 8-12 for types 0-4: mode 10 gives type 2 and text 499. Any
    // other mode is drawn as a question mark.
    const int type = static_cast<int>(Net().netGetFoundSessionUser(row, 0)) - 8;
    FrontEnd_DrawText(1, name ? name : "", FrontEnd_ScaleX(columns[0]), y, colour, kCentre | kLift);
    FrontEnd_DrawText(1, type >= 0 && type < kGameTypes ? FrontEnd_GetNetGameTypeName(type) : "?",
                      FrontEnd_ScaleX(columns[1]), y, colour, kCentre | kLift);
    FrontEnd_DrawText(1, players, FrontEnd_ScaleX(columns[2]), y, colour, kCentre | kLift);
    FrontEnd_DrawText(1, most, FrontEnd_ScaleX(columns[3]), y, colour, kCentre | kLift);
  }
  Menu_DrawList(menu, nullptr, FrontEnd_ScaleY(320), -1, 0, 1);
}

void NetSessionsMenu_Build() {
  Menu* menu = SessionsMenu();
  Menu_Init(menu, nullptr, 53, 0, ConnectionMenu(), nullptr, kWraps, 0, kVertical);
  Menu_AddActionItem(menu, nullptr, 511, NetSessionsMenu_OnJoin, 0);
  Menu_AddActionItem(menu, nullptr, 61, NetSessionsMenu_OnHost, 1);
  Menu_AddBackItem(menu, nullptr, 27, nullptr, 2);
  // Shares NetConnectionMenu_Leave, so backing out of this list also closes the interface opened
  // on the connection screen.
  Menu_SetCallbacks(menu, NetSessionsMenu_Enter, NetSessionsMenu_Update, NetSessionsMenu_Display,
                    NetConnectionMenu_Leave);
  Menu_ResetCursor(menu);
}

// ---- Password screen ----

void NetPasswordMenu_Enter(Menu* menu, int) {
  Menu_SetInputs(menu, 0, 0, 1, 1);
  Input_ClearCharQueue();
  std::memset(gsNetJoinPassword, 0, sizeof gsNetJoinPassword);
}

void NetPasswordMenu_Update(Menu*) { NetText_Edit(gsNetJoinPassword, sizeof gsNetJoinPassword, 0); }

void NetPasswordMenu_OnJoin(Menu*, MenuItem*) {
  gbNetLocalReady = 0;
  PrepareForSession();
  // The list may have changed while the password was typed, so the row must still hold the GUID
  // chosen earlier.
  if (!SelectedRowHoldsChosenSession()) {
    ShowMessage(1);
    return;
  }
  int wrongPassword = 0;
  if (Net().netJoinSession(gnNetSelectedSession, gsNetJoinPassword, &wrongPassword)) {
    EnterJoinedSession();
  } else if (wrongPassword) {
    Log_Print("front end: the session refused the password");
    Menu_GoTo(PasswordMenu());
  } else {
    // A wrong password only brings back the prompt; any other failure gives up the session and
    // shows the message.
    Net().netCloseSession();
    ShowMessage(1);
  }
}

void NetPasswordMenu_Display(Menu*) {
  FrontEnd_DrawTitleBar();
  const char* crumbs[3] = {Text_Get(0), Text_Get(18), Text_Get(487)};
  FrontEnd_DrawCrumbList(FrontEnd_ScaleX(24), FrontEnd_ScaleY(38), crumbs, 3);
  FrontEnd_DrawText(1, Text_Get(488), FrontEnd_ScaleX(320), FrontEnd_ScaleY(120), gaMenuColours[0], kCentre | kLift);
  char masked[kNetTextBytes];
  Masked(masked, sizeof masked, gsNetJoinPassword);
  char line[300];
  std::snprintf(line, sizeof line, "%s : %s%s", Text_Get(451), masked, BlinkCursor());
  FrontEnd_DrawText(1, line, FrontEnd_ScaleX(260), FrontEnd_ScaleY(240), gaMenuColours[0], kLift);
}

void NetPasswordMenu_Build() {
  Menu* menu = PasswordMenu();
  Menu_Init(menu, nullptr, 19, 0, SessionsMenu(), nullptr, kWraps, 0, kVertical);
  Menu_AddActionItem(menu, nullptr, -1, NetPasswordMenu_OnJoin, 0);
  Menu_SetCallbacks(menu, NetPasswordMenu_Enter, NetPasswordMenu_Update, NetPasswordMenu_Display, nullptr);
  Menu_ResetCursor(menu);
}

// ---- Host screen ----

namespace {

// The menu items keep pointers to these strings, so they must live as long as the menu and cannot
// be locals of FillHostLabels.
char gaHostLabels[5][300];

int HostType(Menu* menu) {
  const MenuItem* item = Menu_FindItem(menu, kHostType);
  return item ? item->optionIndex : 0;
}

// The game types a session of this size may still choose, and the most players a type allows.
void OfferHostValues(Menu* menu) {
  const bool large = static_cast<int>(Net().netGetPlayerCount(-1)) >= kLargeSessionPlayers;
  SetOptionCount(Menu_FindItem(menu, kHostType), large ? kSmallSessionTypes : kGameTypes);
  SetOptionCount(Menu_FindItem(menu, kHostMaxPlayers), HostType(menu) <= 2 ? kMaxPlayersValues : 5);
}

void FillHostLabels(Menu* menu) {
  const MenuItem* cursor = menu->cursor >= 0 && menu->cursor < menu->itemCount ? &menu->items[menu->cursor] : nullptr;
  const int on = cursor ? cursor->itemId : -1;
  std::snprintf(gaHostLabels[0], sizeof gaHostLabels[0], "%s: %s%s", Text_Get(447), gsNetHostName,
                on == kHostName ? BlinkCursor() : "");
  std::snprintf(gaHostLabels[1], sizeof gaHostLabels[1], "%s < %s >", Text_Get(448),
                FrontEnd_GetNetGameTypeName(HostType(menu)));
  const MenuItem* wait = Menu_FindItem(menu, kHostFinishWait);
  const int w = wait ? wait->optionIndex : 0;
  // Index 0 is off and index n stands for n - 1 seconds, so index 1 shows 0s and index 11 shows
  // 10s.
  if (w == 0) std::snprintf(gaHostLabels[2], sizeof gaHostLabels[2], "%s < OFF >", Text_Get(449));
  else std::snprintf(gaHostLabels[2], sizeof gaHostLabels[2], "%s < %ds >", Text_Get(449), w - 1);
  const MenuItem* most = Menu_FindItem(menu, kHostMaxPlayers);
  std::snprintf(gaHostLabels[3], sizeof gaHostLabels[3], "%s < %d >", Text_Get(450), (most ? most->optionIndex : 0) + 2);
  char masked[kNetTextBytes];
  Masked(masked, sizeof masked, gsNetHostPassword);
  std::snprintf(gaHostLabels[4], sizeof gaHostLabels[4], "%s : %s%s", Text_Get(451), masked,
                on == kHostPassword ? BlinkCursor() : "");
  for (int16_t id = kHostName; id <= kHostPassword; ++id) {
    if (MenuItem* item = Menu_FindItem(menu, id)) {
      item->label = gaHostLabels[id];
      item->textId = -1;  // the list draws the label
    }
  }
}

}  // namespace

void NetHostMenu_Enter(Menu* menu, int returning) {
  Input_ClearCharQueue();
  // Nobody may join while the settings are still being edited; NetHostMenu_OnCreate opens the
  // session again.
  Net().netSetJoinable(0);
  // The stored settings are loaded only on a fresh entry. Coming back from a screen further on
  // keeps the typed name, password, wait and player limit.
  if (!returning) {
    CopyText(gsNetHostName, sizeof gsNetHostName, GameInfo_GetNetSessionName());
    CopyText(gsNetHostPassword, sizeof gsNetHostPassword, GameInfo_GetNetSessionPassword());
    if (std::strlen(gsNetHostName) > kNetTextLimit) gsNetHostName[kNetTextLimit] = 0;
    if (MenuItem* wait = Menu_FindItem(menu, kHostFinishWait))
      wait->optionIndex = static_cast<uint8_t>(Clamp(GameInfo_GetNetFinishWait() + 1, 0, kFinishWaitValues - 1));
    if (MenuItem* most = Menu_FindItem(menu, kHostMaxPlayers))
      most->optionIndex = static_cast<uint8_t>(Clamp(GameInfo_GetNetMaxPlayers() - 2, 0, kMaxPlayersValues - 1));
  }
  if (MenuItem* type = Menu_FindItem(menu, kHostType))
    type->optionIndex = static_cast<uint8_t>(Clamp(GameInfo_GetLastNetMode() - 8, 0, kGameTypes - 1));
  // Must follow the index assignments above, since it cuts them to what the type and session size
  // allow; the labels then show the final values.
  OfferHostValues(menu);
  FillHostLabels(menu);
}

void NetHostMenu_Update(Menu* menu) {
  const int type = HostType(menu);
  if (MenuItem* wait = Menu_FindItem(menu, kHostFinishWait)) {
    // Types 2 and 4 make the finish wait row unselectable, but its value is kept and can be
    // changed again under another type.
    if (type == 2 || type == 4) wait->flags &= static_cast<uint8_t>(~kMenuItemSelectable);
    else wait->flags |= kMenuItemSelectable;
  }
  OfferHostValues(menu);
  const int on = menu->cursor >= 0 && menu->cursor < menu->itemCount ? menu->items[menu->cursor].itemId : -1;
  // Typed characters go to whichever text row holds the cursor; on other rows none are taken from
  // the queue here.
  if (on == kHostName) NetText_Edit(gsNetHostName, sizeof gsNetHostName, 1);
  else if (on == kHostPassword) NetText_Edit(gsNetHostPassword, sizeof gsNetHostPassword, 1);
  FillHostLabels(menu);
  // The session is already live on this screen, so its messages have to be handled here too.
  FrontEnd_PumpNetMessages();
}

// Sends each setting to the live session and also stores it in the game info, from which the next
// fresh entry reads it. Checks that can fail come before the name and password are set, and they
// put the cursor on the row at fault.
void NetHostMenu_OnCreate(Menu* menu, MenuItem*) {
  if (gsNetHostName[0] == 0) {
    Menu_SetCursor(menu, Menu_FindItemIndex(menu, kHostName));
    Menu_PlayCue(kMenuCueError);
    return;
  }
  const MenuItem* wait = Menu_FindItem(menu, kHostFinishWait);
  // Index 0 becomes -1 for off, and index 31 becomes 30 seconds.
  const int finishWait = (wait ? wait->optionIndex : 0) - 1;
  Net().netSetSessionUser(2, static_cast<uint32_t>(finishWait));
  GameInfo_SetNetFinishWait(finishWait);
  const MenuItem* most = Menu_FindItem(menu, kHostMaxPlayers);
  const int maxPlayers = (most ? most->optionIndex : 0) + 2;
  if (!Net().netSetMaxPlayers(static_cast<uint32_t>(maxPlayers))) {
    Menu_PlayCue(kMenuCueError);
    Menu_SetCursor(menu, Menu_FindItemIndex(menu, kHostMaxPlayers));
    return;
  }
  GameInfo_SetNetMaxPlayers(maxPlayers);
  Net().netSetSessionName(gsNetHostName);
  GameInfo_SetNetSessionName(gsNetHostName);
  Net().netSetSessionPassword(gsNetHostPassword);
  GameInfo_SetNetSessionPassword(gsNetHostPassword);
  const int type = HostType(menu);
  GameInfo_SetGameMode(type + 8);
  Net().netSetSessionUser(0, static_cast<uint32_t>(type + 8));
  // Comes after all the other settings, so a joiner cannot enter a session that is only half set
  // up.
  Net().netSetJoinable(1);
  Log_Print("front end: network session \"%s\" created, game mode %d, finish wait %d, players %d%s", gsNetHostName,
            type + 8, finishWait, maxPlayers, gsNetHostPassword[0] ? ", with a password" : "");
  char name[32];
  // Type 2 gives "NetMode10SetupMenu"; a menu must exist under such a name for each of the five
  // modes.
  std::snprintf(name, sizeof name, "NetMode%dSetupMenu", type + 8);
  Menu_GoTo(FrontEnd_FindMenu(name));
  FrontEnd_SendGameSetup();
}

// Backing out takes down the player and then the session it belongs to. Going forward keeps both
// and stores the chosen type as the game mode, also when leaving for a screen other than the
// set-up.
void NetHostMenu_Leave(Menu* menu, int backing) {
  if (backing) {
    Net().netDestroyLocalPlayer();
    Net().netCloseSession();
    return;
  }
  GameInfo_SetGameMode(HostType(menu) + 8);
}

void NetHostMenu_Display(Menu* menu) {
  FrontEnd_DrawTitleBar();
  Menu_DrawBreadcrumb(menu, FrontEnd_ScaleX(24), FrontEnd_ScaleY(38), 1, -1, nullptr, 0);
  FillHostLabels(menu);
  Menu_DrawList(menu, nullptr, -1, -1, 0, 1);
}

void NetHostMenu_Build() {
  Menu* menu = HostMenu();
  Menu_Init(menu, nullptr, 61, 0, SessionsMenu(), nullptr, kWraps, 0, kVertical);
  Menu_AddActionItem(menu, nullptr, 447, nullptr, kHostName);
  Menu_AddOptionItem(menu, nullptr, 448, kGameTypes, 0, 0, 0, nullptr, kHostType);
  // Index 11 is a wait of 10 seconds, and index 6 on the next row is 8 players. Both are replaced
  // from the stored settings on a fresh entry, and OfferHostValues resets the player row's count.
  Menu_AddOptionItem(menu, nullptr, 449, kFinishWaitValues, 11, 0, 0, nullptr, kHostFinishWait);
  Menu_AddOptionItem(menu, nullptr, 450, 8, 6, 0, 0, nullptr, kHostMaxPlayers);
  Menu_AddActionItem(menu, nullptr, 451, nullptr, kHostPassword);
  Menu_AddSubmenuItem(menu, nullptr, 452, FrontEnd_FindMenu("NetLeaderboardMenu"), nullptr, kHostLeaderboard);
  Menu_AddActionItem(menu, nullptr, 103, NetHostMenu_OnCreate, kHostCreate);
  Menu_AddBackItem(menu, nullptr, 27, nullptr, kHostBack);
  Menu_SetCallbacks(menu, NetHostMenu_Enter, NetHostMenu_Update, NetHostMenu_Display, NetHostMenu_Leave);
  Menu_ResetCursor(menu);
  FillHostLabels(menu);
}
