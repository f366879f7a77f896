// Message boxes, the dialog seam, fatal exit and the host's shutdown.
#pragma once

struct SDL_MessageBoxData;

// Replaceable dialogs: when a table is installed, every box and folder dialog of the
// host goes through it (tests install one that answers).
struct HostDialogHook {
  // Same contract as SDL_ShowOpenFolderDialog's callback and user data.
  void (*showFolderDialog)(void (*callback)(void* userdata, const char* const* filelist, int filter),
                           void* userdata);
  // Returns true when shown; *buttonId receives the pressed button's id.
  bool (*showMessageBox)(const SDL_MessageBoxData* data, int* buttonId);
};

enum { kHostButtonOk = 1, kHostButtonCancel = 2, kHostButtonRetry = 4 };

// Kind 1: Retry/Cancel, else OK. The pressed button's id; a box that cannot be shown
// counts as Cancel.
int Host_ShowMessageBox(const char* title, const char* text, int kind);
[[noreturn]] void Host_Fatal(const char* format, ...)
#if defined(__MINGW32__)  // checked against the GNU printf MinGW links, not msvcrt's
    __attribute__((format(gnu_printf, 1, 2)))
#elif defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// Any other box: through the hook when one is installed, else SDL's. True when shown.
bool Host_RunMessageBox(const SDL_MessageBoxData* data, int* buttonId);
void Host_ShutDown();
[[noreturn]] void Host_Exit(int exitCode);
void Host_SetMessageBoxHook(const HostDialogHook* hook);
const HostDialogHook* Host_GetMessageBoxHook();
