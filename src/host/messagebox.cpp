// Stand-in until message boxes land: every box counts as Cancel.
#include "host/messagebox.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "host/host.h"

namespace {
const HostDialogHook* gpDialogHook = nullptr;
}

int Host_ShowMessageBox(const char* title, const char* text, int) {
  Log_Print("%s: %s", title, text);
  return kHostButtonCancel;
}

void Host_Fatal(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Log_Print("fatal: %s", text);
  std::exit(1);
}

void Host_ShutDown() { Log_Close(); }

void Host_Exit(int exitCode) {
  Host_ShutDown();
  std::exit(exitCode);
}

void Host_SetMessageBoxHook(const HostDialogHook* hook) { gpDialogHook = hook; }
const HostDialogHook* Host_GetMessageBoxHook() { return gpDialogHook; }
