// Program entry and the main loop: one game frame per pass while the host is not paused.
#pragma once

#include <cstdint>

#include "host/events.h"

extern int32_t gbQuitRequested;  // the loop ends at its next check
extern int32_t gbHostPaused;     // focus lost, minimised, or Host_SetPaused(1)
extern int32_t gnExitCode;
extern int32_t gbFpsRestart;     // read and cleared by the frame-rate counter

int Host_Main(int argc, char** argv);
int Host_RunMainLoop(const char* commandLine);
void Host_HandleEvent(const HostEvent& event);
void Host_SetPaused(int flag);
int Host_IsPaused();
void Host_UnwindCleanup();
int Host_NoOpCleanup();
int Host_DestroyWindowCleanup();
int Host_PushBaseCleanup();
int Host_OpenWindow(const char* title);
void Host_RequestFpsRestart();

// The fullscreen flag the loop toggles on Alt+Enter; start-up sets it from
// video.fullscreen.
int Host_GetFullscreenFlag();
void Host_SetFullscreenFlag(int flag);
