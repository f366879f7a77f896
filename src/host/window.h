// The game's one window.
#pragma once

struct SDL_Window;

int Host_CreateWindow(const char* title, int fullscreen);  // 1 when the window exists
void Host_DestroyWindow();
SDL_Window* Host_GetWindow();
