// Entering a driver: the three-letter code and the full name on an on-screen keyboard
// of three rows of ten keys (typed characters work too), then the date, which saves
// the profile.
#include <cstdio>
#include <cstring>

#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/session.h"
#include "frontend/frontend.h"
#include "frontend/imports.h"
#include "frontend/setup_internal.h"
#include "host/clock.h"
#include "host/util.h"
#include "input/input.h"
#include "ui/ui.h"

namespace {

constexpr int kWraps = 1;
constexpr int kVertical = 1;
constexpr int kCentre = 2, kLift = 0x10;
// Lengths without the terminator, so the local buffers are one longer. EntryState::nameCopy has 44
// bytes for the same reason and must grow with kNameLimit.
constexpr int kCodeLimit = 3, kNameLimit = 43;
// Both keys sit in the third keyboard row: '<' at index 8 and '_' at index 9.
constexpr int kDeleteColumn = 8, kEndColumn = 9;
constexpr uint32_t kEndDelay = 10;  // hundredths after the last typed character

// The strings are both the picture and the lookup table. Each must hold exactly ten characters,
// because KeyUnderCursor accepts columns 0 to 9. '<' deletes and '_' ends the entry; the other
// characters are added to the text as they stand.
const char* const gaKeyboardRows[3] = {"abcdefghij", "klmnopqrst", "uvwxyz. <_"};

// Shared by the code and name screens: TypeStep uses one timer for both. codeOn and nameOn drop
// once a screen has been left for good, which freezes what it shows or stores.
struct EntryState {
  uint32_t keyTime;
  bool keyPending;
  bool codeOn;
  bool nameOn;
  char nameCopy[44];
};
EntryState gsEntry{};



// The column is kept in two places, the row's item and the menu, and both must agree. A row the
// menu does not have is ignored.
void PutCursor(Menu* menu, int row, int column) {
  if (row < 0 || row >= menu->itemCount) return;
  Menu_SetCursor(menu, row);
  menu->items[row].optionIndex = static_cast<uint8_t>(column);
  // Bit 7 of columnIndex is carried over and only the rest replaced: 0x83 with column 9 becomes
  // 0x89.
  menu->columnIndex = static_cast<uint8_t>((menu->columnIndex & 0x80) | column);
}

// Returns 0 when no key is under the cursor. With the cursor outside the items, row and column are
// not written, so callers set them beforehand.
char KeyUnderCursor(const Menu* menu, int* row, int* column) {
  if (menu->cursor < 0 || menu->cursor >= menu->itemCount) return 0;
  const MenuItem& item = menu->items[menu->cursor];
  *row = item.itemId;
  *column = item.optionIndex;
  if (*row < 0 || *row > 2 || *column < 0 || *column > 9) return 0;
  return gaKeyboardRows[*row][*column];
}

// Null text becomes an empty string, and longer text is cut to size - 1 characters with its
// terminator.
void CopyText(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text ? text : ""); }

void StoreCode(const char* text) { PlayerSlot_SetName(gnSetupSlot, text); }
// The name screen draws nameCopy, not the slot, so the text stays visible after the slot's profile
// has been cleared.
void StoreName(const char* text) {
  PlayerSlot_SetFullName(gnSetupSlot, text);
  CopyText(gsEntry.nameCopy, sizeof gsEntry.nameCopy, text);
}

// One typing step: a character from the queue goes onto the text and its key lights;
// 0.1 s after the last one the cursor moves to the end key.
void TypeStep(Menu* menu, char* text, size_t limit) {
  int32_t c = 0;
  const uint32_t now = Host_GetGameClock();
  // At most one character is taken per step; the rest wait in the queue for later steps.
  if (Input_PopChar(&c)) {
    size_t n = std::strlen(text);
    if (c == 8) {
      if (n > 0) {
        text[n - 1] = 0;
        Menu_PlayCue(kMenuCueBack);
      }
      // This happens for an empty text too: the delete key lights and the timer restarts, only
      // without the cue.
      PutCursor(menu, 2, kDeleteColumn);
      gsEntry.keyTime = now;
      gsEntry.keyPending = true;
    } else if (n < limit && c > 0 && c < 128 && std::strchr("abcdefghijklmnopqrstuvwxyz. ABCDEFGHIJKLMNOPQRSTUVWXYZ", static_cast<int>(c))) {
      // A typed '<' or '_' never gets here, so those two work only as on-screen keys. The c > 0
      // test is needed because strchr would also find the terminator for 0.
      char ch = static_cast<char>(c);
      // The keyboard rows hold small letters only, so capitals are lowered before the search: 'R'
      // becomes 'r', found in row 1, column 7.
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      text[n++] = ch;
      text[n] = 0;
      for (int r = 0; r < 3; ++r) {
        if (const char* at = std::strchr(gaKeyboardRows[r], ch)) {
          PutCursor(menu, r, static_cast<int>(at - gaKeyboardRows[r]));
          break;
        }
      }
      gsEntry.keyTime = now;
      gsEntry.keyPending = true;
      Menu_PlayCue(kMenuCueSelect);
    }
  } else if (gsEntry.keyPending && now - gsEntry.keyTime > kEndDelay) {
    // Clearing keyPending makes this happen once per pause, leaving the player free to move the
    // cursor away afterwards. The unsigned subtraction in the test stays right when the clock
    // wraps.
    PutCursor(menu, 2, kEndColumn);
    gsEntry.keyPending = false;
    Menu_PlayCue(kMenuCueMove);
  }
}

// ---- Code ----

void DriverCodeMenu_Enter(Menu* menu, int returning) {
  gsFrontEndImports.setMenuPlayer(gnSetupSlot);
  Menu_AllowDiagonalInput(1);
  gsEntry.codeOn = true;
  // Coming back keeps the stored code and waits on the end key; a fresh entry starts at 'a' with
  // an empty code.
  if (returning) {
    PutCursor(menu, 2, kEndColumn);
  } else {
    PutCursor(menu, 0, 0);
    StoreCode("");
  }
  // Characters typed before the screen opened must not land in the code, and a pause left over
  // from an earlier entry must not pull the cursor to the end key.
  Input_ClearCharQueue();
  gsEntry.keyPending = false;
}

// The slot itself holds the text between steps. This and DriverCodeMenu_OnKey each read it, edit a
// local copy and write it back, so neither loses the other's change.
void DriverCodeMenu_Update(Menu* menu) {
  char code[kCodeLimit + 1];
  CopyText(code, sizeof code, PlayerSlot_GetName(gnSetupSlot));
  TypeStep(menu, code, kCodeLimit);
  StoreCode(code);
}

void DriverCodeMenu_OnKey(Menu* menu, MenuItem*) {
  char code[kCodeLimit + 1];
  CopyText(code, sizeof code, PlayerSlot_GetName(gnSetupSlot));
  size_t n = std::strlen(code);
  int row = 0, column = 0;
  const char key = KeyUnderCursor(menu, &row, &column);
  if (!key) return;
  // An empty code cannot be confirmed. The slot already holds the current text, so nothing is
  // stored on this path.
  if (row == 2 && key == '_') {
    if (n >= 1 && gpDriverCodeNextMenu) Menu_GoTo(gpDriverCodeNextMenu);
    return;
  }
  if (row == 2 && key == '<') {
    if (n > 0) {
      code[n - 1] = 0;
      Menu_PlayCue(kMenuCueBack);
    }
  } else if (n > 2) {
    // A full code is refused here, which keeps the append below and its terminator inside the
    // four-byte buffer.
    Menu_PlayCue(kMenuCueError);
  } else {
    code[n++] = key;
    code[n] = 0;
    Menu_PlayCue(kMenuCueSelect);
    // The third character leaves only confirming or deleting, so the cursor jumps at once instead
    // of waiting for TypeStep's delay.
    if (n == kCodeLimit) PutCursor(menu, 2, kEndColumn);
  }
  StoreCode(code);
}

void DriverCodeMenu_Leave(Menu*, int backing) {
  gsFrontEndImports.setMenuPlayer(0);
  Menu_AllowDiagonalInput(0);
  if (!backing) return;
  // From here DriverCodeMenu_Display draws no stored code and keeps its last breadcrumb.
  gsEntry.codeOn = false;
  if (GameInfo_GetGameMode() == 4 && !FrontEnd_GetFlowFlag()) {
    // A knockout entrant backing out: the one before, or the players menu for the first.
    const int count = GameInfo_GetPlayerCount();
    // gnSetupPlayer runs against the entry order. With four players, 3 belongs to the first
    // entrant: 4 - 3 is 1, so there is nobody to step back to.
    if (count - gnSetupPlayer <= 1) {
      Menu_GoTo(FrontEnd_GetKnockoutPlayersMenu());
    } else {
      ++gnSetupPlayer;
      // With four players and gnSetupPlayer at 1, the third entrant backs out: it becomes 2, the
      // slot 4 - 2 - 1 = 1, and the label shows number 2.
      gnSetupSlot = count - gnSetupPlayer - 1;
      std::snprintf(gsSetupLabel, sizeof gsSetupLabel, Text_Get(220), count - gnSetupPlayer);
    }
  }
}

// The text filled to its length with a fresh random letter each frame.
void DrawEntered(const char* text, int limit, int font, int (*xOf)(int), bool fill) {
  const size_t n = std::strlen(text);
  for (int k = 0; k < limit; ++k) {
    char one[2] = {0, 0};
    const bool typed = static_cast<size_t>(k) < n;
    if (typed) one[0] = text[k];
    else if (fill) one[0] = static_cast<char>('a' + Util_Random() % 26);
    // Without fill, the places after the text stay blank. A typed space is not zero and still
    // counts as a character.
    if (!one[0]) continue;
    FrontEnd_DrawText(font, one, xOf(k), FrontEnd_ScreenHeight() * 2 / 8, gaMenuColours[typed ? 0 : 1], kCentre | kLift);
  }
}

// The middle character sits on the screen's centre: at width 640 the three are at 275, 320 and
// 365.
int CodeX(int k) { return FrontEnd_ScreenWidth() / 2 + (k - 1) * (FrontEnd_ScreenWidth() / 14); }
// Steps of 1/48 of the width fit all 43 places with equal margins: at width 640 they run from 40
// to 600.
int NameX(int k) { return (k + 3) * FrontEnd_ScreenWidth() / 48; }

void DrawKeyboard(const Menu* menu) {
  // These stay -1 when the cursor is outside the items, so no key is highlighted.
  int row = -1, column = -1;
  KeyUnderCursor(menu, &row, &column);
  const int w = FrontEnd_ScreenWidth(), h = FrontEnd_ScreenHeight();
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 10; ++j) {
      // Cells are 1/14 of the width, starting two cells in, and w / 28 moves to the cell's middle.
      // At 640 by 480, 'a' is at x 113, y 240, and the rows are 60 apart.
      const int x = (j + 2) * w / 14 + w / 28, y = (i + 4) * h / 8;
      const uint32_t colour = gaMenuColours[i == row && j == column ? 0 : 1];
      const char key = gaKeyboardRows[i][j];
      if (key == '<' || key == '_') {
        FrontEnd_DrawText(1, Text_Get(key == '<' ? 319 : 320), x, y, colour, kCentre | kLift);
        continue;
      }
      if (key == ' ') {
        // A space has no visible shape, so its key is drawn as a box of four one-pixel edges. At
        // height 480 with a line height of 20, it runs from y 350 to 359, just above the row's y
        // of 360.
        const int lineH = Font_MeasureHeight(2, "");
        const int left = (j + 2) * w / 14, top = h * 6 / 8 - lineH / 2;
        FrontEnd_QueueRect(left, top, w / 14, 1, colour, 1);
        FrontEnd_QueueRect(left, top + lineH / 2 - 1, w / 14, 1, colour, 1);
        FrontEnd_QueueRect(left, top, 1, lineH / 2, colour, 1);
        FrontEnd_QueueRect(left + w / 14 - 1, top, 1, lineH / 2, colour, 1);
      }
      const char one[2] = {key, 0};
      FrontEnd_DrawText(2, one, x, y, colour, kCentre | kLift);
    }
  }
}

void EntryCrumbs(const Menu* menu, int secondText) {
  const char* labels[2] = {gsSetupLabel, Text_Get(secondText)};
  Menu_DrawBreadcrumb(menu, FrontEnd_ScreenWidth() * 24 / 640, FrontEnd_ScreenHeight() * 38 / 480, 1, 3, labels, 2);
}

// Kept between frames: DriverCodeMenu_Display refreshes it only while codeOn is set, so the
// breadcrumb does not change after backing out.
int gnCodeCrumb = 379;

void DriverCodeMenu_Display(Menu* menu) {
  if (gsEntry.codeOn) gnCodeCrumb = PlayerSlot_IsTemporary(gnSetupSlot) ? 229 : 379;
  EntryCrumbs(menu, gnCodeCrumb);
  FrontEnd_DrawTitleBar();
  DrawKeyboard(menu);
  DrawEntered(gsEntry.codeOn ? PlayerSlot_GetName(gnSetupSlot) : "", kCodeLimit, 2, CodeX, true);
  if (GameInfo_IsNetworkGame()) Menu_DrawCarousel(FrontEnd_GetMainMenu(), 0, Text_Get(87));
  else FrontEnd_DrawPrompt(Text_Get(87));
}

// ---- Name ----

void DriverNameMenu_Enter(Menu* menu, int) {
  // The timer starts as if a character had just been typed, so a player who types nothing still
  // gets TypeStep's cursor move and cue after the delay.
  gsEntry.keyTime = Host_GetGameClock();
  gsEntry.keyPending = true;
  Menu_AllowDiagonalInput(1);
  gsEntry.nameOn = true;
  gsFrontEndImports.setMenuPlayer(gnSetupSlot);
  Input_ClearCharQueue();
  PutCursor(menu, 2, kEndColumn);
  const char* stored = PlayerSlot_GetFullName(gnSetupSlot);
  CopyText(gsEntry.nameCopy, sizeof gsEntry.nameCopy, stored);
}

void DriverNameMenu_Update(Menu* menu) {
  // After the end key has been accepted, late characters must not reach the slot, whose profile
  // may already be cleared, nor the copy being drawn.
  if (!gsEntry.nameOn) return;
  char name[kNameLimit + 1];
  CopyText(name, sizeof name, PlayerSlot_GetFullName(gnSetupSlot));
  TypeStep(menu, name, kNameLimit);
  StoreName(name);
}

void DriverNameMenu_OnKey(Menu* menu, MenuItem*) {
  char name[kNameLimit + 1];
  CopyText(name, sizeof name, PlayerSlot_GetFullName(gnSetupSlot));
  size_t n = std::strlen(name);
  int row = 0, column = 0;
  const char key = KeyUnderCursor(menu, &row, &column);
  if (!key) return;
  if (row == 2 && key == '_') {
    int on = 0;
    // Tried before the length test, and only on the end key. A name that is no cheat word falls
    // through to the ordinary path, which needs at least one character.
    if (Session_ApplyCheatWord(gnSetupSlot, &on)) {
      Menu_PlayCue(on ? kMenuCueMove : kMenuCueError);
      if (PlayerSlot_IsTemporary(gnSetupSlot)) PlayerSlot_SetTemporary(gnSetupSlot, 0);
      // The word was only a switch: the new profile goes.
      Profile_ResetForSlot(gnSetupSlot);
      PlayerSlot_ClearProfile(gnSetupSlot);
      gbSetupNewProfile = 0;
      FrontEnd_SetEditingProfile(0);
      // Raised as when a knockout entrant backs out of the code screen, since this entry produced
      // no profile.
      ++gnSetupPlayer;
      Menu_GoTo(FrontEnd_GetFlowFlag() ? FrontEnd_GetProfilesMenu() : FrontEnd_GetPlayerSetupMenu());
      gsEntry.nameOn = false;
    } else if (n >= 1) {
      Menu_GoTo(FrontEnd_GetProfileDateMenu());
      gsEntry.nameOn = false;
    }
    return;
  }
  if (row == 2 && key == '<') {
    if (n > 0) {
      name[n - 1] = 0;
      Menu_PlayCue(kMenuCueBack);
    }
  } else if (n > kNameLimit - 1) {
    // Reached at 43 characters; the append below therefore writes its terminator at index 43 at
    // most, the buffer's last byte.
    Menu_PlayCue(kMenuCueError);
  } else {
    name[n++] = key;
    name[n] = 0;
    Menu_PlayCue(kMenuCueSelect);
  }
  StoreName(name);
}

void DriverNameMenu_Leave(Menu*, int) {
  gsFrontEndImports.setMenuPlayer(0);
  Menu_AllowDiagonalInput(0);
}

void DriverNameMenu_Display(Menu* menu) {
  EntryCrumbs(menu, 379);
  FrontEnd_DrawTitleBar();
  DrawKeyboard(menu);
  DrawEntered(gsEntry.nameCopy, kNameLimit, 1, NameX, true);
  FrontEnd_DrawPrompt(Text_Get(87));
}

// ---- Date ----

enum { kYearItem = 0, kMonthItem = 1, kDayItem = 2, kConfirmItem = 3 };
// Static because the menu items keep pointers to these texts after ProfileDateMenu_Display
// returns.
char gaDateLabels[4][64];

// Runs every step and once from Enter, so the day always fits the chosen month and year. Going
// from 31 January to a February of 28 days lowers the day index from 30 to 27.
void ProfileDateMenu_Update(Menu* menu) {
  if (menu->itemCount < 3) return;
  MenuItem& day = menu->items[kDayItem];
  day.optionCount = static_cast<uint8_t>(
      ProfileDateMenu_DaysIn(menu->items[kMonthItem].optionIndex, menu->items[kYearItem].optionIndex));
  if (day.optionIndex >= day.optionCount) day.optionIndex = static_cast<uint8_t>(day.optionCount - 1);
}

void ProfileDateMenu_Enter(Menu* menu, int) {
  gsFrontEndImports.setMenuPlayer(GameInfo_GetPlayerCount() - gnSetupPlayer - 1);
  // Day and month count from 1 and the year from 1850; the option indexes all count from 0.
  int day = 1, month = 1, year = 0;
  PlayerSlot_GetDate(gnSetupSlot, &day, &month, &year);
  Menu_SetCursor(menu, 0);
  if (menu->itemCount < 3) return;
  menu->items[kDayItem].optionIndex = 0;
  menu->items[kMonthItem].optionIndex = static_cast<uint8_t>(month >= 1 && month <= 12 ? month - 1 : 0);
  // The year item has 255 options, index 0 to 254, which covers 1850 to 2104. A stored value
  // outside that falls back to the first.
  menu->items[kYearItem].optionIndex = static_cast<uint8_t>(year >= 0 && year < 255 ? year : 0);
  ProfileDateMenu_Update(menu);
}

void ProfileDateMenu_OnConfirm(Menu* menu, MenuItem*) {
  PlayerProfile* p = PlayerSlot_GetProfile(gnSetupSlot);
  if (!p || menu->itemCount < 3) return;
  const uint32_t year = menu->items[kYearItem].optionIndex;
  const uint32_t month = menu->items[kMonthItem].optionIndex + 1u;
  const uint32_t day = menu->items[kDayItem].optionIndex + 1u;
  // Year in bits 0-7, month in 8-11, day in 16-20; the other bits of the word are kept. 14 March
  // 1975 gives 125, 3 and 14, together 0x0E037D.
  p->idWord = (p->idWord & ~(0xFFu | 0xFu << 8 | 0x1Fu << 16)) | year | month << 8 | day << 16;
  Profile_MarkDirty(p);
  // Written only when not temporary and changed; a failed write leaves the screen as it is.
  if (!Profile_SaveSlotIfChanged(gnSetupSlot)) return;
  if (gpDriverNameNextMenu) Menu_GoTo(gpDriverNameNextMenu);
  gbSetupNewProfile = 0;
  FrontEnd_SetEditingProfile(0);
  // Comes after the save: clearing slot 0 earlier would unbind the profile being saved when
  // gnSetupSlot is 0.
  if (FrontEnd_GetFlowFlag()) {
    PlayerSlot_SetTemporary(0, 0);
    PlayerSlot_ClearProfile(0);
  }
}

}  // namespace

// Outside the unnamed namespace, so it has external linkage, unlike the other Enter and Leave
// callbacks here.
void ProfileDateMenu_Leave(Menu*, int) { gsFrontEndImports.setMenuPlayer(0); }

namespace {

void ProfileDateMenu_Display(Menu* menu) {
  EntryCrumbs(menu, 379);
  FrontEnd_DrawTitleBar();
  if (menu->itemCount >= 4) {
    std::snprintf(gaDateLabels[0], sizeof gaDateLabels[0], Text_Get(236), 1850 + menu->items[kYearItem].optionIndex);
    // The month names are twelve consecutive texts from 237 to 248, set into the pattern of text
    // 235.
    std::snprintf(gaDateLabels[1], sizeof gaDateLabels[1], Text_Get(235),
                  Text_Get(237 + menu->items[kMonthItem].optionIndex));
    std::snprintf(gaDateLabels[2], sizeof gaDateLabels[2], Text_Get(234), menu->items[kDayItem].optionIndex + 1);
    std::snprintf(gaDateLabels[3], sizeof gaDateLabels[3], "%s", Text_Get(103));
    for (int i = 0; i < 4; ++i) {
      menu->items[i].label = gaDateLabels[i];
      menu->items[i].textId = -1;
    }
  }
  Menu_DrawList(menu, nullptr, (FrontEnd_ScreenHeight() * 56 / 480 + FrontEnd_ScreenHeight() * 374 / 480) / 2, -1, 0, 1);
  FrontEnd_DrawPrompt(Text_Get(87));
}

// Each row is one item with ten options. The row number given last is what KeyUnderCursor reads
// back as itemId.
void BuildKeyboard(Menu* menu, MenuItemCallback onKey) {
  for (int16_t row = 0; row < 3; ++row) Menu_AddColumnOptionItem(menu, nullptr, -1, 10, 0, 1, 0, onKey, row);
}

}  // namespace

// Takes indexes as the date items hold them: month 0 is January and year 0 is 1850, so (1, 150) is
// February 2000 and gives 29. A month outside 0-11 gives 31.
int ProfileDateMenu_DaysIn(int monthIndex, int yearIndex) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (monthIndex < 0 || monthIndex > 11) return 31;
  if (monthIndex != 1) return kDays[monthIndex];
  // The whole leap-year rule: 1900 and 2100 have no 29 February, 2000 has.
  const int year = 1850 + yearIndex;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return leap ? 29 : 28;
}

void DriverCodeMenu_Build() {
  Menu* menu = FrontEnd_GetDriverCodeMenu();
  Menu_Init(menu, nullptr, 34, 0, nullptr, nullptr, kWraps, 0, kVertical);
  BuildKeyboard(menu, DriverCodeMenu_OnKey);
  Menu_SetCallbacks(menu, DriverCodeMenu_Enter, DriverCodeMenu_Update, DriverCodeMenu_Display, DriverCodeMenu_Leave);
  Menu_ResetCursor(menu);
  // Resets the name screen's part of the state as well; each screen's Enter sets its own flag
  // again.
  gsEntry = EntryState{};
}

void DriverNameMenu_Build() {
  Menu* menu = FrontEnd_GetDriverNameMenu();
  Menu_Init(menu, nullptr, 140, 0, FrontEnd_GetDriverCodeMenu(), nullptr, kWraps, 0, kVertical);
  BuildKeyboard(menu, DriverNameMenu_OnKey);
  Menu_SetCallbacks(menu, DriverNameMenu_Enter, DriverNameMenu_Update, DriverNameMenu_Display, DriverNameMenu_Leave);
  Menu_ResetCursor(menu);
}

void ProfileDateMenu_Build() {
  Menu* menu = FrontEnd_GetProfileDateMenu();
  Menu_Init(menu, nullptr, 141, 0, FrontEnd_GetDriverNameMenu(), nullptr, kWraps, 0, kVertical);
  // The items must be added in the order year, month, day, confirm, because the callbacks find
  // them by position through kYearItem and its fellows.
  Menu_AddOptionItem(menu, nullptr, 236, 255, 100, 1, 0, nullptr, 0);
  Menu_AddOptionItem(menu, nullptr, 235, 12, 0, 1, 0, nullptr, 1);
  // 31 is only the starting count; ProfileDateMenu_Update replaces it with the length of the
  // chosen month.
  Menu_AddOptionItem(menu, nullptr, 234, 31, 0, 1, 0, nullptr, 2);
  Menu_AddActionItem(menu, nullptr, 103, ProfileDateMenu_OnConfirm, 3);
  Menu_SetCallbacks(menu, ProfileDateMenu_Enter, ProfileDateMenu_Update, ProfileDateMenu_Display,
                    ProfileDateMenu_Leave);
  Menu_ResetCursor(menu);
}
