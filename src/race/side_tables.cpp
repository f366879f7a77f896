// Small per-car tables and accessors the race code of several subsystems shares: the
// exhaust outlets, the backfire trigger, a player's car options, the split-screen sound
// flag, the car ids of the car slots, fading a model tree and the stage's triangles.
#include "car/ground.h"
#include "core/profile.h"
#include "core/session.h"
#include "race/imports.h"
#include "race/race.h"
#include "render/render.h"

namespace {

constexpr int kCars = 8;

struct ExhaustTables {
  const void* point[kCars][2];
  SceneNode* light[kCars][2];
  int32_t backfire[kCars];
  int32_t flames[kCars];
};
ExhaustTables gsExhaust{};
int32_t gbSplitScreenSound = 0;
uint8_t gabSlotCarId[kCars]{};

// Signed test: a car above 7 is refused; a negative index must not be passed.
bool Refused(int car) { return car > kCars - 1 || car < 0; }

}  // namespace

void Car_SetExhaustPoint(const void* point, int n, int car) {
  if (Refused(car) || n < 0 || n > 1) return;
  gsExhaust.point[car][n] = point;
}
void Car_SetExhaustLight(SceneNode* light, int n, int car) {
  if (Refused(car) || n < 0 || n > 1) return;
  gsExhaust.light[car][n] = light;
}
const void* Car_GetExhaustPoint(int car, int n) {
  return Refused(car) || n < 0 || n > 1 ? nullptr : gsExhaust.point[car][n];
}
SceneNode* Car_GetExhaustLight(int car, int n) {
  return Refused(car) || n < 0 || n > 1 ? nullptr : gsExhaust.light[car][n];
}

void Car_TriggerBackfire(int car, int count) {
  if (Refused(car)) return;
  gsExhaust.backfire[car] = 1;
  gsExhaust.flames[car] = count;
}
int Car_TakeBackfire(int car) {
  if (Refused(car) || !gsExhaust.backfire[car]) return 0;
  gsExhaust.backfire[car] = 0;
  return gsExhaust.flames[car] & 0xFF;
}

int Race_GetPlayerCarOption(int car, int n) {
  const ProfileStats* stats = PlayerSlot_GetStats(car + Session_GetTurnPlayer());
  if (!stats || n < 0 || 36 + n >= 40) return 0;
  return stats->values[36 + n];
}

void CarSound_SetSplitScreenFlag(int value) { gbSplitScreenSound = value; }
int CarSound_GetSplitScreenFlag() { return gbSplitScreenSound; }

void Race_SetSlotCarId(int slot, int car) {
  if (!Refused(slot)) gabSlotCarId[slot] = static_cast<uint8_t>(car);
}
int Race_GetSlotCarId(int slot) { return Refused(slot) ? 0 : gabSlotCarId[slot]; }

int Race_NoCleanup() { return 1; }

void Scene_SetNodeAlpha(SceneNode* node, int alpha) {
  if (!node || node->type != kSceneNodeMesh || !node->payload) return;
  Mesh* mesh = static_cast<Mesh*>(node->payload);
  mesh->flags |= (1u << 3) | (1u << 18);
  Model_SetFaceAlpha(mesh, static_cast<uint8_t>(alpha));
}

// Each node of the chain, then its children's chains: meshes become translucent at the
// alpha (grey when asked); other nodes are only walked. The walk keeps its own stack
// of chains so that a deep tree cannot exhaust the call stack.
void Scene_SetTreeAlpha(SceneNode* node, int alpha, int grey) {
  constexpr int kDepth = 64;
  SceneNode* pending[kDepth];
  int top = 0;
  SceneNode* n = node;
  for (;;) {
    for (; n; n = n->nextSibling) {
      if (n->type == kSceneNodeMesh && n->payload) {
        Mesh* mesh = static_cast<Mesh*>(n->payload);
        mesh->flags |= (1u << 3) | (1u << 18);
        Model_SetFaceAlpha(mesh, static_cast<uint8_t>(alpha));
        if (grey) Model_SetFaceColour(mesh, 128, 128, 128);
      }
      if (n->firstChild) {
        if (top == kDepth) break;  // deeper than any model: left as it is
        pending[top++] = n->firstChild;
      }
    }
    if (top == 0) return;
    n = pending[--top];
  }
}

int Stage_GetTriangleCorners(FxVector out[3], const uint8_t* record) {
  const GroundMeshView* m = Ground_GetMesh();
  if (!m || !out || !record) return 0;
  for (int k = 0; k < 3; ++k) {
    const int index = record[2 * k] | record[2 * k + 1] << 8;
    // A record from a damaged mesh must not read past the vertex table.
    if (index >= m->vertexCount) return 0;
    const uint8_t* v = m->image + m->vertexTable + static_cast<size_t>(index) * 12;
    auto i32 = [v](int at) {
      return static_cast<int32_t>(static_cast<uint32_t>(v[at]) | static_cast<uint32_t>(v[at + 1]) << 8 |
                                  static_cast<uint32_t>(v[at + 2]) << 16 | static_cast<uint32_t>(v[at + 3]) << 24);
    };
    out[k] = FxVector{i32(0), i32(4), i32(8)};
  }
  return 1;
}

int Stage_GetCollisionTriangle(int index, int* a, int* b, int* c, int* d, int* kind) {
  const GroundMeshView* m = Ground_GetMesh();
  if (!m || index < 0 || index >= m->triangleCount) return 0;
  const uint8_t* p = m->image + m->triangleTable + static_cast<size_t>(index) * kGroundTriangleSize;
  auto u16 = [p](int at) { return static_cast<int>(p[at] | p[at + 1] << 8); };
  *a = u16(0);
  *b = u16(2);
  *c = u16(4);
  *d = 0;
  *kind = u16(6) & 127;
  return 1;
}
