// One 3D view: the fixed order of its passes, the two sorted lists, the small
// render-state operations (translucency, blend, lighting modes, fog, cull) they share and
// the state each mesh's draw sets around its batches or faces.
#include <algorithm>
#include <cstring>

#include "core/fxmath.h"
#include "gfx/device/device.h"
#include "gfx/frontend/gfx_api.h"
#include "render/draw2d.h"
#include "render/effects.h"
#include "render/render.h"
#include "render/scene_internal.h"
#include "render/view_internal.h"
#include "render/imports.h"

namespace {

// Draws one view of the world between 2D layers: layer 4 behind it, layers 3 to 1 in front.
// Render_DrawView marks the cached device state as unknown and calls DrawWorld, which readies the
// visible cells and runs the passes of DrawStage, or walks the whole node pool when there are no
// stage cells. Cell passes draw meshes directly or queue them in two lists, which are sorted
// mainly far to near, drawn and emptied. All of it shares gsView, which holds the camera, the list
// counts and the state last sent, so repeated device calls can be skipped. Code that changes those
// states by another route has to invalidate the cached copy.
constexpr int kSortListSize = 4096;
constexpr int32_t kBackdropFar = 150 << 16;
constexpr uint32_t kMeshDoubleSided = 0x1;
constexpr uint32_t kMeshCameraFacing = 0x2;
constexpr uint32_t kMeshTranslucent = 0x8;
constexpr uint32_t kMeshKeepsLighting = 0x20;
constexpr uint32_t kMeshReflective = 0x200;
constexpr uint32_t kMeshPerFace = 0x2000;
constexpr uint32_t kMeshVertexLit = 0x40000;

// The matrix travels with the object because a camera-facing one is built for this view alone and
// exists nowhere else.
struct QueuedObject {
  StageObject* object;
  GfxMatrix world;
};

// The lighting fields last sent to the device; -1 until sent.
struct LightingSent {
  int32_t lighting = -1, colourVertex = -1, diffuseSource = -1;
  // Wider than the colour it caches: in 32 bits, opaque white 0xFFFFFFFF would look the same as
  // the -1 that means not sent.
  int64_t ambient = -1;
  int32_t lights[3] = {-1, -1, -1};
  int32_t mode = -1;  // the mode 0-5 all of them hold, with the car-lights flag below
  int32_t carLights = -1;
};

struct ViewState {
  SceneNode* camera = nullptr;
  int32_t scenePolygons = 0;
  int32_t otherPolygons = 0;
  int32_t cockpit = 0;
  float heading[16] = {};
  int32_t sortedCount = 0;
  int32_t translucentCount = 0;
  int32_t defaultCull = 3;
  // The mode the current pass asked for. It can differ from what the device holds while
  // lightingPending is set.
  int32_t lightingMode = 5;
  int32_t carLights = 1;
  LightingSent lightingSent;
  int32_t meshRuns = 0;          // nested runs of meshes being drawn
  bool lightingPending = false;  // the device still holds a mesh's own mode
  int32_t translucentOn = -1;  // unknown: the first call is always sent
  int32_t blendSrc = 1, blendDest = 1;
  float fogStart = 0.0f, fogEnd = 0.0f;
};
ViewState gsView;

// Meshes drawn back to back by a pass: between two meshes of one own lighting mode the
// pass's mode is not sent back, as nothing is drawn under it; the run's end sends it.
class MeshRun {
 public:
  MeshRun() { ++gsView.meshRuns; }
  ~MeshRun() {
    if (--gsView.meshRuns == 0) Render_SettleLightingMode();
  }
  // A copied run would lower the counter a second time without having raised it, ending the outer
  // run too early.
  MeshRun(const MeshRun&) = delete;
  MeshRun& operator=(const MeshRun&) = delete;
};

// The two lists (their counts are in the view record) and their sort scratch.
SceneNode* gaSortedNodes[kSortListSize];
QueuedObject gaTranslucentObjects[kSortListSize];
SceneNode* gaSortScratch[kSortListSize];
int32_t gaTranslucentDistances[kSortListSize];
int32_t gaTranslucentOrder[kSortListSize];
uint64_t gaTranslucentKeys[kSortListSize];

// A merge sort: stable, and safe with the object comparator, whose near-distance rule
// is not transitive.
template <class T, class Less>
void MergeSort(T* items, T* scratch, int32_t count, Less less) {
  // Bottom-up: runs of 1, 2, 4 and so on are merged into scratch and copied back after each width.
  // With five items the last round merges four with one. Ties take the left item, which keeps the
  // order stable, and scratch needs room for count items.
  for (int32_t width = 1; width < count; width *= 2) {
    for (int32_t lo = 0; lo < count; lo += 2 * width) {
      const int32_t mid = lo + width < count ? lo + width : count;
      const int32_t hi = lo + 2 * width < count ? lo + 2 * width : count;
      int32_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) scratch[k++] = less(items[j], items[i]) ? items[j++] : items[i++];
      while (i < mid) scratch[k++] = items[i++];
      while (j < hi) scratch[k++] = items[j++];
    }
    std::memcpy(items, scratch, sizeof(T) * static_cast<size_t>(count));
  }
}

GfxMatrix IdentityMatrix() {
  GfxMatrix m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}

void SetWorld(const float m[16]) {
  GfxMatrix g;
  std::memcpy(g.m, m, sizeof g.m);
  Gfx_SetTransform(1, g);
}

void SetWorldIdentity() { Gfx_SetTransform(1, IdentityMatrix()); }

// Camera to item, across the ground: 16.16, differences and sum wrapping in 32 bits.
int32_t HorizontalDistance(int32_t x, int32_t z) {
  // Without a camera the distance is measured from the world origin.
  const SceneNode* c = gsView.camera;
  const int64_t dx = Math_FxSub(c ? c->worldMatrix[12] : 0, x);
  const int64_t dz = Math_FxSub(c ? c->worldMatrix[14] : 0, z);
  // Each square is shifted back to 16.16 before adding, so offsets below 256 (1/256 of a unit)
  // vanish: 255 * 255 >> 16 is 0. Two such offsets give distance 0 without a square root.
  const uint32_t sq = static_cast<uint32_t>((dx * dx) >> 16) + static_cast<uint32_t>((dz * dz) >> 16);
  return sq == 0 ? 0 : static_cast<int32_t>(Math_TableSqrt(sq));
}

// A view number outside 0 to 7 gives an empty mask, which matches no node, so nothing is drawn for
// it.
uint8_t ViewBit(int view) { return view >= 0 && view < 8 ? static_cast<uint8_t>(1u << view) : 0; }

StageCell* VisibleCell(int32_t i) {
  const int32_t index = gaVisibleCells[i];
  return index < gnStageCellCount && index < kStageMaxCells ? gaStageCells[index] : nullptr;
}

int32_t VisibleCount() { return gnVisibleCellCount < kStageMaxCells ? gnVisibleCellCount : kStageMaxCells; }

template <class Visit>
void ForEachCellNode(const StageCell* cell, Visit visit) {
  // No proper list can be longer than the node pool, so the guard ends a list that links back on
  // itself.
  int32_t guard = 0;
  for (SceneNode* n = cell->nodes; n && guard < kSceneNodePoolSize; n = n->cellNext, ++guard) visit(n);
}

void DrawNodeMesh(SceneNode* node) {
  SetWorld(node->floatWorldMatrix);
  Mesh_Draw(static_cast<Mesh*>(node->payload), 0, 0, 0);
}

// Has to run before the cell objects are drawn, as FacingMatrix copies this heading for each
// camera-facing object.
void BuildHeading(const SceneNode* camera) {
  const FxMatrix h = Render_HeadingFromForward(camera->worldMatrix[8], camera->worldMatrix[10]);
  Math_MatrixToFloat(gsView.heading, &h);
}

// Camera-facing objects turn with the camera's heading, scaled by their matrix diagonal.
void FacingMatrix(const StageObject* o, float out[16]) {
  std::memcpy(out, gsView.heading, sizeof gsView.heading);
  for (int row = 0; row < 3; ++row) {
    // Elements 0, 5 and 10 of the placement are taken as the scale of each row. Any rotation
    // stored in it is dropped, since the heading replaces it.
    const float scale = Fx_FixedToFloat(o->placement[row * 5]);
    for (int col = 0; col < 3; ++col) out[row * 4 + col] = Fx_MulF(out[row * 4 + col], scale);
  }
  for (int i = 0; i < 3; ++i) out[12 + i] = Fx_FixedToFloat(o->placement[12 + i]);
}

void PlacementMatrix(const StageObject* o, float out[16]) {
  for (int i = 0; i < 16; ++i) out[i] = Fx_FixedToFloat(o->placement[i]);
}

// The object's slot in the translucent list, its matrix still to be written there; null
// when the list is full.
QueuedObject* QueueObject(StageObject* object) {
  if (!object || gsView.translucentCount >= kSortListSize) return nullptr;
  QueuedObject* q = &gaTranslucentObjects[gsView.translucentCount++];
  q->object = object;
  return q;
}

void FlushLayer(int layer) {
  Draw2D_FlushLines(layer);
  Draw2D_FlushTriangles(layer);
  Draw2D_FlushSprites(layer);
}

// Mesh passes leave behind the last mesh's transform and modes, so everything the effects and
// lines depend on is set afresh. Fog is switched off and this function does not turn it back on.
void EffectPrelude() {
  SetWorldIdentity();
  Render_SetTranslucent(1);
  Render_SetBlend(5, 6);
  Gfx_SetFogEnable(false);
  Render_SetLightingMode(5);
  Render_FlushEffectTriangles(0x10);
}

void DrawStage(SceneNode* camera, int view) {
  Gfx_SetFogEnable(gsRenderImports.stageFog() != 0);
  Render_SuspendFog();
  Render_SetLightingMode(5);

  // Saved before the backdrop gets its own far distance of 150.0, so the stage's projection can be
  // put back after it.
  const int32_t far = gnProjectionFarFx;
  Device_SetProjection(0, 0, kBackdropFar, 0);
  Render_DrawBackdrop(view);
  Device_SetProjection(0, 0, far, 0);

  Gfx_UseBackBuffer();
  // The fade starts at 55706/65536, or 0.85, of the far distance: a far plane at 400.0 starts
  // fading near 340.0. The product is taken in 64 bits because it would not fit in 32.
  const auto fadeStart = static_cast<int32_t>((static_cast<int64_t>(far) * 55706) >> 16);
  Gfx_SetDistanceFade(Fx_FixedToFloat(fadeStart), Fx_FixedToFloat(far));

  // Fog was suspended for the backdrop and returns here, before the first cell mesh is drawn.
  Render_ApplyFog();
  Render_SetLightingMode(0);
  Render_DrawCellMeshes();
  Render_SetLightingMode(5);
  Render_DrawCellOverlays();
  Render_SetTranslucent(1);

  gsRenderImports.drawLightGlows(camera, view);
  Render_FlushEffectTriangles(0x08);
  Render_SetLightingMode(4);
  Render_FlushEffectTriangles(0x20);
  Render_SetLightingMode(1);

  const bool cockpit = gsView.cockpit != 0;
  // Draws ordinary objects at once but queues the camera-facing ones, so it has to come before
  // Render_DrawTranslucentList in both branches below.
  Render_DrawCellObjects();
  if (cockpit) {
    // The cockpit is among the sorted objects: everything else goes behind it.
    Render_DrawTranslucentList();
    EffectPrelude();
    Render_FlushLines3D();
    Render_DrawSprites(camera);
    Render_SetLightingMode(1);
    Render_CollectCellObjects();
    Render_DrawSortedObjects(view);
  } else {
    Render_CollectCellObjects();
    Render_DrawSortedObjects(view);
    Render_DrawTranslucentList();
  }
  Gfx_SetDistanceFade(0.0f, 0.0f);
}

void DrawWorld(SceneNode* camera, int view) {
  // The passes of DrawStage all walk the visible-cell list, so it is brought up to date before any
  // of them. Without an active grid the list is used as it stands.
  if (gbStageGridActive) {
    SetWorldIdentity();
    Grid_ComputeVisibleCells(camera);
    for (int32_t i = 0; i < VisibleCount(); ++i) Scene_RelightCell(gaVisibleCells[i]);
    Device_SetCullMode(static_cast<uint32_t>(gsView.defaultCull));
  }
  gsRenderImports.drawParticles(camera, view);
  BuildHeading(camera);
  if (gnStageCellCount != 0) {
    DrawStage(camera, view);
  } else {
    Render_DrawAllNodes();
  }
  EffectPrelude();
  Render_SetLightingMode(4);
  Render_FlushEffectTriangles(0x40);
  Render_SetLightingMode(5);
  Render_FlushLines3D();
  Render_DrawSprites(camera);
  Shadow_DrawList(view);
}

}  // namespace

int Scene_PrepareForDraw(SceneNode* root, SceneNode* camera, int) {
  Scene_UpdateWorld(root);
  Scene_PrepareNodes(root);
  Scene_SetViewTransform(camera);
  return 1;
}

int Render_DrawView(SceneNode* camera, const int16_t rect[4], int view, int drawWorld) {
  gsView.camera = camera;
  gsView.scenePolygons = gsView.otherPolygons = 0;
  // A mode set since the last view put the device back to its defaults: every cached
  // state is sent again once per view.
  gsView.translucentOn = -1;
  gsView.blendSrc = gsView.blendDest = -1;
  gsView.lightingSent = LightingSent{};
  Render_ForgetTextureBinding();
  Gfx_BeginScene();
  // Negative sides become 0, as a plain cast would turn -1 into 4294967295.
  auto side = [](int16_t v) { return static_cast<uint32_t>(v < 0 ? 0 : v); };
  Gfx_SetViewport({side(rect[0]), side(rect[1]), side(rect[2]), side(rect[3]), 0.0f, 1.0f});
  Render_SetTranslucent(1);
  Device_SetCullMode(3);
  Render_SetLightingMode(5);
  Device_SetZWrite(0);
  Device_SetZEnable(0);
  // Drawn before the world with depth test and writes off, so whatever the world draws covers it.
  FlushLayer(4);
  // The 2D layers set stage 0 themselves.
  Render_ForgetTextureBinding();

  // Without a camera there is nothing to see the world from.
  if (drawWorld && camera) DrawWorld(camera, view);

  Render_ProbeColourCover(nullptr);
  Device_SetZWrite(0);
  Device_SetZEnable(0);
  Render_SetBlend(5, 6);
  // The remaining layers cover the whole display rather than this view's rectangle. They run from
  // 3 down to 1, which leaves layer 1 on top.
  Gfx_SetViewport({0, 0, side(static_cast<int16_t>(gpDisplaySettings->width)),
                   side(static_cast<int16_t>(gpDisplaySettings->height)), 0.0f, 1.0f});
  Device_SetCullMode(3);
  for (int layer = 3; layer >= 1; --layer) FlushLayer(layer);
  Render_ForgetTextureBinding();
  Device_SetCullMode(static_cast<uint32_t>(gsView.defaultCull));
  Render_CountFrame();
  Gfx_EndScene();
  return 1;
}

// ---- Passes ----

void Render_DrawNodeTree(SceneNode* node, int view) {
  const uint8_t m = ViewBit(view);
  // A node hidden in this view hides everything below it, because the function returns before
  // reaching its children.
  if (!node || !(node->viewMask & m)) return;
  if (node->type == kSceneNodeMesh && node->payload) DrawNodeMesh(node);
  if (node->firstChild) Render_DrawSubtree(node->firstChild, view);
}

void Render_DrawSubtree(SceneNode* first, int view) {
  const uint8_t m = ViewBit(view);
  Scene_WalkList(first, [m](SceneNode* n) {
    if (n->type != kSceneNodeMesh || !(n->viewMask & m)) return false;
    if (n->payload) DrawNodeMesh(n);
    return true;
  });
}

void Render_DrawBackdrop(int view) {
  // With no depth test or writes the backdrop leaves no trace in the depth buffer, so everything
  // drawn later covers it however near the backdrop's own geometry is.
  Device_SetZEnable(0);
  Device_SetZWrite(0);
  {
    MeshRun run;
    for (int32_t i = 0; i < VisibleCount(); ++i) {
      if (const StageCell* cell = VisibleCell(i))
        ForEachCellNode(cell, [view](SceneNode* n) {
          // Nodes with enabled at 0 belong to the backdrop here. Render_CollectCellObjects leaves
          // out exactly these, so a node is not drawn by both passes.
          if (n->enabled == 0) Render_DrawNodeTree(n, view);
        });
    }
  }
  Device_SetZEnable(1);
  Device_SetZWrite(1);
}

void Render_DrawCellMeshes() {
  SetWorldIdentity();
  MeshRun run;
  for (int32_t i = 0; i < VisibleCount(); ++i) {
    const StageCell* cell = VisibleCell(i);
    if (!cell || !cell->mesh) continue;
    // The next cell's mesh record is fetched while this one draws.
    if (i + 1 < VisibleCount()) {
      const StageCell* next = VisibleCell(i + 1);
      if (next && next->mesh) {
        __builtin_prefetch(next->mesh);
        __builtin_prefetch(reinterpret_cast<const char*>(next->mesh) + 64);
        __builtin_prefetch(&next->mesh->batchCount);
      }
    }
    // Bit 12 chooses the a and b arguments. Flags 0x3000 give a = 0, b = 1 and reach
    // Mesh_DrawFacesClamped; flags 0x2000 give a = 1, so the per-face bit is passed over and the
    // batches are drawn.
    const int b = (cell->mesh->flags >> 12) & 1;
    Mesh_Draw(cell->mesh, !b, b, 0);
  }
}

void Render_WarmUpStagePrograms() {
  const int32_t cells = std::min(gnStageCellCount, static_cast<int32_t>(kStageMaxCells));
  if (cells <= 0) return;
  // The view record is copied and the device state pushed as a pair. Both are put back at the end,
  // since the record is only useful while it agrees with the device.
  const ViewState view = gsView;
  Device_PushState();
  Gfx_BeginWarmUp();
  // As a view starts: every cached state is sent.
  gsView.translucentOn = -1;
  gsView.blendSrc = gsView.blendDest = -1;
  gsView.lightingSent = LightingSent{};
  Render_ForgetTextureBinding();

  // The stage pass's states, every cell standing in for the visible ones.
  Gfx_UseBackBuffer();
  Device_SetCullMode(static_cast<uint32_t>(gsView.defaultCull));
  Device_SetZEnable(1);
  Device_SetZWrite(1);
  Gfx_SetFogEnable(gsRenderImports.stageFog() != 0);
  // Falls back to a far distance of 1.0 when no projection has set one, so the fade always gets a
  // positive range.
  const int32_t far = gnProjectionFarFx > 0 ? gnProjectionFarFx : 1 << 16;
  const auto fadeStart = static_cast<int32_t>((static_cast<int64_t>(far) * 55706) >> 16);
  Gfx_SetDistanceFade(Fx_FixedToFloat(fadeStart), Fx_FixedToFloat(far));
  Render_ApplyFog();
  SetWorldIdentity();
  {
    MeshRun run;
    Render_SetLightingMode(0);
    for (int32_t i = 0; i < cells; ++i) {
      const StageCell* cell = gaStageCells[i];
      if (!cell || !cell->mesh) continue;
      const int b = (cell->mesh->flags >> 12) & 1;
      Mesh_Draw(cell->mesh, !b, b, 0);
    }
  }
  {
    MeshRun run;
    Render_SetLightingMode(5);
    // Repeats the states of Render_DrawCellOverlays: mode 5, depth writes off and the overlay form
    // of the draw.
    Device_SetZWrite(0);
    for (int32_t i = 0; i < cells; ++i) {
      if (Mesh* shadow = Shadow_GetCellGroundMesh(i)) Mesh_Draw(shadow, 1, 0, 1);
    }
    Device_SetZWrite(1);
  }
  {
    Render_SetTranslucent(1);
    Render_SetLightingMode(1);
    MeshRun run;
    for (int32_t i = 0; i < cells; ++i) {
      const StageCell* cell = gaStageCells[i];
      int32_t guard = 0;
      for (StageObject* o = cell ? cell->objects : nullptr; o && guard < kStageObjectTableSize; o = o->next, ++guard) {
        // The visible flag is not tested, so objects hidden at the moment are covered too.
        // Camera-facing ones are left out, as their matrix depends on a camera.
        if (o->mesh && !(o->mesh->flags & kMeshCameraFacing)) Mesh_Draw(o->mesh, 1, 0, 0);
      }
    }
  }

  Gfx_EndWarmUp();
  Device_PopState();
  // The mesh runs sit in blocks of their own so that they have ended by now; a run still open
  // would lower the restored counter when it closed.
  gsView = view;
  Render_ForgetTextureBinding();
}

void Render_DrawCellOverlays() {
  SetWorldIdentity();
  MeshRun run;
  bool writesOff = false;
  for (int32_t i = 0; i < VisibleCount(); ++i) {
    Mesh* shadow = Shadow_GetCellGroundMesh(gaVisibleCells[i]);
    if (!shadow) continue;
    // Depth writes are switched off only once a shadow is found, so a view without shadows changes
    // no state. The matching call after the loop depends on the same flag.
    if (!writesOff) Device_SetZWrite(0);
    writesOff = true;
    Mesh_Draw(shadow, 1, 0, 1);
  }
  if (writesOff) Device_SetZWrite(1);
}

void Render_DrawCellObjects() {
  MeshRun run;
  for (int32_t i = 0; i < VisibleCount(); ++i) {
    const StageCell* cell = VisibleCell(i);
    if (!cell) continue;
    if (i + 1 < VisibleCount()) {
      const StageCell* next = VisibleCell(i + 1);
      if (next && next->objects) {
        __builtin_prefetch(next->objects);
        __builtin_prefetch(&next->objects->next);
      }
    }
    int32_t guard = 0;
    for (StageObject* o = cell->objects; o && guard < kStageObjectTableSize; o = o->next, ++guard) {
      // Objects and their meshes are scattered: fetch two objects ahead and the next mesh.
      if (const StageObject* next = o->next) {
        if (const StageObject* after = next->next) {
          __builtin_prefetch(after);
          __builtin_prefetch(&after->next);
        }
        if (next->mesh) {
          __builtin_prefetch(&next->mesh->flags);
          __builtin_prefetch(&next->mesh->batchCount);
        }
      }
      if (!o->visible || !o->mesh) continue;
      // No transform is set for these, so they rely on an identity world matrix left by the passes
      // before.
      if (!(o->mesh->flags & kMeshCameraFacing)) {
        Mesh_Draw(o->mesh, 1, 0, 0);  // stored in world coordinates
        continue;
      }
      // This value serves Render_CompareTranslucentByMesh. Render_DrawTranslucentList measures its
      // own distance for each object.
      o->mesh->cameraDistance = HorizontalDistance(o->placement[12], o->placement[14]);
      // Its first face names the texture when the translucent list draws it.
      if (o->mesh->faces) __builtin_prefetch(o->mesh->faces);
      if (QueuedObject* q = QueueObject(o)) FacingMatrix(o, q->world.m);
    }
  }
}

void Render_CollectCellObjects() {
  for (int32_t i = 0; i < VisibleCount(); ++i) {
    if (const StageCell* cell = VisibleCell(i))
      ForEachCellNode(cell, [](SceneNode* n) {
        if (n->enabled == 0) return;
        n->sortDistance = HorizontalDistance(n->worldMatrix[12], n->worldMatrix[14]);
        Render_QueueSorted(n);
      });
  }
}

// Returns the new length of the list, not an index, so the first node gives 1. A null node or a
// full list gives -1 and the node is not drawn.
int Render_QueueSorted(SceneNode* node) {
  if (!node || gsView.sortedCount >= kSortListSize) return -1;
  gaSortedNodes[gsView.sortedCount++] = node;
  return gsView.sortedCount;
}

int Render_QueueTranslucent(StageObject* object) {
  QueuedObject* q = QueueObject(object);
  if (!q) return -1;
  // Objects queued this way keep the rotation in their placement, unlike the camera-facing ones
  // queued by Render_DrawCellObjects.
  PlacementMatrix(object, q->world.m);
  return gsView.translucentCount;
}

int Render_CompareObjects(const SceneNode* a, const SceneNode* b) {
  // Nodes with id 20 sort behind all others whatever their distance, so they are drawn last.
  const bool lastA = a->id == 20, lastB = b->id == 20;
  if (lastA != lastB) return lastA ? 1 : -1;
  const int64_t d = static_cast<int64_t>(a->sortDistance) - b->sortDistance;
  // When two nodes are less than 1.0 apart in distance, id 0 goes before id 5 even if it is
  // nearer. With id 5 at 10.0 and id 0 at 9.5, distance alone would draw id 5 first; this rule
  // draws id 0 first.
  if (d >= -0xFFFF && d <= 0xFFFF) {
    if (a->id == 0 && b->id == 5) return -1;
    if (a->id == 5 && b->id == 0) return 1;
  }
  return d < 0 ? 1 : d > 0 ? -1 : 0;
}

int Render_CompareTranslucent(const TranslucentEntry* a, const TranslucentEntry* b) {
  return a->distance < b->distance ? 1 : a->distance > b->distance ? -1 : 0;
}

int Render_CompareTranslucentByMesh(const TranslucentEntry* a, const TranslucentEntry* b) {
  // An entry without an object or mesh counts as distance 0, which places it with the nearest ones
  // at the end.
  const int32_t da = a->object && a->object->mesh ? a->object->mesh->cameraDistance : 0;
  const int32_t db = b->object && b->object->mesh ? b->object->mesh->cameraDistance : 0;
  return da < db ? 1 : da > db ? -1 : 0;
}

void Render_DrawSortedObjects(int view) {
  const int32_t n = gsView.sortedCount;
  if (n == 0) return;
  MergeSort(gaSortedNodes, gaSortScratch, n,
            [](const SceneNode* a, const SceneNode* b) { return Render_CompareObjects(a, b) < 0; });
  {
    MeshRun run;
    for (int32_t i = 0; i < n; ++i) Render_DrawNodeTree(gaSortedNodes[i], view);
  }
  // Emptied only after drawing, so the next view starts collecting from an empty list.
  gsView.sortedCount = 0;
}

void Render_OrderFarToNear(const int32_t* distances, int32_t count, int32_t* order) {
  if (count <= 0) return;
  const int32_t n = count < kSortListSize ? count : kSortListSize;
  // One key each: the distance flipped so that farther sorts first, then the queue
  // position. No two keys are equal, so any sort gives the stable order.
  for (int32_t i = 0; i < n; ++i) {
    // Flipping the sign bit makes signed distances compare correctly as unsigned, and the
    // inversion reverses the order. Distances 5 and 9 become 0x7FFFFFFA and 0x7FFFFFF6, so 9 has
    // the smaller key and comes first.
    const uint32_t ordered = static_cast<uint32_t>(distances[i]) ^ 0x80000000u;
    gaTranslucentKeys[i] = static_cast<uint64_t>(~ordered) << 32 | static_cast<uint32_t>(i);
  }
  std::sort(gaTranslucentKeys, gaTranslucentKeys + n);
  for (int32_t i = 0; i < n; ++i) order[i] = static_cast<int32_t>(gaTranslucentKeys[i] & 0xFFFFFFFFu);
}

void Render_DrawTranslucentList() {
  const int32_t n = gsView.translucentCount;
  if (n == 0) return;
  for (int32_t i = 0; i < n; ++i) {
    // The object needs no null check, because QueueObject refuses null ones.
    const StageObject* o = gaTranslucentObjects[i].object;
    gaTranslucentDistances[i] = HorizontalDistance(o->position[0], o->position[2]);
  }
  Render_OrderFarToNear(gaTranslucentDistances, n, gaTranslucentOrder);
  MeshRun run;
  for (int32_t i = 0; i < n; ++i) {
    const QueuedObject& q = gaTranslucentObjects[gaTranslucentOrder[i]];
    if (i + 1 < n) {
      const Mesh* after = gaTranslucentObjects[gaTranslucentOrder[i + 1]].object->mesh;
      if (after && after->faces) __builtin_prefetch(after->faces);
    }
    Mesh* mesh = q.object->mesh;
    if (!mesh) continue;
    if (mesh->faces && mesh->faceCount > 0) {
      const int32_t slot = mesh->faces[0].textureSlots[0];
      if (slot >= 0 && slot < kDeviceTextureSlots) Texture_SetKind(gsDeviceResources.textureSlots[slot], 0);
    }
    Gfx_SetTransform(1, q.world);
    // The flag is set on the mesh itself and is not cleared afterwards, so any later draw of the
    // same mesh is translucent as well.
    mesh->flags |= kMeshTranslucent;
    Mesh_Draw(mesh, 1, 0, 0);
  }
  gsView.translucentCount = 0;
}

void Render_DrawAllNodes() {
  Device_SetZEnable(1);
  Device_SetZWrite(1);
  // Freed slots leave holes: the whole pool is walked until every live node is seen.
  {
    MeshRun run;
    int32_t seen = 0;
    for (int32_t i = 0; i < kSceneNodePoolSize && seen < gnSceneNodeCount; ++i) {
      SceneNode* n = gaSceneNodePool[i];
      if (!n) continue;
      ++seen;
      // No view number is passed in, so a node visible in at least one view is drawn.
      if (n->type == kSceneNodeMesh && n->viewMask != 0 && n->payload) DrawNodeMesh(n);
    }
  }
  Render_FlushEffectTriangles(0x10);
}

// ---- Render states ----

void Render_SetTranslucent(int on) {
  // Any non-zero argument is reduced to 1 so that it compares equal to the cached value.
  const int32_t value = on != 0;
  if (value == gsView.translucentOn) return;
  Gfx_SetAlphaBlendEnable(value != 0);
  Gfx_SetAlphaRef(value ? 1 : 128);
  gsView.translucentOn = value;
}

void Render_SetBlend(int src, int dest) {
  if (src == gsView.blendSrc && dest == gsView.blendDest) return;
  Gfx_SetSrcBlend(static_cast<uint32_t>(src));
  Gfx_SetDestBlend(static_cast<uint32_t>(dest));
  gsView.blendSrc = src;
  gsView.blendDest = dest;
}

void Render_ForgetBlendState() { gsView.blendSrc = gsView.blendDest = 1; }

void Render_ForgetTextureKind() { Render_ForgetTextureBinding(); }

namespace {
struct LightingSetup {
  bool lighting;
  bool sceneAmbient;
  bool colourVertex;
  uint32_t diffuseSource;  // 0 material, 1 vertex colour
  bool lights[3];
};
// Rows are modes 0 to 5. Mode 0 uses light 1 and mode 1 uses light 2; modes 2 and 3 use light 0
// with the scene's ambient, and 3 also takes vertex colour as the diffuse source. Modes 4 and 5
// hold the same unlit settings.
constexpr LightingSetup kLightingModes[6] = {
    {true, false, true, 0, {false, true, false}},  {true, false, true, 0, {false, false, true}},
    {true, true, false, 0, {true, false, false}},  {true, true, true, 1, {true, false, false}},
    {false, false, true, 0, {false, false, false}}, {false, false, true, 0, {false, false, false}},
};

uint32_t SceneAmbientArgb() { return Scene_GetAmbientArgb(); }
}  // namespace

// Sends a lighting field only when it differs from what the device was last given.
template <class T, class V>
bool Changes(T& sent, V value) {
  // The value is converted to the cached type before comparing, so a bool matches a stored 0 or 1.
  // It is recorded before returning true, so the caller must then send it.
  if (sent == static_cast<T>(value)) return false;
  sent = static_cast<T>(value);
  return true;
}

namespace {
// Sends the fields of a lighting mode that differ from what the device last got.
__attribute__((noinline)) void SendLightingMode(int mode) {
  LightingSent& sent = gsView.lightingSent;
  if (mode >= 0 && mode <= 5) {
    const LightingSetup& s = kLightingModes[mode];
    if (Changes(sent.lighting, s.lighting)) Gfx_SetLighting(s.lighting);
    const uint32_t ambient = s.sceneAmbient ? SceneAmbientArgb() : 0;
    if (Changes(sent.ambient, ambient)) Gfx_SetAmbient(ambient);
    if (Changes(sent.colourVertex, s.colourVertex)) Gfx_SetColorVertex(s.colourVertex);
    if (Changes(sent.diffuseSource, s.diffuseSource)) Gfx_SetDiffuseSource(s.diffuseSource);
    for (uint32_t i = 0; i < 3; ++i)
      if (Changes(sent.lights[i], s.lights[i])) Gfx_EnableLight(i, s.lights[i]);
  }
  // Comes after the mode's own lights so that it has the last word: with carLights at 0, mode 0
  // asks for light 1 and this loop turns it off again.
  if (gsView.carLights == 0) {
    for (uint32_t i = 1; i < 3; ++i)
      if (Changes(sent.lights[i], false)) Gfx_EnableLight(i, false);
  }
  // A mode outside 0 to 5 sends no fields of its own and is recorded as -1, which keeps
  // Render_SetLightingMode from taking its shortcut on the next call.
  sent.mode = mode >= 0 && mode <= 5 ? mode : -1;
  sent.carLights = gsView.carLights;
  gsView.lightingMode = mode;
}

}  // namespace

void Render_SetLightingMode(int mode) {
  const LightingSent& sent = gsView.lightingSent;
  // Cleared on both paths, since this call settles what the device should hold and replaces any
  // mode still owed to it.
  gsView.lightingPending = false;
  // Every change of the scene ambient forgets what was sent: the mode sent last still
  // holds the scene's ambient.
  if (sent.mode >= 0 && mode == sent.mode && gsView.carLights == sent.carLights) {
    gsView.lightingMode = mode;
    return;
  }
  SendLightingMode(mode);
}

void Render_RestoreLightingMode(int mode) {
  // Inside a run the mode is only noted. Two meshes in mode 2 under a pass in mode 0 send mode 2
  // once: the second finds it already sent, and mode 0 goes out when the run ends.
  if (gsView.meshRuns == 0) {
    Render_SetLightingMode(mode);
    return;
  }
  gsView.lightingMode = mode;
  gsView.lightingPending = true;
}

void Render_SettleLightingMode() {
  if (gsView.lightingPending) Render_SetLightingMode(gsView.lightingMode);
}

void Render_ForgetLightingState() { gsView.lightingSent = LightingSent{}; }

int Render_GetLightingMode() { return gsView.lightingMode; }
void Render_SetExtraLights(int flag) { gsView.carLights = flag; }
int Render_GetExtraLights() { return gsView.carLights; }

void Render_SetFog(int32_t start, int32_t end, int32_t, int32_t, uint32_t colour) {
  // The distances are only stored here and reach the device through Render_ApplyFog, while the
  // colour is sent at once.
  gsView.fogStart = Fx_FixedToFloat(start);
  gsView.fogEnd = Fx_FixedToFloat(end);
  // Red arrives in the lowest byte and has to move to the third: 0x00112233 is sent as 0xFF332211,
  // with alpha filled in.
  const uint32_t red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
  Gfx_SetFogColour(0xFF000000u | red << 16 | green << 8 | blue);
  Gfx_SetFogVertexMode(0);
  Gfx_SetFogTableMode(3);
}

void Scene_SetFog(int32_t start, int32_t end, int32_t start2, int32_t end2, uint32_t colour) {
  Render_SetFog(start, end, start2, end2, colour);
}

void Render_ApplyFog() {
  Gfx_SetFogVertexMode(0);
  Gfx_SetFogTableMode(3);
  Gfx_SetFogStart(gsView.fogStart);
  Gfx_SetFogEnd(gsView.fogEnd);
}

int Render_SuspendFog() {
  // Only the two modes are cleared. Colour and distances stay, so Render_ApplyFog can bring the
  // same fog back.
  Gfx_SetFogVertexMode(0);
  Gfx_SetFogTableMode(0);
  return 1;
}

int32_t Render_GetDefaultCullMode() { return gsView.defaultCull; }
void Render_SetDefaultCullMode(int32_t mode) { gsView.defaultCull = mode; }

// ---- Meshes ----

// Here rather than with the batch and face drawing: every draw asks the caches above for
// its cull, lighting and translucency, and calls across files cost as much as the asking.
void Mesh_Draw(Mesh* mesh, int a, int b, int c) {
  // The face list is required even for a mesh that will be drawn by batches.
  if (!mesh || !mesh->faces) return;
  const uint32_t flags = mesh->flags;
  Device_SetCullMode((flags & kMeshDoubleSided) ? 1 : static_cast<uint32_t>(gsView.defaultCull));
  const bool ownLighting = (flags & kMeshKeepsLighting) == 0;
  // Read before the mesh's own mode replaces it. Within a run this is still the pass's mode,
  // because Render_RestoreLightingMode wrote it back even though the device was not told.
  const int previousMode = gsView.lightingMode;
  if (ownLighting) {
    Render_SetLightingMode((flags & kMeshVertexLit) ? 3 : 2);
  } else {
    Render_SettleLightingMode();  // drawn under the pass's mode
  }
  Render_SetTranslucent((flags & kMeshTranslucent) != 0);

  // The per-face route needs both a = 0 and the mesh's flag, and it is tested before c, so an
  // overlay request takes effect only when that route is not taken.
  if (a == 0 && (flags & kMeshPerFace)) {
    if (b != 0) {
      Mesh_DrawFacesClamped(mesh);
    } else {
      Mesh_DrawFacesByTexture(mesh);
    }
  } else if (c != 0) {
    Mesh_DrawBatchesAsOverlay(mesh);
  } else {
    Mesh_DrawBatches(mesh);
  }

  // Reflections are added over the finished mesh, so this has to follow the drawing above.
  // Vertex-lit meshes get none, and the display flags choose between the two kinds.
  if ((flags & kMeshReflective) && !(flags & kMeshVertexLit) && (gpDisplaySettings->flags & kDisplayReflections)) {
    if (gpDisplaySettings->flags & kDisplayDynamicEnvironment) {
      Mesh_DrawCubeReflection(mesh);
    } else {
      Mesh_DrawEnvReflection(mesh);
    }
  }
  if (ownLighting) Render_RestoreLightingMode(previousMode);
}

// ---- Counters and flags ----

int Game_IsCockpitView() { return gsView.cockpit; }
void Game_SetCockpitView(int value) { gsView.cockpit = value; }
// Both counters restart at zero in Render_DrawView, so after several views these return the
// figures of the latest one only.
int Game_GetScenePolygonCount() { return gsView.scenePolygons; }
int Game_GetOtherPolygonCount() { return gsView.otherPolygons; }
void Render_AddOtherPolygons(int n) { gsView.otherPolygons += n; }
void Render_AddScenePolygons(int n) { gsView.scenePolygons += n; }

void Render_ResetViewState() {
  // Besides the cached states this drops whatever is queued in both lists and returns to the
  // default cull mode 3, lighting mode 5 and car lights on.
  gsView = ViewState{};
  Render_ForgetTextureBinding();
}

// Turns about the vertical only, from a forward row's horizontal part.
FxMatrix Render_HeadingFromForward(int32_t fx, int32_t fz) {
  const uint32_t sq = static_cast<uint32_t>((static_cast<int64_t>(fx) * fx) >> 16) +
                      static_cast<uint32_t>((static_cast<int64_t>(fz) * fz) >> 16);
  const uint32_t length = Math_TableSqrt(sq);
  // A forward row with no horizontal part leaves both at 0, and rows 0 and 2 of the result are
  // then zero as well.
  int32_t nx = 0, nz = 0;
  if (length != 0) {
    // A huge forward row wraps the 32-bit sum to a tiny length: the products need 128 bits.
    const __int128 inverse = (__int128{1} << 32) / length;
    // Multiplying by the reciprocal brings the pair to length 1. For (3.0, 4.0) with length 5.0
    // the reciprocal is 13107, giving 39321 and 52428, or about 0.6 and 0.8.
    nx = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>((fx * inverse) >> 16)));
    nz = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>((fz * inverse) >> 16)));
  }
  FxMatrix h{};
  // Row 0 is the heading turned a quarter about the vertical, so it stays square to row 2. A
  // heading of (0, 1) gives the identity.
  h.m[0] = nz;
  h.m[2] = -nx;
  h.m[5] = kFxOne;
  h.m[8] = nx;
  h.m[10] = nz;
  h.m[15] = kFxOne;
  return h;
}
