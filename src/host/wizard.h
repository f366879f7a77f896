// First-run setup wizard: asks for the game folder when start-up found none.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// Shared with the folder dialog's callback, which may run on another thread: it fills
// the strings first and sets `done` last; the wizard reads them only after seeing it.
struct FolderDialogState {
  std::atomic<uint8_t> done{0};
  std::string chosen;  // empty when the user cancelled
  std::string error;   // set when the dialog could not be shown
};

// Set when the user leaves the wizard; start-up clears it.
extern bool gbSetupExited;

// Asks for a folder, searches it, the folders above it and up to three levels below it
// for a complete installation, and saves the one found as paths.data in the settings
// file. True with the data folder set; false when the user left (gbSetupExited) or
// the box could not be shown.
bool Host_RunSetupWizard(const char* settingsPath);

// The folder dialog's callback (same contract as SDL_DialogFileCallback).
void Host_OnFolderChosen(void* state, const char* const* filelist, int filter);
