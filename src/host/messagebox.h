// Message boxes, the dialog seam, fatal exit and the host's shutdown.
#pragma once

struct SDL_MessageBoxData;

// Replaceable dialogs: tests install a table that answers them.
struct HostDialogHook {
  // Same contract as SDL_ShowOpenFolderDialog's callback and user data.
  void (*showFolderDialog)(void (*callback)(void* userdata, const char* const* filelist, int filter),
                           void* userdata);
  // Returns true when shown; *buttonId receives the pressed button's id.
  bool (*showMessageBox)(const SDL_MessageBoxData* data, int* buttonId);
};

enum { kHostButtonOk = 1, kHostButtonCancel = 2, kHostButtonRetry = 4 };

int Host_ShowMessageBox(const char* title, const char* text, int kind);  // kind 1: Retry/Cancel
[[noreturn]] void Host_Fatal(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void Host_ShutDown();
[[noreturn]] void Host_Exit(int exitCode);
void Host_SetMessageBoxHook(const HostDialogHook* hook);
const HostDialogHook* Host_GetMessageBoxHook();
