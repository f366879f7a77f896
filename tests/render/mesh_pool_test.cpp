// Meshes in the vertex-buffer pool: first fit, batches by texture run, recolouring,
// clones in an object's frame, release and the rebuild after a display-mode change.
#include <string>
#include <vector>

#include "gfx/device/device.h"
#include "model_test_support.h"

namespace {

using rendertest::MeshName;

class MeshPoolTest : public rendertest::ModelTest {
 protected:
  // Records of new meshes outlive their table slots; the test owns them.
  void TearDown() override {
    ModelTest::TearDown();
    for (Mesh* m : made_) Util_Free(m);
  }
  // A table mesh of `count` vertices whose x counts up from `base`.
  Mesh* MakeMesh(int32_t count, float base = 0) {
    vertices_.emplace_back(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) vertices_.back()[i].position[0] = base + static_cast<float>(i);
    Mesh* m = Model_NewMesh();
    made_.push_back(m);
    m->vertices = vertices_.back().data();
    m->vertexCount = count;
    return m;
  }
  static const MeshVertex& PoolVertex(int32_t buffer, int32_t index) {
    return *reinterpret_cast<const MeshVertex*>(&gsDeviceResources.vertexPool[buffer]->vertices[index]);
  }
  std::vector<Mesh*> made_;
  std::vector<std::vector<MeshVertex>> vertices_;
  std::vector<std::vector<MeshFace>> faces_;
};

void SetCorners(MeshFace& f, uint16_t a, uint16_t b, uint16_t c) {
  f.vertexIndices[0] = a;
  f.vertexIndices[1] = b;
  f.vertexIndices[2] = c;
}

TEST_F(MeshPoolTest, FirstBufferWithRoomTakesTheMesh) {
  gsDeviceResources.vertexPoolFill[0] = 1000;
  gsDeviceResources.vertexPoolFill[1] = 500;
  Mesh* big = MakeMesh(1200, 7);
  Model_PlaceInVertexPool(big);
  EXPECT_EQ(big->vertexBuffer, 1);
  EXPECT_EQ(big->firstVertex, 500);
  EXPECT_EQ(gsDeviceResources.vertexPoolFill[1], 1700);
  EXPECT_EQ(PoolVertex(1, 500).position[0], 7.0f);
  EXPECT_EQ(PoolVertex(1, 1699).position[0], 7.0f + 1199);

  Mesh* most = MakeMesh(1999);
  Model_PlaceInVertexPool(most);
  EXPECT_EQ(most->vertexBuffer, 2);  // fills an empty buffer to its last usable vertex

  gaTextBuffer[0] = '\0';
  Mesh* whole = MakeMesh(2000);
  Model_PlaceInVertexPool(whole);
  EXPECT_EQ(whole->vertexBuffer, -1);
  EXPECT_EQ(std::string(gaTextBuffer),
            "Failed to add shape to vertex buffer\nTrack block with too many vertices will be transparent\n"
            "Requested Vertices : 2000  Limit : 2000");
  // Unplaced meshes are never written anywhere.
  Model_SetVertexColour(whole, 0xFF00FF00u);
  EXPECT_EQ(gsDeviceResources.vertexPoolFill[3], 0);
}

TEST_F(MeshPoolTest, BatchesFollowTextureRuns) {
  const struct {
    const char* name;
    std::vector<std::pair<int32_t, std::vector<uint16_t>>> faces;  // slot, three indices
    std::vector<std::vector<int32_t>> batches;                     // slot, lowest, highest, then relative indices
  } cases[] = {
      {"runs",
       {{3, {4, 5, 6}}, {3, {6, 7, 4}}, {5, {0, 1, 2}}, {3, {8, 9, 10}}},
       {{3, 4, 7, 0, 1, 2, 2, 3, 0}, {5, 0, 2, 0, 1, 2}, {3, 8, 10, 0, 1, 2}}},
      {"indices past 999", {{1, {1000, 1001, 1002}}}, {{1, 0, 1002, 1000, 1001, 1002}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh* m = MakeMesh(1003);
    faces_.emplace_back();
    for (const auto& f : c.faces) {
      MeshFace face{};
      for (int32_t& s : face.textureSlots) s = -1;
      face.textureSlots[0] = f.first;
      face.textureSlots[1] = f.first + 100;
      for (int k = 0; k < 3; ++k) face.vertexIndices[k] = f.second[k];
      faces_.back().push_back(face);
    }
    m->faces = faces_.back().data();
    m->faceCount = static_cast<int32_t>(faces_.back().size());
    Model_BuildBatches(m);
    ASSERT_EQ(m->batchCount, static_cast<int32_t>(c.batches.size()));
    for (size_t b = 0; b < c.batches.size(); ++b) {
      const MeshBatch* batch = m->batches[b];
      const auto& want = c.batches[b];
      EXPECT_EQ(batch->textureSlot, want[0]);
      EXPECT_EQ(batch->secondSlot, want[0] + 100);
      EXPECT_EQ(batch->lowestVertex, want[1]);
      EXPECT_EQ(batch->highestVertex, want[2]);
      EXPECT_EQ(std::vector<int32_t>(batch->indices, batch->indices + batch->indexCount),
                std::vector<int32_t>(want.begin() + 3, want.end()));
    }
    MeshBatch* first = m->batches[0];
    Model_BuildBatches(m);  // built once
    EXPECT_EQ(m->batches[0], first);
  }
  // Fifty-one runs cannot be drawn: the mesh gets no batches rather than a write past
  // its batch slots.
  Mesh* m = MakeMesh(3);
  faces_.emplace_back(51);
  for (int i = 0; i < 51; ++i) faces_.back()[i].textureSlots[0] = i;
  m->faces = faces_.back().data();
  m->faceCount = 51;
  Model_BuildBatches(m);
  EXPECT_EQ(m->batchCount, 0);
}

TEST_F(MeshPoolTest, RecolouringRewritesThePoolRange) {
  Model_PlaceInVertexPool(MakeMesh(10));  // someone else's range first
  Mesh* m = MakeMesh(4);
  faces_.emplace_back(2);
  SetCorners(faces_.back()[0], 0, 1, 2);
  SetCorners(faces_.back()[1], 2, 3, 0);
  m->faces = faces_.back().data();
  m->faceCount = 2;
  Model_PlaceInVertexPool(m);
  ASSERT_EQ(m->firstVertex, 10);
  Model_SetFaceColour(m, 0x11, 0x22, 0x33);
  Model_SetFaceAlpha(m, 0);
  // Red and blue trade places in the ARGB word; the alpha is the face's.
  for (int v = 0; v < 4; ++v) EXPECT_EQ(PoolVertex(0, 10 + v).diffuse, 0x00112233u) << v;
  // A vertex named by two faces ends with the later face's colour.
  faces_.back()[0].cornerColours[2][0] = 0xAA;
  faces_.back()[1].cornerColours[0][0] = 0xBB;
  Model_UploadColours(m);
  EXPECT_EQ(PoolVertex(0, 12).diffuse, 0x00BB2233u);
  EXPECT_EQ(PoolVertex(0, 9).diffuse, 0u);  // the neighbour's range untouched
  Model_SetVertexColour(m, 0x80402010u);
  EXPECT_EQ(PoolVertex(0, 13).diffuse, 0x80402010u);
}

TEST_F(MeshPoolTest, ClonesLiveInTheObjectFrame) {
  Mesh* source = MakeMesh(2);
  source->vertices[0].position[0] = 11.0f;  // world point (11, 2, 3)
  source->vertices[0].position[1] = 2.0f;
  source->vertices[0].position[2] = 3.0f;
  source->vertices[1].normal[0] = 1.0f;
  source->flags = 0x802;
  std::memcpy(source->name, "POST", 4);
  faces_.emplace_back(1);
  SetCorners(faces_.back()[0], 0, 1, 0);
  source->faces = faces_.back().data();
  source->faceCount = 1;
  // Object at (10, 0, 0), turned a quarter about y, its rows scaled by 2.
  StageObject object{};
  const int32_t placement[16] = {0,          0, -2 * kFxOne, 0, 0,           2 * kFxOne, 0, 0,
                                 2 * kFxOne, 0, 0,           0, 10 * kFxOne, 0,          0, kFxOne};
  std::memcpy(object.placement, placement, sizeof placement);
  const int32_t before = gnMeshCount;
  Mesh* clone = Model_CloneMeshToLocal(source, &object);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(gnMeshCount, before + 1);
  EXPECT_EQ(gaMeshTable[before], clone);
  EXPECT_EQ(MeshName(clone), "POST");
  EXPECT_EQ(clone->flags, 0x802u);
  EXPECT_NE(clone->vertices, source->vertices);
  EXPECT_EQ(source->vertices[0].position[0], 11.0f);  // the source is left alone
  // (1, 2, 3) from the object: dot with each unit row.
  EXPECT_NEAR(clone->vertices[0].position[0], -3.0f, 1e-3);
  EXPECT_NEAR(clone->vertices[0].position[1], 2.0f, 1e-3);
  EXPECT_NEAR(clone->vertices[0].position[2], 1.0f, 1e-3);
  EXPECT_NEAR(clone->vertices[1].normal[2], 1.0f, 1e-3);
  EXPECT_EQ(clone->batchCount, 1);
  EXPECT_EQ(clone->vertexBuffer, 0);
  EXPECT_NEAR(PoolVertex(0, clone->firstVertex).position[0], -3.0f, 1e-3);
  Model_FreeMeshClones();  // everything of the clone goes; the sanitizer checks the rest
  EXPECT_EQ(gnMeshCount, before);
  EXPECT_EQ(gaMeshTable[before], nullptr);
}

TEST_F(MeshPoolTest, FreeingReleasesTableSlotsAndStageMeshes) {
  Mesh* a = MakeMesh(3);
  Mesh* b = MakeMesh(3);
  Model_FreeMesh(b);
  EXPECT_EQ(gnMeshCount, 1);
  EXPECT_EQ(gaMeshTable[1], nullptr);
  Model_FreeMesh(b);  // not in the table any more: nothing
  EXPECT_EQ(gnMeshCount, 1);
  made_.push_back(Model_NewMesh());
  EXPECT_EQ(made_.back(), gaMeshTable[1]);
  (void)a;

  ASSERT_NE(Load(fixtures::StageContainer(), nullptr), nullptr);
  EXPECT_GT(gsDeviceResources.vertexPoolFill[0], 0);
  Model_FreeStageMeshes();
  EXPECT_EQ(gnStageObjectCount, 0);
  EXPECT_EQ(gnMeshVolumeCount, 0);
  EXPECT_EQ(gsDeviceResources.vertexPoolFill[0], 0);
  for (StageObject* o : gaStageObjects) EXPECT_EQ(o, nullptr);
}

// Meshes go in any order (a scene torn down before the clones made after it): the next
// mesh must never land on a live one.
TEST_F(MeshPoolTest, AMeshFreedBelowALiveOneKeepsTheLiveOne) {
  Mesh* a = MakeMesh(3);
  Mesh* b = MakeMesh(3);
  Model_FreeMesh(a);
  EXPECT_EQ(gnMeshCount, 2) << "slot 1 still holds a mesh";
  Mesh* c = MakeMesh(3);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(gaMeshTable[1], b);
  EXPECT_EQ(gaMeshTable[2], c);
  Model_FreeMesh(c);
  Model_FreeMesh(b);
  EXPECT_EQ(gnMeshCount, 0) << "the hole below goes with the last of them";
}

TEST_F(MeshPoolTest, AModeChangeRefillsThePool) {
  ASSERT_NE(Load(fixtures::CarContainer(), nullptr), nullptr);
  ASSERT_NE(Load(fixtures::StageContainer(), nullptr), nullptr);
  Mesh* wheel = gaMeshTable[2];
  Mesh* rock = gaStageObjects[0]->mesh;
  const int32_t fill = gsDeviceResources.vertexPoolFill[0];

  // The pool the mode change makes is the one refilled: it is built once, not twice.
  static GfxVertexBuffer* made = nullptr;
  const DeviceModeServices saved = gsDeviceModeServices;
  gsDeviceModeServices.resetRenderState = [] {
    const int result = Device_ResetRenderState();
    made = gsDeviceResources.vertexPool[0];
    return result;
  };
  Device_ChangeMode(800, 600, 32, 0, 0);
  gsDeviceModeServices = saved;
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(gsDeviceResources.vertexPool[0], made);
  // Table meshes, cell meshes, then object meshes, each range holding its vertices.
  EXPECT_EQ(gsDeviceResources.vertexPoolFill[0], fill - 4);  // less the stage's sign
  EXPECT_EQ(wheel->firstVertex, 8);
  EXPECT_EQ(gaStageCells[0]->mesh->firstVertex, 24);
  EXPECT_EQ(rock->firstVertex, 24 + 15 * 4);
  for (const Mesh* m : {wheel, gaStageCells[14]->mesh, rock}) {
    SCOPED_TRACE(MeshName(m));
    for (int32_t v = 0; v < m->vertexCount; ++v)
      EXPECT_EQ(PoolVertex(m->vertexBuffer, m->firstVertex + v).position[0], m->vertices[v].position[0]);
  }
  // Drawing again after the change recolours through the new buffers.
  Model_SetVertexColour(rock, 0xFF123456u);
  EXPECT_EQ(PoolVertex(rock->vertexBuffer, rock->firstVertex).diffuse, 0xFF123456u);
}

}  // namespace
