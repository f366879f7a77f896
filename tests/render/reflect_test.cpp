// Environment sets and the two reflection passes, checked on the recorded frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/texture_files.h"
#include "gfx/gfx_internal.h"
#include "host/gamefile.h"
#include "host/startup.h"
#include "model_test_support.h"
#include "render/reflect_internal.h"
#include "support/support.h"

namespace {

// Creates environment sets, runs the cube and static reflection draws, and checks the commands and
// state blocks they leave in gsGfxFrame, so no pixels are needed. The fixture starts each test
// with empty reflection state, identity world and view matrices, and a temporary data folder
// holding one small environment texture. A typical test sets the display flags, loads the
// environment map, builds a mesh, notes the command count, draws, and reads what was recorded
// after that count. The flags must be set before the load, because they decide whether cube sets
// are made. Reflection state, device tables and display flags are globals, so teardown has to put
// them back.
GfxMatrix Matrix(std::initializer_list<float> rows) {
  GfxMatrix m{};
  std::copy(rows.begin(), rows.end(), m.m);
  return m;
}
const GfxMatrix kIdentity = Matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});

// Owns the storage behind the test meshes: the arrays live in the fixture's vectors, so a mesh
// stays usable until the test ends.
class ReflectTest : public rendertest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    Reflect_ResetState();
    flags_ = gsDisplaySettings.flags;
    Host_SetUserDir("");
    Host_SetDataDir((dir_.path().string() + "/").c_str());
    // The data folder is a new temporary one here, so directory contents remembered from an
    // earlier folder must not answer the lookups.
    GameFile_ClearDirectoryCache();
    fixtures::WriteFile(dir_ / "env" / "stage.tga", fixtures::BuildTga(2, 2, 32, {~0u, ~0u, ~0u, ~0u}));
    // Transform 1 is the world matrix and 2 the view; the tests further down read 3 as the
    // projection.
    Gfx_SetTransform(1, kIdentity);
    Gfx_SetTransform(2, kIdentity);
  }
  void TearDown() override {
    gsDisplaySettings.flags = flags_;
    Reflect_ResetState();
    Device_ReleaseTextures();
    Device_FreeTextureRecords();
    // Tests compare this count with exact numbers, so a value left over from one test would fail
    // the next.
    gsDeviceCounters.environmentSetCount = 0;
    ModelTest::TearDown();
    // Frees the Mesh structs alone; their vertex and face arrays belong to vertices_ and faces_.
    for (Mesh* m : made_) Util_Free(m);
  }
  TextureSurface* Texture(const char* name) {
    const fixtures::Bytes tga = fixtures::BuildTga(2, 2, 32, {~0u, ~0u, ~0u, ~0u});
    return Texture_LoadFromArchiveEntry(name, tga.data(), static_cast<uint32_t>(tga.size()), 0);
  }
  // One triangle per entry, each with its stage-1 slot (-1 for none), in the pool.
  Mesh* MakeMesh(const std::vector<int32_t>& stage1Slots, uint32_t flags = 0x200) {
    const size_t n = stage1Slots.size();
    // Growing the outer vector moves the inner ones without moving their elements, so pointers
    // held by earlier meshes stay valid.
    vertices_.emplace_back(n * 3);
    faces_.emplace_back(n);
    for (size_t i = 0; i < n; ++i) {
      MeshFace& f = faces_.back()[i];
      for (int32_t& s : f.textureSlots) s = -1;
      // stage1Variant 3 selects entry 3 of textureSlots as the stage-1 texture; the other entries
      // stay -1.
      f.textureSlots[3] = stage1Slots[i];
      f.stage1Variant = 3;
      // Triangles share no vertices: triangle 2 uses 6, 7 and 8. The 16-bit index limits a mesh to
      // 21845 triangles.
      for (int k = 0; k < 3; ++k) f.vertexIndices[k] = static_cast<uint16_t>(i * 3 + k);
    }
    Mesh* m = Model_NewMesh();
    made_.push_back(m);
    m->vertices = vertices_.back().data();
    m->vertexCount = static_cast<int32_t>(n * 3);
    m->faces = faces_.back().data();
    m->faceCount = static_cast<int32_t>(n);
    m->flags = flags;
    Model_PlaceInVertexPool(m);
    return m;
  }
  // Draw commands recorded from `first` on.
  static std::vector<const GfxCommand*> Draws(size_t first) {
    std::vector<const GfxCommand*> out;
    for (size_t i = first; i < gsGfxFrame.commands.size(); ++i) {
      // The pointers lead into the live command list, so use them before anything more is
      // recorded.
      if (gsGfxFrame.commands[i].kind == kGfxCmdDraw) out.push_back(&gsGfxFrame.commands[i]);
    }
    return out;
  }
  // Returns a copy, so later changes to the frame's state table do not alter what a test is
  // comparing.
  static GfxStateBlock State(const GfxCommand* c) { return gsGfxFrame.states[c->stateIndex]; }

  testsupport::TempDir dir_;
  // Display flags as they were before the test, restored in TearDown.
  uint32_t flags_ = 0;
  std::vector<Mesh*> made_;
  std::vector<std::vector<MeshVertex>> vertices_;
  std::vector<std::vector<MeshFace>> faces_;
};

TEST_F(ReflectTest, EnvironmentMapMakesCubeSetsOnlyWithTheDynamicBit) {
  gsDisplaySettings.flags = kDisplayReflections | kDisplayDynamicEnvironment;
  ASSERT_EQ(Texture_LoadEnvironmentMap("env\\stage.tga", 2, nullptr, 32), 1);
  EXPECT_EQ(gsReflect.environmentSize, 32);
  EXPECT_EQ(gsDeviceCounters.environmentSetCount, 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // setTable maps a mesh's set entry to an index in environmentSets; after a fresh load the two
    // numbers agree.
    ASSERT_EQ(gsReflect.setTable[i], i);
    const EnvironmentSet* set = gsDeviceResources.environmentSets[i];
    ASSERT_NE(set, nullptr);
    GfxTexture* cube = set->faces[0].texture;
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->flags & (kGfxTexRenderTarget | kGfxTexCube), kGfxTexRenderTarget | kGfxTexCube);
    EXPECT_EQ(cube->width, 32);
    for (int f = 0; f < 6; ++f) {
      // For a cube face, slotIndex holds the number of its set, the same for all six faces.
      EXPECT_EQ(set->faces[f].slotIndex, i);
      EXPECT_EQ(set->faces[f].width, 32);
      if (f > 0) {
        // Face 0 holds the cube texture itself; faces 1 to 5 hold the face objects obtained from
        // it.
        EXPECT_EQ(set->faces[f].texture, Gfx_GetTextureFace(cube, f));
      }
    }
  }
  EXPECT_EQ(gsReflect.setTable[2], -1);
  const TextureSurface* environment = gsDeviceResources.textureSlots[gsReflect.environmentSlot];
  ASSERT_NE(environment, nullptr);
  EXPECT_EQ(environment->kind, 4);

  // A reload forgets the old entries; without the dynamic bit no sets are made, and a
  // missing texture only reports 0.
  gsDisplaySettings.flags = kDisplayReflections;
  EXPECT_EQ(Texture_LoadEnvironmentMap("env\\missing.tga", 3, nullptr, 64), 0);
  // The two sets made earlier still count; only the table entries that led to them are cleared.
  EXPECT_EQ(gsDeviceCounters.environmentSetCount, 2);
  for (int32_t entry : gsReflect.setTable) EXPECT_EQ(entry, -1);
  // The new size is stored even though the load reports 0.
  EXPECT_EQ(gsReflect.environmentSize, 64);
}

TEST_F(ReflectTest, TwentySetsAtMostAndCubesComeBackAfterAModeChange) {
  // Set by hand because the sets are created directly here, without the load that normally stores
  // the face size.
  gsReflect.environmentSize = 16;
  for (int i = 0; i < kDeviceEnvironmentSets; ++i) ASSERT_NE(Texture_CreateCubeMapSet(), nullptr) << i;
  testsupport::LogCapture log;
  // One set past the limit gives null and a log line, and leaves the count unchanged.
  EXPECT_EQ(Texture_CreateCubeMapSet(), nullptr);
  EXPECT_NE(log.Text().find("render: "), std::string::npos);
  EXPECT_EQ(gsDeviceCounters.environmentSetCount, kDeviceEnvironmentSets);

  Device_ReleaseTextures();
  // Releasing textures empties the faces but keeps the set record, which is what lets the reload
  // rebuild the cube in place.
  EXPECT_EQ(gsDeviceResources.environmentSets[3]->faces[0].texture, nullptr);
  Texture_ReloadAll();
  const EnvironmentSet* set = gsDeviceResources.environmentSets[3];
  ASSERT_NE(set->faces[0].texture, nullptr);
  EXPECT_EQ(set->faces[5].texture, Gfx_GetTextureFace(set->faces[0].texture, 5));
}

TEST_F(ReflectTest, CubeMapEntryGoesToTheNodeItsChildrenAndTheirFirstChildChains) {
  Mesh meshes[6] = {};
  SceneNode n[6] = {};
  for (int i = 0; i < 6; ++i) {
    n[i].type = kSceneNodeMesh;
    n[i].payload = &meshes[i];
    // Bits 15 to 17 hold the set entry. Starting at 7 (0x38000) shows which meshes were rewritten.
    meshes[i].flags = 0x200 | 0x38000;
  }
  // 0 has children 1 and 4; 1's first child 2 has a sibling 3; 4 is a group over 5.
  n[0].firstChild = &n[1];
  n[1].nextSibling = &n[4];
  n[1].firstChild = &n[2];
  n[2].nextSibling = &n[3];
  n[4].type = kSceneNodeGroup;
  n[4].firstChild = &n[5];
  Model_SetCubeMapSet(&n[0], 10);  // entry 10 AND 7 = 2
  // Entry 2 becomes 2 << 15 = 0x10000. Node 3 is a sibling below the direct children and is not
  // reached. Node 4 is a group, so the mesh flags behind its payload stay as they were, yet the
  // walk still passes through it to node 5.
  const uint32_t expected[6] = {0x200 | 0x10000, 0x200 | 0x10000, 0x200 | 0x10000, 0x200 | 0x38000,
                                0x200 | 0x38000, 0x200 | 0x10000};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(meshes[i].flags, expected[i]) << "node " << i;
  EXPECT_EQ(n[4].payload, &meshes[4]);
}

// uv2 = ((1 + t.x) / 2, (1 - t.y) / 2) with t = ((p + n) / 2) x (view x world).
TEST_F(ReflectTest, StaticReflectionCoordinatesFromViewTimesWorld) {
  const GfxMatrix halfX = Matrix({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 9, 9, 9, 1});
  // Tells the multiplication order apart: with p = n = (1, 0, 0), view x world gives t = (0, 0.5,
  // 0) and v = 0.25, while world x view would give t = (0, 1, 0) and v = 0.
  const GfxMatrix quarterTurn = Matrix({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1});
  struct Case {
    const char* name;
    float position[3], normal[3];
    GfxMatrix view, world;
    float u, v;
  } const cases[] = {
      {"origin", {0, 0, 0}, {0, 0, 0}, kIdentity, kIdentity, 0.5f, 0.5f},
      {"along x", {1, 0, 0}, {1, 0, 0}, kIdentity, kIdentity, 1.0f, 0.5f},
      {"along y", {0, 0.5f, 0}, {0, 0.5f, 0}, kIdentity, kIdentity, 0.5f, 0.25f},
      {"normal only", {0, 0, 0}, {0, -1, 0}, kIdentity, kIdentity, 0.5f, 0.75f},
      {"z ignored", {0, 0, 4}, {0, 0, 1}, kIdentity, kIdentity, 0.5f, 0.5f},
      // Row 0 of view x world is (0, 0.5, 0): the view's scale applies after the turn.
      {"view before world", {1, 0, 0}, {1, 0, 0}, halfX, quarterTurn, 0.5f, 0.25f},
      {"translation ignored", {0, 1, 0}, {0, 1, 0}, halfX, kIdentity, 0.5f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh* mesh = MakeMesh({-1});
    for (int k = 0; k < 3; ++k) {
      // The mesh is already in the pool at this point, so the pooled coordinates checked below
      // must come from the compute call.
      std::memcpy(mesh->vertices[k].position, c.position, sizeof c.position);
      std::memcpy(mesh->vertices[k].normal, c.normal, sizeof c.normal);
    }
    Gfx_SetTransform(2, c.view);
    Gfx_SetTransform(1, c.world);
    Mesh_ComputeReflectionUVs(mesh);
    EXPECT_FLOAT_EQ(mesh->vertices[1].uv2[0], c.u);
    EXPECT_FLOAT_EQ(mesh->vertices[1].uv2[1], c.v);
    // The mesh's vertices start at firstVertex in the pool, so its vertex 1 lies one past that.
    const GfxModelVertex& pooled =
        gsDeviceResources.vertexPool[mesh->vertexBuffer]->vertices[static_cast<size_t>(mesh->firstVertex) + 1];
    EXPECT_FLOAT_EQ(pooled.u1, c.u) << "copied into the pool";
    EXPECT_FLOAT_EQ(pooled.v1, c.v);
  }
}

TEST_F(ReflectTest, CubeReflectionSamplesTheCarsSetInRunsOfStageOneTextures) {
  gsDisplaySettings.flags = kDisplayReflections | kDisplayDynamicEnvironment;
  ASSERT_EQ(Texture_LoadEnvironmentMap("env\\stage.tga", 1, nullptr, 16), 1);
  TextureSurface* paint = Texture("PAINT.tga");
  TextureSurface* glass = Texture("GLASS.tga");
  // Faces 0 and 1 share a texture and form one run of 6 indices, face 2 has none and is skipped,
  // and face 3 makes a run of 3.
  Mesh* mesh = MakeMesh({paint->slotIndex, paint->slotIndex, -1, glass->slotIndex});
  // The world turns a quarter about y; the texture matrix undoes the turn, not the move.
  Gfx_SetTransform(1, Matrix({0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 7, 8, 9, 1}));
  const EnvironmentSet* set = gsDeviceResources.environmentSets[0];

  // With the second stage off, the runs are still split by texture, but stage 1 stays empty.
  for (int second : {1, 0}) {
    SCOPED_TRACE(second);
    Render_SetSecondStage(second);
    const size_t first = gsGfxFrame.commands.size();
    Mesh_DrawCubeReflection(mesh);
    const auto draws = Draws(first);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->indexCount, 6u);
    EXPECT_EQ(draws[1]->indexCount, 3u);
    for (size_t i = 0; i < 2; ++i) {
      const GfxStateBlock& s = State(draws[i]);
      EXPECT_EQ(s.stages[0].texture, set->faces[0].texture);
      EXPECT_EQ(s.stages[1].texture, second ? (i == 0 ? paint : glass)->texture : nullptr);
      EXPECT_TRUE(s.normalizeNormals);
      EXPECT_TRUE(s.localViewer);
      // The transpose of the world's 3 x 3 part, which for a pure rotation is its inverse; the
      // view is the identity here.
      const float expected[12] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0};
      for (int k = 0; k < 12; ++k) EXPECT_NEAR(s.textureMatrix0.m[k], expected[k], 1e-4) << k;
      // Must be exactly zero although the world matrix moves by (7, 8, 9), since a reflection
      // direction has no position.
      for (int k = 12; k < 15; ++k) EXPECT_EQ(s.textureMatrix0.m[k], 0.0f) << k;
    }
    EXPECT_EQ(set->faces[0].kind, 11);
    EXPECT_EQ(paint->kind, 5);
    // The recorded draws carry these settings, but the live state must be back to normal or later
    // draws would inherit them.
    EXPECT_FALSE(gsGfxState.normalizeNormals);
    EXPECT_FALSE(gsGfxState.localViewer);
    EXPECT_EQ(gsGfxState.stages[1].texture, nullptr);
  }

  // A mesh with no stage-1 texture anywhere draws nothing.
  const size_t first = gsGfxFrame.commands.size();
  Mesh_DrawCubeReflection(MakeMesh({-1, -1}));
  EXPECT_TRUE(Draws(first).empty());
}

TEST_F(ReflectTest, StaticReflectionWhenNoSetOrNoDynamicBitAndBumpSwapsTheStages) {
  gsDisplaySettings.flags = kDisplayReflections | kDisplayDynamicEnvironment;
  ASSERT_EQ(Texture_LoadEnvironmentMap("env\\stage.tga", 1, nullptr, 16), 1);
  TextureSurface* environment = gsDeviceResources.textureSlots[gsReflect.environmentSlot];
  TextureSurface* paint = Texture("PAINT.tga");
  struct Case {
    const char* name;
    uint32_t displayFlags, meshFlags;
    bool bump;
  } const cases[] = {
      {"entry without a set", kDisplayReflections | kDisplayDynamicEnvironment, 0x200 | (3u << 15), false},
      {"no dynamic bit", kDisplayReflections, 0x200, false},
      {"bump mapping", kDisplayReflections | kDisplayBumpMapping, 0x200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gsDisplaySettings.flags = c.displayFlags;
    Mesh* mesh = MakeMesh({paint->slotIndex}, c.meshFlags);
    // With a zero normal, t.x = (1 + 0) / 2 = 0.5, so u = (1 + 0.5) / 2 = 0.75.
    mesh->vertices[0].position[0] = 1.0f;
    const size_t first = gsGfxFrame.commands.size();
    Mesh_DrawCubeReflection(mesh);
    const auto draws = Draws(first);
    ASSERT_EQ(draws.size(), 1u);
    const GfxStateBlock& s = State(draws[0]);
    // Without bump mapping the environment is in stage 0 and the paint in stage 1; with it they
    // change places, and each surface's kind changes too.
    EXPECT_EQ(s.stages[0].texture, (c.bump ? paint : environment)->texture);
    EXPECT_EQ(s.stages[1].texture, (c.bump ? environment : paint)->texture);
    EXPECT_EQ(environment->kind, c.bump ? 9 : 4);
    EXPECT_EQ(paint->kind, c.bump ? 8 : 5);
    EXPECT_FLOAT_EQ(mesh->vertices[0].uv2[0], 0.75f) << "coordinates computed";
    EXPECT_EQ(gsGfxState.stages[1].texture, nullptr);
  }

  // Without an environment texture nothing is drawn.
  Reflect_ResetState();
  const size_t first = gsGfxFrame.commands.size();
  // Calls the static pass directly, so the empty result comes from its own check for an
  // environment texture.
  Mesh_DrawEnvReflection(MakeMesh({paint->slotIndex}));
  EXPECT_TRUE(Draws(first).empty());
}

TEST_F(ReflectTest, CubeFacesRenderSixTargetsAndPutTheViewBack) {
  gsDisplaySettings.flags = kDisplayReflections | kDisplayDynamicEnvironment;
  ASSERT_EQ(Texture_LoadEnvironmentMap("env\\stage.tga", 2, nullptr, 32), 1);
  const EnvironmentSet* set = gsDeviceResources.environmentSets[1];
  Mesh body{};
  // Entry 1 picks the second of the two sets, so the targets below must belong to
  // environmentSets[1].
  body.flags = 0x200 | (1u << 15);
  SceneNode car{};
  car.type = kSceneNodeMesh;
  car.payload = &body;
  for (int i = 0; i < 16; i += 5) car.localMatrix[i] = kFxOne;
  // Positions are 16.16 fixed point: the car stands at x = 100.
  car.localMatrix[12] = 100 << 16;

  // Differs from the identity, so a view merely reset instead of restored would be noticed.
  const GfxMatrix view = Matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
  Gfx_SetTransform(2, view);
  Device_SetProjection(2 << 16, 2 << 16, 500 << 16, kFxOne);
  GfxMatrix projection;
  Gfx_GetTransform(3, &projection);
  // With no visible cells, the recorded targets and clears can be checked without any scenery.
  gnVisibleCellCount = 0;

  const size_t first = gsGfxFrame.commands.size();
  EXPECT_EQ(Render_DrawCubeMapFaces(&car, 0), 1);
  std::vector<const GfxCommand*> targets, clears;
  for (size_t i = first; i < gsGfxFrame.commands.size(); ++i) {
    const GfxCommand& c = gsGfxFrame.commands[i];
    if (c.kind == kGfxCmdSetRenderTarget) targets.push_back(&c);
    if (c.kind == kGfxCmdClear) clears.push_back(&c);
  }
  // Six faces, then one switch back to the null target, the normal frame.
  ASSERT_EQ(targets.size(), 7u);
  ASSERT_EQ(clears.size(), 6u);
  for (int f = 0; f < 6; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(targets[f]->target, set->faces[f].texture);
    // Flag 2 clears depth alone, so the colours already in the face stay.
    EXPECT_EQ(clears[f]->clearFlags, 2u);
    EXPECT_EQ(clears[f]->clearViewport.width, 32u);
  }
  EXPECT_EQ(targets[6]->target, nullptr);
  GfxMatrix now;
  Gfx_GetTransform(2, &now);
  // Compared byte for byte, so the saved matrix itself has to return, not one recomputed with
  // rounding.
  EXPECT_EQ(0, std::memcmp(now.m, view.m, sizeof now.m));
  Gfx_GetTransform(3, &now);
  EXPECT_EQ(0, std::memcmp(now.m, projection.m, sizeof now.m));
  EXPECT_EQ(gnProjectionFarFx, 500 << 16);

  // Entry 5 names no set: nothing is rendered.
  body.flags = 0x200 | (5u << 15);
  const size_t later = gsGfxFrame.commands.size();
  Render_DrawCubeMapFaces(&car, 0);
  // Not even a target switch or a clear may be recorded when the entry has no set.
  EXPECT_EQ(gsGfxFrame.commands.size(), later);
}

// The cube render keeps the visible cells within 272 units of the car, draws their
// ground, near camera-facing objects turned to each face and objects whose distance
// word is under 20, and gives the full list back.
TEST_F(ReflectTest, CubeFacesDrawOnlyWhatIsNearTheCar) {
  gsDisplaySettings.flags = kDisplayReflections | kDisplayDynamicEnvironment;
  ASSERT_EQ(Texture_LoadEnvironmentMap("env\\stage.tga", 1, nullptr, 16), 1);
  const EnvironmentSet* set = gsDeviceResources.environmentSets[0];
  StageCell cells[3] = {};
  Mesh* ground[3];
  // Measured from the car at x = 100; the third cell lies beyond the 272-unit limit.
  const int32_t lowX[3] = {90, 300, 400};  // inside, 200 away, 300 away
  for (int i = 0; i < 3; ++i) {
    const int32_t xs[4] = {lowX[i], lowX[i] + 20, lowX[i] + 20, lowX[i]}, zs[4] = {-10, -10, 10, 10};
    for (int k = 0; k < 4; ++k) {
      cells[i].corners[k][0] = xs[k] << 16;
      cells[i].corners[k][2] = zs[k] << 16;
    }
    // Every mesh gets its own triangle count, 1 to 3 for ground and 4 to 7 for objects, because
    // meshOf identifies draws by vertex count. Keep the counts distinct when adding meshes.
    ground[i] = MakeMesh(std::vector<int32_t>(static_cast<size_t>(i + 1), -1), 0);
    Model_BuildBatches(ground[i]);
    cells[i].mesh = ground[i];
    gaStageCells[i] = &cells[i];
    gaVisibleCells[i] = static_cast<uint16_t>(i);
  }
  gnStageCellCount = 3;
  gnVisibleCellCount = 3;
  // Objects of the first cell: facing at 10 and 30 units, fixed with distance words 5 and 25.
  StageObject objects[4] = {};
  Mesh* objectMesh[4];
  for (int i = 0; i < 4; ++i) {
    // Flag 0x2 marks the first two objects as camera-facing; the other two are fixed.
    objectMesh[i] = MakeMesh(std::vector<int32_t>(static_cast<size_t>(i + 4), -1), i < 2 ? 0x2 : 0);
    Model_BuildBatches(objectMesh[i]);
    objects[i].mesh = objectMesh[i];
    for (int k = 0; k < 16; k += 5) objects[i].placement[k] = kFxOne;
    objects[i].placement[12] = (i == 0 ? 110 : 130) << 16;
    if (i < 3) objects[i].next = &objects[i + 1];
  }
  // Object 2 stands 30 units away, like the dropped object 1, but is still drawn: for fixed
  // objects this 16.16 distance word decides, and 5 is under 20.
  objectMesh[2]->cameraDistance = 5 << 16;
  objectMesh[3]->cameraDistance = 25 << 16;
  cells[0].objects = &objects[0];

  Mesh body{};
  SceneNode car{};
  car.type = kSceneNodeMesh;
  car.payload = &body;
  for (int i = 0; i < 16; i += 5) car.localMatrix[i] = kFxOne;
  car.localMatrix[12] = 100 << 16;

  const size_t first = gsGfxFrame.commands.size();
  Render_DrawCubeMapFaces(&car, 0);
  // Meshes drawn per face, told apart by their sizes.
  auto meshOf = [&](const GfxCommand& c) -> const Mesh* {
    for (const Mesh* m : {ground[0], ground[1], ground[2], objectMesh[0], objectMesh[1], objectMesh[2], objectMesh[3]}) {
      if (c.vertexCount == static_cast<uint32_t>(m->vertexCount)) return m;
    }
    return nullptr;
  };
  int face = -1;
  std::vector<std::vector<const Mesh*>> drawn(6);
  for (size_t i = first; i < gsGfxFrame.commands.size(); ++i) {
    const GfxCommand& c = gsGfxFrame.commands[i];
    if (c.kind == kGfxCmdSetRenderTarget) {
      face = -1;
      // The null target matches no face, so face falls back to -1 and draws after the cube render
      // are ignored.
      for (int f = 0; f < 6; ++f) face = c.target == set->faces[f].texture ? f : face;
    }
    if (c.kind != kGfxCmdDraw || face < 0) continue;
    drawn[face].push_back(meshOf(c));
    if (meshOf(c) == objectMesh[0]) {
      // Binding to a member of the returned temporary keeps the whole state copy alive for this
      // block.
      const GfxMatrix& w = State(&c).world;
      EXPECT_EQ(w.m[12], 110.0f);
      const bool upOrDown = face == 2 || face == 3;
      // These four entries carry the turn about y. They must all be zero on faces 2 and 3, and at
      // least one must be nonzero on the four side faces.
      const bool flat = w.m[0] == 0.0f && w.m[2] == 0.0f && w.m[8] == 0.0f && w.m[10] == 0.0f;
      EXPECT_EQ(flat, upOrDown) << "face " << face << ": heading";
    }
  }
  // The order matters too: a cell's ground, then that cell's objects, then the next cell.
  const std::vector<const Mesh*> expected = {ground[0], objectMesh[0], objectMesh[2], ground[1]};
  for (int f = 0; f < 6; ++f) EXPECT_EQ(drawn[f], expected) << "face " << f;
  // The visible list is narrowed during the cube render, so both its count and its dropped last
  // entry must be back.
  EXPECT_EQ(gnVisibleCellCount, 3);
  EXPECT_EQ(gaVisibleCells[2], 2);
  gnVisibleCellCount = 0;
  gnStageCellCount = 0;
  // The cells are locals of this test, so the global table must not keep pointers to them.
  for (StageCell*& c : gaStageCells) c = nullptr;
}

}  // namespace
