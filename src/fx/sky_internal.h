// State the sky's files share: the four models and the numbers that place them, and the
// environment mesh table their colours are written into.
#pragma once

#include <cstdint>

#include "core/fxmath.h"
#include "host/archive.h"

struct Mesh;
struct SceneNode;

struct SkyModels {
  SceneNode* sky;  // dome; children: sun disc, lightning part, second disc
  SceneNode* ground;
  SceneNode* cloud;
  SceneNode* topCloud;
  Archive cloudArchive;
  uint8_t* image[2];      // own copies of the sky and ground entries, which their models live in
  Mesh* rootMesh[4];      // a mesh of each model's container, to release the container by
  int32_t skyOffset, groundOffset, cloudOffset;  // 16.16, added to the camera height
  int32_t verticalScale;                         // 16.16
  FxVector sunPoint;                             // dome vertex 104 in the sky model's frame
};
extern SkyModels gsSkyModels;

enum SkyMeshSlot { kSkyDome, kSkyGround, kSkyCloud, kSkyTopCloud, kSkyLightning, kSkySunDisc, kSkySecondDisc, kSkySlots };
enum SkyChanged { kChangedDome, kChangedGround, kChangedSunDisc, kChangedClouds, kChangedSecondDisc, kChangedLightning };

inline constexpr int kDomeHeightLimit = 4096;  // dome vertices whose set-up height is kept

struct SkyMeshTable {
  Mesh* mesh[kSkySlots];
  int16_t count[kSkySlots];
  SceneNode* sunDiscNode;
  SceneNode* secondDiscNode;
  int32_t domeHeight[kDomeHeightLimit];
  int32_t domeLowest, domeScale;  // 16.16; scale = 2^32 / (highest - lowest)
  FxVector groundReference;        // ground vertex 50
  int32_t groundThreshold;
  FxVector lightningSpot;
  FxVector sunDirection;
  uint8_t groundFog, skyFog;
  int32_t changed[6];
};
extern SkyMeshTable gsSkyMeshes;

// A float coordinate as 16.16, rounded; 0 when out of range.
int32_t Sky_ToFixed(float v);
