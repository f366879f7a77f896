// The game's one window: creation, destruction, cursor and the desktop it sits on.
#pragma once

struct SDL_Window;

// Creates the window once (640 by 480, hidden, high pixel density); 1 also when it
// already exists, 0 with "SDL_CreateWindow failed: %s" logged.
int Host_CreateWindow(const char* title, int fullscreen);
void Host_DestroyWindow();
SDL_Window* Host_GetWindow();
void Host_ShowCursor(int flag);
// Desktop size in pixels of the window's display (the primary one before the window
// exists); 640 by 480 when no mode is known.
void Host_GetDesktopSize(int* width, int* height);
