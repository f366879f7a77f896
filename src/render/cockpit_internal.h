// The in-car view's per-view cockpit state, shared by the cockpit code and its tests.
#pragma once

#include <cstdint>

#include "core/fxmath.h"
#include "host/archive.h"
#include "render/render.h"

struct TextureSurface;

// The cockpit parameters of a car's information file, read field by field.
struct CockpitParams {
  int16_t wiper1Angles[3];
  int16_t wiper1Limit;
  FxVector eyeOffset;
  int16_t headAngle;
  int16_t wheelAngles[3];
  int16_t wiper2Angles[3];
  int16_t wiper2Limit;
};
constexpr uint32_t kCockpitParamsSize = 46;
// Zeros when the section is missing.
CockpitParams InCar_ReadParams(const uint8_t* section);

struct CockpitView {
  int32_t hasCockpit;
  uint8_t* cockpitFile;
  const Mesh* firstMesh;  // names the built container when the file goes
  SceneNode* cockpitRoot;
  SceneNode* eyeNode;
  SceneNode* wheelNode;
  SceneNode* handNode;
  SceneNode* leverNode;
  SceneNode* wiperNode1;
  SceneNode* wiperNode2;
  SceneNode* handPivot;
  CockpitParams params;
  int32_t mirrored;
  FxVector restEye;
  int16_t headRoll, headAngle, headPitch;
  FxVector headShift;
  FxVector eyeOffset;
  int32_t refresh;
  int32_t handState;  // 1 idle, 2 reaching, 3 at the lever, 4 returning
  uint8_t handGear;
  uint8_t handCounter;
  int32_t wiperState;  // 0 off, 1 last sweep, 2 slow, 3 fast
  int32_t wiperOutward;
  int16_t wiperAngle, wiperStep;
  TextureSurface* revTexture;
  TextureSurface* digitTexture;
  int16_t revLights[12], revCache[12];
  int16_t digitSegments[7], digitCache[7];
  int32_t carModel;
};

constexpr int kCockpitViews = 2;
extern CockpitView gaCockpitViews[kCockpitViews];
extern Archive gsCockpitArchive;

// The per-step parts of InCar_Update, for one view's car.
int32_t InCar_StepHand(CockpitView* v, int gearTarget, int handbrake);  // the reach, 16.16
void InCar_StepWipers(CockpitView* v, int view);
void InCar_StepDashboard(CockpitView* v, int view, int gear);
void InCar_SetGearDigit(TextureSurface* texture, int gear, int view);
