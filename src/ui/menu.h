// Menu records, the one navigator that drives whichever menu is current, and the
// small tweens menu panels slide and fade with.
#pragma once

#include <cstdint>

struct Menu;
struct MenuItem;
using MenuItemCallback = void (*)(Menu* menu, MenuItem* item);
using MenuHook = void (*)(Menu* menu, MenuItem* item, int result);

// Optional hooks: after a cursor-move attempt, after an option-change attempt, on
// entering a submenu, on going back.
struct MenuNotifications {
  MenuHook hooks[4];
};

inline constexpr int kMenuMaxItems = 22;
inline constexpr uint8_t kMenuItemSelectable = 0x01;
inline constexpr uint8_t kMenuItemReachable = 0x02;
inline constexpr uint8_t kMenuItemWraps = 0x04;
inline constexpr uint8_t kMenuItemConfirmSteps = 0x08;

enum MenuItemKind : uint8_t {
  kMenuItemEmpty = 0,
  kMenuItemBack = 1,
  kMenuItemSubmenu = 2,
  kMenuItemOption = 3,
  kMenuItemAction = 4,
  kMenuItemColumnOption = 6,
};

// Input flags of a menu.
inline constexpr uint8_t kMenuInputMoves = 0x01;
inline constexpr uint8_t kMenuInputChanges = 0x02;
inline constexpr uint8_t kMenuInputConfirm = 0x04;
inline constexpr uint8_t kMenuInputBack = 0x08;
inline constexpr uint8_t kMenuInputWraps = 0x10;
inline constexpr uint8_t kMenuInputInited = 0x20;
inline constexpr uint8_t kMenuInputRoot = 0x40;

// The navigator's input mask: the player's newly pressed menu buttons.
inline constexpr uint32_t kMenuLeft = 0x01;
inline constexpr uint32_t kMenuRight = 0x02;
inline constexpr uint32_t kMenuUp = 0x04;
inline constexpr uint32_t kMenuDown = 0x08;
inline constexpr uint32_t kMenuConfirm = 0x10;
inline constexpr uint32_t kMenuBackButton = 0x20;

enum MenuCue { kMenuCueMove = 0, kMenuCueSelect, kMenuCueBack, kMenuCueError, kMenuCueToggle };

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
  uint8_t lastAction;   // bit 0 the last move went backwards, bit 1 the last change increased
  uint8_t columnIndex;  // bits 0-6 the option shared by column options, bit 7 kept
  MenuItem items[kMenuMaxItems];
  void (*enter)(Menu* menu, int returning);
  void (*update)(Menu* menu);
  void (*display)(Menu* menu);
  void (*leave)(Menu* menu, int backing);
  const MenuNotifications* notifications;
};

// Building menus. A null parent makes a root menu. The add operations do not check the
// count beyond refusing a 23rd item.
void Menu_Init(Menu* menu, void* userData, int16_t title, int unused, Menu* parent,
               const MenuNotifications* notifications, int wraps, int cursor, int vertical);
void Menu_ClearNextItem(Menu* menu);
void Menu_AddOptionItem(Menu* menu, const char* label, int16_t textId, int optionCount, int optionIndex, int wraps,
                        int unused, MenuItemCallback callback, int16_t itemId);
void Menu_AddColumnOptionItem(Menu* menu, const char* label, int16_t textId, int optionCount, int optionIndex,
                              int wraps, int unused, MenuItemCallback callback, int16_t itemId);
void Menu_AddActionItem(Menu* menu, const char* label, int16_t textId, MenuItemCallback callback, int16_t itemId);
void Menu_AddBackItem(Menu* menu, const char* label, int16_t textId, MenuItemCallback callback, int16_t itemId);
void Menu_AddSubmenuItem(Menu* menu, const char* label, int16_t textId, Menu* submenu, MenuItemCallback callback,
                         int16_t itemId);
void Menu_SetCursor(Menu* menu, int index);
void Menu_SetParent(Menu* menu, Menu* parent);
int Menu_FindItemIndex(const Menu* menu, int16_t itemId);  // -1 when absent
MenuItem* Menu_FindItem(Menu* menu, int16_t itemId);
void Menu_SetItemSubmenu(Menu* menu, int16_t itemId, Menu* submenu);
int Menu_SelectItemById(Menu* menu, int16_t itemId);  // the index, 255 when absent
void Menu_SetCallbacks(Menu* menu, void (*enter)(Menu*, int), void (*update)(Menu*), void (*display)(Menu*),
                       void (*leave)(Menu*, int));
void Menu_SetInputs(Menu* menu, int moves, int changes, int confirm, int back);
void Menu_ResetCursor(Menu* menu);

// Navigating. The owner calls Menu_Navigate once per frame; a returned menu becomes
// current (its Enter runs at the next step), null means stay.
Menu* Menu_Navigate(Menu* menu, uint32_t mask);
void Menu_CallEnter(Menu* menu);
void Menu_CallLeave(Menu* menu);
void Menu_CallDisplay(Menu* menu);
void Menu_ResetNavigator();
void Menu_AllowDiagonalInput(int on);
// Requests a switch to the menu; the select cue sounds when menu sounds are on.
void Menu_GoTo(Menu* menu);
Menu* Menu_GoToParent(Menu* menu);
void Menu_EnableSounds(int on);
Menu* Menu_GetPending();      // the switch requested since the last navigator step, or null
int Menu_AreSoundsOn();
uint32_t Menu_GetSelectCueCount();  // select cues asked for so far
uint32_t Menu_GetCueCount(int cue);  // cues of that kind the navigator asked for so far
void Menu_PlayCue(int cue);         // whether sounds are on or not
void Menu_PlaySound(int sampleId);  // any sample at the cue volume

// Tweens: 32 shared slots, each owned through a one-byte handle variable.
enum MenuTweenKind { kTweenLinear = 0, kTweenLinearSettle, kTweenEaseOut, kTweenEaseIn, kTweenEaseOutSettle };
void Menu_StartTween(uint8_t* handle, int kind, int steps, int delay, int32_t from, int32_t to, int hold);
int32_t Menu_GetTweenValue(int slot);
int Menu_GetTweenState(const uint8_t* handle);
void Menu_ClearTweens();
void Menu_StopTween(const uint8_t* handle);
