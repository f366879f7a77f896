// The program's own entry in the user's application menu (the Start menu on Windows,
// a desktop entry on freedesktop systems).
#pragma once

#include <cstdint>

bool Host_HasMenuEntrySupport();
// The place's name as texts use it ("Add Skarvold to " + name + "?").
const char* Host_GetMenuPlaceName();
// Non-zero: create the entry, or bring it up to date; 0: remove it (a missing entry
// counts as removed). False with SDL's error text set.
bool Host_SetMenuEntry(uint8_t create);
// True when the entry exists now.
bool Host_HasMenuEntry();
// Where the entry lives (empty when the platform has no such place).
const char* Host_GetMenuEntryPath();

// Start-up's question, asked when install.menu_shortcut is not set: shows the box
// through the dialog hook, records the answer in the settings file and creates the
// entry after "Add". False when the box could not be shown (nothing recorded).
bool Host_AskMenuEntry(const char* settingsPath);
