// Error boxes, fatal exit and the host's shutdown. Every box goes through the
// installed dialog hook when there is one, so that no box ever waits on a person
// in an automated run.
#include "host/messagebox.h"

#include <SDL3/SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "host/dialog_signals.h"
#include "host/host.h"
#include "host/imports.h"
#include "host/userdir.h"
#include "host/window.h"

namespace {

const HostDialogHook* gpDialogHook = nullptr;

const SDL_MessageBoxButtonData kOkButton[] = {
    {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kHostButtonOk, "OK"},
};
const SDL_MessageBoxButtonData kRetryCancelButtons[] = {
    {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kHostButtonRetry, "Retry"},
    {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kHostButtonCancel, "Cancel"},
};

// Shows the box and returns the pressed button; a box that cannot be shown, or
// that is closed without a button, counts as Cancel.
int ShowBox(const SDL_MessageBoxData& data) {
  int pressed = -1;
  SDL_ClearError();  // an older error would be reported as the box's
  if (!Host_RunMessageBox(&data, &pressed)) {
    const char* why = SDL_GetError();
    Log_Print("message box: cannot be shown (%s); counted as Cancel", *why ? why : "no display");
    return kHostButtonCancel;
  }
  return pressed < 0 ? kHostButtonCancel : pressed;
}

// A fullscreen window would hide the box: leave fullscreen while it is open.
bool LeaveFullscreen(SDL_Window* window) {
  if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)) return false;
  Host_SetWindowFullscreen(window, false);
  SDL_SyncWindow(window);
  return true;
}

}  // namespace

bool Host_RunMessageBox(const SDL_MessageBoxData* data, int* buttonId) {
  if (!data || !buttonId) return SDL_InvalidParamError(data ? "buttonId" : "data");
  if (gpDialogHook && gpDialogHook->showMessageBox) return gpDialogHook->showMessageBox(data, buttonId);
  return Host_ShowSystemMessageBox(data, buttonId);
}

int Host_ShowMessageBox(const char* title, const char* text, int kind) {
  if (!title) title = "";
  if (!text) text = "";
  Log_Print("%s: %s", title, text);

  SDL_Window* window = Host_GetWindow();
  SDL_MessageBoxData data{};
  data.flags = SDL_MESSAGEBOX_ERROR;
  data.window = window;
  data.title = title;
  data.message = text;
  if (kind == 1) {
    data.numbuttons = SDL_arraysize(kRetryCancelButtons);
    data.buttons = kRetryCancelButtons;
  } else {
    data.numbuttons = SDL_arraysize(kOkButton);
    data.buttons = kOkButton;
  }

  const bool leftFullscreen = LeaveFullscreen(window);
  const int result = ShowBox(data);
  if (leftFullscreen) Host_SetWindowFullscreen(window, true);
  return result;
}

void Host_Fatal(const char* format, ...) {
  char text[1024];
  text[0] = '\0';
  va_list args;
  va_start(args, format);
  if (format) std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Log_Print("fatal: %s", text);

  SDL_MessageBoxData data{};
  data.flags = SDL_MESSAGEBOX_ERROR;
  data.window = Host_GetWindow();
  data.title = "Skarvold";
  data.message = text;
  data.numbuttons = SDL_arraysize(kOkButton);
  data.buttons = kOkButton;
  ShowBox(data);
  std::exit(1);
}

void Host_ShutDown() {
  gsHostImports.setInputSuspended(0);
  Host_DestroyWindow();
  Log_Close();
  Host_UnlockUserDir();
  SDL_Quit();
}

void Host_Exit(int exitCode) {
  Host_ShutDown();
  std::exit(exitCode);
}

void Host_SetMessageBoxHook(const HostDialogHook* hook) { gpDialogHook = hook; }
const HostDialogHook* Host_GetMessageBoxHook() { return gpDialogHook; }
