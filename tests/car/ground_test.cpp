// The stage ground mesh: what its reader refuses, and the heights, normals, materials
// and cached triangles its queries give on small generated meshes, checked against
// plane heights worked out in double precision and a plain scan of every triangle.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "car/car.h"
#include "car/ground.h"
#include "core/fxmath.h"
#include "fixtures/ground_files.h"
#include "host/archive.h"
#include "support/support.h"

namespace {

constexpr int32_t U(double units) { return static_cast<int32_t>(units * 65536.0); }

// Top cells 2 by 2 from (-100, -50):
//  (0,0) a flat square at 2.0 (triangles 0, 1), (1,0) a plane rising 1 in 4 along x
//  (triangle 2), (0,1) subdivided down to 1.0 cells around (10.3, 300.7), where two
//  triangles are stacked at 5.0 and 9.0 (3, 4); (1,1) a reverse-wound (5), a vertical (6)
//  and a degenerate (7) triangle.
fixtures::HpcMesh TestMesh() {
  fixtures::HpcMesh m;
  m.originX = U(-100);
  m.originZ = U(-50);
  m.width = m.depth = 2;
  // Triangles span at most 100.0: the edge products of the inside test stay in 32 bits.
  fixtures::AddFlatQuad(m, U(-100), U(-50), U(0), U(50), U(2), 17);
  m.triangles.push_back({{U(160), 0, U(-40)}, {U(160), 0, U(60)}, {U(260), U(25), U(-40)}, 45});
  m.triangles.push_back({{U(10.25), U(5), U(300.25)}, {U(10.25), U(5), U(300.75)}, {U(10.75), U(5), U(300.25)}, 62});
  m.triangles.push_back({{U(10.25), U(9), U(300.25)}, {U(10.25), U(9), U(300.75)}, {U(10.75), U(9), U(300.25)}, 63});
  m.triangles.push_back({{U(200), 0, U(250)}, {U(240), 0, U(250)}, {U(200), 0, U(290)}, 1});
  m.triangles.push_back({{U(300), 0, U(250)}, {U(300), U(10), U(260)}, {U(300), 0, U(270)}, 2});
  m.triangles.push_back({{U(350), U(3), U(250)}, {U(350), U(3), U(250)}, {U(370), U(3), U(270)}, 0x83});
  m.deepen.push_back({U(10.3), U(300.7), 4});
  return m;
}

class Ground : public ::testing::Test {
 protected:
  void SetUp() override {
    Math_BuildTables();
    mesh_ = TestMesh();
    image_ = fixtures::BuildHpc(mesh_);
    ASSERT_TRUE(Stage_SetGroundMesh(image_.data(), image_.size(), "test.hpc"));
  }
  void TearDown() override { Stage_SetGroundMesh(nullptr, 0, nullptr); }

  struct Answer {
    int32_t height;
    FxVector normal;
    int16_t material;
    int16_t cache;
  };
  static Answer Query(double x, double z, double reference, int16_t cache = -1) {
    Answer a{0, {-7, -7, -7}, -7, cache};
    const FxVector p{U(x), U(1000), U(z)};  // the y never matters
    a.height = Collide_GetGroundHeight(&p, &a.normal, &a.cache, &a.material, U(reference));
    return a;
  }

  fixtures::HpcMesh mesh_;
  fixtures::Bytes image_;
};

TEST_F(Ground, FlatAndTiltedPlanesGiveTheirHeightNormalAndMaterial) {
  // Flat square: exact height up to the last raw unit, straight-up normal.
  const Answer flat = Query(-80, 0, -50);
  EXPECT_EQ(flat.cache, 0);
  EXPECT_NEAR(flat.height, U(2), 2);
  EXPECT_EQ(flat.normal.x, 0);
  EXPECT_EQ(flat.normal.z, 0);
  EXPECT_NEAR(flat.normal.y, 65536, 64);
  EXPECT_EQ(flat.material, 17);

  // The plane y = (x - 160) / 4 with the unit normal (-1, 4, 0) / sqrt(17).
  const double nx = -1 / std::sqrt(17.0), ny = 4 / std::sqrt(17.0);
  for (const double x : {161.0, 180.0, 200.0, 215.0}) {
    const Answer t = Query(x, 0.25, 0);
    EXPECT_EQ(t.cache, 2) << x;
    EXPECT_NEAR(t.height / 65536.0, (x - 160) / 4, 0.02) << x;
    EXPECT_NEAR(t.normal.x / 65536.0, nx, 0.002);
    EXPECT_NEAR(t.normal.y / 65536.0, ny, 0.002);
    EXPECT_EQ(t.normal.z, 0);
    EXPECT_EQ(t.material, 45);
  }
}

TEST_F(Ground, GridEdgesCornersAndEmptyCellsFindNothingOrTheRightTriangle) {
  // The grid's low corner is inside it and is the square's corner A.
  const Answer corner = Query(-100, -50, 0);
  EXPECT_EQ(corner.cache, 0);
  EXPECT_NEAR(corner.height, U(2), 2);
  // On the diagonal both halves contain the point; equal means keep the first listed.
  EXPECT_EQ(Query(-40, -10, 0).cache, 0);
  EXPECT_EQ(Query(-39.99, -10, 0).cache, 1);
  // Off the grid (left, behind, at x = width x 256 and beyond the depth), in an empty
  // 1.0 cell next to the stacked pair, and in a top cell outside its triangle: the
  // reference height, the cache -1, normal and material untouched.
  struct Case {
    double x, z;
  };
  for (const Case c : {Case{-100.01, 0}, Case{0, -50.01}, Case{412, 0}, Case{0, 462}, Case{11.5, 300.5},
                       Case{10.5, 301.5}, Case{405, 0}, Case{5, 0}}) {
    const Answer a = Query(c.x, c.z, 123.5, 4);
    EXPECT_EQ(a.height, U(123.5)) << c.x << " " << c.z;
    EXPECT_EQ(a.cache, -1) << c.x << " " << c.z;
    EXPECT_EQ(a.material, -7);
    EXPECT_EQ(a.normal.y, -7);
  }
}

TEST_F(Ground, StackedTrianglesPickTheLayerNearestTheReferenceUntilCached) {
  EXPECT_EQ(Query(10.4, 300.4, 0).cache, 3);
  EXPECT_NEAR(Query(10.4, 300.4, 0).height, U(5), 2);
  EXPECT_EQ(Query(10.4, 300.4, 6.9).cache, 3);
  EXPECT_EQ(Query(10.4, 300.4, 7.1).cache, 4);
  EXPECT_EQ(Query(10.4, 300.4, 7.1).material, 63);
  EXPECT_NEAR(Query(10.4, 300.4, 100).height, U(9), 2);
  // Halfway between the layers the first listed wins.
  EXPECT_EQ(Query(10.4, 300.4, 7).cache, 3);
  // A cached layer is kept whatever the reference while the point stays inside it.
  const Answer kept = Query(10.4, 300.4, 0, 4);
  EXPECT_EQ(kept.cache, 4);
  EXPECT_NEAR(kept.height, U(9), 2);
  // A cache that no longer holds the point, or lies beyond the mesh, costs a search.
  EXPECT_EQ(Query(10.4, 300.4, 0, 2).cache, 3);
  EXPECT_EQ(Query(10.4, 300.4, 0, 30000).cache, 3);
  EXPECT_EQ(Query(-80, 0, 0, -5).cache, 0);
}

TEST_F(Ground, ReverseWoundVerticalAndDegenerateTriangles) {
  // Reverse-wound: never found, even well inside it.
  const Answer reverse = Query(210, 260, 4);
  EXPECT_EQ(reverse.cache, -1);
  EXPECT_EQ(reverse.height, U(4));
  // Vertical: found (its plan is a line), the reference height, a horizontal normal.
  const Answer vertical = Query(300, 260, 4);
  EXPECT_EQ(vertical.cache, 6);
  EXPECT_EQ(vertical.height, U(4));
  EXPECT_NEAR(vertical.normal.x, 65536, 64);
  EXPECT_EQ(vertical.normal.y, 0);
  EXPECT_EQ(vertical.material, 2);
  // Degenerate (two corners equal): zero normal, reference height, material's low 7 bits.
  const Answer degenerate = Query(360, 260, 4);
  EXPECT_EQ(degenerate.cache, 7);
  EXPECT_EQ(degenerate.height, U(4));
  EXPECT_EQ(degenerate.normal.x, 0);
  EXPECT_EQ(degenerate.normal.y, 0);
  EXPECT_EQ(degenerate.normal.z, 0);
  EXPECT_EQ(degenerate.material, 3);
}

// The grid search agrees with a scan of every triangle of the mesh, corners taken from
// the generator's own description.
TEST_F(Ground, GridSearchAgreesWithAScanOfEveryTriangle) {
  uint32_t seed = 12345;
  int found = 0;
  for (int i = 0; i < 4000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // Mostly near the busy places, some anywhere around the grid.
    const double x = i % 2 ? 10 + (seed % 1000) / 1000.0 : -110 + (seed % 53000) / 100.0;
    const double z = i % 2 ? 300 + ((seed >> 10) % 1000) / 1000.0 : -60 + ((seed >> 10) % 53000) / 100.0;
    const double reference = (seed >> 20) % 12;
    const FxVector p{U(x), 0, U(z)};
    int expected = -1;
    int64_t best = 0;
    for (size_t t = 0; t < mesh_.triangles.size(); ++t) {
      const fixtures::HpcTriangle& tri = mesh_.triangles[t];
      const int32_t c[9] = {tri.a[0], tri.a[1], tri.a[2], tri.b[0], tri.b[1], tri.b[2], tri.c[0], tri.c[1], tri.c[2]};
      if (!Collide_PointInGroundTriangle(&p, -1, c)) continue;
      const int64_t d = std::llabs(int64_t{U(reference)} - (int64_t{c[1]} + c[4] + c[7]) / 3);
      if (expected < 0 || d < best) {
        expected = static_cast<int>(t);
        best = d;
      }
    }
    int16_t cache = -1;
    const int ok = Collide_FindGroundTriangle(&p, &cache, U(reference));
    ASSERT_EQ(ok ? cache : -1, expected) << x << " " << z << " ref " << reference;
    found += ok;
  }
  EXPECT_GT(found, 200);
}

TEST_F(Ground, SurfaceQueryTurnsTheMaterialIntoItsClass) {
  const FxVector p{U(200), 0, U(0)};
  FxVector normal{};
  int16_t cache = -1, surface = -1, material = -1;
  Collide_GetGroundSurface(&p, &normal, &cache, &surface, &material, 0);
  EXPECT_EQ(material, 45);
  EXPECT_EQ(surface, 16);
}

TEST(GroundReader, RefusesEveryTruncationAndEachBadTable) {
  Math_BuildTables();
  const fixtures::HpcImage good = fixtures::IndexHpc(TestMesh());
  const fixtures::Bytes bytes = fixtures::WriteHpc(good);
  char reason[160];
  ASSERT_TRUE(Ground_Parse(bytes.data(), bytes.size(), nullptr, reason, sizeof reason)) << reason;
  for (size_t n = 0; n < bytes.size(); ++n) {
    ASSERT_FALSE(Ground_Parse(bytes.data(), n, nullptr, nullptr, 0)) << n;
  }
  struct Case {
    const char* name;
    void (*spoil)(fixtures::HpcImage&);
    const char* says;
  };
  const Case cases[] = {
      {"children past the next level",
       [](fixtures::HpcImage& m) {
         for (auto& n : m.levels[3])
           if (n.count == 0xFFFF) n.first = 1;
       },
       "children"},
      {"negative children", [](fixtures::HpcImage& m) { m.levels[0][2].first = -1; }, "children"},
      {"children at the top of the index range",
       [](fixtures::HpcImage& m) { m.levels[0][2].first = 0x7FFFFFF5; },
       "children 2147483637-2147483652"},
      {"leaf past the list",
       [](fixtures::HpcImage& m) { m.levels[0][0].first = static_cast<int32_t>(m.list.size()) - 1; },
       "outside the list"},
      {"list names a missing triangle", [](fixtures::HpcImage& m) { m.list[0] = 8; }, "names triangle 8"},
      {"list names a negative triangle", [](fixtures::HpcImage& m) { m.list[1] = -1; }, "names triangle -1"},
      {"triangle names a missing vertex",
       [](fixtures::HpcImage& m) { m.triangles[7][2] = static_cast<uint16_t>(m.vertices.size()); },
       "names vertex 21 of 21"},
      {"grid larger than the top level", [](fixtures::HpcImage& m) { m.depth = 3; }, "only 4 top nodes"},
      {"empty grid", [](fixtures::HpcImage& m) { m.width = 0; }, "grid of 0"},
  };
  for (const Case& c : cases) {
    fixtures::HpcImage bad = good;
    c.spoil(bad);
    const fixtures::Bytes b = fixtures::WriteHpc(bad);
    reason[0] = '\0';
    EXPECT_FALSE(Ground_Parse(b.data(), b.size(), nullptr, reason, sizeof reason)) << c.name;
    EXPECT_NE(std::string(reason).find(c.says), std::string::npos) << c.name << ": " << reason;
  }
  // A negative node count in the header.
  fixtures::Bytes negative = bytes;
  negative[13] = 0x80;
  EXPECT_FALSE(Ground_Parse(negative.data(), negative.size(), nullptr, reason, sizeof reason));
  EXPECT_NE(std::string(reason).find("negative"), std::string::npos) << reason;
  // A refused mesh leaves the stage without ground: every query returns the reference.
  ASSERT_TRUE(Stage_SetGroundMesh(bytes.data(), bytes.size(), "good.hpc"));
  EXPECT_FALSE(Stage_SetGroundMesh(negative.data(), negative.size(), "bad.hpc"));
  int16_t cache = 0, material = -1;
  FxVector normal{};
  const FxVector p{U(-80), 0, U(0)};
  EXPECT_EQ(Collide_GetGroundHeight(&p, &normal, &cache, &material, U(7)), U(7));
  EXPECT_EQ(cache, -1);
}

// The tool's output is a contract: five lines, raw integers. A level triangle's normal
// is the square-root table's unit length, 65531.
TEST(GroundTool, AnswersOneQueryAndRefusesDamagedFiles) {
  testsupport::TempDir dir;
  const fixtures::Bytes bytes = fixtures::BuildHpc(TestMesh());
  const std::string file = (dir.path() / "test.hpc").string();
  fixtures::WriteFile(file, bytes);
  const std::string tool = testsupport::BinPath("skarvold-ground");

  testsupport::RunResult r = testsupport::RunProgram(tool, {file, "10.4", "19687014r", "7.1"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out, "found 1\nheight 589824\nnormal 0 65531 0\nmaterial 63\ncache 4\n");
  // The cached lower layer is kept whatever the reference.
  r = testsupport::RunProgram(tool, {file, "10.4", "300.4", "7.1", "3"});
  EXPECT_EQ(r.out, "found 1\nheight 327680\nnormal 0 65531 0\nmaterial 62\ncache 3\n");
  r = testsupport::RunProgram(tool, {file, "-200", "0", "-1.5"});
  EXPECT_EQ(r.out, "found 0\nheight -98304\nnormal 0 0 0\nmaterial -1\ncache -1\n");

  fixtures::Bytes cut = bytes;
  cut.resize(bytes.size() - 3);
  const std::string damaged = (dir.path() / "cut.hpc").string();
  fixtures::WriteFile(damaged, cut);
  r = testsupport::RunProgram(tool, {damaged, "0", "0", "0"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("cut.hpc: triangle list of"), std::string::npos) << r.out;
  EXPECT_EQ(testsupport::RunProgram(tool, {file, "1.0x", "0", "0"}).exitCode, 2);
  EXPECT_EQ(testsupport::RunProgram(tool, {file, "0", "0"}).exitCode, 2);
  EXPECT_EQ(testsupport::RunProgram(tool, {(dir.path() / "none.hpc").string(), "0", "0", "0"}).exitCode, 1);
}

// The sample game folder's stage ground: gravel and grass in a chequer at height 0.
TEST(GroundSample, SampleStageGroundAndSurfaceList) {
  Math_BuildTables();
  const fixtures::Bytes bytes = fixtures::BuildHpc(fixtures::SampleStageGround());
  ASSERT_TRUE(Stage_SetGroundMesh(bytes.data(), bytes.size(), "stage01.hpc"));
  const FxVector gravel{U(10), 0, U(-10)}, grass{U(70), 0, U(-10)};
  FxVector normal{};
  int16_t cache = -1, surface = -1, material = -1;
  EXPECT_EQ(Collide_GetGroundSurface(&gravel, &normal, &cache, &surface, &material, U(50)), 0);
  EXPECT_EQ(surface, 5);
  EXPECT_NEAR(normal.y, 65536, 64);
  cache = -1;
  Collide_GetGroundSurface(&grass, &normal, &cache, &surface, &material, U(50));
  EXPECT_EQ(surface, 16);
  const fixtures::Bytes srf = fixtures::SampleStageSurfaces();
  ASSERT_EQ(srf.size(), 2u);
  EXPECT_EQ(Collide_GetSurfaceClass(srf[0]), 5);
  EXPECT_EQ(Collide_GetSurfaceClass(srf[1]), 16);
  Stage_SetGroundMesh(nullptr, 0, nullptr);

  // Found in a stage archive by the stage's name; a stage without it has no ground.
  fixtures::Bytes bfl = fixtures::BuildBfl({{"stage01.hpc", bytes}, {"stage01.srf", srf}});
  Archive archive{bfl.data(), static_cast<int32_t>(bfl.size()), 1};
  ASSERT_TRUE(Stage_LoadGround(&archive, "Stage01"));
  cache = -1;
  EXPECT_EQ(Collide_GetGroundSurface(&grass, &normal, &cache, &surface, &material, U(50)), 0);
  EXPECT_GE(cache, 0);
  EXPECT_FALSE(Stage_LoadGround(&archive, "stage02"));
  EXPECT_EQ(Ground_GetMesh(), nullptr);
}

// The sample game folder's stage archive carries the ground, and the tool reads it.
TEST(GroundSample, SampleFolderStageGroundThroughTheTool) {
  testsupport::TempDir dir;
  const std::string game = (dir.path() / "game").string(), out = (dir.path() / "out").string();
  testsupport::RunResult r = testsupport::RunProgram(testsupport::BinPath("skarvold-mkgamedir"), {game}, {}, 120);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  r = testsupport::RunProgram(testsupport::BinPath("skarvold-bfl"),
                              {"extract", game + "/Game/Tracks/Stage01.BFL", out});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  r = testsupport::RunProgram(testsupport::BinPath("skarvold-ground"), {out + "/stage01.hpc", "70", "-10", "5"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out.substr(0, 18), "found 1\nheight 0\nn") << r.out;
  EXPECT_NE(r.out.find("material 45\n"), std::string::npos) << r.out;
  EXPECT_EQ(fixtures::ReadFile(out + "/stage01.srf"), fixtures::SampleStageSurfaces());
}

}  // namespace
