// Shared by the car drawing files (poses, per-view placement, shadows, wheel tracks)
// and their tests; not for other subsystems.
#pragma once

#include <cstdint>

#include "core/fxmath.h"
#include "render/render.h"

constexpr int kCarPoseCars = kRenderPoseCars;

struct CarWheelPose {
  FxVector position;  // car coordinates
  int32_t tilt, steer, spin;  // degrees 16.16
};
static_assert(sizeof(CarWheelPose) == 24);

struct CarRenderPose {
  FxMatrix bodyMatrix;
  FxMatrix drawnBodyMatrix;
  CarWheelPose wheels[4];
  FxVector groundNormal;
  int32_t groundHeights[4];
};
static_assert(sizeof(CarRenderPose) == 252);

extern CarRenderPose gaCarPosePrevious[kCarPoseCars];
extern CarRenderPose gaCarPoseCurrent[kCarPoseCars];
extern CarRenderPose gaCarPoseDrawn[kCarPoseCars];
extern FxMatrix gaCarWheelMatrices[kCarPoseCars][4];
extern int32_t gaCarPoseSnap[kCarPoseCars];
extern FxVector gaCarBoxCorners[kCarPoseCars][8];

// The ride lift of a class with a model of the given type (16.16, before the up row).
int32_t Render_CarRideOffset(int carClass, int modelType);
// The eight corners of an oriented box: the four -y corners (+x,+z), (+x,-z), (-x,+z),
// (-x,-z), then the four +y corners in the same order.
void Render_BoxCorners(FxVector out[8], const FxVector* centre, const FxMatrix* m, const int32_t halfExtents[3]);
// One wheel's drawn matrix from its drawn pose (no narrowing).
void Render_BuildWheelMatrix(FxMatrix* out, const CarWheelPose* wheel, int wheelIndex);

// ---- Car shadows ----
struct CarShadow {
  FxVector wheelQuads[4][4];
  FxVector points[26];
  int32_t pointGroundY[18];
  int32_t wheelGroundY[4];
  int32_t strength;
  int32_t wheelStrength[4];
  int16_t wheelTriangles[4];
  int16_t pointTriangles[18];
  int16_t startCorner;
  int16_t pointCount;
  int32_t boxShadow;
  int32_t wheelShadows;
  int32_t extraFirst;
  int32_t recordsForward;
};

struct ShadowLight {
  int32_t dirX, dirZ;  // unit, horizontal
  int32_t stretch;
};
extern ShadowLight gsShadowLight;
extern CarShadow* gpCarShadows;
extern int32_t gnCarShadowCount;

// The race's shadow records (zeroed); false when no memory. Freed by Shadow_FreeCars.
bool Shadow_AllocCars(int count);
int Shadow_FreeCars();
// A slot's outline from section 1 of an information file (null: none).
void Shadow_SetDefinition(int slot, const uint8_t* section);
