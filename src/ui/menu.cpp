// The menu navigator: one step per frame over whichever menu is current. The
// navigator's state is global, so one menu tree is navigated at a time.
#include "audio/audio.h"
#include "input/input.h"
#include "ui/menu.h"

namespace {

// Builds menus in fixed item arrays and steps through them, one Menu_Navigate call at a time. A
// step runs enter if it is due, then the cursor move, option change, confirm or back, update, and
// last the switch. Callbacks, back and submenu items only set gpMenuPending; Switch then runs
// leave and hands the new menu to the caller, whose next step runs its enter. A null result means
// there is no menu to change to. The navigator's own cues go through CueIfOn, which plays and
// counts them only while menu sounds are on.
constexpr int kCueFrequency = 22500;

// Target of the next switch, null to stay. The last writer before Switch wins.
Menu* gpMenuPending;
// Starts true so that the first menu navigated gets its enter call.
bool gbMenuEnterDue = true;
// Cleared at the start of each step. While it is set, Menu_GoTo and Menu_GoToParent add no select
// cue to the back cue.
bool gbMenuBackThisStep;
bool gbMenuDiagonal;
bool gbMenuReturningA;  // the switch was a back
bool gbMenuReturningB;  // the switch came from Menu_GoToParent
uint32_t gaMenuCueCounts[5];  // cues the navigator asked for

bool Reachable(const MenuItem& item) {
  return (item.flags & (kMenuItemSelectable | kMenuItemReachable)) == (kMenuItemSelectable | kMenuItemReachable);
}

// Clamping here keeps loops and slot lookups inside the items array.
int Count(const Menu* menu) {
  return menu->itemCount < 0 ? 0 : menu->itemCount > kMenuMaxItems ? kMenuMaxItems : menu->itemCount;
}

void Notify(Menu* menu, int hook, MenuItem* item, int result) {
  if (menu->notifications && menu->notifications->hooks[hook]) menu->notifications->hooks[hook](menu, item, result);
}

void CueIfOn(int cue) {
  if (!Input_AreMenuSoundsOn()) return;
  ++gaMenuCueCounts[cue];
  Menu_PlayCue(cue);
}

MenuItem* NextSlot(Menu* menu) {
  const int count = Count(menu);
  if (count >= kMenuMaxItems) return nullptr;  // a 23rd item would land outside the record
  // Must come before the count is raised, because Menu_ClearNextItem finds the slot through the
  // count.
  Menu_ClearNextItem(menu);
  menu->itemCount = static_cast<int8_t>(count + 1);
  return &menu->items[count];
}

void AddItem(Menu* menu, const char* label, int16_t textId, uint8_t kind, MenuItemCallback callback, int16_t itemId,
             int optionCount = 0, int optionIndex = 0, int wraps = 0) {
  MenuItem* item = NextSlot(menu);
  if (!item) return;
  item->label = label;
  item->textId = textId;
  item->kind = kind;
  item->callback = callback;
  item->itemId = itemId;
  item->optionCount = static_cast<uint8_t>(optionCount);
  item->optionIndex = static_cast<uint8_t>(optionIndex);
  if (wraps) item->flags |= kMenuItemWraps;
}

// Searches from the cursor for the next item a move may stop on, wrapping at both ends
// once the search has started; returns the steps taken (count or more: it came back).
int SearchMove(Menu* menu, int direction) {
  const int count = Count(menu);
  int index = menu->cursor;
  int steps = 0;
  do {
    // Adding count keeps the remainder from going negative: with 5 items, a step back from 0 gives
    // (0 - 1 + 5) % 5 = 4.
    index = (index + direction + count) % count;
    ++steps;
  } while (steps < count && !Reachable(menu->items[index]));
  if (Reachable(menu->items[index])) menu->cursor = static_cast<int8_t>(index);
  return steps;
}

// Replaces a target that a callback may have set earlier in the step. At a root the parent is
// null: hook and cue still run, but this asks for no switch. For an empty menu item is null.
void TakeBack(Menu* menu, MenuItem* item) {
  gpMenuPending = menu->parent;
  gbMenuBackThisStep = true;
  Notify(menu, 3, item, 0);
  CueIfOn(kMenuCueBack);
}

Menu* Switch(Menu* menu) {
  const int count = Count(menu);
  // A cursor resting on a back item counts as going back, even when Menu_GoTo caused the switch.
  const bool onBackItem = count > 0 && menu->cursor >= 0 && menu->cursor < count &&
                          menu->items[menu->cursor].kind == kMenuItemBack;
  gbMenuReturningA = gbMenuBackThisStep || onBackItem;
  // The target is still set while leave runs, so leave can redirect the switch, or cancel it by
  // clearing the target.
  if (menu->leave) menu->leave(menu, gbMenuReturningA);
  if (!gpMenuPending) return nullptr;  // Leave cancelled the switch
  gbMenuEnterDue = true;
  Menu* next = gpMenuPending;
  gpMenuPending = nullptr;
  return next;
}

}  // namespace

// ---- Building ----

void Menu_Init(Menu* menu, void* userData, int16_t title, int, Menu* parent, const MenuNotifications* notifications,
               int wraps, int cursor, int vertical) {
  if (!menu) return;
  menu->userData = userData;
  menu->title = title;
  // Old items stay in the array; each slot is cleared when an item is added to it.
  menu->itemCount = 0;
  menu->cursor = static_cast<int8_t>(cursor);
  menu->parent = parent;
  // 255 is above any possible item count, so Menu_ResetCursor starts from the current cursor.
  menu->defaultCursor = 255;
  menu->vertical = static_cast<uint8_t>(vertical);
  // Callbacks are emptied here, so Menu_SetCallbacks has to come after Menu_Init.
  menu->enter = nullptr;
  menu->update = nullptr;
  menu->display = nullptr;
  menu->leave = nullptr;
  menu->notifications = notifications;
  uint8_t flags = (menu->inputFlags & 0x80) | kMenuInputMoves | kMenuInputChanges | kMenuInputConfirm |
                  kMenuInputBack | kMenuInputInited;
  if (wraps) flags |= kMenuInputWraps;
  if (!parent) flags |= kMenuInputRoot;
  menu->inputFlags = flags;
  menu->columnIndex &= 0x80;
}

// Resets the slot after the last item without claiming it; the upper four flag bits survive.
void Menu_ClearNextItem(Menu* menu) {
  const int count = Count(menu);
  if (count >= kMenuMaxItems) return;
  MenuItem& item = menu->items[count];
  const uint8_t owner = item.flags & 0xF0;
  item = MenuItem{};
  item.textId = -1;
  item.flags = owner | kMenuItemSelectable | kMenuItemReachable;
}

void Menu_AddOptionItem(Menu* menu, const char* label, int16_t textId, int optionCount, int optionIndex, int wraps,
                        int, MenuItemCallback callback, int16_t itemId) {
  AddItem(menu, label, textId, kMenuItemOption, callback, itemId, optionCount, optionIndex, wraps);
}

// Differs from an option item in one way: a move onto it sets its optionIndex from the menu's
// columnIndex.
void Menu_AddColumnOptionItem(Menu* menu, const char* label, int16_t textId, int optionCount, int optionIndex,
                              int wraps, int, MenuItemCallback callback, int16_t itemId) {
  AddItem(menu, label, textId, kMenuItemColumnOption, callback, itemId, optionCount, optionIndex, wraps);
}

void Menu_AddActionItem(Menu* menu, const char* label, int16_t textId, MenuItemCallback callback, int16_t itemId) {
  AddItem(menu, label, textId, kMenuItemAction, callback, itemId);
}

void Menu_AddBackItem(Menu* menu, const char* label, int16_t textId, MenuItemCallback callback, int16_t itemId) {
  AddItem(menu, label, textId, kMenuItemBack, callback, itemId);
}

void Menu_AddSubmenuItem(Menu* menu, const char* label, int16_t textId, Menu* submenu, MenuItemCallback callback,
                         int16_t itemId) {
  // AddItem reports nothing, so a grown count is the sign that the slot was filled. On a full menu
  // this index would lie past the end.
  const int before = Count(menu);
  AddItem(menu, label, textId, kMenuItemSubmenu, callback, itemId);
  if (Count(menu) > before) menu->items[before].submenu = submenu;
}

// Takes the index unchecked; Menu_Navigate puts a cursor outside the items back to 0.
void Menu_SetCursor(Menu* menu, int index) { menu->cursor = static_cast<int8_t>(index); }
void Menu_SetParent(Menu* menu, Menu* parent) { menu->parent = parent; }

// Gives the first match when ids repeat, and -1 for a null menu or an unknown id.
int Menu_FindItemIndex(const Menu* menu, int16_t itemId) {
  if (!menu) return -1;
  for (int i = 0; i < Count(menu); ++i) {
    if (menu->items[i].itemId == itemId) return i;
  }
  return -1;
}

MenuItem* Menu_FindItem(Menu* menu, int16_t itemId) {
  const int index = Menu_FindItemIndex(menu, itemId);
  return index < 0 ? nullptr : &menu->items[index];
}

void Menu_SetItemSubmenu(Menu* menu, int16_t itemId, Menu* submenu) {
  MenuItem* item = Menu_FindItem(menu, itemId);
  if (item && item->kind == kMenuItemSubmenu) item->submenu = submenu;
}

// Reports a missing id as 255, not -1, and then leaves the cursor alone.
int Menu_SelectItemById(Menu* menu, int16_t itemId) {
  const int index = Menu_FindItemIndex(menu, itemId);
  if (index < 0) return 255;
  menu->cursor = static_cast<int8_t>(index);
  return index;
}

void Menu_SetCallbacks(Menu* menu, void (*enter)(Menu*, int), void (*update)(Menu*), void (*display)(Menu*),
                       void (*leave)(Menu*, int)) {
  menu->enter = enter;
  menu->update = update;
  menu->display = display;
  menu->leave = leave;
}

void Menu_SetInputs(Menu* menu, int moves, int changes, int confirm, int back) {
  menu->inputFlags = static_cast<uint8_t>((menu->inputFlags & 0xF0) | (moves ? kMenuInputMoves : 0) |
                                          (changes ? kMenuInputChanges : 0) | (confirm ? kMenuInputConfirm : 0) |
                                          (back ? kMenuInputBack : 0));
}

// Starts at defaultCursor if that names an item, otherwise at the current cursor, and walks
// forward, wrapping, to the first reachable item, the start included. If none is reachable the
// cursor stays at the start.
void Menu_ResetCursor(Menu* menu) {
  const int count = Count(menu);
  if (menu->defaultCursor < count) {
    menu->cursor = static_cast<int8_t>(menu->defaultCursor);
  } else if (count == 0) {
    return;
  }
  if (menu->cursor < 0 || menu->cursor >= count) menu->cursor = 0;
  int index = menu->cursor;
  for (int steps = 0; steps < count; ++steps, index = (index + 1) % count) {
    if (Reachable(menu->items[index])) {
      menu->cursor = static_cast<int8_t>(index);
      return;
    }
  }
}

// ---- Navigating ----

Menu* Menu_Navigate(Menu* menu, uint32_t mask) {
  const bool sideways = (mask & (kMenuLeft | kMenuRight)) != 0;
  const bool upDown = (mask & (kMenuUp | kMenuDown)) != 0;
  // Drops the whole mask, confirm and back included; enter and update can still run.
  if (!gbMenuDiagonal && sideways && upDown) mask = 0;
  gbMenuBackThisStep = false;
  if (!menu) return nullptr;
  if (gbMenuEnterDue) {
    if (menu->enter) menu->enter(menu, gbMenuReturningA || gbMenuReturningB);
    gbMenuEnterDue = false;
    gbMenuReturningB = false;
  }
  // A switch requested by enter or between steps is taken before input is used, and update is
  // skipped.
  if (gpMenuPending) return Switch(menu);

  const uint8_t flags = menu->inputFlags;
  const bool vertical = menu->vertical == 1;
  const bool back = (flags & kMenuInputBack) && (mask & kMenuBackButton);
  bool increase = false, decrease = false, forward = false, backward = false;
  if (flags & kMenuInputChanges) {
    const uint32_t up = vertical ? kMenuRight : kMenuDown;
    const uint32_t down = vertical ? kMenuLeft : kMenuUp;
    increase = (mask & up) != 0;
    decrease = (mask & down) != 0 && !increase;
  }
  // A value change uses up the step, so even with diagonals allowed the cursor does not move as
  // well. Vertical menus move with up and down; the others swap the axes.
  if ((flags & kMenuInputMoves) && !increase && !decrease) {
    const uint32_t ahead = vertical ? kMenuDown : kMenuRight;
    const uint32_t behind = vertical ? kMenuUp : kMenuLeft;
    forward = (mask & ahead) != 0;
    backward = (mask & behind) != 0 && !forward;
  }

  const int count = Count(menu);
  MenuItem* item = nullptr;
  if (count > 0) {
    if (menu->cursor < 0 || menu->cursor >= count) menu->cursor = 0;
    // Steps off items that cannot be selected; if none can, the cursor comes round to where it
    // was.
    for (int steps = 0; steps < count && !(menu->items[menu->cursor].flags & kMenuItemSelectable); ++steps) {
      menu->cursor = static_cast<int8_t>((menu->cursor + 1) % count);
    }
    const bool wraps = (flags & kMenuInputWraps) != 0;
    bool attempted = false;
    if (backward && (menu->cursor > 0 || wraps)) {
      attempted = true;
      const int steps = SearchMove(menu, -1);
      menu->lastAction |= 0x01;
      // A search of count steps has come back to its start: no cue, and the hook gets 0.
      if (steps < count) CueIfOn(kMenuCueMove);
      Notify(menu, 0, &menu->items[menu->cursor], steps < count);
    } else if (forward && (menu->cursor < count - 1 || wraps)) {
      attempted = true;
      // Without wraps only the last item refuses to start. From item 1 of 4, with 2 and 3
      // unreachable, forward still lands on item 0 after three steps.
      const int steps = SearchMove(menu, +1);
      menu->lastAction &= static_cast<uint8_t>(~0x01);
      if (steps < count) CueIfOn(kMenuCueMove);
      Notify(menu, 0, &menu->items[menu->cursor], steps < count);
    }
    item = &menu->items[menu->cursor];

    if (attempted && item->kind == kMenuItemColumnOption) {
      // Carries the column from row to row. Column 5 on a row of 3 options becomes 2, and since 2
      // is written back, a wider row afterwards gets 2 too.
      int column = menu->columnIndex & 0x7F;
      if (column > item->optionCount - 1) column = item->optionCount > 0 ? item->optionCount - 1 : 0;
      item->optionIndex = static_cast<uint8_t>(column);
      menu->columnIndex = static_cast<uint8_t>((menu->columnIndex & 0x80) | column);
    }
  }

  const bool confirm = item && (flags & kMenuInputConfirm) && (mask & kMenuConfirm) &&
                       (item->flags & kMenuItemSelectable);
  if (item && (item->kind == kMenuItemOption || item->kind == kMenuItemColumnOption)) {
    const int optionCount = item->optionCount;
    const bool itemWraps = (item->flags & kMenuItemWraps) != 0;
    const bool confirmSteps = !increase && !decrease && confirm && (item->flags & kMenuItemConfirmSteps);
    bool changed = false;
    if (decrease) {
      if (item->optionIndex > 0) {
        --item->optionIndex;
        changed = true;
      } else if (itemWraps && optionCount > 0) {
        item->optionIndex = static_cast<uint8_t>(optionCount - 1);
        changed = true;
      }
    } else if (increase || confirmSteps) {
      const bool stepsOnConfirm = (item->flags & kMenuItemConfirmSteps) && confirm;
      // Confirm goes round even on an item that does not wrap: index 2 of 3 becomes 0.
      if (item->optionIndex < optionCount - 1 || itemWraps || stepsOnConfirm) {
        // With confirm and a callback the index is not stepped here but still counts as changed.
        // The cue and hook 1 come before that callback runs.
        if (!(confirm && item->callback)) {
          const int next = item->optionIndex + 1;
          item->optionIndex = static_cast<uint8_t>(next >= optionCount ? 0 : next);
        }
        changed = true;
      }
    }
    if (changed) {
      CueIfOn(kMenuCueToggle);
      if (decrease) {
        menu->lastAction &= static_cast<uint8_t>(~0x02);
      } else {
        menu->lastAction |= 0x02;
      }
    }
    if (decrease || increase || confirmSteps) Notify(menu, 1, item, changed);
    // Plain option items write the column too, so they affect the next column option reached.
    menu->columnIndex = static_cast<uint8_t>((menu->columnIndex & 0x80) | (item->optionIndex & 0x7F));
  }

  if (confirm) {
    // The callback runs first, so it may still change item->submenu. A Menu_GoTo made in it is
    // overwritten below when back is taken or the item opens a submenu.
    if (item->callback) item->callback(menu, item);
    if (back || item->kind == kMenuItemBack) {
      TakeBack(menu, item);
    } else if (item->kind == kMenuItemSubmenu) {
      gpMenuPending = item->submenu;
      Notify(menu, 2, item, 0);
      CueIfOn(kMenuCueSelect);
    }
  } else if (back) {
    TakeBack(menu, item);
  }

  // Runs before the last look at gpMenuPending, so a Menu_GoTo made here takes effect in this
  // step.
  if (menu->update) menu->update(menu);
  if (!gpMenuPending) return nullptr;
  return Switch(menu);
}

// Leaves gbMenuEnterDue as it is, so an enter that is due runs again in Menu_Navigate.
void Menu_CallEnter(Menu* menu) {
  if (menu && menu->enter) menu->enter(menu, gbMenuReturningA || gbMenuReturningB);
}

void Menu_CallLeave(Menu* menu) {
  if (menu && menu->leave) menu->leave(menu, 0);
}

void Menu_CallDisplay(Menu* menu) {
  if (menu && menu->display) menu->display(menu);
}

// A pending switch is forgotten without a leave call, and the cue counts run on.
void Menu_ResetNavigator() {
  gbMenuEnterDue = true;
  gbMenuDiagonal = false;
  gbMenuReturningA = false;
  gpMenuPending = nullptr;
}

void Menu_AllowDiagonalInput(int on) { gbMenuDiagonal = on != 0; }

void Menu_GoTo(Menu* menu) {
  if (!gbMenuBackThisStep) CueIfOn(kMenuCueSelect);
  gbMenuReturningA = false;
  gpMenuPending = menu;
}

// Unlike a back press this asks for the select cue, and only enter learns of the return through
// gbMenuReturningB; leave is told by Switch's own test. For a root it returns null and requests no
// switch.
Menu* Menu_GoToParent(Menu* menu) {
  if (!gbMenuBackThisStep) CueIfOn(kMenuCueSelect);
  gpMenuPending = menu ? menu->parent : nullptr;
  gbMenuReturningB = true;
  return gpMenuPending;
}

void Menu_EnableSounds(int on) { Input_SetMenuSoundsOn(on); }
Menu* Menu_GetPending() { return gpMenuPending; }
int Menu_AreSoundsOn() { return Input_AreMenuSoundsOn(); }
uint32_t Menu_GetSelectCueCount() { return gaMenuCueCounts[kMenuCueSelect]; }
uint32_t Menu_GetCueCount(int cue) { return cue >= 0 && cue < 5 ? gaMenuCueCounts[cue] : 0; }

// Neither asks whether menu sounds are on nor counts the cue; CueIfOn does both.
void Menu_PlayCue(int cue) { Menu_PlaySound(Input_GetMenuSound(cue)); }

void Menu_PlaySound(int sampleId) {
  if (sampleId >= 0) Sound_Play(sampleId, Input_GetMenuSoundVolume(), kCueFrequency, 0, 0);
}
