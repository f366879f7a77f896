// The options hub and its game-info pages: graphics and its advanced page, texture
// detail, rendering quality, the sound volumes and the bonus options. Each page copies
// the stored values into its items on entry and stores them when the player leaves by
// the page's own done item; the back button discards, except on the sound page, whose
// changes are heard at once and so are undone explicitly.
#include <cstdio>

#include "audio/audio.h"
#include "core/gameinfo.h"
#include "frontend/frontend.h"
#include "frontend/frontend_internal.h"
#include "frontend/imports.h"
#include "gfx/device/device.h"
#include "input/input.h"
#include "ui/menu.h"
#include "ui/ui.h"

namespace {

constexpr int kWraps = 1, kVertical = 1;
constexpr int16_t kDoneText = 103, kOnText = 308, kOffText = 307;
// The hub's other links are added with id 0, so this row needs an id of its own for
// OptionsMenu_Enter to find it.
constexpr int16_t kBonusItem = 1000;

int ScreenW() {
  // The starting 640 stands as the width if the call leaves it unwritten; the null argument skips
  // the height.
  int w = 640;
  UiScale_GetScreenSize(&w, nullptr);
  return w;
}
int ScreenH() {
  int h = 480;
  UiScale_GetScreenSize(nullptr, &h);
  return h;
}

MenuItem* Item(Menu* menu, int16_t id) { return Menu_FindItem(menu, id); }
// A missing item reads as 0, the same as the first choice, so the result alone can't tell the two
// apart.
int IndexOf(Menu* menu, int16_t id) {
  const MenuItem* item = Item(menu, id);
  return item ? item->optionIndex : 0;
}
void SetIndex(Menu* menu, int16_t id, int index) {
  // The index is narrowed to a byte, so -1 would arrive as 255; a value that may be negative has
  // to be brought into range before the call.
  if (MenuItem* item = Item(menu, id)) item->optionIndex = static_cast<uint8_t>(index);
}
// Moves both flags together, so a row that isn't offered is neither selectable nor reachable.
// SetSelectable below changes one bit and leaves reachability as it was.
void SetOffered(MenuItem* item, bool offered) {
  if (!item) return;
  const uint8_t both = kMenuItemSelectable | kMenuItemReachable;
  item->flags = static_cast<uint8_t>(offered ? item->flags | both : item->flags & ~both);
}
void SetSelectable(MenuItem* item, bool selectable) {
  if (!item) return;
  item->flags = static_cast<uint8_t>(selectable ? item->flags | kMenuItemSelectable : item->flags & ~kMenuItemSelectable);
}
// Returns a reference so that callers can set and clear bits in place; gpDisplaySettings must
// already point at the settings.
uint32_t& DisplayFlags() { return gpDisplaySettings->flags; }

// The title bar, the breadcrumb down to this page (depth 2: its parent's title and its
// own) and the item list with each option row's value labels.
struct ValueLabels {
  // The text for option index n sits at texts[n], so the order here must match the meaning of the
  // index. A row has at most three texts, and count says how many are in use.
  int16_t itemId;
  int16_t texts[3];
  int count;
};
void DrawPage(Menu* menu, const ValueLabels* labels, int labelRows) {
  FrontEnd_DrawTitleBar();
  // Positions are laid out for 640x480 and scaled, multiplying first because the division is
  // whole-number: at a width of 1024, 1024 * 24 / 640 gives 38, while 1024 / 640 * 24 would give
  // 24.
  Menu_DrawBreadcrumb(menu, ScreenW() * 24 / 640, ScreenH() * 38 / 480, 1, 2, nullptr, 0);
  Menu_DrawList(menu, nullptr, -1, -1, 0, 1);
  // With labelRows at 0 the array is never touched, so a page without value labels may pass null,
  // as the sound page does.
  for (int i = 0; i < labelRows; ++i) FrontEnd_DrawValueLabels(menu, labels[i].itemId, labels[i].texts, labels[i].count);
  Menu_DrawCarousel(FrontEnd_GetMainMenu(), 0, nullptr);
}

// ---- Options hub ----

void OptionsMenu_Enter(Menu* menu, int) {
  gsFrontEndImports.setMenuPlayer(0);
  // The bonus row is offered if at least one row of its page would be: the eight bonuses and flags
  // 4 to 11 are the same set that BonusOffered checks row by row.
  bool any = false;
  for (int i = 0; i < 8; ++i) any = any || GameInfo_IsBonusUnlocked(i);
  for (int flag = 4; flag <= 11; ++flag) any = any || GameInfo_IsCheatOn(flag);
  SetOffered(Item(menu, kBonusItem), any);
}

void OptionsMenu_Display(Menu* menu) {
  FrontEnd_DrawTitleBar();
  Menu_DrawBreadcrumb(menu, ScreenW() * 24 / 640, ScreenH() * 38 / 480, 1, 1, nullptr, 0);
  Menu_DrawList(menu, nullptr, -1, -1, 0, 1);
  Menu_DrawCarousel(FrontEnd_GetMainMenu(), 0, nullptr);
}

// ---- Graphics ----

enum : int16_t { kSplitItem = 0, kGhostItem = 2, kUnitsItem = 3, kDashItem = 4 };

void GraphicsMenu_Enter(Menu* menu, int returning) {
  if (returning) return;  // values edited before a visit to the advanced page survive it
  SetIndex(menu, kSplitItem, GameInfo_GetSplitHorizontal() ? 1 : 0);
  // The ghost row lists On first, so index 0 means enabled and the stored value is turned round
  // here and again in GraphicsMenu_OnDone.
  SetIndex(menu, kGhostItem, GameInfo_GetGhostEnabled() ? 0 : 1);
  SetIndex(menu, kUnitsItem, GameInfo_GetImperialUnits() ? 1 : 0);
  const int dash = GameInfo_GetDashboardStyle();
  // A stored style outside 0 to 2 has no label, so the row then keeps the index it already had.
  if (dash >= 0 && dash <= 2) SetIndex(menu, kDashItem, dash);
}

// Runs only as the action of the done row. The page has no leave callback, so edits dropped with
// the back button never reach the game info.
void GraphicsMenu_OnDone(Menu* menu, MenuItem*) {
  GameInfo_SetSplitHorizontal(IndexOf(menu, kSplitItem));
  GameInfo_SetGhostEnabled(1 - IndexOf(menu, kGhostItem));
  GameInfo_SetImperialUnits(IndexOf(menu, kUnitsItem));
  GameInfo_SetDashboardStyle(IndexOf(menu, kDashItem));
}

void GraphicsMenu_Display(Menu* menu) {
  static const ValueLabels kLabels[] = {{kSplitItem, {311, 312}, 2},
                                        {kGhostItem, {kOnText, kOffText}, 2},
                                        {kUnitsItem, {309, 310}, 2},
                                        {kDashItem, {338, 339, 340}, 3}};
  DrawPage(menu, kLabels, 4);
}

// ---- Advanced graphics ----

enum : int16_t {
  kQualityLink = 0,
  kDeviceOptionItem = 1,
  kDeviceLink = 2,
  kModeLink = 3,
  kFilterItem = 4,
  kDistanceItem = 5,
  kTextureLink = 6,
  // Ids only serve for lookup and need not follow the row order: this row is added before the done
  // row, although its id is higher.
  kVideoLink = 15,
  kAdvancedDone = 14,
};

// Unlike GraphicsMenu_Enter this rereads the stored values on a return from a sub-page too. That
// loses no edits, because AdvancedGraphicsMenu_Leave has stored them on the way in.
void AdvancedGraphicsMenu_Enter(Menu* menu, int) {
  MenuItem* option = Item(menu, kDeviceOptionItem);
  if (Device_HasCapability4()) {
    SetSelectable(option, true);
    // Shows On (index 0) only if the game info and the display flags agree; if either is off, the
    // row shows Off.
    SetIndex(menu, kDeviceOptionItem, GameInfo_GetDisplayFlag4() && (DisplayFlags() & kDisplayOption40) ? 0 : 1);
  } else {
    SetSelectable(option, false);
  }
  const int filter = GameInfo_GetTextureFilter();
  const uint32_t bits = DisplayFlags() & kDisplayTextureFiltering;
  // The row runs from strongest to off: level 2 is index 0, level 1 is index 1, and the rest is
  // index 2. The matching display bit must be set as well, so a stored level 2 with only bit 1 set
  // shows as off.
  SetIndex(menu, kFilterItem, filter == 1 && (bits & 1) ? 1 : filter == 2 && (bits & 2) ? 0 : 2);
  // The row has ten positions, 0 to 9, so a larger stored distance is cut to 9 in the game info
  // itself. A negative one is only shown as 0 and stays stored until the page is applied.
  if (GameInfo_GetDrawDistance() > 9) GameInfo_SetDrawDistance(9);
  const int distance = GameInfo_GetDrawDistance();
  SetIndex(menu, kDistanceItem, distance < 0 ? 0 : distance);
}

// Called both as the done row's action and from AdvancedGraphicsMenu_Leave with a null item, so it
// must not use the item. It works from the rows alone, and running it twice gives the same result.
void AdvancedGraphicsMenu_Apply(Menu* menu, MenuItem*) {
  // Without the capability the row can't be chosen, so its index says nothing and the stored
  // option is left alone.
  if (Device_HasCapability4()) {
    const bool on = IndexOf(menu, kDeviceOptionItem) == 0;
    GameInfo_SetDisplayFlag4(on ? 1 : 0);
    DisplayFlags() = on ? DisplayFlags() | kDisplayOption40 : DisplayFlags() & ~kDisplayOption40;
  }
  const int filter = IndexOf(menu, kFilterItem);
  // Undoes the mapping in Enter: index 0 becomes level 2, index 1 stays 1, index 2 becomes 0.
  const int level = filter == 2 ? 0 : filter == 1 ? 1 : 2;
  GameInfo_SetTextureFilter(level);
  // The level doubles as the flag bits. The old bits must be cleared first, or going from level 2
  // to level 1 would leave both set, giving 3.
  DisplayFlags() = (DisplayFlags() & ~kDisplayTextureFiltering) | static_cast<uint32_t>(level);
  const int distance = IndexOf(menu, kDistanceItem);
  GameInfo_SetDrawDistance(distance);
  // The distance is held in the game info and in the display settings, and the two must be written
  // together to stay in step.
  gpDisplaySettings->drawDistanceLevel = distance;
}

void AdvancedGraphicsMenu_Leave(Menu* menu, int backing) {
  // Storing before a sub-page opens is what lets Enter reload the edited rows afterwards. When the
  // player backs out, nothing is written.
  if (!backing) AdvancedGraphicsMenu_Apply(menu, nullptr);  // into one of its pages
}

void AdvancedGraphicsMenu_Display(Menu* menu) {
  // Static because the items keep pointers to these buffers after the function returns; each draw
  // overwrites them.
  static char rows[6][160];
  const int quality = GameInfo_GetRenderQuality();
  // Quality 1, 2 and 3 pick texts 461, 460 and 459; other values, 0 included, fall back to 462.
  std::snprintf(rows[0], sizeof rows[0], "%s...", Text_Get(quality >= 1 && quality <= 3 ? 462 - quality : 462));
  std::snprintf(rows[1], sizeof rows[1], "%s", Text_Get(463));
  char name[96] = "", description[96] = "";
  Device_GetDeviceName(Device_GetDeviceIndex(), name, description);
  std::snprintf(rows[2], sizeof rows[2], "%s (%s)...", Text_Get(464), name);
  int w = 0, h = 0;
  UiScale_GetRealScreenSize(&w, &h);
  std::snprintf(rows[3], sizeof rows[3], "%s (%dx%dx%d)...", Text_Get(465), w, h, gpDisplaySettings->bitsPerPixel);
  // The index starts at 0 but the player sees 1 to 10.
  std::snprintf(rows[4], sizeof rows[4], "%s  < %d >", Text_Get(467), IndexOf(menu, kDistanceItem) + 1);
  std::snprintf(rows[5], sizeof rows[5], "%s...", FrontEnd_GetVideoLabel(0));
  const struct {
    int16_t id;
    const char* text;
  } labelled[] = {{kQualityLink, rows[0]}, {kDeviceOptionItem, rows[1]}, {kDeviceLink, rows[2]},
                  {kModeLink, rows[3]},    {kFilterItem, Text_Get(466)}, {kDistanceItem, rows[4]},
                  {kVideoLink, rows[5]}};
  // These rows are built with text id -1 and get their wording here on each draw, so changes of
  // device, mode or distance show up. The texture link is absent because it has a fixed text.
  for (const auto& l : labelled)
    if (MenuItem* item = Item(menu, l.id)) item->label = l.text;
  // The distance row needs no entry, since its value is already part of its label.
  static const ValueLabels kLabels[] = {{kDeviceOptionItem, {kOnText, kOffText}, 2},
                                        {kFilterItem, {470, 469, kOffText}, 3}};
  DrawPage(menu, kLabels, 2);
}

// ---- Texture detail ----

enum : int16_t { kEffectsItem = 8, kLowDetailItem = 9, kTextureDetailItem = 10, kTextureDone = 14 };

bool LargeTexturesFit() { return FrontEnd_TextureWidthFits(1024) && FrontEnd_TextureHeightFits(1024); }

// The detail row has two positions, so any nonzero stored detail becomes index 1;
// TextureOptionsMenu_OnDone writes that back as 2, not 1.
void TextureOptionsMenu_Enter(Menu* menu, int) {
  SetIndex(menu, kEffectsItem, GameInfo_GetEffectsDetail());
  SetIndex(menu, kLowDetailItem, GameInfo_GetLowDetail() ? 1 : 0);
  SetIndex(menu, kTextureDetailItem, GameInfo_GetTextureDetail() ? 1 : 0);
}

void TextureOptionsMenu_Update(Menu* menu) {
  if (LargeTexturesFit()) return;
  // The cursor is checked against the item count before it is used as an index. While it rests on
  // the detail row one menu input is switched off, and it comes back on as soon as the cursor
  // moves to another row.
  const bool onDetail = menu->cursor >= 0 && menu->cursor < menu->itemCount &&
                        menu->items[menu->cursor].itemId == kTextureDetailItem;
  Menu_SetInputs(menu, 1, onDetail ? 0 : 1, 1, 1);
}

void TextureOptionsMenu_OnDone(Menu* menu, MenuItem*) {
  GameInfo_SetEffectsDetail(IndexOf(menu, kEffectsItem));
  GameInfo_SetLowDetail(IndexOf(menu, kLowDetailItem) == 1 ? 1 : 0);
  // Index 1 is stored as 2 and index 0 as 0. Without room for 1024-wide and 1024-high textures, 2
  // is stored even if the row's index is 0, matching what the page displays.
  GameInfo_SetTextureDetail(IndexOf(menu, kTextureDetailItem) == 1 || !LargeTexturesFit() ? 2 : 0);
}

void TextureOptionsMenu_Display(Menu* menu) {
  static const ValueLabels kLabels[] = {{kEffectsItem, {441, 442, 443}, 3}, {kLowDetailItem, {435, 434}, 2}};
  DrawPage(menu, kLabels, 2);
  // Without room for large textures the detail row shows "low", whatever its index.
  MenuItem* detail = Item(menu, kTextureDetailItem);
  if (!detail) return;
  const uint8_t index = detail->optionIndex;
  if (!LargeTexturesFit()) detail->optionIndex = 1;
  static const int16_t kDetail[2] = {435, 434};
  FrontEnd_DrawValueLabels(menu, kTextureDetailItem, kDetail, 2);
  // The index was changed only for the draw above; putting it back keeps drawing from altering the
  // item's state.
  detail->optionIndex = index;
}

// ---- Rendering quality ----

void RenderQualityMenu_Enter(Menu* menu, int) {
  const bool five = Device_HasCapability5() != 0;
  // Level 1 needs capability 5; levels 2 and 3 need it too, plus one capability each. They don't
  // depend on one another, so level 3 can be open while level 2 is closed.
  const bool levels[4] = {true, five, five && Device_HasCapability6(), five && Device_HasCapability7()};
  for (int i = 0; i < 4 && i < menu->itemCount; ++i) SetSelectable(&menu->items[i], levels[i]);
  const int stored = GameInfo_GetRenderQuality();
  Menu_SetCursor(menu, stored >= 0 && stored < 4 ? stored : 0);
}

void RenderQualityMenu_OnLevel(Menu* menu, MenuItem*) {
  // The four rows share the id 0, so the cursor position is the level. The order of rows in
  // RenderQualityMenu_Build must therefore match kFlags and the levels in Enter.
  const int level = menu->cursor;
  static const uint32_t kFlags[4] = {0, kDisplayReflections, kDisplayReflections | kDisplayBumpMapping,
                                     kDisplayReflections | kDisplayDynamicEnvironment};
  GameInfo_SetRenderQuality(level);
  // The three effects are cleared as a group before the new ones are set, so that stepping from
  // level 2 to level 3 doesn't leave bump mapping on.
  DisplayFlags() &= ~(kDisplayReflections | kDisplayBumpMapping | kDisplayDynamicEnvironment);
  if (level >= 0 && level < 4) DisplayFlags() |= kFlags[level];
  Menu_GoTo(menu->parent);
}

void RenderQualityMenu_Display(Menu* menu) {
  FrontEnd_DrawTitleBar();
  // Drawn by hand instead of through DrawPage because the breadcrumb is given an explicit label,
  // the advanced page's title text.
  const char* labels[1] = {Text_Get(142)};
  Menu_DrawBreadcrumb(menu, ScreenW() * 24 / 640, ScreenH() * 38 / 480, 1, 2, labels, 1);
  Menu_DrawList(menu, nullptr, -1, -1, 0, 1);
  Menu_DrawCarousel(FrontEnd_GetMainMenu(), 0, nullptr);
}

// ---- Sound ----

int32_t gnSavedMusicVolume = 0, gnSavedEffectsVolume = 0, gnSavedSpeechVolume = 0;

// Scales a volume of 0 to 100 to a quarter of 65536 at most: 100 gives 16384 and 50 gives 8192.
void SetCueVolume(int effects) { Input_SetMenuSoundVolume(effects * 65536 / 400); }

void SoundMenu_Enter(Menu* menu, int) {
  gnSavedMusicVolume = GameInfo_GetMusicVolume();
  gnSavedEffectsVolume = GameInfo_GetEffectsVolume();
  gnSavedSpeechVolume = GameInfo_GetSpeechVolume();
  // The division rounds down to a slider step: a stored 75 becomes index 7, and the first update
  // then writes 70. Backing out restores 75 from the saved copy.
  SetIndex(menu, 0, gnSavedMusicVolume / 10);
  SetIndex(menu, 1, gnSavedEffectsVolume / 10);
  SetIndex(menu, 2, gnSavedSpeechVolume / 10);
}

// Heard at once: every step writes the sliders into the game-info block.
void SoundMenu_Update(Menu* menu) {
  GameInfo_SetMusicVolume(IndexOf(menu, 0) * 10);
  GameInfo_SetEffectsVolume(IndexOf(menu, 1) * 10);
  GameInfo_SetSpeechVolume(IndexOf(menu, 2) * 10);
  // Music and menu cues are also passed on to the running sound here, while speech is only stored.
  Sound_SetMusicVolume(GameInfo_GetMusicVolume());
  SetCueVolume(GameInfo_GetEffectsVolume());
}

// Leaving forwards runs one more update so the final slider positions are stored. Backing out has
// to restore both the stored values and the volumes being played, since updates have already
// changed both.
void SoundMenu_Leave(Menu* menu, int backing) {
  if (!backing) {
    SoundMenu_Update(menu);
    return;
  }
  GameInfo_SetMusicVolume(gnSavedMusicVolume);
  Sound_SetMusicVolume(gnSavedMusicVolume);
  GameInfo_SetEffectsVolume(gnSavedEffectsVolume);
  GameInfo_SetSpeechVolume(gnSavedSpeechVolume);
  SetCueVolume(gnSavedEffectsVolume);
}

void SoundMenu_Display(Menu* menu) {
  static char rows[3][96];
  for (int16_t id = 0; id < 3; ++id) {
    MenuItem* item = Item(menu, id);
    if (!item) continue;
    std::snprintf(rows[id], sizeof rows[id], "%s %d", Text_Get(94 + id), item->optionIndex * 10);
    item->label = rows[id];
    // The text id from SoundMenu_Build is cleared in favour of the label, which carries the name
    // and the value together, such as index 7 shown as 70.
    item->textId = -1;
  }
  DrawPage(menu, nullptr, 0);
}

// ---- Bonus options ----

bool BonusOffered(int i) { return GameInfo_IsCheatOn(4 + i / 2 + 4 * (i % 2)) || GameInfo_IsBonusUnlocked(i); }

void BonusOptionsMenu_Enter(Menu* menu, int) {
  // The backup must be taken on entry, because BonusOptionsMenu_Leave restores from it when the
  // player backs out.
  GameInfo_BackupBonusChoices();
  for (int i = 0; i < 8 && i < menu->itemCount; ++i) {
    MenuItem& item = menu->items[i];
    // Each row starts out reachable but not selectable, with index 0; only the offered ones are
    // then opened and given their stored choice. Flags and indices from an earlier visit are thus
    // wiped.
    item.flags = static_cast<uint8_t>((item.flags | kMenuItemReachable) & ~kMenuItemSelectable);
    item.optionIndex = 0;
    if (BonusOffered(i)) {
      item.flags |= kMenuItemSelectable;
      item.optionIndex = GameInfo_IsBonusChosen(i) ? 1 : 0;
    }
  }
  Menu_ResetCursor(menu);
}

// The page has no done row: confirming an option leads to the parent, and storing is left to
// BonusOptionsMenu_Leave.
void BonusOptionsMenu_OnOption(Menu* menu, MenuItem*) { Menu_GoTo(menu->parent); }

void BonusOptionsMenu_Leave(Menu* menu, int backing) {
  if (backing) {
    GameInfo_RestoreBonusChoices();
    return;
  }
  // The row position is the bonus number. Rows that weren't offered are written as well, with the
  // 0 that Enter gave them.
  for (int i = 0; i < 8 && i < menu->itemCount; ++i) GameInfo_SetBonusChosen(i, menu->items[i].optionIndex);
}

void BonusOptionsMenu_Display(Menu* menu) {
  static char dots[] = "...";
  for (int i = 0; i < 8 && i < menu->itemCount; ++i) {
    MenuItem& item = menu->items[i];
    const bool selectable = (item.flags & kMenuItemSelectable) != 0;
    // A closed row swaps its name for dots; an open one gets its text back and drops the label.
    // Both fields are set on each draw, so a row can change state between visits.
    item.textId = selectable ? static_cast<int16_t>(329 + i) : -1;
    item.label = selectable ? nullptr : dots;
  }
  // Off comes first here, unlike the On/Off rows of the other pages, because index 1 means chosen.
  static const int16_t kOffOn[2] = {kOffText, kOnText};
  FrontEnd_DrawTitleBar();
  Menu_DrawBreadcrumb(menu, ScreenW() * 24 / 640, ScreenH() * 38 / 480, 1, 2, nullptr, 0);
  Menu_DrawList(menu, nullptr, -1, -1, 0, 1);
  for (int i = 0; i < 8 && i < menu->itemCount; ++i)
    if (menu->items[i].flags & kMenuItemSelectable)
      FrontEnd_DrawValueLabels(menu, menu->items[i].itemId, kOffOn, 2);
  Menu_DrawCarousel(FrontEnd_GetMainMenu(), 0, nullptr);
}

Menu* Find(const char* name) { return FrontEnd_FindMenu(name); }

}  // namespace

void OptionsMenu_Build() {
  Menu* menu = Find("OptionsMenu");
  Menu_Init(menu, nullptr, 19, 0, FrontEnd_GetMainMenu(), nullptr, kWraps, 0, kVertical);
  Menu_AddSubmenuItem(menu, nullptr, 20, Find("GraphicsMenu"), nullptr, 0);
  Menu_AddSubmenuItem(menu, nullptr, 21, Find("SoundMenu"), nullptr, 0);
  Menu_AddSubmenuItem(menu, nullptr, 22, Find("RecordsMenu"), nullptr, 0);
  Menu_AddSubmenuItem(menu, nullptr, 24, FrontEnd_GetInputDeviceMenu(), nullptr, 0);
  const int region = GameInfo_GetRegion();
  // Regions 2 and 3 get no language row, so the positions of the later rows vary; code should find
  // the bonus row by its id.
  if (region != 2 && region != 3) Menu_AddSubmenuItem(menu, nullptr, 25, FrontEnd_GetLanguageMenu(), nullptr, 0);
  Menu_AddSubmenuItem(menu, nullptr, 328, Find("BonusOptionsMenu"), nullptr, kBonusItem);
  Menu_AddBackItem(menu, nullptr, kDoneText, nullptr, -1);
  Menu_SetCallbacks(menu, OptionsMenu_Enter, FrontEnd_StepCarousel, OptionsMenu_Display, nullptr);
  Menu_ResetCursor(menu);
}

void GraphicsMenu_Build() {
  Menu* menu = Find("GraphicsMenu");
  Menu* options = Find("OptionsMenu");
  Menu_Init(menu, nullptr, 20, 0, options, nullptr, kWraps, 0, kVertical);
  Menu_AddOptionItem(menu, nullptr, 145, 2, 0, 0, 0, nullptr, kSplitItem);
  Menu_AddOptionItem(menu, nullptr, 147, 2, 0, 0, 0, nullptr, kGhostItem);
  Menu_AddOptionItem(menu, nullptr, 150, 2, 0, 0, 0, nullptr, kUnitsItem);
  Menu_AddOptionItem(menu, nullptr, 337, 3, 0, 0, 0, nullptr, kDashItem);
  Menu_AddSubmenuItem(menu, nullptr, 142, FrontEnd_GetAdvancedGraphicsMenu(), nullptr, -1);
  // The done row is a link to the options page that also carries the storing action.
  Menu_AddSubmenuItem(menu, nullptr, kDoneText, options, GraphicsMenu_OnDone, -1);
  Menu_SetCallbacks(menu, GraphicsMenu_Enter, nullptr, GraphicsMenu_Display, nullptr);
  Menu_ResetCursor(menu);
}

void AdvancedGraphicsMenu_Build() {
  Menu* menu = FrontEnd_GetAdvancedGraphicsMenu();
  Menu_Init(menu, nullptr, 142, 0, Find("GraphicsMenu"), nullptr, kWraps, 0, kVertical);
  Menu_AddSubmenuItem(menu, nullptr, -1, Find("RenderQualityMenu"), nullptr, kQualityLink);
  Menu_AddOptionItem(menu, nullptr, -1, 2, 0, 0, 0, nullptr, kDeviceOptionItem);
  Menu_AddSubmenuItem(menu, nullptr, -1, Find("RenderDeviceMenu"), nullptr, kDeviceLink);
  Menu_AddSubmenuItem(menu, nullptr, -1, Find("DisplayModeMenu"), nullptr, kModeLink);
  Menu_AddOptionItem(menu, nullptr, -1, 3, 0, 0, 0, nullptr, kFilterItem);
  // Ten positions give the indices 0 to 9, which is why Enter limits the stored distance to 9.
  // Change both together.
  Menu_AddOptionItem(menu, nullptr, -1, 10, 0, 0, 0, nullptr, kDistanceItem);
  Menu_AddSubmenuItem(menu, nullptr, 428, Find("TextureOptionsMenu"), nullptr, kTextureLink);
  Menu_AddSubmenuItem(menu, nullptr, -1, FrontEnd_GetVideoOptionsMenu(), nullptr, kVideoLink);
  // The action is needed here because the leave callback stores nothing when the player is backing
  // out.
  Menu_AddBackItem(menu, nullptr, kDoneText, AdvancedGraphicsMenu_Apply, kAdvancedDone);
  Menu_SetCallbacks(menu, AdvancedGraphicsMenu_Enter, nullptr, AdvancedGraphicsMenu_Display,
                    AdvancedGraphicsMenu_Leave);
  Menu_ResetCursor(menu);
}

void RenderQualityMenu_Build() {
  Menu* menu = Find("RenderQualityMenu");
  Menu_Init(menu, nullptr, 433, 0, FrontEnd_GetAdvancedGraphicsMenu(), nullptr, kWraps, 0, kVertical);
  // The order sets the quality level, from off at 0 up to 3. The casts give the list a single
  // element type, which the loop needs.
  for (int16_t text : {kOffText, int16_t{430}, int16_t{431}, int16_t{432}})
    Menu_AddActionItem(menu, nullptr, text, RenderQualityMenu_OnLevel, 0);
  Menu_SetCallbacks(menu, RenderQualityMenu_Enter, nullptr, RenderQualityMenu_Display, nullptr);
  Menu_ResetCursor(menu);
}

void TextureOptionsMenu_Build() {
  Menu* menu = Find("TextureOptionsMenu");
  Menu_Init(menu, nullptr, 436, 0, FrontEnd_GetAdvancedGraphicsMenu(), nullptr, kWraps, 0, kVertical);
  Menu_AddOptionItem(menu, nullptr, 440, 3, 0, 0, 0, nullptr, kEffectsItem);
  Menu_AddOptionItem(menu, nullptr, 439, 2, 0, 0, 0, nullptr, kLowDetailItem);
  Menu_AddOptionItem(menu, nullptr, 438, 2, 0, 0, 0, nullptr, kTextureDetailItem);
  Menu_AddBackItem(menu, nullptr, kDoneText, TextureOptionsMenu_OnDone, kTextureDone);
  Menu_SetCallbacks(menu, TextureOptionsMenu_Enter, TextureOptionsMenu_Update, TextureOptionsMenu_Display, nullptr);
  Menu_ResetCursor(menu);
}

void SoundMenu_Build() {
  Menu* menu = Find("SoundMenu");
  Menu* options = Find("OptionsMenu");
  Menu_Init(menu, nullptr, 21, 0, options, nullptr, kWraps, 0, kVertical);
  // Eleven positions, 0 to 10, stand for volumes 0 to 100 in tens. The ids 0 to 2 are the ones
  // that Enter, Update and Display look up.
  for (int16_t id = 0; id < 3; ++id) Menu_AddOptionItem(menu, nullptr, static_cast<int16_t>(94 + id), 11, 10, 0, 0, nullptr, id);
  // This row has no action of its own: it links to the options page, and SoundMenu_Leave does the
  // storing.
  Menu_AddSubmenuItem(menu, nullptr, kDoneText, options, nullptr, 4);
  Menu_SetCallbacks(menu, SoundMenu_Enter, SoundMenu_Update, SoundMenu_Display, SoundMenu_Leave);
  Menu_ResetCursor(menu);
}

void BonusOptionsMenu_Build() {
  Menu* menu = Find("BonusOptionsMenu");
  Menu_Init(menu, nullptr, 328, 0, Find("OptionsMenu"), nullptr, kWraps, 0, kVertical);
  // The rows must stay in bonus order, as Enter, Display and Leave treat the position as the bonus
  // number.
  for (int i = 0; i < 8; ++i)
    Menu_AddOptionItem(menu, nullptr, static_cast<int16_t>(329 + i), 2, 0, 0, 0, BonusOptionsMenu_OnOption, -1);
  Menu_SetCallbacks(menu, BonusOptionsMenu_Enter, nullptr, BonusOptionsMenu_Display, BonusOptionsMenu_Leave);
  Menu_ResetCursor(menu);
}
