// The stage objects' collision tables: per stage cell one list of fixed and one of
// knockable objects, an entry per collision shape, each shape reduced to a radius and,
// for a box, its footprint. Built once per stage load, freed with the stage.
#include <algorithm>
#include <cstring>

#include "core/cleanup.h"
#include "core/fxmath.h"
#include "core/session.h"
#include "host/log.h"
#include "host/util.h"
#include "hud/hud.h"
#include "race/route.h"
#include "render/render.h"

namespace {

// Turns the stage's placed objects into the collision tables that are handed to the stage code.
// The build walks the cells twice: the first pass counts shapes and boxes to size the blocks, the
// second fills them with running indices, so both passes have to pick the same objects by the same
// tests. Entries follow the cells' lists, while collision records follow the order of the stage's
// object array, and the address-sorted slots link the two. All the blocks belong to gsTables,
// which is emptied before a build and when a build fails.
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
// Owns every block the published tables point into, so the blocks may go only after the stage has
// been told to drop the tables.
ObjectTableBlocks gsTables{};

// Carries the record index along with the object, because the sort by address would otherwise lose
// the numbering made in array order.
struct ObjectSlot {
  const StageObject* object;
  int32_t firstCollision;
};

// Either flag is enough. Both passes ask this to choose a list, so the flags must not change
// between them.
bool IsKnockable(const StageObject* o) { return (o->flags & (0x1000u | 0x2000000u)) != 0; }
int ShapeCount(const StageObject* o) { return o && o->mesh ? o->mesh->volumeCount : 0; }

// Null comes back both for a count of zero or less and for a failed allocation, so a caller has to
// look at its count to tell the two apart.
template <typename T>
T* Zeroed(int64_t count) {
  if (count <= 0) return nullptr;
  void* p = Util_Alloc(sizeof(T) * static_cast<uint64_t>(count));
  if (p) std::memset(p, 0, sizeof(T) * static_cast<size_t>(count));
  return static_cast<T*>(p);
}

FxVector Corner(int32_t x, int32_t y, int32_t z) { return FxVector{x, y, z}; }

// Radius and footprint of one box shape in the object's frame.
void ReduceBox(const MeshVolume* shape, const StageObject* object, StageObjectCollision* record) {
  // Both placements are joined first, so one rotation takes a corner all the way from the shape's
  // frame.
  FxMatrix combined;
  Math_MulMatrix(&combined, reinterpret_cast<const FxMatrix*>(shape->placement),
                 reinterpret_cast<const FxMatrix*>(object->placement));
  // The shape's origin is the middle of its base: width and depth reach half to each side, the
  // height runs up from 0.
  const int32_t w = shape->width / 2, d = shape->depth / 2, h = shape->height;
  // Corners 0 to 3 ring the base and 4 to 7 the top in the same order, which makes 0 and 6 the two
  // ends of a diagonal through the box.
  const FxVector local[8] = {Corner(w, 0, d),  Corner(w, 0, -d),  Corner(-w, 0, -d),  Corner(-w, 0, d),
                             Corner(w, h, d),  Corner(w, h, -d),  Corner(-w, h, -d),  Corner(-w, h, d)};
  FxVector corners[8];
  for (int i = 0; i < 8; ++i) Math_RotateVector(&corners[i], &local[i], &combined);
  const FxVector& a = corners[0];
  const FxVector& b = corners[6];
  // Fixed point with 65536 as one: the product needs 64 bits before the shift. A difference of
  // 131072 (2.0) gives 262144 (4.0).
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

// The stage drops its tables before the blocks are freed, so it is not left holding pointers into
// freed memory. The int result is there for Cleanup_Push, which takes this function.
int StageObjects_FreeTables() {
  Stage_SetObjectTables(nullptr);
  ObjectTableBlocks& t = gsTables;
  for (void* p : {static_cast<void*>(t.fixedLists), static_cast<void*>(t.knockableLists),
                  static_cast<void*>(t.fixedCounts), static_cast<void*>(t.knockableCounts),
                  static_cast<void*>(t.fixed), static_cast<void*>(t.knockable), static_cast<void*>(t.fixedPointers),
                  static_cast<void*>(t.knockablePointers), static_cast<void*>(t.collisions),
                  static_cast<void*>(t.boxes)}) {
    Util_Free(p);
  }
  // Clearing the pointers and counts keeps a later call from freeing the same blocks again.
  t = ObjectTableBlocks{};
  return 1;
}

// Records stand in object array order, not cell order. The pointer holds until the tables are next
// built or freed; without tables it is null and the count 0.
const StageObjectCollision* StageObjects_GetCollisions(int* count) {
  if (count) *count = gsTables.collisionCount;
  return gsTables.collisions;
}

// Needs the stage's objects and cells in place. It ends with a full set of tables published or,
// when one of their blocks can't be had, with none.
void StageObjects_BuildTables() {
  StageObjects_FreeTables();
  ObjectTableBlocks& t = gsTables;
  int first = 0, end = 0;
  Stage_GetTracksideObjectRange(&first, &end);
  first = std::max(0, first);
  // A negative end stands for the whole object array; either way the table size limits it.
  end = std::min(end < 0 ? gnStageObjectCount : end, kStageObjectTableSize);

  // The range's objects by address, each with the index of its first collision record.
  const int rangeCount = end > first ? end - first : 0;
  ObjectSlot* slots = Zeroed<ObjectSlot>(rangeCount);
  int32_t records = 0;
  for (int i = 0; i < rangeCount && slots; ++i) {
    // Objects with 2, 0 and 3 shapes start at records 0, 2 and 2, and the total comes to 5.
    slots[i] = ObjectSlot{gaStageObjects[first + i], records};
    records += ShapeCount(gaStageObjects[first + i]);
  }
  if (slots) {
    // std::less orders unrelated pointers reliably, which a plain comparison need not. The search
    // below must use the same order.
    std::sort(slots, slots + rangeCount, [](const ObjectSlot& a, const ObjectSlot& b) {
      return std::less<const StageObject*>()(a.object, b.object);
    });
  }
  // Null for an object outside the trackside range, which keeps it out of the tables although a
  // cell lists it.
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
      // Stops at the end of the chain or at the mesh's own count, whichever comes first. Kind 0 is
      // a box and needs footprint storage.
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
  // A null block counts as a failure only where its count asked for memory.
  const bool complete = (records == 0 || t.collisions) && (cells == 0 || (t.fixedLists && t.knockableLists &&
                                                                          t.fixedCounts && t.knockableCounts)) &&
                        (fixedShapes == 0 || (t.fixed && t.fixedPointers)) &&
                        (knockableShapes == 0 || (t.knockable && t.knockablePointers)) && (boxes == 0 || t.boxes);
  if (!complete) {
    Util_Free(slots);
    StageObjects_FreeTables();
    Log_Print("hud: no memory for the stage's object tables");
    return;
  }
  // Registered only now, since the failure path above has already freed everything itself.
  Cleanup_Push(StageObjects_FreeTables);

  const bool twoRacers = Session_GetLocalRacerCount() == 2;
  int32_t nextFixed = 0, nextKnockable = 0, nextBox = 0;
  for (int c = 0; c < cells; ++c) {
    if (!gaStageCells[c]) continue;
    for (StageObject* o = gaStageCells[c]->objects; o; o = o->next) {
      // Stands before the slot test on purpose: with two racers it also hides objects that get no
      // entries.
      if (twoRacers && o->mesh && (o->flags & 0x8000u) == 0) o->visible = 0;
      const ObjectSlot* slot = findSlot(o);
      if (ShapeCount(o) == 0 || !slot) continue;
      const bool knockable = IsKnockable(o);
      StageObjectEntry*** lists = knockable ? t.knockableLists : t.fixedLists;
      int32_t* counts = knockable ? t.knockableCounts : t.fixedCounts;
      StageObjectEntry* entries = knockable ? t.knockable : t.fixed;
      StageObjectEntry** pointers = knockable ? t.knockablePointers : t.fixedPointers;
      // A reference, so advancing it moves the right counter. Fixed and knockable objects may
      // alternate within a cell and each array still fills without gaps.
      int32_t& next = knockable ? nextKnockable : nextFixed;
      // A cell's list is contiguous: it starts at the first entry its first object takes.
      if (!lists[c]) lists[c] = pointers + next;
      int32_t record = slot->firstCollision;
      int shape = 0;
      for (const MeshVolume* v = o->mesh->volumes; v && shape < ShapeCount(o) && record < records;
           v = v->next, ++record, ++shape) {
        StageObjectEntry& e = entries[next];
        e.object = o;
        e.collision = &t.collisions[record];
        e.standing = knockable ? 255 : 0;
        e.shown = knockable ? 1 : 0;
        pointers[next++] = &e;
        ++counts[c];
        StageObjectCollision& r = t.collisions[record];
        if (v->kind == 0) {
          // The storage is set before ReduceBox, which passes the record on to the footprint
          // calculation.
          r.box = t.boxes + static_cast<int64_t>(nextBox++) * kFootprintValues;
          ReduceBox(v, o, &r);
        } else {
          // Other kinds give their width directly as the radius, and the null box tells that there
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

  // Handed over only when the lists are filled, so half-built ones are not seen.
  const StageObjectTables published{t.fixedLists, t.fixedCounts, t.knockableLists, t.knockableCounts,
                                    cells,        t.knockable,  knockableShapes};
  Stage_SetObjectTables(&published);
  Trackside_SetUp();
  Stage_ClearKnockedObjects();
}
