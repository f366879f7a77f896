// Where every player of a network session waits before a race: the lobby with its chat,
// car, gearbox and ready choices and the host's start; the results after a time-limited
// race; the host's leaderboard tables; the message after a failed join.
#include <cstdio>
#include <cstring>

#include "core/gameinfo.h"
#include "core/leaderboard.h"
#include "core/profile.h"
#include "core/session.h"
#include "frontend/frontend.h"
#include "frontend/frontend_internal.h"
#include "frontend/imports.h"
#include "frontend/setup_internal.h"
#include "host/events.h"
#include "host/log.h"
#include "input/input.h"
#include "net/link/net_link.h"
#include "ui/ui.h"

namespace {

constexpr int kWraps = 1;
constexpr int kVertical = 1;
constexpr int kCheatAllStages = 13;
constexpr int kChatMax = 255;
constexpr int kCarIds = 22;
// Ids for Menu_FindItem, not positions in the list. kReadyRow has two uses: on the host it is the
// start item, on a joiner the ready choice.
enum : int16_t { kChatRow = 0, kCarRow = 1, kGearboxRow = 2, kReadyRow = 3, kBackRow = 4 };
enum : int16_t { kTableRow = 0, kCreateRow = 1, kDeleteRow = 2 };

// ---- Lobby state ----
uint8_t gbNetChatTyping = 0;
// Kept terminated after every edit, with gnNetChatLength as the index of the terminator; the extra
// byte holds it when the line has all 255 characters.
char gsNetChatLine[kChatMax + 1];
int32_t gnNetChatLength = 0;
// Turns the car row's option index into a car id. With cars 2, 5 and 9 unlocked it begins 2, 5, 9,
// so option 1 means car 5.
int32_t gaNetLobbyCars[kCarIds];
int32_t gnNetLobbyCursor = 0;
// The car option index last handed on, not a car id. -1 matches no option, so the first update
// after entering stores and publishes the choice.
int32_t gnNetLobbyCar = -1;
// Works like gnNetLobbyCar, and also tells NetLobby_ApplyCarChoice whether an update has taken up
// the gearbox row yet.
int32_t gnNetLobbyGearbox = -1;
int32_t gnNetStartOffered = -1;  // whether the host's start item was selectable at the last step
char gaLobbyLabels[4][160];

// Contains '%', so player text has to be printed through "%s" and not used as the format. It has
// no line break, which keeps a filtered name on one line in PlayerEntry.
const char kChatCharacters[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ., !\"%&*()-=_+`/?\\:;[]{}'~";

Menu* Lobby() { return FrontEnd_GetNetLobbyMenu(); }
// A missing row reads as option 0, the same as its first choice.
int Index(Menu* menu, int16_t id) {
  const MenuItem* item = Menu_FindItem(menu, id);
  return item ? item->optionIndex : 0;
}
void SetSelectable(MenuItem* item, bool on) {
  if (item)
    item->flags = static_cast<uint8_t>(on ? item->flags | kMenuItemSelectable : item->flags & ~kMenuItemSelectable);
}
bool IsHost() { return gsFrontEndImports.netIsHost() != 0; }
// One switch for all four menu inputs. While they are off, NetLobbyMenu_Update reads up and down
// from the controller slot itself.
void Navigation(Menu* menu, int on) { Menu_SetInputs(menu, on, on, on, on); }

// Compared directly with the font's measurement, so machines with different screen widths may
// accept lines of different lengths.
int WidthLimit() { return FrontEnd_ScreenWidth() >= 1024 ? 528 : 330; }

// The chat line's own rule: one allowed character more, within 255 and the panel's width.
bool MayAppend(const char* text, int length, int c) {
  // The length test comes first because it also bounds the probe: at most 254 characters are
  // copied, the new one lands at index 254 and the terminator at 255.
  if (length >= kChatMax || !NetLobby_IsChatCharacter(c)) return false;
  char probe[kChatMax + 2];
  std::memcpy(probe, text, static_cast<size_t>(length));
  probe[length] = static_cast<char>(c);
  probe[length + 1] = 0;
  return Font_MeasureLine(1, probe) < WidthLimit();
}

// A remote text kept to what this machine would let its own player type.
void FilterText(const char* in, size_t size, char* out) {
  int n = 0;
  // A refused character is skipped and does not end the text: "a#b" becomes "ab". The unsigned
  // cast keeps bytes above 127 from turning negative.
  for (size_t i = 0; i < size && in[i]; ++i)
    if (MayAppend(out, n, static_cast<unsigned char>(in[i]))) out[n++] = in[i], out[n] = 0;
  out[n] = 0;
}

// A null name gives an empty string. The result is the caller's own buffer, so the next call with
// that buffer overwrites it.
const char* SafeName(const char* name, char* buffer) {
  buffer[0] = 0;
  if (name) FilterText(name, kRosterNameLength, buffer);
  return buffer;
}

// Gives the car id behind the current option, or -1 when the row is missing or has no options.
int LobbyCar() {
  const MenuItem* car = Menu_FindItem(Lobby(), kCarRow);
  if (!car || car->optionCount == 0) return -1;
  return gaNetLobbyCars[car->optionIndex < kCarIds ? car->optionIndex : 0];
}

void StartTyping(Menu* menu) {
  // Keys queued before the line was opened would otherwise become its first characters.
  Input_ClearCharQueue();
  gsNetChatLine[0] = 0;
  gnNetChatLength = 0;
  gbNetChatTyping = 1;
  Navigation(menu, 0);
}

void StopTyping(Menu* menu) {
  gbNetChatTyping = 0;
  Navigation(menu, 1);
  // NetLobbyMenu_Update opens a new line when the cursor arrives on the chat row, so a cursor left
  // there would have no way to start typing again.
  Menu_SelectItemById(menu, kCarRow);
}

// Takes at most one character a step. Backspace, carriage return and escape are handled first;
// anything else must pass MayAppend or it is dropped.
void TakeChatCharacter(Menu* menu) {
  int32_t c = 0;
  if (!Input_PopChar(&c)) return;
  if (c == 8) {
    if (gnNetChatLength > 0) gsNetChatLine[--gnNetChatLength] = 0;
  } else if (c == 13) {
    if (gnNetChatLength > 0) gsFrontEndImports.netSendChatLine(gsNetChatLine);
    gsNetChatLine[0] = 0;
    gnNetChatLength = 0;
  } else if (c == 27) {
    StopTyping(menu);
  } else if (MayAppend(gsNetChatLine, gnNetChatLength, c)) {
    gsNetChatLine[gnNetChatLength++] = static_cast<char>(c);
    gsNetChatLine[gnNetChatLength] = 0;
  }
}

}  // namespace

// strchr also finds the terminator, so without the test for c > 0 a zero would count as an allowed
// character.
int NetLobby_IsChatCharacter(int c) { return c > 0 && c < 256 && std::strchr(kChatCharacters, c) != nullptr; }

// Every other active player is ready; the host's own flag does not count.
int NetLobby_EveryoneReady() {
  // Stops at the first active entry that is not ready. With no active entry the answer is 1, so a
  // host alone can start.
  for (int e = 0; e < kRosterEntries; ++e)
    if (Roster_IsActive(e) && !Roster_IsLobbyReady(e)) return 0;
  return 1;
}

// Runs on the host's start and whenever a received set-up is applied, so the player slot holds
// what the lobby row shows. A car of -1 leaves the slot as it is.
void NetLobby_ApplyCarChoice() {
  const int car = LobbyCar();
  if (car >= 0) PlayerSlot_SetCar(0, car);
  // Before the lobby was shown its gearbox row holds no choice of the player's.
  if (gnNetLobbyGearbox >= 0 && PlayerSlot_GetProfile(0)) PlayerSlot_SetGearbox(0, Index(Lobby(), kGearboxRow));
}

void NetLobby_ReceiveChat(uint32_t sender, const uint8_t* message, uint32_t size) {
  // Byte 0 is the message type, so at least one byte of text must follow; this also keeps size - 1
  // from wrapping.
  if (!message || size < 2) return;
  char text[kChatMax + 1];
  text[0] = 0;
  // The text may arrive without a terminator. Of a 300-byte message at most 255 bytes are read,
  // which leaves the last byte of the buffer for the zero.
  FilterText(reinterpret_cast<const char*>(message + 1), size - 1 < kChatMax ? size - 1 : kChatMax, text);
  gsFrontEndImports.netAddChatLine(sender, text, 0);
}

// ---- Lobby ----

void NetLobbyMenu_Enter(Menu* menu, int) {
  gbNetChatTyping = 1;
  gnNetLobbyCar = -1;
  gnNetLobbyGearbox = -1;
  gnNetStartOffered = -1;
  // The chat line has the keys from the start, as when the cursor comes back to it:
  // escape then ends the line instead of leaving the session.
  Navigation(menu, 0);
  Menu_SetCursor(menu, 0);
  // Set together with the cursor; a stale value would make the first update see a move onto the
  // chat row.
  gnNetLobbyCursor = 0;
  int count = 0, at = 0;
  for (int car = 0; car < kCarIds; ++car) {
    if (!PlayerSlot_IsCarUnlocked(0, car, 1)) continue;
    // Tested before the car is stored, so count is the option this car is about to get. If the
    // player's car is locked, `at` stays 0 and the first offered car is selected.
    if (car == PlayerSlot_GetCar(0)) at = count;
    gaNetLobbyCars[count++] = car;
  }
  // A player without a profile has nothing unlocked: the car it has stays its choice.
  if (count == 0) gaNetLobbyCars[count++] = PlayerSlot_GetCar(0) >= 0 && PlayerSlot_GetCar(0) < kCarIds ? PlayerSlot_GetCar(0) : 0;
  if (MenuItem* car = Menu_FindItem(menu, kCarRow)) {
    car->optionCount = static_cast<uint8_t>(count);
    car->optionIndex = static_cast<uint8_t>(at);
  }
  if (MenuItem* gearbox = Menu_FindItem(menu, kGearboxRow))
    gearbox->optionIndex = PlayerSlot_GetGearbox(0) != 0 ? 1 : 0;
  // Option 0 means ready and 1 not ready, the reverse of the flag.
  if (MenuItem* ready = Menu_FindItem(menu, kReadyRow)) ready->optionIndex = gbNetLocalReady ? 0 : 1;
}

// Finds changes by comparing each row with the value kept from the last step. Car and gearbox are
// stored and published first, then the cursor opens or closes the chat line, then the ready row is
// settled.
void NetLobbyMenu_Update(Menu* menu) {
  if (gbNetChatTyping) {
    const ControllerSlot* slot = Input_GetSlot(0);
    const uint32_t pressed = slot ? slot->newPress : 0;
    // The menu's inputs are off during typing, so the two directions are followed here. Up goes
    // round to the last row, and the cursor test below closes the chat line in the same step.
    if (pressed & kMenuButtonDown) Menu_SelectItemById(menu, kCarRow);
    else if (pressed & kMenuButtonUp) Menu_SetCursor(menu, menu->itemCount - 1);
  }
  const int car = Index(menu, kCarRow);
  if (car != gnNetLobbyCar) {
    // The slot is set before publishing because the published data is read back from it.
    if (const int id = LobbyCar(); id >= 0) PlayerSlot_SetCar(0, id);
    FrontEnd_PublishPlayerData();
    gnNetLobbyCar = car;
  }
  const int gearbox = Index(menu, kGearboxRow);
  if (gearbox != gnNetLobbyGearbox) {
    if (PlayerSlot_GetProfile(0)) PlayerSlot_SetGearbox(0, gearbox);
    FrontEnd_PublishPlayerData();
    gnNetLobbyGearbox = gearbox;
  }
  if (menu->cursor != gnNetLobbyCursor) {
    if (menu->cursor != Menu_FindItemIndex(menu, kChatRow)) {
      gbNetChatTyping = 0;
      // Coming from the chat row is the case in which the inputs are still off.
      if (gnNetLobbyCursor == Menu_FindItemIndex(menu, kChatRow)) Navigation(menu, 1);
    } else {
      StartTyping(menu);
    }
    gnNetLobbyCursor = menu->cursor;
  }
  gsFrontEndImports.netRefreshPlayers();
  if (gbNetChatTyping) {
    Host_RequestHardwareTextEntry();
    TakeChatCharacter(menu);
    // Escape may just have moved the cursor; noting it here keeps the next step from taking that
    // for a move by the player.
    gnNetLobbyCursor = menu->cursor;
  }
  MenuItem* ready = Menu_FindItem(menu, kReadyRow);
  if (IsHost()) {
    const int offered = NetLobby_EveryoneReady();
    // Worked out afresh each step, so the start is withdrawn again when an unready player joins or
    // someone takes ready back.
    SetSelectable(ready, offered != 0);
    if (offered != gnNetStartOffered)
      Log_Print(offered ? "front end: the race can be started" : "front end: the start waits for every player");
    gnNetStartOffered = offered;
  } else if (ready) {
    SetSelectable(ready, true);
    if (gbNetLocalReady && ready->optionIndex == 1) {
      gbNetLocalReady = 0;
      FrontEnd_PublishPlayerData();
    } else if (!gbNetLocalReady && ready->optionIndex == 0) {
      gbNetLocalReady = 1;
      FrontEnd_PublishPlayerData();
    }
  }
  // Comes last because a start message handled in here switches to another menu.
  FrontEnd_PumpNetMessages();
}

void NetLobbyMenu_OnStart(Menu* menu, MenuItem*) {
  // The callback hangs on this row for joiners too, so a joiner's confirm must end here.
  if (!IsHost() || !NetLobby_EveryoneReady()) return;
  // Joining is closed before the set-up goes out, since a player arriving later would not have
  // been counted in the ready check.
  gsFrontEndImports.netSetJoinable(0);
  uint8_t* enables = Session_GetStageEnables();
  const int rally = Session_GetRally();
  for (int s = 0; s < kStageEnableCount; ++s) {
    int b = GameInfo_GetStageUnlock(rally, s);
    // Receivers test bit 2 against their own cheat state. Clearing it lets a stage opened by the
    // host's cheat count for them too: flags 3 go out as 1.
    if (GameInfo_IsCheatOn(kCheatAllStages)) b &= ~2;
    enables[s] = static_cast<uint8_t>(b);
  }
  // Joiners make the same choice from the same flags in NetSetup_Apply, so all start on one stage.
  // With none enabled the session's stage stays.
  if (GameInfo_GetGameMode() == 8)
    if (const int stage = NetSetup_FirstEnabledStage(enables); stage >= 0) Session_SetStage(stage);
  NetLobby_ApplyCarChoice();
  // Captures the session as it stands, so the stage flags and the stage must be in place by now.
  NetSetup_RollAndSend(kNetSetupStart);
  // Joiners make the same resets when the start message reaches them.
  Roster_ClearResults(1, 1);
  Roster_ClearBestTimes();
  Roster_ResetForStage(0, 1);
  gsFrontEndImports.setNetStartFlag(1);
  Log_Print("front end: network start, game mode %d", GameInfo_GetGameMode());
  Menu_GoTo(FrontEnd_GetStartRaceMenu());
  Roster_BuildSortedIds();
  (void)menu;
}

void NetLobbyMenu_Leave(Menu* menu, int backing) {
  Navigation(menu, 1);
  gbNetChatTyping = 0;
  // A joiner who backs out leaves the session. A host going back to its set-up screen keeps it,
  // and so does a player going on to the race.
  if (!backing || IsHost()) return;
  gsFrontEndImports.netLeaveSession();
}

namespace {

void Panel(int x, int y, int w, int h, uint32_t alpha) {
  FrontEnd_QueueRect(FrontEnd_ScaleX(x), FrontEnd_ScaleY(y), FrontEnd_ScaleX(w), FrontEnd_ScaleY(h),
                     0xFFFFFF00u | alpha, 1);
}
uint32_t Colour(int which) { return gaMenuColours[which]; }

const char* GameTypeName(int mode) {
  static const int16_t kTypeTexts[5] = {473, 475, 477, 215, 216};
  return mode >= 8 && mode <= 12 ? Text_Get(kTypeTexts[mode - 8]) : "";
}

void LobbyCrumbs() {
  FrontEnd_DrawTitleBar();
  const int mode = GameInfo_GetGameMode();
  char course[128] = "";
  // Must stay equal to the order in the set-up screens, because the session's group and number
  // encode a place in it.
  static const int kCourseOrder[8] = {6, 3, 1, 4, 0, 2, 5, 7};
  if (mode == 9 || mode == 10) {
    const int stage = Session_GetStage();
    char label[12];
    // Stages count from 0, so stage 3 is shown as 4; stage 10 is the super-special one.
    if (stage == 10) std::snprintf(label, sizeof label, "SS");
    else std::snprintf(label, sizeof label, "%d", stage + 1);
    std::snprintf(course, sizeof course, "%s %s", Text_Get(39 + Session_GetRally()), label);
  } else if (mode == 11 || mode == 12) {
    // Undoes StoreCourse: group 1 with number 2 is place 5, which holds course 2 and so text 41. A
    // place outside 0 to 7 leaves the crumb blank.
    const int p = Session_GetChallengeGroup() * 3 + Session_GetChallengeNumber();
    std::snprintf(course, sizeof course, "%s", p >= 0 && p < 8 ? Text_Get(39 + kCourseOrder[p]) : "");
  } else {
    std::snprintf(course, sizeof course, "%s", Text_Get(39 + Session_GetRally()));
  }
  const char* crumbs[4] = {Text_Get(18), GameTypeName(mode), course, Text_Get(IsHost() ? 61 : 453)};
  FrontEnd_DrawCrumbList(FrontEnd_ScaleX(24), FrontEnd_ScaleY(38), crumbs, 4);
}

void PlayerEntry(const char* name, int car, int automatic, int y, bool bright) {
  char entry[256];
  const char* long_name = Text_GetCarLabel(car);
  std::snprintf(entry, sizeof entry, "%s\n%s, %s", name, long_name ? long_name : "", automatic ? "AT" : "MT");
  FrontEnd_DrawText(1, entry, FrontEnd_ScaleX(620), FrontEnd_ScaleY(y), Colour(bright ? 0 : 1), 4);
}

void LobbyLabels(Menu* menu) {
  std::snprintf(gaLobbyLabels[0], sizeof gaLobbyLabels[0], "%s", Text_Get(454));
  const char* shortName = Text_GetCarName(LobbyCar() < 0 ? 0 : LobbyCar());
  std::snprintf(gaLobbyLabels[1], sizeof gaLobbyLabels[1], "%s: < %s >", Text_Get(135), shortName ? shortName : "");
  std::snprintf(gaLobbyLabels[2], sizeof gaLobbyLabels[2], "%s: < %s >", Text_Get(136),
                Text_Get(305 + Index(menu, kGearboxRow)));
  std::snprintf(gaLobbyLabels[3], sizeof gaLobbyLabels[3], "%s", Text_Get(IsHost() ? 63 : 455));
}

// A joiner's ready row: the two answers after the row's text, the current one selected.
void ReadyChoices(Menu* menu, int centreY) {
  const int index = Menu_FindItemIndex(menu, kReadyRow);
  if (IsHost() || index < 0) return;
  const int y = NetMenu_RowTextY(menu, index, centreY);
  const int space = Font_MeasureLine(1, " ");
  // Measures the label just written, so LobbyLabels must have run before this.
  int x = FrontEnd_ScaleX(122) + Font_MeasureLine(1, gaLobbyLabels[3]) + space;
  const int choice = Index(menu, kReadyRow);
  for (int value = 0; value < 2; ++value) {
    const char* text = Text_Get(value == 0 ? 5 : 4);
    FrontEnd_DrawText(1, text, x, y, Colour(value == choice ? 0 : 2), 0x10);
    x += Font_MeasureLine(1, text) + space;
  }
}

}  // namespace

void NetLobbyMenu_Display(Menu* menu) {
  LobbyCrumbs();
  const uint32_t alpha = gbNetChatTyping ? 0x20 : 0x10;
  Panel(20, 55, 425, 110, alpha);
  Panel(20, 175, 425, 30, alpha);
  char name[kRosterNameLength];
  // One entry per active roster entry, 40 apart from y 90; the local entry after them.
  int row = 0;
  for (int e = 0; e < kRosterEntries; ++e) {
    if (!Roster_IsActive(e)) continue;
    PlayerEntry(SafeName(Roster_GetPlayerName(e), name), Roster_GetCarModel(e), Roster_IsAutomatic(e), 90 + 40 * row++,
                Roster_IsLobbyReady(e) != 0);
  }
  const char* own = PlayerSlot_GetName(0);
  PlayerEntry(own ? own : "", PlayerSlot_GetCar(0), PlayerSlot_GetGearbox(0), 90 + 40 * row,
              IsHost() || gbNetLocalReady);
  for (int i = 0; i < 5; ++i)
    FrontEnd_DrawText(1, gsFrontEndImports.netGetChatLine(4 - i), FrontEnd_ScaleX(35), FrontEnd_ScaleY(60 + 20 * i),
                      Colour(1), 0);
  if (gbNetChatTyping) {
    // The cursor blinks by frames of 33 ms.
    char typed[kChatMax + 2];
    // Twenty frames of 33 ms make a cycle of 660 ms: at 300 ms the count is 9 and nothing shows,
    // at 330 ms it is 10 and the underscore appears.
    std::snprintf(typed, sizeof typed, "%s%s", gsNetChatLine, FrontEnd_GetFrameTime() / 33 % 20 > 9 ? "_" : "");
    FrontEnd_DrawText(1, typed, FrontEnd_ScaleX(35), FrontEnd_ScaleY(180), Colour(0), 0);
  }
  LobbyLabels(menu);
  // The first row's top at 215, 36 apart.
  const int centreY = FrontEnd_ScaleY(215) + FrontEnd_ScaleY(36) * menu->itemCount / 2;
  Menu_DrawList(menu, nullptr, centreY, -1, 0, 1);
  ReadyChoices(menu, centreY);
  Menu_DrawCarousel(FrontEnd_GetMainMenu(), 0, nullptr);
}

// ---- Results ----

void NetResultsMenu_Update(Menu*) {
  FrontEnd_PumpNetMessages();
  // The lobby opens its chat line on entry without emptying the queue, so keys pressed on this
  // screen would otherwise turn up there.
  Input_ClearCharQueue();
}

// Time is in hundredths of a second: 12345 becomes "02:03.45". A negative time stands for none and
// shows text 512.
void NetResults_FormatTime(int32_t time, char* out, size_t size) {
  if (time < 0) {
    std::snprintf(out, size, "%s", Text_Get(512));
    return;
  }
  std::snprintf(out, size, "%02d:%02d.%02d", time / 6000, time / 100 % 60, time % 100);
}

// Row 0 supplies the best time, and each row equal to it is marked, so a tie marks several. The
// caller must keep `row` below the lobby count.
int NetResults_IsBest(int row) {
  const int32_t best = Roster_GetLobbyTime(0);
  return Roster_GetLobbyCount() > 0 && best != -1 && Roster_GetLobbyTime(row) == best ? 1 : 0;
}

void NetResultsMenu_Display(Menu*) {
  Panel(100, 90, 300, 280, 0x20);
  Panel(410, 90, 130, 280, 0x20);
  const char* crumbs[2] = {Text_Get(18), Text_Get(GameInfo_GetGameMode() == 10 ? 457 : 502)};
  FrontEnd_DrawCrumbList(FrontEnd_ScaleX(24), FrontEnd_ScaleY(38), crumbs, 2);
  FrontEnd_DrawText(1, Text_Get(127), FrontEnd_ScaleX(150), FrontEnd_ScaleY(110), Colour(7), 2);
  FrontEnd_DrawText(1, Text_Get(458), FrontEnd_ScaleX(250), FrontEnd_ScaleY(110), Colour(7), 2);
  FrontEnd_DrawText(1, Text_Get(504), FrontEnd_ScaleX(350), FrontEnd_ScaleY(110), Colour(7), 2);
  const int count = Roster_GetLobbyCount();
  const int local = Roster_GetLocalLobbyRow();
  char name[kRosterNameLength];
  // All eight rows are drawn whatever the count; the -1 passed for an unfilled one gives it the
  // text for no time.
  for (int row = 0; row < 8; ++row) {
    const int y = FrontEnd_ScaleY(130 + 20 * row);
    char time[32];
    const bool filled = row < count;
    NetResults_FormatTime(filled ? Roster_GetLobbyTime(row) : -1, time, sizeof time);
    const uint32_t colour = Colour(filled && row == local ? 0 : 1);
    FrontEnd_DrawText(0, filled ? SafeName(Roster_GetLobbyName(row), name) : "---", FrontEnd_ScaleX(150), y, colour, 2);
    FrontEnd_DrawText(0, time, FrontEnd_ScaleX(250), y, colour, 2);
    FrontEnd_DrawText(0, filled && NetResults_IsBest(row) ? "1" : "0", FrontEnd_ScaleX(350), y, colour, 2);
  }
  FrontEnd_DrawText(1, Text_Get(513), FrontEnd_ScaleX(475), FrontEnd_ScaleY(100), Colour(7), 2);
  if (const LeaderboardTable* table = Leaderboard_GetPending()) {
    for (int i = 0; i < 10; ++i) {
      const LeaderboardEntry& e = table->entries[i];
      char points[16];
      // An entry with an empty name is a free place, so its points show as 0 whatever the field
      // holds.
      std::snprintf(points, sizeof points, "%d", e.name[0] ? static_cast<int>(e.points) : 0);
      char entryName[5];
      std::snprintf(entryName, sizeof entryName, "%.3s", e.name);
      const int y = FrontEnd_ScaleY(150 + 20 * i);
      FrontEnd_DrawText(0, e.name[0] ? SafeName(entryName, name) : "---", FrontEnd_ScaleX(450), y, Colour(1), 0);
      FrontEnd_DrawText(0, points, FrontEnd_ScaleX(510), y, Colour(1), 0);
    }
  } else {
    FrontEnd_DrawText(1, Text_Get(514), FrontEnd_ScaleX(475), FrontEnd_ScaleY(150), Colour(1), 2);
  }
}

// ---- Leaderboard tables ----

void NetLeaderboardMenu_Enter(Menu* menu, int) {
  MenuItem* table = Menu_FindItem(menu, kTableRow);
  if (!table) return;
  const int count = Leaderboard_GetCount();
  table->optionCount = static_cast<uint8_t>(count);
  SetSelectable(table, count > 0);
  if (count > 0) {
    // With tables present and none selected, the first becomes the selection. One past the end
    // just puts the row at 0 and is itself left alone.
    if (Leaderboard_GetSelected() < 0) Leaderboard_SetSelected(0);
    table->optionIndex = static_cast<uint8_t>(Leaderboard_GetSelected() < count ? Leaderboard_GetSelected() : 0);
  }
}

void NetLeaderboardMenu_Update(Menu* menu) {
  MenuItem* table = Menu_FindItem(menu, kTableRow);
  const int count = Leaderboard_GetCount();
  SetSelectable(Menu_FindItem(menu, kDeleteRow), count > 0);
  SetSelectable(Menu_FindItem(menu, kCreateRow), count < kLeaderboardTableCount);
  if (!table) return;
  table->optionCount = static_cast<uint8_t>(count);
  if (count > 0) {
    // The row is still unselectable when the first table has just appeared, so its option is taken
    // anew from the selection.
    if (!(table->flags & kMenuItemSelectable)) {
      const int selected = Leaderboard_GetSelected();
      table->optionIndex = static_cast<uint8_t>(selected >= 0 && selected < count ? selected : 0);
    }
    SetSelectable(table, true);
    // After the last of three tables is deleted, option 2 becomes 1.
    if (table->optionIndex >= count) table->optionIndex = static_cast<uint8_t>(count - 1);
  } else {
    SetSelectable(table, false);
    table->optionIndex = 0;
  }
}

void NetLeaderboardMenu_OnTable(Menu* menu, MenuItem* item) {
  if (item && Leaderboard_GetCount() > 0) Leaderboard_SetSelected(item->optionIndex);
  Menu_GoToParent(menu);
}

void NetLeaderboardMenu_OnCreate(Menu*, MenuItem*) {
  const int count = Leaderboard_GetCount();
  if (count >= kLeaderboardTableCount) return;
  Leaderboard_Create();
  // The new table is taken to be at the end, at the old count, and is selected only if the count
  // really grew.
  if (Leaderboard_GetCount() > count) Leaderboard_SetSelected(count);
}

void NetLeaderboardMenu_OnDelete(Menu* menu, MenuItem*) {
  // Deletes the table on show, which need not be the selected one; the next update brings the
  // option back into range.
  if (Leaderboard_GetCount() > 0) Leaderboard_Delete(Index(menu, kTableRow));
}

void NetLeaderboardMenu_Display(Menu* menu) {
  FrontEnd_DrawTitleBar();
  const char* crumbs[3] = {Text_Get(18), Text_Get(489), Text_Get(452)};
  FrontEnd_DrawCrumbList(FrontEnd_ScaleX(24), FrontEnd_ScaleY(38), crumbs, 3);
  const int count = Leaderboard_GetCount();
  const int shown = Index(menu, kTableRow);
  if (count > 0) {
    char heading[128];
    // Text 490 serves as the format, so in each language it must take two integers: the table's
    // number, then the count.
    std::snprintf(heading, sizeof heading, Text_Get(490), shown + 1, count);
    FrontEnd_DrawText(1, heading, FrontEnd_ScaleX(320), FrontEnd_ScaleY(70), Colour(1), 2);
    if (const LeaderboardTable* t = Leaderboard_GetTable(shown)) {
      char name[kRosterNameLength];
      for (int i = 0; i < 10; ++i) {
        const LeaderboardEntry& e = t->entries[i];
        char points[16], entryName[5];
        std::snprintf(points, sizeof points, "%d", e.name[0] ? static_cast<int>(e.points) : 0);
        std::snprintf(entryName, sizeof entryName, "%.3s", e.name);
        const int y = FrontEnd_ScaleY(90 + 15 * i);
        FrontEnd_DrawText(0, e.name[0] ? SafeName(entryName, name) : "---", FrontEnd_ScaleX(280), y, Colour(1), 2);
        FrontEnd_DrawText(0, points, FrontEnd_ScaleX(340), y, Colour(1), 2);
      }
    }
    FrontEnd_DrawText(1, "<", FrontEnd_ScaleX(230), FrontEnd_ScaleY(160), Colour(1), 0);
    FrontEnd_DrawText(1, ">", FrontEnd_ScaleX(400), FrontEnd_ScaleY(160), Colour(1), 0);
  } else {
    FrontEnd_DrawText(1, Text_Get(491), FrontEnd_ScaleX(320), FrontEnd_ScaleY(120), Colour(1), 2);
  }
  Menu_DrawList(menu, nullptr, FrontEnd_ScaleY(320), -1, Menu_FindItemIndex(menu, kCreateRow), 1);
  Menu_DrawCarousel(FrontEnd_GetMainMenu(), 0, nullptr);
}

// ---- Message after a failed join ----

void NetMessageMenu_Display(Menu* menu) {
  const char* crumbs[2] = {Text_Get(0), Text_Get(482)};
  FrontEnd_DrawCrumbList(FrontEnd_ScaleX(24), FrontEnd_ScaleY(38), crumbs, 2);
  // Messages 0 to 3 are texts 483 to 486; any other value draws none.
  if (gnNetMessage >= 0 && gnNetMessage <= 3)
    FrontEnd_DrawText(1, Text_Get(483 + gnNetMessage), FrontEnd_ScaleX(320), FrontEnd_ScaleY(240), Colour(0), 2);
  Menu_DrawCarousel(FrontEnd_GetMainMenu(), 0, nullptr);
  (void)menu;
}

// ---- Building ----

void NetLobbyMenus_Build() {
  Menu* lobby = Lobby();
  Menu_Init(lobby, nullptr, 62, 0, FrontEnd_GetNetSessionsMenu(), nullptr, kWraps, 0, kVertical);
  Menu_AddActionItem(lobby, gaLobbyLabels[0], -1, nullptr, kChatRow);
  // The 22 options are a starting size; NetLobbyMenu_Enter sets the real count.
  Menu_AddOptionItem(lobby, gaLobbyLabels[1], -1, kCarIds, 0, kWraps, 0, nullptr, kCarRow);
  Menu_AddOptionItem(lobby, gaLobbyLabels[2], -1, 2, 0, kWraps, 0, nullptr, kGearboxRow);
  // Begins at option 1, not ready.
  Menu_AddOptionItem(lobby, gaLobbyLabels[3], -1, 2, 1, kWraps, 0, NetLobbyMenu_OnStart, kReadyRow);
  Menu_AddBackItem(lobby, nullptr, 27, nullptr, kBackRow);
  Menu_SetCallbacks(lobby, NetLobbyMenu_Enter, NetLobbyMenu_Update, NetLobbyMenu_Display, NetLobbyMenu_Leave);
  Menu_ResetCursor(lobby);
  for (auto& label : gaLobbyLabels) label[0] = 0;

  Menu* results = FrontEnd_GetNetResultsMenu();
  Menu_Init(results, nullptr, -1, 0, nullptr, nullptr, kWraps, 0, kVertical);
  Menu_AddSubmenuItem(results, "", -1, lobby, nullptr, 0);
  Menu_SetCallbacks(results, nullptr, NetResultsMenu_Update, NetResultsMenu_Display, nullptr);
  Menu_ResetCursor(results);

  Menu* board = FrontEnd_GetNetLeaderboardMenu();
  Menu_Init(board, nullptr, 19, 0, FrontEnd_FindMenu("NetHostMenu"), nullptr, kWraps, 0, kVertical);
  Menu_AddOptionItem(board, nullptr, -1, 0, 0, kWraps, 0, NetLeaderboardMenu_OnTable, kTableRow);
  Menu_AddActionItem(board, nullptr, 32, NetLeaderboardMenu_OnCreate, kCreateRow);
  Menu_AddActionItem(board, nullptr, 129, NetLeaderboardMenu_OnDelete, kDeleteRow);
  Menu_AddBackItem(board, nullptr, 27, nullptr, 3);
  Menu_SetCallbacks(board, NetLeaderboardMenu_Enter, NetLeaderboardMenu_Update, NetLeaderboardMenu_Display, nullptr);
  Menu_ResetCursor(board);

  Menu* message = FrontEnd_GetNetMessageMenu();
  Menu_Init(message, nullptr, -1, 0, FrontEnd_GetMainMenu(), nullptr, kWraps, 0, 0);
  Menu_AddBackItem(message, "", -1, nullptr, 0);
  Menu_SetCallbacks(message, nullptr, nullptr, NetMessageMenu_Display, nullptr);
  Menu_ResetCursor(message);
}

Menu* FrontEnd_GetNetLeaderboardMenu() { return FrontEnd_FindMenu("NetLeaderboardMenu"); }
Menu* FrontEnd_GetNetMessageMenu() { return FrontEnd_FindMenu("NetMessageMenu"); }
const char* NetLobby_GetChatText() { return gsNetChatLine; }
int NetLobby_IsChatTyping() { return gbNetChatTyping; }
