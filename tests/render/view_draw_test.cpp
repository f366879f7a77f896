// The order of a view's draws on a hand-made two-cell stage, the sort comparators, the
// render-state caches, the lighting modes and the grid's point test, read from the frame
// recorded on the null back end.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "draw_test_support.h"
#include "gfx/backend/gfx_fragment_programs.h"
#include "render/imports.h"
#include "ui/ui.h"

namespace {

using rendertest::RecordedDraw;

constexpr int32_t U(double units) { return static_cast<int32_t>(units * 65536); }

class ViewDrawTest : public rendertest::DrawTest {
 protected:
  void TearDown() override {
    gaStageCells[0] = gaStageCells[1] = nullptr;
    gnStageCellCount = 0;
    gnVisibleCellCount = 0;
    DrawTest::TearDown();
  }

  SceneNode* Camera(double x, double z) {
    SceneNode* c = Scene_NewNode(nullptr);
    c->worldMatrix[0] = c->worldMatrix[5] = c->worldMatrix[10] = c->worldMatrix[15] = kFxOne;
    c->worldMatrix[12] = U(x);
    c->worldMatrix[14] = U(z);
    return c;
  }

  void File(StageCell& cell, SceneNode* node) {
    node->cellNext = cell.nodes;
    cell.nodes = node;
  }

  // Cell 1 (ground C) is listed before cell 0 (ground G). Cell 0 holds a backdrop node
  // B, a plain object R, a hidden object, a camera-facing object T at (5, 5) scaled 2
  // across, and nodes N (id 0, 30 away), M (id 7, 10 away), Z (id 20, 50 away) and V
  // (shown in view 1 only).
  void BuildStage() {
    cells_[0].mesh = MakeMesh("G");
    cells_[1].mesh = MakeMesh("C");
    gaStageCells[0] = &cells_[0];
    gaStageCells[1] = &cells_[1];
    gnStageCellCount = 2;
    gaVisibleCells[0] = 1;
    gaVisibleCells[1] = 0;
    gnVisibleCellCount = 2;

    objects_[0].mesh = MakeMesh("R");
    objects_[1].mesh = MakeMesh("X");
    tree_ = objects_[2].mesh = MakeMesh("T", 0x2);
    for (StageObject& o : objects_) o.visible = 255;
    objects_[1].visible = 0;
    objects_[2].placement[0] = U(2);
    objects_[2].placement[5] = objects_[2].placement[10] = kFxOne;
    objects_[2].placement[12] = objects_[2].position[0] = U(5);
    objects_[2].placement[14] = objects_[2].position[2] = U(5);
    objects_[0].next = &objects_[1];
    objects_[1].next = &objects_[2];
    cells_[0].objects = &objects_[0];

    SceneNode* v = MakeNode(MakeMesh("V"), 0, 0, 40);
    v->viewMask = 2;
    File(cells_[0], v);
    File(cells_[0], MakeNode(MakeMesh("Z"), 20, 0, 50));
    File(cells_[0], MakeNode(MakeMesh("M"), 7, 10, 0));
    File(cells_[0], MakeNode(MakeMesh("N"), 0, 0, -30));
    SceneNode* b = MakeNode(MakeMesh("B"), 0, 0, 1);
    b->enabled = 0;
    File(cells_[0], b);
  }

  void DrawView(SceneNode* camera, int drawWorld = 1) {
    const int16_t rect[4] = {0, 0, 640, 480};
    Render_DrawView(camera, rect, 0, drawWorld);
  }

  const RecordedDraw* Find(char letter) {
    draws_ = Draws();
    for (const RecordedDraw& d : draws_)
      if (d.texture == letter) return &d;
    return nullptr;
  }

  StageCell cells_[2]{};
  StageObject objects_[3]{};
  Mesh* tree_ = nullptr;
  std::vector<RecordedDraw> draws_;
};

TEST_F(ViewDrawTest, PassOrderInChaseAndCockpitViews) {
  BuildStage();
  SceneNode* camera = Camera(0, 0);
  Device_SetProjection(U(2), U(2), U(250), U(1));
  const struct {
    int cockpit;
    const char* order;
  } rows[] = {{0, "BCGRNMZT"}, {1, "BCGRTNMZ"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.cockpit);
    Game_SetCockpitView(r.cockpit);
    DrawView(camera);
    EXPECT_EQ(DrawLetters(), r.order);
    EXPECT_EQ(Game_GetScenePolygonCount(), 8);
    Render_AddOtherPolygons(5);
    EXPECT_EQ(Game_GetOtherPolygonCount(), 5);
    Gfx_EndFrame(false, false);
  }
  DrawView(camera);
  EXPECT_EQ(Game_GetOtherPolygonCount(), 0);

  // The backdrop: no depth test, the near far plane of 150 units.
  const RecordedDraw b = *Find('B');
  const RecordedDraw g = *Find('G');
  EXPECT_FALSE(b.state.zEnable);
  EXPECT_TRUE(g.state.zEnable);
  EXPECT_NEAR(b.state.projection.m[10], 150.0 / 149.0, 1e-5);
  EXPECT_NE(g.state.projection.m[10], b.state.projection.m[10]);
  EXPECT_EQ(gnProjectionFarFx, U(250));
  // The stage fades from 0.85 of the far distance; the fade is off after the passes.
  EXPECT_FLOAT_EQ(g.state.fadeEnd, 250.0f);
  EXPECT_FLOAT_EQ(g.state.fadeStart, static_cast<float>((U(250) * int64_t{55706} >> 16) / 65536.0));
  EXPECT_EQ(gsGfxState.fadeEnd, 0.0f);

  // The camera-facing object: heading rows (unit length to the table square root's
  // precision) scaled, its position, translucent for good, its horizontal distance kept
  // in the mesh.
  const RecordedDraw t = *Find('T');
  EXPECT_NEAR(t.state.world.m[0], 2.0f, 1e-3);
  EXPECT_NEAR(t.state.world.m[10], 1.0f, 1e-3);
  EXPECT_FLOAT_EQ(t.state.world.m[12], 5.0f);
  EXPECT_FLOAT_EQ(t.state.world.m[14], 5.0f);
  EXPECT_TRUE(t.state.alphaBlendEnable);
  EXPECT_TRUE(tree_->flags & 0x8);
  EXPECT_NEAR(tree_->cameraDistance / 65536.0, std::sqrt(50.0), 0.05);
  Gfx_EndFrame(false, false);

  // Looking along +x, the object turns with the camera: row 0 = (0, 0, -1) x 2.
  camera->worldMatrix[8] = kFxOne;
  camera->worldMatrix[10] = 0;
  DrawView(camera);
  const RecordedDraw turned = *Find('T');
  EXPECT_FLOAT_EQ(turned.state.world.m[0], 0.0f);
  EXPECT_NEAR(turned.state.world.m[2], -2.0f, 1e-3);
  EXPECT_NEAR(turned.state.world.m[8], 1.0f, 1e-3);
  Gfx_EndFrame(false, false);

  // Looking straight up: no heading, the object collapses to its vertical row.
  camera->worldMatrix[8] = camera->worldMatrix[10] = 0;
  DrawView(camera);
  const RecordedDraw up = *Find('T');
  EXPECT_EQ(up.state.world.m[0], 0.0f);
  EXPECT_EQ(up.state.world.m[10], 0.0f);
  EXPECT_EQ(up.state.world.m[5], 1.0f);
}

TEST_F(ViewDrawTest, NoWorldNoCameraOnly2D) {
  BuildStage();
  // Two 2D rectangles, behind and in front of the scene: other polygons.
  Draw2D_InitTriangles();
  const Draw2DRect r{0, 0, 10, 10};
  Draw2D_QueueRect(0, &r, 0xFFFFFFFFu, 4);
  Draw2D_QueueRect(0, &r, 0xFFFFFFFFu, 1);
  DrawView(Camera(0, 0), 0);
  EXPECT_EQ(DrawLetters(), "");
  EXPECT_EQ(Game_GetOtherPolygonCount(), 4);
  DrawView(nullptr, 1);
  EXPECT_EQ(DrawLetters(), "");
  EXPECT_EQ(Game_GetScenePolygonCount(), 0);
  // Both leave the 2D states and the default cull mode.
  EXPECT_FALSE(gsGfxState.zEnable);
  EXPECT_EQ(gsGfxState.srcBlend, 5u);
  EXPECT_EQ(gsGfxState.destBlend, 6u);
  EXPECT_EQ(gsGfxState.viewport.width, 640u);
  // A mode set puts the device back to its defaults; the next view sends its states again.
  ASSERT_TRUE(Gfx_SetMode(640, 480, false));
  DrawView(Camera(0, 0), 0);
  EXPECT_EQ(gsGfxState.srcBlend, 5u);
  EXPECT_EQ(gsGfxState.alphaRef, 1u);
}

TEST_F(ViewDrawTest, SceneWithoutCellsDrawsEveryShownMeshNode) {
  SceneNode* camera = Camera(0, 0);
  SceneNode* gone = MakeNode(MakeMesh("D"), 0, 0, 0);
  MakeNode(MakeMesh("E"), 0, 0, 0)->viewMask = 2;  // another view's, drawn all the same
  MakeNode(MakeMesh("F"), 0, 0, 0)->viewMask = 0;
  MakeNode(MakeMesh("H"), 0, 0, 0);
  // A freed slot before the last nodes: they are still drawn.
  gone->payload = nullptr;
  Scene_DeleteNode(gone);
  DrawView(camera);
  EXPECT_EQ(DrawLetters(), "EH");
  EXPECT_TRUE(Draws()[0].state.zEnable);
}

TEST_F(ViewDrawTest, ObjectComparator) {
  const struct {
    const char* name;
    uint8_t idA;
    double atA;
    uint8_t idB;
    double atB;
    int sign;
  } rows[] = {
      {"id 20 after a nearer node", 20, 10, 3, 5, 1},
      {"id 20 after a farther node", 3, 50, 20, 5, -1},
      {"two id 20: farther first", 20, 50, 20, 5, -1},
      {"id 0 before nearer id 5", 0, 10, 5, 10.5, -1},
      {"id 0 before farther id 5", 5, 10.5, 0, 10, 1},
      {"id 0, id 5 just under 1.0 apart", 0, 10, 5, 10 + 0xFFFF / 65536.0, -1},
      {"id 0, id 5 1.0 apart: farther first", 0, 10, 5, 11, 1},
      {"id 0, id 5 1.5 apart: farther first", 5, 10, 0, 11.5, 1},
      {"farther first", 3, 20, 4, 10, -1},
      {"nearer later", 3, 10, 4, 20, 1},
      {"equal", 3, 10, 4, 10, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    SceneNode a{}, b{};
    a.id = r.idA;
    b.id = r.idB;
    a.sortDistance = U(r.atA);
    b.sortDistance = U(r.atB);
    const int c = Render_CompareObjects(&a, &b);
    EXPECT_EQ((c > 0) - (c < 0), r.sign);
  }
  TranslucentEntry far{U(20), nullptr}, near{U(10), nullptr};
  EXPECT_LT(Render_CompareTranslucent(&far, &near), 0);
  EXPECT_GT(Render_CompareTranslucent(&near, &far), 0);
  EXPECT_EQ(Render_CompareTranslucent(&near, &near), 0);
}

TEST_F(ViewDrawTest, SortedListsFarToNear) {
  SceneNode* camera = Camera(0, 0);
  gnStageCellCount = 1;
  gaStageCells[0] = &cells_[0];
  gaVisibleCells[0] = 0;
  gnVisibleCellCount = 1;
  // id 0 and id 5 half a unit apart, id 20 nearest, a plain node farthest.
  File(cells_[0], MakeNode(MakeMesh("A"), 5, 0, 10.5));
  File(cells_[0], MakeNode(MakeMesh("B"), 20, 0, 1));
  File(cells_[0], MakeNode(MakeMesh("C"), 0, 0, 10));
  File(cells_[0], MakeNode(MakeMesh("D"), 9, 0, 40));
  // Translucent objects queued nearer first come out farther first.
  StageObject o[2]{};
  o[0].mesh = MakeMesh("E");
  o[0].position[2] = U(3);
  o[1].mesh = MakeMesh("F");
  o[1].position[2] = U(30);
  EXPECT_EQ(Render_QueueTranslucent(&o[0]), 1);
  EXPECT_EQ(Render_QueueTranslucent(&o[1]), 2);
  DrawView(camera);
  EXPECT_EQ(DrawLetters(), "DCABFE");
}

// Random distances with many ties and the extremes: the same order as a stable sort by
// the comparator.
TEST(TranslucentOrder, MatchesStableSortByComparator) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const int count = static_cast<int>(random() % 90);
    std::vector<int32_t> distances(static_cast<size_t>(count));
    for (int32_t& d : distances) {
      const uint32_t pick = random() % 8;
      d = pick == 0 ? INT32_MIN : pick == 1 ? INT32_MAX : static_cast<int32_t>(random() % 6) * kFxOne - 2 * kFxOne;
    }
    std::vector<int32_t> expected(static_cast<size_t>(count));
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(), [&](int32_t a, int32_t b) {
      const TranslucentEntry x{distances[static_cast<size_t>(a)], nullptr};
      const TranslucentEntry y{distances[static_cast<size_t>(b)], nullptr};
      return Render_CompareTranslucent(&x, &y) < 0;
    });
    std::vector<int32_t> order(static_cast<size_t>(count), -1);
    Render_OrderFarToNear(distances.data(), count, order.data());
    EXPECT_EQ(order, expected);
  }
}

TEST_F(ViewDrawTest, LightingModes) {
  Scene_SetAmbient(10, 20, 30, 255, 0);
  constexpr uint32_t kScene = 0xFF0A141Eu;
  const struct {
    int mode;
    bool lighting;
    uint32_t ambient;
    bool colourVertex;
    uint32_t diffuseSource;
    bool light0, light1, light2;
  } rows[] = {
      {0, true, 0, true, 0, false, true, false},  {1, true, 0, true, 0, false, false, true},
      {2, true, kScene, false, 0, true, false, false}, {3, true, kScene, true, 1, true, false, false},
      {4, false, 0, true, 0, false, false, false}, {5, false, 0, true, 0, false, false, false},
  };
  for (int carLights = 1; carLights >= 0; --carLights) {
    Render_SetExtraLights(carLights);
    for (const auto& r : rows) {
      SCOPED_TRACE(testing::Message() << "mode " << r.mode << " car lights " << carLights);
      // Lights switched on behind the renderer's back, which is then told so.
      for (uint32_t i = 0; i < 3; ++i) Gfx_EnableLight(i, true);
      Render_ForgetLightingState();
      Render_SetLightingMode(r.mode);
      EXPECT_EQ(Render_GetLightingMode(), r.mode);
      EXPECT_EQ(gsGfxState.lighting != 0, r.lighting);
      EXPECT_EQ(gsGfxState.ambient, r.ambient);
      EXPECT_EQ(gsGfxState.colorVertex != 0, r.colourVertex);
      EXPECT_EQ(gsGfxState.diffuseSource, r.diffuseSource);
      EXPECT_EQ(gsGfxState.lightEnabled[0] != 0, r.light0);
      EXPECT_EQ(gsGfxState.lightEnabled[1] != 0, r.light1 && carLights);
      EXPECT_EQ(gsGfxState.lightEnabled[2] != 0, r.light2 && carLights);
    }
  }
  // Above 5 nothing is set, yet the mode is kept.
  Gfx_SetLighting(true);
  Render_SetLightingMode(6);
  EXPECT_TRUE(gsGfxState.lighting);
  EXPECT_EQ(Render_GetLightingMode(), 6);
}

// Cell objects of one pass: every draw runs under its mesh's own mode (plain 2,
// vertex-lit 3, keeping 1, the pass's), yet back-to-back meshes of one mode share a
// snapshot; the pass's mode is on the device after the run.
TEST_F(ViewDrawTest, ObjectRunsSendOnlyLightingChanges) {
  Scene_SetAmbient(10, 20, 30, 255, 0);
  constexpr uint32_t kScene = 0xFF0A141Eu;
  gnStageCellCount = 1;
  gaStageCells[0] = &cells_[0];
  gaVisibleCells[0] = 0;
  gnVisibleCellCount = 1;
  StageObject o[6]{};
  const struct {
    const char* faces;
    uint32_t flags;
    int mode;
  } rows[] = {{"A", 0, 2}, {"A", 0, 2}, {"C", 0x40000, 3}, {"D", 0x20, 1}, {"E", 0, 2}, {"F", 0x20, 1}};
  for (int i = 0; i < 6; ++i) {
    o[i].mesh = MakeMesh(rows[i].faces, rows[i].flags);
    o[i].visible = 255;
    if (i < 5) o[i].next = &o[i + 1];
  }
  cells_[0].objects = &o[0];
  Render_SetLightingMode(1);
  Render_DrawCellObjects();
  const std::vector<RecordedDraw> d = Draws();
  ASSERT_EQ(d.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const GfxStateBlock& s = d[static_cast<size_t>(i)].state;
    EXPECT_TRUE(s.lighting);
    EXPECT_EQ(s.ambient, rows[i].mode == 1 ? 0u : kScene);
    EXPECT_EQ(s.colorVertex != 0, rows[i].mode != 2);
    EXPECT_EQ(s.diffuseSource, rows[i].mode == 3 ? 1u : 0u);
    EXPECT_EQ(s.lightEnabled[0] != 0, rows[i].mode != 1);
    EXPECT_FALSE(s.lightEnabled[1]);
    EXPECT_EQ(s.lightEnabled[2] != 0, rows[i].mode == 1);
  }
  // The first two, of one texture: one snapshot, nothing sent between them.
  std::vector<uint32_t> snapshots;
  for (const GfxCommand& c : gsGfxFrame.commands)
    if (c.kind == kGfxCmdDraw) snapshots.push_back(c.stateIndex);
  ASSERT_EQ(snapshots.size(), 6u);
  EXPECT_EQ(snapshots[0], snapshots[1]);
  EXPECT_EQ(Render_GetLightingMode(), 1);
  EXPECT_EQ(gsGfxState.ambient, 0u);
  EXPECT_TRUE(gsGfxState.lightEnabled[2]);
  EXPECT_FALSE(gsGfxState.lightEnabled[0]);

  // Outside a pass a mesh puts the previous mode back at once.
  Render_SetLightingMode(4);
  Mesh_Draw(o[0].mesh, 1, 0, 0);
  EXPECT_FALSE(gsGfxState.lighting);
  EXPECT_FALSE(gsGfxState.lightEnabled[0]);
  // The scene's own changes of ambient and lights reach the cache.
  Render_SetLightingMode(0);
  Scene_SetAmbient(40, 50, 60, 255, 0);
  Render_SetLightingMode(0);
  EXPECT_EQ(gsGfxState.ambient, 0u);
  Render_SetLightingMode(2);
  EXPECT_EQ(gsGfxState.ambient, 0xFF28323Cu);
  // A reset of the scene's lights leaves a black ambient, sent with the next mode using it.
  Scene_ResetLightState();
  Render_SetLightingMode(2);
  EXPECT_EQ(gsGfxState.ambient, 0u);
}

// The warm-up before the first race frame draws nothing, puts every state back, and
// covers each program the stage pass then draws its cell meshes and fixed objects with.
TEST_F(ViewDrawTest, StageWarmUpCoversTheStagePassAndLeavesNoState) {
  BuildStage();
  const RenderImports saved = gsRenderImports;
  gsRenderImports.stageFog = [] { return int32_t{1}; };
  Render_SetFog(U(10), U(200), 0, 0, 0x00332211u);
  Render_SuspendFog();
  Gfx_SetFogEnable(false);
  Render_SetLightingMode(4);
  Device_SetZEnable(0);
  const GfxStateBlock before = gsGfxState;

  Render_WarmUpStagePrograms();
  EXPECT_TRUE(Draws().empty());
  std::vector<GfxFragmentKey> warmed;
  for (const GfxCommand& c : gsGfxFrame.commands) {
    if (c.kind != kGfxCmdWarmUp || c.stateIndex >= gsGfxFrame.states.size()) continue;
    GfxFragmentUniforms u;
    GfxBackend_FillFragmentUniforms(gsGfxFrame.states[c.stateIndex], false, c.preTransformed != 0, &u);
    warmed.push_back(GfxBackend_FragmentKey(u));
  }
  EXPECT_FALSE(warmed.empty());
  EXPECT_EQ(Render_GetLightingMode(), 4);
  EXPECT_EQ(std::memcmp(&gsGfxState, &before, sizeof before), 0);
  Device_SetZEnable(1);  // the device's cache was put back too: this is sent
  EXPECT_TRUE(gsGfxState.zEnable);

  DrawView(Camera(0, 0));
  int checked = 0;
  for (const RecordedDraw& d : Draws()) {
    if (d.texture != 'G' && d.texture != 'C' && d.texture != 'R') continue;
    SCOPED_TRACE(d.texture);
    GfxFragmentUniforms u;
    GfxBackend_FillFragmentUniforms(d.state, false, false, &u);
    EXPECT_NE(std::find(warmed.begin(), warmed.end(), GfxBackend_FragmentKey(u)), warmed.end());
    EXPECT_TRUE(d.state.fogEnable);
    ++checked;
  }
  EXPECT_EQ(checked, 3);
  gsRenderImports = saved;
}

TEST_F(ViewDrawTest, TranslucencyBlendAndFogStates) {
  Render_SetTranslucent(0);
  EXPECT_FALSE(gsGfxState.alphaBlendEnable);
  EXPECT_EQ(gsGfxState.alphaRef, 128u);
  Render_SetTranslucent(8);
  EXPECT_TRUE(gsGfxState.alphaBlendEnable);
  EXPECT_EQ(gsGfxState.alphaRef, 1u);
  Gfx_SetAlphaRef(77);
  Render_SetTranslucent(1);  // cached: not sent
  EXPECT_EQ(gsGfxState.alphaRef, 77u);

  Render_SetBlend(5, 6);
  Gfx_SetSrcBlend(9);
  Render_SetBlend(5, 6);  // cached
  EXPECT_EQ(gsGfxState.srcBlend, 9u);
  Render_ForgetBlendState();
  Render_SetBlend(5, 6);
  EXPECT_EQ(gsGfxState.srcBlend, 5u);
  Gfx_SetSrcBlend(9);
  Render_ForgetBlendState();
  Render_SetBlend(1, 1);  // the forgotten pair is (1, 1): nothing is sent
  EXPECT_EQ(gsGfxState.srcBlend, 9u);

  // Fog colour argument 0x00BBGGRR becomes ARGB.
  Render_SetFog(U(10), U(200), 0, 0, 0x00332211u);
  EXPECT_EQ(gsGfxState.fogColor, 0xFF112233u);
  EXPECT_EQ(gsGfxState.fogTableMode, 3u);
  EXPECT_EQ(Render_SuspendFog(), 1);
  EXPECT_EQ(gsGfxState.fogTableMode, 0u);
  Render_ApplyFog();
  EXPECT_EQ(gsGfxState.fogTableMode, 3u);
  EXPECT_EQ(gsGfxState.fogVertexMode, 0u);
  EXPECT_FLOAT_EQ(gsGfxState.fogStart, 10.0f);
  EXPECT_FLOAT_EQ(gsGfxState.fogEnd, 200.0f);
}

TEST_F(ViewDrawTest, DefaultCullModeAppliesToMeshesAndTheEndOfTheView) {
  Render_SetDefaultCullMode(2);
  Mesh* m = MakeMesh("A");
  MakeNode(m, 0, 0, 0);
  DrawView(Camera(0, 0));
  EXPECT_EQ(Draws()[0].state.cullMode, 2u);
  EXPECT_EQ(gsGfxState.cullMode, 2u);
  Render_SetDefaultCullMode(3);
}

TEST(GridPointInTriangle, HandWorkedCases) {
  // Clockwise seen from above: the apex at the origin, the far edge at z 100.
  const int32_t cw[6] = {0, 0, U(-10), U(100), U(10), U(100)};
  const int32_t ccw[6] = {0, 0, U(10), U(100), U(-10), U(100)};
  const struct {
    const char* name;
    const int32_t* t;
    double x, z;
    int inside;
  } rows[] = {
      {"centre", cw, 0, 50, 1},
      {"apex", cw, 0, 0, 1},
      {"on the far edge", cw, 3, 100, 1},
      {"near the left edge, inside", cw, -4, 50, 1},
      {"past the left edge", cw, -6, 50, 0},
      {"past the right edge", cw, 9, 50, 0},
      {"outside the box in x", cw, 20, 50, 0},
      {"outside the box in z", cw, 0, 101, 0},
      {"behind the apex", cw, 0, -1, 0},
      {"counter-clockwise corners", ccw, 0, 50, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const int32_t p[2] = {U(r.x), U(r.z)};
    EXPECT_EQ(Grid_PointInTriangle(p, r.t), r.inside);
  }
}

}  // namespace

// A one-row rectangle (a menu's separator bar) covers whole rows of real pixels at every
// menu scale. The flush moves corners by half a unit and the back end maps virtual units
// to real pixels by the scale; the rows counted are the real pixel centres inside.
TEST_F(ViewDrawTest, OneRowBarCoversRealPixelsAtEveryMenuScale) {
  struct Case {
    float scale;
    int y;
    int firstRow, rows;  // worked by hand: virtual row y spans real [scale*y, scale*(y+1))
  };
  const Case cases[] = {
      {1.0f, 416, 416, 1},    // unscaled: exactly its own row
      {1.25f, 416, 520, 1},   // 800x600 over 640x480: [520, 521.25)
      {1.25f, 380, 475, 1},   // [475, 476.25)
      {2.25f, 380, 855, 2},   // 1080 over 480: [855, 857.25)
      {0.8f, 100, 80, 1},     // smaller than virtual: [80, 80.8)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " row " << c.y);
    Draw2D_InitTriangles();
    Draw2D_SetMenuScale(c.scale);
    const Draw2DRect bar{10, c.y, 100, 1};
    Draw2D_QueueRect(0, &bar, 0xFFFFFFFFu, 2);
    Draw2D_SetMenuScale(1.0f);
    ASSERT_EQ(Draw2D_GetQueuedTriangleCount(2), 2);
    const GfxScreenVertex* v = Draw2D_GetTriangleVertices(2);
    float top = v[0].y, bottom = v[0].y;
    for (int i = 0; i < 6; ++i) top = std::min(top, v[i].y), bottom = std::max(bottom, v[i].y);
    const float a = (top + 0.5f) * c.scale, b = (bottom + 0.5f) * c.scale;
    int first = -1, rows = 0;
    for (int row = 0; row < 2000; ++row) {
      const float centre = static_cast<float>(row) + 0.5f;
      if (centre >= a && centre < b) {
        if (first < 0) first = row;
        ++rows;
      }
    }
    EXPECT_EQ(first, c.firstRow);
    EXPECT_EQ(rows, c.rows);
  }
  Draw2D_InitTriangles();
}
