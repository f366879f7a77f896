// Model containers built into the scene graph and the model tables: the fixture stage
// and car, and containers damaged in every way the builder must notice.
#include <functional>
#include <string>

#include "host/disklayout.h"
#include "model_test_support.h"
#include "support/support.h"

namespace {

using fixtures::Bytes;
using rendertest::MeshName;

// Feeds container images generated from fixture descriptions to Model_LoadContainer and checks
// what ends up in the global node, cell, object, mesh and texture tables. A description becomes
// bytes, some tests overwrite fields at offsets taken from ContainerRegions, and Image copies the
// result into a block the loader can convert in place. Since the tables are global, expected slots
// and counts depend on what was loaded before, and the base class empties the model tables after
// each test. Tests that put a local object into a table take it out before they return.
class ContainerTest : public rendertest::ModelTest {};

TEST_F(ContainerTest, StageBuildsUnderItsParent) {
  SceneNode* world = Scene_CreateRoot();
  SceneNode* first = Scene_NewNode(world);
  const int32_t nodesBefore = gnSceneNodeCount;
  gnTextureCount = 2;  // textures loaded before: face slots count on from here
  SceneNode* root = Load(fixtures::StageContainer(), world);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(gnSceneNodeCount, nodesBefore + 3);
  EXPECT_EQ(first->nextSibling, root);  // appended last
  EXPECT_EQ(root->parent, world);
  EXPECT_EQ(root->cell, -1);
  EXPECT_EQ(root->owned, 0);
  EXPECT_EQ(gaSceneNodePool[root->poolIndex], root);

  SceneNode* five = Scene_FindNode(root, 5);
  SceneNode* twenty = Scene_FindNode(root, 20);
  ASSERT_TRUE(five && twenty);
  EXPECT_EQ(five->parent, root);
  EXPECT_EQ(five->nextSibling, twenty);
  // Element 12 of the fixed-point matrix is the x translation, here 130 units.
  EXPECT_EQ(twenty->localMatrix[12], 130 * kFxOne);
  EXPECT_EQ(MeshName(static_cast<Mesh*>(five->payload)), "SIGN");

  // Cells replace the cell table; the stage's node meshes stay out of the mesh table.
  EXPECT_EQ(gnMeshCount, 0);
  ASSERT_EQ(gnStageCellCount, 16);
  EXPECT_EQ(MeshName(gaStageCells[5]->mesh), "GROUND5");
  EXPECT_EQ(gaStageCells[15]->mesh, nullptr);
  // Cell 5 at (64, -64) fits a grid four cells wide with 64 units between centres: column 1, row
  // 1, with z falling as rows go up.
  EXPECT_EQ(gaStageCells[5]->centreX, 64 * kFxOne);
  EXPECT_EQ(gaStageCells[5]->centreZ, -64 * kFxOne);

  ASSERT_EQ(gnStageObjectCount, 3);
  EXPECT_EQ(MeshName(gaStageObjects[0]->mesh), "ROCK");
  EXPECT_EQ(MeshName(gaStageObjects[1]->mesh), "TREE");
  EXPECT_EQ(gaStageObjects[1]->mesh->flags & 2u, 2u);
  EXPECT_EQ(MeshName(gaStageObjects[2]->mesh), "GLASS");
  EXPECT_EQ(gaStageObjects[2]->position[0], 140 * kFxOne);
  const Mesh* rock = gaStageObjects[0]->mesh;
  ASSERT_EQ(gnMeshVolumeCount, 2);
  EXPECT_EQ(rock->volumes, gaMeshVolumes[0]);
  // Both volumes belong to ROCK. Its pointer gives the first and that one's link gives the second,
  // so list order and table order agree.
  EXPECT_EQ(rock->volumes->next, gaMeshVolumes[1]);
  EXPECT_EQ(rock->volumes->height, 4 * kFxOne);

  // Three textures from the archive; faces name them after the two already there.
  EXPECT_EQ(gnTextureCount, 5);
  const Mesh* ground = gaStageCells[1]->mesh;
  // The face names texture 1 of its own container, and the two slots already taken shift it to 3.
  // The unused second slot has to stay -1: shifted the same way it would become 1, which is
  // another texture's slot.
  EXPECT_EQ(ground->faces[0].textureSlots[0], 2 + 1);
  EXPECT_EQ(ground->faces[0].textureSlots[1], -1);
  EXPECT_EQ(ground->batchCount, 2);
  // Every mesh's vertices went to the first pool buffer, in file order.
  EXPECT_EQ(gsDeviceResources.vertexPoolFill[0], 4 * 19);
  // Nineteen meshes of four vertices are placed: the sign, fifteen ground meshes and three object
  // meshes, 76 vertices together. The sign takes 0 to 3, so the first ground mesh starts at 4.
  EXPECT_EQ(static_cast<Mesh*>(five->payload)->firstVertex, 0);
  EXPECT_EQ(gaStageCells[0]->mesh->firstVertex, 4);
  EXPECT_EQ(gaStageCells[0]->mesh->vertexBuffer, 0);
}


// As the race meets it: the front end's textures are freed wholesale, then the stage
// loads. Every face must name a slot that holds one of the stage's own textures.
TEST_F(ContainerTest, FacesNameTheirTexturesAfterEveryRecordWasFreed) {
  ASSERT_NE(Load(fixtures::CarContainer(), nullptr), nullptr);
  ASSERT_GT(gnTextureCount, 0);
  // Surfaces go first, then their records. The count must be back at 0 afterwards because the next
  // load numbers its face slots from it; a stale count would point the faces at slots that hold
  // none of the stage's textures.
  Device_ReleaseTextures();
  Device_FreeTextureRecords();
  EXPECT_EQ(gnTextureCount, 0);

  ASSERT_NE(Load(fixtures::StageContainer(), Scene_CreateRoot()), nullptr);
  const Mesh* ground = gaStageCells[0]->mesh;
  ASSERT_NE(ground, nullptr);
  for (int32_t f = 0; f < ground->faceCount; ++f) {
    SCOPED_TRACE(f);
    const int32_t slot = ground->faces[f].textureSlots[0];
    // The slot is used as an array index next, so a -1 has to stop the test here.
    ASSERT_GE(slot, 0);
    const TextureSurface* t = gsDeviceResources.textureSlots[slot];
    ASSERT_NE(t, nullptr);
    const std::string name = t->name;
    EXPECT_TRUE(name.find("GRAVEL") != std::string::npos || name.find("GRASS") != std::string::npos) << name;
  }
}
TEST_F(ContainerTest, CarFilesItsMeshesAndLeavesTheCells) {
  // Placed in the table by hand, to show that loading a container without cells leaves the current
  // ones alone.
  StageCell cell{};
  gaStageCells[0] = &cell;
  gnStageCellCount = 1;
  SceneNode* root = Load(fixtures::CarContainer(), nullptr);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->parent, nullptr);  // without a parent the record's (none) is kept
  EXPECT_EQ(gaStageCells[0], &cell);
  EXPECT_EQ(gnStageCellCount, 1);
  ASSERT_EQ(gnMeshCount, 6);
  EXPECT_EQ(MeshName(gaMeshTable[0]), "BODY_H");
  EXPECT_EQ(MeshName(gaMeshTable[1]), "BODY_L");
  EXPECT_EQ(MeshName(gaMeshTable[5]), "WHEEL4");
  for (uint8_t id : {1, 2, 3, 4, 14, 15}) {
    SCOPED_TRACE(id);
    SceneNode* n = Scene_FindNode(root, id);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->parent, root);
  }
  EXPECT_EQ(MeshName(static_cast<Mesh*>(Scene_FindNode(root, 3)->payload)), "WHEEL3");
  // The cell is a local, so the table must let go of it before the test returns and TearDown
  // clears the grid.
  gaStageCells[0] = nullptr;
  gnStageCellCount = 0;
  // Deleting the car releases its meshes' table slots from the top.
  Scene_DeleteNode(root);
  EXPECT_EQ(gnMeshCount, 0);
}

// A damaged stage image: what the builder does with it.
struct Damage {
  const char* name;
  // Edits the built bytes in place, finding records through the region offsets. It may also
  // shorten them, as the truncated case does.
  std::function<void(Bytes&, const fixtures::ContainerRegions&)> apply;
  // True when the load must return null and leave counts and image unchanged; false when a root is
  // still built and the problem is only logged.
  bool refused;
  const char* log;  // expected in the host log; empty for nothing
};

// Writes the low byte first, so 400 (0x190) is stored as 90 01 00 00. The four bytes from `at`
// must lie inside the buffer.
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST_F(ContainerTest, DamagedImagesAreRefusedOrTheirLinksCleared) {
  const fixtures::ContainerDesc stage = fixtures::StageContainer();
  // Links are byte offsets into a region, so a valid one is a multiple of the record size: 396 for
  // nodes, 288 for meshes, 136 for cells, 92 for volumes. Offset 0 is the first record, which is
  // why writing 0 as node 2's first child makes a loop back to the root, and 396 makes node 1
  // reachable twice. Offset 400 falls four bytes into node 1, and 288 * 19 is just past the last
  // of nineteen meshes. Cutting at 91 leaves the first volume one byte short.
  const Damage cases[] = {
      {"truncated", [](Bytes& b, auto& r) { b.resize(r.volumes + 91); }, true, "needs"},
      {"counts past the end", [](Bytes& b, auto&) { b[24] = b[25] = 0xFF; }, true, "needs"},
      {"vertices past their region", [](Bytes& b, auto& r) { Put32(b, r.meshes + 16, 100000); }, true,
       "mesh 0 names data outside"},
      {"face names a vertex of another mesh", [](Bytes& b, auto& r) { b[r.faces + 64] = 4; }, true,
       "mesh 0 face 0 names vertex 4 of 4"},
      {"child loop", [](Bytes& b, auto& r) { Put32(b, r.nodes + 2 * 396 + 4, 0); }, true, "do not form a tree"},
      {"shared sibling", [](Bytes& b, auto& r) { Put32(b, r.nodes + 2 * 396 + 4, 396); }, true, "do not form a tree"},
      {"wrong parent", [](Bytes& b, auto& r) { Put32(b, r.nodes + 2 * 396 + 8, 396); }, true, "as its parent"},
      {"top node with a sibling",
       [](Bytes& b, auto& r) { b[r.nodes + 2 * 396 + 36] = b[r.nodes + 2 * 396 + 37] = 0xFF; }, true, "top node 2"},
      {"volume loop", [](Bytes& b, auto& r) { Put32(b, r.volumes + 92 + 88, 0); }, true, "volume links"},
      {"name table outside", [](Bytes& b, auto&) { Put32(b, 12, 0x7FFFFFFF); }, true, "texture name table"},
      {"sibling link not a record", [](Bytes& b, auto& r) { Put32(b, r.nodes + 396, 400); }, false,
       "field 0x0 holds offset 0x190 outside its array"},
      {"cell mesh past the meshes", [](Bytes& b, auto& r) { Put32(b, r.cells + 16, 288 * 19); }, false,
       "field 0x10 holds offset"},
      {"mesh on a light node", [](Bytes& b, auto& r) { Put32(b, r.nodes + 396 + 376, 1); }, false,
       "node 1 of type 1 names a mesh"},
      {"two detail levels", [](Bytes& b, auto& r) { b[r.meshes + 275] = 2; }, false,
       "stage mesh 0 has 2 LODs; only the first is loaded"},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = fixtures::BuildContainer(stage);
    c.apply(bytes, fixtures::ContainerRegionsOf(stage));
    // Copied after the damage, so the comparison below detects writes by the loader and not the
    // edit itself.
    const Bytes damaged = bytes;
    SceneNode* world = Scene_CreateRoot();
    // Taken after the world root is made, so that node is not mistaken for one left behind by a
    // refused load.
    const int32_t nodes = gnSceneNodeCount, textures = gnTextureCount;
    testsupport::LogCapture log;
    uint8_t* image = Image(bytes);
    SceneNode* root = Model_LoadContainer(image, static_cast<uint32_t>(bytes.size()), world, Textures(stage));
    EXPECT_NE(log.Text().find(c.log), std::string::npos) << log.Text();
    if (c.refused) {
      EXPECT_EQ(root, nullptr);
      EXPECT_EQ(gnSceneNodeCount, nodes);
      EXPECT_EQ(gnTextureCount, textures);
      EXPECT_EQ(gnStageCellCount, 0);
      // Holds only if the checks that refuse an image finish before the first link in it is
      // converted.
      EXPECT_EQ(0, std::memcmp(image, damaged.data(), damaged.size())) << "a refused image is left as it was";
    } else {
      ASSERT_NE(root, nullptr);
    }
    // Each case needs empty tables, so the fixture is cycled by hand. TearDown frees the blocks
    // listed in images_, and the list must be cleared afterwards or the next TearDown would free
    // them again.
    TearDown();
    images_.clear();
    bfls_.clear();
    archives_.clear();
    SetUp();
  }
}

TEST_F(ContainerTest, BadLinksBecomeNull) {
  const fixtures::ContainerDesc stage = fixtures::StageContainer();
  const fixtures::ContainerRegions r = fixtures::ContainerRegionsOf(stage);
  Bytes bytes = fixtures::BuildContainer(stage);
  Put32(bytes, r.nodes + 396, 400);         // node 5's next sibling
  // 7 is within the mesh data but not on a 288-byte record boundary, so range alone is not enough
  // to accept a link.
  Put32(bytes, r.cells + 2 * 136 + 16, 7);  // cell 2's mesh
  // Object meshes 0 to 2 start at 0, 288 and 576; 864 is the first offset past them.
  Put32(bytes, r.objects + 12, 288 * 3);    // past the three object meshes
  SceneNode* root = Model_LoadContainer(Image(bytes), static_cast<uint32_t>(bytes.size()), nullptr, Textures(stage));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Scene_FindNode(root, 5)->nextSibling, nullptr);
  EXPECT_EQ(gaStageCells[2]->mesh, nullptr);
  EXPECT_EQ(gaStageObjects[0]->mesh, nullptr);
  // A neighbour with a good link keeps its mesh, so clearing is done per link.
  EXPECT_NE(gaStageCells[3]->mesh, nullptr);
}

TEST_F(ContainerTest, AnImageIsBuiltOnceAndTablesMustHaveRoom) {
  const fixtures::ContainerDesc car = fixtures::CarContainer();
  const Bytes bytes = fixtures::BuildContainer(car);
  // The same block is passed twice. Later calls use a fresh copy, so their refusal cannot come
  // from the image having been built already.
  uint8_t* image = Image(bytes);
  ASSERT_NE(Model_LoadContainer(image, static_cast<uint32_t>(bytes.size()), nullptr, Textures(car)), nullptr);
  const int32_t meshes = gnMeshCount, textures = gnTextureCount;
  {
    testsupport::LogCapture log;
    EXPECT_EQ(Model_LoadContainer(image, static_cast<uint32_t>(bytes.size()), nullptr, Textures(car)), nullptr);
    EXPECT_NE(log.Text().find("already built"), std::string::npos);
  }
  EXPECT_EQ(gnMeshCount, meshes);
  EXPECT_EQ(gnTextureCount, textures);

  // Six meshes do not fit four free table slots.
  gnMeshCount = kMeshTableSize - 4;
  testsupport::LogCapture log;
  EXPECT_EQ(Model_LoadContainer(Image(bytes), static_cast<uint32_t>(bytes.size()), nullptr, Textures(car)), nullptr);
  EXPECT_NE(log.Text().find("does not fit the tables"), std::string::npos);
  // The real count has to return before the next case, which depends on where the free slots
  // begin.
  gnMeshCount = meshes;
  // A live mesh above the count (one below it was released out of order) is kept.
  Mesh live{};
  // The car's six meshes would take the six slots from the count up, and the fourth of those is
  // occupied. The count alone would say there is room.
  gaMeshTable[meshes + 3] = &live;
  EXPECT_EQ(Model_LoadContainer(Image(bytes), static_cast<uint32_t>(bytes.size()), nullptr, Textures(car)), nullptr);
  EXPECT_EQ(gaMeshTable[meshes + 3], &live);
  // TearDown frees the batches of each mesh still in the table, and by then this local no longer
  // exists.
  gaMeshTable[meshes + 3] = nullptr;
  const Bytes notOne = fixtures::FromString("PP_G and more bytes than a header holds, easily enough");
  EXPECT_EQ(Model_LoadContainer(Image(notOne), static_cast<uint32_t>(notOne.size()), nullptr, nullptr), nullptr);
}

}  // namespace
