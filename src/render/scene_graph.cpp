// The scene graph: the node pool, node trees, poses, camera records and the world update.
#include <cstring>

#include "core/cleanup.h"
#include "core/fxmath.h"
#include "host/host.h"
#include "render/render.h"
#include "render/scene_internal.h"

// Nodes take slots in a fixed pool and hang in trees by firstChild and nextSibling links, while a
// separate slot table holds the camera records that camera nodes carry as payload. The pose
// setters write a node's local matrix and mark it and its ancestors dirty. Scene_UpdateWorld later
// walks the tree parents first and turns local matrices into world matrices where a node or its
// parent is dirty. Deletion works from the leaves up: a node is unlinked, its payload freed by
// type, then its slot and memory given back.
SceneNode* gaSceneNodePool[kSceneNodePoolSize];
int32_t gnSceneNodeCount = 0;
void* gaCameraRecords[kSceneCameraSlots];

namespace {

// Keeps Scene_ReleaseCameras from being pushed again for each new camera; the release clears it,
// so a camera made later registers anew.
bool gbCameraReleaseRegistered = false;

void SetIdentity(int32_t m[16]) {
  std::memset(m, 0, 16 * sizeof(int32_t));
  m[0] = m[5] = m[10] = m[15] = kFxOne;
}

// These types keep position and angles in the node itself, beside the matrix.
bool StoresPose(const SceneNode* n) { return n->type == kSceneNodeLight || n->type == kSceneNodeCamera; }

// Empties the slot but does not free the node. Scene_InitNode leaves poolIndex 0, so a node that
// never got a slot names slot 0; comparing the pointer keeps that slot's real owner in place.
void ReleasePoolSlot(SceneNode* node) {
  int32_t slot = node->poolIndex;
  if (slot < 0 || slot >= kSceneNodePoolSize || gaSceneNodePool[slot] != node) {
    // A stale index must not empty another node's slot.
    slot = -1;
    for (int32_t i = 0; i < kSceneNodePoolSize; ++i) {
      if (gaSceneNodePool[i] == node) {
        slot = i;
        break;
      }
    }
  }
  if (slot < 0) return;
  gaSceneNodePool[slot] = nullptr;
  if (gnSceneNodeCount > 0) --gnSceneNodeCount;
}

// Unlinks the node from its parent's child list; false when it is not in it.
bool UnlinkFromParent(SceneNode* node) {
  SceneNode* parent = node->parent;
  if (!parent) return false;
  // Walking the links rather than the nodes makes removing the first child and a later one the
  // same store.
  for (SceneNode** link = &parent->firstChild; *link; link = &(*link)->nextSibling) {
    if (*link == node) {
      *link = node->nextSibling;
      node->nextSibling = nullptr;
      return true;
    }
  }
  return false;
}

// Adds at the end, so children keep the order they were added in. The node must not be in another
// child list: clearing its nextSibling would cut off the siblings behind it.
void AppendChild(SceneNode* node, SceneNode* parent) {
  SceneNode** link = &parent->firstChild;
  while (*link) link = &(*link)->nextSibling;
  *link = node;
  node->nextSibling = nullptr;
  node->parent = parent;
}

// A node that is not a mesh ends the descent, so meshes below a group in the list keep their mask.
void ApplyViewMask(SceneNode* first, uint8_t mask) {
  Scene_WalkList(first, [mask](SceneNode* n) {
    if (n->type != kSceneNodeMesh) return false;
    n->viewMask = mask;
    return true;
  });
}

}  // namespace

void Scene_MarkDirty(SceneNode* node) {
  // Bounded so that a damaged parent chain cannot loop for ever.
  for (int32_t i = 0; node && i <= kSceneNodePoolSize; node = node->parent, ++i) node->dirty = 1;
}

// Cell -1 means the node belongs to no cell and counts as visible. With owned set, Scene_FreeNode
// hands the memory to Util_Free, so a node in other storage needs it cleared after this call.
void Scene_InitNode(SceneNode* node) {
  if (!node) return;
  std::memset(node, 0, sizeof *node);
  node->type = kSceneNodeGroup;
  node->viewMask = 255;
  node->cell = -1;
  node->enabled = 1;
  node->dirty = 1;
  node->colour = 0xff282828u;
  node->owned = 1;
  for (int16_t& c : node->neighbourCells) c = -1;
  SetIdentity(node->baseMatrix);
  SetIdentity(node->localMatrix);
  SetIdentity(node->worldMatrix);
}

SceneNode* Scene_NewNode(SceneNode* parent) {
  int32_t slot = -1;
  for (int32_t i = 0; i < kSceneNodePoolSize; ++i) {
    if (!gaSceneNodePool[i]) {
      slot = i;
      break;
    }
  }
  // The slot is looked for before allocating, so a full pool costs no memory and leaves the tree
  // as it was.
  if (slot < 0) return nullptr;
  auto* node = static_cast<SceneNode*>(Util_Alloc(sizeof(SceneNode)));
  if (!node) return nullptr;
  Scene_InitNode(node);
  if (parent) AppendChild(node, parent);
  gaSceneNodePool[slot] = node;
  // Has to follow Scene_InitNode, which zeroes the index.
  node->poolIndex = static_cast<int16_t>(slot);
  ++gnSceneNodeCount;
  return node;
}

// The node goes in with its local matrix unchanged, so its world pose then depends on the parent.
// Without a parent both matrices become identity.
void Scene_AttachChild(SceneNode* node, SceneNode* parent) {
  if (!node) return;
  if (parent) {
    AppendChild(node, parent);
  } else {
    SetIdentity(node->localMatrix);
    SetIdentity(node->worldMatrix);
  }
  Scene_MarkDirty(node);
}

// Puts the node first among the new parent's children, unlike Scene_AttachChild, which adds it
// last. It returns 0 with the tree unchanged when the move is refused. The local matrix stays, so
// the world pose follows the new parent.
int Scene_ReparentNode(SceneNode* node, SceneNode* newParent) {
  if (!node || !node->parent || !newParent || newParent == node->parent) return 0;
  // Under its own subtree the node would hang in a loop cut off from the tree.
  int32_t guard = 0;
  for (const SceneNode* a = newParent; a && guard <= kSceneNodePoolSize; a = a->parent, ++guard) {
    if (a == node) return 0;
  }
  if (!UnlinkFromParent(node)) return 0;
  node->parent = newParent;
  node->nextSibling = newParent->firstChild;
  newParent->firstChild = node;
  Scene_MarkDirty(node);
  return 1;
}

// Leaves the parent's and the children's links alone, so the node must be unlinked and its
// children dealt with beforehand, as Scene_DeleteNode does.
void Scene_FreeNode(SceneNode* node) {
  if (!node) return;
  switch (node->type) {
    case kSceneNodeMesh:
      if (node->payload) Model_FreeMesh(static_cast<Mesh*>(node->payload));
      break;
    case kSceneNodeCamera:
      if (node->payload) Scene_FreeCameraRecord(node->payload);
      break;
    case kSceneNodeLight:
      if (node->payload) Scene_FreeLightRecord(static_cast<LightRecord*>(node->payload));
      break;
    default:
      break;
  }
  node->payload = nullptr;
  // Comes before the memory is freed, because it reads the node's poolIndex.
  ReleasePoolSlot(node);
  if (node->owned) Util_Free(node);
}

int Scene_DeleteNode(SceneNode* node) {
  if (!node) return 1;
  // Post-order without recursion: a long chain of nodes must not exhaust the stack.
  SceneNode* n = node;
  for (;;) {
    while (n->firstChild) n = n->firstChild;
    if (n == node) break;
    SceneNode* parent = n->parent;
    // The descent follows firstChild, so n is its parent's first child and needs no search. With
    // children A (holding C) and B, the order is C, A, B and then the node itself.
    parent->firstChild = n->nextSibling;
    n->nextSibling = nullptr;
    Scene_FreeNode(n);
    n = parent;
  }
  UnlinkFromParent(node);
  Scene_FreeNode(node);
  return 1;
}

SceneNode* Scene_FindNode(SceneNode* first, uint8_t id) {
  SceneNode* hit = nullptr;
  Scene_WalkList(first, [&hit, id](SceneNode* n) {
    // Returning false only stops the descent; the walk still visits later siblings, so this test
    // keeps the first match.
    if (hit) return false;
    if (n->id == id) {
      hit = n;
      return false;
    }
    return true;
  });
  return hit;
}

// Adds to the pose already in the local matrix. Rotation sits in the first three entries of rows 0
// to 2 and translation in entries 12 to 14, so the offset is added without being turned by the
// angles.
void Scene_TurnNode(SceneNode* node, const FxVector* position, const int16_t angles[3]) {
  if (!node) return;
  if (angles && (angles[0] || angles[1] || angles[2])) {
    FxMatrix3 o;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) o.m[r * 3 + c] = node->localMatrix[r * 4 + c];
    }
    Math_RotateAboutOwnAxes(&o, static_cast<uint16_t>(angles[0]), static_cast<uint16_t>(angles[1]),
                            static_cast<uint16_t>(angles[2]));
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) node->localMatrix[r * 4 + c] = o.m[r * 3 + c];
    }
  }
  if (position) {
    node->localMatrix[12] = Math_FxAdd(node->localMatrix[12], position->x);
    node->localMatrix[13] = Math_FxAdd(node->localMatrix[13], position->y);
    node->localMatrix[14] = Math_FxAdd(node->localMatrix[14], position->z);
  }
  Scene_MarkDirty(node);
}

// Starts again from the base matrix, so repeated calls do not accumulate. The position is added to
// the base matrix's translation, whereas Scene_SetNodePosition replaces the translation outright.
void Scene_SetNodePose(SceneNode* node, const FxVector* position, const int16_t angles[3]) {
  if (!node) return;
  if (StoresPose(node)) {
    const FxVector p = position ? *position : FxVector{};
    node->position[0] = p.x;
    node->position[1] = p.y;
    node->position[2] = p.z;
    for (int i = 0; i < 3; ++i) node->angles[i] = angles ? angles[i] : int16_t{0};
  }
  if (node->type <= kSceneNodeGroup) {
    std::memcpy(node->localMatrix, node->baseMatrix, sizeof node->localMatrix);
    Scene_TurnNode(node, position, angles);
  }
  // Otherwise the next world update would copy the parent's matrix and ignore the new pose.
  node->copyParentWorld = 0;
  Scene_MarkDirty(node);
}

void Scene_SetNodePosition(SceneNode* node, const FxVector* position) {
  if (!node) return;
  const FxVector p = position ? *position : FxVector{};
  if (StoresPose(node)) {
    node->position[0] = p.x;
    node->position[1] = p.y;
    node->position[2] = p.z;
  }
  node->localMatrix[12] = p.x;
  node->localMatrix[13] = p.y;
  node->localMatrix[14] = p.z;
  node->copyParentWorld = 0;
  Scene_MarkDirty(node);
}

void Scene_SetNodeAngles(SceneNode* node, const int16_t angles[3]) {
  if (!node) return;
  if (node->type <= kSceneNodeGroup) {
    for (int r = 0; r < 3; ++r) {
      // Only the rotation returns to the base; the translation in entries 12 to 14 stays.
      for (int c = 0; c < 3; ++c) node->localMatrix[r * 4 + c] = node->baseMatrix[r * 4 + c];
    }
    Scene_TurnNode(node, nullptr, angles);
  }
  node->copyParentWorld = 0;
  Scene_MarkDirty(node);
}

void Scene_SetNodePayload(SceneNode* node, uint32_t type, void* payload) {
  if (!node) return;
  node->type = type;
  node->payload = payload;
}

int Scene_TouchNode(SceneNode*) { return 1; }

int Scene_IsNodeInVisibleCell(const SceneNode* node) {
  if (!node) return 0;
  // A node without a cell, a disabled one or one with flag 0x10 counts as visible, so the world
  // update does not skip its subtree.
  if (node->cell == -1 || node->enabled == 0 || (node->flags & 0x10)) return 1;
  return Grid_IsCellVisible(node->cell);
}

// A node in an unseen cell is skipped with its whole subtree and keeps its old world matrices.
void Scene_UpdateWorld(SceneNode* first) {
  Scene_WalkList(first, [](SceneNode* n) {
    if (!Scene_IsNodeInVisibleCell(n)) return false;
    SceneNode* parent = n->parent;
    if (parent && n->type <= kSceneNodeGroup && (n->dirty || parent->dirty)) {
      // Children of the root take their local matrix as it is, so the root's own matrix has no
      // effect on them.
      if (parent->id == kSceneRootId) {
        std::memcpy(n->worldMatrix, n->localMatrix, sizeof n->worldMatrix);
      } else if (n->copyParentWorld) {
        std::memcpy(n->worldMatrix, parent->worldMatrix, sizeof n->worldMatrix);
      } else {
        FxMatrix world;
        Math_MulMatrix(&world, reinterpret_cast<const FxMatrix*>(n->localMatrix),
                       reinterpret_cast<const FxMatrix*>(parent->worldMatrix));
        std::memcpy(n->worldMatrix, world.m, sizeof n->worldMatrix);
      }
      if (n->cell != -1 && n->id != kSceneRootId) Grid_UpdateNodeCell(n);
      // Leaves n dirty before the walk goes down, so its children are recomputed in this same
      // pass.
      Scene_MarkDirty(n);
    }
    return true;
  });
}

SceneNode* Scene_CreateRoot() {
  SceneNode* root = Scene_NewNode(nullptr);
  if (!root) return nullptr;
  root->id = kSceneRootId;
  gsDeviceResources.renderRoot = root;
  return root;
}

// Gives a new or existing node a fresh camera record. An existing node keeps its pose: position
// and angles are used only for a new one.
SceneNode* Scene_CreateCamera(const FxVector* position, const int16_t angles[3], SceneNode* existing,
                              SceneNode* parent) {
  if (!gbCameraReleaseRegistered) {
    Cleanup_Push(Scene_ReleaseCameras);
    gbCameraReleaseRegistered = true;
  }
  SceneNode* node = existing ? existing : Scene_NewNode(parent);
  if (!node) return nullptr;
  node->id = kSceneCameraId;
  int32_t slot = -1;
  // The slot is found before an old record is released, so replacing a record also needs a free
  // slot.
  for (int32_t i = 0; i < kSceneCameraSlots; ++i) {
    if (!gaCameraRecords[i]) {
      slot = i;
      break;
    }
  }
  if (slot < 0) return nullptr;
  void* record = Util_Alloc(kSceneCameraRecordSize);
  if (!record) return nullptr;
  // An existing camera node's old record would otherwise stay in its slot unreachable.
  if (node->type == kSceneNodeCamera && node->payload) Scene_FreeCameraRecord(node->payload);
  gaCameraRecords[slot] = record;
  node->type = kSceneNodeCamera;
  node->payload = record;
  if (!existing) {
    const FxVector p = position ? *position : FxVector{};
    node->position[0] = p.x;
    node->position[1] = p.y;
    node->position[2] = p.z;
    for (int i = 0; i < 3; ++i) node->angles[i] = angles ? angles[i] : int16_t{0};
    std::memcpy(node->localMatrix, node->baseMatrix, sizeof node->localMatrix);
    Scene_TurnNode(node, position, angles);
    node->copyParentWorld = 0;
    Scene_MarkDirty(node);
  }
  return node;
}

// Frees only a record found in the table; a pointer that is not there is ignored.
void Scene_FreeCameraRecord(void* record) {
  if (!record) return;
  bool held = false;
  for (void*& slot : gaCameraRecords) {
    if (slot == record) {
      slot = nullptr;
      held = true;
    }
  }
  if (held) Util_Free(record);
}

int Scene_ReleaseCameras() {
  for (void* record : gaCameraRecords) {
    if (record) Scene_FreeCameraRecord(record);
  }
  gbCameraReleaseRegistered = false;
  return 1;
}

void Scene_SetViewMaskList(SceneNode* first, uint8_t mask) { ApplyViewMask(first, mask); }

// The node's children are visited even when it is a group itself, but a group further down still
// stops the descent.
void Scene_SetViewMask(SceneNode* node, uint8_t mask) {
  if (!node) return;
  if (node->type == kSceneNodeMesh) node->viewMask = mask;
  ApplyViewMask(node->firstChild, mask);
}

// Frees nodes straight from the pool without following tree links. This bypasses Scene_FreeNode,
// so camera records are released separately and mesh payloads are not freed here.
void Scene_ResetGraph() {
  for (SceneNode*& slot : gaSceneNodePool) {
    if (slot && slot->owned) Util_Free(slot);
    slot = nullptr;
  }
  gnSceneNodeCount = 0;
  Scene_ReleaseCameras();
  gsDeviceResources.renderRoot = nullptr;
}
