// Least form of the navigator: switch requests and the sound switch, no drawing or input yet.
#include "ui/menu.h"

namespace {
Menu* gpMenuPending;
int gbMenuSoundsOn = 1;
uint32_t gnMenuSelectCues;
}  // namespace

void Menu_GoTo(Menu* menu) {
  if (gbMenuSoundsOn) ++gnMenuSelectCues;
  gpMenuPending = menu;
}
void Menu_EnableSounds(int on) { gbMenuSoundsOn = on != 0; }
Menu* Menu_GetPending() { return gpMenuPending; }
int Menu_AreSoundsOn() { return gbMenuSoundsOn; }
uint32_t Menu_GetSelectCueCount() { return gnMenuSelectCues; }
