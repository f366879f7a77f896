// Start-up's one question about the menu entry; the entry itself is made by the
// platform files beside this one.
#include "host/menu_entry.h"

#include <SDL3/SDL.h>

#include <string>

#include "host/host.h"

// True means the question was shown, whatever the answer and even if saving it or making the entry
// failed.
bool Host_AskMenuEntry(const char* settingsPath) {
  const std::string place = Host_GetMenuPlaceName();
  const std::string text = "Add Skarvold to " + place +
                           "?\n\nYou can then start the game from there like your other programs.\n\n"
                           "To remove it later, set menu_shortcut = 0 in:\n" +
                           (settingsPath ? settingsPath : "");

  // The ids are what buttonId receives: Escape gives 0, Return gives 1.
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Add"},
  };
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_INFORMATION;
  box.window = nullptr;
  box.title = "Skarvold";
  // Only the pointer is kept, so text must outlive the message box call.
  box.message = text.c_str();
  box.numbuttons = 2;
  box.buttons = buttons;

  int buttonId = -1;
  const bool shown = Host_RunMessageBox(&box, &buttonId);
  // Not shown: nothing is recorded, so the question comes again at the next start.
  if (!shown) return false;

  // Anything but Add counts as No, including a box closed without a button.
  const bool add = buttonId == 1;
  // A failed save is only logged; an accepted entry is still made.
  if (!Config_WriteIniValue(settingsPath, "install", "menu_shortcut", add ? "1" : "0")) {
    Log_Print("could not save install.menu_shortcut: %s", SDL_GetError());
  }
  if (add && !Host_SetMenuEntry(1)) {
    // The SDL error is copied at once, before later SDL calls can replace it.
    const std::string warning = "Skarvold could not be added to " + place + ".\n\n" + SDL_GetError();
    // Passed as an argument, since a percent sign in the error text would otherwise be read as a
    // format.
    Log_Print("%s", warning.c_str());
    const SDL_MessageBoxButtonData ok[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"}};
    SDL_MessageBoxData warn{};
    warn.flags = SDL_MESSAGEBOX_WARNING;
    warn.title = "Skarvold";
    warn.message = warning.c_str();
    warn.numbuttons = 1;
    warn.buttons = ok;
    int pressed = 0;
    Host_RunMessageBox(&warn, &pressed);
  }
  return true;
}
