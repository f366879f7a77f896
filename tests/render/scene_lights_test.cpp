// Scene lights and CPU shading: light records and the device, colours, shadow colour,
// ramps, light level at a stage point, corner shade, pre-shading and cell relighting.
#include <string>

#include "gfx/gfx_internal.h"
#include "render_test_support.h"

namespace {

// As a 16.16 number this is -1.0, below the range of real light levels, so a previous level can
// never be mistaken for it.
constexpr int32_t kUnset = static_cast<int32_t>(0xFFFF0000u);

// The height stays 0 and the normal points straight up unless one is given, so a vertex made with
// three arguments faces a light from above.
MeshVertex Vertex(float x, float z, uint32_t diffuse, float nx = 0, float ny = 1, float nz = 0) {
  MeshVertex v{};
  v.position[0] = x;
  v.position[2] = z;
  v.normal[0] = nx;
  v.normal[1] = ny;
  v.normal[2] = nz;
  v.diffuse = diffuse;
  return v;
}

// Two cells of 16 units side by side (centres x 0 and 16); cell 0 has a ground mesh.
class StageTest : public rendertest::DeviceTest {
 protected:
  // The mesh keeps raw pointers into the two vectors, so both are filled before data() is taken,
  // and no test may resize them afterwards. Values may change in place, as the later tests do.
  void SetUp() override {
    DeviceTest::SetUp();
    vertices_ = {Vertex(0, 0, 0xFF112233u), Vertex(3, 4, 0xFFAABBCCu), Vertex(200, 0, 0xFF010203u)};
    levels_ = {kFxOne / 4, 3 * kFxOne / 4, kFxOne / 2};
    ground_.vertices = vertices_.data();
    ground_.vertexCount = static_cast<int32_t>(vertices_.size());
    ground_.lightLevels = levels_.data();
    ground_.vertexBuffer = -1;
    cells_[0].mesh = &ground_;
    cells_[1].centreX = 16 * kFxOne;
    gaStageCells[0] = &cells_[0];
    gaStageCells[1] = &cells_[1];
    gnStageCellCount = 2;
    gsStageGrid = StageGrid{16 * kFxOne, 8 * kFxOne, 4096, 0, 0, 2, 1};
  }
  // The stage globals point at members of this fixture, which die with it, so they are cleared
  // before the base class tears the device down.
  void TearDown() override {
    gaStageCells[0] = gaStageCells[1] = nullptr;
    gnStageCellCount = 0;
    gsStageGrid = StageGrid{};
    DeviceTest::TearDown();
  }
  std::vector<MeshVertex> vertices_;
  std::vector<int32_t> levels_;
  Mesh ground_{};
  StageCell cells_[2]{};
};

// Colours come back with red and blue swapped against the vertex: 0xFF112233 gives 0x332211. The
// tie at (1.5, 2) is exact, 2.5 units from both (0, 0) and (3, 4). Where no vertex answers, the
// result is white at level 1.0.
TEST_F(StageTest, LightAtPointTakesTheNearestGroundVertexOfTheCell) {
  const struct {
    const char* name;
    double x, z;
    uint32_t colour;
    int32_t level;
  } cases[] = {
      {"near the first", 0.5, 0.5, 0x332211u, kFxOne / 4},
      {"near the second", 3.0, 3.9, 0xCCBBAAu, 3 * kFxOne / 4},
      {"equally near: the first", 1.5, 2.0, 0x332211u, kFxOne / 4},
      {"cell without a mesh", 17.0, 1.0, 0xFFFFFFu, kFxOne},
      {"outside the grid, nothing near", -190.0, 0.0, 0xFFFFFFu, kFxOne},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FxVector p{static_cast<int32_t>(c.x * 65536), 9 * kFxOne, static_cast<int32_t>(c.z * 65536)};
    // No row expects -5, so a call that leaves the level unwritten fails.
    int32_t level = -5;
    EXPECT_EQ(Scene_LightAtPoint(&p, &level), c.colour);
    EXPECT_EQ(level, c.level);
  }
}

TEST_F(StageTest, CornerShadeAndPreShading) {
  // The shade is four times the dot product of normal and light, so light vectors of a quarter
  // length already reach full brightness. 0x3FFF gives 4 x 0x3FFF = 0xFFFC and stays as it is,
  // while 0x4000 gives 0x10000 and comes out as exactly 1.0.
  const struct {
    float nx, ny, nz;
    FxVector light;
    int32_t shade;
  } corners[] = {
      {0, 1, 0, {0, 0x4000, 0}, kFxOne},       // 4 x 0.25 reaches 1.0
      {0, 1, 0, {0, 0x2000, 0}, 0x8000},       // 4 x 0.125
      {0, -1, 0, {0, 0x2000, 0}, 0},           // facing away
      {0, 1, 0, {0, 1, 0}, 4},                 // just above the floor of 3
      {0.6f, 0.8f, 0, {0x4000, 0, 0}, 39320},  // 4 x (39322 x 0x4000 >> 16)
      {0, 1, 0, {0, 0x3FFF, 0}, 0xFFFC},       // just below the clamp at 0xFFFD
  };
  for (const auto& c : corners) {
    SCOPED_TRACE(c.shade);
    MeshVertex v = Vertex(0, 0, 0, c.nx, c.ny, c.nz);
    Mesh mesh{};
    mesh.vertices = &v;
    mesh.vertexCount = 1;
    // A zeroed face names vertex 0 at each corner, which is the only vertex of this mesh.
    MeshFace face{};
    EXPECT_EQ(Scene_CornerShade(&mesh, &face, &c.light, 0), c.shade);
  }

  // A pre-shaded mesh at (0.5, 0.5): measured level 0.6 from the ground below it.
  levels_[0] = 39321;
  std::vector<MeshVertex> verts = {Vertex(0, 0, 0), Vertex(1, 0, 0, 1, 0, 0), Vertex(0, 1, 0)};
  std::vector<int32_t> shade(3, -1);
  MeshFace face{};
  face.vertexIndices[0] = 0;
  face.vertexIndices[1] = 1;
  face.vertexIndices[2] = 2;
  Mesh mesh{};
  mesh.vertices = verts.data();
  mesh.vertexCount = 3;
  mesh.lightLevels = shade.data();
  mesh.faces = &face;
  mesh.faceCount = 1;
  // This bit selects the mesh for pre-shading. Once it is cleared below, the call returns the
  // previous level unchanged and writes no shades.
  mesh.flags = 0x800;
  SceneNode* node = Scene_NewNode(nullptr);
  Scene_SetNodePayload(node, kSceneNodeMesh, &mesh);
  const FxVector at{kFxOne / 2, 0, kFxOne / 2};
  Scene_SetNodePosition(node, &at);
  const FxVector down{0, -kFxOne, 0};
  Scene_SetLightVector(&down);  // stored towards the light: up
  // The measured level is 39321. From 32768 the change is 6553, about 0.1, so the result is the
  // midpoint (32768 + 39321) / 2 = 36044. From 38000 the change is 1321, about 0.02, and the
  // measured level is used directly.
  const struct {
    int32_t previous, level;
  } passes[] = {
      {kUnset, 39321},           // first pass: taken whole (local matrix)
      {kFxOne / 2, 36044},       // 0.5 then 0.6: halfway, 0.55
      {38000, 39321},            // a change below 0.05 is taken whole
  };
  for (const auto& p : passes) {
    SCOPED_TRACE(p.previous);
    // Scene_UpdateWorld never runs here, so the world translation is written by hand: zero for the
    // first pass, when only the local matrix holds the position, and (0.5, 0.5) for the later
    // ones.
    node->worldMatrix[12] = p.previous == kUnset ? 0 : kFxOne / 2;
    node->worldMatrix[14] = p.previous == kUnset ? 0 : kFxOne / 2;
    EXPECT_EQ(Scene_PreShadeNodes(node, p.previous), p.level);
    // Lit corners take the level, the one facing sideways its own shade of 0.
    EXPECT_EQ(shade, (std::vector<int32_t>{p.level, 0, p.level}));
  }
  mesh.flags = 0;
  shade.assign(3, -1);
  EXPECT_EQ(Scene_PreShadeNodes(node, kFxOne / 2), kFxOne / 2);
  EXPECT_EQ(shade[0], -1);
  // The mesh lives on this test's stack while the node stays in the pool after it, so the link is
  // cut here.
  node->payload = nullptr;
}

TEST_F(StageTest, RampsShadowColourAndCellRelighting) {
  Scene_SetLightColour(200 << 16, 100 << 16, 30 << 16, 0);
  Scene_SetAmbient(10, 20, 30, 255, 0);
  // Levels outside 0 to 1.0 act like the nearest end. Red at full level is 10 + 190 x 0.9997 =
  // 199.9, cut to 199 (0xC7). The shadow alpha scales a strength of 89.3 the same way: 89.27 gives
  // 89, and 43.7 at entry 24 gives 43.
  const struct {
    int32_t level;
    uint32_t argb;
    uint8_t shadowAlpha;
  } steps[] = {
      {kFxOne, 0xFFC7631Eu, 89},  // entry 49: 49 x 1337 / 65536 of the way
      {0, 0xFF0A141Eu, 0},
      {-kFxOne, 0xFF0A141Eu, 0},
      {kFxOne / 2, 0xFF673B1Eu, 43},  // entry 24
      {4 * kFxOne, 0xFFC7631Eu, 89},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.level);
    uint32_t argb = 0, shadow = 0;
    uint8_t bytes[4];
    Scene_ShadeColourArgb(&argb, s.level);
    Scene_ShadeColour(bytes, s.level);
    Scene_ShadowColourArgb(&shadow, s.level);
    EXPECT_EQ(argb, s.argb);
    EXPECT_EQ(bytes[0] << 16 | bytes[1] << 8 | bytes[2], static_cast<int>(s.argb & 0xFFFFFF));
    // Only the alpha follows the level; the colour is the ambient less its smallest channel, (0,
    // 10, 20).
    EXPECT_EQ(shadow, static_cast<uint32_t>(s.shadowAlpha) << 24 | 0x000A14u);
  }

  // The strength sums sun minus ambient over the channels, 190 + 80 + 0 = 270, times 85 is 22950,
  // and times 255 is 89.3 in 16.16. The darker setting doubles it. A strength of -1 means the row
  // checks the colour only.
  const struct {
    const char* name;
    uint8_t ambient[3];
    int darker;
    uint8_t shadow[3];
    int32_t strength;
  } shadows[] = {
      {"ambient minus its smallest channel", {10, 20, 30}, 0, {0, 10, 20}, 22950 * 255},
      {"darker: a sixth of the ambient", {10, 20, 30}, 1, {1, 3, 5}, 22950 * 510},
      {"ambient equal to the sun", {200, 100, 30}, 0, {170, 70, 0}, 0},
      {"grey ambient", {90, 90, 90}, 0, {0, 0, 0}, -1},
      {"blue smallest", {50, 40, 30}, 0, {20, 10, 0}, -1},
      {"green smallest", {50, 30, 40}, 0, {20, 0, 10}, -1},
  };
  for (const auto& s : shadows) {
    SCOPED_TRACE(s.name);
    Scene_SetAmbient(s.ambient[0], s.ambient[1], s.ambient[2], 255, s.darker);
    uint8_t colour[4] = {};
    int32_t strength = 0;
    Scene_GetShadowColour(colour, &strength);
    EXPECT_EQ(colour[0], s.shadow[0]);
    EXPECT_EQ(colour[1], s.shadow[1]);
    EXPECT_EQ(colour[2], s.shadow[2]);
    if (s.strength >= 0) {
      EXPECT_EQ(strength, s.strength);
    }
  }

  // Relighting: nothing without the caches; then once per colour change.
  Scene_SetAmbient(10, 20, 30, 255, 0);
  Scene_RelightCell(0);
  EXPECT_EQ(vertices_[0].diffuse, 0xFF112233u);
  Scene_AllocCellCaches(2);
  MeshVertex objectVertex = Vertex(0, 0, 0);
  Mesh objectMesh{};
  objectMesh.vertices = &objectVertex;
  objectMesh.vertexCount = 1;
  objectMesh.vertexBuffer = -1;
  StageObject object{};
  object.mesh = &objectMesh;
  // The object has one level for its whole mesh, where the ground has one per vertex, so its
  // vertex takes the full-level ramp colour.
  object.lightLevel = kFxOne;
  cells_[0].objects = &object;
  Scene_RelightCell(0);
  uint32_t quarter = 0;
  Scene_ShadeColourArgb(&quarter, kFxOne / 4);
  EXPECT_EQ(vertices_[0].diffuse, quarter);
  EXPECT_EQ(objectVertex.diffuse, 0xFFC7631Eu);
  // Zero is a marker that no relighting would write here: it survives the skipped pass and
  // disappears in the forced one.
  vertices_[0].diffuse = 0;
  Scene_RelightCell(0);  // colours unchanged since: left alone
  EXPECT_EQ(vertices_[0].diffuse, 0u);
  Scene_RelightStage();  // forces every cell
  EXPECT_EQ(vertices_[0].diffuse, quarter);
  // The object is a local, so the cell must let go of it before the test returns.
  cells_[0].objects = nullptr;
  Scene_FreeCellCaches();
}

// Slots are taken in creation order: the five loop lights fill 0 to 4 and the one without a node
// takes 5. The checks further down rely on those numbers.
TEST_F(StageTest, LightRecordsReachTheDeviceAndComeBackAfterAModeChange) {
  SceneNode* root = Scene_NewNode(nullptr);
  const FxVector at{0, 4 * kFxOne, -3 * kFxOne};
  const struct {
    int32_t kind;
    uint32_t type;
    float range, theta, phi, attenuation0, attenuation2;
  } kinds[] = {
      {0, 1, 60.0f, 0.5f, 1.0f, 0.0f, 0.1f},  {1, 2, 100.0f, 0.2f, 2.0f, 0.0f, 0.0f},
      {2, 3, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f},   {3, 4, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f},
      {7, 0, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    SceneNode* n = Scene_CreateLight(k.kind, kFxOne, kFxOne / 2, 0, &at, nullptr, root);
    ASSERT_NE(n, nullptr);
    const LightRecord* r = static_cast<LightRecord*>(n->payload);
    EXPECT_EQ(r->light.type, k.type);
    EXPECT_EQ(r->light.range, k.range);
    EXPECT_EQ(r->light.theta, k.theta);
    EXPECT_EQ(r->light.phi, k.phi);
    EXPECT_EQ(r->light.attenuation0, k.attenuation0);
    EXPECT_EQ(r->light.attenuation2, k.attenuation2);
    EXPECT_EQ(r->light.diffuse.g, 0.5f);
    EXPECT_EQ(r->light.diffuse.a, 1.0f / 65536.0f);
    EXPECT_EQ(r->light.position.z, -3.0f);
    EXPECT_EQ(n->localMatrix[13], 4 * kFxOne);
    GfxLight device{};
    Gfx_GetLight(static_cast<uint32_t>(r->slot), &device);
    EXPECT_EQ(0, std::memcmp(&device, &r->light, sizeof device));
    if (k.kind == 2) {
      // From (0, 4, -3) the origin is 5 units away, so the direction is (0, -4/5, 3/5).
      EXPECT_NEAR(r->light.direction.y, -0.8f, 3e-4);  // towards the origin
      EXPECT_NEAR(r->light.direction.z, 0.6f, 3e-4);
    }
  }
  const FxVector origin{};
  EXPECT_EQ(Scene_CreateLight(2, kFxOne, kFxOne, kFxOne, &origin, nullptr, nullptr), nullptr);  // slot only
  const LightRecord* sun = gaLightSlots[5];
  ASSERT_NE(sun, nullptr);
  // A light at the origin has no distance to divide by; x and z must still come out as plain
  // zeros.
  EXPECT_EQ(sun->light.direction.x, 0.0f);
  EXPECT_EQ(sun->light.direction.z, 0.0f);

  SceneNode* first = root->firstChild;
  // Channels are clamped to 0 to 255: 0x2000000 is 512.0 and becomes 255, and -5 becomes 0.
  Scene_SetLightDiffuse(first, 0x2000000, -5, kFxOne);
  Scene_SetLightAttenuation(first, kFxOne / 4);
  // Moving the light also turns it towards the origin again, which from (3, 0, 0) is -x.
  Scene_SetLightPosition(first, 3 * kFxOne, 0, 0);
  const LightRecord* r = static_cast<LightRecord*>(first->payload);
  EXPECT_EQ(r->light.diffuse.r, 255.0f);
  EXPECT_EQ(r->light.diffuse.g, 0.0f);
  EXPECT_EQ(r->light.attenuation0, 0.25f);
  EXPECT_NEAR(r->light.direction.x, -1.0f, 3e-4);
  Scene_SetLightDiffuse(root, 0, 0, 0);  // no record: ignored
  Scene_SetLightDiffuse(nullptr, 0, 0, 0);

  // A mode change loses the device's lights; the restore sends every record again.
  const GfxLight junk{};
  // Overwriting the lights and the material first means the checks below pass only if the restore
  // really sends them again.
  for (uint32_t i = 0; i < 8; ++i) Gfx_SetLight(i, junk);
  Gfx_SetMaterial(GfxMaterial{});
  Device_ChangeMode(640, 480, 32, 0, 0);
  EXPECT_EQ(gsGfxState.material.diffuse.r, 1.0f) << "the game's material comes back with the lights";
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    GfxLight device{};
    Gfx_GetLight(static_cast<uint32_t>(i), &device);
    EXPECT_EQ(0, std::memcmp(&device, &gaLightSlots[i]->light, sizeof device));
  }

  // Deleting a light node frees its record; one released before is not freed again.
  Scene_DeleteNode(first);
  EXPECT_EQ(gaLightSlots[0], nullptr);
  // The remaining nodes under root outlive their records here, so deleting root must cope with
  // records that are already gone.
  Scene_ReleaseLights();
  Scene_DeleteNode(root);
  EXPECT_EQ(gnSceneNodeCount, 0);
}

}  // namespace
