// View transform and node preparation: the camera's inverse world matrix as the device's
// view, float world matrices of changed nodes, and spot and point lights following
// their nodes.
#include "render_test_support.h"

namespace {

class SceneViewTest : public rendertest::DeviceTest {};

GfxMatrix ViewOnDevice() {
  GfxMatrix m{};
  Gfx_GetTransform(2, &m);
  return m;
}

TEST_F(SceneViewTest, EachDirtyCameraSetsTheInverseOfItsWorldMatrix) {
  SceneNode* root = Scene_CreateRoot();
  const FxVector atA{kFxOne, 2 * kFxOne, -20 * kFxOne}, atB{-4 * kFxOne, 0, 0};
  const int16_t turnA[3] = {0, 1024, 0}, turnB[3] = {100, 200, 300};
  SceneNode* a = Scene_CreateCamera(&atA, turnA, nullptr, root);
  SceneNode* b = Scene_CreateCamera(&atB, turnB, nullptr, root);
  Scene_UpdateWorld(root);
  Scene_PrepareNodes(root);
  EXPECT_EQ(a->dirty, 1);  // cameras keep their mark

  // Two views: each render sends its own camera's view.
  for (SceneNode* camera : {a, b, a}) {
    Scene_SetViewTransform(camera);
    FxMatrix inverse;
    Math_InvertMatrix(&inverse, reinterpret_cast<const FxMatrix*>(camera->worldMatrix));
    const GfxMatrix sent = ViewOnDevice();
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(gpDeviceResources->viewFx[i], inverse.m[i]);
      EXPECT_EQ(sent.m[i], Fx_FixedToFloat(inverse.m[i])) << i;
    }
  }
  // The view of a 90-degree turn about y at (1, 2, -20) takes that point to the origin.
  const GfxMatrix v = ViewOnDevice();
  const float p[3] = {1.0f, 2.0f, -20.0f};
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(p[0] * v.m[c] + p[1] * v.m[4 + c] + p[2] * v.m[8 + c] + v.m[12 + c], 0.0f, 1e-3) << c;
  }

  // A clean camera leaves the view as it was.
  const GfxMatrix junk{{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}};
  Gfx_SetTransform(2, junk);
  a->dirty = 0;
  Scene_SetViewTransform(a);
  EXPECT_EQ(ViewOnDevice().m[5], 7.0f);
  Scene_SetViewTransform(nullptr);
}

TEST_F(SceneViewTest, PreparationConvertsChangedNodesAndMovesTheirLights) {
  SceneNode* root = Scene_CreateRoot();
  SceneNode* mesh = Scene_NewNode(root);
  mesh->type = kSceneNodeMesh;
  const FxVector origin{};
  SceneNode* spot = Scene_CreateLight(1, kFxOne, kFxOne, kFxOne, &origin, nullptr, root);
  SceneNode* point = Scene_CreateLight(0, kFxOne, kFxOne, kFxOne, &origin, nullptr, root);
  Scene_UpdateWorld(root);
  Scene_PrepareNodes(root);
  for (SceneNode* n : {root, mesh, spot, point}) EXPECT_EQ(n->dirty, 0);

  // A spot light turned by its pose points along its new x axis; a point light only moves.
  const int16_t quarter[3] = {0, 1024, 0};
  const FxVector at{2 * kFxOne, 3 * kFxOne, kFxOne / 2};
  Scene_SetNodePose(spot, &at, quarter);
  Scene_SetNodePose(point, &at, quarter);
  Scene_UpdateWorld(root);
  Scene_PrepareNodes(root);
  for (SceneNode* light : {spot, point}) {
    const GfxLight& l = static_cast<LightRecord*>(light->payload)->light;
    SCOPED_TRACE(l.type);
    EXPECT_EQ(l.position.x, 2.0f);
    EXPECT_EQ(l.position.y, 3.0f);
    EXPECT_EQ(l.position.z, 0.5f);
    GfxLight device{};
    Gfx_GetLight(static_cast<uint32_t>(static_cast<LightRecord*>(light->payload)->slot), &device);
    EXPECT_EQ(0, std::memcmp(&device, &l, sizeof device));
  }
  const GfxLight& s = static_cast<LightRecord*>(spot->payload)->light;
  EXPECT_EQ(s.direction.x, Fx_FixedToFloat(spot->worldMatrix[0]));
  EXPECT_EQ(s.direction.z, Fx_FixedToFloat(spot->worldMatrix[2]));
  EXPECT_NEAR(std::fabs(s.direction.z), 1.0f, 1e-3);
  const GfxLight& p = static_cast<LightRecord*>(point->payload)->light;
  EXPECT_EQ(p.direction.z, 1.0f);

  // A mesh moved while its cell is outside the view gets its float matrix once visible.
  mesh->cell = 2;
  Grid_SetCellVisible(0);
  const FxVector moved{5 * kFxOne, 0, -kFxOne};
  Scene_SetNodePosition(mesh, &moved);
  Scene_UpdateWorld(root);
  Scene_PrepareNodes(root);
  EXPECT_EQ(mesh->dirty, 1);
  EXPECT_EQ(mesh->floatWorldMatrix[12], 0.0f);
  Grid_SetCellVisible(2);
  Scene_UpdateWorld(root);
  Scene_PrepareNodes(root);
  EXPECT_EQ(mesh->dirty, 0);
  EXPECT_EQ(mesh->floatWorldMatrix[12], 5.0f);
  EXPECT_EQ(mesh->floatWorldMatrix[14], -1.0f);
  EXPECT_EQ(mesh->floatWorldMatrix[0], 1.0f);
}

}  // namespace
