// The controls screen: the device page shows one controls profile at a time with its
// settings, and the bindings page lists the ten driving actions, captures a new input
// for one and clears one. Changes reach the profiles in memory at once so the player
// feels them on the page; the page's own back item writes controls.ini, the back button
// reads it again and so drops every change made on both pages.
#include <cstdio>
#include <cstring>

#include "frontend/frontend.h"
#include "frontend/frontend_internal.h"
#include "frontend/setup_internal.h"
#include "input/input.h"
#include "render/render.h"
#include "ui/menu.h"
#include "ui/ui.h"

// 8-bit text, Windows-1252.
const char* const gaInputLabels[kInputLabelLanguages][kInputLabelCount] = {
    {"Device", "Keyboard", "Keyboard (Player 2)", "Gamepad", "Deadzone", "Steering Curve", "Vibration", "Press a key",
     "Press a button or move an axis (Escape cancels)", "Touch Controls", "Set up in the app's Controls screen",
     "Use Device", "Yes", "No", "Player", "Auto", "Delete clears an input", "Delete or %s clears an input",
     "Force Feedback"},
    {"P\xE9riph\xE9rique", "Clavier", "Clavier (joueur 2)", "Manette", "Zone morte", "Courbe de direction",
     "Vibrations", "Appuyez sur une touche", "Appuyez sur un bouton ou bougez un axe (\xC9" "chap annule)",
     "Commandes tactiles", "R\xE9glages dans l'\xE9" "cran Commandes de l'appli", "Utiliser", "Oui", "Non", "Joueur",
     "Auto", "Suppr efface une affectation", "Suppr ou %s efface une affectation", "Retour de force"},
    {"Dispositivo", "Teclado", "Teclado (jugador 2)", "Mando", "Zona muerta", "Curva de direcci\xF3n", "Vibraci\xF3n",
     "Pulsa una tecla", "Pulsa un bot\xF3n o mueve un eje (Esc cancela)", "Controles t\xE1" "ctiles",
     "Se configuran en la pantalla Controles de la app", "Usar dispositivo", "S\xED", "No", "Jugador", "Auto",
     "Supr borra una asignaci\xF3n", "Supr o %s borra una asignaci\xF3n", "Fuerza del volante"},
    {"Dispositivo", "Tastiera", "Tastiera (giocatore 2)", "Gamepad", "Zona morta", "Curva dello sterzo", "Vibrazione",
     "Premi un tasto", "Premi un pulsante o muovi un asse (Esc annulla)", "Comandi touch",
     "Si impostano nella schermata Controlli dell'app", "Usa dispositivo", "S\xEC", "No", "Giocatore", "Auto",
     "Canc cancella un'assegnazione", "Canc o %s cancella un'assegnazione", "Force feedback"},
    {"Ger\xE4t", "Tastatur", "Tastatur (Spieler 2)", "Gamepad", "Totzone", "Lenkkurve", "Vibration", "Taste dr\xFC" "cken",
     "Knopf dr\xFC" "cken oder Achse bewegen (Esc bricht ab)", "Touch-Steuerung",
     "Einstellung im Steuerung-Bildschirm der App", "Ger\xE4t verwenden", "Ja", "Nein", "Spieler", "Auto",
     "Entf l\xF6scht eine Belegung", "Entf oder %s l\xF6scht eine Belegung", "Force Feedback"},
    {"Urzadzenie", "Klawiatura", "Klawiatura (gracz 2)", "Pad", "Martwa strefa", "Krzywa skretu", "Wibracje",
     "Nacisnij klawisz", "Nacisnij przycisk lub porusz osia (Esc anuluje)", "Sterowanie dotykowe",
     "Ustawienia na ekranie Sterowanie aplikacji", "Uzywaj urzadzenia", "Tak", "Nie", "Gracz", "Auto",
     "Delete usuwa przypisanie", "Delete lub %s usuwa przypisanie", "Force feedback"},
};

// Position of the profile shown, shared by both pages: the bindings page edits whichever profile
// the device page last chose.
int32_t gnInputMenuProfile = 0;
// Position whose settings the items currently hold, or -1 for none. When it differs from the
// device item, the update loads the profile instead of storing to it.
int32_t gnInputMenuLoadedProfile = -1;
// Set by the device page's own back item and read on leaving, where it decides between saving and
// reloading.
uint8_t gbInputMenuSaved = 0;
uint8_t gbBindingCapture = 0;

// A label outside the table gives an empty string, so callers can print the result without a
// check.
const char* FrontEnd_GetInputLabel(int label) {
  if (label < 0 || label >= kInputLabelCount) return "";
  return gaInputLabels[FrontEnd_GetLabelLanguage()][label];
}

namespace {

constexpr int kWraps = 1, kVertical = 1;
// Ids 0 to 8 also index the text rows and gaLoadedIndex, so a new setting needs both arrays
// enlarged. The back item's 14 lies above the ten driving actions, which lets the bindings page
// tell it from them.
enum : int16_t {
  kDeviceItem = 0,
  kBindingsLink = 1,
  kDeadZoneItem = 2,
  kCurveItem = 3,
  kVibrationItem = 4,
  kResetItem = 5,
  kUseItem = 6,
  kPlayerItem = 7,
  kForceItem = 8,
  kBackItem = 14,
};
constexpr int kDrivingActions = 10;
// Indices into gaMenuColours: each text colour has its rule partner three places later.
enum : int { kSelected = 0, kNormal = 1, kDimmed = 2, kSelectedRule = 3, kNormalRule = 4, kDimmedRule = 5 };
constexpr int kLift = 0x10;

// One option item and the profile setting it carries: index = (setting + round) / divide
// on load, setting = index x scale on store.
struct SettingItem {
  int16_t itemId;
  int setting;
  int scale;
};
// The second number is the setting's index in the profile, not its place on the page; the third is
// the worth of one step.
constexpr SettingItem kSettingItems[] = {{kDeadZoneItem, 0, 1}, {kCurveItem, 1, 10}, {kVibrationItem, 2, 10},
                                         {kUseItem, 4, 1},      {kPlayerItem, 3, 1}, {kForceItem, 5, 10}};

// The indices the items held when the shown profile was loaded: only an item the player
// moved is stored, so merely looking at a profile never rewrites a value the page cannot
// show (a dead zone above 20, a curve between two steps).
uint8_t gaLoadedIndex[9];
// The action being captured, for the row that shows "...".
int32_t gnCaptureAction = -1;

Menu* DevicePage() { return FrontEnd_FindMenu("InputDeviceMenu"); }
Menu* BindingsPage() { return FrontEnd_FindMenu("InputBindingsMenu"); }

int ScreenH() { return FrontEnd_ScreenHeight(); }
int X(int n) { return FrontEnd_ScaleX(n); }
int Y(int n) { return FrontEnd_ScaleY(n); }

MenuItem* Item(Menu* menu, int16_t id) { return Menu_FindItem(menu, id); }
uint8_t IndexOf(Menu* menu, int16_t id) {
  const MenuItem* item = Item(menu, id);
  return item ? item->optionIndex : 0;
}
bool Offered(Menu* menu, int16_t id) {
  const MenuItem* item = Item(menu, id);
  return item && (item->flags & kMenuItemReachable);
}
// Both flags change together, so a row that is not offered is neither drawn nor counted by the
// list.
void SetOffered(Menu* menu, int16_t id, bool offered) {
  MenuItem* item = Item(menu, id);
  if (!item) return;
  const uint8_t both = kMenuItemSelectable | kMenuItemReachable;
  item->flags = static_cast<uint8_t>(offered ? item->flags | both : item->flags & ~both);
}

// Rounds to the nearest step and clamps to the options: a curve of 47 gives (47 + 5) / 10 = 5, and
// a dead zone of 35 with 21 options gives 20. Setting 4 is a plain yes or no, so any value but
// zero becomes 1.
int IndexForSetting(const SettingItem& s, int value, int count) {
  int index = s.setting == 0 ? value : s.scale > 1 ? (value + s.scale / 2) / s.scale : value;
  if (s.setting == 4) index = value != 0 ? 1 : 0;
  if (index < 0) index = 0;
  return index >= count ? count - 1 : index;
}

// The label with its one "%s" replaced by the text; the label is never a format.
void FillIn(char* out, size_t size, const char* label, const char* text) {
  const char* at = std::strstr(label, "%s");
  if (!at) {
    std::snprintf(out, size, "%s", label);
    return;
  }
  // The precision copies just the part before the marker, 10 characters for "Delete or %s clears
  // an input", and the + 2 skips the marker itself.
  std::snprintf(out, size, "%.*s%s%s", static_cast<int>(at - label), label, text, at + 2);
}

// True also when the cursor lies outside the items, so the flags are never read out of range.
bool CursorHidden(const Menu* menu) {
  return menu->cursor < 0 || menu->cursor >= menu->itemCount ||
         !(menu->items[menu->cursor].flags & kMenuItemReachable);
}

}  // namespace

// The two keyboards and the gamepad have translated names; any other kind shows the name supplied
// for that profile.
const char* InputDeviceMenu_GetProfileLabel(int position) {
  switch (Controls_GetMenuProfileKind(position)) {
    case 0: return FrontEnd_GetInputLabel(1);
    case 1: return FrontEnd_GetInputLabel(2);
    case 2: return FrontEnd_GetInputLabel(3);
    default: return Controls_GetMenuProfileName(position);
  }
}

// Loads the shown profile into the items and notes the loaded indices, so that the next store sees
// no change.
void InputDeviceMenu_Refresh(Menu* menu) {
  const int p = gnInputMenuProfile;
  const int kind = Controls_GetMenuProfileKind(p);
  for (const SettingItem& s : kSettingItems) {
    MenuItem* item = Item(menu, s.itemId);
    if (!item) continue;
    item->optionIndex = static_cast<uint8_t>(IndexForSetting(s, Controls_GetProfileSetting(p, s.setting), item->optionCount));
    gaLoadedIndex[s.itemId] = item->optionIndex;
  }
  // The rows depend on the kind of profile: kinds 2 and 3 have a dead zone and a curve, only kind
  // 2 has vibration, and only kind 3 has the use and player rows. The keyboards get none of these.
  SetOffered(menu, kDeadZoneItem, kind == 2 || kind == 3);
  SetOffered(menu, kCurveItem, kind == 2 || kind == 3);
  SetOffered(menu, kVibrationItem, kind == 2);
  SetOffered(menu, kUseItem, kind == 3);
  SetOffered(menu, kPlayerItem, kind == 3);
  SetOffered(menu, kForceItem, kind == 3 && Controls_HasForceFeedback(p));
  SetOffered(menu, kBindingsLink, true);
  SetOffered(menu, kResetItem, true);
  Controls_SelectMenuProfile(p);
  // Switching profile may have hidden the row under the cursor, so the cursor is moved only in
  // that case.
  if (CursorHidden(menu)) Menu_ResetCursor(menu);
  gnInputMenuLoadedProfile = p;
}

// Called on every update while the profile stays the same, so a moved item takes effect at once.
void InputDeviceMenu_StoreSettings(Menu* menu) {
  const int p = gnInputMenuProfile;
  const int kind = Controls_GetMenuProfileKind(p);
  for (const SettingItem& s : kSettingItems) {
    const bool deviceOnly = s.itemId == kUseItem || s.itemId == kPlayerItem || s.itemId == kForceItem;
    // These rows are not offered for other kinds, so their values must not reach such a profile.
    if (deviceOnly && kind != 3) continue;
    if (s.itemId == kForceItem && !Offered(menu, kForceItem)) continue;
    const MenuItem* item = Item(menu, s.itemId);
    if (!item || item->optionIndex == gaLoadedIndex[s.itemId]) continue;
    // Turns the index back into the setting: a curve index of 5 stores 50. An untouched 47 stays
    // 47, since its index still equals the loaded one.
    Controls_SetProfileSetting(p, s.setting, item->optionIndex * s.scale);
    gaLoadedIndex[s.itemId] = item->optionIndex;
  }
}

namespace {

// A fresh visit opens on the profile in use, if there is one, and forgets an earlier save. Coming
// back from the bindings page keeps both as they were.
void InputDeviceMenu_Enter(Menu* menu, int returning) {
  if (!returning) {
    gbInputMenuSaved = 0;
    const int active = Controls_FindActiveMenuProfile();
    if (active >= 0) gnInputMenuProfile = active;
  }
  const int count = Controls_CountMenuProfiles();
  MenuItem* device = Item(menu, kDeviceItem);
  // The count is held in one byte and must be at least 1, so that the item has an option to show
  // even without profiles.
  if (device) device->optionCount = static_cast<uint8_t>(count < 1 ? 1 : count > 255 ? 255 : count);
  if (gnInputMenuProfile < 0 || gnInputMenuProfile >= count) gnInputMenuProfile = 0;
  if (device) device->optionIndex = static_cast<uint8_t>(gnInputMenuProfile);
  InputDeviceMenu_Refresh(menu);
}

void InputDeviceMenu_Update(Menu* menu) {
  MenuItem* device = Item(menu, kDeviceItem);
  if (!device) return;
  const int count = Controls_CountMenuProfiles();  // devices come and go
  device->optionCount = static_cast<uint8_t>(count < 1 ? 1 : count > 255 ? 255 : count);
  // A device may have gone since the last update; a position past the end falls back to the first
  // profile.
  if (device->optionIndex >= count) device->optionIndex = 0;
  // Same profile as loaded: only its settings can have changed. Otherwise the items still hold the
  // old profile's values, so they are reloaded rather than stored into the new one.
  if (device->optionIndex == gnInputMenuLoadedProfile) {
    InputDeviceMenu_StoreSettings(menu);
    return;
  }
  gnInputMenuProfile = device->optionIndex;
  InputDeviceMenu_Refresh(menu);
}

void InputDeviceMenu_OnReset(Menu* menu, MenuItem*) {
  Controls_ResetProfile(gnInputMenuProfile);
  // Without this the page would go on showing the values from before the reset.
  InputDeviceMenu_Refresh(menu);
}

void InputDeviceMenu_OnDone(Menu* menu, MenuItem*) {
  // Picks up a change made since the last update before the page is left and the profiles are
  // saved.
  InputDeviceMenu_StoreSettings(menu);
  gbInputMenuSaved = 1;
}

// Settles the visit only when backing out. The saved flag tells the page's own back item from the
// back button, since both end here.
void InputDeviceMenu_Leave(Menu*, int backing) {
  if (!backing) return;  // into the bindings page
  Controls_SelectMenuProfile(-1);
  if (gbInputMenuSaved) Controls_Save();
  else Controls_Reload();
  gnInputMenuLoadedProfile = -1;
  // Comes after the save or reload, so the records are rebuilt once the profiles are settled.
  Input_RebuildControllerConfigs();
}

void InputDeviceMenu_Display(Menu* menu) {
  // Static because the items keep pointers into these buffers after the function returns. Rows are
  // indexed by item id; the reset row stays unused, as that item keeps its own text.
  static char rows[9][160];
  const int p = gnInputMenuProfile;
  auto label = [&](int16_t id, const char* text) {
    if (MenuItem* item = Item(menu, id)) item->label = text;
  };
  // Shows the index times its step: 7 on the vibration row reads 70%, while 7 on the dead zone row
  // reads 7%.
  auto percent = [&](int16_t id, int labelIndex, int scale) {
    std::snprintf(rows[id], sizeof rows[id], "%s  < %d%% >", FrontEnd_GetInputLabel(labelIndex), IndexOf(menu, id) * scale);
    label(id, rows[id]);
  };
  std::snprintf(rows[kDeviceItem], sizeof rows[0], "%s  < %s >", FrontEnd_GetInputLabel(0), InputDeviceMenu_GetProfileLabel(p));
  label(kDeviceItem, rows[kDeviceItem]);
  std::snprintf(rows[kUseItem], sizeof rows[0], "%s  < %s >", FrontEnd_GetInputLabel(11),
                FrontEnd_GetInputLabel(IndexOf(menu, kUseItem) ? 12 : 13));
  label(kUseItem, rows[kUseItem]);
  const int player = IndexOf(menu, kPlayerItem);
  // Index 0 leaves the player to be chosen automatically; higher indices are the player number
  // itself.
  if (player == 0)
    std::snprintf(rows[kPlayerItem], sizeof rows[0], "%s  < %s >", FrontEnd_GetInputLabel(14), FrontEnd_GetInputLabel(15));
  else
    std::snprintf(rows[kPlayerItem], sizeof rows[0], "%s  < %d >", FrontEnd_GetInputLabel(14), player);
  label(kPlayerItem, rows[kPlayerItem]);
  percent(kDeadZoneItem, 4, 1);
  percent(kCurveItem, 5, 10);
  percent(kVibrationItem, 6, 10);
  percent(kForceItem, 18, 10);
  std::snprintf(rows[kBindingsLink], sizeof rows[0], "%s...", Text_Get(101));
  label(kBindingsLink, rows[kBindingsLink]);
  int reachable = 0;
  for (int i = 0; i < menu->itemCount; ++i) reachable += (menu->items[i].flags & kMenuItemReachable) ? 1 : 0;
  // Nine rows at a pitch of 36 would take 324 of 480 lines, so a full page closes up to 30 and
  // takes 270.
  InputMenu_DrawList(menu, reachable < 9 ? 36 : 30, 1);
}

void InputBindingsMenu_OnAction(Menu* menu, MenuItem* item) {
  if (!item || item->itemId < 0 || item->itemId >= kDrivingActions) return;
  Controls_BeginCapture(gnInputMenuProfile, item->itemId);
  gnCaptureAction = item->itemId;
  gbBindingCapture = 1;
  // The menu's inputs are switched off so that the key or button being captured does not also move
  // the cursor or leave the page.
  Menu_SetInputs(menu, 0, 0, 0, 0);
}

void InputBindingsMenu_Update(Menu* menu) {
  if (gbBindingCapture) {
    Menu_SetInputs(menu, 0, 0, 0, 0);
    // Any result but zero ends the capture, whether or not an input was bound, and gives the menu
    // its inputs back.
    if (Controls_PollCapture() != 0) {
      gbBindingCapture = 0;
      gnCaptureAction = -1;
      Menu_SetInputs(menu, 1, 1, 1, 1);
    }
    // Leaves even when the capture has just ended, so the same press is not also taken as a
    // request to clear.
    return;
  }
  if (!Controls_IsClearPressed() || menu->cursor < 0 || menu->cursor >= menu->itemCount) return;
  const int action = menu->items[menu->cursor].itemId;
  // The back item's id of 14 fails this test, so clearing does nothing on that row.
  if (action < 0 || action >= kDrivingActions) return;
  Controls_ClearBinding(gnInputMenuProfile, action);
  Menu_PlayCue(kMenuCueToggle);
}

void InputBindingsMenu_Display(Menu* menu) { InputMenu_DrawList(menu, 30, 0); }

}  // namespace

// Rows pitch units of a 480-high screen apart, ruled and with the selection arrows as the
// plain list draws them; the bindings page adds a value column, live level bars and a
// note line.
void InputMenu_DrawList(Menu* menu, int pitch, int strip) {
  if (!menu) return;
  const bool bindings = menu == BindingsPage();
  const int H = ScreenH();
  // The pitch is given for a height of 480: at 960 lines a pitch of 36 becomes 72.
  const int h = pitch * H / 480;
  const uint32_t* k = gaMenuColours;
  FrontEnd_DrawTitleBar();
  Menu_DrawBreadcrumb(menu, X(24), Y(38), 1, 2, nullptr, 0);
  const int count = menu->itemCount < 0 ? 0 : menu->itemCount > kMenuMaxItems ? kMenuMaxItems : menu->itemCount;
  int rows = 0;
  // Offered rows are counted before drawing because the top of the centred list depends on their
  // number.
  for (int i = 0; i < count; ++i) rows += (menu->items[i].flags & kMenuItemReachable) ? 1 : 0;
  // The bindings page starts at a fixed height, the device page is centred. In unscaled units
  // seven rows of 36 start at (8 + 384 + 38) / 2 - 126 = 89.
  const int top = bindings ? 65 * H / 480 : (Y(8) + Y(384) + Y(38)) / 2 - rows * h / 2;
  const int textX = X(122), ruleX = X(99), ruleWidth = X(282), arrowX = X(100);
  const int profile = gnInputMenuProfile;
  int valueX = 0;
  if (bindings) {
    int widest = 0;
    // Texts 107 to 116 are the captions of the ten actions; the widest one sets the value column,
    // so no caption runs into it in any language.
    for (int t = 107; t <= 116; ++t) {
      const int w = Font_MeasureLine(1, Text_Get(t));
      widest = w > widest ? w : widest;
    }
    valueX = X(24) + X(122) + widest;
  }
  auto rule = [&](int y, uint32_t partner, uint32_t text) {
    FrontEnd_QueueMenuRect(ruleX, y, ruleWidth, 1, partner);
    FrontEnd_QueueMenuRect(ruleX, y + 1, ruleWidth, 1, text);
  };
  rule(top, k[kNormalRule], k[kNormal]);
  int row = 0;
  for (int i = 0; i < count; ++i) {
    const MenuItem& it = menu->items[i];
    if (!(it.flags & kMenuItemReachable)) continue;
    // Placed by the count of rows drawn, not by item index, so hidden items leave no gap.
    const int rowTop = top + row * h;
    const bool cursor = menu->cursor == i;
    const uint32_t colour = cursor ? k[kSelected] : (it.flags & kMenuItemSelectable) ? k[kNormal] : k[kDimmed];
    if (const TextureSurface* arrow = FrontEnd_GetArrowTexture(cursor ? 0 : 1)) {
      const Draw2DRect source{0, 0, arrow->width, arrow->height};
      const Draw2DRect dest{arrowX, rowTop + h * 5 / 9 - arrow->height / 2, arrow->width, arrow->height};
      Draw2D_QueueSprite(&source, &dest, arrow, 1, 0, nullptr, nullptr, colour, 0);
    }
    // A label set by the page wins over the text number; items built with text -1 depend on having
    // one.
    const char* text = it.label ? it.label : Text_Get(it.textId);
    const int baseline = rowTop + 2 * h / 3;
    FrontEnd_DrawMenuText(1, text, textX, baseline, colour, kLift);
    if (bindings && it.itemId >= 0 && it.itemId < kDrivingActions) {
      // The dots stay only on the row being captured; other rows are overwritten with their
      // binding, or a dash if it is empty.
      char value[128] = "...";
      if (!(gbBindingCapture && gnCaptureAction == it.itemId)) {
        Controls_GetBindingText(profile, it.itemId, value, sizeof value);
        if (!value[0]) std::snprintf(value, sizeof value, "-");
      }
      FrontEnd_DrawMenuText(1, value, valueX, baseline, colour, kLift);
      const int32_t level = Controls_GetActionLevel(profile, it.itemId);
      // A level of 65536 fills the whole 250 units and 32768 half of them. The product is taken in
      // 64 bits so a large level cannot overflow, and zero or less draws no bar.
      const int width = level > 0 ? static_cast<int>(static_cast<int64_t>(level) * X(250) / 65536) : 0;
      if (width >= 1) {
        // Two lines at a height of 480, four at 960, and never less than one on very low screens.
        const int barHeight = 2 * H >= 479 ? 2 * H / 480 : 1;
        const int bottom = rowTop + h - 3 * H / 480;
        FrontEnd_QueueMenuRect(textX, bottom - barHeight, width, barHeight, k[kSelected]);
      }
    }
    // The rule under a row is also the one above the next, so the row before the cursor gets the
    // selected colour too and the selection is framed on both sides.
    const bool nearCursor = menu->cursor == i || menu->cursor == i + 1;
    if (nearCursor) rule(rowTop + h, k[kSelectedRule], k[kSelected]);
    else if (it.flags & kMenuItemSelectable) rule(rowTop + h, k[kNormalRule], k[kNormal]);
    else rule(rowTop + h, k[kDimmedRule], k[kDimmed]);
    ++row;
  }
  if (bindings) {
    char note[256];
    const int y = top + (rows + 1) * h;
    if (gbBindingCapture) {
      const int kind = Controls_GetMenuProfileKind(profile);
      // Kinds 0 and 1 are the keyboards and ask for a key; the others ask for a button or an axis.
      FrontEnd_DrawMenuText(1, FrontEnd_GetInputLabel(kind <= 1 ? 7 : 8), textX, y, k[kSelected], kLift);
    } else {
      // The hint names the clear button only if there is one; otherwise it mentions the Delete key
      // alone.
      const char* button = Controls_GetClearButtonName();
      if (button) FillIn(note, sizeof note, FrontEnd_GetInputLabel(17), button);
      else std::snprintf(note, sizeof note, "%s", FrontEnd_GetInputLabel(16));
      FrontEnd_DrawMenuText(1, note, textX, y, k[kNormal], kLift);
    }
  }
  if (strip) Menu_DrawCarousel(FrontEnd_GetMainMenu(), 0, nullptr);
}

Menu* FrontEnd_GetInputDeviceMenu() { return DevicePage(); }

// Items appear in the order they are added, which differs from their ids. Both pages are set up
// here because each refers to the other.
void InputDeviceMenu_Build() {
  Menu* device = DevicePage();
  Menu* bindings = BindingsPage();
  Menu_Init(device, nullptr, 24, 0, FrontEnd_GetOptionsMenu(), nullptr, kWraps, 0, kVertical);
  // The single option is a placeholder until entering the page sets the real number of profiles.
  Menu_AddOptionItem(device, nullptr, -1, 1, 0, 0, 0, nullptr, kDeviceItem);
  Menu_AddOptionItem(device, nullptr, -1, 2, 0, 0, 0, nullptr, kUseItem);
  Menu_AddOptionItem(device, nullptr, -1, 3, 0, 0, 0, nullptr, kPlayerItem);
  Menu_AddSubmenuItem(device, nullptr, 101, bindings, nullptr, kBindingsLink);
  // 21 options give a dead zone of 0 to 20 in steps of 1. The 11 of curve and vibration give 0 to
  // 100 in tens, and the 21 of force feedback 0 to 200.
  Menu_AddOptionItem(device, nullptr, -1, 21, 0, 0, 0, nullptr, kDeadZoneItem);
  Menu_AddOptionItem(device, nullptr, -1, 11, 0, 0, 0, nullptr, kCurveItem);
  Menu_AddOptionItem(device, nullptr, -1, 11, 0, 0, 0, nullptr, kVibrationItem);
  Menu_AddOptionItem(device, nullptr, -1, 21, 0, 0, 0, nullptr, kForceItem);
  Menu_AddActionItem(device, nullptr, 510, InputDeviceMenu_OnReset, kResetItem);
  Menu_AddBackItem(device, nullptr, 103, InputDeviceMenu_OnDone, kBackItem);
  Menu_SetCallbacks(device, InputDeviceMenu_Enter, InputDeviceMenu_Update, InputDeviceMenu_Display,
                    InputDeviceMenu_Leave);
  Menu_ResetCursor(device);

  Menu_Init(bindings, nullptr, 101, 0, device, nullptr, kWraps, 0, kVertical);
  for (int16_t a = 0; a < kDrivingActions; ++a)
    Menu_AddActionItem(bindings, nullptr, static_cast<int16_t>(107 + a), InputBindingsMenu_OnAction, a);
  // No callback here: going back from the bindings neither saves nor drops anything, which is left
  // to the device page.
  Menu_AddBackItem(bindings, nullptr, 103, nullptr, kBackItem);
  Menu_SetCallbacks(bindings, nullptr, InputBindingsMenu_Update, InputBindingsMenu_Display, nullptr);
  Menu_ResetCursor(bindings);
  // Building the pages again must not leave a capture pending, or the bindings page would keep its
  // inputs switched off.
  gbBindingCapture = 0;
  gnCaptureAction = -1;
}
