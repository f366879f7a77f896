// The stage objects' collision tables and their knockable entries' standing bits: the
// tables are built once per stage load from the grid's cells and freed with the stage;
// each knockable entry keeps one standing bit per car, and a single shared view raises
// or lowers the object itself (by 1000.0 in y, out of sight) as the local racer knocks
// it over or it stands again.
#include "render/stage_objects.h"

#include <algorithm>
#include <cstring>

#include "core/cleanup.h"
#include "core/session.h"
#include "host/log.h"
#include "host/util.h"
#include "render/render.h"

namespace {

// Builds per-cell lists of collision entries for the stage's objects, one entry per mesh shape,
// and keeps track of which knockable ones stand for which car. StageObjects_BuildTables counts the
// shapes, allocates the blocks in gsTables, fills them and publishes a view through
// Stage_SetObjectTables. The Stage_ functions work on that view, which borrows the blocks, so the
// view is withdrawn before they are freed. Standing bits belong to the cars, while an object's
// height and visibility are shared, so with two local racers Stage_ShowObjectsForPlayer has to set
// them for each player's view.
struct ObjectTableBlocks {
  StageObjectEntry*** fixedLists;      // per cell, null for none
  StageObjectEntry*** knockableLists;  // per cell
  int32_t* fixedCounts;
  int32_t* knockableCounts;
  StageObjectEntry* fixed;
  StageObjectEntry* knockable;
  StageObjectEntry** fixedPointers;  // one per fixed entry, in list order
  StageObjectEntry** knockablePointers;
  StageObjectCollision* collisions;
  int16_t* boxes;
  int32_t fixedCount, knockableCount, collisionCount, boxCount;
};
// Owns every block; the view in gsObjectTables only points into them.
ObjectTableBlocks gsTables{};

struct ObjectSlot {
  const StageObject* object;
  int32_t firstCollision;
};

// Either of the two flag bits is enough.
bool IsKnockable(const StageObject* o) { return (o->flags & (0x1000u | 0x2000000u)) != 0; }
int ShapeCount(const StageObject* o) { return o && o->mesh ? o->mesh->volumeCount : 0; }

// Null means either a count of zero or a failed allocation, so the caller has to compare the
// result with the count it asked for.
template <typename T>
T* Zeroed(int64_t count) {
  if (count <= 0) return nullptr;
  void* p = Util_Alloc(sizeof(T) * static_cast<uint64_t>(count));
  if (p) std::memset(p, 0, sizeof(T) * static_cast<size_t>(count));
  return static_cast<T*>(p);
}

FxVector Corner(int32_t x, int32_t y, int32_t z) { return FxVector{x, y, z}; }
int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

// Radius and footprint of one box shape in the object's frame.
void ReduceBox(const MeshVolume* shape, const StageObject* object, StageObjectCollision* record) {
  FxMatrix combined;
  Math_MulMatrix(&combined, reinterpret_cast<const FxMatrix*>(shape->placement),
                 reinterpret_cast<const FxMatrix*>(object->placement));
  // Width and depth are halved around the origin but height is not: the box stands on y = 0 of its
  // own frame.
  const int32_t w = shape->width / 2, d = shape->depth / 2, h = shape->height;
  const FxVector local[8] = {Corner(w, 0, d),  Corner(w, 0, -d),  Corner(-w, 0, -d),  Corner(-w, 0, d),
                             Corner(w, h, d),  Corner(w, h, -d),  Corner(-w, h, -d),  Corner(-w, h, d)};
  FxVector corners[8];
  for (int i = 0; i < 8; ++i) Math_RotateVector(&corners[i], &local[i], &combined);
  // Corners 0 and 6 are opposite through the box's middle, so half their distance is the radius.
  // Sides of 2.0, 3.0 and 6.0 give squares adding up to 49.0, a diagonal of 7.0 and a radius of
  // about 3.5.
  const FxVector& a = corners[0];
  const FxVector& b = corners[6];
  auto square = [](int32_t v) { return static_cast<uint32_t>((static_cast<int64_t>(v) * v) >> 16); };
  const uint32_t sum = square(b.x - a.x) + square(b.y - a.y) + square(b.z - a.z);
  record->radius = static_cast<int32_t>(Math_TableSqrt(sum) / 2);
  FxVector rows[3];
  Math_GetMatrixRow0(&rows[0], &combined);
  Math_GetMatrixRow1(&rows[1], &combined);
  Math_GetMatrixRow2(&rows[2], &combined);
  Trackside_ComputeFootprint(rows, corners, record);
}

}  // namespace

int StageObjects_FreeTables() {
  // Comes first, so that no query can reach a block that is about to be freed.
  Stage_SetObjectTables(nullptr);
  ObjectTableBlocks& t = gsTables;
  for (void* p : {static_cast<void*>(t.fixedLists), static_cast<void*>(t.knockableLists),
                  static_cast<void*>(t.fixedCounts), static_cast<void*>(t.knockableCounts),
                  static_cast<void*>(t.fixed), static_cast<void*>(t.knockable), static_cast<void*>(t.fixedPointers),
                  static_cast<void*>(t.knockablePointers), static_cast<void*>(t.collisions),
                  static_cast<void*>(t.boxes)}) {
    Util_Free(p);
  }
  // Nulls the pointers, so a later call, from the next build or from the cleanup, does not free
  // the blocks again.
  t = ObjectTableBlocks{};
  return 1;
}

// The records stay owned by the tables, so the pointer is good only until the next build or free.
// They follow the object range given to the build, not the cells.
const StageObjectCollision* StageObjects_GetCollisions(int* count) {
  if (count) *count = gsTables.collisionCount;
  return gsTables.collisions;
}

// Covers objects first up to but not including end; a negative end means the whole object table.
// It counts in one pass over the cells and fills in a second, and both must skip the same objects,
// or the entries would run past their blocks.
int StageObjects_BuildTables(int first, int end) {
  StageObjects_FreeTables();
  ObjectTableBlocks& t = gsTables;
  first = std::max(0, first);
  end = std::min(end < 0 ? gnStageObjectCount : end, kStageObjectTableSize);

  // The range's objects by address, each with the index of its first collision record.
  const int rangeCount = end > first ? end - first : 0;
  ObjectSlot* slots = Zeroed<ObjectSlot>(rangeCount);
  int32_t records = 0;
  for (int i = 0; i < rangeCount && slots; ++i) {
    // Objects with 2, 0 and 3 shapes get first records 0, 2 and 2, for 5 records in all. This has
    // to be done before the sort, which loses the table order.
    slots[i] = ObjectSlot{gaStageObjects[first + i], records};
    records += ShapeCount(gaStageObjects[first + i]);
  }
  if (slots) {
    // Sorted by address so that findSlot can use a binary search; std::less gives an order even
    // for pointers into unrelated blocks.
    std::sort(slots, slots + rangeCount, [](const ObjectSlot& a, const ObjectSlot& b) {
      return std::less<const StageObject*>()(a.object, b.object);
    });
  }
  auto findSlot = [&](const StageObject* o) -> const ObjectSlot* {
    if (!slots) return nullptr;
    const ObjectSlot* it = std::lower_bound(slots, slots + rangeCount, o, [](const ObjectSlot& s, const StageObject* p) {
      return std::less<const StageObject*>()(s.object, p);
    });
    return it != slots + rangeCount && it->object == o ? it : nullptr;
  };

  const int cells = gnStageCellCount > 0 ? std::min(gnStageCellCount, kStageMaxCells) : 0;
  int32_t fixedShapes = 0, knockableShapes = 0, boxes = 0;
  for (int c = 0; c < cells; ++c) {
    if (!gaStageCells[c]) continue;
    for (const StageObject* o = gaStageCells[c]->objects; o; o = o->next) {
      const int shapes = ShapeCount(o);
      if (shapes == 0 || !findSlot(o)) continue;
      (IsKnockable(o) ? knockableShapes : fixedShapes) += shapes;
      int shape = 0;
      // Stops at the end of the chain or at volumeCount, whichever comes first, as the filling
      // loop does.
      for (const MeshVolume* v = o->mesh->volumes; v && shape < shapes; v = v->next, ++shape) boxes += v->kind == 0;
    }
  }

  t.collisionCount = records;
  t.collisions = Zeroed<StageObjectCollision>(records);
  if (cells > 0) {
    t.fixedLists = Zeroed<StageObjectEntry**>(cells);
    t.knockableLists = Zeroed<StageObjectEntry**>(cells);
    t.fixedCounts = Zeroed<int32_t>(cells);
    t.knockableCounts = Zeroed<int32_t>(cells);
  }
  t.fixed = Zeroed<StageObjectEntry>(fixedShapes);
  t.knockable = Zeroed<StageObjectEntry>(knockableShapes);
  t.fixedPointers = Zeroed<StageObjectEntry*>(fixedShapes);
  t.knockablePointers = Zeroed<StageObjectEntry*>(knockableShapes);
  t.boxes = Zeroed<int16_t>(static_cast<int64_t>(boxes) * kFootprintValues);
  // A null block is acceptable only where its count is zero.
  const bool complete = (records == 0 || t.collisions) && (cells == 0 || (t.fixedLists && t.knockableLists &&
                                                                          t.fixedCounts && t.knockableCounts)) &&
                        (fixedShapes == 0 || (t.fixed && t.fixedPointers)) &&
                        (knockableShapes == 0 || (t.knockable && t.knockablePointers)) && (boxes == 0 || t.boxes);
  if (!complete) {
    Util_Free(slots);
    StageObjects_FreeTables();
    Log_Print("render: no memory for the stage's object tables");
    return 0;
  }
  // Registered only when all the blocks exist; the failure path above has already freed what it
  // got.
  Cleanup_Push(StageObjects_FreeTables);

  const bool twoRacers = Session_GetLocalRacerCount() == 2;
  int32_t nextFixed = 0, nextKnockable = 0, nextBox = 0;
  for (int c = 0; c < cells; ++c) {
    if (!gaStageCells[c]) continue;
    for (StageObject* o = gaStageCells[c]->objects; o; o = o->next) {
      // Placed before the skip below, so it also reaches objects with a mesh that get no entry,
      // such as those outside the range.
      if (twoRacers && o->mesh && (o->flags & 0x8000u) == 0) o->visible = 0;
      const ObjectSlot* slot = findSlot(o);
      if (ShapeCount(o) == 0 || !slot) continue;
      const bool knockable = IsKnockable(o);
      StageObjectEntry*** lists = knockable ? t.knockableLists : t.fixedLists;
      int32_t* counts = knockable ? t.knockableCounts : t.fixedCounts;
      StageObjectEntry* entries = knockable ? t.knockable : t.fixed;
      StageObjectEntry** pointers = knockable ? t.knockablePointers : t.fixedPointers;
      // A reference, so that the loop below advances the right counter; fixed and knockable
      // entries are numbered separately.
      int32_t& next = knockable ? nextKnockable : nextFixed;
      // A cell's list is contiguous: it starts at the first entry its first object takes.
      if (!lists[c]) lists[c] = pointers + next;
      int32_t record = slot->firstCollision;
      int shape = 0;
      for (const MeshVolume* v = o->mesh->volumes; v && shape < ShapeCount(o) && record < records;
           v = v->next, ++record, ++shape) {
        // An object with three shapes takes three entries in a row, all pointing to the same
        // object but each to its own collision record.
        StageObjectEntry& e = entries[next];
        e.object = o;
        e.collision = &t.collisions[record];
        // All eight bits set: a knockable object starts out standing for every car.
        e.standing = knockable ? 255 : 0;
        e.shown = knockable ? 1 : 0;
        pointers[next++] = &e;
        ++counts[c];
        StageObjectCollision& r = t.collisions[record];
        if (v->kind == 0) {
          // The box must be assigned before ReduceBox, since Trackside_ComputeFootprint returns at
          // once without one. Each box takes the next kFootprintValues numbers of the shared
          // block.
          r.box = t.boxes + static_cast<int64_t>(nextBox++) * kFootprintValues;
          ReduceBox(v, o, &r);
        } else {
          // Other shapes take their width as the radius, and the null box tells readers that there
          // is no footprint.
          r.radius = v->width;
          r.box = nullptr;
        }
      }
    }
  }
  Util_Free(slots);
  t.fixedCount = fixedShapes;
  t.knockableCount = knockableShapes;

  const StageObjectTables published{t.fixedLists, t.fixedCounts, t.knockableLists, t.knockableCounts,
                                    cells,        t.knockable,  knockableShapes};
  // The struct is copied, so the local may go out of scope; the arrays it points to stay in
  // gsTables.
  Stage_SetObjectTables(&published);
  return 1;
}

// ---- Footprints ----

void Trackside_ComputeFootprint(const FxVector rows[3], const FxVector corners[8], StageObjectCollision* record) {
  if (!rows || !corners || !record || !record->box) return;
  constexpr int32_t kNearVertical = 64881;
  // A first row that points nearly straight up, with y at about 0.99 or more, has almost no length
  // left once flattened, so the second row gives the heading instead.
  const FxVector& heading = Abs(rows[0].y) < kNearVertical ? rows[0] : rows[1];
  FxVector flat{heading.x, 0, heading.z};
  FxVector unit;
  Math_NormalizeVector(&unit, &flat);
  const int32_t hx = unit.x, hz = unit.z;
  int32_t halfWidth = 0, halfLength = 0, top = 0, bottom = 0;
  for (int i = 0; i < 8; ++i) {
    const FxVector& c = corners[i];
    // Turns the corner into the heading's frame: for a heading of (0, 1), across is x and along is
    // z.
    const int32_t across = Math_FxSub(Math_FxMul(hz, c.x), Math_FxMul(hx, c.z));
    const int32_t along = Math_FxAdd(Math_FxMul(hx, c.x), Math_FxMul(hz, c.z));
    // The maxima start at 0 and only the positive side is measured, so the footprint is taken as
    // symmetric about the origin.
    if (across > halfWidth) halfWidth = across;
    if (along > halfLength) halfLength = along;
    if (c.y > top) top = c.y;
    if (c.y < bottom) bottom = c.y;
  }
  // Readers of the box depend on this order.
  const int32_t values[kFootprintValues] = {hx, hz, top, bottom, halfLength, halfWidth};
  // Drops 9 of the 16 fraction bits, so 1.0 is stored as 128. A size has to stay below 256.0 to
  // fit in 16 bits.
  for (int i = 0; i < kFootprintValues; ++i) record->box[i] = static_cast<int16_t>(values[i] >> 9);
}

// ---- Standing bits ----

namespace {

constexpr int32_t kLowered = 1000 << 16;

// A copy of the published struct; its arrays belong to whoever published it.
StageObjectTables gsObjectTables;
bool gbObjectTablesSet = false;

// Only entries in the knockable array carry standing bits, so a fixed entry fails here, as does
// any entry while no tables are set.
bool InArray(const StageObjectEntry* entry) {
  if (!gbObjectTablesSet || !entry || !gsObjectTables.knockable) return false;
  const StageObjectEntry* first = gsObjectTables.knockable;
  return entry >= first && entry < first + gsObjectTables.knockableCount;
}

// The bits are kept in a uint8_t, so kStageObjectCars must not exceed eight.
bool ValidCar(int car) { return car >= 0 && car < kStageObjectCars; }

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
  // Added as unsigned so that an extreme height wraps instead of overflowing; a negative dy works
  // the same way.
  object->position[1] = static_cast<int32_t>(static_cast<uint32_t>(object->position[1]) + static_cast<uint32_t>(dy));
  object->visible = visible;
}

}  // namespace

// Passing null withdraws the tables, after which the queries report nothing.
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

// With standing at 0xFD, car 1 gets 0 and the others 1. An entry without bits or an invalid car
// also reads as 0, not standing.
int Stage_IsObjectStandingForCar(const StageObjectEntry* entry, int car) {
  return InArray(entry) && ValidCar(car) ? (entry->standing >> car) & 1 : 0;
}

// Changes the bit alone; moving the object to match is left to Stage_StandObjectForCar or
// Stage_ShowObjectsForPlayer.
void Stage_SetObjectStandingBit(StageObjectEntry* entry, int car, int on) {
  if (!InArray(entry) || !ValidCar(car)) return;
  const uint8_t bit = static_cast<uint8_t>(1u << car);
  entry->standing = static_cast<uint8_t>(on ? entry->standing | bit : entry->standing & ~bit);
}

void Stage_StandObjectForCar(StageObjectEntry* entry, int car, int ghost) {
  if (!entry || !ValidCar(car)) return;
  if (InArray(entry)) {
    // Returning here keeps an object that already stands from being raised a second time.
    if (Stage_IsObjectStandingForCar(entry, car)) return;
    Stage_SetObjectStandingBit(entry, car, 1);
  }
  // A ghost's bit is set without touching the object. With two local racers the move is left to
  // Stage_ShowObjectsForPlayer, as the height then depends on whose view it is.
  if (!ghost && Session_GetLocalRacerCount() == 1) Move(entry->object, kLowered, 255);
}

// Gives the place where the object stands, undoing the lowering: one now at y = -988.0 is reported
// at 12.0. Meant for knockable entries, since with one racer a fixed entry reads as not standing
// and would come out 1000.0 too high.
void Stage_GetObjectStandingPosition(FxVector* out, const StageObjectEntry* entry) {
  *out = FxVector{0, 0, 0};
  if (!entry || !entry->object) return;
  const StageObject* o = entry->object;
  *out = FxVector{o->position[0], o->position[1], o->position[2]};
  const bool twoRacers = (Session_GetLocalRacerCount() & 2) != 0;
  // With two racers, shown tells where the object is at the moment; with one, car 0's bit does.
  const bool lowered = twoRacers ? entry->shown == 0 : !Stage_IsObjectStandingForCar(entry, 0);
  if (lowered) out->y = static_cast<int32_t>(static_cast<uint32_t>(out->y) + static_cast<uint32_t>(kLowered));
}

// Must run before each player's view is used, since both views share the same objects. It moves
// only entries whose shown differs from the player's bit, so a repeated call for the same player
// changes nothing. The player is used as the car index; one out of range reads as not standing and
// lowers everything.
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

// Returns the whole array across all cells, still owned by the tables. Either pointer may be null,
// and with no tables the result is null and 0.
void Stage_GetKnockableEntries(StageObjectEntry** first, int* count) {
  if (first) *first = gbObjectTablesSet ? gsObjectTables.knockable : nullptr;
  if (count) *count = gbObjectTablesSet && gsObjectTables.knockable ? gsObjectTables.knockableCount : 0;
}
