// From the fixed-point scene to the float device: the view transform of a camera and
// the float matrices and device lights of changed nodes.
#include "core/fxmath.h"
#include "render/render.h"
#include "render/scene_internal.h"

namespace {

GfxMatrix FloatMatrix(const int32_t m[16]) {
  GfxMatrix f;
  for (int i = 0; i < 16; ++i) f.m[i] = Fx_FixedToFloat(m[i]);
  return f;
}

void PrepareLight(SceneNode* node) {
  auto* record = static_cast<LightRecord*>(node->payload);
  node->dirty = 0;
  if (!record) return;
  GfxLight& l = record->light;
  if (l.type != 1 && l.type != 2) return;
  const int32_t* w = node->worldMatrix;
  if (l.type == 2) l.direction = {Fx_FixedToFloat(w[0]), Fx_FixedToFloat(w[1]), Fx_FixedToFloat(w[2])};
  l.position = {Fx_FixedToFloat(w[12]), Fx_FixedToFloat(w[13]), Fx_FixedToFloat(w[14])};
  Gfx_SetLight(static_cast<uint32_t>(record->slot), l);
}

}  // namespace

void Scene_SetViewTransform(SceneNode* camera) {
  if (!camera || !camera->dirty) return;
  FxMatrix view;
  Math_InvertMatrix(&view, reinterpret_cast<const FxMatrix*>(camera->worldMatrix));
  for (int i = 0; i < 16; ++i) gsDeviceResources.viewFx[i] = view.m[i];
  Gfx_SetTransform(2, FloatMatrix(view.m));
}

void Scene_PrepareNodes(SceneNode* first) {
  Scene_WalkList(first, [](SceneNode* n) {
    if (!Scene_IsNodeInVisibleCell(n)) return false;
    if (!n->dirty) return true;
    switch (n->type) {
      case kSceneNodeMesh:
      case kSceneNodeGroup: {
        const GfxMatrix f = FloatMatrix(n->worldMatrix);
        for (int i = 0; i < 16; ++i) n->floatWorldMatrix[i] = f.m[i];
        n->dirty = 0;
        break;
      }
      case kSceneNodeLight:
        PrepareLight(n);
        break;
      default:
        break;  // cameras keep their mark: their view transform is set at every render
    }
    return true;
  });
}
