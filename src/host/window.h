// The game's one window: creation, destruction, cursor and the desktop it sits on.
#pragma once

struct SDL_Window;

// Creates the window once (640 by 480, hidden, high pixel density); 1 also when it
// already exists, 0 with "SDL_CreateWindow failed: %s" logged.
int Host_CreateWindow(const char* title, int fullscreen);
void Host_DestroyWindow();
SDL_Window* Host_GetWindow();
// Fullscreen as asked of a window. Without a window manager X11 never confirms the
// state and SDL keeps reporting the old one; asking again would wait about 100 ms for
// an answer that does not come, so the state asked is kept until the window confirms it.
void Host_SetWindowFullscreen(SDL_Window* window, bool on);
// The state last asked and not yet confirmed (1 on, 0 off), else -1.
int Host_GetFullscreenAsked();
// The window entered or left fullscreen: its own flags hold again.
void Host_NoteFullscreenConfirmed();
void Host_ShowCursor(int flag);
// Desktop size in pixels of the window's display (the primary one before the window
// exists); 640 by 480 when no mode is known.
void Host_GetDesktopSize(int* width, int* height);
