// Shared by the damage files of the car simulation: the per-vertex dent entries, the
// stored dent and damage rows, the current impact, the hinged parts and body panels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "car/car_stages.h"

struct Mesh;
struct SceneNode;

// ---- Per-vertex deformation entries ----
struct DentVertex {
  int32_t restPosition[3];  // 16.16
  int32_t restNormal[3];
  int8_t crumple[3];  // unit direction x 128
  int8_t limit[3];    // largest move per axis in 64-raw steps; the sign is the one direction allowed
  uint8_t reserved30[2];
};
static_assert(sizeof(DentVertex) == 32);

// ---- Stored rows (little-endian, read and written field by field) ----
inline constexpr int kDentSlots = 20;
inline constexpr size_t kDentSize = 13;
inline constexpr size_t kDentListSize = 262;
inline constexpr size_t kDamageBlockSize = 64;
inline constexpr size_t kDamageRowSize = 328;
inline constexpr size_t kDamageRowBlockOffset = 264;
inline constexpr uint8_t kDentEnd = 255;

struct Dent {
  uint8_t strength;
  uint8_t kind;    // 0 planar, 1 round object, 2 corner
  uint8_t radius;  // kind 1 only
  int8_t direction[3];
  int8_t up[3];
  int8_t centre[3];
  uint8_t next;  // kDentEnd ends the list
};
static_assert(sizeof(Dent) == kDentSize);

struct DentList {
  Dent dents[kDentSlots];
  uint8_t count;
  uint8_t first;
};
static_assert(sizeof(DentList) == kDentListSize);

struct DamageBlock {
  uint8_t value[kDamageComponents];
  uint8_t spare[2];
  int32_t detached[4];
  int32_t panelLost[3];
};
static_assert(sizeof(DamageBlock) == kDamageBlockSize);

struct CarDamageMemo {
  DentList applyDents;  // what a restore rebuilds
  DentList liveDents;   // collected this stage
  DamageBlock applyBlock;
  DamageBlock liveBlock;
  int32_t frozen;  // no dent is recorded once set
};

void DentList_Clear(DentList* list);
void DentList_Read(DentList* list, const uint8_t bytes[kDentListSize]);
void DentList_Write(const DentList* list, uint8_t bytes[kDentListSize]);
void DamageBlock_Read(DamageBlock* block, const uint8_t bytes[kDamageBlockSize]);
void DamageBlock_Write(const DamageBlock* block, uint8_t bytes[kDamageBlockSize]);
// 0 and 255 map to 0 and 1.0.
uint8_t Damage_EncodeUnit(int32_t value);
int32_t Damage_DecodeUnit(uint8_t byte);

CarDamageMemo* Damage_GetMemo(int slot);  // null outside the car slots
int Damage_IsEnabled(int slot);

// ---- The current impact ----
struct CurrentImpact {
  CarState* car;
  int32_t strength;  // 0 to 1.0
  int32_t kind;
  int32_t radius;  // kind 1
  FxVector direction, up, centre;  // car frame
  int32_t r0, r1, r2;
};
extern CurrentImpact gsImpact;

void Dent_Record();
void Dent_Decode(const Dent* dent);

// ---- Deformation ----
extern FxVector gaBodyBox[12];
void Damage_BuildVertexInfo(int slot, CarDamage* damage);
void Dent_BuildBodyBox(const CarState* car, const CarDamage* damage);
void Dent_DeformPlanar();
void Dent_DeformCylinder();
void Dent_ClampVertex(FxVector* position, int part, int vertex, const CarDamage* damage);
// The part's node id, or 0 for a part without a node.
int Damage_PartNodeId(const CarDamage* damage, int part);
void Damage_FreeVertexInfo(int slot);
int Damage_HasVertexInfo(int slot);
int32_t Damage_FloatToFx(float f);
float Damage_FxToFloat(int32_t raw);

// ---- Hinged parts and panels ----
inline constexpr int kHingedTypes = 4;
inline constexpr int kBodyPanels = 3;
inline constexpr uint8_t kHingedNodeIds[kHingedTypes] = {9, 10, 12, 13};

struct BodyPart {
  SceneNode* node;  // none while not simulated
  FxMatrix current;
  FxMatrix previous;
  FxMatrix drawn;
  FxMatrix attached;
  FxVector halfExtent, hinge, centre, velocity, offset, spin;
  uint8_t flags;  // bit 0 simulated, 1 swinging, 2 flying off, 3 moving; bits 4-7 the type
  int16_t angle;  // 4096 per turn
  int32_t radius;
  int32_t inverseInertia[3];
  FxVector axes[3];
};

struct BodyPanel {
  FxVector lean, previousLean, drawnLean, groundEnd;
  int32_t swingX, swingZ;
  int32_t lost;
};

// A car's panel geometry from its information file's body section.
struct BodyPanelGeometry {
  FxVector limitPlane;
  int32_t count;
  FxVector anchor[kBodyPanels];
  FxVector normal[kBodyPanels];
  int32_t length[kBodyPanels];
  uint8_t colour[kBodyPanels][4];
};

// Every car's parts and panels back to none (race set-up).
void BodyPart_ClearAll();
void BodyPanel_ClearAll();
BodyPart* BodyPart_Get(int slot, int type);
BodyPanel* BodyPanel_Get(int slot, int panel);
FxVector BodyPanel_LimitPlane(int slot);  // of hinged part type 3
void BodyPart_ResetPoses(CarState* car);
void BodyPart_Setup(CarState* car, int type);
void BodyPart_Release(BodyPart* part, const FxVector* drive, const CarState* car);
void Damage_DetachPart(CarState* car, int type);
void BodyPanel_SetLost(int slot, int panel, int32_t lost);
extern FxVector gsAirFlow;
void BodyPanel_UpdateAirFlow(const FxVector* wind);
void BodyPanel_Step(int panel);
void BodyPanel_DropToGround(int panel);
