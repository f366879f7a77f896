// The stage's knockable objects per car: each knockable entry keeps one standing bit
// per car, and a single shared view raises or lowers the object itself (by 1000.0 in
// y, out of sight) as the local racer knocks it over or it stands again.
#include "car/car.h"
#include "car/car_records.h"
#include "core/session.h"
#include "race/route.h"
#include "render/render.h"

namespace {

constexpr int32_t kLowered = 1000 << 16;

StageObjectTables gsObjectTables;
bool gbObjectTablesSet = false;

bool InArray(const StageObjectEntry* entry) {
  if (!gbObjectTablesSet || !entry || !gsObjectTables.knockable) return false;
  const StageObjectEntry* first = gsObjectTables.knockable;
  return entry >= first && entry < first + gsObjectTables.knockableCount;
}

bool ValidCar(int car) { return car >= 0 && car < kRouteCars; }

StageObjectEntry* const* CellList(StageObjectEntry* const* const* lists, const int32_t* counts, int cell, int* count) {
  *count = 0;
  if (!gbObjectTablesSet || !lists || !counts || cell < 0 || cell >= gsObjectTables.cellCount || !lists[cell]) {
    return nullptr;
  }
  *count = counts[cell];
  return lists[cell];
}

void Move(StageObject* object, int32_t dy, uint8_t visible) {
  if (!object) return;
  object->position[1] = static_cast<int32_t>(static_cast<uint32_t>(object->position[1]) + static_cast<uint32_t>(dy));
  object->visible = visible;
}

bool IsGhost(int car) { return car < Car_GetStateCount() && Car_Get(car)->isGhost != 0; }

}  // namespace

void Stage_SetObjectTables(const StageObjectTables* tables) {
  gsObjectTables = tables ? *tables : StageObjectTables{};
  gbObjectTablesSet = tables != nullptr;
}

StageObjectEntry* const* Stage_GetCellFixedObjects(int cell, int* count) {
  return CellList(gsObjectTables.fixedLists, gsObjectTables.fixedCounts, cell, count);
}

StageObjectEntry* const* Stage_GetCellKnockableObjects(int cell, int* count) {
  return CellList(gsObjectTables.knockableLists, gsObjectTables.knockableCounts, cell, count);
}

int Stage_IsObjectStandingForCar(const StageObjectEntry* entry, int car) {
  return InArray(entry) && ValidCar(car) ? (entry->standing >> car) & 1 : 0;
}

void Stage_SetObjectStandingBit(StageObjectEntry* entry, int car, int on) {
  if (!InArray(entry) || !ValidCar(car)) return;
  const uint8_t bit = static_cast<uint8_t>(1u << car);
  entry->standing = static_cast<uint8_t>(on ? entry->standing | bit : entry->standing & ~bit);
}

void Stage_StandObjectForCar(StageObjectEntry* entry, int car) {
  if (!entry || !ValidCar(car)) return;
  if (InArray(entry)) {
    if (Stage_IsObjectStandingForCar(entry, car)) return;
    Stage_SetObjectStandingBit(entry, car, 1);
  }
  if (!IsGhost(car) && Session_GetLocalRacerCount() == 1) Move(entry->object, kLowered, 255);
}

void Stage_StandAllObjects() {
  if (!gbObjectTablesSet || !gsObjectTables.knockable) return;
  const int cars = Car_GetActiveCount();
  for (int car = 0; car < cars && car < kRouteCars; ++car) {
    for (int i = 0; i < gsObjectTables.knockableCount; ++i) Stage_StandObjectForCar(&gsObjectTables.knockable[i], car);
  }
}

void Stage_GetObjectStandingPosition(FxVector* out, const StageObjectEntry* entry) {
  *out = FxVector{0, 0, 0};
  if (!entry || !entry->object) return;
  const StageObject* o = entry->object;
  *out = FxVector{o->position[0], o->position[1], o->position[2]};
  const bool twoRacers = (Session_GetLocalRacerCount() & 2) != 0;
  const bool lowered = twoRacers ? entry->shown == 0 : !Stage_IsObjectStandingForCar(entry, 0);
  if (lowered) out->y = static_cast<int32_t>(static_cast<uint32_t>(out->y) + static_cast<uint32_t>(kLowered));
}

void Stage_ShowObjectsForPlayer(int player) {
  if ((Session_GetLocalRacerCount() & 2) == 0 || !gbObjectTablesSet || !gsObjectTables.knockable) return;
  for (int i = 0; i < gsObjectTables.knockableCount; ++i) {
    StageObjectEntry& e = gsObjectTables.knockable[i];
    const bool stands = Stage_IsObjectStandingForCar(&e, player) != 0;
    if (stands && e.shown == 0) {
      Move(e.object, kLowered, 255);
      e.shown = 1;
    } else if (!stands && e.shown == 1) {
      Move(e.object, -kLowered, 0);
      e.shown = 0;
    }
  }
}

void Stage_GetKnockableEntries(StageObjectEntry** first, int* count) {
  if (first) *first = gbObjectTablesSet ? gsObjectTables.knockable : nullptr;
  if (count) *count = gbObjectTablesSet && gsObjectTables.knockable ? gsObjectTables.knockableCount : 0;
}
