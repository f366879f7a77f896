// Dents: the per-vertex limits of the deformable parts, the stored form of an impact,
// and the planar and cylindrical deformations of the body mesh.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "car/car.h"
#include "car/damage_internal.h"
#include "host/util.h"
#include "render/render.h"

// Turns one impact, held in gsImpact, into vertex moves on the deformable meshes. Dent_Record
// packs the impact into bytes and reads it back through Dent_Decode; a deformation then picks the
// vertices in reach and passes each proposed position to FinishVertex. Vertices carry a rest
// position and signed travel limits taken from their colour, so dents add up only as far as those
// limits. Damage_SetupCarParts must bind these entries before a car can deform, and
// Dent_BuildBodyBox must fill gaBodyBox before Dent_DeformPlanar reads it. The service model
// shares the vertex code but brings its own impact and entries.
CurrentImpact gsImpact;
// Points 0-3 are the underside corners, 4-7 the same corners raised by the wheel lifts, 8-11 the
// inset upper corners.
FxVector gaBodyBox[12];

namespace {

// Owned here, per slot; a CarDamage only borrows the arrays through partVertexInfo. Freeing a slot
// leaves those borrowed pointers stale until Damage_SetupCarParts binds them again.
DentVertex* gaSlotVertices[kCarListMax][kDamageParts];
int32_t gaSlotVertexCounts[kCarListMax][kDamageParts];
uint8_t gaSlotPartIds[kCarListMax][kDamageParts];
int32_t gaSlotPartCount[kCarListMax];
Dent gsScratchDent;

constexpr int32_t kCornerRadius = 16384;  // 0.25

int32_t Mul(int32_t a, int32_t b) { return Math_FxMul(a, b); }
int32_t Square(int32_t a) { return Mul(a, a); }

int8_t ClampByte(int64_t v) { return static_cast<int8_t>(std::clamp<int64_t>(v, -127, 127)); }

FxVector VertexPosition(const MeshVertex& v) {
  return {Damage_FloatToFx(v.position[0]), Damage_FloatToFx(v.position[1]), Damage_FloatToFx(v.position[2])};
}

// The crumple wave: -1.0 to -0.625 over the lower four steps, +0.5 to +0.875 above.
int32_t Wave(int32_t along) {
  // The mask leaves eight steps of 128, so the wave repeats every 1024 raw units. 300 gives h =
  // 256 and -0.75; 600 gives h = 512 and +0.5.
  const auto h = static_cast<int32_t>(std::llabs(static_cast<int64_t>(along)) & 0x380);
  return h < 512 ? h * 64 - kFxOne : h * 64;
}

// m / S through the reciprocal, as the fixed-point code takes it.
int32_t OverCore(int32_t m, int32_t core) {
  // core must be above zero. With core 0.5 the inverse is 2.0, so m = 0.0625 (a distance of 0.25)
  // gives 0.125 and the caller pushes by 0.5 - 0.125 = 0.375; at the rim the push fades to
  // nothing.
  const int64_t inverse = (int64_t{1} << 32) / core;
  return static_cast<int32_t>((static_cast<int64_t>(m) * inverse) >> 16);
}

// A band vertex moves along its own crumple direction by (f x 0.2 x V) x wave, with f
// how far out in the band it lies.
FxVector BandMove(const FxVector& v, const DentVertex& info, int32_t m, int32_t core, int32_t band, int32_t scale,
                  int32_t along) {
  // Callers come here only for m above core squared and up to (core + band) squared, which rules
  // out dividing by a zero band. f runs from 0 at the core's rim to 1.0 at the outer edge.
  const int64_t out = static_cast<int64_t>(Math_TableSqrt(static_cast<uint32_t>(m))) - core;
  const auto f = static_cast<int32_t>((out << 16) / band);
  const int32_t amount = Mul(Mul(f, 13107), scale);
  // crumple points against the vertex's limits, so with a positive scale the wave's negative steps
  // press the vertex further in, while the positive ones draw it back towards rest, where
  // ClampInto stops it.
  const int64_t push = Mul(amount, Wave(along));
  return Math_AddVectors(v, FxVector{static_cast<int32_t>((info.crumple[0] * push) >> 7),
                                     static_cast<int32_t>((info.crumple[1] * push) >> 7),
                                     static_cast<int32_t>((info.crumple[2] * push) >> 7)});
}

// The parts a deformation runs over: the live car's or the service area's model.
struct PartSet {
  Mesh* const* mesh;
  DentVertex* const* info;
  const int32_t* count;
  int parts;
};

// Limits the move per axis to the vertex's steps and writes the position floats.
void ClampInto(FxVector* position, const DentVertex& info, MeshVertex& mv) {
  int32_t* axis = &position->x;
  for (int k = 0; k < 3; ++k) {
    // Travel counts from the rest position in steps of 64 raw units, not from where the last dent
    // left the vertex, so repeated hits cannot pass the limit. A move of -5000 with limit -40 is
    // -79 steps, is cut to -40 and ends 2560 below rest.
    int32_t q = static_cast<int32_t>((int64_t{axis[k]} - info.restPosition[k]) >> 6);
    const int32_t limit = info.limit[k];
    // The limit's sign is the one direction the axis may travel; a limit of 0 pins it at rest.
    if ((q > 0 && limit <= 0) || (q < 0 && limit >= 0)) q = 0;
    if ((q > 0 && q > limit) || (q < 0 && q < limit)) q = limit;
    axis[k] = info.restPosition[k] + q * 64;
  }
  for (int k = 2; k >= 0; --k) mv.position[k] = Damage_FxToFloat(axis[k]);
}

// Clamps the move, writes it and lets the normal follow.
void FinishVertex(const DentVertex& info, MeshVertex& mv, const FxVector& from, FxVector to) {
  ClampInto(&to, info, mv);
  const FxVector moved = Math_SubVectors(to, from);
  for (int k = 0; k < 3; ++k) {
    // Uses the clamped move, so a vertex that can go no further keeps its normal. Nothing is
    // renormalised: a move of 0.1 along x adds 0.3 to that component.
    const int64_t n = int64_t{Damage_FloatToFx(mv.normal[k])} + 3 * int64_t{(&moved.x)[k]};
    mv.normal[k] = Damage_FxToFloat(static_cast<int32_t>(static_cast<uint32_t>(n)));
  }
}

// Every vertex of every part through `move` (false: outside the dent); `touched` runs for
// each part that had a vertex inside.
template <class Move, class Touched>
void DeformParts(const PartSet& set, Move move, Touched touched) {
  for (int p = 0; p < set.parts && p < kDamageParts; ++p) {
    Mesh* mesh = set.mesh[p];
    const DentVertex* info = set.info[p];
    if (!mesh || !info || !mesh->vertices) continue;
    bool inside = false;
    for (int v = 0; v < set.count[p]; ++v) {
      const FxVector at = VertexPosition(mesh->vertices[v]);
      FxVector to;
      if (!move(at, info[v], &to)) continue;
      inside = true;
      FinishVertex(info[v], mesh->vertices[v], at, to);
    }
    if (inside) touched(mesh);
  }
}

// The current car's parts; moved ones go back to the vertex pool and redraw their shadow.
template <class Move>
void DeformCar(Move move) {
  CarState* car = gsImpact.car;
  CarDamage* d = car ? Damage_GetCar(car->slot) : nullptr;
  if (!d) return;
  DeformParts(PartSet{d->partMesh, d->partVertexInfo, d->partVertexCount, d->partCount}, move, [car](Mesh* mesh) {
    Model_UploadVertices(mesh);
    Shadow_MarkPartDirty(car->primaryNode, mesh);
  });
}

// The cylinder around the vertical through c: the core pushed along d, the band crumpled.
auto CylinderMove(const FxVector& c, const FxVector& d, const FxVector& u, int32_t core, int32_t band, int32_t scale) {
  const int32_t outer = Square(core + band), inner = Square(core);
  return [=](const FxVector& v, const DentVertex& info, FxVector* to) {
    const FxVector cv = Math_SubVectors(c, v);
    // Taking away the part of cv along u leaves the offset from the axis, whatever the height;
    // this holds only when u has unit length.
    const FxVector g = Math_SubVectors(cv, Math_ScaleVector(u, Math_DotProduct(u, cv)));
    const int32_t m = Math_DotProduct(g, g);
    if (m > outer) return false;
    if (m <= inner)
      *to = Math_AddVectors(v, Math_ScaleVector(d, Math_FxSub(core, OverCore(m, core))));
    else
      *to = BandMove(v, info, m, core, band, scale, g.x + g.z);
    return true;
  };
}

int32_t CylinderCore() {
  // The result is at least 0.25, which keeps OverCore's divisor above zero.
  if (gsImpact.kind == 2) return kCornerRadius;
  return std::max(gsImpact.radius, kCornerRadius);
}

// Takes the mesh as it stands for the rest shape, so it must run before the first dent. The
// colour's bits 16-23, 8-15 and 0-7 give the limits for x, y and z: a byte of 28 becomes -100, or
// up to 6400 raw units of travel to the negative side, and 128 becomes 0.
void FillVertexInfo(DentVertex* out, const MeshVertex& v) {
  for (int k = 0; k < 3; ++k) {
    out->restPosition[k] = Damage_FloatToFx(v.position[k]);
    out->restNormal[k] = Damage_FloatToFx(v.normal[k]);
  }
  const int shifts[3] = {16, 8, 0};
  FxVector against{};
  for (int k = 0; k < 3; ++k) {
    const auto c = static_cast<uint8_t>(v.diffuse >> shifts[k]);
    out->limit[k] = static_cast<int8_t>(c == 0 ? -127 : c - 128);
    (&against.x)[k] = out->limit[k] * -512;
  }
  FxVector unit;
  Math_NormalizeVector(&unit, &against);
  for (int k = 0; k < 3; ++k) {
    const int32_t c = (&unit.x)[k] >> 9;
    out->crumple[k] = static_cast<int8_t>(c < -126 ? -127 : std::min(c, 127));
  }
}

}  // namespace

int32_t Damage_FloatToFx(float f) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Fx_RoundToInt(static_cast<double>(f) * 65536.0))));
}
float Damage_FxToFloat(int32_t raw) { return static_cast<float>(static_cast<double>(raw) / 65536.0); }

int Damage_PartNodeId(const CarDamage* d, int part) {
  const SceneNode* node = d->partNode[part];
  return node ? node->id : 0;
}

// ---- Per-vertex entries ----

int Damage_HasVertexInfo(int slot) { return slot >= 0 && slot < kCarListMax && gaSlotPartCount[slot] > 0; }

void Damage_FreeVertexInfo(int slot) {
  if (slot < 0 || slot >= kCarListMax) return;
  for (int p = 0; p < kDamageParts; ++p) {
    Util_Free(gaSlotVertices[slot][p]);
    gaSlotVertices[slot][p] = nullptr;
    gaSlotVertexCounts[slot][p] = 0;
    gaSlotPartIds[slot][p] = 0;
  }
  gaSlotPartCount[slot] = 0;
}

void Damage_BuildVertexInfo(int slot, CarDamage* d) {
  Damage_FreeVertexInfo(slot);
  for (int p = 0; p < d->partCount && p < kDamageParts; ++p) {
    const Mesh* mesh = d->partMesh[p];
    const int32_t count = mesh && mesh->vertices ? std::max(0, mesh->vertexCount) : 0;
    gaSlotPartIds[slot][p] = static_cast<uint8_t>(Damage_PartNodeId(d, p));
    // The id is stored before this test, so an empty part, or one whose allocation fails, keeps
    // its place in the table but is later left unbound.
    if (count == 0) continue;
    auto* info = static_cast<DentVertex*>(Util_Alloc(sizeof(DentVertex) * static_cast<uint64_t>(count)));
    if (!info) continue;
    for (int32_t v = 0; v < count; ++v) FillVertexInfo(&info[v], mesh->vertices[v]);
    gaSlotVertices[slot][p] = info;
    gaSlotVertexCounts[slot][p] = count;
  }
  gaSlotPartCount[slot] = std::min(d->partCount, kDamageParts);
}

// Collects the mesh parts, binds them to the slot's entries and writes the rest shape back into
// each bound mesh, which undoes earlier dents.
void Damage_SetupCarParts(int slot, SceneNode* model, CarDamage* d) {
  if (!d || !model || !Damage_IsEnabled(slot)) return;
  // The model's mesh nodes 5-19, packed in id order.
  d->partCount = 0;
  for (int id = 5; id <= 19; ++id) {
    SceneNode* node = model->id == id ? model : Scene_FindNode(model->firstChild, static_cast<uint8_t>(id));
    auto* mesh = node && node->type == kSceneNodeMesh ? static_cast<Mesh*>(node->payload) : nullptr;
    if (!mesh) continue;
    const int p = d->partCount++;
    d->partMesh[p] = mesh;
    d->partNode[p] = node;
    d->partVertexCount[p] = std::max(0, mesh->vertexCount);
  }
  for (int p = d->partCount; p < kDamageParts; ++p) {
    d->partMesh[p] = nullptr;
    d->partNode[p] = nullptr;
    d->partVertexInfo[p] = nullptr;
    d->partVertexCount[p] = 0;
  }
  // Entries are built once and reused until freed. Rebuilding them from a dented mesh would make
  // the dents its rest shape.
  if (!Damage_HasVertexInfo(slot)) Damage_BuildVertexInfo(slot, d);
  d->bodyMaxX = d->bodyMinX = d->bodyMaxZ = d->bodyMinZ = 0;
  for (int p = 0; p < d->partCount; ++p) {
    d->partVertexInfo[p] = nullptr;
    const int id = Damage_PartNodeId(d, p);
    int match = -1;
    for (int k = 0; k < gaSlotPartCount[slot]; ++k) {
      // Entries and vertices pair up by index, so the vertex count must agree as well as the id; a
      // part with no match stays unbound and does not deform.
      if (gaSlotPartIds[slot][k] == id && gaSlotVertexCounts[slot][k] == d->partVertexCount[p]) match = k;
    }
    if (match < 0 || !gaSlotVertices[slot][match]) continue;
    const DentVertex* info = gaSlotVertices[slot][match];
    d->partVertexInfo[p] = gaSlotVertices[slot][match];
    int32_t high[3] = {-100 * kFxOne, -100 * kFxOne, -100 * kFxOne};
    int32_t low[3] = {100 * kFxOne, 100 * kFxOne, 100 * kFxOne};
    MeshVertex* vertices = d->partMesh[p]->vertices;
    for (int v = 0; v < d->partVertexCount[p]; ++v) {
      for (int k = 0; k < 3; ++k) {
        vertices[v].position[k] = Damage_FxToFloat(info[v].restPosition[k]);
        vertices[v].normal[k] = Damage_FxToFloat(info[v].restNormal[k]);
        high[k] = std::max(high[k], info[v].restPosition[k]);
        low[k] = std::min(low[k], info[v].restPosition[k]);
      }
      const int32_t x = info[v].restPosition[0], z = info[v].restPosition[2];
      if (x < 0) d->bodyMinX = std::min(d->bodyMinX, x);
      else d->bodyMaxX = std::max(d->bodyMaxX, x);
      if (z < 0) d->bodyMinZ = std::min(d->bodyMinZ, z);
      else d->bodyMaxZ = std::max(d->bodyMaxZ, z);
    }
    for (int k = 0; k < 3; ++k) {
      // The shift rounds down, so the half extent rounds up: high 3 and low 0 give centre 1 and
      // half extent 2, which still covers both ends.
      d->partCentre[p][k] = high[k] + ((low[k] - high[k]) >> 1);
      d->partHalfExtent[p][k] = -((low[k] - high[k]) >> 1);
    }
  }
}

// ---- Stored dents ----

void Dent_Decode(const Dent* dent) {
  gsImpact.strength = Damage_DecodeUnit(dent->strength);
  gsImpact.kind = dent->kind;
  gsImpact.radius = dent->radius * 2570;
  gsImpact.direction = {dent->direction[0] * 516, dent->direction[1] * 516, dent->direction[2] * 516};
  gsImpact.up = {dent->up[0] * 516, dent->up[1] * 516, dent->up[2] * 516};
  gsImpact.centre = {dent->centre[0] * 5160, dent->centre[1] * 5160, dent->centre[2] * 5160};
}

void Dent_Record() {
  CarState* car = gsImpact.car;
  CarDamageMemo* memo = car ? Damage_GetMemo(car->slot) : nullptr;
  const uint8_t s = Damage_EncodeUnit(gsImpact.strength);
  Dent* dent = &gsScratchDent;
  // With no memo, or a frozen one, the dent goes to the scratch record: the impact is still
  // rounded for use, but nothing is kept.
  DentList* list = memo && !memo->frozen ? &memo->liveDents : nullptr;
  if (list && list->count < kDentSlots) {
    dent = &list->dents[list->count];
    // While the list fills, slot order is chain order, so the tail is slot count - 1. list->first
    // and the new entry's own next are not set here and must already be right.
    if (list->count > 0) list->dents[list->count - 1].next = list->count;
    ++list->count;
  } else if (list) {
    // Full: the weakest dent (the earliest of equals) makes room when the new one is stronger.
    int weakest = -1, weakestPrev = -1, prev = -1, last = -1, lastPrev = -1;
    int index = list->first;
    for (int n = 0; n < kDentSlots && index < kDentSlots; ++n) {
      if (weakest < 0 || list->dents[index].strength < list->dents[weakest].strength) {
        weakest = index;
        weakestPrev = prev;
      }
      lastPrev = prev;
      last = index;
      prev = index;
      index = list->dents[index].next;
    }
    (void)lastPrev;
    // Stored bytes are compared, and a dent that is no stronger ends in the scratch record. For
    // strengths 40, 12, 12, 90 in chain order and a new 30, the first 12 is unlinked and the chain
    // becomes 40, 12, 90, 30, oldest first.
    if (weakest >= 0 && list->dents[weakest].strength < s) {
      const uint8_t after = list->dents[weakest].next;
      if (weakestPrev < 0) list->first = after;
      else list->dents[weakestPrev].next = after;
      // When the weakest is the tail, its predecessor takes that role; otherwise the slot would be
      // linked to itself.
      if (last == weakest) last = weakestPrev;
      if (last >= 0) list->dents[last].next = static_cast<uint8_t>(weakest);
      else list->first = static_cast<uint8_t>(weakest);
      list->dents[weakest].next = kDentEnd;
      dent = &list->dents[weakest];
    }
  }
  dent->strength = s;
  dent->kind = static_cast<uint8_t>(gsImpact.kind);
  // Rounds down and caps at 255: a radius of 1.0 is stored as 25 and reads back as 64250, about
  // 0.98.
  dent->radius = static_cast<uint8_t>(std::min<int64_t>(255, (static_cast<int64_t>(gsImpact.radius) * 1671015) >> 32));
  const FxVector* vectors[2] = {&gsImpact.direction, &gsImpact.up};
  int8_t* bytes[2] = {dent->direction, dent->up};
  for (int i = 0; i < 2; ++i) {
    for (int k = 0; k < 3; ++k) bytes[i][k] = ClampByte((static_cast<int64_t>((&vectors[i]->x)[k]) * 127) >> 16);
  }
  for (int k = 0; k < 3; ++k)
    dent->centre[k] = ClampByte((static_cast<int64_t>((&gsImpact.centre.x)[k]) * 832231) >> 32);
  // Replaces gsImpact by its rounded form, so the deformation that follows works from the same
  // numbers as a later decode of the stored bytes.
  Dent_Decode(dent);
}

// ---- Deformation ----

void Dent_BuildBodyBox(const CarState* car, const CarDamage* d) {
  const int32_t y = Math_FxSub(0, car->halfExtents[1]);
  gaBodyBox[0] = {d->bodyMaxX, y, d->bodyMaxZ};
  gaBodyBox[1] = {d->bodyMaxX, y, d->bodyMinZ};
  gaBodyBox[2] = {d->bodyMinX, y, d->bodyMaxZ};
  gaBodyBox[3] = {d->bodyMinX, y, d->bodyMinZ};
  for (int i = 0; i < 4; ++i) {
    gaBodyBox[4 + i] = gaBodyBox[i];
    gaBodyBox[4 + i].y = Math_FxAdd(gaBodyBox[4 + i].y, i < 2 ? car->frontWheelLift : car->rearWheelLift);
  }
  for (int i = 0; i < 4; ++i) {
    FxVector p{car->bodyCorners[4 + i][0], car->bodyCorners[4 + i][1], car->bodyCorners[4 + i][2]};
    p.x = p.x > 0 ? Math_FxSub(p.x, car->roofInsetFront) : Math_FxAdd(p.x, car->roofInsetRear);
    p.z = p.z > 0 ? Math_FxSub(p.z, car->roofInsetSide) : Math_FxAdd(p.z, car->roofInsetSide);
    gaBodyBox[8 + i] = p;
  }
}

// The part must have bound entries, as no pointer is tested. The result goes both to *position and
// into the mesh; the normal and the upload are left to the caller.
void Dent_ClampVertex(FxVector* position, int part, int vertex, const CarDamage* d) {
  ClampInto(position, d->partVertexInfo[part][vertex], d->partMesh[part]->vertices[vertex]);
}

// Dents whatever lies near the plane through the centre at right angles to the direction: up to r0
// away, vertices are pushed inwards, and over the next r1 they crumple. The seated centre is
// written back to gsImpact.
void Dent_DeformPlanar() {
  const FxVector d = gsImpact.direction;
  FxVector c = gsImpact.centre;
  const int32_t core = gsImpact.r0, band = gsImpact.r1, scale = gsImpact.r2;
  // Seat the plane on the body box point farthest out on the centre's side.
  const int32_t s = Math_DotProduct(d, c) > 0 ? -1 : 1;
  int64_t lowest = 0, nearest = 0;
  bool haveNearest = false;
  for (const FxVector& p : gaBodyBox) {
    const int64_t a = s * int64_t{Math_DotProduct(d, Math_SubVectors(p, c))};
    lowest = std::min(lowest, a);
    if (a >= 1 && (!haveNearest || a < nearest)) {
      nearest = a;
      haveNearest = true;
    }
  }
  // lowest is how far the box reaches beyond the plane; nearest serves when the plane lies outside
  // the whole box. With direction (-1, 0, 0) and the front at x = 2.0, a centre at 1.5 gives r =
  // -0.5 and one at 3.0 gives r = 1.0; both land at 2.0.
  auto r = static_cast<int32_t>(static_cast<uint32_t>(s * lowest));
  if (r == 0) r = static_cast<int32_t>(static_cast<uint32_t>(s * nearest));
  if (r != 0) c = Math_AddVectors(c, Math_ScaleVector(d, r));
  gsImpact.centre = c;
  // The sign tells which way d points at the seated plane: outwards when k >= 0, so the push is
  // subtracted, otherwise inwards, so it is added.
  const int32_t k = Math_DotProduct(d, c);
  if (core + band <= 0) return;
  const int32_t outer = Square(core + band), inner = Square(core);
  DeformCar([&](const FxVector& v, const DentVertex& info, FxVector* to) {
    const FxVector cv = Math_SubVectors(c, v);
    const int32_t e = Math_DotProduct(d, cv);
    const int32_t m = Square(e);
    if (m > outer) return false;
    if (m <= inner) {
      if (core <= 0) return false;
      const int32_t t = Math_FxSub(core, OverCore(m, core));
      *to = k >= 0 ? Math_SubVectors(v, Math_ScaleVector(d, t)) : Math_AddVectors(v, Math_ScaleVector(d, t));
    } else {
      *to = BandMove(v, info, m, core, band, scale, cv.x + cv.z);
    }
    return true;
  });
}

// Unlike in the planar dent, r0 is how far the axis moves inwards, and the core comes from
// CylinderCore. The new direction and centre stay in gsImpact, so a second call without a fresh
// decode would shift the axis again.
void Dent_DeformCylinder() {
  if (Math_DotProduct(gsImpact.direction, gsImpact.centre) >= 0)
    gsImpact.direction = {-gsImpact.direction.x, -gsImpact.direction.y, -gsImpact.direction.z};
  const FxVector d = gsImpact.direction;
  const FxVector c = Math_AddVectors(gsImpact.centre, Math_ScaleVector(d, gsImpact.r0));
  gsImpact.centre = c;
  DeformCar(CylinderMove(c, d, gsImpact.up, CylinderCore(), gsImpact.r1, gsImpact.r2));
}

void Dent_DeformServiceModel(ServiceCarDamage* service) {
  if (!service) return;
  ServiceImpact& s = service->impact;
  FxVector d{s.direction[0], s.direction[1], s.direction[2]};
  FxVector c{s.centre[0], s.centre[1], s.centre[2]};
  if (Math_DotProduct(d, c) >= 0) d = {-d.x, -d.y, -d.z};
  c = Math_AddVectors(c, Math_ScaleVector(d, s.r0));
  for (int k = 0; k < 3; ++k) {
    s.direction[k] = (&d.x)[k];
    s.centre[k] = (&c.x)[k];
  }
  // OverCore could not divide by a zero core. The turned direction and shifted centre have already
  // been written back by this point.
  if (s.radius <= 0) return;
  const FxVector u{s.up[0], s.up[1], s.up[2]};
  DeformParts(PartSet{service->partMesh, service->partVertexInfo, service->partVertexCount,
                      std::min<int>(service->partCount, kDamageParts)},
              CylinderMove(c, d, u, s.radius, s.r1, s.r2), [](Mesh* mesh) { Model_UploadColours(mesh); });
}

// Old entries are freed first, so partVertexInfo must hold null or allocated pointers even on the
// first call. The model must be undented, as its vertices become the rest shape.
void Damage_BuildServiceParts(ServiceCarDamage* service, SceneNode* model) {
  if (!service) return;
  Damage_FreeServiceParts(service);
  for (int id = 5; id <= 19 && model; ++id) {
    SceneNode* node = model->id == id ? model : Scene_FindNode(model->firstChild, static_cast<uint8_t>(id));
    auto* mesh = node && node->type == kSceneNodeMesh ? static_cast<Mesh*>(node->payload) : nullptr;
    if (!mesh || !mesh->vertices || mesh->vertexCount <= 0) continue;
    auto* info = static_cast<DentVertex*>(Util_Alloc(sizeof(DentVertex) * static_cast<uint64_t>(mesh->vertexCount)));
    if (!info) continue;
    for (int32_t v = 0; v < mesh->vertexCount; ++v) FillVertexInfo(&info[v], mesh->vertices[v]);
    // A place is taken only once the allocation has succeeded, so the parts stay packed and each
    // counted one has entries.
    const int p = service->partCount++;
    service->partMesh[p] = mesh;
    service->partNode[p] = node;
    service->partVertexInfo[p] = info;
    service->partVertexCount[p] = mesh->vertexCount;
  }
}

void Damage_FreeServiceParts(ServiceCarDamage* service) {
  if (!service) return;
  for (int p = 0; p < kDamageParts; ++p) {
    Util_Free(service->partVertexInfo[p]);
    service->partMesh[p] = nullptr;
    service->partNode[p] = nullptr;
    service->partVertexInfo[p] = nullptr;
    service->partVertexCount[p] = 0;
  }
  service->partCount = 0;
}
