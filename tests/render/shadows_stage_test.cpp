// The stage shadow file over the fixture stage (4 by 4 cells of 64 units; the tree object
// at (70, -70) in cell 5): what is built from it, what is refused, the light-reach test
// and the relighting of the ground shadow meshes.
#include <string>

#include "core/gameinfo.h"
#include "fixtures/shadow_files.h"
#include "model_test_support.h"
#include "render/shadows_internal.h"
#include "support/support.h"

namespace {

// Drives the stage shadow code and checks the global state it leaves behind. The fixture loads a
// stage and builds its grid; a test then hands over a shadow file, as plain bytes or inside an
// archive, and reads gsShadowStage, a cell's ground mesh or its vertex colours after a relight.
// The light tests place a light in slot 1 and follow a caster's intensity, which in turn scales
// the shade levels of the ground shadow. Intensities and levels are 16.16 fixed point, so 65536 is
// 1.0.
constexpr int32_t kOne = 65536;

class ShadowStageTest : public rendertest::ModelTest {
 protected:
  // The stage is loaded and its grid built before a test calls Init, because casters are matched
  // to stage objects and groups to grid cells.
  void SetUp() override {
    ModelTest::SetUp();
    world_ = Scene_CreateRoot();
    ASSERT_NE(Load(fixtures::StageContainer(), world_), nullptr);
    ASSERT_EQ(Grid_Build(), 1);
  }
  // Shadows go first, since casters point at stage objects. This also runs after tests that
  // released the stage themselves or had their last file refused, so a release with nothing loaded
  // has to be tolerated.
  void TearDown() override {
    Shadow_ReleaseStage();
    ModelTest::TearDown();
  }
  // Callers pass temporaries that die with the calling statement, so what a test reads from the
  // stage afterwards must not point into these bytes.
  int Init(const fixtures::Bytes& bytes, const char* name = "stage01.tre") {
    return Shadow_InitStage(bytes.data(), static_cast<uint32_t>(bytes.size()), name, nullptr);
  }
  static const Mesh* Tree() { return gaStageObjects[1]->mesh; }
  SceneNode* world_ = nullptr;
};

TEST_F(ShadowStageTest, BuildsGroupsCastersAndGroundMeshes) {
  // Taken before loading so that both directions can be checked: Init adds one ground mesh, for
  // group 0, and release brings the old total back. Group 1 has no faces and adds none.
  const int32_t meshesBefore = gnMeshCount;
  ASSERT_EQ(Init(fixtures::BuildTre(fixtures::SampleTre())), 1);
  const ShadowStage& s = gsShadowStage;
  EXPECT_FLOAT_EQ(s.light[0], 52429 / 65536.0f);
  EXPECT_FLOAT_EQ(s.across[2], 1.0f);
  EXPECT_EQ(s.normalXZ[0], kOne);
  // The XZ pairs drop y, so index 1 here is the z that across keeps at index 2.
  EXPECT_EQ(s.acrossXZ[1], kOne);
  ASSERT_EQ(s.groupCount, 2);
  EXPECT_EQ(s.groups[0].cell, 5);
  EXPECT_EQ(s.groups[1].cell, 0xFFFF);  // its centre is no cell's
  const ShadowCaster& tree = s.groups[0].casters[0];
  EXPECT_EQ(tree.object, gaStageObjects[1]);
  EXPECT_EQ(tree.intensity, kOne);
  EXPECT_EQ(tree.vertexCount, 4);
  EXPECT_EQ(s.groups[1].casters[0].object, nullptr);

  const Mesh* ground = Shadow_GetCellGroundMesh(5);
  ASSERT_NE(ground, nullptr);
  EXPECT_EQ(rendertest::MeshName(ground), "SHAD0");
  EXPECT_EQ(ground->vertexCount, 4);
  EXPECT_EQ(ground->faceCount, 2);
  EXPECT_EQ(ground->flags, 0x402du);
  EXPECT_GE(ground->vertexBuffer, 0);
  EXPECT_FLOAT_EQ(ground->vertices[2].position[2], -74.0f);
  EXPECT_EQ(ground->lightLevels[1], kOne / 2);
  // The faces named caster 0; they now draw the tree's image.
  ASSERT_EQ(ground->batchCount, 1);
  EXPECT_EQ(ground->faces[1].textureSlots[0], Tree()->faces[0].textureSlots[0]);
  EXPECT_EQ(ground->batches[0]->textureSlot, Tree()->faces[0].textureSlots[0]);
  EXPECT_EQ(gnMeshCount, meshesBefore + 1);
  // Cells -1 and 16 lie outside the grid's 0 to 15; the others are real cells without a ground
  // shadow. Both kinds give null.
  for (int cell : {-1, 0, 4, 6, 15, 16}) EXPECT_EQ(Shadow_GetCellGroundMesh(cell), nullptr) << cell;

  // The ground pointer must not be used past this point, so the checks below go by cell number and
  // mesh count.
  EXPECT_EQ(Shadow_ReleaseStage(), 1);
  EXPECT_EQ(Shadow_GetCellGroundMesh(5), nullptr);
  EXPECT_EQ(Shadow_IsStageLoaded(), 0);
  EXPECT_EQ(gnMeshCount, meshesBefore);
}

// A face's texture number picks a caster of its own group. Caster 1 without an object, or 7 where
// two casters exist, leaves the slot at -1 and the load still succeeds, unlike a bad vertex
// number, which refuses the file.
TEST_F(ShadowStageTest, FacesOfCastersWithoutObjectsHaveNoImage) {
  fixtures::TreDesc d = fixtures::SampleTre();
  d.groups[0].casters.push_back(d.groups[1].casters[0]);  // caster 1: no object there
  d.groups[0].faces[1].texture = 1;
  d.groups[0].faces[0].texture = 7;  // no such caster
  ASSERT_EQ(Init(fixtures::BuildTre(d)), 1);
  const Mesh* ground = Shadow_GetCellGroundMesh(5);
  ASSERT_NE(ground, nullptr);
  EXPECT_EQ(ground->faces[0].textureSlots[0], -1);
  EXPECT_EQ(ground->faces[1].textureSlots[0], -1);
}

TEST_F(ShadowStageTest, RefusesDamagedFilesNamingThem) {
  const fixtures::TreDesc sample = fixtures::SampleTre();
  const fixtures::Bytes good = fixtures::BuildTre(sample);
  const fixtures::TreRegions r = fixtures::TreRegionsOf(sample);
  // Patches a fresh copy, so good stays intact for the next row.
  auto with = [&good](size_t at, std::initializer_list<uint8_t> bytes) {
    fixtures::Bytes b = good;
    for (uint8_t v : bytes) b[at++] = v;
    return b;
  };
  fixtures::Bytes cut = good;
  cut.resize(good.size() - 1);
  // The patched bytes are little-endian: {0x01, 0x10} is 4097 and {0x70, 0x11, 0x01, 0x00} is
  // 70000. {0x60, 0xEA} makes group 0 claim 60000 casters, and the one in group 1 brings the total
  // to 60001. Group 0 has vertices 0 to 3, so 4 is the first number out of range.
  const struct {
    const char* name;
    fixtures::Bytes bytes;
    const char* reason;
  } cases[] = {
      {"shorter than the header", fixtures::Bytes(49, 0), "49 bytes, shorter than the header"},
      {"too many groups", with(48, {0x01, 0x10}), "4097 groups (at most 4096)"},
      {"casters past the end", with(r.groups + 2, {0x60, 0xEA}), "60001 caster records"},
      {"mesh data cut short", cut, "mesh data ends at byte"},
      {"vertex count over the limit", with(r.meshHeaders + 4, {0x70, 0x11, 0x01, 0x00}), "70000 vertices"},
      {"face naming another group's vertex", with(r.faces + 76 + 68, {4, 0}), "group 0 face 1 names vertex 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::LogCapture log;
    // Counted anew for each file: a refusal must leave no ground mesh behind, however far the
    // reading got.
    const int32_t meshes = gnMeshCount;
    EXPECT_EQ(Init(c.bytes, "bad.tre"), 0);
    EXPECT_NE(log.Text().find("shadows: bad.tre refused: "), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find(c.reason), std::string::npos) << log.Text();
    EXPECT_EQ(Shadow_IsStageLoaded(), 0);
    EXPECT_EQ(Shadow_GetCellGroundMesh(5), nullptr);
    EXPECT_EQ(gnMeshCount, meshes);
  }
  // The stage goes on without shadows: the colour caches are still there to relight.
  Scene_SetAmbient(10, 20, 30, 255, 0);
  Scene_RelightCell(5);
  uint32_t expected = 0;
  Scene_ShadeColourArgb(&expected, gaStageCells[5]->mesh->lightLevels[0]);
  EXPECT_EQ(gaStageCells[5]->mesh->vertices[0].diffuse, expected);
}

TEST_F(ShadowStageTest, LoadsFromTheStageArchiveOnlyWithTheDisplayOption) {
  fixtures::Bytes bfl = fixtures::BuildBfl({{"stage01.tre", fixtures::BuildTre(fixtures::SampleTre())},
                                            {"stage01.xhi", fixtures::FromString("light table")}});
  // Archive points into bfl, so bfl has to outlive both loads.
  const Archive archive{bfl.data(), static_cast<int32_t>(bfl.size()), 1};
  const int option = GameInfo_GetDisplayFlag4();
  GameInfo_SetDisplayFlag4(0);
  // With the option off no shadows load and the result is 0, yet the light table is still taken
  // from the archive.
  EXPECT_EQ(Shadow_LoadStageExtras(&archive, "stage01"), 0);
  EXPECT_EQ(Shadow_IsStageLoaded(), 0);
  ASSERT_NE(Shadow_GetEffectsData(), nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Shadow_GetEffectsData()), 11), "light table");
  GameInfo_SetDisplayFlag4(1);
  // The upper-case name has to find the lower-case entry.
  EXPECT_EQ(Shadow_LoadStageExtras(&archive, "STAGE01"), 1);
  EXPECT_NE(Shadow_GetCellGroundMesh(5), nullptr);
  GameInfo_SetDisplayFlag4(option);
}

// A point light in slot 1 (slot 0 holds another) against the tree caster of cell 5,
// whose centre is (64, -64); the grid's half cell is 32.
TEST_F(ShadowStageTest, LightReachFadesTheCastersOfReachedCells) {
  ASSERT_EQ(Init(fixtures::BuildTre(fixtures::SampleTre())), 1);
  EXPECT_EQ(Light_UpdateCellReach(5, 1), 0);  // empty slot
  Scene_CreateLight(0, kOne, kOne, kOne, nullptr, nullptr, nullptr);
  Scene_CreateLight(0, kOne, kOne, kOne, nullptr, nullptr, nullptr);
  ASSERT_NE(gaLightSlots[1], nullptr);
  GfxLight& light = gaLightSlots[1]->light;
  const ShadowCaster& tree = gsShadowStage.groups[0].casters[0];
  // Rows run in order on one caster, and changed is relative to the intensity the previous row
  // left, so they cannot be reordered freely. From the tree at (70, -70), a light at (73, -66) has
  // squared distance 9 + 16 = 25, and 25 / 256 x 65536 = 6400. A constant term of 10 gives 20 /
  // 256 x 65536 = 5120; 200 gives 400 / 256, which is held at 1.0.
  const struct {
    const char* name;
    float x, z, range, a0, a2;
    int32_t intensity;
    int changed;
  } rows[] = {
      {"on the caster: no attenuation, no shadow", 70, -70, 60, 0, 0.1f, 0, 1},
      {"constant term: 2 x 10.0 / 256", 75, -70, 10, 10, 0, 5120, 1},
      {"constant term above 1.0 clamps", 75, -70, 10, 200, 0, kOne, 1},
      {"squared distance 25.0 x 1.0 / 256", 73, -66, 60, 0, 1, 6400, 1},
      {"the same light again", 73, -66, 60, 0, 1, 6400, 0},
      {"beyond the range east and north", 90, -50, 10, 0, 0, kOne, 1},
      {"near again", 70, -70, 60, 0, 0, 0, 1},
      {"beyond the range west and south", 50, -90, 10, 0, 0, kOne, 1},
      {"near again", 73, -66, 60, 0, 1, 6400, 1},
      {"out of reach: 136 > 10 + 32 + 20", 200, -64, 10, 0, 0, kOne, 1},
      {"still out of reach", 200, -64, 10, 0, 0, kOne, 0},
      {"reach edge: 62 = 10 + 32 + 20", 126, -64, 10, 0, 0, 0, 1},
  };
  // In the last row 126 - 64 = 62 equals the limit, which still counts as reached. That light is
  // 56 from the tree along x but 6 along z, inside its range of 10, while the rows beyond the
  // range are 20 off on both axes.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    light.position = {row.x, 0.0f, row.z};
    light.range = row.range;
    light.attenuation0 = row.a0;
    light.attenuation2 = row.a2;
    EXPECT_EQ(Light_UpdateCellReach(5, 1), row.changed);
    EXPECT_EQ(tree.intensity, row.intensity);
  }
  EXPECT_EQ(Light_UpdateCellReach(0, 1), 0);   // a cell without casters
  EXPECT_EQ(Light_UpdateCellReach(99, 1), 0);  // no such cell
}

TEST_F(ShadowStageTest, RelightingColoursGroundShadowsByCasterIntensity) {
  ASSERT_EQ(Init(fixtures::BuildTre(fixtures::SampleTre())), 1);
  Scene_SetAmbient(40, 40, 40, 255, 0);
  Scene_SetLightColour(200 * kOne, 200 * kOne, 200 * kOne, 0);
  const Mesh* ground = Shadow_GetCellGroundMesh(5);
  ASSERT_NE(ground, nullptr);
  // Works out the expected colours from the scene colours in force at the call, so those must be
  // set first.
  auto expectLevels = [ground](const int32_t levels[4]) {
    for (int v = 0; v < 4; ++v) {
      uint32_t argb = 0;
      Scene_ShadowColourArgb(&argb, levels[v]);
      EXPECT_EQ(ground->vertices[v].diffuse, argb) << "vertex " << v;
    }
  };
  // New colours: the cell is relit with its shade levels (1.0, 0.5, 0.5, 1.0).
  Scene_RelightCell(5);
  const int32_t whole[4] = {kOne, kOne / 2, kOne / 2, kOne};
  expectLevels(whole);
  // If levels 1.0 and 0.5 gave the same colour, the match above would prove nothing about the
  // levels.
  EXPECT_NE(ground->vertices[0].diffuse, ground->vertices[1].diffuse);

  // Same colours, but a car light now reaches the tree: its run is scaled by 6400.
  Scene_CreateLight(0, kOne, kOne, kOne, nullptr, nullptr, nullptr);
  const FxVector at{73 * kOne, 0, -66 * kOne};
  Scene_CreateLight(0, kOne, kOne, kOne, &at, nullptr, nullptr);
  gaLightSlots[1]->light.attenuation2 = 1.0f;
  // Light_UpdateCellReach is not called here: the relight itself has to notice the new light.
  Scene_RelightCell(5);
  // The light is 3 and 4 units from the tree, as in the 6400 row of the reach test; level 1.0
  // keeps 6400 and 0.5 halves it to 3200.
  const int32_t faded[4] = {6400, 3200, 3200, 6400};
  expectLevels(faded);
}

}  // namespace
