// Where a rally, single-stage or time-trial game drives: the rally choice (the rallies
// earned so far), the stage choice with its dot map and details, and for a single stage
// the weather among the kinds the rally can have. Every road ends at the start menu.
#include <cstdio>
#include <cstring>

#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/session.h"
#include "core/weather.h"
#include "frontend/decorations.h"
#include "frontend/frontend.h"
#include "frontend/frontend_internal.h"
#include "frontend/setup_internal.h"
#include "host/log.h"
#include "gfx/device/device.h"
#include "render/draw2d.h"
#include "ui/ui.h"

namespace {

constexpr int kWraps = 1;
constexpr int kVertical = 1, kHorizontal = 0;
constexpr int kRallies = 8;
constexpr int kStages = 11;
// Index of the eleventh stage, which StageCount grants to odd rallies only.
constexpr int kSuperSpecial = 10;
constexpr int kRallyCarousel = 5, kStageCarousel = 9, kWeatherCarousel = 11;
// States of a stage in gaStageOpen, where 0 means closed. Both values fit a byte, so memset can
// fill the table with them.
constexpr int kOpen = 1, kMissing = 255;
constexpr int kAllOpenCheat = 13;
constexpr int kRallyMode = 1, kSingleStage = 2, kTimeTrial = 3;
constexpr int kNightStart = 2000;  // hours x 100: a start after 20 o'clock is a night stage
enum : int { kNormal = 1 };

// Describes one rally at a time: FrontEnd_ComputeStageOpen must run for the chosen rally before
// the stage menu reads this.
uint8_t gaStageOpen[kStages];

MenuCarousel* Carousel(int record) { return &FrontEnd_GetCarousels()[record]; }

// Bit 0 is the championship won, and bits 8-19 hold three 4-bit counts of opened rallies, one per
// difficulty.
uint32_t ProgressWord() { return GameInfo_GetChampProgress()[0]; }
uint32_t MasksWord() { return GameInfo_GetChampProgress()[1]; }
// Rallies opened at the difficulty (bits 8-11, 12-15, 16-19).
int RalliesOpened(int difficulty) { return static_cast<int>((ProgressWord() >> (8 + 4 * difficulty)) & 0xFu); }
bool ChampionshipWon() { return (ProgressWord() & 1u) != 0; }
// Bit m of a difficulty's 5-bit mask: the challenge of rally 2m + 1 was completed.
bool ChallengeDone(int rally) {
  const int bit = (rally + 1) / 2 - 1;
  for (int d = 0; d < 3; ++d)
    if ((MasksWord() >> (5 * d)) & (1u << bit)) return true;
  return false;
}

int StageCount(int rally) { return rally % 2 ? kStages : kStages - 1; }

// Changes the selectable bit alone and keeps the item's other flags.
void SetSelectable(MenuItem& item, bool on) {
  item.flags = static_cast<uint8_t>(on ? item.flags | kMenuItemSelectable : item.flags & ~kMenuItemSelectable);
}

// A mode other than 1 or 3 gets the single-stage label.
int ModeText(int mode) { return mode == kRallyMode ? 13 : mode == kTimeTrial ? 16 : 15; }

void DrawCrumbs(const Menu* menu) {
  const char* labels[2] = {Text_Get(231), Text_Get(ModeText(GameInfo_GetGameMode()))};
  Menu_DrawBreadcrumb(menu, FrontEnd_ScaleX(24), FrontEnd_ScaleY(38), 1, 3, labels, 2);
}

// A picture stretched over a rectangle of the screen.
void DrawPicture(const TextureSurface* t, int x, int y, int w, int h) {
  if (!t) return;
  const Draw2DRect source{0, 0, t->width, t->height};
  const Draw2DRect dest{x, y, w, h};
  Draw2D_QueueSprite(&source, &dest, t, 1, 0, nullptr, nullptr, 0xFFFFFFFFu, 0);
}

// "m:ss.hh" with two digits each.
void FormatTime(char* out, size_t size, uint32_t hundredths) {
  std::snprintf(out, size, "%.2u:%.2u.%.2u", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
}

// ---- Rally choice ----

void RallySelectMenu_Enter(Menu* menu, int) { MenuCarousel_Start(Carousel(kRallyCarousel), menu); }

void RallySelectMenu_Update(Menu* menu) {
  // The session follows the cursor on each update, before anything is confirmed.
  if (menu->cursor >= 0 && menu->cursor < kRallies) Session_SetRally(menu->cursor);
  MenuCarousel_Update(Carousel(kRallyCarousel));
}

void RallySelectMenu_OnRally(Menu* menu, MenuItem*) {
  const int rally = menu->cursor;
  if (rally < 0 || rally >= kRallies) return;
  Session_SetRally(rally);
  if (GameInfo_GetGameMode() == kRallyMode) {
    // A whole rally starts at its first stage, so this mode skips the stage choice.
    Session_SetStage(0);
    Menu_GoTo(FrontEnd_GetStartRaceMenu());
    GameInfo_MarkIdleTime();
    return;
  }
  // The open table and the item count must fit the new rally before the stage menu is entered,
  // since its enter callback turns the table into selectable flags.
  FrontEnd_ComputeStageOpen(rally);
  Menu* stages = FrontEnd_GetStageSelectMenu();
  // The menu is built with eleven items; an even rally hides the last by lowering the count to
  // ten.
  stages->itemCount = static_cast<int8_t>(StageCount(rally));
  // A cursor left on item 10 by an odd rally moves to item 9 when an even one is chosen.
  if (stages->cursor >= stages->itemCount) Menu_SetCursor(stages, stages->itemCount - 1);
  Menu_GoTo(stages);
}

// The rally's flag waving as 18 by 12 cells, centred, from y 100, as the language menu
// places its flag.
void DrawRallyFlag(int rally) {
  // On a screen 640 wide a cell is 18, so the flag starts at x 320 - 162 + 3 = 161, the 3 being
  // half of 18 - 11 in integer division.
  const int w = FrontEnd_ScreenWidth(), c = w * 18 / 640;
  FrontEnd_DrawRippleBackdrop(w / 2 - 9 * c + (c - w * 11 / 640) / 2, FrontEnd_ScaleY(100),
                              FrontEnd_GetFlagPicture(rally));
}

void RallySelectMenu_Display(Menu* menu) {
  FrontEnd_DrawTitleBar();
  DrawCrumbs(menu);
  MenuCarousel_Draw(Carousel(kRallyCarousel), 1);
  if (menu->cursor >= 0 && menu->cursor < kRallies) DrawRallyFlag(menu->cursor);
  FrontEnd_DrawPrompt(Text_Get(87));
}

// ---- Stage choice ----

void StageSelectMenu_Enter(Menu* menu, int) {
  // The flags are refreshed on entry because the same items serve each rally in turn.
  for (int k = 0; k < menu->itemCount && k < kStages; ++k) SetSelectable(menu->items[k], gaStageOpen[k] == kOpen);
  MenuCarousel_Start(Carousel(kStageCarousel), menu);
}

void StageSelectMenu_Update(Menu*) { MenuCarousel_Update(Carousel(kStageCarousel)); }

void StageSelectMenu_OnStage(Menu* menu, MenuItem* item) {
  const int stage = menu->cursor;
  if (stage < 0 || stage >= kStages) return;
  // The stage is stored before the weather menu is built, because Session_BuildWeatherMenu looks
  // at the session's stage to decide whether there is a choice to offer.
  Session_SetStage(stage);
  if (gaStageOpen[stage] != kOpen) return;
  Log_Print("front end: stage %d of rally %d", stage, Session_GetRally());
  if (GameInfo_GetGameMode() == kSingleStage) Session_BuildWeatherMenu(menu, item, 1);
  else Menu_GoTo(FrontEnd_GetStartRaceMenu());
}

// Passed as a callback to FrontEnd_DrawStageDetails, which hands back the rally and stage
// unchanged. Both must be in range, as they index the table directly.
const ProfileStageBest* OwnStageBest(const PlayerProfile* profile, int rally, int stage) {
  return &profile->records.stage[rally][stage];
}

void StageSelectMenu_Display(Menu* menu) {
  MenuCarousel_Draw(Carousel(kStageCarousel), 1);
  FrontEnd_DrawTitleBar();
  DrawCrumbs(menu);
  const int rally = Session_GetRally();
  const int stage = menu->cursor;
  // The cursor and the session's rally index the tables below, so nothing of the stage is drawn
  // unless both are in range.
  if (rally >= 0 && rally < kRallies && stage >= 0 && stage < kStages) {
    if (const TextureSurface* banner = FrontEnd_GetPicture(rally))
      DrawPicture(banner, FrontEnd_ScaleX(415), FrontEnd_ScaleY(75), banner->width, banner->height);
    FrontEnd_DrawStagePicture(stage, 0);
    const RecordTable* records = GameInfo_GetRecordTable();
    const StageSurface* surfaces = nullptr;
    const int surfaceCount = StageInfo_GetSurfaces(&surfaces, rally, stage);
    // The record table is flat with eleven entries for each rally, even those with ten stages:
    // rally 3, stage 2 is entry 35.
    FrontEnd_DrawStageDetails(StageInfo_Get(rally, stage), StageInfo_GetName(rally, stage), surfaces, surfaceCount,
                              records ? &records->stageBest[rally * kStages + stage] : nullptr, OwnStageBest, rally,
                              stage);
  }
  FrontEnd_DrawPrompt(Text_Get(87));
}

// ---- Weather choice ----

void StageWeatherMenu_Enter(Menu* menu, int) {
  for (int k = 0; k < menu->itemCount; ++k) SetSelectable(menu->items[k], true);
  MenuCarousel_Start(Carousel(kWeatherCarousel), menu);
}

void StageWeatherMenu_Update(Menu*) { MenuCarousel_Update(Carousel(kWeatherCarousel)); }

void StageWeatherMenu_OnWeather(Menu*, MenuItem* item) {
  if (!item) return;
  // Session_BuildWeatherMenu gives the first item the id -1 and the others their weather kind, so
  // the sign tells the two cases apart.
  if (item->itemId < 0) {
    Session_SetFixedWeather(0, 0);  // the rally's own weather
    Log_Print("front end: the rally's own weather");
  } else {
    Session_SetFixedWeather(1, item->itemId);
    Log_Print("front end: weather kind %d fixed", item->itemId);
  }
  Menu_GoTo(FrontEnd_GetStartRaceMenu());
}

void StageWeatherMenu_Display(Menu* menu) {
  FrontEnd_DrawTitleBar();
  DrawCrumbs(menu);
  Menu_DrawList(menu, nullptr, -1, -1, 0, 1);
  FrontEnd_DrawPrompt(Text_Get(87));
}

}  // namespace

// Draws the panel at the right from whatever the caller supplies: a null info, name, surfaces,
// record or own leaves out its part or shows dashes. The own callback finds a player's best from a
// and b, which have no meaning here, so another kind of stage table can share this panel.
void FrontEnd_DrawStageDetails(const StageInfo* info, const char* name, const StageSurface* surfaces,
                               int surfaceCount, const RecordStageEntry* record,
                               const ProfileStageBest* (*own)(const PlayerProfile*, int, int), int a, int b) {
  const uint32_t colour = gaMenuColours[kNormal];
  const int x = FrontEnd_ScaleX(415), timeX = FrontEnd_ScaleX(473);
  char line[160];
  if (info && name) {
    int y = 155;
    std::snprintf(line, sizeof line, "%s: %s", Text_Get(395), name);
    FrontEnd_DrawText(1, line, x, FrontEnd_ScaleY(y), colour, 0);
    y += 16;
    if (info->lengthTenths == 0) std::snprintf(line, sizeof line, "%s: %d.0km", Text_Get(396), info->lengthKm);
    else std::snprintf(line, sizeof line, "%s: %d.%dkm", Text_Get(396), info->lengthKm, info->lengthTenths);
    FrontEnd_DrawText(1, line, x, FrontEnd_ScaleY(y), colour, 0);
    y += 16;
    std::snprintf(line, sizeof line, "%s: ", Text_Get(397));
    FrontEnd_DrawText(1, line, x, FrontEnd_ScaleY(y), colour, 0);
    // Two surfaces at most, at y 203 and 219 below the heading at 187.
    for (int i = 0; surfaces && i < surfaceCount && i < 2; ++i) {
      y += 16;
      std::snprintf(line, sizeof line, "%d%% %s", surfaces[i].share, Text_Get(398 + surfaces[i].kind));
      FrontEnd_DrawText(1, line, x, FrontEnd_ScaleY(y), colour, 0);
    }
  }
  FrontEnd_DrawText(1, Text_Get(403), x, FrontEnd_ScaleY(347), colour, 0);
  if (record) {
    // The buffer is one byte longer than the stored name and starts zeroed, so a name that fills
    // its field is still terminated.
    char holder[sizeof record->name + 1] = {};
    std::memcpy(holder, record->name, sizeof record->name);
    FrontEnd_DrawText(1, holder, x, FrontEnd_ScaleY(363), colour, 0);
    // The time is a 16-bit field in bits 7-22, so the longest that can be shown is 65535
    // hundredths, or 10:55.35.
    FormatTime(line, sizeof line, (record->word >> 7) & 0xFFFFu);
    FrontEnd_DrawText(1, line, timeX, FrontEnd_ScaleY(363), colour, 0);
  }
  // The players' own bests, upwards from y 315, headed by text 404.
  int y = 315 + 16;
  bool any = false;
  for (int n = 0; n < GameInfo_GetPlayerCount() && n < 4; ++n) {
    const PlayerProfile* profile = PlayerSlot_GetProfile(n);
    // Temporary players are passed over before y moves, so they leave no gap in the list.
    if (!profile || PlayerSlot_IsTemporary(n) || Profile_IsTemporary(profile)) continue;
    // y starts one line low, so the first player lands on 315 and the second on 299; the heading
    // then goes 16 above the last one drawn, here at 283.
    y -= 16;
    any = true;
    const char* code = PlayerSlot_GetName(n);
    FrontEnd_DrawText(1, code ? code : "", x, FrontEnd_ScaleY(y), colour, 0);
    const ProfileStageBest* best = own ? own(profile, a, b) : nullptr;
    // Bit 7 of the flags decides whether the stored time is shown; without it the player gets
    // dashes.
    if (best && (best->flags & 0x80u)) FormatTime(line, sizeof line, best->time);
    else std::snprintf(line, sizeof line, "--:--.--");
    FrontEnd_DrawText(1, line, timeX, FrontEnd_ScaleY(y), colour, 0);
  }
  if (any) FrontEnd_DrawText(1, Text_Get(404), x, FrontEnd_ScaleY(y - 16), colour, 0);
}

// Sets which rallies can be chosen and where both cursors start. It reads the mode and difficulty,
// so these must be set before the call.
void FrontEnd_OpenRallies() {
  const int mode = GameInfo_GetGameMode();
  int opened = 0;
  if (GameInfo_IsCheatOn(kAllOpenCheat)) {
    opened = kRallies;
  } else if (mode == kSingleStage || mode == kTimeTrial) {
    // These modes take the best count of the three difficulties, whichever one is selected now.
    for (int d = 0; d < 3; ++d)
      if (RalliesOpened(d) > opened) opened = RalliesOpened(d);
  } else {
    const int difficulty = GameInfo_GetDifficulty();
    // A difficulty outside 0-2 falls back to the count of difficulty 0, which keeps the shift
    // within the three counters.
    opened = RalliesOpened(difficulty >= 0 && difficulty <= 2 ? difficulty : 0);
  }
  Menu* rallies = FrontEnd_GetRallySelectMenu();
  // Outside the rally mode the first four rallies are open regardless of progress: with a count of
  // 2, a rally game offers rallies 0 and 1, a time trial 0 to 3.
  for (int k = 0; k < rallies->itemCount && k < kRallies; ++k)
    SetSelectable(rallies->items[k], k < opened || (mode != kRallyMode && k < 4));
  int rally = 0, stage = 0;
  GameInfo_GetLastSelection(&rally, &stage);
  // A remembered rally that this mode keeps closed (or a damaged setting) starts the first.
  if (rally < 0 || rally >= rallies->itemCount || !(rallies->items[rally].flags & kMenuItemSelectable)) rally = 0;
  // Only the range is checked here, as the rally isn't confirmed yet; RallySelectMenu_OnRally
  // later fits the cursor to that rally's stage count.
  if (stage < 0 || stage >= kStages) stage = 0;
  Menu_SetCursor(rallies, rally);
  Menu_SetCursor(FrontEnd_GetStageSelectMenu(), stage);
}

void FrontEnd_GoToRallies(Menu* from) {
  Menu* rallies = FrontEnd_GetRallySelectMenu();
  // Rallies can be reached from several menus, so the parent is set on each way in, making the
  // caller the place that backing out leads to.
  Menu_SetParent(rallies, from);
  FrontEnd_OpenRallies();
  Menu_GoTo(rallies);
}

// Fills gaStageOpen for one rally from the progress counters, the cheat and the mode. A rally out
// of range marks each stage as missing, so none can be confirmed.
void FrontEnd_ComputeStageOpen(int rally) {
  if (rally < 0 || rally >= kRallies) {
    std::memset(gaStageOpen, kMissing, sizeof gaStageOpen);
    return;
  }
  const bool odd = rally % 2 != 0;
  if (GameInfo_IsCheatOn(kAllOpenCheat)) {
    std::memset(gaStageOpen, kOpen, sizeof gaStageOpen);
    // The cheat opens closed stages but can't add an eleventh one to an even rally.
    if (!odd) gaStageOpen[kSuperSpecial] = kMissing;
    return;
  }
  // A counter above the rally's index means the rally is opened at that difficulty. The tests run
  // from easy to hard and the last that holds wins: counters 3, 3 and 1 give rally 2 eight stages.
  int open = RalliesOpened(0) > rally ? 4 : 1;
  if (RalliesOpened(1) > rally) open = 8;
  if (RalliesOpened(2) > rally && ChampionshipWon()) open = 10;
  for (int s = 0; s < kSuperSpecial; ++s) gaStageOpen[s] = s < open ? kOpen : 0;
  if (GameInfo_GetGameMode() == kSingleStage) {
    const int difficulty = GameInfo_GetDifficulty();
    // A single stage is also limited by the chosen difficulty: with eight stages earned,
    // difficulty 0 still offers only the first four.
    const int closedFrom = difficulty == 0 ? 4 : difficulty == 1 ? 8 : kSuperSpecial;
    for (int s = closedFrom; s < kSuperSpecial; ++s) gaStageOpen[s] = 0;
  }
  // The odd test comes first because ChallengeDone is valid for odd rallies only. The loops above
  // stop short of this entry, so neither the tier nor the difficulty limit affects it.
  gaStageOpen[kSuperSpecial] = !odd ? kMissing : ChallengeDone(rally) ? kOpen : 0;
}

const uint8_t* FrontEnd_GetStageOpen() { return gaStageOpen; }

// 36 rows of 36 two-bit dots, 8 units apart from (60, 75): 1 white, 2 red, 3 green.
void FrontEnd_DrawStagePicture(int stage, int challenge) {
  const int rally = Session_GetRally();
  // Challenge pictures sit in the last row of the picture table, so the session's rally matters
  // only when challenge is 0.
  const uint8_t* map = FrontEnd_GetStagePicture(challenge ? kStagePictureRows - 1 : rally, stage);
  if (!map || (!challenge && (rally < 0 || rally >= kRallies))) return;
  static const uint32_t kDotColours[4] = {0, 0xFFFFFFFFu, 0xFF0000FFu, 0x00FF00FFu};
  constexpr int kDots = 36, kBytesPerRow = 9;
  // Each dot is two pixels smaller than its 8-unit step, which leaves a gap between neighbours; on
  // a very small screen it stays at least one pixel.
  const int sizeX = FrontEnd_ScaleX(8) > 2 ? FrontEnd_ScaleX(8) - 2 : 1;
  const int sizeY = FrontEnd_ScaleY(8) > 2 ? FrontEnd_ScaleY(8) - 2 : 1;
  for (int row = 0; row < kDots; ++row) {
    for (int column = 0; column < kDots; ++column) {
      // Four dots share a byte, the leftmost in the lowest bits: column 5 is in byte 1 of its row,
      // shifted right by 2.
      const int dot = (map[row * kBytesPerRow + column / 4] >> (column % 4 * 2)) & 3;
      if (dot == 0) continue;
      FrontEnd_QueueRect(FrontEnd_ScaleX(60 + 8 * column), FrontEnd_ScaleY(75 + 8 * row), sizeX, sizeY,
                         kDotColours[dot], 1);
    }
  }
}

// Offers the weather kinds for the chosen stage, or goes straight to the start menu when the stage
// leaves no choice. Rally and stage must already be set in the session.
void Session_BuildWeatherMenu(Menu*, MenuItem*, int selectable) {
  Session_CollectWeatherKinds();
  const uint8_t* kinds = Session_GetWeatherKindList();
  // Drops a weather fixed on an earlier visit, so the session is back on the rally's own weather
  // until an item is confirmed.
  Session_SetFixedWeather(0, 0);
  Menu* menu = FrontEnd_GetStageWeatherMenu();
  auto setItem = [menu, selectable](int index, int textId, int itemId) {
    MenuItem& item = menu->items[index];
    item.textId = static_cast<int16_t>(textId);
    item.itemId = static_cast<int16_t>(itemId);
    SetSelectable(item, selectable != 0);
  };
  setItem(0, 342, -1);
  int fixedKind = -1;
  // Night is tested first, so a super special that starts late gets the night kind, not kind 0. A
  // start at exactly 2000 doesn't count as night.
  if (Session_GetStageStartTime() > kNightStart) fixedKind = kWeatherNight;
  else if (Session_GetStage() == kSuperSpecial) fixedKind = 0;
  if (fixedKind >= 0) {
    Session_SetFixedWeather(1, fixedKind);
    menu->itemCount = 0;
    // Silences the jump the player didn't ask for; the sounds must be switched on again before
    // returning.
    Menu_EnableSounds(0);
    Menu_GoTo(FrontEnd_GetStartRaceMenu());
    Menu_EnableSounds(1);
    return;
  }
  // More than three kinds: the first, the middle and the last.
  const int count = Session_GetWeatherKindCount();
  int shown[3];
  int shownCount = 0;
  // Keeps shown within its three places: five kinds give entries 0, 2 and 4 of the list, four give
  // 0, 2 and 3.
  if (count <= 3) {
    for (int i = 0; i < count; ++i) shown[shownCount++] = kinds[i];
  } else {
    shown[shownCount++] = kinds[0];
    shown[shownCount++] = kinds[count / 2];
    shown[shownCount++] = kinds[count - 1];
  }
  // Item 0 is taken by the rally's own weather, so the kinds start at item 1. Both the label and
  // the id come from the kind, not from its place in the list.
  for (int i = 0; i < shownCount; ++i) setItem(i + 1, 343 + shown[i], shown[i]);
  // Items past this count keep older contents but are out of the list. With no kinds collected,
  // the rally's own weather is the only entry.
  menu->itemCount = static_cast<int8_t>(shownCount + 1);
  Menu_EnableSounds(selectable);
  Menu_GoTo(menu);
  Menu_EnableSounds(1);
}

void RallySelectMenu_Build() {
  Menu* menu = FrontEnd_GetRallySelectMenu();
  // The parent is set on the way in.
  Menu_Init(menu, nullptr, 36, 0, nullptr, nullptr, kWraps, 0, kHorizontal);
  // RallySelectMenu_OnRally takes the cursor as the rally number, so the items must be added in
  // rally order.
  for (int k = 0; k < kRallies; ++k)
    Menu_AddActionItem(menu, nullptr, static_cast<int16_t>(39 + k), RallySelectMenu_OnRally, static_cast<int16_t>(k));
  Menu_SetCallbacks(menu, RallySelectMenu_Enter, RallySelectMenu_Update, RallySelectMenu_Display, nullptr);
  Menu_ResetCursor(menu);
}

void StageSelectMenu_Build() {
  Menu* menu = FrontEnd_GetStageSelectMenu();
  Menu_Init(menu, nullptr, 37, 0, FrontEnd_GetRallySelectMenu(), nullptr, kWraps, 0, kHorizontal);
  // All eleven stages are added once, in stage order because the cursor serves as the stage
  // number.
  for (int k = 0; k < kStages; ++k)
    Menu_AddActionItem(menu, nullptr, static_cast<int16_t>(197 + k), StageSelectMenu_OnStage, static_cast<int16_t>(k));
  Menu_SetCallbacks(menu, StageSelectMenu_Enter, StageSelectMenu_Update, StageSelectMenu_Display, nullptr);
  Menu_ResetCursor(menu);
}

void StageWeatherMenu_Build() {
  Menu* menu = FrontEnd_GetStageWeatherMenu();
  // Backing out returns to the stage choice, so another stage can be picked and this list filled
  // again.
  Menu_Init(menu, nullptr, 341, 0, FrontEnd_GetStageSelectMenu(), nullptr, kWraps, 0, kVertical);
  // Placeholders: the stage's confirm fills the items it offers.
  for (int k = 0; k < kStages; ++k)
    Menu_AddActionItem(menu, nullptr, -1, StageWeatherMenu_OnWeather, static_cast<int16_t>(k));
  Menu_SetCallbacks(menu, StageWeatherMenu_Enter, StageWeatherMenu_Update, StageWeatherMenu_Display, nullptr);
  Menu_ResetCursor(menu);
}
