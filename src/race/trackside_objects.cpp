// Stage objects that cars knock over, the stage's wall segments and the start gantry's
// lights. Knocked objects fly through a fixed pool of records and render nodes made
// once per stage, so a hit never allocates.
#include <cstdio>
#include <cstring>
#include <string>

#include "car/car.h"
#include "car/car_records.h"
#include "car/ground.h"
#include "core/cleanup.h"
#include "core/fxmath.h"
#include "core/session.h"
#include "host/disklayout.h"
#include "host/gamefile.h"
#include "host/install.h"
#include "host/log.h"
#include "host/util.h"
#include "race/race.h"
#include "race/route.h"
#include "render/render.h"

namespace {

constexpr int32_t kHidden = 655360000;  // 10000.0 below the stage
constexpr int32_t kStepFactor = kFxOne;  // 25 steps a second
constexpr int32_t kRestShort = -1;

// Two index spaces meet here: modelIndex is read by the entry's place in the knockable list, the
// other three arrays by the model number it yields. modelCount can be below entryCount, because
// entries without a mesh get no model number.
struct TracksideModels {
  Mesh** meshes = nullptr;   // per model
  int32_t* slender = nullptr;
  FxVector* extents = nullptr;  // largest |x|, |y|, |z| per model
  uint8_t* modelIndex = nullptr;  // per knockable entry
  int32_t modelCount = 0;
  int32_t entryCount = 0;
};

KnockedObject gaKnocked[kKnockedObjectCount]{};
// Records 0 to gnKnockedCount - 1 are in use, in the order they were taken. The per-frame
// functions visit only those.
uint8_t gnKnockedCount = 0;
TracksideModels gsModels;

int32_t Abs(int32_t v) { return v < 0 ? -v : v; }
// Rounds halves away from zero, since the cast alone cuts towards zero: 0.1 scales to 6553.6 and
// gives 6554, and -0.1 gives -6554.
int32_t RoundFloatToFx(float v) {
  const float scaled = v * 65536.0f;
  return static_cast<int32_t>(scaled < 0 ? scaled - 0.5f : scaled + 0.5f);
}

// Turns an entry pointer into its place in the knockable list, which is also its place in
// modelIndex. Null or a pointer from outside the list gives -1.
int EntryIndex(const StageObjectEntry* entry) {
  int count = 0;
  StageObjectEntry* first = Trackside_GetObjectList(&count);
  if (!first || !entry || entry < first || entry >= first + count) return -1;
  return static_cast<int>(entry - first);
}

void ReleaseModels() {
  Util_Free(gsModels.meshes);
  Util_Free(gsModels.slender);
  Util_Free(gsModels.extents);
  Util_Free(gsModels.modelIndex);
  gsModels = TracksideModels{};
}

// Writing the matrix is not enough: the node is touched afterwards so that the scene learns of the
// change.
void SetNodeMatrix(SceneNode* node, const FxMatrix& pose) {
  if (!node) return;
  std::memcpy(node->localMatrix, pose.m, sizeof pose.m);
  Scene_TouchNode(node);
}

}  // namespace

// ---- Knocked objects ----

int Trackside_IsSlender(int32_t maxX, int32_t maxY, int32_t maxZ) {
  // A model with no width or no height is never slender. Otherwise width must be at most about 0.3
  // of height and depth more than about 0.3 of width: 0.25 wide, 1.0 high and 0.1 deep passes,
  // while 0.05 deep fails because the limit is 0.075.
  if (maxX == 0 || maxY == 0) return 0;
  // x / y <= 19659 / 65536, in 64 bits so large models do not wrap.
  const bool narrow = static_cast<int64_t>(maxX) * 65536 <= static_cast<int64_t>(maxY) * 19659;
  const bool deep = static_cast<int64_t>(maxZ) * 65536 > static_cast<int64_t>(maxX) * 19659;
  return narrow && deep ? 1 : 0;
}

StageObjectEntry* Trackside_GetObjectList(int* count) {
  // The knockable array comes back through the published tables: every list points into it.
  StageObjectEntry* first = nullptr;
  int n = 0;
  Stage_GetKnockableEntries(&first, &n);
  if (count) *count = n;
  return first;
}

// Readies the pool and the model tables for a stage. The stage's knockable list must already be
// published, because the tables are sized and filled from it. Without a scene root the records get
// no nodes, and the later functions check for that.
void Trackside_SetUp() {
  ReleaseModels();
  SceneNode* root = Race_GetSceneRoot();
  for (KnockedObject& k : gaKnocked) {
    k = KnockedObject{};
    k.node = root ? Scene_NewNode(root) : nullptr;
    if (k.node) k.node->type = kSceneNodeGroup;
    k.shadeLevel = -kFxOne;
    k.posePointer = &k.pose;
  }
  int count = 0;
  StageObjectEntry* entries = Trackside_GetObjectList(&count);
  if (count > 0) {
    gsModels.meshes = static_cast<Mesh**>(Util_Alloc(sizeof(Mesh*) * static_cast<uint64_t>(count)));
    gsModels.slender = static_cast<int32_t*>(Util_Alloc(sizeof(int32_t) * static_cast<uint64_t>(count)));
    gsModels.extents = static_cast<FxVector*>(Util_Alloc(sizeof(FxVector) * static_cast<uint64_t>(count)));
    gsModels.modelIndex = static_cast<uint8_t*>(Util_Alloc(static_cast<uint64_t>(count)));
    // The tables are kept all together or not at all. With count set to 0 the loop below does
    // nothing, and knocked objects then have no model to draw.
    if (!gsModels.meshes || !gsModels.slender || !gsModels.extents || !gsModels.modelIndex) {
      ReleaseModels();
      count = 0;
    } else {
      std::memset(gsModels.modelIndex, 0, static_cast<size_t>(count));
      gsModels.entryCount = count;
    }
  }
  for (int i = 0; i < count; ++i) {
    const StageObject* object = entries[i].object;
    Mesh* mesh = object && object->mesh ? Model_CloneMeshToLocal(object->mesh, object) : nullptr;
    // The index is a byte, as the object tables store it: past 255 models it wraps.
    if (!mesh) continue;
    // Numbers are given only to entries that have a mesh, so if entry 1 has none, entry 2 becomes
    // model 1. There is at most one model per entry, which keeps m inside arrays sized by count.
    const int32_t m = gsModels.modelCount++;
    gsModels.meshes[m] = mesh;
    gsModels.modelIndex[i] = static_cast<uint8_t>(m);
    // Measures from the origin, not between opposite sides: vertices at x = -1.5 and x = 0.5 give
    // 1.5, so the box is symmetric and may be larger than the mesh.
    FxVector largest{0, 0, 0};
    for (int32_t v = 0; v < mesh->vertexCount; ++v) {
      const float* p = mesh->vertices[v].position;
      largest.x = Abs(RoundFloatToFx(p[0])) > largest.x ? Abs(RoundFloatToFx(p[0])) : largest.x;
      largest.y = Abs(RoundFloatToFx(p[1])) > largest.y ? Abs(RoundFloatToFx(p[1])) : largest.y;
      largest.z = Abs(RoundFloatToFx(p[2])) > largest.z ? Abs(RoundFloatToFx(p[2])) : largest.z;
    }
    gsModels.extents[m] = largest;
    gsModels.slender[m] = Trackside_IsSlender(largest.x, largest.y, largest.z);
  }
  Cleanup_Push(Trackside_Release);
}

int Trackside_Release() {
  // The nodes go with the race scene (the clones they show are the scene layer's, freed
  // with the stage): the pool only forgets them.
  ReleaseModels();
  for (KnockedObject& k : gaKnocked) k.node = nullptr;
  gnKnockedCount = 0;
  return 1;
}

int Trackside_GetModelCount() { return gsModels.modelCount; }
// An entry out of range also gives 0, which is a real model number, so callers must still compare
// the result with the model count, as Trackside_KnockOver does.
int Trackside_GetModelIndex(int entry) {
  return entry >= 0 && entry < gsModels.entryCount && gsModels.modelIndex ? gsModels.modelIndex[entry] : 0;
}

// Empties the pool but keeps its nodes and models for the next run. Nodes are sunk out of sight,
// not removed, so later hits can use them again.
void Stage_ClearKnockedObjects() {
  gnKnockedCount = 0;
  for (KnockedObject& k : gaKnocked) {
    k.entry = nullptr;
    k.moved = 0;
    if (!k.node) continue;
    // Measured from the record's own pose, so that clearing again (every restart) does
    // not push the node further down until its height wraps round.
    k.node->localMatrix[13] = Math_FxSub(k.pose.m[13], kHidden);
    Scene_TouchNode(k.node);
  }
}

int Trackside_GetKnockedCount() { return gnKnockedCount; }
// The limit is the pool's size, not the number in use, so this can also return a record that no
// object holds.
KnockedObject* Trackside_GetKnockedObject(int index) {
  return index >= 0 && index < kKnockedObjectCount ? &gaKnocked[index] : nullptr;
}

// Hands out records in order and gives null once the pool is full; a slot is not reused until the
// pool is cleared or released. Only entry and impact are set here. Trackside_KnockOver must fill
// in the rest before the next Trackside_Interpolate, which would otherwise blend the poses left in
// the slot.
KnockedObject* Trackside_TakeRecord(StageObjectEntry* entry, int32_t impact) {
  if (gnKnockedCount >= kKnockedObjectCount) return nullptr;
  KnockedObject* k = &gaKnocked[gnKnockedCount++];
  k->entry = entry;
  k->impact = impact;
  return k;
}

// Starts the object's motion from the car's velocity. A model that is not slender, hit at more
// than 0.75, is thrown (state 2); everything else leans where it stands (state 1). A car number
// out of range counts as standing still, so the object leans with no spin.
void Trackside_KnockOver(KnockedObject* record, int car) {
  if (!record) return;
  SceneNode* node = record->node;
  const int index = EntryIndex(record->entry);
  if (index < 0) {
    if (node) node->type = kSceneNodeGroup;
    return;
  }
  const StageObject* object = record->entry->object;
  const int model = Trackside_GetModelIndex(index);
  // With no models at all the index is 0 and the count is 0, so this test also covers empty
  // tables.
  const bool hasModel = model < gsModels.modelCount && gsModels.meshes;
  record->slender = hasModel ? gsModels.slender[model] : 0;
  if (node) {
    // Without a mesh of its own the node stays a group: there is nothing to draw.
    node->type = hasModel ? kSceneNodeMesh : kSceneNodeGroup;
    node->payload = hasModel ? gsModels.meshes[model] : nullptr;
    // The mask keeps the shift inside one byte: car 1 sets bit 1, and so does car 9.
    node->viewMask = static_cast<uint8_t>(1u << (car & 7));
  }
  record->shadeLevel = -kFxOne;
  // Begins as identity so that an entry without an object still has a valid rotation. The
  // translation is then replaced by the standing position in either case.
  FxMatrix pose{};
  Math_SetIdentity(&pose);
  if (object) Math_CopyMatrix(reinterpret_cast<const FxMatrix*>(object->placement), &pose);
  FxVector standing;
  Stage_GetObjectStandingPosition(&standing, record->entry);
  Math_SetMatrixTranslation(&standing, &pose);
  // All three poses start equal, or the first blend would sweep the object in from wherever the
  // slot's last user lay.
  record->pose = record->previousPose = record->drawnPose = pose;
  record->posePointer = &record->pose;
  record->restCounter = 0;
  record->restShort = kRestShort;
  const FxVector extents = hasModel ? gsModels.extents[model] : FxVector{0, 0, 0};
  // The model's bounding sizes run from -largest to +largest: half of each is the largest.
  record->halfExtents = extents;
  record->contactOffset = FxVector{0, extents.y, 0};
  const CarState* state = car >= 0 && car < Car_GetStateCount() ? Car_Get(car) : nullptr;
  const FxVector carVelocity = state ? FxVector{state->velocity[0], state->velocity[1], state->velocity[2]}
                                     : FxVector{0, 0, 0};
  const int32_t speed = state ? state->speed : 0;
  // In 16.16 these are 0.75 and 0.5.
  constexpr int32_t kThrowSpeed = 49152, kLeanSpeed = 32768;
  if (!record->slender && speed > kThrowSpeed) {
    FxVector local;
    // The velocity is turned into the object's own axes, because the spin is kept about those
    // axes.
    Math_UnrotateVector(&local, &carVelocity, &pose);
    constexpr int32_t kSpinShare = 26214;  // 0.4
    // The spin axis is level in the object's frame and at right angles to the push: a local
    // velocity of 1.0 along z gives a spin of -26214 about x and none about z.
    record->spin = FxVector{-Math_FxMul(local.z, kSpinShare), 0, Math_FxMul(local.x, kSpinShare)};
    record->spin = Math_ScaleVector(record->spin, kStepFactor);
    record->velocity = carVelocity;
    record->velocity = Math_ScaleVector(record->velocity, 52429);  // 0.8
    // Replaces the scaled vertical part with 0.3 of the car's whole, unscaled speed, so even a car
    // on the flat throws objects upwards: a velocity of (1.0, 0, 0) becomes about (0.8, 0.3, 0).
    record->velocity.y = Math_FxMul(Math_VectorLength(&carVelocity), 19661);  // 0.3
    record->moved = 1;
    record->state = 2;
  } else {
    FxVector position;
    Math_GetMatrixTranslation(&position, &pose);
    int16_t triangle = record->groundTriangle, material = 0;
    // Only the ground's normal and triangle are wanted, so the returned height is dropped. The
    // triangle goes in as the record last held it and comes back updated.
    Collide_GetGroundHeight(&position, &record->groundNormal, &triangle, &material, 0);
    record->groundTriangle = triangle;
    FxVector direction = carVelocity;
    // At or below 0.5 the velocity is used as it is, so slow touches lean less and a speed of zero
    // never reaches the division. The shift needs 64 bits: 131072 << 15 is already 2^32, and
    // divided by a speed of 131072 it gives 32768, or 0.5.
    if (speed > kLeanSpeed) {
      // velocity / speed / 2: a lean of 0.5 whatever the speed.
      direction.x = static_cast<int32_t>((static_cast<int64_t>(direction.x) << 15) / speed);
      direction.y = static_cast<int32_t>((static_cast<int64_t>(direction.y) << 15) / speed);
      direction.z = static_cast<int32_t>((static_cast<int64_t>(direction.z) << 15) / speed);
    }
    FxVector local;
    Math_UnrotateVector(&local, &direction, &pose);
    // Slender objects can tip about both level axes, others only about x. The signs are the
    // reverse of those in the thrown case.
    record->spin = FxVector{local.z, 0, record->slender ? -local.x : 0};
    record->spin = Math_ScaleVector(record->spin, kStepFactor);
    record->velocity = FxVector{0, 0, 0};
    record->state = 1;
  }
  if (node) {
    SetNodeMatrix(node, pose);
    // Comes after the matrix write, because the node has just jumped from its hidden or earlier
    // place to the object's.
    Grid_UpdateNodeCell(node);
  }
}

// Blends each record's last two poses into the one to draw. The comparison must come before
// drawnPose is overwritten, and it skips elements 3, 7, 11 and 15, which carry no rotation or
// position. moved is only raised here; Trackside_UpdateNodes lowers it.
void Trackside_Interpolate(int32_t fraction) {
  for (int i = 0; i < gnKnockedCount; ++i) {
    KnockedObject& k = gaKnocked[i];
    FxMatrix blended;
    Math_BlendMatrix(&blended, &k.previousPose, &k.pose, fraction, fraction, fraction, 1);
    for (int e : {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14}) {
      if (blended.m[e] != k.drawnPose.m[e]) k.moved = 1;
    }
    k.drawnPose = blended;
  }
}

// Run after Trackside_Interpolate, whose drawnPose it copies to the nodes. The matrix is written
// for each record in use, but shading is redone only for those that moved.
void Trackside_UpdateNodes() {
  for (int i = 0; i < gnKnockedCount; ++i) {
    KnockedObject& k = gaKnocked[i];
    SetNodeMatrix(k.node, k.drawnPose);
    if (!k.moved) continue;
    if (k.node) {
      std::memcpy(k.node->baseMatrix, k.drawnPose.m, sizeof k.drawnPose.m);
      // The level returned is kept and passed in next time; Trackside_KnockOver sets it back to
      // -1.0 for a new object.
      k.shadeLevel = Scene_PreShadeNodes(k.node, k.shadeLevel);
    }
    k.moved = 0;
  }
}

// ---- Start gantry ----

namespace {

// Builds the value byte by byte, lowest first, so neither alignment nor the host's byte order
// matters: 00 00 01 00 gives 65536.
int32_t ReadI32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Positions are in the gantry's own frame, before its placement scales and turns them. A light's
// texture number also picks its entry in halfSize, and all lights of a layout share one z.
struct LightLayout {
  int32_t x[kStartLightMax], y[kStartLightMax];
  int32_t z;
  int32_t texture[kStartLightMax];
  int32_t halfSize[3];  // red, green, third
  int32_t pairOffset;   // along row 2; 0 none
};

// Layouts 0, 2 and 3 use seven lights and leave the last column unused; layout 1 uses all eight.
// Layouts 2 and 3 differ only in x and pairOffset.
const LightLayout kLayouts[4] = {
    {{-112787, -75038, -38273, -196, 37093, 74579, 111935, 0},
     {246022, 246022, 246022, 246022, 246022, 246022, 246022, 0},
     -58982,
     {0, 0, 0, 0, 0, 1, 1, 0},
     {19660, 19660, 0},
     0},
    {{-238616, -238616, -238616, -215220, -215220, -215220, -215220, -215220},
     {170590, 143130, 114950, 175964, 160104, 144244, 128385, 112525},
     -38469,
     {0, 1, 1, 2, 2, 2, 2, 2},
     {13107, 13107, 6553},
     459341},
    {{-624558, -604962, -585891, -567934, -550633, -531693, -513736, 0},
     {203882, 203882, 203882, 203882, 203882, 203882, 203882, 0},
     -31653,
     {0, 0, 0, 0, 0, 1, 1, 0},
     {9830, 9830, 0},
     1048444},
    {{-567672, -548143, -529072, -511049, -493748, -474873, -456851, 0},
     {203882, 203882, 203882, 203882, 203882, 203882, 203882, 0},
     -31653,
     {0, 0, 0, 0, 0, 1, 1, 0},
     {9830, 9830, 0},
     944439},
};

// Lit lights per state, first light in the lowest bit.
constexpr uint8_t kRowLit[7] = {0x60, 0x1F, 0x0F, 0x07, 0x03, 0x01, 0x00};
// State 6 lights only light 0. States 5 down to 1 add lights 3 to 7 one by one, and state 0 (0x06)
// swaps them all for lights 1 and 2, the green ones.
constexpr uint8_t kGantryLit[7] = {0x06, 0xF9, 0x79, 0x39, 0x19, 0x09, 0x01};
// Per rally: bit n set when stage n uses the gantry of layout 1.
constexpr uint16_t kGantryStages[10] = {0, 0x3FF, 0x3FF, 0, 0x2, 0x200, 0x3FF, 0x250, 0, 0};
constexpr int kSuperSpecialStage = 10;
// About 0.2 per tick. Five steps reach 65535, one short of full, so a complete fade takes six
// ticks.
constexpr int32_t kIntensityStep = 13107;

StartLightsState gsStartLights{};

FxVector Row(const FxMatrix& m, int r) { return FxVector{m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]}; }

}  // namespace

// States and lights out of range read as dark. In layout 0, state 3 gives 0x07, so light 2 is lit
// and light 3 is not.
int StartLights_IsLit(int layout, int state, int light) {
  if (state < 0 || state > 6 || light < 0 || light >= kStartLightMax) return 0;
  const uint8_t row = layout == 1 ? kGantryLit[state] : kRowLit[state];
  return (row >> light) & 1;
}

// Reads twelve 32-bit values, four rows of three, into a matrix with four columns; the fourth
// column keeps its identity values. Row 3, column 1 comes from byte 40 and lands in m[13]. Missing
// or short data leaves identity and clears hasPlacement.
void StartLights_SetPlacement(const uint8_t* entry, size_t size) {
  StartLightsState& s = gsStartLights;
  s.hasPlacement = 0;
  Math_SetIdentity(&s.placement);
  if (!entry || size < 48) return;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) s.placement.m[4 * r + c] = ReadI32(entry + (r * 3 + c) * 4);
  }
  s.hasPlacement = 1;
}

// Needs StartLights_SetPlacement first. The lights are disabled up front, so leaving early for a
// missing placement, or one exactly at the origin, keeps StartLights_Tick idle.
void StartLights_SetUp() {
  StartLightsState& s = gsStartLights;
  s.enabled = 0;
  const FxVector origin = Row(s.placement, 3);
  if (!s.hasPlacement || (origin.x == 0 && origin.y == 0 && origin.z == 0)) return;
  const int stage = Session_GetStage(), rally = Session_GetRally();
  if (stage == kSuperSpecialStage) {
    s.count = 7;
    s.layout = rally == 3 ? 2 : 3;
  } else {
    const uint16_t bits = rally >= 0 && rally < 10 ? kGantryStages[rally] : 0;
    // Rally 4 has bits 0x2, so only its stage 1 gets layout 1. The range test keeps the shift
    // within the 16 bits.
    s.layout = stage >= 0 && stage < 16 ? (bits >> stage) & 1 : 0;
    s.count = 7 + s.layout;
  }
  const LightLayout& l = kLayouts[s.layout];
  FxVector rows[3], unit[3];
  int32_t length[3];
  // Splits the placement into scale (row lengths) and rotation (unit rows), so that offsets are
  // scaled once and then turned without being scaled again.
  for (int r = 0; r < 3; ++r) {
    rows[r] = Row(s.placement, r);
    length[r] = Math_VectorLength(&rows[r]);
    Math_NormalizeVector(&unit[r], &rows[r]);
  }
  FxMatrix orthonormal{};
  Math_SetIdentity(&orthonormal);
  Math_SetMatrixRow0(&unit[0], &orthonormal);
  Math_SetMatrixRow1(&unit[1], &orthonormal);
  Math_SetMatrixRow2(&unit[2], &orthonormal);
  const FxVector back{0, 0, -kFxOne};
  Math_RotateVector(&s.facing, &back, &orthonormal);
  s.hasPair = l.pairOffset != 0;
  for (int i = 0; i < s.count; ++i) {
    // Each axis is scaled by its own row's length: a y of 246022 under a row of length 0.5 becomes
    // 123011.
    const FxVector local{Math_FxMul(l.x[i], length[0]), Math_FxMul(l.y[i], length[1]), Math_FxMul(l.z, length[2])};
    FxVector turned;
    Math_RotateVector(&turned, &local, &orthonormal);
    s.position[i] = FxVector{Math_FxAdd(turned.x, origin.x), Math_FxAdd(turned.y, origin.y),
                             Math_FxAdd(turned.z, origin.z)};
    s.pairPosition[i] = s.position[i];
    if (s.hasPair) {
      // Uses the unnormalised row, which already carries the scale, so length[2] is not applied
      // again. With a row 2 of (0, 0, 1.0), layout 1 puts the pair 459341, about 7.0, further
      // along z.
      s.pairPosition[i].x = Math_FxAdd(s.pairPosition[i].x, Math_FxMul(rows[2].x, l.pairOffset));
      s.pairPosition[i].y = Math_FxAdd(s.pairPosition[i].y, Math_FxMul(rows[2].y, l.pairOffset));
      s.pairPosition[i].z = Math_FxAdd(s.pairPosition[i].z, Math_FxMul(rows[2].z, l.pairOffset));
    }
    s.texture[i] = l.texture[i];
    s.halfSize[i] = Math_FxMul(length[0], l.halfSize[l.texture[i]]);
    s.intensity[i] = 0;
  }
  s.state = 6;
  s.enabled = 1;
  // Goes up only when a set-up completes, after the other fields are filled, so a changed value
  // means a whole new set of lights.
  ++s.generation;
}

// Slot 2 loads the red image again, because layout 1 gives its third light size a texture number
// of its own. A texture that fails to load leaves null in its slot.
void Race_LoadStartLightTextures() {
  static const char* const kNames[3] = {"\\NEWIMAGE\\lgt_red.tga", "\\NEWIMAGE\\lgt_gre.tga",
                                        "\\NEWIMAGE\\lgt_red.tga"};
  for (int i = 0; i < 3; ++i) {
    char path[260];
    std::snprintf(path, sizeof path, "%s%s", Config_GetTexturesDir(), kNames[i]);
    TextureSurface* t = Texture_Load(Race_GetCommonArchive(), path, nullptr, nullptr, 0, 0);
    if (t) Texture_SetKind(t, 1);
    gsStartLights.textures[i] = t;
  }
}

// Negative states are ignored and 8 or more becomes 6. State 7 is stored as it is, and
// StartLights_IsLit then reports every light dark.
void StartLights_SetState(int state) {
  if (state < 0) return;
  gsStartLights.state = state >= 8 ? 6 : state;
}

// Moves each brightness one step towards its target and snaps to it when less than a step remains,
// so it never overshoots or flickers around the target.
void StartLights_Tick() {
  StartLightsState& s = gsStartLights;
  if (!s.enabled) return;
  for (int i = 0; i < s.count; ++i) {
    const int32_t target = StartLights_IsLit(s.layout, s.state, i) ? kFxOne : 0;
    int32_t& v = s.intensity[i];
    const int32_t gap = target - v;
    if (gap > kIntensityStep - 1) {
      v += kIntensityStep;
    } else if (gap < -(kIntensityStep - 1)) {
      v -= kIntensityStep;
    } else {
      v = target;
    }
  }
}

// The state goes back to 6 even when the lights are disabled. In layout 1 light 0 is lit in that
// state, so it fades up again over the next ticks.
void StartLights_Reset() {
  StartLightsState& s = gsStartLights;
  s.state = 6;
  if (!s.enabled) return;
  for (int32_t& v : s.intensity) v = 0;
}

const StartLightsState* StartLights_Get() { return &gsStartLights; }

// ---- Trackside models ----

namespace {
uint8_t* gapTracksideImages[2] = {nullptr, nullptr};
// An end below the start marks an empty range before anything is loaded.
int32_t gnTracksideFirst = 0, gnTracksideEnd = -1;

void FreeTracksideImages() {
  for (uint8_t*& image : gapTracksideImages) {
    Util_Free(image);
    image = nullptr;
  }
  gnTracksideFirst = 0;
  gnTracksideEnd = -1;
}

// The builder changes its image and ties its records to it: it gets its own copy.
void LoadContainer(int which, const uint8_t* data, size_t size) {
  if (!data || size == 0 || gapTracksideImages[which]) return;
  uint8_t* copy = static_cast<uint8_t*>(Util_Alloc(size));
  if (!copy) return;
  std::memcpy(copy, data, size);
  // Stored before the build, so that Stage_FreeTrackside can free the copy even when the builder
  // refuses it.
  gapTracksideImages[which] = copy;
  // A container of objects alone has no top node to give back: what it added tells.
  const int32_t objects = gnStageObjectCount, nodes = gnSceneNodeCount;
  // A texture the models name that cannot be found points at the models, not the install.
  const std::string requester = std::string("the trackside models ") + (which == 0 ? "TEMP.OBJ" : "TEMP.SHT") +
                                " of " + Stage_GetBasePath() + ".bfl";
  GameFile_SetLoadRequester(requester.c_str());
  const SceneNode* built =
      Model_LoadContainer(copy, static_cast<uint32_t>(size), Race_GetSceneRoot(), Stage_GetTextureArchive());
  // Cleared straight after the build, so that later loads are not put down to these models and the
  // name is withdrawn before its string is destroyed.
  GameFile_SetLoadRequester(nullptr);
  if (!built && gnStageObjectCount == objects && gnSceneNodeCount == nodes)
    Log_Print("race: a trackside model container was refused");
}
}  // namespace

// The end is exclusive: 40 and 52 mean objects 40 to 51.
void Stage_SetTracksideObjectRange(int first, int end) {
  gnTracksideFirst = first;
  gnTracksideEnd = end;
}

void Stage_GetTracksideObjectRange(int* first, int* end) {
  if (first) *first = gnTracksideFirst;
  if (end) *end = gnTracksideEnd;
}

// The containers' records live in the copies: the meshes and containers are let go of
// first (again, when the static model's release already did).
int Stage_FreeTrackside() {
  if (gapTracksideImages[0] || gapTracksideImages[1]) {
    Model_FreeStageMeshes();
    Model_ResetContainers();
  }
  FreeTracksideImages();
  return 1;
}

// The old images go first, because LoadContainer leaves an occupied slot alone. The range is taken
// between the two loads, so it covers only objects from the first container; if that one adds
// none, both ends are equal.
void Stage_LoadTrackside(const uint8_t* objects, size_t objectsSize, const uint8_t* sheets, size_t sheetsSize) {
  Stage_FreeTrackside();
  const int32_t before = gnStageObjectCount;
  LoadContainer(0, objects, objectsSize);
  Stage_SetTracksideObjectRange(before, gnStageObjectCount);
  LoadContainer(1, sheets, sheetsSize);
}
