// The standings screens after a stage: the 16-driver stage, rally and championship
// tables that scroll six rows at a time, the challenge points tables, the summaries of
// the players' places, the network lists and the championship end's caption.
#include <cstdio>
#include <cstring>

#include "core/gameinfo.h"
#include "core/session.h"
#include "hud/hud.h"
#include "hud/hud_internal.h"
#include "hud/imports.h"
#include "hud/post_screens_internal.h"
#include "hud/stage_menu_internal.h"
#include "race/race.h"
#include "ui/ui.h"

// Draws the ranking screens, from the long driver tables to the short summaries of the players'
// places. In the scrolling tables ForVisibleRows turns the menu's position and gsPostScroll into
// pairs of rank and slot, a lambda fills a Row for each pair, and DrawRow paints it. The
// championship and arcade tables share gaPointsTieTable, so FillTieTable must run before TiePlace.
// The network lists read their rows through gsHudImports, filter the names and pass the finished
// text to the race trace.
uint8_t gaPointsTieTable[17];

namespace {

constexpr int kDrivers = 16;
constexpr int kNetworkRows = 8;

// Held to 0 to 4, so the loops over players cannot run past the fourth slot.
int Players() {
  const int n = GameInfo_GetPlayerCount();
  return n < 0 ? 0 : n > 4 ? 4 : n;
}

// The scroll position is kept as the option index of the menu's first item; a menu without items
// stands at the top.
int ListPosition(const Menu* menu) { return menu && menu->itemCount > 0 ? menu->items[0].optionIndex : 0; }

// Nothing here has a default, so whoever fills a row must set each field before DrawRow reads it.
struct Row {
  bool human;
  char name[64];
  int car;
  char value[32];
  int valueFlags;
  char place[8];
  char wins[64];  // shown right-aligned before the value when the points tie
};

// A negative player means a computer driver. Value and place are left for the caller, and wins is
// emptied so that only a tie brings it back.
void RowForDriver(Row* row, int driver, int player) {
  row->human = player >= 0;
  if (row->human) {
    Post_Copy(row->name, sizeof row->name, PlayerSlot_GetName(player));
    row->car = PlayerSlot_GetCar(player);
  } else {
    Post_Copy(row->name, sizeof row->name, Results_GetDriverSurname(driver));
    row->car = Session_GetOpponentCar(driver);
  }
  row->valueFlags = 0;
  row->wins[0] = '\0';
}

// One row in display slot `slot`, every y moved by `yOffset` pixels.
void DrawRow(const Row& row, int slot, int yOffset, bool solidBox) {
  // Computer rows alone get the solid square, and it goes down first so that the place box and
  // number lie over it.
  if (!row.human && solidBox)
    Post_Rect(Post_X(32), Post_Y(130 + 52 * slot) + yOffset, Post_X(34), Post_Y(34), kPostSolidPanel, 2);
  Post_PlaceBox(slot, yOffset, row.human, false);
  Post_PlaceNumber(slot, yOffset, row.place, false);
  Post_Text(1, row.name, Post_X(92), Post_Y(122 + 52 * slot) + yOffset, kPostWhite, 0);
  char carName[128];
  Post_Copy(carName, sizeof carName, Text_GetCarName(row.car));
  Text_ToFontUpper(carName);
  Post_Text(0, carName, Post_X(92), Post_Y(163 + 52 * slot) + yOffset, kPostWhite, kPostLifted);
  // Ends at 510, which leaves the points starting at 542 clear.
  if (row.wins[0]) Post_Text(1, row.wins, Post_X(510), Post_Y(122 + 52 * slot) + yOffset, kPostWhite, kPostRight);
  Post_Text(1, row.value, Post_X(542), Post_Y(122 + 52 * slot) + yOffset, kPostWhite, row.valueFlags);
}

// The rows a scrolling list shows at position q: static, k = q to q + 5 in slots 0 to 5;
// while it moves, the five rows that were and stay on screen in slots 1 to 5.
template <class Draw>
void ForVisibleRows(int q, Draw draw) {
  // While the list moves, q is already the new position. At q = 3 a move down draws ranks 3 to 7
  // and a move up ranks 4 to 8, in slots 1 to 5; at rest it is 3 to 8 in slots 0 to 5.
  const PostScroll& s = gsPostScroll;
  if (s.down || s.up) {
    for (int slot = 1; slot < 6; ++slot) draw(q + slot - (s.down ? 1 : 0), slot);
  } else {
    for (int slot = 0; slot < 6; ++slot) draw(q + slot, slot);
  }
}

// Ranks count from 0, so the gap opens below the sixth place. The scroll offset is subtracted from
// every row alike.
int RowOffset(int k) { return -gsPostScroll.offset + (k >= 6 ? gsPostScroll.rowGap : 0); }

void MainHeading(const char* const* parts, int count) { StageMenu_DrawHeading(30, 67, parts, count); }

// The third part is looked up in any case; the count passed on decides whether it is drawn.
void RallyHeading(int third, bool showThird) {
  char rally[64];
  Post_RallyText(rally, sizeof rally);
  const char* parts[] = {rally, Text_Get(65), Text_Get(third)};
  MainHeading(parts, showThird ? 3 : 2);
}

void StageHeading(bool withLeg) {
  char rally[64], leg[64], stage[64];
  Post_RallyText(rally, sizeof rally);
  Post_LegText(leg, sizeof leg);
  Post_StageText(stage, sizeof stage);
  if (withLeg) {
    const char* parts[] = {rally, leg, stage};
    MainHeading(parts, 3);
  } else {
    const char* parts[] = {rally, stage};
    MainHeading(parts, 2);
  }
}

// The points tables' places: a row whose points another row shares shows its wins,
// and shares the place of the row above when their wins match too.
using PointsOf = int (*)(int k);
using WinsOf = int (*)(int k);
// Rank k is stored at k + 1, so index 0 stays zero and the row above rank k is simply index k.
// Points are held to 0 to 255 to fit a byte, and the clearing removes rows left by a longer table.
void FillTieTable(int rows, PointsOf points) {
  std::memset(gaPointsTieTable, 0, sizeof gaPointsTieTable);
  for (int k = 0; k < rows && k < kDrivers; ++k) {
    const int p = points(k);
    gaPointsTieTable[k + 1] = static_cast<uint8_t>(p < 0 ? 0 : p > 255 ? 255 : p);
  }
}
// Sets the place and, for a tie, the wins text. Points of 20, 15, 15 and 15 with 2, 1, 1 and 0
// wins give places 1, 2, = and 4, and the last three rows show their wins.
void TiePlace(Row* row, int k, int rows, WinsOf wins, int oneWinText, int winsText) {
  const int p = gaPointsTieTable[k + 1];
  bool tied = false;
  // Zero points never count as a tie, so drivers who have not scored are simply numbered. The
  // other rows are compared in full, because equal points may stand on either side.
  for (int j = 0; j < rows && j < kDrivers && p != 0; ++j) tied = tied || (j != k && gaPointsTieTable[j + 1] == p);
  if (!tied) {
    std::snprintf(row->place, sizeof row->place, "%d", k + 1);
    return;
  }
  const int w = wins(k);
  Post_Format(row->wins, sizeof row->wins, Text_Get(w == 1 ? oneWinText : winsText), nullptr, w);
  // Index k is the row above. Equal points are not enough for a shared place: the wins must match
  // as well.
  if (k > 0 && gaPointsTieTable[k] == p && wins(k - 1) == w) Post_Copy(row->place, sizeof row->place, "=");
  else std::snprintf(row->place, sizeof row->place, "%d", k + 1);
}

// These four go from rank to driver or car and then to its figure, in the plain function shape
// that the tie code takes.
int DriverPointsAt(int k) { return Standings_GetDriverPoints(Standings_GetDriverByPoints(k)); }
int DriverWinsAt(int k) { return Standings_GetDriverWins(Standings_GetDriverByPoints(k)); }
int CarPointsAt(int k) { return Standings_GetPlayerPoints(Standings_GetPlayerByPoints(k)); }
int CarWinsAt(int k) { return Standings_GetPlayerWins(Standings_GetPlayerByPoints(k)); }

// The rally tables: rows below the sixth place keep a gap while the list is near its top,
// and a line marks the sixth place once the list has moved.
void RallyList(Menu* menu, bool points) {
  // Used for both the rally's times and its points; in either case the rows are ordered by time.
  const int q = ListPosition(menu);
  // At position 5 the sixth place is still the top row, so the gap below it is still in view. From
  // 6 on it has scrolled away and the gap would only shift the list.
  gsPostScroll.rowGap = q <= 5 ? Post_Y(10) : 0;
  ForVisibleRows(q, [&](int k, int slot) {
    if (k < 0 || k >= kDrivers) return;
    const int driver = Standings_GetDriverByTime(k);
    int player = -1;
    // Looks for the player who holds this rank; the search ends at the first match, and -1 leaves
    // the row to a computer driver.
    for (int i = 0; i < Players() && player < 0; ++i) {
      const int place = points ? Standings_GetDriverTimePlace(Results_GetPlayerDriver(i))
                               : Standings_GetDriverTimePlace(15 - i);
      if (place == k) player = i;
    }
    Row row;
    RowForDriver(&row, driver, player);
    // Points are asked for by driver, times by rank.
    if (points) std::snprintf(row.value, sizeof row.value, "%d", Standings_GetDriverRallyPoints(driver));
    else StageMenu_FormatTime(Standings_GetDriverTimeAtPlace(k), row.value, sizeof row.value);
    std::snprintf(row.place, sizeof row.place, "%d", k + 1);
    const int offset = RowOffset(k);
    DrawRow(row, slot, offset, k < 6);
    // Drawn with the sixth place's own row and offset, so the line travels with it while the list
    // scrolls.
    if (k == 5 && q > 0) Post_Rect(Post_X(32), Post_Y(177 + 52 * slot) + offset, Post_X(576), 1, kPostWhite, 2);
  });
}

// A text from another machine, bounded and filtered before it is drawn.
void RemoteName(const char* text, char* out, size_t size) { Chat_Sanitise(text, out, size, false); }

// The network lists, by the title their rows go to the race trace under when they change
// ("TITLE: place name value ...").
enum NetworkListKind { kNetStageList, kNetOverallList, kNetStandingsList, kNetCircuitList, kNetLobbyList, kNetListKinds };
constexpr const char* kNetworkListTitles[kNetListKinds] = {"network stage results", "network overall results",
                                                          "network rally standings", "network circuit results",
                                                          "network lobby list"};

// The lists are drawn again and again, so a line is written only when it differs from the last one
// of its kind. Both buffers have the same size, so a long list is cut at the same point and still
// compares equal.
void TraceList(NetworkListKind kind, const char* rows) {
  static char last[kNetListKinds][320];
  char now[320];
  std::snprintf(now, sizeof now, "%s:%s", kNetworkListTitles[kind], rows);
  if (std::strcmp(last[kind], now) == 0) return;
  std::snprintf(last[kind], sizeof last[kind], "%s", now);
  RaceTrace_Line("%s", now);
}

// Draws up to eight rows from the network roster. The overall argument chooses which of its
// results to read, and points replaces the time with the overall points.
void NetworkList(NetworkListKind kind, int overall, bool points) {
  int rows = gsHudImports.rosterResultCount();
  if (rows > kNetworkRows) rows = kNetworkRows;
  int previous = 0;
  char trace[300] = "";
  for (int i = 0; i < rows; ++i) {
    char name[64], carName[128], value[32], place[16];
    RemoteName(gsHudImports.rosterResultName(i, overall), name, sizeof name);
    Post_Copy(carName, sizeof carName, Text_GetCarName(gsHudImports.rosterResultCar(i, overall)));
    Text_ToFontUpper(carName);
    // The place comes from the roster, not from the row number, so places 1, 2, 2 and 4 read 1, 2,
    // = and 4.
    const int shared = gsHudImports.rosterResultPlace(i, overall);
    if (i > 0 && shared == previous) Post_Copy(place, sizeof place, "=");
    else std::snprintf(place, sizeof place, "%d", shared);
    previous = shared;
    if (points) std::snprintf(value, sizeof value, "%d", gsHudImports.rosterOverallPoints(i));
    else Post_TimeOrDashes(gsHudImports.rosterResultTime(i, overall), gsHudImports.rosterResultTime(i, overall) >= 0,
                           value, sizeof value);
    // The row whose slot is -2 gets the box that the other tables give to human players.
    Post_PlaceBox(i, 0, gsHudImports.rosterResultSlot(i, overall) == -2, true);
    Post_PlaceNumber(i, 0, place, true);
    Post_Text(1, name, Post_X(92), Post_Y(105 + 45 * i), kPostWhite, 0);
    Post_Text(1, value, Post_X(542), Post_Y(102 + 45 * i), kPostWhite, 0);
    Post_Text(0, carName, Post_X(92), Post_Y(143 + 45 * i), kPostWhite, kPostLifted);
    // Appends at the current end with only the space left, so a long list is cut short but stays
    // terminated. A dash stands for an empty name to keep the fields countable.
    const size_t used = std::strlen(trace);
    std::snprintf(trace + used, sizeof trace - used, " %s %s %s", place, name[0] ? name : "-", value);
  }
  TraceList(kind, trace);
}

// Lines of the summaries: upper-cased, font 0, at x 30.
void SummaryLine(const char* text, int y) {
  char line[256];
  Post_Copy(line, sizeof line, text);
  Text_ToFontUpper(line);
  Post_Text(0, line, Post_X(30), y, kPostWhite, 0);
}

// The bar that continues a heading drawn piece by piece in font 2 at y 242.
int HeadingBar(int at) {
  // Takes the x where the last piece ended and returns where the next may start. If 8 units scale
  // to 8 pixels, 100 puts the bar at 108 and returns 118; the bar's own 2 pixels are not scaled.
  const int bar = at + Post_X(8);
  Post_Rect(bar, Post_Y(246) - Font_GetLineHeight(2), 2, Post_Y(41), kPostWhite, 2);
  return bar + 2 + Post_X(8);
}

int PlayerDriverPointsPlace(int i) { return Standings_GetDriverPointsPlace(Results_GetPlayerDriver(i)); }

}  // namespace

// Lists all 16 drivers by their time in this stage, with the leg in the heading for modes 0 and 1
// only.
void StageStandingsMenu_Display(Menu* menu) {
  StageMenu_DrawPanel();
  const int mode = GameInfo_GetGameMode();
  StageHeading(mode == 0 || mode == 1);
  ForVisibleRows(ListPosition(menu), [&](int k, int slot) {
    if (k < 0 || k >= kDrivers) return;
    int player = -1;
    for (int i = 0; i < Players() && player < 0; ++i)
      if (Results_GetDriverPlaceAtFinish(i) == k) player = i;
    Row row;
    RowForDriver(&row, Results_GetDriverAtLinePlace(k), player);
    const int32_t time = Results_GetTimeAtLinePlace(k);
    Post_TimeOrDashes(time, time > 0, row.value, sizeof row.value);
    // Compared with the rank above even when that row is scrolled out of view, so a place reads
    // the same at every position.
    if (k > 0 && time == Results_GetTimeAtLinePlace(k - 1)) Post_Copy(row.place, sizeof row.place, "=");
    else std::snprintf(row.place, sizeof row.place, "%d", k + 1);
    DrawRow(row, slot, RowOffset(k), false);
  });
  Font_SetLayer(2);
}

void RallyStandingsMenu_Display(Menu* menu) {
  StageMenu_DrawPanel();
  // The third heading part waits until both the rally's last stage and its last turn are done;
  // until then the table is not final.
  RallyHeading(239, gsStageMenu.lastStageOfRally && gsStageMenu.lastTurnPlayer);
  RallyList(menu, false);
  Font_SetLayer(2);
}

void RallyPointsMenu_Display(Menu* menu) {
  StageMenu_DrawPanel();
  RallyHeading(141, true);
  RallyList(menu, true);
  Font_SetLayer(2);
}

void ChampionshipStandingsMenu_Display(Menu* menu) {
  StageMenu_DrawPanel();
  char rally[64];
  Post_RallyText(rally, sizeof rally);
  const char* parts[] = {rally, Text_Get(66), Text_Get(141)};
  MainHeading(parts, 3);
  // All 16 ranks go in before any row is drawn, since a visible driver may be tied with one
  // outside the six rows.
  FillTieTable(kDrivers, DriverPointsAt);
  ForVisibleRows(ListPosition(menu), [&](int k, int slot) {
    if (k < 0 || k >= kDrivers) return;
    const int driver = Standings_GetDriverByPoints(k);
    int player = -1;
    for (int i = 0; i < Players() && player < 0; ++i)
      if (Results_GetPlayerDriver(i) == driver) player = i;
    Row row;
    RowForDriver(&row, driver, player);
    std::snprintf(row.value, sizeof row.value, "%d", Standings_GetDriverPoints(driver));
    TiePlace(&row, k, kDrivers, DriverWinsAt, 185, 183);
    DrawRow(row, slot, RowOffset(k), false);
  });
  Font_SetLayer(2);
}

// Ranks the cars of an arcade challenge. At most eight rows appear, so there is no scrolling and
// rank and slot are the same.
void ArcadeStandingsMenu_Display(Menu*) {
  StageMenu_DrawPanel();
  char title[128];
  Post_Format(title, sizeof title, Text_Get(67), nullptr, 98 - Session_GetChallengeGroup());
  const char* parts[] = {title, Text_Get(66), Text_Get(141)};
  MainHeading(parts, 3);
  int rows = Race_GetCarCount();
  if (rows > 8) rows = 8;
  FillTieTable(rows, CarPointsAt);
  for (int k = 0; k < rows; ++k) {
    const int car = Standings_GetPlayerByPoints(k);
    Row row;
    // Local racers hold the lowest car numbers; from there on a car belongs to a computer driver.
    row.human = car >= 0 && car < Session_GetLocalRacerCount();
    if (row.human) {
      Post_Copy(row.name, sizeof row.name, PlayerSlot_GetName(car));
      row.car = PlayerSlot_GetCar(car);
    } else {
      Post_Copy(row.name, sizeof row.name, Results_GetDriverSurname(PlayerSlot_GetCpuDriver(car)));
      row.car = Session_GetOpponentCar(car);
    }
    row.valueFlags = 0;
    row.wins[0] = '\0';
    std::snprintf(row.value, sizeof row.value, "%d", Standings_GetPlayerPoints(car));
    TiePlace(&row, k, rows, CarWinsAt, 184, 182);
    DrawRow(row, k, 0, false);
  }
  Font_SetLayer(2);
}

void ArcadeFinalMenu_Display(Menu*) {
  StageMenu_DrawPanel();
  char title[128];
  Post_Format(title, sizeof title, Text_Get(67), nullptr, 98 - Session_GetChallengeGroup());
  Text_ToFontLower(title);
  // The heading is drawn in pieces, and at carries the x from one to the next because their widths
  // depend on the language and font.
  int at = Post_Text(2, title, Post_X(30), Post_Y(242), kPostWhite, kPostRaised);
  const int lineHeight = Font_GetLineHeight(0);
  bool podium = false;
  for (int i = 0; i < Session_GetLocalRacerCount() && i < 4; ++i) {
    const int f = Standings_GetPlayerPlace(i);
    // Places count from 0, so this is the top three. The flag adds the difficulty and closing
    // words to the heading once, even when two players qualify.
    if (f < 3 && !podium) {
      podium = true;
      char text[128];
      at = HeadingBar(at);
      Post_Copy(text, sizeof text, Text_Get(142 + GameInfo_GetDifficulty()));
      Text_ToFontLower(text);
      at = Post_Text(2, text, at, Post_Y(242), kPostWhite, kPostRaised);
      at = HeadingBar(at);
      Post_Copy(text, sizeof text, Text_Get(73));
      Text_ToFontLower(text);
      at = Post_Text(2, text, at, Post_Y(242), kPostWhite, kPostRaised);
    }
    char line[256], place[64];
    Post_PlaceText(f, place, sizeof place);
    std::snprintf(line, sizeof line, "%s %s", Post_PlayerName(i), place);
    SummaryLine(line, Post_Y(242) + (lineHeight + Post_Y(10)) * (i + 1));
  }
  Font_SetLayer(2);
}

void RallySummaryMenu_Display(Menu*) {
  StageMenu_DrawPanel();
  const int players = Players();
  // One past the last of the places 0 to 15, so any real place replaces it.
  int best = 16;
  for (int i = 0; i < players; ++i) {
    const int place = Standings_GetDriverTimePlace(15 - i);
    if (place < best) best = place;
  }
  // Out when nobody reached the first six: places 7 and 4 leave a best of 4 and the rally counts
  // as passed, places 7 and 9 do not. Having no players also counts as out.
  const bool out = best > 5 || players == 0;
  char rally[64];
  Post_RallyText(rally, sizeof rally);
  const char* parts[] = {rally, Text_Get(65), Text_Get(out ? 136 : 73)};
  StageMenu_DrawHeading(30, 242, parts, 3);
  const int lineHeight = Font_GetLineHeight(0);
  for (int i = 0; i < players; ++i) {
    char line[256], place[64];
    Post_PlaceText(Standings_GetDriverTimePlace(Results_GetPlayerDriver(i)), place, sizeof place);
    std::snprintf(line, sizeof line, "%s - %s", Post_PlayerName(i), place);
    SummaryLine(line, Post_Y(242) + lineHeight + Post_Y(10) + Post_Y(20 * i));
  }
  // The closing line takes the row after the last player's, and rally 7 has wording of its own.
  if (out)
    SummaryLine(Text_Get(Session_GetRally() == 7 ? 238 : 187), Post_Y(242) + lineHeight + Post_Y(10) + Post_Y(20 * players));
  Font_SetLayer(2);
}

void ChampionshipResultMenu_Display(Menu* menu) {
  // The end menu shares this function but shows no places. At a championship end even the panel is
  // left out; StageMenu_DrawChampionshipEnd has the text for that picture.
  if (menu == &gsStageMenus.championshipEnd) {
    if (!Session_IsChampionshipEnd()) StageMenu_DrawPanel();
    Font_SetLayer(2);
    return;
  }
  StageMenu_DrawPanel();
  const char* parts[] = {Text_Get(66), Text_Get(142 + GameInfo_GetDifficulty())};
  StageMenu_DrawHeading(30, 242, parts, 2);
  const int lineHeight = Font_GetLineHeight(0);
  for (int i = 0; i < Players(); ++i) {
    char line[256], place[64];
    Post_PlaceText(PlayerDriverPointsPlace(i), place, sizeof place);
    std::snprintf(line, sizeof line, "%s - %s", Post_PlayerName(i), place);
    SummaryLine(line, Post_Y(242) + (lineHeight + Post_Y(10)) * (i + 1));
  }
  Font_SetLayer(2);
}

void NetworkStageResultsMenu_Display(Menu*) {
  StageMenu_DrawPanel();
  // Only mode 8 has the leg in its heading here.
  StageHeading(GameInfo_GetGameMode() == 8);
  NetworkList(kNetStageList, 0, false);
  Font_SetLayer(2);
}

void NetworkOverallResultsMenu_Display(Menu*) {
  StageMenu_DrawPanel();
  RallyHeading(239, gsStageMenu.lastStageOfRally && gsStageMenu.lastTurnPlayer);
  NetworkList(kNetOverallList, 1, false);
  Font_SetLayer(2);
}

void NetworkRallyStandingsMenu_Display(Menu*) {
  StageMenu_DrawPanel();
  RallyHeading(141, true);
  NetworkList(kNetStandingsList, 1, true);
  Font_SetLayer(2);
}

void NetworkCircuitResultsMenu_Display(Menu* menu) {
  StageMenu_DrawPanel();
  StageMenu_DrawChallengeHeading(menu);
  NetworkList(kNetCircuitList, 0, false);
  Font_SetLayer(2);
}

// Lists who is in the session, with a status and a time for each, at most eight rows.
void NetworkLobbyMenu_Display(Menu*) {
  StageMenu_DrawPanel();
  StageHeading(false);
  int rows = gsHudImports.rosterLobbyCount();
  if (rows > kNetworkRows) rows = kNetworkRows;
  char trace[300] = "";
  for (int i = 0; i < rows; ++i) {
    const int y = Post_Y(105 + 45 * i);
    char name[64], time[16];
    RemoteName(gsHudImports.rosterLobbyName(i), name, sizeof name);
    Post_Text(1, name, Post_X(92), y, kPostWhite, 0);
    const int status = gsHudImports.rosterLobbyStatus(i);
    // Statuses 1 to 3 are texts 255 to 257; any other number leaves the column blank, though the
    // trace below still records it.
    Post_Text(1, status >= 1 && status <= 3 ? Text_Get(254 + status) : "", Post_X(192), y, kPostWhite, 0);
    const int32_t best = gsHudImports.rosterLobbyTime(i);
    Post_TimeOrDashes(best, best >= 0, time, sizeof time);
    Post_Text(1, time, Post_X(342), y, kPostWhite, 0);
    const size_t used = std::strlen(trace);
    std::snprintf(trace + used, sizeof trace - used, " %s %d %s", name[0] ? name : "-", status, time);
  }
  TraceList(kNetLobbyList, trace);
  Font_SetLayer(2);
}

// Builds the closing caption in steps as the reveal counter rises: the difficulty above 16384, the
// bar and closing words above 32768, the players' places above 49152. At 40000 the heading is
// complete but no player is listed yet.
void StageMenu_DrawChampionshipEnd() {
  const int32_t reveal = gsStageMenu.championshipEndReveal;
  if (reveal <= 0) return;
  // Once the reveal has stopped running all the steps show together, wherever the counter stands,
  // provided it ever rose above 0.
  const bool ended = !Post_RevealRunning();
  if (!(reveal > 16384 || ended)) return;
  char text[128];
  Post_Copy(text, sizeof text, Text_Get(142 + GameInfo_GetDifficulty()));
  int at = Post_Text(2, text, Post_X(30), Post_Y(242), kPostWhite, kPostRaised);
  if (!(reveal > 32768 || ended)) return;
  at = HeadingBar(at);
  Post_Text(2, Text_Get(147), at, Post_Y(242), kPostWhite, kPostRaised);
  if (!ended && reveal <= 49152) return;
  const int lineHeight = Font_GetLineHeight(0);
  for (int i = 0; i < Players(); ++i) {
    const char* full = PlayerSlot_GetFullName(i);
    // The full name is used when it has 1 to 29 characters; a missing, empty or longer one gives
    // way to the short player name. The count stops at 64.
    const size_t length = full ? strnlen(full, 64) : 0;
    char place[64], line[256];
    Post_PlaceText(PlayerDriverPointsPlace(i), place, sizeof place);
    std::snprintf(line, sizeof line, "%s - %s", length > 0 && length <= 29 ? full : Post_PlayerName(i), place);
    SummaryLine(line, Post_Y(242) + (lineHeight + Post_Y(10)) * (i + 1));
  }
}
