// The screens of a stage's own result: the replay caption, the sector, lap and heat
// tables, a new record, the circuit and challenge results, a knockout heat's outcome,
// the awards, the take-turns ranking and the stage-end choices.
#include <cstdio>
#include <cstring>

#include "core/gameinfo.h"
#include "core/knockout.h"
#include "core/progression.h"
#include "core/records.h"
#include "core/session.h"
#include "hud/hud.h"
#include "hud/hud_internal.h"
#include "hud/imports.h"
#include "hud/post_screens_internal.h"
#include "hud/stage_menu_internal.h"
#include "race/race.h"
#include "race/route.h"
#include "render/render.h"
#include "ui/ui.h"

namespace {

// Draws the screens that report one stage's outcome, reading the race clock, the session and
// gsStageMenu anew at each call. Each menu's display function lays down its panel, or just takes
// the screen size for the two replay captions, then draws its text and ends by setting font layer
// 2. The results screen chooses between heat times, a lap table and a sector table by game mode.
// Coordinates are written in layout units and pass through Post_X and Post_Y on the way to the
// screen.
bool NetworkGame() { return GameInfo_IsNetworkGame() != 0; }
int LocalRacers() { return Session_GetLocalRacerCount(); }

// The three-letter code or the name of a heat's side: the player's name, or the
// computer driver's code or surname.
void HeatCode(int side, char* out, size_t size) {
  // The entrant number doubles as the player slot, so the empty value has to be caught before any
  // lookup by slot.
  const KnockoutHeat* heat = gsStageMenu.knockoutHeat;
  const int e = Bracket_GetHeatEntrant(heat, side);
  if (e == kBracketEmpty) Post_Copy(out, size, "");
  else if (Bracket_IsHumanSide(heat, side)) Post_Copy(out, size, PlayerSlot_GetName(e));
  else Post_Copy(out, size, Rivals_GetDriverCode(PlayerSlot_GetCpuDriver(e)));
}
// Differs from HeatCode only for a computer driver, who appears by surname instead of code.
void HeatName(int side, char* out, size_t size) {
  const KnockoutHeat* heat = gsStageMenu.knockoutHeat;
  const int e = Bracket_GetHeatEntrant(heat, side);
  if (e == kBracketEmpty) Post_Copy(out, size, "");
  else if (Bracket_IsHumanSide(heat, side)) Post_Copy(out, size, PlayerSlot_GetName(e));
  else Post_Copy(out, size, Results_GetDriverSurname(PlayerSlot_GetCpuDriver(e)));
}

int Sectors() { return Post_SectorCount(Stage_GetFinishLineIndex()); }

// Takes layout units and scales them itself. Text that must start where another piece ended calls
// Post_Text directly, since that position is already in pixels.
void Line(int font, const char* text, int x, int y, uint32_t colour) {
  Post_Text(font, text, Post_X(x), Post_Y(y), colour, kPostRaised);
}

// The left column is the first car's run. The right one is the record when there is one player,
// the second car when two race on this machine, and left out in a network game or when several
// players take turns.
void SectorTable() {
  const char* heading[] = {Text_Get(72)};
  StageMenu_DrawHeading(30, 67, heading, 1);
  const int n = Sectors();
  // Two sectors make a short table, so it is moved down. With n = 2 the times stand at 230 and 260
  // and the total at 315; with n = 3 they start at 145 and the total stands at 260.
  const int s = n == 2 ? 85 : 0, u = n == 2 ? 55 : 0;
  const int columns = NetworkGame() ? 1 : 2;
  const int turn = Session_GetTurnPlayer();
  // Offline the limit is n, so no sector is dashed. In a network game the sectors from the last
  // sent split onward show dashes.
  const int sentSplit = NetworkGame() ? gsHudImports.netLastSentSplit() : n;
  for (int c = 0; c < columns; ++c) {
    const int x = 30 + 358 * c, tx = 177 + 358 * c;
    char first[128], second[128], time[16];
    if (c == 1 && GameInfo_GetPlayerCount() == 1) {
      // The record as it stood before this run; its splits are cumulative.
      const int32_t* splits = gsStageMenu.recordSplits;
      Post_Copy(first, sizeof first, Text_Get(109));
      Text_ToFontLower(first);
      Post_Format(second, sizeof second, Text_Get(155), gsStageMenu.recordHolder, 0);
      Line(1, first, x, 145 + u, kPostBlueGrey);
      Line(1, second, x, 175 + u, kPostBlueGrey);
      for (int i = 0; i < n; ++i) {
        // Neighbouring splits are subtracted: 0, 6000 and 13000 give sectors of 01:00.00 and
        // 01:10.00, and the entry at n, 13000, is the total.
        StageMenu_FormatTime(splits[i + 1] - splits[i], time, sizeof time);
        Line(1, time, tx, 145 + s + 30 * i, kPostBlueGrey);
      }
      Line(1, Text_Get(138), x, 170 + s + 30 * n, kPostBlueGrey);
      StageMenu_FormatTime(splits[n], time, sizeof time);
      Line(1, time, tx, 170 + s + 30 * n, kPostBlueGrey);
      continue;
    }
    if (c == 1 && LocalRacers() < 2) break;
    char name[64];
    // Names go by player slot and the clock by car, so the turn player is added here but not in
    // the clock calls below.
    Post_SlotName(turn + c, name, sizeof name);
    Post_Copy(first, sizeof first, Text_Get(137));
    Post_Format(second, sizeof second, Text_Get(155), name, 0);
    Line(1, first, x, 145 + u, kPostWhite);
    Line(1, second, x, 175 + u, kPostWhite);
    for (int i = 0; i < n; ++i) {
      // Line i opens sector i and line i + 1 closes it.
      Post_TimeOrDashes(RaceClock_GetLineTime(c, i + 1) - RaceClock_GetLineTime(c, i), i < sentSplit, time,
                        sizeof time);
      Line(1, time, tx, 145 + s + 30 * i, kPostWhite);
    }
    Line(1, Text_Get(138), x, 170 + s + 30 * n, kPostWhite);
    // Taken from the clock's finish time, not added up from the sectors above.
    StageMenu_FormatTime(RaceClock_GetFinishTime(c), time, sizeof time);
    Line(1, time, tx, 170 + s + 30 * n, kPostWhite);
  }
}

// Shows the challenge's record in one line, then a column of laps for each local racer, or a
// single column in a network game.
void LapTable(Menu* menu) {
  StageMenu_DrawChallengeHeading(menu);
  // The challenge's record: its holder and time, each piece after the last.
  char piece[128], holder[8] = "";
  const RecordTable* table = GameInfo_GetRecordTable();
  const int group = Session_GetChallengeGroup(), difficulty = GameInfo_GetDifficulty();
  // Outside the 3 by 3 groups and difficulties the holder stays empty. The name is read as three
  // bytes and gets its terminator here.
  if (table && group >= 0 && group < 3 && difficulty >= 0 && difficulty < 3) {
    std::memcpy(holder, table->challenge[group][difficulty][0].name, 3);
    holder[3] = '\0';
  }
  // Post_Text returns where its text ended, so each piece of the record line starts where the one
  // before stopped, whatever its width.
  int at = Post_X(30);
  std::snprintf(piece, sizeof piece, "%s,  ", Text_Get(109));
  Text_ToFontUpper(piece);
  at = Post_Text(0, piece, at, Post_Y(95), kPostWhite, 0);
  std::snprintf(piece, sizeof piece, "%s, ", holder);
  Text_ToFontUpper(piece);
  at = Post_Text(0, piece, at, Post_Y(95), kPostWhite, 0);
  StageMenu_FormatTime(Records_GetChallengeBestTime(), piece, sizeof piece);
  Post_Text(0, piece, at, Post_Y(95), kPostWhite, 0);

  int laps = Session_GetLapCount();
  if (laps < 1) laps = 1;
  if (laps > 10) laps = 10;
  // Fewer laps push the table down. 3 laps give g = 52, with the first lap at 227 and the total at
  // 317; 10 laps give g = -8, with 167 and 467.
  const int g = 10 * (10 - laps) - 18 + (laps == 10 ? 10 : 0);
  const int racers = NetworkGame() ? 1 : LocalRacers() < 2 ? 1 : 2;
  for (int i = 0; i < racers; ++i) {
    const int x = 30 + 358 * i, tx = 177 + 358 * i;
    char name[64], line[128], time[16];
    Post_SlotName(Session_GetTurnPlayer() + i, name, sizeof name);
    // The full ten-lap table has no room to spare at the top, so this label is left out there.
    if (laps != 10) Line(1, Text_Get(172), x, g + 145, kPostWhite);
    Post_Format(line, sizeof line, Text_Get(155), name, 0);
    Line(1, line, x, g + 175, kPostWhite);
    Line(1, Text_Get(138), x, g + 145 + 30 * (laps + 1), kPostWhite);
    if (NetworkGame()) {
      int sent = gsHudImports.netLastSentSector();
      if (sent > laps) sent = laps;
      for (int k = 1; k <= laps; ++k) {
        Post_TimeOrDashes(Results_GetLapTime(0, k), k <= sent, time, sizeof time);
        Line(1, time, tx, g + 145 + 30 * k, kPostWhite);
      }
      StageMenu_FormatTime(RaceClock_GetFinishTime(0), time, sizeof time);
      // The sent count was held to the lap count above, so this lands on row laps + 1, level with
      // its label.
      Line(1, time, tx, g + 145 + 30 * ((laps > sent ? laps : sent) + 1), kPostWhite);
      continue;
    }
    // Offline the total is the sum of the laps listed, so the column adds up; the network branch
    // uses the clock's finish time instead.
    int32_t total = 0;
    for (int k = 1; k <= laps; ++k) {
      const int32_t lap = Results_GetLapTime(i, k);
      total += lap;
      StageMenu_FormatTime(lap, time, sizeof time);
      Line(1, time, tx, g + 145 + 30 * k, kPostWhite);
    }
    StageMenu_FormatTime(total, time, sizeof time);
    Line(1, time, tx, g + 145 + 30 * (laps + 1), kPostWhite);
  }
}

// A single line under a middle heading, upper-cased.
void MiddleLine(const char* text, int below) {
  // Text_ToFontUpper changes its buffer in place, so the text is copied first.
  char line[256];
  Post_Copy(line, sizeof line, text);
  Text_ToFontUpper(line);
  Post_Text(0, line, Post_X(30), Post_Y(242) + Font_GetLineHeight(0) + Post_Y(below), kPostWhite, 0);
}

// Finds whose car the replay follows. The tests run from the most special case to the general one
// and each returns, so their order decides: a split-screen replay comes before the arcade and
// knockout rules.
void CaptionName(char* out, size_t size) {
  const int mode = GameInfo_GetGameMode();
  if (Race_IsSplitScreenReplay()) {
    // With two views the name belongs to view 1's car; the single-view cases below ask view 0.
    const int c = Cam_GetTargetCar(1);
    if (mode == 4) HeatCode(Bracket_SideForView(gsStageMenu.knockoutHeat, c), out, size);
    else Post_Copy(out, size, PlayerSlot_GetName(c));
    return;
  }
  const int car = Cam_GetTargetCar(0);
  // A lone arcade racer has no turns to count, so the car number is the slot as it stands.
  if (Session_IsArcadeRace() && LocalRacers() == 1) {
    Post_SlotName(car, out, size);
    return;
  }
  if (mode == 4) {
    const int side = Bracket_SideForView(gsStageMenu.knockoutHeat, car);
    if (Bracket_IsHumanSide(gsStageMenu.knockoutHeat, side)) HeatCode(side, out, size);
    else HeatName(side, out, size);
    return;
  }
  if (!Session_IsSuperSpecialRace() || NetworkGame()) {
    // Under take-turns a car number counts from the turn player: car 0 in the third turn is slot
    // 2.
    Post_SlotName(car + Session_GetTurnPlayer(), out, size);
    return;
  }
  // Offline super special: both the turn and the car are needed to find the driver of this heat.
  Post_Copy(out, size, PlayerSlot_FormatDriverName(Results_GetHeatDriver(Session_GetTurnPlayer(), car)));
}

}  // namespace

void ReplayCaptionMenu_Display(Menu*) {
  Hud_TakeScreenSize();
  char name[64];
  CaptionName(name, sizeof name);
  const char* parts[] = {Text_Get(71), name};
  StageMenu_DrawHeading(30, 67, parts, 2);
  Font_SetLayer(2);
}

// The wait line is centred in real pixels, so the screen size has to be taken before it is drawn.
void ReplayWaitMenu_Display(Menu*) {
  Hud_TakeScreenSize();
  Line(2, Text_Get(71), 30, 67, kPostWhite);
  Post_Text(2, Text_Get(250), gnHudScreenW / 2, gnHudScreenH / 2, kPostWhite, kPostCentred);
  Font_SetLayer(2);
}

void StageResultsMenu_Display(Menu* menu) {
  StageMenu_DrawPanel();
  StageMenu_DrawCornerBadge();
  const int mode = GameInfo_GetGameMode();
  if (mode == 4) {
    const char* heading[] = {Text_Get(72)};
    StageMenu_DrawHeading(30, 67, heading, 1);
    StageMenu_DrawHeatTimes();
  } else if (mode == 5 || mode == 6 || mode == 7 || mode == 11) {
    LapTable(menu);
  } else {
    SectorTable();
  }
  Font_SetLayer(2);
}

void StageRecordMenu_Display(Menu*) {
  StageMenu_DrawPanel();
  char line[256];
  const int mode = GameInfo_GetGameMode();
  // These modes name the local racer who finished best. The others name the holder read back after
  // the results were stored.
  if (mode == 5 || mode == 6) {
    const char* heading[] = {Text_Get(73)};
    StageMenu_DrawHeading(30, 242, heading, 1);
    // The start value lies above any real place. Places of 0 or less are skipped, a tie keeps the
    // lower racer, and racer 0 is named if nobody was placed. Places 3 and 2 pick racer 1.
    int best = 0, bestPlace = 1 << 30;
    for (int i = 0; i < LocalRacers(); ++i) {
      const int place = RaceClock_GetFinishPlace(i);
      if (place > 0 && place < bestPlace) {
        bestPlace = place;
        best = i;
      }
    }
    char name[64];
    Post_SlotName(Session_GetTurnPlayer() + best, name, sizeof name);
    std::snprintf(line, sizeof line, "%s, %s", name, Text_Get(74));
  } else {
    const char* heading[] = {Text_Get(73), Text_Get(70)};
    StageMenu_DrawHeading(30, 242, heading, 2);
    std::snprintf(line, sizeof line, "%s, %s", gsStageMenu.newRecordHolder, Text_Get(74));
  }
  MiddleLine(line, 10);
  Font_SetLayer(2);
}

// Serves both the circuit's times and its points; the two differ only in the value at the right of
// each row.
void CircuitResultsMenu_Display(Menu* menu) {
  StageMenu_DrawPanel();
  StageMenu_DrawChallengeHeading(menu);
  // Either sign is enough: the menu being drawn, or the current one, is the points menu.
  const bool points = gsStageMenu.current == &gsStageMenus.circuitPoints || menu == &gsStageMenus.circuitPoints;
  const bool rulesOn = Session_AreRaceRulesOn() != 0;
  const int rule = Session_GetRaceRule();
  const bool ruled = rulesOn && (rule == 1 || rule == 2);
  int cars = Race_GetCarCount();
  if (cars > 8) cars = 8;
  int32_t previous = 0;
  for (int i = 0; i < cars; ++i) {
    // Here i is the finishing place and c the car that took it. A place without a car is skipped
    // but keeps its gap, since rows are set out by i.
    const int c = RaceClock_GetCarAtFinishPlace(i);
    if (c < 0) continue;
    const int32_t t = RaceClock_GetFinishTime(c);
    const bool local = c < LocalRacers();
    char name[64], value[64], carName[128], place[8];
    if (local) Post_Copy(name, sizeof name, PlayerSlot_GetName(c));
    else Post_Copy(name, sizeof name, Results_GetDriverSurname(PlayerSlot_GetCpuDriver(c)));
    int flags = 0;
    if (points) {
      std::snprintf(value, sizeof value, "%d", Standings_GetPlacePoints(i));
    } else if (ruled && rule == 1) {
      // The target is multiplied by 100 to match the clock's hundredths. With a target of 30 and a
      // winner at 15000, the first row shows 02:00.00 and each later one + 00:30.00.
      const int32_t target = Session_GetRule1Target() * 100;
      if (i == 0) {
        StageMenu_FormatTime(t - target, value, sizeof value);
      } else {
        char time[16];
        StageMenu_FormatTime(target, time, sizeof time);
        std::snprintf(value, sizeof value, "+ %s", time);
        flags = kPostRight;
      }
    } else if (ruled && rule == 2) {
      // Under this rule the lap count is shown as the points.
      std::snprintf(value, sizeof value, "%d pts", RaceClock_GetLapCount(c));
    } else {
      StageMenu_FormatTime(t, value, sizeof value);
    }
    Post_PlaceBox(i, 0, local, false);
    Post_Copy(carName, sizeof carName, Text_GetCarName(local ? PlayerSlot_GetCar(c) : Session_GetOpponentCar(c)));
    Text_ToFontUpper(carName);
    // An equal time shares the place above: 9000, 9000 and 9100 read 1, = and 3. Rules 1 and 2
    // number each row, because there the time alone does not rank the cars.
    if (rule != 1 && rule != 2 && i > 0 && t == previous) Post_Copy(place, sizeof place, "=");
    else std::snprintf(place, sizeof place, "%d", i + 1);
    Post_PlaceNumber(i, 0, place, false);
    Post_Text(1, name, Post_X(92), Post_Y(122 + 52 * i), kPostWhite, 0);
    Post_Text(0, carName, Post_X(92), Post_Y(163 + 52 * i), kPostWhite, kPostLifted);
    Post_Text(1, value, Post_X(542), Post_Y(122 + 52 * i), kPostWhite, flags);
    previous = t;
  }
  Font_SetLayer(2);
}

// A win names the stored winner, a loss names side 0 of the heat. The bracket's control bits pick
// the line below, and with no bracket they count as 0.
void KnockoutHeatMenu_Display(Menu*) {
  StageMenu_DrawPanel();
  const KnockoutHeat* heat = gsStageMenu.knockoutHeat;
  const KnockoutBracket* bracket = Bracket_GetBracket();
  const uint32_t control = bracket ? bracket->control : 0;
  char line[256], name[64];
  const int a = Bracket_GetHeatEntrant(heat, 0);
  // The stored winner: a tie goes to B and a caught car loses, whatever the times say.
  if (Bracket_DidHumanWin(heat)) {
    Line(2, Text_Get(73), 30, 242, kPostWhite);
    Post_Copy(name, sizeof name, PlayerSlot_GetName(Bracket_GetHeatWinner(heat)));
    Post_Format(line, sizeof line, Text_Get(control & 0x20u ? 125 : 126), name, 0);
  } else {
    char heading[128];
    std::snprintf(heading, sizeof heading, "%s %s", Text_Get(136), a == kBracketEmpty ? "" : Post_PlayerName(a));
    Line(2, heading, 30, 242, kPostWhite);
    Post_Copy(line, sizeof line, Text_Get((control & 7u) == 1 || (control & 0x20u) ? 146 : 145));
  }
  MiddleLine(line, 5);
  Font_SetLayer(2);
}

// Lists what each local player won, for at most four players.
void AwardsMenu_Display(Menu*) {
  StageMenu_DrawPanel();
  Line(2, Text_Get(73), 30, 242, kPostWhite);
  const int lineHeight = Font_GetLineHeight(0);
  int drawn = 0;
  for (int i = 0; i < LocalRacers() && i < 4; ++i) {
    const uint32_t w = Race_GetPlayerAwards(i);
    // Four lines are enough: the first pair of tests excludes each other and adds one at most, and
    // each of the three below adds one more.
    char lines[4][256];
    int count = 0;
    if (w & 0x80u) {
      Post_Format(lines[count++], sizeof lines[0], Text_Get(127), Text_GetCarName(Race_GetAwardCar(i)), 0);
    } else if (w & 0x2000u) {
      // Item names follow text 173 directly, so item 1 is text 174.
      Post_Format(lines[count++], sizeof lines[0], Text_Get(173), Text_Get(173 + Race_GetAwardItem(i)), 0);
    }
    // Two bits share one line; when both are set, 0x800 decides the wording.
    if (w & 0x1800u) Post_Format(lines[count++], sizeof lines[0], Text_Get(191), Text_Get(w & 0x800u ? 5 : 7), 0);
    if (w & 0x300u) Post_Copy(lines[count++], sizeof lines[0], Text_Get(193));
    if (w & 0x400u) Post_Copy(lines[count++], sizeof lines[0], Text_Get(192));
    for (int k = 0; k < count; ++k) {
      Text_ToFontUpper(lines[k]);
      // A player's first line stands by the player's number; the others below it by
      // the lines drawn so far.
      const int y = Post_Y(242) + lineHeight + Post_Y(5) + i * (lineHeight + Post_Y(10)) +
                    (k == 0 ? 0 : drawn * (lineHeight + Post_Y(10)));
      Post_Text(0, lines[k], Post_X(30), y, kPostWhite, 0);
      ++drawn;
    }
  }
  Font_SetLayer(2);
}

// Ranks the turns driven so far. Rows come from turnTimes and turnOrder together, which hold the
// same turn at the same index only because they are sorted as a pair.
void TakeTurnsResultsMenu_Display(Menu*) {
  StageMenu_DrawPanel();
  char rally[64], stage[64];
  Post_RallyText(rally, sizeof rally);
  Post_StageText(stage, sizeof stage);
  const char* heading[] = {rally, stage, Text_Get(154)};
  StageMenu_DrawHeading(30, 67, heading, 3);
  const int players = GameInfo_GetPlayerCount();
  // Fewer players start lower on the panel: the first name stands at 202 for two, 172 for three
  // and 142 for four.
  const int b = players <= 2 ? 80 : players == 3 ? 50 : 20;
  // Turns count from 0, so after the second turn two rows are drawn. The limit of 3 keeps the
  // index inside the four-entry arrays.
  int last = Session_GetTurnPlayer();
  if (last > 3) last = 3;
  for (int i = 0; i <= last; ++i) {
    // A stored player outside 0 to 3 falls back to 0, so the slot lookups stay in range.
    const int player = gsStageMenu.turnOrder[i] < 4 ? gsStageMenu.turnOrder[i] : 0;
    char name[64], carName[128], time[16], place[8];
    Post_Copy(name, sizeof name, PlayerSlot_GetName(player));
    Text_ToFontLower(name);
    Post_Copy(carName, sizeof carName, Text_GetCarName(PlayerSlot_GetCar(player)));
    Text_ToFontUpper(carName);
    StageMenu_FormatTime(gsStageMenu.turnTimes[i], time, sizeof time);
    Post_PlaceBox(i, Post_Y(b), false, false);
    std::snprintf(place, sizeof place, "%d", i + 1);
    Post_PlaceNumber(i, Post_Y(b), place, false);
    Post_Text(1, name, Post_X(92), Post_Y(b + 122 + 52 * i), kPostWhite, 0);
    Post_Text(0, carName, Post_X(92), Post_Y(b + 163 + 52 * i), kPostWhite, kPostRaised);
    Post_Text(1, time, Post_X(542), Post_Y(b + 128 + 52 * i), kPostWhite, 0);
  }
  Font_SetLayer(2);
}

// Draws a menu's entries from index first on. Rows are placed by the entry's own index, so skipped
// ones leave their space empty and the rest do not move when first changes.
void Post_DrawEntries(Menu* menu, int first) {
  if (!menu) return;
  const TextureSurface* highlighted = PauseMenu_GetArrowTexture();
  for (int i = first; i < menu->itemCount; ++i) {
    const MenuItem& item = menu->items[i];
    // The chat line is not drawn as a choice, and a negative text number marks an entry with
    // nothing to show.
    if (item.itemId == kStageMenuChatItem || item.textId < 0) continue;
    const bool current = i == menu->cursor;
    const uint32_t colour = current ? kPostWhite : kPostBlueGrey;
    const TextureSurface* arrow = current ? highlighted : PauseMenu_GetDimArrowTexture();
    Post_Sprite(arrow, Post_X(112), Post_Y(209 + 54 * i), colour);
    char label[256];
    if (item.itemId == kStageMenuNextPlayerItem) {
      // The entry names who drives next, the slot after the current turn's player.
      char next[64];
      Post_SlotName(Session_GetTurnPlayer() + 1, next, sizeof next);
      std::snprintf(label, sizeof label, "%s - %s", Text_Get(item.textId), next);
    } else {
      Post_Copy(label, sizeof label, Text_Get(item.textId));
    }
    Post_Text(1, label, Post_X(134), Post_Y(222 + 54 * i), colour, kPostRaised);
    // An entry's description is the text right after its label, so the two must stay neighbours in
    // the text table.
    Post_Text(0, Text_Get(item.textId + 1), Post_X(134), Post_Y(237 + 54 * i), colour, kPostRaised);
  }
}

void StageEndMenu_Display(Menu* menu) {
  StageMenu_DrawPanel();
  Line(2, Text_Get(86), 30, 67, kPostWhite);
  Post_DrawEntries(menu, 0);
  Font_SetLayer(2);
}
