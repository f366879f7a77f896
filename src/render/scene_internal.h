// Shared by the renderer's own files; not for other subsystems.
#pragma once

#include <cstdint>

#include "render/render.h"

// Marks the node and every ancestor dirty.
void Scene_MarkDirty(SceneNode* node);

// Visits `first`, its following siblings and their subtrees depth first; a visit that
// returns false skips the node's children. Iterative, so deep trees cannot exhaust the
// stack; a walk never climbs above the level of `first`.
template <class Visit>
void Scene_WalkList(SceneNode* first, Visit visit) {
  SceneNode* n = first;
  int32_t depth = 0;
  while (n) {
    if (visit(n) && n->firstChild) {
      n = n->firstChild;
      ++depth;
      continue;
    }
    while (!n->nextSibling && depth > 0) {
      n = n->parent;
      --depth;
    }
    n = n->nextSibling;
  }
}

// Frees every node, camera and light record: the module state of a fresh start (tests).
void Scene_ResetGraph();

// Frees every light record and the cell caches; colours and ramps back to the start.
void Scene_ResetLightState();

// The texture-slot module's state back to the start (tests).
void Texture_ResetState();
