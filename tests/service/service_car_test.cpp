// The service car's body: dents pressed into its parts, the carried damage read from a
// player row (with the faults a damaged row may hold), tyres and the eased turn.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "gfx/device/device.h"
#include "host/util.h"
#include "render/render.h"
#include "service/service_internal.h"

namespace {

constexpr int kAllowAll = 0xFFFFFF;   // vertex colour: the widest push limits (+127 each)
constexpr int kAllowDown = 0x010101;  // the widest the other way (-127 each)

// One player's part table of one mesh part (node id 5), its vertices given in floats.
class ServiceCarBody : public ::testing::Test {
 protected:
  void SetUp() override {
    Math_BuildTables();
    gaServiceCarParts[0] = ServiceCarParts{};
    gaServiceCarGeometry[0] = ServiceCarGeometry{};
    gsServiceDent = ServiceDent{};
  }
  void TearDown() override {
    for (ServiceCarVertex*& c : gaServiceCarParts[0].copies) Util_Free(c);
    gaServiceCarParts[0] = ServiceCarParts{};
  }

  void Build(const std::vector<std::array<float, 3>>& points, uint32_t colour = kAllowAll) {
    vertices_.assign(points.size(), MeshVertex{});
    for (size_t i = 0; i < points.size(); ++i) {
      for (int a = 0; a < 3; ++a) vertices_[i].position[a] = points[i][a];
      vertices_[i].normal[1] = 1.0f;
      vertices_[i].diffuse = colour;
    }
    mesh_ = Mesh{};
    mesh_.vertices = vertices_.data();
    mesh_.vertexCount = static_cast<int32_t>(vertices_.size());
    mesh_.vertexBuffer = -1;
    Scene_InitNode(&node_);
    node_.id = 5;
    node_.type = kSceneNodeMesh;
    node_.payload = &mesh_;
    ServiceCarParts& parts = gaServiceCarParts[0];
    ServiceCar_MeasurePart(0, &node_);
    ServiceCar_CopyVertices(0);
    parts.present[0] = 1;
    parts.built = 1;
  }
  int32_t Y(int i) const { return static_cast<int32_t>(vertices_[i].position[1] * 65536.0f); }

  std::vector<MeshVertex> vertices_;
  Mesh mesh_{};
  SceneNode node_{};
};

// A dent pointing up (+y) at the origin; every hull point in its plane so that it stays.
void DentUp(uint8_t depth) {
  uint8_t d[13] = {};
  d[0] = depth;
  d[4] = 127;
  ServiceCar_ReadDent(d);
}

TEST_F(ServiceCarBody, PressDentMovesVerticesAsWorkedByHand) {
  // Worked by hand for a dent of depth byte 20 (depth 5140: radii 1798, 3083, 3597) and
  // direction (0, 65532, 0), the point at the origin on the hull:
  // - (0, 0.01, 0): y 655, dist -655, m 6 <= 49: core, k = 1798 - (6 << 16) / 1798 = 1580,
  //   wanted against the direction: 655 - 1579; whole steps of 64 only: -24 x 64 = -1536.
  // - (0, 0.2, 0): m 2621 > (1798 + 3083)^2 = 363: left alone.
  struct Row {
    const char* name;
    float y;
    int32_t expectedY;
  };
  const Row rows[] = {{"core", 0.01f, 655 - 1536}, {"outside", 0.2f, 13107}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SetUp();
    Build({{0, r.y, 0}}, kAllowDown);
    DentUp(20);
    ServiceCar_ApplyDent(0);
    EXPECT_EQ(gsServiceDent.radii[0], 1798);
    EXPECT_EQ(gsServiceDent.radii[1], 3083);
    EXPECT_EQ(gsServiceDent.radii[2], 3597);
    EXPECT_EQ(Y(0), r.expectedY);
    EXPECT_FLOAT_EQ(vertices_[0].position[0], 0.0f);
    TearDown();
  }
}

TEST_F(ServiceCarBody, ACoreMoveIsHeldByTheVertexLimits) {
  // Depth byte 255: radii 22937, 39321; (0, 0.1, 0) is y 6554, m 655 <= 8027, k 21066,
  // wanted 6554 - 21064 = -14510. The colour byte 0x40 allows 64 steps of 64 down; 0xC0
  // allows 64 up and so nothing down.
  struct Case {
    uint32_t colour;
    int32_t move;
  } cases[] = {{0x404040, -4096}, {0xC0C0C0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    SetUp();
    Build({{0, 0.1f, 0}}, c.colour);
    DentUp(255);
    ServiceCar_ApplyDent(0);
    EXPECT_EQ(Y(0), 6554 + c.move);
    // The second triple gains three times the move.
    EXPECT_FLOAT_EQ(vertices_[0].normal[1], 1.0f + 3.0f * static_cast<float>(c.move) / 65536);
    TearDown();
  }
}

TEST_F(ServiceCarBody, TheRippleRingPushesAlongThePushDirection) {
  // (0, 0.04, 0): y 2621, m 104, between the core (49) and the ring's edge (363).
  Build({{0, 0.04f, 0}});
  DentUp(20);
  ServiceCar_ApplyDent(0);
  // h = 0 gives w = -1.0; 0.2 R3 = 719; u = w x 719 x (d - 1798) / 3083. The push of a
  // full-white vertex is the unit of (-1, -1, -1) >> 9 = -74 per axis; the move is kept
  // in whole steps of 64.
  const auto d = static_cast<int32_t>(Math_TableSqrt(104));
  const int32_t wr = -719;
  const int64_t prod = (static_cast<int64_t>(wr) * (d - 1798)) >> 16;
  const auto u = static_cast<int32_t>((prod << 16) / 3083);
  const auto step = static_cast<int32_t>((static_cast<int64_t>(-74) * u) >> 7) / 64 * 64;
  EXPECT_EQ(gaServiceCarParts[0].copies[0]->push[0], -74);
  EXPECT_EQ(step, 64);
  EXPECT_EQ(Y(0), 2621 + step);
  EXPECT_EQ(static_cast<int32_t>(vertices_[0].position[0] * 65536.0f), step);
}

// Limits (+2, -2, 0) steps from colour 0x827E80: a move is kept in whole steps of 64 the
// way its limit points and at most that far; the mesh gets the kept position.
TEST_F(ServiceCarBody, AVertexPushKeepsWholeStepsTowardsItsLimit) {
  Build({{0, 0, 0}}, 0x827E80);
  struct Case {
    int32_t move[3], kept[3];
  } cases[] = {
      {{200, 200, 200}, {128, 0, 0}},
      {{-63, -130, 5000}, {0, -128, 0}},
      {{63, -64, -64}, {0, -64, 0}},
      {{100000, -100000, 0}, {128, -128, 0}},
  };
  for (const Case& c : cases) {
    int32_t position[3] = {c.move[0], c.move[1], c.move[2]};
    Damage_ApplyVertexPush(position, 0, 0, &gaServiceCarParts[0]);
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(position[a], c.kept[a]) << "axis " << a << " of move " << c.move[a];
      EXPECT_FLOAT_EQ(vertices_[0].position[a], static_cast<float>(c.kept[a]) / 65536) << "axis " << a;
    }
  }
  // A slot or vertex outside the table is left alone.
  int32_t position[3] = {640, 640, 640};
  Damage_ApplyVertexPush(position, 1, 0, &gaServiceCarParts[0]);
  Damage_ApplyVertexPush(position, 0, 1, &gaServiceCarParts[0]);
  Damage_ApplyVertexPush(position, -1, 0, &gaServiceCarParts[0]);
  EXPECT_EQ(position[0], 640);
}

// A wider dent (kind 2, depth byte 20: every radius 5140 / 2 = 2570) presses in from
// outside: pointing along its point it is turned round first. Either way the point moves
// 2570 along the direction the dent presses, and the vertex there moves 2570 further,
// kept as 40 whole steps (2560).
TEST_F(ServiceCarBody, AWiderDentPressesInFromOutside) {
  struct Case {
    const char* name;
    int8_t pointY;  // x 5160
    uint32_t colour;
    int32_t vertexY, expectedY, farY;
  } cases[] = {
      // 51600, direction up: turned down, the point at 51600 - 2570 = 49030.
      {"turned round", 10, kAllowDown, 49030, 49030 - 2560, 32768},
      // -51600, direction up already presses in: the point at -51600 + 2569 = -49031.
      {"as given", -10, kAllowAll, -49031, -49031 + 2560, -32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Build({{0, static_cast<float>(c.vertexY) / 65536, 0}, {0, static_cast<float>(c.farY) / 65536, 0}}, c.colour);
    uint8_t d[13] = {};
    d[0] = 20;
    d[1] = 2;
    d[4] = 127;
    d[10] = static_cast<uint8_t>(c.pointY);
    ServiceCar_ReadDent(d);
    ServiceCar_ApplyDent(0);
    EXPECT_EQ(gsServiceDent.radii[0], 2570);
    EXPECT_EQ(gsServiceDent.coreRadius, 16384);
    EXPECT_EQ(Y(0), c.expectedY);
    EXPECT_EQ(Y(1), c.farY) << "outside the ring";
    TearDown();
  }
}

TEST_F(ServiceCarBody, TheDentPointMovesOntoTheHull) {
  // Hull points at y -0.5 and 0.25 lie on both sides of the plane y = 0: it moves back
  // along the direction to the farthest below, y -0.5 (x 65532 / 65536 of it).
  for (FxVector& h : gaServiceCarGeometry[0].hull) h = {0, 16384, 0};
  gaServiceCarGeometry[0].hull[3] = {0, -32768, 0};
  // A vertex at y -0.5 is in the moved dent's core; one at the old point is not.
  Build({{0, -0.5f, 0}, {0, 0.0f, 0}});
  DentUp(20);
  ServiceCar_ApplyDent(0);
  EXPECT_NE(Y(0), -32768);
  EXPECT_EQ(Y(1), 0);
}

TEST_F(ServiceCarBody, ADamagedDentChainEnds) {
  Build({{0, 0.01f, 0}});
  struct Case {
    const char* name;
    uint8_t first;
    uint8_t next0, next1;
  };
  // A loop of two dents, a dent naming itself, an index past the twenty dents.
  const Case cases[] = {{"loop", 0, 1, 0}, {"self", 0, 0, 255}, {"past the list", 25, 255, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> row(kPlayerRowSize, 0);
    row[kRowDentCount] = 2;
    row[kRowFirstDent] = c.first;
    for (int i = 0; i < 2; ++i) {
      uint8_t* d = row.data() + i * kServiceDentBytes;
      d[0] = 20;
      d[4] = 127;
      d[12] = i == 0 ? c.next0 : c.next1;
    }
    ServiceCar_ShowDamageFrom(0, row.data());  // returns: no endless loop
    EXPECT_EQ(gaServiceCarParts[0].present[0], 1);
  }
}

TEST_F(ServiceCarBody, ADentOfNoDepthMovesNothing) {
  Build({{0, 0.0f, 0}, {0, 0.01f, 0}});
  for (uint8_t kind : {0, 1, 2}) {
    SCOPED_TRACE(kind);
    uint8_t d[13] = {};
    d[1] = kind;
    d[4] = 127;
    ServiceCar_ReadDent(d);
    ServiceCar_ApplyDent(0);
    EXPECT_EQ(Y(0), 0);
    EXPECT_EQ(Y(1), 655);
  }
}

TEST_F(ServiceCarBody, PartNodesOutsideTheTableAreLeftOut) {
  Build({{0, 0, 0}});
  for (uint8_t id : {0, 4, 20, 200}) {
    SCOPED_TRACE(static_cast<int>(id));
    SceneNode stray{};
    Scene_InitNode(&stray);
    stray.id = id;
    stray.type = kSceneNodeMesh;
    stray.payload = &mesh_;
    ServiceCar_MeasurePart(0, &stray);
    EXPECT_EQ(gaServiceCarParts[0].count, 1);
    for (int s = 1; s < kServiceParts; ++s) EXPECT_EQ(gaServiceCarParts[0].nodes[s], nullptr);
  }
}

TEST_F(ServiceCarBody, DetachedFlagsHideSlotsFourToSeven) {
  Build({{0, 0, 0}});
  ServiceCarParts& parts = gaServiceCarParts[0];
  parts.count = 8;
  for (int s = 0; s < 8; ++s) parts.present[s] = 1;
  std::vector<uint8_t> row(kPlayerRowSize, 0);
  const int32_t flags[4] = {1, 0, 7, -1};
  std::memcpy(row.data() + kRowDetached, flags, sizeof flags);
  ServiceCar_ShowDamageFrom(0, row.data());
  const int expected[8] = {1, 1, 1, 1, 0, 1, 0, 0};
  for (int s = 0; s < 8; ++s) EXPECT_EQ(parts.present[s], expected[s]) << "slot " << s;
  ServiceCar_ResetBody(0);
  for (int s = 0; s < 8; ++s) EXPECT_EQ(parts.present[s], 1) << "slot " << s;
  parts.count = 1;
}

TEST_F(ServiceCarBody, WornCornersSagByTheirShares) {
  Build({{0, 0, 0}});
  std::vector<uint8_t> row(kPlayerRowSize, 0);
  for (int k = 0; k < 4; ++k) row[kRowPanels + 6 + k] = 255;  // 65536 each
  ServiceCar_ShowDamageFrom(0, row.data());
  const int32_t expected[4] = {-13107, -13107, 6553, -6554};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(gaServiceCarParts[0].suspension[k], expected[k]) << "corner " << k;
}

// ---- Tyres ----

class ServiceTyres : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gsGameInfo;
    car_ = ServiceCarModel{};
    for (int w = 0; w < 4; ++w) {
      Scene_InitNode(&wheels_[w]);
      wheels_[w].type = kSceneNodeMesh;
      wheels_[w].payload = &main_[w];
      car_.wheels[w] = &wheels_[w];
      car_.mainWheels[w] = &main_[w];
      car_.lWheels[w] = &l_[w];
      car_.sWheels[w] = &s_[w];
    }
    gaServiceCars[0] = car_;
    gaServiceAppliedTyres[0] = -1;
  }
  void TearDown() override {
    gaServiceCars[0] = ServiceCarModel{};
    gsGameInfo = saved_;
  }
  GameInfo saved_{};
  ServiceCarModel car_{};
  SceneNode wheels_[4]{};
  Mesh main_[4]{}, l_[4]{}, s_[4]{};
};

TEST_F(ServiceTyres, HighDetailSwapsTheWheelMeshes) {
  GameInfo_SetTextureDetail(0);
  for (int tyre : {6, 1, 0, 3}) {
    for (int cls : {0, 8}) {
      SCOPED_TRACE(testing::Message() << "tyre " << tyre << " class " << cls);
      gaServiceCars[0].carClass = cls;
      gaServiceAppliedTyres[0] = -1;
      gaServiceSetups.working[0][0] = static_cast<uint8_t>(tyre);
      ServiceCar_ApplyTyres(0);
      Mesh* expected = &main_[2];
      if (cls == 0 && tyre == 6) expected = &s_[2];
      if (cls == 0 && tyre <= 1) expected = &l_[2];
      EXPECT_EQ(wheels_[2].payload, expected);
    }
  }
}

TEST_F(ServiceTyres, LowDetailFlipsTheTextureLetter) {
  GameInfo_SetTextureDetail(1);
  MeshFace face{};
  for (int32_t& s : face.textureSlots) s = -1;
  constexpr int kSlot = kDeviceTextureSlots - 1;
  face.textureSlots[0] = kSlot;
  main_[0].faces = &face;
  main_[0].faceCount = 1;
  TextureSurface* savedSlot = gpDeviceResources->textureSlots[kSlot];
  TextureSurface texture{};
  gpDeviceResources->textureSlots[kSlot] = &texture;
  struct Row {
    const char* name;
    int tyre;
    const char* before;
    const char* after;
  };
  const Row rows[] = {
      {"narrow", 6, "CARS\\WHEELL1234.tga", "CARS\\WHEELN1234.tga"},  // the letter sits 9 from the end
      {"wide", 0, "CARS\\WHEELN1234.tga", "CARS\\WHEELL1234.tga"},
      {"shortest", 6, "L1234.tga", "N1234.tga"},
      {"short name", 6, "1234.tga", "1234.tga"},  // shorter than 9: nothing to look at
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::snprintf(texture.name, sizeof texture.name, "%s", r.before);
    gaServiceAppliedTyres[0] = -1;
    gaServiceSetups.working[0][0] = static_cast<uint8_t>(r.tyre);
    ServiceCar_ApplyTyres(0);
    EXPECT_STREQ(texture.name, r.after);
  }
  gpDeviceResources->textureSlots[kSlot] = savedSlot;
  main_[0].faces = nullptr;
}

// ---- The eased turn ----

TEST(ServiceTurn, ReachesItsTargetAtExactlyTwentyHundredths) {
  ServiceCarTurn& t = gaServiceCarTurns[0];
  t = ServiceCarTurn{};
  const int16_t wrapFrom[3] = {0, 4000, 0}, wrapTo[3] = {0, 96, 0};
  ServiceCar_TurnTo(0, wrapFrom, 1);
  ServiceCar_TurnTo(0, wrapTo, 0);
  EXPECT_EQ(t.delta[1], 192) << "4000 to 96 goes the short way round";
  const int16_t from[3] = {0, 100, 100};
  ServiceCar_TurnTo(0, from, 1);
  const int16_t to[3] = {-1024, 292, 100};
  ServiceCar_TurnTo(0, to, 0);
  const int32_t start = t.turnStart;
  struct Row {
    int32_t elapsed;
    int16_t x, y;
  };
  // e = (elapsed x 100 / 20)^2 / 100: 10 gives 25, 20 gives 100.
  const Row rows[] = {{0, 0, 100}, {10, -256, 148}, {20, -1024, 292}, {21, -1024, 292}, {40, -1024, 292}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.elapsed);
    ServiceCar_EaseTurn(0, start + r.elapsed);
    EXPECT_EQ(t.current[0], r.x);
    EXPECT_EQ(t.current[1], r.y);
    EXPECT_EQ(t.current[2], 100);
  }
}

}  // namespace
