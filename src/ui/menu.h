// Menu records and the parts of the menu navigator that the game core drives.
#pragma once

#include <cstdint>

struct Menu;
struct MenuItem;
using MenuItemCallback = void (*)(Menu* menu, MenuItem* item);

inline constexpr int kMenuMaxItems = 22;
inline constexpr uint8_t kMenuItemSelectable = 0x01;

struct MenuItem {
  const char* label;   // null: the text of textId is shown
  int16_t textId;      // -1 none
  uint8_t flags;       // bit 0 selectable, 1 reachable, 2 wraps, 3 confirm steps; 4-7 the owner's
  uint8_t kind;        // 0 empty, 1 back, 2 submenu, 3 option, 4 action, 6 column option
  int16_t itemId;
  uint8_t optionCount;
  uint8_t optionIndex;
  Menu* submenu;
  MenuItemCallback callback;
};

struct Menu {
  void* userData;
  int16_t title;
  int8_t itemCount;
  int8_t cursor;
  Menu* parent;
  uint8_t defaultCursor;
  uint8_t vertical;
  uint8_t inputFlags;
  uint8_t lastAction;
  uint8_t columnIndex;
  MenuItem items[kMenuMaxItems];
  void (*enter)(Menu* menu, int returning);
  void (*update)(Menu* menu);
  void (*display)(Menu* menu);
  void (*leave)(Menu* menu, int backing);
  const void* notifications;
};

// Requests a switch to the menu; the select cue sounds when menu sounds are on.
void Menu_GoTo(Menu* menu);
void Menu_EnableSounds(int on);
Menu* Menu_GetPending();      // the switch requested since the last navigator step, or null
int Menu_AreSoundsOn();
uint32_t Menu_GetSelectCueCount();  // select cues asked for so far
