// Shared by the stage-shadow files and their tests; not for other subsystems.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/render.h"

// One shadow-casting object of a group: where it stands, the footprint its shadow
// image covers and how its image stretches.
struct ShadowCaster {
  int32_t x, z;              // the casting stage object, 16.16
  int32_t footX, footZ;      // footprint centre
  int32_t halfN, halfU;      // half extents along the plane normal and across
  int32_t uScaleAdd, vScaleAdd;  // the image factors are 1 + these
  int32_t intensity;         // 1.0 unless a car light fades the ground shadow
  int32_t reserved36;
  int32_t vertexCount;       // this caster's run in the group's ground mesh
  int32_t reserved44;
  StageObject* object;       // null when no object stands there
};
static_assert(sizeof(void*) != 8 || sizeof(ShadowCaster) == 56);

struct ShadowGroupMesh {
  int32_t faceCount, vertexCount;
  MeshVertex* vertices;
  MeshFace* faces;
  int32_t* shades;  // 16.16 per vertex
};
static_assert(sizeof(void*) != 8 || sizeof(ShadowGroupMesh) == 32);

struct ShadowGroup {
  uint16_t cell;  // 0xFFFF: no cell has the group's centre
  uint16_t casterCount;
  int32_t centreX, centreZ;
  uint8_t kept[4];
  ShadowCaster* casters;
  ShadowGroupMesh* mesh;
};
static_assert(sizeof(void*) != 8 || sizeof(ShadowGroup) == 32);

constexpr int kShadowMaxGroups = 4096;
constexpr int kShadowMaxGroupVertices = 65535;  // faces index them with 16 bits
constexpr int kShadowMaxGroupFaces = 65535;

struct ShadowStage {
  int32_t loaded;  // a shadow file is built
  float light[3], normal[3], up[3], across[3];
  int32_t normalXZ[2], acrossXZ[2];  // 16.16, for the footprint test
  int32_t groupCount;
  ShadowGroup* groups;
  Mesh** groupMeshes;  // the "SHAD%d" mesh built for each group, or null
  int32_t cellCount;
  Mesh** cellMeshes;
  int16_t* cellGroups;  // -1 for none
  int32_t* cellReach;   // set while a car light reaches the cell
  uint8_t* block;       // groups, headers, casters and the decoded arrays
  const uint8_t* effects;
};
extern ShadowStage gsShadowStage;

// A group's first caster whose object stands within 654 (16.16) of it, else null.
StageObject* Shadow_FindCasterObject(int32_t x, int32_t z);
// The meshes a registered node receives shadows on, in part order; the part count, or -1
// when the node is not registered.
int Shadow_GetReceiverParts(const SceneNode* node, Mesh** meshes, int capacity);
