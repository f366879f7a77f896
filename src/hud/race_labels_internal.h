// Inside the network race's read-outs: the clocks they count from, the cars' fade
// records and the pure pieces the tests check.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kCarFadeSlots = 8;
struct CarFadeState {
  int32_t applied;  // the opacity last given to the car's models; -1 none yet
  int32_t target;
};
extern CarFadeState gaCarFades[kCarFadeSlots];
extern int32_t gnGhostAlphaApplied;  // the opacity last given to the ghost car; -1 none yet

// "mm:ss" of hundredths; a time past its end reads "00:00".
void Hud_FormatRemainingTime(char* out, size_t size, int32_t hundredths);
// The read-out's time for the game mode, counted from the network stage's start and the
// race's finish countdown; shown 0 nothing, 1 the finish countdown, 2 the
// session's time limit; `now` is the game clock.
int32_t Hud_RemainingTime(uint32_t now, int* shown);
// By E, the height of one world unit at the car in 640 x 480 pixels: the name label's
// alpha (0 up to E = 5, 220 from E = 30), and a network car's opacity (255 at E = 5,
// 0 from E = 50; 128 in camera mode 7).
int Hud_LabelAlpha(float size);
int Hud_CloseCarOpacity(float size, int cameraMode);
// The label of a car: the name, with the proxy text in brackets for a car driven by
// proxy; always cut to fit `size`.
void Hud_FormatCarLabel(char* out, size_t size, const char* name, int proxy, const char* proxyText);
