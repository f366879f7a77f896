// Inside the dashboard: the per-player gauges the step keeps and the draw reads, the
// shared style and layout values, and the pure pieces of the drawing that the tests
// check against worked values.
#pragma once

#include <cstdint>

#include "render/draw2d.h"

struct TextureSurface;

inline constexpr int kDashPlayers = 2;
inline constexpr int kDashStripSteps = 28;
inline constexpr int32_t kDashAspect = 87379;  // 4/3: the needle's vertical lengths

struct DashPlayerState {
  int32_t speed;              // 16.16, absolute, in the chosen unit
  int32_t rev;                // 16.16 share of the car's maximum engine speed
  int32_t previousRev;
  int32_t drawnRev;           // between the last two steps, for the frame
  int32_t gearIndex;          // 0 "R", 1 "N", 2-7 "1"-"6"
  int32_t stationarySteps;    // up to 6
  int32_t indicator;          // y of the analogue gear indicator, -1 unset
  int32_t previousIndicator;
  int32_t flash;              // steps left of the gear-change flash
  int32_t lastGearIndex;
};

enum DashTexture { kDashMph, kDashKph, kDashStrip, kDashDial, kDashTextureCount };

struct DashShared {
  int32_t style[4];  // per human player: 1 digital, 0 analogue
  int32_t compact;   // two players share the screen
  int32_t layout1024;
  const uint16_t* strip;  // lit widths of the layout
  TextureSurface* textures[kDashTextureCount];
  Draw2DRect unlitSource, litSource;
  int32_t dialSize;
  int32_t lastWidth, lastHeight;  // seen by the analogue draw
  int32_t aspect;
};

extern DashPlayerState gaDashPlayers[kDashPlayers];
extern DashShared gsDash;
extern const uint16_t kDashStrip640[kDashStripSteps];
extern const uint16_t kDashStrip1024[kDashStripSteps];

// Lit width in pixels of the digital strip for a drawn rev (16.16).
int32_t Dash_StripLitWidth(int32_t drawnRev, const uint16_t* table);
// The needle angle (4096 steps a turn) for a drawn rev.
int32_t Dash_NeedleAngle(int32_t drawnRev);
// The needle's five points in 16.16 pixels (P0..P4: tail sides, middle sides, tip) for
// lengths in 16.16 units scaled by scaleX pixels across and scaleY x aspect down.
void Dash_NeedlePoints(const int32_t pivot[2], int32_t base, int32_t middle, int32_t tail, int32_t middleLength,
                       int32_t tip, int32_t angle, int32_t scaleX, int32_t scaleY, int32_t aspect,
                       int32_t out[5][2]);
// The analogue gear indicator's colour (RGBA) for a gear index and the flash steps left.
uint32_t Dash_IndicatorColour(int32_t gearIndex, int32_t flash);
// The letter of a gear index ("RN123456"); an index outside them reads as neutral.
char Dash_GearLetter(int32_t index);
// "%03d" of a speed (a negative one reads 000) into at least 11 bytes; returns the end.
char* Dash_FormatSpeed(char* at, int32_t value);
// The layout's values (strip table and rectangles, dial size) for the 640 or 1024 art.
void Dash_SetLayout(int layout1024);
