// Dialogs that hold the main thread (message boxes, the folder dialog): SIGTERM and
// SIGINT still end the program, and the dialog with it. Host-internal.
#pragma once

struct SDL_MessageBoxData;

// While one lives, SIGTERM and SIGINT are remembered and end every helper process
// started since (the forked message box, the folder dialog program) instead of turning
// into an SDL quit event that nobody reads until the dialog closes. Nests; does
// nothing on Windows, where a console break ends the process anyway.
class DialogSignalGuard {
 public:
  DialogSignalGuard();
  ~DialogSignalGuard();
  DialogSignalGuard(const DialogSignalGuard&) = delete;
  DialogSignalGuard& operator=(const DialogSignalGuard&) = delete;
};

// SDL_ShowMessageBox inside a guard.
bool Host_ShowSystemMessageBox(const SDL_MessageBoxData* data, int* buttonId);

// A signal arrived while a dialog was open: the caller ends the program as a quit
// would. Start-up clears it.
bool Host_WasDialogInterrupted();
void Host_ClearDialogInterrupt();
