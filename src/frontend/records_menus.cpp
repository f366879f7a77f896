// The record screens: the game-wide best-time table of the game-info block (from the
// options menu) and the records of the profile behind player slot 0 (from the profile
// menu), each in five kinds: championship, rally, stage, arcade series and course bests.
// The profile's screens show each record's best-time code beside it.
#include <cstdio>

#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/records.h"
#include "core/session.h"
#include "frontend/frontend.h"
#include "frontend/frontend_internal.h"
#include "frontend/setup_internal.h"
#include "ui/menu.h"
#include "ui/ui.h"

// Builds and draws two parallel sets of record screens, each reached from its own list menu.
// BuildKind gives both sets the same items for a kind, so the cursor picks the rally or series,
// and pressing an item moves the shared difficulty on where the kind has one. Each display
// function draws the frame and an empty table first and then unpacks the records from bit fields,
// whose layout differs between kinds and between the two sets. Entering the profile's list menu
// builds the best-time codes, which its screens then read while drawing. This variable holds the
// difficulty for both sets.
int32_t gnRecordsDifficulty = 0;

namespace {

constexpr int kWraps = 1, kVertical = 1, kHorizontal = 0;
// Positions in gaMenuColours, used for text, heading band and rules.
enum : int { kSelected = 0, kNormal = 1, kNormalRule = 4, kHeading = 7 };
constexpr int kCentre = 2, kLift = 0x10;
// Bit 7, just above the car and gearbox bits in the flags of a profile record. The game-wide
// tables are drawn without such a test.
constexpr uint32_t kRecordExists = 0x80;
// Courses are listed in this order; a course's name is text 39 + course.
constexpr int kCourseOrder[8] = {6, 3, 1, 4, 0, 2, 5, 7};

// One strip per kind, shared by the game-wide and the profile screens.
enum { kRallyStrip = 0, kStageStrip, kArcadeStrip };
// The championship and course-best screens have nothing to choose from and so have no strip.
MenuCarousel gaRecordStrips[3];

Menu* Find(const char* name) { return FrontEnd_FindMenu(name); }

int X(int n) { return FrontEnd_ScaleX(n); }
int Y(int n) { return FrontEnd_ScaleY(n); }

// Takes width bits starting at shift. For 0x4C, shift 0 and width 6 give 12, and shift 6 and width
// 1 give 1. The width must stay below 32, as a shift by 32 is undefined.
uint32_t Bits(uint32_t word, int shift, int width) { return (word >> shift) & ((1u << width) - 1u); }

// Any value outside 0 to 2 reads as 0, so the result can index the record tables directly.
int Difficulty() { return gnRecordsDifficulty >= 0 && gnRecordsDifficulty < 3 ? gnRecordsDifficulty : 0; }

// The cursor's item of a kind screen, held inside the range the tables have.
int CursorOf(const Menu* menu, int count) {
  return menu->cursor >= 0 && menu->cursor < count ? menu->cursor : 0;
}

// ---- Pieces of every table screen ----

void Text(int font, const char* text, int x, int y, int colour) {
  // Takes unscaled positions, with x as the middle of the text, so the column positions below are
  // column centres.
  FrontEnd_DrawMenuText(font, text, X(x), Y(y), gaMenuColours[colour], kCentre | kLift);
}
void Number(int value, int x, int y) {
  char text[16];
  // The precision pads to two digits but does not cut: 7 gives "07" and 100 gives "100".
  std::snprintf(text, sizeof text, "%.2d", value);
  Text(3, text, x, y, kSelected);
}
void Time(uint32_t hundredths, int x, int y) {
  char text[32];
  // 123456 hundredths give 20 minutes, 34 seconds and 56 hundredths, shown as "20:34.56".
  std::snprintf(text, sizeof text, "%.2d:%.2d.%.2d", static_cast<int>(hundredths / 6000),
                static_cast<int>(hundredths / 100 % 60), static_cast<int>(hundredths % 100));
  Text(3, text, x, y, kSelected);
}
void Name(const char name[4], int x, int y) {
  char text[8];
  // Reads at most three characters, so a name filling them needs no terminator there.
  std::snprintf(text, sizeof text, "%.3s", name);
  Text(1, text, x, y, kSelected);
}
// The car (bits 0-5) and the automatic-gearbox bit (6) of a record's first word.
void CarAndGearbox(uint32_t word, int carX, int gearboxX, int y) {
  // A car number without a name draws an empty text instead of passing null on.
  const char* car = Text_GetCarName(static_cast<int>(Bits(word, 0, 6)));
  Text(1, car ? car : "", carX, y, kSelected);
  Text(1, Bits(word, 6, 1) ? "AT" : "MT", gearboxX, y, kSelected);
}
void Rank(int rank, int y) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2d", rank);
  Text(3, text, 100, y, kNormal);
}
void Code(const char* code, int x, int y) { Text(0, code, x, y, kSelected); }

struct Head {
  // The heading's text number, followed by the centre of its column.
  int16_t text;
  int16_t x;
};

// The heading band ending 19 units above the first row, the column heads in it, and a
// rule 6 units below each of the rows' texts.
void Table(int firstRow, const Head* heads, int headCount, int rows) {
  // For a first row at 219 the band runs from 175 to 200, the heads stand at 194 and the rules at
  // 225, 250 and so on. The spacing of 25 is repeated in the display functions, so both must
  // change together.
  const int bandBottom = firstRow - 19;
  FrontEnd_QueueMenuRect(X(30), Y(bandBottom - 25), X(580), Y(25), gaMenuColours[kNormalRule]);
  for (int i = 0; i < headCount; ++i) Text(0, Text_Get(heads[i].text), heads[i].x, bandBottom - 6, kHeading);
  // The rule is one real pixel high at any screen size, because its height is not scaled.
  for (int r = 0; r < rows; ++r) FrontEnd_QueueMenuRect(X(30), Y(firstRow + 25 * r + 6), X(580), 1, gaMenuColours[kNormal]);
}

// The three difficulty names are texts 359 to 361.
void DifficultyName(int y) { Text(2, Text_Get(359 + Difficulty()), 320, y, kSelected); }

// Can be null when slot 0 has no profile; Frame and Records both allow for that.
const PlayerProfile* Player() { return PlayerSlot_GetProfile(0); }

// Title bar and breadcrumb: a game-wide screen its own chain; a profile screen the
// records text, the player's name and its title.
void Frame(const Menu* menu, bool profile, int16_t prompt) {
  FrontEnd_DrawTitleBar();
  if (profile) {
    char name[8];
    const PlayerProfile* p = Player();
    // Without a profile the name crumb stays empty, and the screen is still drawn.
    std::snprintf(name, sizeof name, "%.3s", p ? p->name : "");
    const char* crumbs[3] = {Text_Get(380), name, Text_Get(menu->title)};
    FrontEnd_DrawCrumbList(X(24), Y(38), crumbs, 3);
  } else {
    Menu_DrawBreadcrumb(menu, X(24), Y(38), 1, -1, nullptr, 0);
  }
  FrontEnd_DrawPrompt(Text_Get(prompt));
}

// Draws text 369 across the row when the record is missing. A true result tells the caller to skip
// the row's fields, which hold no record.
bool NoRecord(uint32_t flags, int y) {
  if (flags & kRecordExists) return false;
  Text(1, Text_Get(369), 320, y, kSelected);
  return true;
}

// ---- Records menus ----

void RecordsMenu_Enter(Menu* menu, int) {
  // Runs on every entry, so coming back from a record screen also returns to the first difficulty.
  gnRecordsDifficulty = 0;
  // The profile's record screens lie below this menu, so the codes are ready before any of them
  // asks for one. They are not rebuilt while a screen is drawn.
  if (menu == Find("ProfileRecordsMenu")) Records_BuildBestTimeCodes();
}

void RecordsMenu_Display(Menu* menu) {
  FrontEnd_DrawTitleBar();
  // Both list menus share this function, and the menu's identity decides whether the player's name
  // goes into the breadcrumb.
  if (menu == Find("ProfileRecordsMenu")) {
    char name[8];
    const PlayerProfile* p = Player();
    std::snprintf(name, sizeof name, "%.3s", p ? p->name : "");
    const char* crumbs[4] = {Text_Get(11), Text_Get(89), name, Text_Get(menu->title)};
    FrontEnd_DrawCrumbList(X(24), Y(38), crumbs, 4);
  } else {
    Menu_DrawBreadcrumb(menu, X(24), Y(38), 1, -1, nullptr, 0);
  }
  Menu_DrawList(menu, nullptr, -1, -1, 0, 1);
  Menu_DrawCarousel(FrontEnd_GetMainMenu(), 0, nullptr);
}

void RecordsMenu_OnNextDifficulty(Menu*, MenuItem*) {
  // Steps 0, 1, 2 and back to 0. The displays read the value on each draw, so the table changes
  // without the menu being entered again.
  gnRecordsDifficulty = (Difficulty() + 1) % 3;
  Menu_PlayCue(kMenuCueToggle);
}

// Starting a strip binds it to the menu just entered, which lets a game-wide screen and its
// profile counterpart share one strip.
void StartStrip(int strip, Menu* menu) { MenuCarousel_Start(&gaRecordStrips[strip], menu); }

void RallyRecordsMenu_Enter(Menu* menu, int) { StartStrip(kRallyStrip, menu); }
void RallyRecordsMenu_Update(Menu*) { MenuCarousel_Update(&gaRecordStrips[kRallyStrip]); }
void StageRecordsMenu_Enter(Menu* menu, int) { StartStrip(kStageStrip, menu); }
void StageRecordsMenu_Update(Menu*) { MenuCarousel_Update(&gaRecordStrips[kStageStrip]); }
void ArcadeRecordsMenu_Enter(Menu* menu, int) { StartStrip(kArcadeStrip, menu); }

// Runs the check on every update, because the difficulty can change while the screen is open.
void ArcadeRecordsMenu_Update(Menu* menu) {
  // The second series has no records at the first difficulty.
  if (menu->itemCount >= 2) {
    MenuItem& second = menu->items[1];
    if (Difficulty() != 0) {
      second.flags |= kMenuItemSelectable;
    } else {
      second.flags = static_cast<uint8_t>(second.flags & ~kMenuItemSelectable);
      // Without this the cursor could stay on the second item after the difficulty has stepped
      // from 2 round to 0.
      Menu_SetCursor(menu, 0);
    }
  }
  MenuCarousel_Update(&gaRecordStrips[kArcadeStrip]);
}

// ---- Game-wide screens ----

void ChampionshipRecordsMenu_Display(Menu* menu) {
  Frame(menu, false, 367);
  DifficultyName(100);
  static const Head kHeads[] = {{362, 150}, {363, 290}, {364, 430}, {365, 485}, {366, 540}};
  Table(219, kHeads, 5, 5);
  const RecordTable* t = GameInfo_GetRecordTable();
  // Without a table the frame, heads and rules are still drawn, and just the rows stay empty.
  for (int place = 0; place < 5 && t; ++place) {
    const RecordChampEntry& e = t->championship[Difficulty()][place];
    const int y = 219 + 25 * place;
    Rank(place + 1, y);
    Name(e.name, 150, y);
    CarAndGearbox(e.word, 290, 430, y);
    // Stored counting from zero in bits 14 to 17, so 0 is shown as "01" and 15 as "16".
    Number(static_cast<int>(Bits(e.word, 14, 4)) + 1, 485, y);
    // Seven bits from bit 7, right above the gearbox bit, so at most 127.
    Number(static_cast<int>(Bits(e.word, 7, 7)), 540, y);
  }
}

void RallyRecordsMenu_Display(Menu* menu) {
  Frame(menu, false, 367);
  DifficultyName(100);
  MenuCarousel_Draw(&gaRecordStrips[kRallyStrip], 1);
  static const Head kHeads[] = {{362, 140}, {363, 270}, {364, 395}, {365, 445}, {372, 520}};
  Table(219, kHeads, 5, 5);
  const RecordTable* t = GameInfo_GetRecordTable();
  // The cursor is the rally number, since BuildKind adds the eight rally items in table order.
  const int rally = CursorOf(menu, 8);
  for (int place = 0; place < 5 && t; ++place) {
    const RecordTimedEntry& e = t->rally[rally][Difficulty()][place];
    const int y = 219 + 25 * place;
    Rank(place + 1, y);
    Name(e.name, 140, y);
    CarAndGearbox(e.word, 270, 395, y);
    // In this kind the four-bit field starts at bit 7, not 14 as in the championship, and the time
    // has a member of its own.
    Number(static_cast<int>(Bits(e.word, 7, 4)) + 1, 445, y);
    Time(e.time, 520, y);
  }
}

// Rallies with an odd number have 11 rows and those with an even number 10.
int StageRows(int rally) { return rally % 2 ? 11 : 10; }

void StageRecordsMenu_Display(Menu* menu) {
  Frame(menu, false, 370);
  MenuCarousel_Draw(&gaRecordStrips[kStageStrip], 1);
  static const Head kHeads[] = {{381, 100}, {362, 150}, {363, 290}, {364, 440}, {372, 520}};
  const int rally = CursorOf(menu, 8);
  const int rows = StageRows(rally);
  Table(109, kHeads, 5, rows);
  const RecordTable* t = GameInfo_GetRecordTable();
  for (int s = 0; s < rows && t; ++s) {
    // The table is flat with 11 places per rally, including those that show 10 rows. Rally 2, row
    // 3 is entry 2 * 11 + 3 = 25.
    const RecordStageEntry& e = t->stageBest[rally * 11 + s];
    const int y = 109 + 25 * s;
    Rank(s + 1, y);
    Name(e.name, 150, y);
    CarAndGearbox(e.word, 290, 440, y);
    // The time is packed into 16 bits above the gearbox bit, so the longest that fits is 65535
    // hundredths, shown as "10:55.35".
    Time(Bits(e.word, 7, 16), 520, y);
  }
}

void ArcadeRecordsMenu_Display(Menu* menu) {
  Frame(menu, false, 367);
  DifficultyName(75);
  MenuCarousel_Draw(&gaRecordStrips[kArcadeStrip], 1);
  static const Head kHeads[] = {{362, 150}, {363, 290}, {364, 430}, {365, 485}, {366, 540}};
  // This table starts 40 units higher than the rally one, and the difficulty name moves up from
  // 100 to 75.
  Table(179, kHeads, 5, 5);
  const RecordTable* t = GameInfo_GetRecordTable();
  const int series = CursorOf(menu, 2);
  for (int place = 0; place < 5 && t; ++place) {
    const RecordTimedEntry& e = t->challenge[series][Difficulty()][place];
    const int y = 179 + 25 * place;
    Rank(place + 1, y);
    Name(e.name, 150, y);
    CarAndGearbox(e.word, 290, 430, y);
    // Three bits from bit 7, counted from zero, are followed by six bits from bit 10, so the
    // fields are narrower than in the championship word.
    Number(static_cast<int>(Bits(e.word, 7, 3)) + 1, 485, y);
    Number(static_cast<int>(Bits(e.word, 10, 6)), 540, y);
  }
}

void RallyBestMenu_Display(Menu* menu) {
  Frame(menu, false, 370);
  static const Head kHeads[] = {{371, 130}, {362, 210}, {363, 345}, {364, 470}, {372, 525}};
  Table(179, kHeads, 5, 8);
  const RecordTable* t = GameInfo_GetRecordTable();
  for (int i = 0; i < 8 && t; ++i) {
    // The row number only sets the position on screen; record and name both go by the course
    // number. Row 0 shows course 6.
    const int course = kCourseOrder[i];
    const RecordStageEntry& e = t->challengeStageBest[course];
    const int y = 179 + 25 * i;
    Text(1, Text_Get(39 + course), 130, y, kNormal);
    Name(e.name, 210, y);
    CarAndGearbox(e.word, 345, 470, y);
    Time(Bits(e.word, 7, 16), 525, y);
  }
}

// ---- The profile's screens ----

const ProfileRecords* Records() {
  // Points into the profile itself without copying, so it is fetched anew for each draw.
  const PlayerProfile* p = Player();
  return p ? &p->records : nullptr;
}

void ProfileChampionshipRecordsMenu_Display(Menu* menu) {
  Frame(menu, true, 367);
  DifficultyName(100);
  static const Head kHeads[] = {{363, 180}, {364, 310}, {365, 370}, {366, 435}, {368, 520}};
  Table(219, kHeads, 5, 1);
  const ProfileRecords* r = Records();
  // Leaves the headed but empty table on screen when there is no profile.
  if (!r) return;
  const ProfileBestEntry& e = r->championship[Difficulty()];
  if (NoRecord(e.flags, 219)) return;
  CarAndGearbox(e.flags, 180, 310, 219);
  // Profile records split their data: car and gearbox come from the flags, while this word begins
  // with the four-bit field at bit 0 and has the eight-bit one at bit 6.
  Number(static_cast<int>(Bits(e.word, 0, 4)) + 1, 370, 219);
  Number(static_cast<int>(Bits(e.word, 6, 8)), 435, 219);
  Code(Records_GetChampionshipCode(Difficulty()), 520, 219);
}

void ProfileRallyRecordsMenu_Display(Menu* menu) {
  Frame(menu, true, 367);
  DifficultyName(100);
  MenuCarousel_Draw(&gaRecordStrips[kRallyStrip], 1);
  static const Head kHeads[] = {{363, 180}, {364, 310}, {365, 370}, {372, 435}, {368, 530}};
  Table(219, kHeads, 5, 1);
  const ProfileRecords* r = Records();
  if (!r) return;
  const int rally = CursorOf(menu, 8);
  // The rally comes first and the difficulty second, the same order that Records_GetRallyCode
  // takes below.
  const ProfileBestEntry& e = r->rally[rally][Difficulty()];
  if (NoRecord(e.flags, 219)) return;
  CarAndGearbox(e.flags, 180, 310, 219);
  Number(static_cast<int>(Bits(e.word, 0, 4)) + 1, 370, 219);
  // In this kind the time is in a member of its own, while the word still gives the field at bit
  // 0.
  Time(e.value, 435, 219);
  Code(Records_GetRallyCode(rally, Difficulty()), 530, 219);
}

void ProfileStageRecordsMenu_Display(Menu* menu) {
  Frame(menu, true, 370);
  MenuCarousel_Draw(&gaRecordStrips[kStageStrip], 1);
  static const Head kHeads[] = {{381, 100}, {363, 230}, {364, 355}, {372, 415}, {368, 520}};
  const int rally = CursorOf(menu, 8);
  const int rows = StageRows(rally);
  Table(109, kHeads, 5, rows);
  const ProfileRecords* r = Records();
  for (int s = 0; s < rows && r; ++s) {
    const ProfileStageBest& e = r->stage[rally][s];
    const int y = 109 + 25 * s;
    Rank(s + 1, y);
    // The row number is already drawn, so a stage without a record keeps its number and shows the
    // message beside it.
    if (NoRecord(e.flags, y)) continue;
    CarAndGearbox(e.flags, 230, 355, y);
    Time(e.time, 415, y);
    Code(Records_GetStageCode(rally, s), 520, y);
  }
}

void ProfileArcadeRecordsMenu_Display(Menu* menu) {
  Frame(menu, true, 367);
  DifficultyName(100);
  MenuCarousel_Draw(&gaRecordStrips[kArcadeStrip], 1);
  static const Head kHeads[] = {{363, 190}, {364, 330}, {365, 380}, {366, 430}, {368, 510}};
  Table(219, kHeads, 5, 1);
  const ProfileRecords* r = Records();
  if (!r) return;
  const int series = CursorOf(menu, 2);
  const ProfileBestEntry& e = r->challenge[series][Difficulty()];
  if (NoRecord(e.flags, 219)) return;
  CarAndGearbox(e.flags, 190, 330, 219);
  // Three bits from bit 0 here and six from bit 5 on the next line, against four from bit 0 and
  // eight from bit 6 in the profile's championship.
  Number(static_cast<int>(Bits(e.word, 0, 3)) + 1, 380, 219);
  Number(static_cast<int>(Bits(e.word, 5, 6)), 430, 219);
  Code(Records_GetArcadeCode(series, Difficulty()), 510, 219);
}

void ProfileRallyBestMenu_Display(Menu* menu) {
  Frame(menu, true, 370);
  static const Head kHeads[] = {{371, 100}, {363, 265}, {364, 385}, {372, 440}, {368, 540}};
  Table(179, kHeads, 5, 8);
  const ProfileRecords* r = Records();
  for (int i = 0; i < 8 && r; ++i) {
    const int course = kCourseOrder[i];
    // The records lie in groups of three: course 5 is found at [1][2] and course 7 at [2][1].
    // Records_GetCourseCode takes the plain course number.
    const ProfileStageBest& e = r->challengeStage[course / 3][course % 3];
    const int y = 179 + 25 * i;
    Text(1, Text_Get(39 + course), 100, y, kNormal);
    if (NoRecord(e.flags, y)) continue;
    CarAndGearbox(e.flags, 265, 385, y);
    Time(e.time, 440, y);
    Code(Records_GetCourseCode(course), 540, y);
  }
}

// ---- Building ----

struct KindScreen {
  const char* name;
  int16_t title;
  // Null for the kinds without a strip, as is the update.
  void (*enter)(Menu*, int);
  void (*update)(Menu*);
  void (*display)(Menu*);
};

void BuildKind(const KindScreen& k, Menu* parent) {
  Menu* menu = Find(k.name);
  Menu_Init(menu, nullptr, k.title, 0, parent, nullptr, kWraps, 0, kHorizontal);
  // The title is also the key for the kind, so changing a title number in RecordsMenus_Build
  // changes which items the screen gets.
  switch (k.title) {
    case 355:
      // Eight items without a target, whose cursor positions 0 to 7 are the rally numbers.
      // Pressing one moves the difficulty on.
      for (int16_t t = 39; t <= 46; ++t) Menu_AddActionItem(menu, nullptr, t, RecordsMenu_OnNextDifficulty, -1);
      break;
    case 356:
      // The same eight rallies but with no action, because stage records are not kept per
      // difficulty.
      for (int16_t t = 39; t <= 46; ++t) Menu_AddActionItem(menu, nullptr, t, nullptr, -1);
      break;
    case 357:
      // The order sets the series number: text 233 is series 0 and text 232 is series 1, the one
      // that ArcadeRecordsMenu_Update can lock.
      Menu_AddActionItem(menu, nullptr, 233, RecordsMenu_OnNextDifficulty, -1);
      Menu_AddActionItem(menu, nullptr, 232, RecordsMenu_OnNextDifficulty, -1);
      break;
    case 354:
      // One item with no text of its own, there to take the press that changes the difficulty.
      Menu_AddActionItem(menu, nullptr, -1, RecordsMenu_OnNextDifficulty, -1);
      break;
    default:
      // Course bests have neither a choice nor a difficulty, so their single item does nothing.
      Menu_AddActionItem(menu, nullptr, -1, nullptr, -1);
      break;
  }
  Menu_SetCallbacks(menu, k.enter, k.update, k.display, nullptr);
  Menu_ResetCursor(menu);
}

void BuildRecordsMenu(const char* name, Menu* parent, const char* const kinds[5]) {
  Menu* menu = Find(name);
  Menu_Init(menu, nullptr, 22, 0, parent, nullptr, kWraps, 0, kVertical);
  // Texts 354 to 358 are also the titles of the five kinds, so the names in kinds must come in
  // that order.
  for (int i = 0; i < 5; ++i) Menu_AddSubmenuItem(menu, nullptr, static_cast<int16_t>(354 + i), Find(kinds[i]), nullptr, -1);
  Menu_SetCallbacks(menu, RecordsMenu_Enter, FrontEnd_StepCarousel, RecordsMenu_Display, nullptr);
  Menu_ResetCursor(menu);
}

}  // namespace

// Builds both list menus first and then their record screens, which take the list menus as
// parents.
void RecordsMenus_Build() {
  static const char* const kGameWide[5] = {"ChampionshipRecordsMenu", "RallyRecordsMenu", "StageRecordsMenu",
                                           "ArcadeRecordsMenu", "RallyBestMenu"};
  static const char* const kProfile[5] = {"ProfileChampionshipRecordsMenu", "ProfileRallyRecordsMenu",
                                          "ProfileStageRecordsMenu", "ProfileArcadeRecordsMenu",
                                          "ProfileRallyBestMenu"};
  BuildRecordsMenu("RecordsMenu", FrontEnd_GetOptionsMenu(), kGameWide);
  BuildRecordsMenu("ProfileRecordsMenu", FrontEnd_GetProfileMenu(), kProfile);
  Menu* records = Find("RecordsMenu");
  Menu* profile = Find("ProfileRecordsMenu");
  // The first five entries are game-wide and the last five belong to the profile. Paired entries
  // share the title and the enter and update callbacks and differ in the display.
  const KindScreen kScreens[10] = {
      {"ChampionshipRecordsMenu", 354, nullptr, nullptr, ChampionshipRecordsMenu_Display},
      {"RallyRecordsMenu", 355, RallyRecordsMenu_Enter, RallyRecordsMenu_Update, RallyRecordsMenu_Display},
      {"StageRecordsMenu", 356, StageRecordsMenu_Enter, StageRecordsMenu_Update, StageRecordsMenu_Display},
      {"ArcadeRecordsMenu", 357, ArcadeRecordsMenu_Enter, ArcadeRecordsMenu_Update, ArcadeRecordsMenu_Display},
      {"RallyBestMenu", 358, nullptr, nullptr, RallyBestMenu_Display},
      {"ProfileChampionshipRecordsMenu", 354, nullptr, nullptr, ProfileChampionshipRecordsMenu_Display},
      {"ProfileRallyRecordsMenu", 355, RallyRecordsMenu_Enter, RallyRecordsMenu_Update, ProfileRallyRecordsMenu_Display},
      {"ProfileStageRecordsMenu", 356, StageRecordsMenu_Enter, StageRecordsMenu_Update, ProfileStageRecordsMenu_Display},
      {"ProfileArcadeRecordsMenu", 357, ArcadeRecordsMenu_Enter, ArcadeRecordsMenu_Update,
       ProfileArcadeRecordsMenu_Display},
      {"ProfileRallyBestMenu", 358, nullptr, nullptr, ProfileRallyBestMenu_Display},
  };
  // The parent depends on the position alone, so a screen added to the first group also means
  // changing the 5 here.
  for (int i = 0; i < 10; ++i) BuildKind(kScreens[i], i < 5 ? records : profile);
}
