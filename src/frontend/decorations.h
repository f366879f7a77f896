// The front end's decorations: the waving flag and the main menu's letter ring and comets.
#pragma once

#include <cstdint>

inline constexpr int kFlagColumns = 18, kFlagRows = 12, kFlagCells = kFlagColumns * kFlagRows;
inline constexpr int kFlagPictureCount = 11;  // 0-7 the rallies in rally order, 8-10 for the languages
extern const uint8_t gaFlagPalette[16][4];    // R, G, B, A
const uint8_t* FrontEnd_GetFlagPicture(int picture);  // 216 palette indices, row by row; null outside 0-10

struct FxPoint {
  int32_t x, y;  // 16.16
};
// The 16.16 sine of a circular wave of the given 16.16 wavelength around centre at (x, y).
int32_t FrontEnd_RippleSine(FxPoint centre, int32_t x, int32_t y, uint32_t phase, int32_t wavelength);
// The flag's two wave phases at a game-clock time in hundredths.
void FrontEnd_FlagWavePhases(uint32_t clock, uint32_t phases[2]);
struct FlagCell {
  int32_t shift;     // pixels up and left
  uint8_t rgba[4];
};
// One cell at screen pixel (x, y) of the given palette colour.
FlagCell FrontEnd_FlagCell(int x, int y, uint32_t phase1, uint32_t phase2, const uint8_t colour[4]);
// One frame of the waving flag with its top-left cell at (x0, y0), on layer 1.
void FrontEnd_DrawRippleBackdrop(int32_t x0, int32_t y0, const uint8_t* picture);

inline constexpr int kDecorShapeCount = 9, kDecorPoints = 19, kDecorLetters = 200;
inline constexpr int kDecorComets = 6, kDecorCometTrail = 15, kDecorCometsTrail = 10;
extern const int32_t gaDecorShapes[kDecorShapeCount][kDecorPoints][2];  // 640 by 480 units
extern const int32_t gaDecorAlternate[kDecorPoints][2];

struct MainDecorState {
  int32_t letters[kDecorLetters];  // 16.16 fractions of the curve
  int32_t comet[kDecorCometTrail];  // newest first
  int32_t comets[kDecorComets][kDecorCometsTrail];
  int32_t speeds[kDecorComets];     // 16.16, 0.5 to 1.5
  int32_t morph[kDecorPoints][2];
  const int32_t (*curve)[2];        // a shape, the alternate or the morph buffer
  int target;
  int subShape;  // of the options item, 0-2
  int curveSet;
  uint32_t stepTime;
  int64_t lastStep;  // -1: none since the reset
};
extern MainDecorState gsMainDecor;

// The 16.16 point (640 by 480 units) of a curve of 19 points at 16.16 position a.
void MainDecor_PathPoint(const int32_t (*curve)[2], int32_t a, int32_t out[2]);
int32_t MainDecor_WrapPosition(int32_t position);
int32_t MainDecor_Advance(int32_t speed);  // the distance of this step at speed (16.16 per second)
void MainDecor_Reset();
void MainDecor_Update();
void MainDecor_DrawLetters();
void MainDecor_DrawComet();
void MainDecor_DrawComets();
