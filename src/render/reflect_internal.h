// State shared by the reflection passes and the cube-map render.
#pragma once

#include <cstdint>

#include "render/render.h"

constexpr int kReflectSetEntries = 20;

struct ReflectState {
  int32_t environmentSize;  // side of the cube maps
  int32_t environmentSlot;  // texture slot of the static environment texture, -1 for none
  int32_t setTable[kReflectSetEntries];  // environment set per entry, -1 for none
  int32_t secondStage;      // 0: the reflection passes leave stage 1 alone
};
extern ReflectState gsReflect;

// The set picked through the table by the mesh's bits 15-17; null for none.
EnvironmentSet* Reflect_GetMeshSet(const Mesh* mesh);
void Reflect_CreateCube(EnvironmentSet* set);
