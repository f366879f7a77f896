// The in-car view: the cockpit loaded from the sample folder's files, the gates that
// withhold it, the hand, the wipers by rain intensity, the dashboard textures and the
// camera placed at the driver's eye.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "car/car.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "core/weather.h"
#include "top/game.h"
#include "fixtures/car_files.h"
#include "fixtures/cockpit_files.h"
#include "host/gamefile.h"
#include "host/startup.h"
#include "render/camera_internal.h"
#include "render/cockpit_internal.h"
#include "render/imports.h"
#include "render/model_test_support.h"
#include "support/support.h"

namespace {

using fixtures::Bytes;
constexpr int32_t kOne = kFxOne;
constexpr uint32_t kChallengeBit = 1u << 24;

struct Script {
  Bytes info;
};
Script gsScript;

class CockpitTest : public rendertest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    fixtures::WriteSampleCars(dir_.path());
    fixtures::WriteSampleCockpits(dir_.path());
    Host_SetDataDir((dir_.path().string() + "/").c_str());
    GameFile_ClearDirectoryCache();
    savedImports_ = gsRenderImports;
    savedWeather_ = gaViewWeather[0];
    gaViewWeather[0] = ViewWeather{};  // the wipers' view: dry
    savedGameWord_ = gsGameInfo.gameWord;
    savedSessionWord_ = gsSessionSettings.word0;
    GameInfo_SetNetworkGame(0);
    GameInfo_SetTextureDetail(1);
    gsSessionSettings.word0 &= ~kChallengeBit;
    Session_SetLocalRacerCount(2);
    Session_ResetTurnPlayer();
    gsScript = Script{};
    gsScript.info = fixtures::BuildCarInfo(fixtures::SampleCarInfo(fixtures::SampleCars()[0]));
    for (int view = 0; view < 2; ++view) InCar_SetFileStem(view, "Game\\Cars\\Foc");
    ASSERT_TRUE(Car_AllocateAll(2));
    // What the car hands the renderer of each car: here both carry the sample's file.
    FxMatrix identity;
    Math_SetIdentity(&identity);
    for (int i = 0; i < 2; ++i) {
      RenderCar& car = gsRenderCars.cars[i];
      car.mountOffsets = CarInfo_GetSection(gsScript.info.data(), 4);
      car.cockpitParams = CarInfo_GetSection(gsScript.info.data(), 5);
      car.flags |= kRenderCarMatrices;
      std::memcpy(car.frameMatrix, identity.m, sizeof identity.m);
      std::memcpy(car.drawnBodyMatrix, identity.m, sizeof identity.m);
      car.secondaryNode = Scene_NewNode(nullptr);
      ASSERT_NE(car.secondaryNode, nullptr);
      for (int r = 0; r < 3; ++r) car.orientation[r][r] = kOne;
    }
    InCar_ResetViews();
  }
  void TearDown() override {
    Cleanup_Unwind(depth_);  // the camera's and the cockpit's, while their nodes live
    InCar_Release();
    Car_ReleaseAll();
    for (int view = 0; view < 2; ++view) InCar_SetFileStem(view, nullptr);
    gsRenderImports = savedImports_;
    gaViewWeather[0] = savedWeather_;
    gsGameInfo.gameWord = savedGameWord_;
    gsSessionSettings.word0 = savedSessionWord_;
    Session_SetLocalRacerCount(0);
    Host_SetDataDir(nullptr);
    GameFile_ClearDirectoryCache();
    ModelTest::TearDown();
  }
  static fixtures::Point LocalTranslation(const SceneNode* n) {
    return {n->localMatrix[12], n->localMatrix[13], n->localMatrix[14]};
  }
  // Alpha of each texel of a loaded texture, rows from the top.
  static std::vector<uint8_t> Alphas(const TextureSurface* t) {
    std::vector<uint8_t> out;
    for (uint32_t texel : rendertest::Texels(t->texture)) out.push_back(static_cast<uint8_t>(texel >> 24));
    return out;
  }

  testsupport::TempDir dir_;
  RenderImports savedImports_{};
  ViewWeather savedWeather_{};
  uint32_t savedGameWord_ = 0, savedSessionWord_ = 0;
};

TEST_F(CockpitTest, LoadsFromTheGeneratedContainerIntoTheCarsTree) {
  InCar_LoadCockpit(0, 0);
  InCar_LoadCockpit(1, 0);  // the view's second slot finds it loaded
  ASSERT_TRUE(InCar_HasCockpit(0));
  EXPECT_FALSE(InCar_HasCockpit(1));
  EXPECT_EQ(Cam_IsModeAvailable(0, 3), 1);
  const CockpitView& v = gaCockpitViews[0];
  SceneNode* secondary = gsRenderCars.cars[0].secondaryNode;
  EXPECT_EQ(v.cockpitRoot->parent, secondary);
  EXPECT_EQ(v.eyeNode->parent, secondary);
  EXPECT_EQ(v.handNode->parent, v.cockpitRoot);
  EXPECT_EQ(v.handPivot->id, 28);
  EXPECT_EQ(v.handPivot->type, kSceneNodeGroup);
  const struct {
    SceneNode* node;
    int id;
  } nodes[] = {{v.wheelNode, 27}, {v.handNode, 28}, {v.leverNode, 26}, {v.wiperNode1, 22}, {v.wiperNode2, 23}};
  for (const auto& n : nodes) {
    ASSERT_NE(n.node, nullptr) << n.id;
    EXPECT_EQ(n.node->id, n.id);
  }

  // The writer's own reading of its files gives the expected places and parameters.
  const auto places = fixtures::ReadModelNodePlaces(
      fixtures::ReadFile(dir_.path() / "Game" / "Cars" / fixtures::CockpitModelName(fixtures::SampleCars()[0], 'C')));
  ASSERT_TRUE(places.has_value());
  const fixtures::CarInfoDesc info = fixtures::SampleCarInfo(fixtures::SampleCars()[0]);
  const fixtures::Point wheel = places->at(27);
  const fixtures::Point eye = {wheel[0] + info.eyeOffset[0], wheel[1] + info.eyeOffset[1], wheel[2] + info.eyeOffset[2]};
  EXPECT_EQ(LocalTranslation(v.eyeNode), eye);
  EXPECT_EQ(LocalTranslation(v.handPivot), places->at(28));
  EXPECT_EQ(v.params.wiper1Limit, info.wiper1Limit);
  EXPECT_EQ(v.params.wiper2Limit, info.wiper2Limit);
  EXPECT_EQ(v.params.wheelAngles[2], info.wheelAngles[2]);
  EXPECT_EQ(v.params.wiper2Angles[2], info.wiper2Angles[2]);
  EXPECT_EQ(v.params.headAngle, info.headAngle);

  ASSERT_NE(v.revTexture, nullptr);
  ASSERT_NE(v.digitTexture, nullptr);
  EXPECT_EQ(v.revTexture->kind, 2);
  EXPECT_EQ(v.revTexture->width, fixtures::kRevStripSize[0]);
  EXPECT_EQ(v.digitTexture->width, fixtures::kDigitSize[0]);

  EXPECT_EQ(InCar_Release(), 1);
  EXPECT_FALSE(InCar_HasCockpit(0));
  EXPECT_EQ(secondary->firstChild, nullptr);
}

TEST_F(CockpitTest, GatesWithholdTheCockpit) {
  struct Case {
    const char* name;
    int network, challenge, view;
    const char* prefix;
    bool corrupt;
    bool expected;
  } cases[] = {
      {"view 1 of a local game", 0, 0, 1, "Game\\Cars\\Foc", false, true},
      {"view 1 of a network game", 1, 0, 1, "Game\\Cars\\Foc", false, false},
      {"view 0 of a network game", 1, 0, 0, "Game\\Cars\\Foc", false, true},
      {"challenge mode", 0, 1, 0, "Game\\Cars\\Foc", false, false},
      {"no cockpit files", 0, 0, 0, "Game\\Cars\\None", false, false},
      {"a refused model", 0, 0, 0, "Game\\Cars\\Bad", true, false},
  };
  fixtures::WriteFile(dir_.path() / "Game" / "Cars" / "BadC5.c3d", fixtures::FromString("PP_F but cut short"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InCar_Release();
    InCar_ResetViews();
    GameInfo_SetNetworkGame(c.network);
    gsSessionSettings.word0 = c.challenge ? savedSessionWord_ | kChallengeBit : savedSessionWord_ & ~kChallengeBit;
    InCar_SetFileStem(c.view, c.prefix);
    testsupport::LogCapture log;
    InCar_LoadCockpit(c.view * 2, c.view);
    EXPECT_EQ(InCar_HasCockpit(c.view) != 0, c.expected);
    EXPECT_EQ(Cam_IsModeAvailable(c.view, 3) != 0, c.expected);
    if (c.corrupt) {
      EXPECT_NE(log.Text().find("cockpit: "), std::string::npos) << log.Text();
    }
  }
}

TEST_F(CockpitTest, TheHandReachesForTheLeverAndComesBack) {
  CockpitView v = gaCockpitViews[0];
  auto seventh = [](int n) { return n * kOne / 7; };
  struct Step {
    int gear, handbrake;
    int32_t reach;
    int state;
  };
  // Up a gear: one step to notice, eight reaching, four at the lever, eight returning.
  std::vector<Step> steps = {{1, 0, 0, 2}};
  for (int i = 0; i < 8; ++i) steps.push_back({1, 0, seventh(i), i < 7 ? 2 : 3});
  for (int i = 0; i < 4; ++i) steps.push_back({1, 0, kOne, i < 3 ? 3 : 4});
  for (int i = 0; i < 8; ++i) steps.push_back({1, 0, i < 7 ? kOne - seventh(i) : 0, i < 7 ? 4 : 1});
  steps.push_back({1, 0, 0, 1});
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(InCar_StepHand(&v, steps[i].gear, steps[i].handbrake), steps[i].reach);
    EXPECT_EQ(v.handState, steps[i].state);
  }

  // A change while returning sends the hand back out from where it is.
  v = gaCockpitViews[0];
  v.handState = 4;
  v.handCounter = 3;
  v.handGear = 2;
  EXPECT_EQ(InCar_StepHand(&v, 3, 0), seventh(4));
  EXPECT_EQ(v.handState, 2);
  EXPECT_EQ(InCar_StepHand(&v, 3, 0), seventh(4));
  EXPECT_EQ(InCar_StepHand(&v, 3, 0), seventh(5));

  // Holding the handbrake keeps the hand at the lever.
  v = gaCockpitViews[0];
  for (int i = 0; i < 9; ++i) InCar_StepHand(&v, 0, 1);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(InCar_StepHand(&v, 0, 1), kOne) << i;
  EXPECT_EQ(v.handState, 3);
}

TEST_F(CockpitTest, WipersFollowTheRainIntensity) {
  InCar_LoadCockpit(0, 0);
  ASSERT_TRUE(InCar_HasCockpit(0));
  CockpitView& v = gaCockpitViews[0];
  const int16_t limit = v.params.wiper1Limit;
  ASSERT_GT(limit, 0);
  struct Phase {
    int kind;
    int32_t intensity;
    int state;
    int minStep, maxStep;
  } phases[] = {
      {1, 6553, 0, 0, 0},          // a drizzle leaves them off
      {1, 19661, 2, 45, 55},       // 0.3 starts them slow
      {1, 39322, 3, 91, 101},      // 0.6 makes them fast
      {1, 19661, 2, 45, 55},       // back at 0.3, slow again
      {1, 3277, 1, 45, 55},        // 0.05: the last sweep
  };
  for (const Phase& p : phases) {
    SCOPED_TRACE(p.intensity);
    gaViewWeather[0].kind = p.kind;
    gaViewWeather[0].intensity = p.intensity;
    InCar_StepWipers(&v, 0);
    EXPECT_EQ(v.wiperState, p.state);
    if (p.state != 0) {
      EXPECT_GE(v.wiperStep, p.minStep);
      EXPECT_LE(v.wiperStep, p.maxStep);
    }
  }
  // The last sweep reaches the limit, comes back and stops at rest.
  int16_t highest = 0;
  int steps = 0;
  while (v.wiperState != 0 && steps < 200) {
    InCar_StepWipers(&v, 0);
    ASSERT_GE(v.wiperAngle, 0);
    ASSERT_LE(v.wiperAngle, limit);
    highest = v.wiperAngle > highest ? v.wiperAngle : highest;
    ++steps;
  }
  EXPECT_EQ(v.wiperState, 0);
  EXPECT_EQ(v.wiperAngle, 0);
  EXPECT_EQ(highest, limit);
  EXPECT_EQ(v.wiperOutward, 1);

  // Rain gone: off at once, mid-sweep.
  gaViewWeather[0].intensity = 19661;
  for (int i = 0; i < 3; ++i) InCar_StepWipers(&v, 0);
  ASSERT_GT(v.wiperAngle, 0);
  gaViewWeather[0].kind = 2;
  InCar_StepWipers(&v, 0);
  EXPECT_EQ(v.wiperState, 0);
  const int16_t parked = v.wiperAngle;
  InCar_StepWipers(&v, 0);
  EXPECT_EQ(v.wiperAngle, parked);

  // A car without a sweep limit keeps its second wiper still.
  v.params.wiper1Limit = 0;
  gaViewWeather[0].kind = 1;
  gaViewWeather[0].intensity = 39322;
  for (int i = 0; i < 4; ++i) InCar_StepWipers(&v, 0);
  EXPECT_EQ(v.wiperAngle, 0);
}

TEST_F(CockpitTest, MirroredCarsTurnTheirWipersTheOtherWay) {
  InCar_LoadCockpit(0, 0);
  ASSERT_TRUE(InCar_HasCockpit(0));
  CockpitView& v = gaCockpitViews[0];
  gaViewWeather[0].kind = 1;
  gaViewWeather[0].intensity = 39322;
  InCar_StepWipers(&v, 0);
  std::vector<int32_t> plain(v.wiperNode1->localMatrix, v.wiperNode1->localMatrix + 16);
  v.mirrored = 1;
  v.wiperAngle = static_cast<int16_t>(v.wiperAngle - v.wiperStep);  // the same angle again
  InCar_StepWipers(&v, 0);
  std::vector<int32_t> mirrored(v.wiperNode1->localMatrix, v.wiperNode1->localMatrix + 16);
  EXPECT_NE(plain, mirrored);
  // Turned by minus the angle: row 1 (the turning axis) and the translation stay.
  for (int i : {4, 5, 6, 12, 13, 14}) EXPECT_NEAR(plain[i], mirrored[i], 2) << i;
}

TEST_F(CockpitTest, RevLightsAndGearDigitRewriteTheirTextures) {
  InCar_LoadCockpit(0, 0);
  ASSERT_TRUE(InCar_HasCockpit(0));
  CockpitView& v = gaCockpitViews[0];
  const int w = fixtures::kRevStripSize[0];
  // Light i's texel in the middle row; light 0's key always shows lit.
  auto lightAlpha = [&](int i) { return Alphas(v.revTexture)[static_cast<size_t>(4 * w + 4 * i + 1)]; };
  struct RevCase {
    int32_t fraction;
    int lit;  // lights 1.. lit-1 on, the rest off (the last is always 108)
  } revs[] = {{0, 1}, {kOne / 2, 5}, {55706, 9} /* 0.85: 9.35 */, {kOne, 11}};
  for (const RevCase& r : revs) {
    SCOPED_TRACE(r.fraction);
    InCar_SetRevFraction(0, r.fraction);
    InCar_StepDashboard(&v, 0, 1);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(lightAlpha(i), i == 0 || i < r.lit ? 255 : 0) << i;
    EXPECT_EQ(lightAlpha(11), 108);
  }

  // Unchanged levels leave the texture alone; a reset cache rewrites it from the saved copy.
  GfxTexture* t = v.revTexture->texture;
  const uint32_t saved = rendertest::Texels(t)[0];
  std::memcpy(t->levels[0][0].data(), "\x01\x02\x03\x04", 4);
  InCar_StepDashboard(&v, 0, 1);
  EXPECT_NE(rendertest::Texels(t)[0], saved);
  InCar_ResetGaugeCache();
  InCar_StepDashboard(&v, 0, 1);
  EXPECT_EQ(rendertest::Texels(t)[0], saved);

  // The digit: each gear value's figure as it should be read on the dashboard (7 is
  // reverse, a small r; anything else a dash), drawn on three rows of three cells:
  // "_" in the middle column of row 0, 1 and 2 are the top, middle and bottom strokes,
  // "|" in the outer columns of rows 1 and 2 the upper and lower sides.
  const struct {
    int gear;
    const char* figure[3];
  } digits[] = {
      {0, {" _ ", "| |", "|_|"}},  {1, {"   ", "  |", "  |"}},  {2, {" _ ", " _|", "|_ "}},
      {3, {" _ ", " _|", " _|"}},  {4, {"   ", "|_|", "  |"}},  {5, {" _ ", "|_ ", " _|"}},
      {6, {" _ ", "|_ ", "|_|"}},  {7, {"   ", " _ ", "|  "}},  {8, {" _ ", "|_|", "|_|"}},
      {9, {" _ ", "|_|", "  |"}},  {-1, {"   ", " _ ", "   "}}, {12, {"   ", " _ ", "   "}},
  };
  // Where the sample texture draws each stroke, by its segment number.
  struct Stroke {
    int row, column;
  };
  constexpr Stroke kStrokeOfSegment[7] = {{1, 1} /* middle */,     {0, 1} /* top */,
                                          {1, 2} /* upper right */, {2, 2} /* lower right */,
                                          {2, 1} /* bottom */,      {2, 0} /* lower left */,
                                          {1, 0} /* upper left */};
  for (const auto& d : digits) {
    SCOPED_TRACE(d.gear);
    InCar_StepDashboard(&v, 0, d.gear);
    const std::vector<uint8_t> alpha = Alphas(v.digitTexture);
    for (int y = 0; y < fixtures::kDigitSize[1]; ++y) {
      for (int x = 0; x < fixtures::kDigitSize[0]; ++x) {
        const int s = fixtures::DigitSegmentAt(x, y);
        const bool lit = s >= 0 && d.figure[kStrokeOfSegment[s].row][kStrokeOfSegment[s].column] != ' ';
        const uint8_t want = s < 0 ? fixtures::kDashBackgroundAlpha : lit ? 255 : 0;
        ASSERT_EQ(alpha[static_cast<size_t>(y * fixtures::kDigitSize[0] + x)], want) << x << "," << y;
      }
    }
  }
}

TEST_F(CockpitTest, ModeThreeSeesFromTheDriversEyeAndHidesTheBody) {
  Trackside_Load(nullptr, 0, nullptr);
  Cam_Init();
  ASSERT_TRUE(InCar_HasCockpit(0));
  ASSERT_TRUE(InCar_HasCockpit(1));
  Game_SetCockpitView(0);
  Cam_SetMode(0, 3, 0xffff, 0, 1);
  EXPECT_EQ(Cam_GetMode(0), 3);
  EXPECT_EQ(Game_IsCockpitView(), 1);
  Cam_UpdateView(0);
  const int32_t* m = Cam_GetCurrentMatrix(0);
  ASSERT_NE(m, nullptr);
  // At rest, at the eye plus the camera's lift of 0.2, looking forward and a little down.
  const FxVector eye{gaCockpitViews[0].restEye.x, gaCockpitViews[0].restEye.y + 13107, gaCockpitViews[0].restEye.z};
  EXPECT_NEAR(m[12], eye.x, 8);
  EXPECT_NEAR(m[13], eye.y, 8);
  EXPECT_NEAR(m[14], eye.z, 8);
  EXPECT_GT(m[8], 64000);  // cos 9.9 degrees: 0.985
  EXPECT_LT(m[9], -10000);  // sin 9.9 degrees: 0.17, downwards
  EXPECT_NEAR(m[10], 0, 8);
  Cam_SetMode(0, 4, 0xffff, 0, 0);
  EXPECT_EQ(Game_IsCockpitView(), 0);
}

}  // namespace
