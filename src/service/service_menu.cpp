// The service menus: the bar of six items along the top (the stages ahead, set-up,
// repairs, finish, save, quit), the value adjuster, the save's message and the overwrite
// question. Moving along the bar lets the old item's panel leave before the new one
// enters; Back undoes the shown change and returns to the previous player.
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "core/savegame.h"
#include "core/session.h"
#include "gfx/device/device.h"
#include "host/archive.h"
#include "host/clock.h"
#include "host/events.h"
#include "host/install.h"
#include "input/input.h"
#include "render/render.h"
#include "service/service.h"
#include "service/service_internal.h"
#include "service/service_panels.h"
#include "ui/menu.h"
#include "ui/ui.h"

// Runs the service bar as a small state machine. The update takes the frame time, moves the panel
// states, corrects the rows and sets the adjuster's option; the display draws from the same state.
// gsServiceMenu and gsServiceState carry what the callbacks share between frames. Item callbacks
// change set-ups, repairs and saves, or send the navigator to a sub-menu that leads back to the
// bar. Item ids are fixed but positions depend on the save item, so the two must not be mixed.
// Service_BuildMenus must run first, with the archives loaded and the player count set.
ServiceMenuState gsServiceMenu;
Menu* gpServiceMenu;
Menu* gpServiceMenuShown;

namespace {

Menu gMainMenu, gAdjustMenu, gMessageMenu, gConfirmMenu;

// These are item ids, not positions: without the save item, quit keeps id 5 but stands at position
// 4. The panel states are indexed by position.
constexpr int kItemMap = 0, kItemSetup = 1, kItemRepair = 2, kItemFinish = 3, kItemSave = 4, kItemQuit = 5;
constexpr int kPanelCount = 6;
// Idle is 3, so a zeroed panel array means entering, not idle.
constexpr int kPanelIdle = 3, kPanelEntering = 0, kPanelActive = 1, kPanelLeaving = 2;
constexpr int kSetupRows = 7, kRepairRows = 11;
// Thirty characters and the terminator fit the 32 bytes of the name buffer.
constexpr int kNameMax = 30;
constexpr int kNameWidthLimit = 220;
constexpr const char* kNameLetters = "abcdefghijklmnopqrstuvwxyz. ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

int32_t Now() { return static_cast<int32_t>(Host_GetGameClock()); }

MenuItem* Item(int id) { return Menu_FindItem(&gMainMenu, static_cast<int16_t>(id)); }
// An item the bar lacks reads as option 0.
int ItemValue(int id) {
  const MenuItem* item = Item(id);
  return item ? item->optionIndex : 0;
}
int ItemPosition(int id) { return Menu_FindItemIndex(&gMainMenu, static_cast<int16_t>(id)); }
// Turns the cursor's position into an item id, or -1 outside the bar, so callers can compare it
// with the kItem constants whether or not the save item exists.
int CursorItem() {
  const int c = gMainMenu.cursor;
  return c >= 0 && c < gMainMenu.itemCount ? gMainMenu.items[c].itemId : -1;
}

// The mask keeps the index inside the four-player arrays; it works because kServicePlayers is a
// power of two.
int Player() { return Service_GetPlayerInTurn() & (kServicePlayers - 1); }

void Inputs(int on) { Menu_SetInputs(&gMainMenu, on, on, on, on); }

// A row that lands on a component the car lacks moves on in the step's direction.
int AvailableRow(int row, int remembered, int rows, int (*component)(int)) {
  const int cls = Service_GetPlayerCarClass(Player());
  const int step = row > remembered ? 1 : -1;
  // Adding rows keeps a step back from row 0 in range: (0 - 1 + 7) % 7 = 6. If the class has none
  // of the components, the try count ends the search with the row back where it began.
  for (int tries = 0; tries < rows && !Service_IsEntryAvailable(component(row), cls); ++tries)
    row = (row + step + rows) % rows;
  return row;
}
int SetupComponent(int row) { return gaServiceSetupComponent[row]; }
// Repairs leave out component 0, the tyres: row 0 is component 1 and row 10 is component 11.
int RepairComponent(int row) { return row + 1; }

// The item states: a move lets the old panel leave (2 hundredths), then the new one
// enters (1 more); input is off meanwhile.
void AdvancePanels() {
  ServiceState& s = gsServiceState;
  ServiceMenuState& m = gsServiceMenu;
  const int cursor = gMainMenu.cursor;
  if (cursor != m.rememberedCursor) {
    // Text slot 4 carries over between set-up and repairs, in either direction; other moves
    // restart it with the rest.
    const bool keepsDescription = (cursor == 1 && m.rememberedCursor == 2) || (cursor == 2 && m.rememberedCursor == 1);
    for (int slot : {0, 1, 2, 3, 5, 6, 7}) ServiceText_ResetSlot(slot);
    if (!keepsDescription) ServiceText_ResetSlot(4);
    s.cursorChangeTime = s.frameTime;
    if (m.rememberedCursor >= 0 && m.rememberedCursor < kPanelCount) s.itemPanels[m.rememberedCursor] = kPanelLeaving;
    m.rememberedCursor = cursor;
    Service_StopFlash();
  }
  const int savePosition = ItemPosition(kItemSave);
  for (int i = 0; i < kPanelCount; ++i) {
    const bool atCursor = i == cursor;
    switch (s.itemPanels[i]) {
      case kPanelEntering:
        if (atCursor) Inputs(0);
        if (s.frameTime - s.cursorChangeTime > 1) s.itemPanels[i] = kPanelActive;
        break;
      case kPanelActive:
        // The save item is left out because ServiceMenu_UpdateSaveItem sets its inputs later in
        // the same update, according to whether a list or a name is being handled.
        if (atCursor && i != savePosition) Inputs(1);
        break;
      case kPanelLeaving:
        if (atCursor) Inputs(0);
        // Say the cursor moves from item 0 to item 1 at time 100. Item 0 goes idle at 102 and the
        // clock restarts there; item 1 then enters and turns active at 104, when the difference
        // first exceeds 1.
        if (s.frameTime - s.cursorChangeTime >= 2) {
          // Idle is set before the cursor's panel enters: if the cursor has come back to this same
          // item, entering must be the state that remains.
          s.itemPanels[i] = kPanelIdle;
          s.cursorChangeTime = s.frameTime;
          if (cursor >= 0 && cursor < kPanelCount) s.itemPanels[cursor] = kPanelEntering;
        }
        break;
      default:
        if (atCursor) Inputs(0);
        break;
    }
  }
}

void FollowSaveWindow() {
  ServiceMenuState& m = gsServiceMenu;
  // The window moves at most one row a call, so a selection that jumps far is caught up over
  // several frames. With 13 rows from 0, selecting entry 13 moves the first row to 1 and shows
  // entries 1 to 13.
  if (m.selectedSave < m.firstVisible) m.firstVisible = m.firstVisible <= 1 ? 0 : m.firstVisible - 1;
  if (m.selectedSave >= m.firstVisible + kServiceSaveRowsShown) ++m.firstVisible;
  m.visibleCount = m.saveCount < kServiceSaveRowsShown ? m.saveCount : kServiceSaveRowsShown;
}

// Takes at most one character a call from the queue. Code 8 deletes the last character and plays
// the back cue even when the name is already empty.
void TypeNameCharacter() {
  ServiceMenuState& m = gsServiceMenu;
  int32_t c = 0;
  if (!Input_PopChar(&c)) return;
  const size_t length = std::strlen(m.name);
  if (c == 8) {
    if (length > 0) m.name[length - 1] = '\0';
    Menu_PlayCue(kMenuCueBack);
    return;
  }
  // Zero has to be refused before strchr, which would otherwise match the terminator of
  // kNameLetters.
  if (c <= 0 || c > 255 || length >= kNameMax || !std::strchr(kNameLetters, static_cast<int>(c))) return;
  // The width is scaled back to a 640-wide screen, so the limit is the same at every resolution:
  // if Service_X(640) is 1280, a line measuring 440 counts as 220 and takes no more. The fallback
  // to 640 avoids a division by zero.
  if (Font_MeasureLine(0, m.name) * 640 / (Service_X(640) > 0 ? Service_X(640) : 640) >= kNameWidthLimit) return;
  m.name[length] = static_cast<char>(c);
  m.name[length + 1] = '\0';
  Menu_PlayCue(kMenuCueSelect);
}

// The text is copied because the message menu draws from this buffer each frame; anything beyond
// 263 characters is cut.
void ShowMessage(int text) {
  std::snprintf(gsServiceMenu.message, sizeof gsServiceMenu.message, "%s", Text_Get(text));
  Menu_GoTo(&gMessageMenu);
}

void NoUpdate(Menu*) {}

// A picture the archive holds; none rather than the missing-file box for one it lacks.
TextureSurface* Optional(Archive* archive, const char* path) {
  uint8_t found = 0;
  uint32_t size = 0;
  if (!Archive_Find(archive, path, &found, &size, 0)) return nullptr;
  return Texture_Load(archive, path, nullptr, nullptr, 0, 0);
}

// Clears the pointers only, so that none is left in the panel table once the service is unwound.
// It releases no texture itself.
int ForgetTextures() {
  gsServicePanelTextures = ServicePanelTextures{};
  return 1;
}

// When the sound layer already ran at entry its shutdown is not ours to unwind: the
// cues loaded on top of its samples go on their own.
int gnServiceFirstCue = -1;
int UnloadMenuSounds() {
  // -1 means there is nothing to unload; setting it again afterwards makes a second call harmless.
  if (gnServiceFirstCue >= 0) Sound_UnloadSamplesFrom(gnServiceFirstCue);
  gnServiceFirstCue = -1;
  return 1;
}

}  // namespace

const ServiceMenus gsServiceMenus = {&gMainMenu, &gAdjustMenu, &gMessageMenu, &gConfirmMenu};

// Slot 1 needs both the second player in turn and a game where players do not take turns;
// otherwise slot 0 is read.
int Service_InputSlot() { return Service_GetPlayerInTurn() == 1 && !GameInfo_GetTakeTurns() ? 1 : 0; }

bool ServiceMenu_HasSaveItem() { return GameInfo_GetGameMode() == 0; }

int ServiceMenu_SetupRow() {
  const int v = ItemValue(kItemSetup);
  return v < kSetupRows ? v : 0;
}
int ServiceMenu_RepairRow() {
  const int v = ItemValue(kItemRepair);
  return v < kRepairRows ? v : 0;
}

// The lowest position that is not idle wins, so while one panel leaves and another waits, the
// leaving one is still drawn. If all are idle the answer is 0.
int ServiceMenu_GetCurrentPanel() {
  int position = 0;
  for (int i = 0; i < kPanelCount; ++i) {
    if (gsServiceState.itemPanels[i] != kPanelIdle) {
      position = i;
      break;
    }
  }
  // Position 4 is quit when there is no save item; DrawBar turns this back into a position.
  if (position == 4 && !ServiceMenu_HasSaveItem()) return kItemQuit;
  return position;
}

void ServiceMenu_ResetForTurn() {
  ServiceMenuState& m = gsServiceMenu;
  Menu_SetCursor(&gMainMenu, 0);
  if (MenuItem* setup = Item(kItemSetup)) setup->optionIndex = 0;
  if (MenuItem* repair = Item(kItemRepair)) repair->optionIndex = 0;
  // Differs from cursor 0 on purpose of effect: the next AdvancePanels sees a move, restarts the
  // texts and brings in the first panel after item 2 has left.
  m.rememberedCursor = 2;
  m.rememberedSetupRow = m.rememberedRepairRow = m.rememberedMapValue = 0;
  m.finishCountdown = m.quitCountdown = 0;
  m.carComponent = 1;
}

// Opens the turn on an item: its panel enters at once, with no move along the bar.
void ServiceMenu_OpenItem(int id) {
  const int position = ItemPosition(id);
  if (position < 0 || position >= kPanelCount) return;
  Menu_SetCursor(&gMainMenu, position);
  for (int32_t& state : gsServiceState.itemPanels) state = kPanelIdle;
  gsServiceState.itemPanels[position] = kPanelEntering;
  // With the remembered cursor equal to the new one, AdvancePanels sees no move and leaves the
  // entering state alone. A later ServiceMenu_ResetForTurn would put the cursor back to 0.
  gsServiceMenu.rememberedCursor = position;
}

// ---- Loading ----

int Service_LoadMenuSounds() {
  const char* sounds = Config_GetSoundsDir() ? Config_GetSoundsDir() : ".";
  int loaded = 0;
  // The order of the names fixes the order of the sample ids, which Sound_SetupMenuCues receives
  // only as the first id.
  for (const char* name : {"move", "select", "back", "error", "toggle"}) {
    char path[300];
    std::snprintf(path, sizeof path, "%s\\menu\\%s.wav", sounds, name);
    if (Sound_LoadSample(path, 0, &gsServiceArchives.common))
      ++loaded;
    else
      Sound_ReserveSample();  // a missing cue stays silent; the ones after it keep their ids
  }
  return loaded == 5;
}

void Service_StartMenuSounds() {
  const bool started = Sound_Init(22050, 2, 16, 0) != 0;
  // Must be read before loading: it is the id the first cue will get, and the point from which
  // UnloadMenuSounds unloads.
  const int firstCue = Sound_GetSampleCount();
  Service_LoadMenuSounds();
  Sound_SetupMenuCues(firstCue);
  // Not started here yet initialised means the layer was already running. If initialisation
  // failed, no cleanup is pushed.
  if (!started && Sound_IsInitialised()) {
    gnServiceFirstCue = firstCue;
    Cleanup_Push(UnloadMenuSounds);
  }
}

void ServiceMenu_LoadTextures() {
  ServicePanelTextures& t = gsServicePanelTextures;
  // Cleared first, so a picture that is not found, or a missing directory that ends the function
  // early, leaves a null pointer.
  t = ServicePanelTextures{};
  Cleanup_Push(ForgetTextures);
  char path[300];
  if (const char* frontEnd = Config_GetFrontEndDir()) {
    std::snprintf(path, sizeof path, "%s\\Textures\\Ar_640A.tga", frontEnd);
    t.arrows[0] = Optional(&gsServiceArchives.common, path);
    std::snprintf(path, sizeof path, "%s\\Textures\\Ar_640D.tga", frontEnd);
    t.arrows[1] = Optional(&gsServiceArchives.common, path);
  }
  const char* rep = Config_GetSetupRepDir();
  if (!rep) return;
  static constexpr const char* kRallyCodes[8] = {"FIN", "GRE", "FRA", "SWE", "AUS", "KEN", "ITA", "UK"};
  const int rally = Session_GetRally();
  // The codes are indexed by rally number; a number outside 0-7 leaves the banner null. Unlike the
  // other pictures, the banner comes from the day archive.
  if (rally >= 0 && rally < 8) {
    std::snprintf(path, sizeof path, "%s\\Textures\\Banners\\b%s.tga", rep, kRallyCodes[rally]);
    t.banner = Optional(&gsServiceArchives.day, path);
  }
  Archive* common = &gsServiceArchives.common;
  auto symbol = [&](const char* name) {
    std::snprintf(path, sizeof path, "%s\\Textures\\Symbols\\%d\\%s.tga", rep, 640, name);
    return Optional(common, path);
  };
  t.damage[0] = symbol("DanRed");
  t.damage[1] = symbol("DanOra");
  t.damage[2] = symbol("DanYel");
  t.tick = symbol("Tick");
  t.cross = symbol("Cross");
  t.box = symbol("Box");
  t.circle = symbol("Circle");
  static constexpr const char* kParts[kServiceComponents] = {"TYRES", "GEAR",  "TURBO", "SUSP",    "DIFFER", "BRAKES",
                                                              "BODY",  "STEER", "ELEC",  "EXHAUST", "DRIVE",  "AXLES"};
  // kParts is in component order, so t.parts can be indexed by the same component numbers as the
  // repair tables.
  for (int c = 0; c < kServiceComponents; ++c) {
    std::snprintf(path, sizeof path, "%s\\Textures\\Parts\\%d\\%s.tga", rep, 640, kParts[c]);
    t.parts[c] = Optional(common, path);
  }
}

// ---- Building ----

void ServiceMenu_Build() {
  ServiceMenuState& m = gsServiceMenu;
  // Wipes the whole menu state, including a typed name and pending countdowns, so values that must
  // differ from zero are set after it.
  m = ServiceMenuState{};
  m.selectedSave = -1;
  m.saveCount = Save_GetCount();
  Menu* main = &gMainMenu;
  Menu_Init(main, nullptr, -1, 0, main, nullptr, 1, 0, 0);
  Menu_AddOptionItem(main, nullptr, 72, RallyMap_GetSectionCount(), 0, 0, 0, ServiceMenu_OnMap, kItemMap);
  Menu_AddOptionItem(main, nullptr, 71, kSetupRows, 0, 1, 0, ServiceMenu_OnSetup, kItemSetup);
  Menu_AddOptionItem(main, nullptr, 70, kRepairRows, 0, 1, 0, ServiceMenu_OnRepair, kItemRepair);
  Menu_AddOptionItem(main, nullptr, 60, 1, 0, 0, 0, ServiceMenu_OnFinish, kItemFinish);
  if (ServiceMenu_HasSaveItem()) Menu_AddOptionItem(main, nullptr, 211, 2, 0, 0, 0, ServiceMenu_OnSave, kItemSave);
  Menu_AddOptionItem(main, nullptr, 136, 2, 1, 1, 0, ServiceMenu_OnQuit, kItemQuit);
  Menu_SetCallbacks(main, ServiceMenu_Enter, ServiceMenu_Update, ServiceMenu_Display, ServiceMenu_Leave);
  Menu_ResetCursor(main);
  ServiceMenu_ResetForTurn();
  Service_StopFlash();
  // The first panel enters and the other five are idle.
  const int32_t panels[kPanelCount] = {0, 3, 3, 3, 3, 3};
  std::memcpy(gsServiceState.itemPanels, panels, sizeof panels);
  ServiceText_ResetAll();
  gsServiceState.slotCount = kServiceTextSlots;
  ServiceMenu_LoadTextures();
  for (int p = 0; p < gsServiceState.playerCount; ++p) ServiceCar_Load(p);
  // Input stays off until AdvancePanels finds the panel under the cursor active.
  Inputs(0);
}

void ServiceAdjustMenu_Build() {
  Menu_Init(&gAdjustMenu, nullptr, -1, 0, &gMainMenu, nullptr, 1, 0, 1);
  // The count of 101 is provisional: ServiceMenu_SyncAdjustOption sets 7, 5 or 11 to suit the
  // set-up row.
  Menu_AddOptionItem(&gAdjustMenu, nullptr, -1, 101, 0, 0, 0, ServiceAdjustMenu_OnValue, 0);
  Menu_SetCallbacks(&gAdjustMenu, nullptr, NoUpdate, ServiceAdjustMenu_Display, nullptr);
  Menu_ResetCursor(&gAdjustMenu);
}

void ServiceMessageMenu_Build() {
  Menu_Init(&gMessageMenu, nullptr, -1, 0, &gMainMenu, nullptr, 1, 0, 0);
  Menu_AddBackItem(&gMessageMenu, nullptr, -1, nullptr, -1);
  Menu_SetCallbacks(&gMessageMenu, ServiceMessageMenu_Enter, nullptr, ServiceMessageMenu_Display, nullptr);
  Menu_ResetCursor(&gMessageMenu);
}

void ServiceSaveConfirmMenu_Build() {
  Menu_Init(&gConfirmMenu, nullptr, -1, 0, &gMainMenu, nullptr, 0, 0, 1);
  // Item 0 overwrites the save; item 1 has no callback and just goes back.
  Menu_AddBackItem(&gConfirmMenu, nullptr, 256, ServiceSaveConfirmMenu_OnOverwrite, -1);
  Menu_AddBackItem(&gConfirmMenu, nullptr, 257, nullptr, -1);
  Menu_SetCallbacks(&gConfirmMenu, ServiceSaveConfirmMenu_Enter, nullptr, ServiceSaveConfirmMenu_Display, nullptr);
  Menu_ResetCursor(&gConfirmMenu);
}

// The navigator is reset before the menus are rebuilt. The bar comes first because its build
// clears the shared menu state, loads the pictures and loads a car for each player.
void Service_BuildMenus() {
  Menu_ResetNavigator();
  ServiceMenu_Build();
  ServiceAdjustMenu_Build();
  ServiceMessageMenu_Build();
  ServiceSaveConfirmMenu_Build();
  gpServiceMenuShown = nullptr;
  gpServiceMenu = &gMainMenu;
}

// ---- The bar's callbacks ----

void ServiceMenu_Enter(Menu*, int) {
  ServiceMenuState& m = gsServiceMenu;
  m.saveCount = Save_GetCount();
  // The message and confirm menus set this flag on entry, so coming back from them keeps the
  // overwrite list and its selection. Other entries close the list and start it at the top. The
  // flag serves one entry.
  if (m.returning) {
    m.returning = 0;
    return;
  }
  m.overwriteList = 0;
  m.selectedSave = m.firstVisible = m.visibleCount = 0;
}

// Acts only when backing out while fewer turns are left than there are players. With two players
// and one turn left, a successful post raises the count to 2; a failed one leaves it unchanged.
void ServiceMenu_Leave(Menu*, int backing) {
  ServiceState& s = gsServiceState;
  if (!backing || s.playersLeft >= s.playerCount) return;
  if (Service_BackToPreviousPlayer()) ++s.playersLeft;
}

// Handles Back for the map, repairs and set-up, reading the controller of the player in turn. The
// save item deals with its own Back in ServiceMenu_UpdateSaveItem.
void ServiceMenu_HandleUndo() {
  ControllerSlot* slot = Input_GetSlot(Service_InputSlot());
  if (!slot || !(slot->newPress & kMenuButtonBack)) return;
  const int p = Player();
  switch (CursorItem()) {
    case kItemMap: RallyMap_ZoomOut(Now()); break;
    case kItemRepair: ServiceRepair_Undo(p, RepairComponent(ServiceMenu_RepairRow())); break;
    case kItemSetup: ServiceSetup_Revert(p, ServiceMenu_SetupRow()); break;
    default: break;
  }
}

// Needs the adjuster already built, since it writes its first item directly. It runs from the
// bar's update, while the adjuster's own update does nothing, so a value being adjusted is not
// overwritten.
void ServiceMenu_SyncAdjustOption() {
  MenuItem& item = gAdjustMenu.items[0];
  const int row = ServiceMenu_SetupRow();
  const uint8_t value = gaServiceSetups.working[Player()][row];
  item.optionCount = static_cast<uint8_t>(row == 0 ? 7 : row == 1 ? 5 : 11);
  // Rows 0 and 1 store the option itself; the others store tens, so 70 becomes option 7 of 0-10.
  // The next line holds a larger value to the last option.
  item.optionIndex = static_cast<uint8_t>(row <= 1 ? value : value / 10);
  if (item.optionIndex >= item.optionCount) item.optionIndex = static_cast<uint8_t>(item.optionCount - 1);
}

// Works in three states: the overwrite list, typing a name (option 1), and neither. The scroll
// window is updated after whichever applies.
void ServiceMenu_UpdateSaveItem() {
  ServiceMenuState& m = gsServiceMenu;
  ControllerSlot* slot = Input_GetSlot(0);
  const uint32_t press = slot ? slot->newPress : 0;
  MenuItem* save = Item(kItemSave);
  if (m.overwriteList) {
    Menu_SetInputs(&gMainMenu, 0, 0, 1, 1);
    // A list with no saves closes at once, because there is no valid entry to select.
    if (m.saveCount == 0) {
      m.selectedSave = -1;
      m.overwriteList = 0;
      m.firstVisible = 0;
    } else {
      if (m.selectedSave < 0) m.selectedSave = 0;
      if (press & kMenuButtonBack) {
        m.overwriteList = 0;
        // Lets the next entry to the bar keep the list's selection and scroll position.
        m.returning = 1;
      } else if ((press & kMenuButtonUp) && m.selectedSave > 0) {
        --m.selectedSave;
      } else if ((press & kMenuButtonDown) && m.selectedSave < m.saveCount - 1) {
        // The list's last entry is the last the cursor may rest on.
        ++m.selectedSave;
      }
    }
  } else if (save && save->optionIndex == 1) {
    Menu_SetInputs(&gMainMenu, 0, 0, 1, 0);
    Host_RequestTextEntry();
    // Direction keys count only after a frame without one, so the press that led to the name field
    // does not also leave it.
    if ((press & (kMenuButtonUp | kMenuButtonLeft | kMenuButtonRight)) == 0) {
      m.armed = 1;
    } else if (m.armed) {
      if (press & kMenuButtonUp) {
        save->optionIndex = 0;
      } else {
        const int count = gMainMenu.itemCount;
        const int step = (press & kMenuButtonLeft) ? -1 : 1;
        // Moves the cursor by hand, since the bar's own movement is off while typing. From
        // position 4 of 6, left gives 3 and right gives 5; adding the count keeps the sum from
        // going negative.
        gMainMenu.cursor = static_cast<int8_t>((gMainMenu.cursor + step + count) % count);
      }
      m.name[0] = '\0';
    }
    TypeNameCharacter();
  } else {
    // Characters queued before the name field opens are thrown away, so they cannot appear in the
    // name.
    Input_ClearCharQueue();
    m.name[0] = '\0';
    m.armed = 0;
    Inputs(1);
  }
  FollowSaveWindow();
}

void ServiceMenu_Update(Menu*) {
  ServiceState& s = gsServiceState;
  ServiceMenuState& m = gsServiceMenu;
  // The finish and quit callbacks only set a countdown; the action happens here in a later update.
  // It is cleared before the call so that it fires once.
  if (m.finishCountdown == 1) {
    m.finishCountdown = 0;
    Service_EndTurn();
  }
  if (m.quitCountdown == 1) {
    m.quitCountdown = 0;
    Service_Quit(0);
  }
  // Must precede AdvancePanels, which measures its delays against this time.
  s.frameTime = Now();
  m.saveCount = Save_GetCount();
  AdvancePanels();
  const int cursorItem = CursorItem();
  Service_ShowCarInTurn(cursorItem == kItemSetup || cursorItem == kItemRepair);
  // Away from quit its option goes back to 1, so returning to the item does not open on option 0,
  // the one that quits.
  if (cursorItem != kItemQuit)
    if (MenuItem* quit = Item(kItemQuit)) quit->optionIndex = 1;
  ServiceMenu_HandleUndo();

  if (MenuItem* setup = Item(kItemSetup)) {
    const int row = AvailableRow(setup->optionIndex, m.rememberedSetupRow, kSetupRows, SetupComponent);
    // Only a row that was moved off a missing component gets here; the option, flash and texts
    // then have to follow the corrected row.
    if (row != setup->optionIndex) {
      setup->optionIndex = static_cast<uint8_t>(row);
      Service_StopFlash();
      ServiceText_ResetSlot(5);
      ServiceText_ResetSlot(7);
    }
    m.rememberedSetupRow = row;
  }
  if (MenuItem* repair = Item(kItemRepair)) {
    const int row = AvailableRow(repair->optionIndex, m.rememberedRepairRow, kRepairRows, RepairComponent);
    if (row != repair->optionIndex) {
      repair->optionIndex = static_cast<uint8_t>(row);
      Service_StopFlash();
      ServiceText_ResetSlot(5);
      ServiceText_ResetSlot(7);
    }
    m.rememberedRepairRow = row;
  }
  if (ItemValue(kItemMap) != m.rememberedMapValue) ServiceText_ResetSlot(7);
  m.rememberedMapValue = ItemValue(kItemMap);
  Service_UpdateFlash();
  // Comes after the row correction, because the adjuster's range and value depend on the final
  // set-up row.
  ServiceMenu_SyncAdjustOption();
  if (cursorItem == kItemSave)
    ServiceMenu_UpdateSaveItem();
  else
    m.armed = 0;
  // A zooming map takes no presses until it stands.
  if (cursorItem == kItemMap && RallyMap_IsAnimating()) Inputs(0);
}

void ServiceMenu_OnMap(Menu*, MenuItem*) { RallyMap_ToggleZoom(Now()); }

void ServiceMenu_OnSetup(Menu*, MenuItem*) {
  if (ServiceSetup_CanAdjust(Player(), ServiceMenu_SetupRow()))
    Menu_GoTo(&gAdjustMenu);
  else
    Service_StartFlash();
}

void ServiceMenu_OnRepair(Menu*, MenuItem*) {
  const int p = Player(), c = RepairComponent(ServiceMenu_RepairRow());
  if (ServiceRepair_IsRepaired(p, c)) {
    ServiceRepair_Undo(p, c);
  } else if (!ServiceRepair_TryRepair(p, c) && gsServiceState.serviceTimeLeft[p] < gaServiceRepairTimes[c]) {
    return;
  }
  Menu_GoTo(&gMainMenu);
}

void ServiceMenu_OnFinish(Menu*, MenuItem*) {
  ServiceText_CompleteAll();
  gsServiceMenu.finishCountdown = 1;
}

void ServiceMenu_OnQuit(Menu*, MenuItem* item) {
  if (!item || item->optionIndex != 0) return;
  ServiceText_CompleteAll();
  gsServiceMenu.quitCountdown = 1;
}

// With the list open, a press asks for confirmation. Otherwise option 1 writes a new save under
// the typed name, and option 0 opens the list if there are saves.
void ServiceMenu_OnSave(Menu*, MenuItem* item) {
  ServiceMenuState& m = gsServiceMenu;
  if (m.overwriteList) {
    Menu_GoTo(&gConfirmMenu);
    return;
  }
  if (item && item->optionIndex == 1) {
    // A failed write leaves the typed name in place, so it can be tried again.
    if (!Save_Write(0, m.name)) {
      ShowMessage(324);
      return;
    }
    m.name[0] = '\0';
    ShowMessage(323);
    // The files are scanned again before the count is read, so that the new save is included and
    // its last entry can be selected.
    Save_ScanFiles();
    m.saveCount = Save_GetCount();
    m.selectedSave = m.saveCount - 1;
    return;
  }
  if (m.saveCount > 0) {
    m.overwriteList = 1;
    Inputs(0);
  }
}

// ---- The sub-menus' callbacks ----

void ServiceMessageMenu_Enter(Menu*, int) { gsServiceMenu.returning = 1; }

void ServiceSaveConfirmMenu_Enter(Menu* menu, int) {
  // Opens on the item without a callback, so an immediate confirm overwrites nothing.
  Menu_SetCursor(menu, 1);
  gsServiceMenu.returning = 1;
}

// The null name tells this write apart from a new save, which passes the typed name. The selection
// is kept, and the result is shown in the message menu either way.
void ServiceSaveConfirmMenu_OnOverwrite(Menu*, MenuItem*) {
  ServiceMenuState& m = gsServiceMenu;
  if (Save_Write(m.selectedSave, nullptr)) {
    Save_ScanFiles();
    m.saveCount = Save_GetCount();
    ShowMessage(323);
  } else {
    ShowMessage(324);
  }
}

void ServiceAdjustMenu_OnValue(Menu*, MenuItem* item) {
  if (!item) return;
  // A change that cannot be paid for leaves the adjuster open on the chosen value.
  if (ServiceSetup_Change(Player(), ServiceMenu_SetupRow(), item->optionIndex)) Menu_GoTo(&gMainMenu);
}

// ---- Displays ----

namespace {

// The bar's labels; without a save item the quit item's panel sits at position 4.
void DrawBar(int white) {
  static constexpr int16_t kWithSave[6] = {72, 71, 70, 60, 211, 136};
  static constexpr int16_t kWithoutSave[5] = {72, 71, 70, 60, 136};
  const bool save = ServiceMenu_HasSaveItem();
  const int panel = ServiceMenu_GetCurrentPanel();
  Service_DrawTopBar(white, panel == 5 && !save ? 4 : panel, save ? kWithSave : kWithoutSave, save ? 6 : 5);
}

}  // namespace

// The bar and the panel of the first item that is not idle.
void ServiceMenu_Display(Menu*) {
  DrawBar(0);
  const int panel = ServiceMenu_GetCurrentPanel();
  const int player = Player();
  switch (panel) {
    case 0: Service_DrawStagesPanel(ItemValue(kItemMap), RallyMap_GetSectionCount()); break;
    case 1:
    case 2: {
      const bool repair = panel == 2;
      const int component = repair ? ServiceMenu_RepairRow() + 1 : gaServiceSetupComponent[ServiceMenu_SetupRow()];
      // The car turns only when the component changes. Set-up and repairs share carComponent, so
      // moving between them on the same component starts no new turn.
      if (component != gsServiceMenu.carComponent && component >= 0 && component < kServiceComponents) {
        ServiceCar_TurnTo(player, gaServiceCarViews[component], 0);
        ServiceCar_SetCallouts(player, gaServiceCalloutAnchors[component], 0);
        gsServiceMenu.carComponent = component;
      }
      Service_DrawTimeBox();
      if (repair) {
        Service_DrawItemList(11, ServiceMenu_RepairRow(), 1, 450, 170, 0);
      } else {
        const int row = ServiceMenu_SetupRow();
        Service_DrawClassBox();
        Service_DrawItemList(7, row, 2, 450, 242, 0);
        const uint8_t v = gaServiceSetups.working[player][row];
        // Same scaling as the adjuster: rows 0 and 1 as stored, the rest in tens, so a stored 50
        // shows as 5.
        Service_DrawSetupSlider(0, row, row <= 1 ? v : v / 10);
      }
      Service_DrawComponentBox(repair);
      Service_DrawCallouts(player);
      break;
    }
    case 3: {
      char text[256];
      // Text_PrepareForDisplay gets a local copy, so the text table's own string is not passed to
      // it.
      std::snprintf(text, sizeof text, "%s", Text_Get(305));
      Text_PrepareForDisplay(text, 0);
      Service_DrawAnimatedText(4, 0, 0, text, 320, 240, kServiceTextGrey, kServiceWhite, 18);
      break;
    }
    case 4: Service_DrawSavePanel(ItemValue(kItemSave)); break;
    default:
      Service_DrawAnimatedText(4, 0, 0, Text_Get(307), 240, 200, kServiceTextGrey, kServiceWhite, 17);
      Service_DrawItemList(2, ItemValue(kItemQuit), 3, 240, 215, 0);
      break;
  }
}

void ServiceAdjustMenu_Display(Menu*) {
  DrawBar(1);
  const int row = ServiceMenu_SetupRow();
  Service_DrawTimeBox();
  Service_DrawClassBox();
  Service_DrawItemList(7, row, 2, 450, 242, 1);
  // Shows the option being chosen, not the working set-up, which changes only when the value is
  // confirmed.
  Service_DrawSetupSlider(1, row, gAdjustMenu.items[0].optionIndex);
  Service_DrawComponentBox(0);
  Service_DrawCallouts(Player());
}

void ServiceMessageMenu_Display(Menu*) {
  Service_DrawAnimatedText(4, 0, 0, gsServiceMenu.message, 320, 240, kServiceTextGrey, kServiceWhite, 18);
}

void ServiceSaveConfirmMenu_Display(Menu*) {
  Service_DrawAnimatedText(4, 0, 0, Text_Get(319), 240, 200, kServiceTextGrey, kServiceWhite, 17);
  // The highlighted answer is the menu's cursor, whereas the quit panel uses its item's option.
  Service_DrawItemList(2, gConfirmMenu.cursor, 3, 240, 215, 1);
}
