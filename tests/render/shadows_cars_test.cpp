// Shadows cast onto cars: a car-like quad at (68, 0, -70) passing the fixture stage's tree
// caster (object at (70, -70), image x -3..3 by y 0..3, uv 0..1; light (0.8, 0.6, 0),
// plane normal +x, across +z). Registration, emission, projection, the draw list as the
// recorded frame shows it, and the simplified shapes of low-detail cars.
#include <cmath>
#include <string>
#include <vector>

#include "fixtures/shadow_files.h"
#include "gfx/gfx_internal.h"
#include "model_test_support.h"
#include "render/shadows_internal.h"

namespace {

constexpr int32_t kOne = 65536;

struct TestMesh {
  std::vector<MeshVertex> vertices;
  std::vector<MeshFace> faces;
  Mesh mesh{};
  void Finish(const char* name) {
    std::snprintf(mesh.name, sizeof mesh.name, "%s", name);
    mesh.vertices = vertices.data();
    mesh.vertexCount = static_cast<int32_t>(vertices.size());
    mesh.faces = faces.data();
    mesh.faceCount = static_cast<int32_t>(faces.size());
  }
};

MeshFace Face(uint16_t a, uint16_t b, uint16_t c) {
  MeshFace f{};
  f.vertexIndices[0] = a;
  f.vertexIndices[1] = b;
  f.vertexIndices[2] = c;
  return f;
}

// A flat 2 by 2 quad in the car's frame with every normal the same.
void MakeQuad(TestMesh* m, const float normal[3]) {
  const float xs[4] = {-1, 1, 1, -1}, zs[4] = {-1, -1, 1, 1};
  m->vertices.clear();
  for (int i = 0; i < 4; ++i) {
    MeshVertex v{};
    v.position[0] = xs[i];
    v.position[2] = zs[i];
    for (int k = 0; k < 3; ++k) v.normal[k] = normal[k];
    m->vertices.push_back(v);
  }
  m->faces = {Face(0, 1, 2), Face(0, 2, 3)};
  m->Finish("CARQUAD");
}

class CarShadowTest : public rendertest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    world_ = Scene_CreateRoot();
    ASSERT_NE(Load(fixtures::StageContainer(), world_), nullptr);
    ASSERT_EQ(Grid_Build(), 1);
    Scene_SetAmbient(40, 40, 40, 255, 0);  // shadow strength 158.75, black shadow colour
    Scene_SetLightColour(200 * kOne, 200 * kOne, 200 * kOne, 0);
    const float up[3] = {0, 1, 0};
    MakeQuad(&quad_, up);
    car_ = NewCar(&quad_.mesh, 68, -70, 1);
  }
  void TearDown() override {
    Shadow_ReleaseStage();
    ModelTest::TearDown();
  }
  SceneNode* NewCar(Mesh* mesh, float x, float z, uint8_t mask) {
    SceneNode* n = Scene_NewNode(world_);
    Scene_SetNodePayload(n, kSceneNodeMesh, mesh);
    n->id = 10;
    n->viewMask = mask;
    Place(n, x, z);
    return n;
  }
  static void Place(SceneNode* n, float x, float z) {
    for (int i = 0; i < 16; ++i) n->floatWorldMatrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
    n->floatWorldMatrix[12] = x;
    n->floatWorldMatrix[14] = z;
    n->worldMatrix[12] = static_cast<int32_t>(x * kOne);
    n->worldMatrix[14] = static_cast<int32_t>(z * kOne);
  }
  int Init(const fixtures::TreDesc& d) {
    const fixtures::Bytes b = fixtures::BuildTre(d);
    return Shadow_InitStage(b.data(), static_cast<uint32_t>(b.size()), "stage01.tre", nullptr);
  }
  // One race frame with the car in cell 5; the casters gathered.
  int Frame(int32_t fade = kOne, uint8_t mask = 1) {
    Shadow_BeginFrame();
    const int gathered = Shadow_GatherCasters(car_, 2 * kOne, 5);
    Shadow_ApplyToCarNode(car_, fade, mask);
    Shadow_EndFrame();
    return gathered;
  }
  static const GfxModelVertex& Shadow(int i) { return gsDeviceResources.largeBuffer->vertices[i]; }
  // The draws recorded since `from` (a buffer locked this frame is copied into the frame).
  static std::vector<GfxCommand> ShadowDraws(size_t from) {
    std::vector<GfxCommand> out;
    for (size_t i = from; i < gsGfxFrame.commands.size(); ++i)
      if (gsGfxFrame.commands[i].kind == kGfxCmdDraw) out.push_back(gsGfxFrame.commands[i]);
    return out;
  }
  static GfxModelVertex FirstVertex(const GfxCommand& c) {
    GfxModelVertex v{};
    if (c.vertexBuffer) return c.vertexBuffer->vertices[c.vertexOffset / sizeof(GfxModelVertex)];
    std::memcpy(&v, gsGfxFrame.vertexBytes.data() + c.vertexOffset, sizeof v);
    return v;
  }
  static GfxTexture* TreeTexture() {
    return gsDeviceResources.textureSlots[gaStageObjects[1]->mesh->faces[0].textureSlots[0]]->texture;
  }
  SceneNode* world_ = nullptr;
  SceneNode* car_ = nullptr;
  TestMesh quad_;
};

TEST_F(CarShadowTest, ProjectsTheTreeOntoAPassingCar) {
  ASSERT_EQ(Init(fixtures::SampleTre()), 1);
  ASSERT_EQ(Shadow_RegisterCarNode(car_, 1), 1);
  ASSERT_EQ(Frame(), 1);
  // Two triangles facing the light, their corners lifted 0.005 along the normal, in
  // world space, with the tree image's coordinates worked out by hand.
  const struct {
    float x, z, u, v;
  } corners[6] = {{67, -71, 1 / 3.0f, 0.248333f}, {69, -71, 1 / 3.0f, 0.748333f}, {69, -69, 2 / 3.0f, 0.748333f},
                  {67, -71, 1 / 3.0f, 0.248333f}, {69, -69, 2 / 3.0f, 0.748333f}, {67, -69, 2 / 3.0f, 0.248333f}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(Shadow(i).x, corners[i].x);
    EXPECT_FLOAT_EQ(Shadow(i).y, 0.005f);
    EXPECT_FLOAT_EQ(Shadow(i).z, corners[i].z);
    EXPECT_NEAR(Shadow(i).u0, corners[i].u, 1e-5);
    EXPECT_NEAR(Shadow(i).v0, corners[i].v, 1e-5);
    EXPECT_EQ(Shadow(i).diffuse, 0x9F000000u);  // alpha round(158.75)
    EXPECT_EQ(Shadow(i).specular, 0xFF000000u);
  }

  const size_t from = gsGfxFrame.commands.size();
  Shadow_DrawList(1);  // the entry is for view 0 only
  EXPECT_TRUE(ShadowDraws(from).empty());
  Shadow_DrawList(0);
  const std::vector<GfxCommand> draws = ShadowDraws(from);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].primitiveType, 4u);
  EXPECT_EQ(draws[0].vertexCount, 6u);
  EXPECT_EQ(FirstVertex(draws[0]).x, 67.0f);
  const GfxStateBlock& state = gsGfxFrame.states[draws[0].stateIndex];
  EXPECT_EQ(state.stages[0].texture, TreeTexture());
  EXPECT_EQ(state.zWriteEnable, 0);
  EXPECT_EQ(state.cullMode, 1u);
  EXPECT_EQ(state.world.m[0], 1.0f);
  EXPECT_EQ(state.world.m[12], 0.0f);
  // Afterwards: depth writes on, the default culling, no texture.
  EXPECT_EQ(gsGfxState.zWriteEnable, 1);
  EXPECT_EQ(gsGfxState.cullMode, static_cast<uint32_t>(Render_GetDefaultCullMode()));
  EXPECT_EQ(gsGfxState.stages[0].texture, nullptr);
}

// The view render reaches both: the cell overlay pass draws the ground shadow of cell 5
// with the tree's image, and the end of the view draws the frame's shadow list.
TEST_F(CarShadowTest, TheViewDrawsGroundShadowsAndTheShadowList) {
  ASSERT_EQ(Init(fixtures::SampleTre()), 1);
  ASSERT_EQ(Shadow_RegisterCarNode(car_, 1), 1);
  Frame();
  Device_SetProjection(kOne, kOne * 4 / 3, 500 * kOne, kOne);
  SceneNode* camera = Scene_CreateCamera(nullptr, nullptr, nullptr, world_);
  ASSERT_NE(camera, nullptr);
  for (int i = 0; i < 16; ++i) camera->worldMatrix[i] = i % 5 == 0 ? kOne : 0;
  camera->worldMatrix[12] = 68 * kOne;  // south of the car, looking north (+z)
  camera->worldMatrix[13] = 5 * kOne;
  camera->worldMatrix[14] = -130 * kOne;
  const size_t from = gsGfxFrame.commands.size();
  const int16_t rect[4] = {0, 0, 640, 480};
  Render_DrawView(camera, rect, 0, 1);
  const Mesh* ground = Shadow_GetCellGroundMesh(5);
  bool groundDrawn = false, listDrawn = false;
  for (size_t i = from; i < gsGfxFrame.commands.size(); ++i) {
    const GfxCommand& c = gsGfxFrame.commands[i];
    if (c.kind != kGfxCmdDraw || gsGfxFrame.states[c.stateIndex].stages[0].texture != TreeTexture()) continue;
    const GfxModelVertex first = FirstVertex(c);
    if (c.indexCount == 6 && c.vertexCount == 4 && first.x == ground->vertices[0].position[0] &&
        first.z == ground->vertices[0].position[2])
      groundDrawn = true;
    if (c.indexStart == kGfxNoIndices && c.vertexCount == 6 && first.x == 67.0f) listDrawn = true;
  }
  EXPECT_TRUE(groundDrawn);
  EXPECT_TRUE(listDrawn);
}

TEST_F(CarShadowTest, AlphaFollowsFacingAndFade) {
  ASSERT_EQ(Init(fixtures::SampleTre()), 1);
  const struct {
    const char* name;
    float normal[3];
    int32_t fade;
    int vertices;
    uint32_t alpha;
  } rows[] = {
      {"facing the light", {0, 1, 0}, kOne, 6, 159},
      {"fade above 1.0 counts as 1.0", {0, 1, 0}, 2 * kOne, 6, 159},
      {"half fade: 79.375", {0, 1, 0}, kOne / 2, 6, 79},
      {"grazing (facing 0.05): 0.05 x 10 x 158.75", {0.0625f, 0, 0}, kOne, 6, 79},
      {"facing away: nothing", {0, -1, 0}, kOne, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MakeQuad(&quad_, row.normal);
    Shadow_ReleaseCarNodes();
    ASSERT_EQ(Shadow_RegisterCarNode(car_, 1), 1);
    Frame(row.fade);
    const size_t from = gsGfxFrame.commands.size();
    Shadow_DrawList(0);
    const std::vector<GfxCommand> draws = ShadowDraws(from);
    EXPECT_EQ(draws.empty() ? 0 : static_cast<int>(draws[0].vertexCount), row.vertices);
    if (row.vertices > 0) {
      EXPECT_EQ(Shadow(0).diffuse, row.alpha << 24);
    }
  }
}

TEST_F(CarShadowTest, GatheringAndDrawListRuns) {
  const fixtures::TreDesc sample = fixtures::SampleTre();
  fixtures::TreDesc twice = sample;
  twice.groups[0].casters.push_back(twice.groups[0].casters[0]);
  fixtures::TreDesc parallel = sample;
  parallel.light = {0, kOne, 0};
  fixtures::TreDesc away = sample;
  away.groups[0].casters[0].footX = 100 * kOne;  // 32 along the normal, minus radius 2, exceeds 6
  fixtures::TreDesc besideAcross = sample;
  besideAcross.groups[0].casters[0].footZ = -76 * kOne;  // 6 across, minus 2, is at most 4
  fixtures::TreDesc objectless = sample;
  objectless.groups[0].casters[0].x = 80 * kOne;
  const struct {
    const char* name;
    const fixtures::TreDesc* desc;
    int gathered;
    std::vector<uint32_t> draws;  // vertex counts of the draws of view 0
  } rows[] = {
      {"one caster", &sample, 1, {6}},
      {"two casters with one texture share an entry", &twice, 2, {12}},
      {"light parallel to the caster plane", &parallel, 1, {}},
      {"footprint too far along the normal", &away, 0, {}},
      {"footprint within reach across", &besideAcross, 1, {6}},
      {"caster matching no object", &objectless, 0, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(Init(*row.desc), 1);
    ASSERT_EQ(Shadow_RegisterCarNode(car_, 1), 1);
    EXPECT_EQ(Frame(), row.gathered);
    const size_t from = gsGfxFrame.commands.size();
    Shadow_DrawList(0);
    std::vector<uint32_t> counts;
    for (const GfxCommand& c : ShadowDraws(from)) counts.push_back(c.vertexCount);
    EXPECT_EQ(counts, row.draws);
  }

  // Two cars seen in different views: one entry each, each drawn in its own view.
  ASSERT_EQ(Init(sample), 1);
  TestMesh other;
  const float up[3] = {0, 1, 0};
  MakeQuad(&other, up);
  SceneNode* second = NewCar(&other.mesh, 66, -70, 2);
  ASSERT_EQ(Shadow_RegisterCarNode(car_, 1), 1);
  ASSERT_EQ(Shadow_RegisterCarNode(second, 1), 1);
  Shadow_BeginFrame();
  Shadow_GatherCasters(car_, 2 * kOne, 5);
  Shadow_ApplyToCarNode(car_, kOne, 1);
  Shadow_GatherCasters(second, 2 * kOne, 5);
  Shadow_ApplyToCarNode(second, kOne, 2);
  Shadow_EndFrame();
  for (int view = 0; view < 2; ++view) {
    SCOPED_TRACE(view);
    const size_t from = gsGfxFrame.commands.size();
    Shadow_DrawList(view);
    const std::vector<GfxCommand> draws = ShadowDraws(from);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].vertexCount, 6u);
    EXPECT_EQ(FirstVertex(draws[0]).x, view == 0 ? 67.0f : 65.0f);
  }
}

TEST_F(CarShadowTest, WithoutAShadowFileNothingHappens) {
  EXPECT_EQ(Shadow_RegisterCarNode(car_, 1), 1);  // car loading registers regardless
  EXPECT_EQ(Frame(), 0);
  const size_t from = gsGfxFrame.commands.size();
  Shadow_DrawList(0);
  EXPECT_EQ(gsGfxFrame.commands.size(), from);
}

TEST_F(CarShadowTest, DeformedPartsAreRefreshedOnlyWhenMarked) {
  ASSERT_EQ(Init(fixtures::SampleTre()), 1);
  ASSERT_EQ(Shadow_RegisterCarNode(car_, 1), 1);
  Frame();
  EXPECT_FLOAT_EQ(Shadow(0).y, 0.005f);
  for (MeshVertex& v : quad_.vertices) v.position[1] = 0.5f;
  Frame();
  EXPECT_FLOAT_EQ(Shadow(0).y, 0.005f);  // the lifted copy is kept
  Shadow_MarkPartDirty(car_, &quad_.mesh);
  Frame();
  EXPECT_FLOAT_EQ(Shadow(0).y, 0.505f);
}

TEST_F(CarShadowTest, RegistrationChoosesPartsAndRefusesAThirtieth) {
  ASSERT_EQ(Init(fixtures::SampleTre()), 1);
  SceneNode* car = Load(fixtures::CarContainer(), world_);
  ASSERT_NE(car, nullptr);
  Mesh* parts[16] = {};
  // The body and its wheels; nodes 14 and 15 never receive shadows.
  ASSERT_EQ(Shadow_RegisterCarNode(car, 1), 1);
  ASSERT_EQ(Shadow_GetReceiverParts(car, parts, 16), 5);
  const char* names[5] = {"BODY_H", "WHEEL1", "WHEEL2", "WHEEL3", "WHEEL4"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rendertest::MeshName(parts[i]), names[i]);
  EXPECT_EQ(Shadow_RegisterCarNode(car, 1), 0);  // already registered
  // Low detail on a node with an id up to 4: the simplified shapes, same names.
  Shadow_ReleaseCarNodes();
  ASSERT_EQ(Shadow_RegisterCarNode(car, 0), 1);
  ASSERT_EQ(Shadow_GetReceiverParts(car, parts, 16), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(rendertest::MeshName(parts[i]), names[i]);
    EXPECT_EQ(parts[i]->vertexCount, 22);
    EXPECT_EQ(parts[i]->faceCount, 20);
  }
  EXPECT_EQ(Shadow_RegisterCarNode(nullptr, 1), 0);
  // 29 registrations at most.
  std::vector<SceneNode*> more;
  for (int i = 0; i < 28; ++i) more.push_back(NewCar(&quad_.mesh, 0, 0, 1));
  for (SceneNode* n : more) EXPECT_EQ(Shadow_RegisterCarNode(n, 1), 1);
  EXPECT_EQ(Shadow_RegisterCarNode(NewCar(&quad_.mesh, 0, 0, 1), 1), 0);
}

// The simplified shape: a disc of radius r (the farthest lone corner of the faces that
// cross z = 0) at zmin, another at zmax, ten rim points each.
TEST(ShadowProxyMesh, HandComputedShapes) {
  Math_BuildTables();
  const struct {
    const char* name;
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::array<uint16_t, 3>> faces;
    float radius, zmin, zmax;
  } rows[] = {
      {"lone corner above: 3-4-5", {{3, 4, 1}, {0, 0, -1}, {1, 0, -2}}, {{0, 1, 2}}, 5, -2, 1},
      {"lone corner below", {{0, 2, -1}, {1, 0, 1}, {0, 1, 3}}, {{0, 1, 2}}, 2, -1, 3},
      {"no face crosses: zmin stays 0", {{5, 5, 0}, {1, 1, 2}, {2, 2, 3}}, {{0, 1, 2}}, 0, 0, 3},
      {"a corner on the plane does not count",
       {{9, 0, 0}, {1, 0, 1}, {2, 0, -1}, {0, 1, 1}, {0, 1, 2}},
       {{0, 1, 2}, {2, 3, 4}},
       2,
       -1,
       2},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TestMesh m;
    for (const auto& p : row.vertices) {
      MeshVertex v{};
      for (int k = 0; k < 3; ++k) v.position[k] = p[k];
      m.vertices.push_back(v);
    }
    for (const auto& f : row.faces) m.faces.push_back(Face(f[0], f[1], f[2]));
    const std::string name = "P" + std::to_string(n++);
    m.Finish(name.c_str());
    const Mesh* p = Shadow_GetProxyMesh(&m.mesh);
    ASSERT_NE(p, &m.mesh);
    EXPECT_EQ(rendertest::MeshName(p), name);
    ASSERT_EQ(p->vertexCount, 22);
    ASSERT_EQ(p->faceCount, 20);
    const float r = row.radius;
    // Rim point j + 1 at round(409.6 j) 4096ths of a turn (410 and 3277 for j = 1 and 8):
    // sine along x, cosine along y.
    const float rim[4][2] = {{0, r}, {0.588282f * r, 0.808656f * r}, {0, -r}, {-0.950962f * r, 0.309309f * r}};
    const int index[4] = {1, 2, 6, 9};
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(p->vertices[index[k]].position[0], rim[k][0], 1e-4 * (r + 1)) << index[k];
      EXPECT_NEAR(p->vertices[index[k]].position[1], rim[k][1], 1e-4 * (r + 1)) << index[k];
    }
    EXPECT_EQ(p->vertices[0].position[0], 0.0f);
    EXPECT_EQ(p->vertices[5].position[2], row.zmin);
    EXPECT_EQ(p->vertices[5].normal[2], -1.0f);
    EXPECT_EQ(p->vertices[16].position[2], row.zmax);
    EXPECT_EQ(p->vertices[16].normal[2], 1.0f);
    EXPECT_EQ(p->vertices[16].position[0], p->vertices[5].position[0]);
    const uint16_t faces[4][3] = {{0, 1, 2}, {0, 10, 1}, {11, 12, 13}, {11, 21, 12}};
    const int faceIndex[4] = {0, 9, 10, 19};
    for (int k = 0; k < 4; ++k)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(p->faces[faceIndex[k]].vertexIndices[c], faces[k][c]) << faceIndex[k];
    EXPECT_EQ(Shadow_GetProxyMesh(&m.mesh), p);  // cached by name
  }
  // Nine cached: a tenth name keeps its own mesh.
  std::vector<TestMesh> others(6);
  for (size_t i = 0; i < others.size(); ++i) {
    others[i].vertices.resize(1);
    others[i].Finish(("Q" + std::to_string(i)).c_str());
    Mesh* p = Shadow_GetProxyMesh(&others[i].mesh);
    EXPECT_EQ(p == &others[i].mesh, i == 5) << i;
  }
  Shadow_ReleaseCarNodes();
}

}  // namespace
