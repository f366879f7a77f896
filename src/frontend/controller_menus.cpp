// The game's own controller pages: no menu item leads to them (the options menu's
// controls item opens the controls-profile pages instead), but they are built with the
// front end and work on a copy of the six controller configuration records, so that
// leaving a page with the back button drops its edits.
#include <cstring>

#include "frontend/frontend.h"
#include "frontend/frontend_internal.h"
#include "input/input.h"
#include "ui/menu.h"

namespace {

constexpr int kConfigs = 6;
constexpr int kActions = 10;
constexpr int kKeyedActions = 9;  // the pause action has no key of its own

uint8_t gaControllerWorkConfigs[kConfigs * kControllerConfigBytes];
int32_t gnControllerMenuRow = 0;
uint8_t gbKeyCapture = 0;
uint8_t gbKeyCaptureArmed = 0;  // no key was held since the capture began
int16_t gnKeyCaptureAction = -1;

ControllerConfig* WorkConfig(int index) {
  if (index < 0 || index >= kConfigs) return nullptr;
  return reinterpret_cast<ControllerConfig*>(gaControllerWorkConfigs + index * kControllerConfigBytes);
}

void StoreWorkingCopy() { std::memcpy(Input_GetControllerConfigs(), gaControllerWorkConfigs, sizeof gaControllerWorkConfigs); }

void SelectRow(Menu* menu, MenuItem*) { gnControllerMenuRow = menu->cursor == 1 ? 1 : 0; }

void ControllerSetupMenu_Enter(Menu*, int) {
  Input_RebuildControllerConfigs();
  ControllerMenus_LoadWorkingCopy();
}

void ControllerBindingsMenu_OnAction(Menu* menu, MenuItem* item) {
  if (!item || item->itemId < 0 || item->itemId >= kActions) return;
  gnKeyCaptureAction = item->itemId;
  gbKeyCapture = 1;
  gbKeyCaptureArmed = 0;
  Menu_SetInputs(menu, 0, 0, 0, 0);
}

// The first key pressed once none is held becomes the action's key and leaves every
// other action of the same record.
void ControllerBindingsMenu_Update(Menu* menu) {
  if (!gbKeyCapture) return;
  Menu_SetInputs(menu, 0, 0, 0, 0);
  const int key = Input_FirstPressedKey();
  if (!gbKeyCaptureArmed) {
    gbKeyCaptureArmed = key < 0;
    return;
  }
  if (key < 0) return;
  if (ControllerConfig* config = WorkConfig(Input_GetRowDevice(gnControllerMenuRow))) {
    for (int a = 0; a < kKeyedActions; ++a)
      if (a != gnKeyCaptureAction && Input_GetConfigKey(config, a) == key) Input_SetConfigKey(config, a, 0);
    Input_SetConfigKey(config, gnKeyCaptureAction, static_cast<uint8_t>(key));
  }
  gbKeyCapture = 0;
  gnKeyCaptureAction = -1;
  Menu_SetInputs(menu, 1, 1, 1, 1);
}

void ControllerBindingsMenu_Leave(Menu*, int backing) {
  if (!backing) StoreWorkingCopy();
}

}  // namespace

void ControllerMenus_LoadWorkingCopy() {
  std::memcpy(gaControllerWorkConfigs, Input_GetControllerConfigs(), sizeof gaControllerWorkConfigs);
}
const uint8_t* ControllerMenus_GetWorkingCopy() { return gaControllerWorkConfigs; }
int ControllerMenus_GetRow() { return gnControllerMenuRow; }

void ControllerMenus_Attach(Menu* select, Menu* setup, Menu* bindings) {
  gbKeyCapture = 0;
  gnKeyCaptureAction = -1;
  for (int i = 0; select && i < select->itemCount && i < 2; ++i) select->items[i].callback = SelectRow;
  if (setup) setup->enter = ControllerSetupMenu_Enter;
  if (!bindings) return;
  Menu_Init(bindings, nullptr, 101, 0, setup, nullptr, 1, 0, 1);  // backing returns to the set-up page
  for (int a = 0; a < kActions; ++a)
    Menu_AddActionItem(bindings, nullptr, static_cast<int16_t>(107 + a), ControllerBindingsMenu_OnAction,
                       static_cast<int16_t>(a));
  Menu_AddSubmenuItem(bindings, nullptr, 103, select, nullptr, 0);
  Menu_SetCallbacks(bindings, nullptr, ControllerBindingsMenu_Update, FrontEnd_DisplaySimpleList,
                    ControllerBindingsMenu_Leave);
  Menu_ResetCursor(bindings);
}
