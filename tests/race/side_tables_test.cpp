// The per-car side tables: the eight-car limit, the one-shot backfire, fading a model
// tree, and the stage's triangles read from a ground mesh.
#include <gtest/gtest.h>

#include "car/ground.h"
#include "fixtures/ground_files.h"
#include "race/race.h"
#include "render/render.h"

namespace {

// Each table is written through its setter and read back through its getter, with car numbers on
// both sides of the limit: 0 and 7 are the ends of the valid range, 8 is the first refused and 100
// lies far outside. A refused car must read back as null or 0, so a write that landed elsewhere in
// reach of the getter would show.
TEST(SideTables, CarsAboveSevenChangeNothing) {
  int point = 0;
  SceneNode light{};
  struct Case {
    int car;
    bool kept;
  } cases[] = {{0, true}, {7, true}, {8, false}, {100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.car);
    Car_SetExhaustPoint(&point, 1, c.car);
    Car_SetExhaustLight(&light, 0, c.car);
    EXPECT_EQ(Car_GetExhaustPoint(c.car, 1), c.kept ? &point : nullptr);
    EXPECT_EQ(Car_GetExhaustLight(c.car, 0), c.kept ? &light : nullptr);
    // Only the low byte is kept, so 0x1203 comes back as 0x03. Taking it also clears it, which is
    // why the second take gives 0.
    Car_TriggerBackfire(c.car, 0x1203);
    EXPECT_EQ(Car_TakeBackfire(c.car), c.kept ? 0x03 : 0) << "the low byte, once";
    EXPECT_EQ(Car_TakeBackfire(c.car), 0);
    // The tables outlive this test and hold addresses of its locals, so each slot is set back to
    // null before they go out of scope.
    Car_SetExhaustPoint(nullptr, 1, c.car);
    Car_SetExhaustLight(nullptr, 0, c.car);
  }
  EXPECT_EQ(Race_NoCleanup(), 1);
}

// A group over two meshes, one of them with a mesh child, beside a mesh sibling: every
// mesh fades, the group itself is left alone.
TEST(SideTables, TreeAlphaFadesEveryMeshBelowTheNode) {
  MeshFace faces[4]{};
  for (MeshFace& f : faces)
    for (auto& corner : f.cornerColours) corner[0] = corner[1] = corner[2] = corner[3] = 255;
  Mesh meshes[4]{};
  SceneNode group{}, a{}, b{}, bChild{}, sibling{};
  SceneNode* nodes[4] = {&a, &b, &bChild, &sibling};
  for (int i = 0; i < 4; ++i) {
    meshes[i].faces = &faces[i];
    meshes[i].faceCount = 1;
    nodes[i]->type = kSceneNodeMesh;
    nodes[i]->payload = &meshes[i];
  }
  group.type = kSceneNodeGroup;
  group.firstChild = &a;
  a.nextSibling = &b;
  b.firstChild = &bChild;
  // The sibling hangs off the start node itself, so its fading shows that the walk follows the
  // start node's own sibling link as well as its children.
  group.nextSibling = &sibling;
  Scene_SetTreeAlpha(&group, 100, 1);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // The flags began at zero, so equality proves that bits 3 and 18 are set and no others.
    EXPECT_EQ(meshes[i].flags, (1u << 3) | (1u << 18));
    EXPECT_EQ(faces[i].cornerColours[0][3], 100);
    EXPECT_EQ(faces[i].cornerColours[2][0], 128) << "grey";
  }
  EXPECT_EQ(group.payload, nullptr);
  Scene_SetTreeAlpha(&bChild, 40, 0);
  EXPECT_EQ(faces[2].cornerColours[1][3], 40);
  EXPECT_EQ(faces[2].cornerColours[1][1], 128) << "no grey asked: the colour stays";
  EXPECT_EQ(faces[3].cornerColours[1][3], 100) << "a node without siblings fades alone";
}

TEST(SideTables, CollisionTrianglesOfTheGroundMesh) {
  fixtures::HpcImage tables = fixtures::IndexHpc(fixtures::SampleStageGround());
  // Setting bits 7 to 15 leaves the low seven as they were. It is done before the image is
  // written, so the mesh and the expected values come from the same tables.
  tables.triangles.back()[3] |= 0xFF80;  // bits above the material are not its kind
  const fixtures::Bytes image = fixtures::WriteHpc(tables);
  ASSERT_TRUE(Stage_SetGroundMesh(image.data(), image.size(), "sample"));
  const int count = Ground_GetTriangleCount();
  ASSERT_GT(count, 0);
  for (int i : {0, count - 1}) {
    SCOPED_TRACE(i);
    // The outputs start at -1 so that one left unwritten cannot pass, above all d, which must come
    // back as 0.
    int a = -1, b = -1, c = -1, d = -1, kind = -1;
    ASSERT_EQ(Stage_GetCollisionTriangle(i, &a, &b, &c, &d, &kind), 1);
    const auto& t = tables.triangles[static_cast<size_t>(i)];
    EXPECT_EQ(a, t[0]);
    EXPECT_EQ(b, t[1]);
    EXPECT_EQ(c, t[2]);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(kind, t[3] & 127);
  }
  int a = 0, b = 0, c = 0, d = 0, kind = 0;
  EXPECT_EQ(Stage_GetCollisionTriangle(count, &a, &b, &c, &d, &kind), 0);
  EXPECT_EQ(Stage_GetCollisionTriangle(-1, &a, &b, &c, &d, &kind), 0);
  Stage_SetGroundMesh(nullptr, 0, nullptr);
  EXPECT_EQ(Stage_GetCollisionTriangle(0, &a, &b, &c, &d, &kind), 0);
}

TEST(SideTables, TriangleCornersComeFromTheVertexTable) {
  const fixtures::HpcImage tables = fixtures::IndexHpc(fixtures::SampleStageGround());
  const fixtures::Bytes image = fixtures::WriteHpc(tables);
  ASSERT_TRUE(Stage_SetGroundMesh(image.data(), image.size(), "sample"));
  const auto& t = tables.triangles.back();
  // Four 16-bit words, low byte first: three vertex indices, then the material word. An index of
  // 0x0102 is stored as 02 01.
  uint8_t record[8];
  for (int k = 0; k < 4; ++k) {
    record[2 * k] = static_cast<uint8_t>(t[static_cast<size_t>(k)]);
    record[2 * k + 1] = static_cast<uint8_t>(t[static_cast<size_t>(k)] >> 8);
  }
  FxVector out[3];
  ASSERT_EQ(Stage_GetTriangleCorners(out, record), 1);
  for (size_t k = 0; k < 3; ++k) {
    const auto& v = tables.vertices[t[k]];
    EXPECT_EQ(out[k].x, v[0]) << k;
    EXPECT_EQ(out[k].y, v[1]) << k;
    EXPECT_EQ(out[k].z, v[2]) << k;
  }
  // An index past the vertex table is refused rather than read.
  const auto past = static_cast<uint16_t>(tables.vertices.size());
  // Bytes 2 and 3 hold the second corner's index. The vertex count is the smallest index out of
  // range, since the last vertex is at count - 1.
  record[2] = static_cast<uint8_t>(past);
  record[3] = static_cast<uint8_t>(past >> 8);
  EXPECT_EQ(Stage_GetTriangleCorners(out, record), 0);
  Stage_SetGroundMesh(nullptr, 0, nullptr);
  EXPECT_EQ(Stage_GetTriangleCorners(out, record), 0);
}

}  // namespace
