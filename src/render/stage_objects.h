// The stage objects' collision tables: per stage cell one list of fixed and one of
// knockable objects, an entry per collision shape, each shape reduced to a radius and,
// for a box, its footprint; and per knockable entry which cars it still stands for.
// Built here once per stage load from the grid's cells, kept here, read by the car's
// collisions and the race's knocked objects.
#pragma once

#include <cstdint>

#include "core/fxmath.h"

struct StageObject;

inline constexpr int kStageObjectCars = 8;  // standing bits, one per car index

// A shape's quick-reject radius and, for a box, its footprint: heading x and z, top,
// bottom, half length and half width, each a 16.16 value shifted right by 9.
struct StageObjectCollision {
  int32_t radius;  // 16.16
  int16_t* box;    // null for a sphere
};
inline constexpr int kFootprintValues = 6;

// One collision shape of a stage object as the tables list it; an object with several
// shapes has several entries.
struct StageObjectEntry {
  StageObject* object;
  const void* collision;  // the shape's StageObjectCollision
  uint8_t standing;       // knockable entries: bit n = stands for car n; 255 when built
  uint8_t reserved[3];
  int32_t shown;  // knockable entries, two local racers: 1 while raised
};

// Published tables: per stage cell a list of the fixed and one of the knockable objects
// (each list an array of entry pointers), and the array of all knockable entries. The
// arrays stay their maker's; null clears the tables. The builder publishes its own;
// fixtures may publish hand-made ones.
struct StageObjectTables {
  StageObjectEntry* const* const* fixedLists;
  const int32_t* fixedCounts;
  StageObjectEntry* const* const* knockableLists;
  const int32_t* knockableCounts;
  int32_t cellCount;
  StageObjectEntry* knockable;
  int32_t knockableCount;
};
void Stage_SetObjectTables(const StageObjectTables* tables);

// Builds the tables for the stage objects gaStageObjects[first, end) (end < 0: all) that
// the grid's cells hold, publishes them and pushes StageObjects_FreeTables. With two
// local racers, meshed objects not meant for a shared screen are hidden. 0 (logged,
// nothing published) when memory runs out.
int StageObjects_BuildTables(int first, int end);
int StageObjects_FreeTables();  // cleanup callback; 1
const StageObjectCollision* StageObjects_GetCollisions(int* count);

// The footprint of a box from its object's orientation rows and eight corners (16.16,
// relative to the object) into record->box; nothing without a box.
void Trackside_ComputeFootprint(const FxVector rows[3], const FxVector corners[8], StageObjectCollision* record);

// The published knockable array and its length; null and 0 without tables.
void Stage_GetKnockableEntries(StageObjectEntry** first, int* count);
// The cell's list and its length; null with count 0 without tables, outside the cells
// or for a cell without a list.
StageObjectEntry* const* Stage_GetCellFixedObjects(int cell, int* count);
StageObjectEntry* const* Stage_GetCellKnockableObjects(int cell, int* count);
// An entry outside the knockable array reads 0 and takes no bits.
int Stage_IsObjectStandingForCar(const StageObjectEntry* entry, int car);
void Stage_SetObjectStandingBit(StageObjectEntry* entry, int car, int on);
// Sets the car's bit; with one local racer a car that is not a ghost also raises the
// object by 1000.0 and shows it.
void Stage_StandObjectForCar(StageObjectEntry* entry, int car, int ghost);
// The object's position, 1000.0 higher while it is lowered for the shared view.
void Stage_GetObjectStandingPosition(FxVector* out, const StageObjectEntry* entry);
// Two local racers: raises what stands for the player and lowers what lies.
void Stage_ShowObjectsForPlayer(int player);

// ---- Checks of the stage's model files, before the stage loads ----
// Whether Model_LoadContainer could build the image (under a parent or as a root), the
// room in the scene's tables aside; a refusal is logged "model: ...". An image already
// built passes.
bool Model_CheckContainer(const uint8_t* image, uint32_t size, bool withParent);
// Whether Shadow_InitStage would take the ".tre" file; a refusal is logged as there.
bool Shadow_CheckStageFile(const uint8_t* file, uint32_t size, const char* name);
