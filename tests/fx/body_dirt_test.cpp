// Mud on the player's car: the regions' rates and caps by area, which splats the queue
// takes, the stamps painted into one quarter of the body-dirt texture, the clean texture
// after a reset, and the per-player dirt levels.
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "car/car.h"
#include "car/imports.h"
#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/session.h"
#include "fixtures/fixtures.h"
#include "fixtures/texture_files.h"
#include "fx/fx.h"
#include "host/archive.h"
#include "host/util.h"
#include "gfx/gfx_internal.h"
#include "render/render_test_support.h"
#include "support/pictures.h"
#include "support/support.h"

namespace {

constexpr uint32_t kClean = 0xFF808080u;
// The clean grey with the mud (47, 39, 20) over it at alpha 192, rounded per channel.
constexpr uint32_t kMuddy = 0xFF433D2Fu;
// The small stamps as the rows across (i) of four cells down (j).
constexpr const char* kSmallMasks[4][4] = {{"1100", "1100", "0000", "0000"},
                                           {"1100", "0101", "0000", "0010"},
                                           {"0110", "1110", "1110", "0110"},
                                           {"1001", "1010", "0000", "1000"}};

class BodyDirtTest : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Fx_ForgetDirtTextures();
    GameInfo_SetTextureDetail(1);
    kept_ = gsCarImports;
    gsCarImports.resetDirt = Fx_ResetDirt;
    gsCarImports.addDirtRegion = Fx_AddDirtRegion;
  }
  void TearDown() override {
    gsCarImports = kept_;
    Fx_ForgetDirtTextures();
    GameInfo_SetTextureDetail(0);
    DeviceTest::TearDown();
  }
  // A square grey body texture from an archive, so that it can be reloaded clean.
  TextureSurface* LoadBody(int size, const char* name = "cars\\smpbodf.tga") {
    const std::vector<uint32_t> texels(static_cast<size_t>(size * size), kClean);
    bfl_ = fixtures::BuildBfl({{"smpbodf.tga", fixtures::BuildTga(size, size, 32, texels)}});
    archive_ = Archive{bfl_.data(), static_cast<int32_t>(bfl_.size()), 1};
    return Texture_Load(&archive_, name, nullptr, nullptr, 0, 0);
  }
  static std::vector<uint32_t> TexelsOf(const TextureSurface* t) { return rendertest::Texels(t->texture); }
  // The mask Fx_PaintDirt will draw after the seed.
  static int MaskAfterSeed(int seed) {
    Util_SetRandomSeed(seed);
    const int m = Util_Random() % 4;
    Util_SetRandomSeed(seed);
    return m;
  }
  fixtures::Bytes bfl_;
  Archive archive_{};
  CarImports kept_{};
};

TEST_F(BodyDirtTest, RegionsTakeRatesAndCapsByTheirShareOfTheLargestArea) {
  ASSERT_NE(LoadBody(256), nullptr);
  Car_SetupDirtRegions(nullptr, 0, 0);
  ASSERT_EQ(Fx_GetDirtRegionCount(), 11);
  EXPECT_EQ(Fx_GetDirtTexture(0), gpDeviceResources->textureSlots[0]);
  // g = 2 x area / 14848 (the largest, 256 x 58) in 16.16; rate g x 256, halved from the
  // third region on (at least 1); cap g x 30000.
  const struct {
    int region;
    uint16_t rate, cap;
    uint8_t enabled;
  } rows[] = {{0, 512, 60000, 1}, {1, 512, 60000, 1}, {2, 83, 19541, 1},
              {3, 1, 0, 0},       {8, 4, 1155, 1},     {10, 4, 1155, 1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.region);
    const DirtRegion* d = Fx_GetDirtRegion(r.region);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->rate, r.rate);
    EXPECT_EQ(d->cap, r.cap);
    EXPECT_EQ(d->enabled, r.enabled);
  }
  // An eleventh region is the last: more additions only work the rates out again.
  Fx_AddDirtRegion(nullptr);
  EXPECT_EQ(Fx_GetDirtRegionCount(), 11);
  EXPECT_EQ(Fx_GetDirtRegion(11), nullptr);
}

TEST_F(BodyDirtTest, SplatsPassAtTheRateWithinTheBoundsUntilTheQueueOrTheCapIsFull) {
  ASSERT_NE(LoadBody(16), nullptr);
  Fx_ResetDirt(nullptr, 0, 1);
  const int16_t whole[4] = {0, 0, 16, 16};
  Fx_AddDirtRegion(whole);
  Fx_AddDirtRegion(nullptr);  // disabled: never takes a splat
  ASSERT_EQ(Fx_GetDirtRegion(0)->rate, 32);
  const DirtSplat* queue = nullptr;
  // Rate 32: the eighth try reaches 256.
  for (int i = 0; i < 7; ++i) Fx_AddDirtSplat(0, 3, 4);
  EXPECT_EQ(Fx_GetDirtQueue(&queue), 0);
  Fx_AddDirtSplat(0, 3, 14);
  ASSERT_EQ(Fx_GetDirtQueue(&queue), 1);
  EXPECT_EQ(queue[0].x, 3);
  EXPECT_EQ(queue[0].y, 14);
  EXPECT_EQ(queue[0].rowsLeft, 2);
  EXPECT_EQ(Fx_GetDirtRegion(0)->accumulator, 0);

  // x may run up to four widths less four, y only to the height.
  const struct {
    int32_t x, y;
    bool queued;
  } bounds[] = {{59, 15, true}, {60, 0, false}, {0, 16, false}, {-1, 0, false}, {0, -1, false}};
  for (const auto& b : bounds) {
    SCOPED_TRACE(testing::Message() << b.x << "," << b.y);
    const int before = Fx_GetDirtQueue(nullptr);
    for (int i = 0; i < 8; ++i) Fx_AddDirtSplat(0, b.x, b.y);
    EXPECT_EQ(Fx_GetDirtQueue(nullptr) - before, b.queued ? 1 : 0);
  }
  for (int i = 0; i < 8; ++i) Fx_AddDirtSplat(1, 0, 0);
  EXPECT_EQ(Fx_GetDirtRegion(1)->accumulator, 0);
  EXPECT_EQ(Fx_GetDirtQueue(nullptr), 2);

  // 64 queued: the accumulator still moves on but the splat is lost.
  while (Fx_GetDirtQueue(nullptr) < 64) Fx_AddDirtSplat(0, 1, 1);
  const uint16_t splats = Fx_GetDirtRegion(0)->splats;
  for (int i = 0; i < 8; ++i) Fx_AddDirtSplat(0, 1, 1);
  EXPECT_EQ(Fx_GetDirtQueue(nullptr), 64);
  EXPECT_EQ(Fx_GetDirtRegion(0)->splats, splats);
}

TEST_F(BodyDirtTest, AFullRegionTakesItsLastSplatAndThenNoMore) {
  ASSERT_NE(LoadBody(256), nullptr);
  Fx_ResetDirt(nullptr, 0, 1);
  const int16_t big[4] = {0, 0, 4, 4}, small[4] = {0, 0, 2, 2};
  Fx_AddDirtRegion(big);
  Fx_AddDirtRegion(small);
  // A quarter of the largest area: g = 0.5, rate 128 (every second try), cap 15000.
  const DirtRegion* r = Fx_GetDirtRegion(1);
  ASSERT_EQ(r->rate, 128);
  ASSERT_EQ(r->cap, 15000);
  int tries = 0;
  while (!r->full && tries < 40000) {
    Fx_AddDirtSplat(1, 0, 0);
    if (Fx_GetDirtQueue(nullptr) == 64) Fx_PaintDirt();
    ++tries;
  }
  EXPECT_EQ(tries, 2 * 15001);  // 15000 counted, and the one that fills it
  EXPECT_EQ(r->splats, 15000);
  const int before = Fx_GetDirtQueue(nullptr);
  for (int i = 0; i < 4; ++i) Fx_AddDirtSplat(1, 0, 0);
  EXPECT_EQ(Fx_GetDirtQueue(nullptr), before);
}

TEST_F(BodyDirtTest, AnAccumulatorStepWrapsAtTheRateAndClearingKeepsThePaint) {
  TextureSurface* body = LoadBody(16);
  ASSERT_NE(body, nullptr);
  Fx_ResetDirt(nullptr, 0, 1);
  const int16_t whole[4] = {0, 0, 16, 16};
  Fx_AddDirtRegion(whole);
  // The largest region: g = 2.0, rate 2 x 16 = 32, so every eighth step wraps.
  ASSERT_EQ(Fx_GetDirtRegion(0)->rate, 32);
  std::vector<int> steps;
  for (int i = 0; i < 16; ++i) steps.push_back(Fx_StepDirtRegion(0));
  EXPECT_EQ(steps, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(Fx_StepDirtRegion(1), 0) << "no such region";
  EXPECT_EQ(Fx_StepDirtRegion(-1), 0);
  for (int i = 0; i < 8; ++i) Fx_AddDirtSplat(0, 9, 2);
  Fx_PaintDirt();
  const std::vector<uint32_t> painted = TexelsOf(body);
  ASSERT_NE(painted, std::vector<uint32_t>(256, kClean));
  Fx_StepDirtRegion(0);
  Fx_ClearDirt();
  EXPECT_EQ(Fx_GetDirtRegion(0)->accumulator, 0);
  EXPECT_FALSE(Fx_IsDirtPainted());
  EXPECT_EQ(TexelsOf(body), painted) << "the counters only: the texture keeps its mud";
}

TEST_F(BodyDirtTest, StampsArePaintedInsideTheQuarterOnlyAndTheQueueEmptied) {
  TextureSurface* body = LoadBody(16);
  ASSERT_NE(body, nullptr);
  Fx_ResetDirt(nullptr, 0, 1);
  const int16_t whole[4] = {0, 0, 16, 16};
  Fx_AddDirtRegion(whole);
  // Each paint locks the next quarter (1, 2, 3, 0) and leaves its edges out: on 16 x 16
  // the halves meet at 7.
  const struct {
    const char* name;
    int32_t x, y;
    int seed;
    int x0, y0, x1, y1;
  } cases[] = {
      {"inside quarter 1", 9, 2, 5, 7, 0, 15, 7},
      {"over the corner of quarter 2", 5, 13, 9, 0, 7, 7, 15},
      {"in quarter 1 while 3 is painted", 9, 2, 4, 7, 7, 15, 15},
  };
  std::vector<uint32_t> expected(256, kClean);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 8; ++i) Fx_AddDirtSplat(0, c.x, c.y);
    ASSERT_EQ(Fx_GetDirtQueue(nullptr), 1);
    const int mask = MaskAfterSeed(c.seed);
    Fx_PaintDirt();
    EXPECT_EQ(Fx_GetDirtQueue(nullptr), 0);
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        const int x = c.x + i, y = c.y + j;
        if (kSmallMasks[mask][i][j] == '1' && x > c.x0 && x < c.x1 && y > c.y0 && y < c.y1)
          expected[static_cast<size_t>(y * 16 + x)] = kMuddy;
      }
    }
    const std::vector<uint32_t> t = TexelsOf(body);
    for (int n = 0; n < 256; ++n) EXPECT_EQ(t[static_cast<size_t>(n)], expected[static_cast<size_t>(n)]) << n % 16 << "," << n / 16;
  }
  EXPECT_TRUE(Fx_IsDirtPainted());
}

TEST_F(BodyDirtTest, CleaningReloadsThePaintedTextureAndClearsTheCounters) {
  TextureSurface* body = LoadBody(16);
  ASSERT_NE(body, nullptr);
  Fx_ResetDirt(nullptr, 0, 1);
  const int16_t whole[4] = {0, 0, 16, 16};
  Fx_AddDirtRegion(whole);
  for (int i = 0; i < 8; ++i) Fx_AddDirtSplat(0, 9, 2);
  Fx_PaintDirt();
  ASSERT_NE(TexelsOf(body), std::vector<uint32_t>(256, kClean));
  Fx_AddDirtSplat(0, 9, 2);
  Fx_CleanCarDirt();
  EXPECT_EQ(TexelsOf(body), std::vector<uint32_t>(256, kClean));
  EXPECT_FALSE(Fx_IsDirtPainted());
  EXPECT_EQ(Fx_GetDirtQueue(nullptr), 0);
  EXPECT_EQ(Fx_GetDirtRegion(0)->accumulator, 0);
  EXPECT_EQ(Fx_GetDirtRegion(0)->splats, 0);
}

TEST_F(BodyDirtTest, TheTextureIsTheFirstNamedBodfWithFourMoreCharacters) {
  bfl_ = fixtures::BuildBfl({{"smpbodfx.tga", fixtures::BuildTga(2, 2, 32, std::vector<uint32_t>(4, kClean))},
                             {"smpbodf.tga", fixtures::BuildTga(2, 2, 32, std::vector<uint32_t>(4, kClean))}});
  archive_ = Archive{bfl_.data(), static_cast<int32_t>(bfl_.size()), 1};
  ASSERT_NE(Texture_Load(&archive_, "cars\\smpbodfx.tga", nullptr, nullptr, 0, 0), nullptr);  // five after
  Fx_ResetDirt(nullptr, 0, 0);
  EXPECT_EQ(Fx_GetDirtTexture(0), nullptr);
  TextureSurface* body = Texture_Load(&archive_, "cars\\smpbodf.tga", nullptr, nullptr, 0, 0);
  ASSERT_NE(body, nullptr);
  Fx_ResetDirt(nullptr, 1, 0);
  EXPECT_EQ(Fx_GetDirtTexture(1), body);
  EXPECT_EQ(Fx_GetDirtTexture(0), nullptr);
}

TEST_F(BodyDirtTest, FrontSpraysNeedHalfALevelAndLandOnTheWheelsRegion) {
  ASSERT_NE(LoadBody(256), nullptr);
  Car_SetupDirtRegions(nullptr, 0, 0);  // mirrored: wheel 0 sprays from (51, 57) right and up
  Util_SetRandomSeed(3);
  Fx_EmitWheelDirt(0, 32767);
  EXPECT_EQ(Fx_GetDirtQueue(nullptr), 0);
  EXPECT_EQ(Fx_GetDirtRegion(0)->accumulator, 0);
  // Level 0.5: W 256, f 51, c = 154 x 32768, reach 110, height 50 x 32768 / 45875 = 35.
  Util_SetRandomSeed(3);
  std::vector<int32_t> r;
  for (int i = 0; i < 7; ++i) r.push_back(Util_Random());
  const int32_t a = r[0] % 637;
  const auto up = static_cast<int32_t>((static_cast<int64_t>(35) * 65536 * gaSineTable[a]) >> 32);
  const int32_t along = a * 110 / 637;
  const int32_t m = r[2] % (up + 1);
  const int32_t jx = static_cast<int8_t>(r[3] % 17 - 8) / static_cast<int8_t>(r[4] % 3 + 1);
  const int32_t jy = static_cast<int8_t>(r[5] % 17 - 8) / static_cast<int8_t>(r[6] % 3 + 1);
  const int32_t x = 51 + jx + (along - 16), y = 57 - m + jy;
  Util_SetRandomSeed(3);
  Fx_EmitWheelDirt(0, 32768);
  const DirtSplat* queue = nullptr;
  const bool inside = x >= 0 && y >= 0 && x < 1020 && y < 58;
  ASSERT_EQ(Fx_GetDirtQueue(&queue), inside ? 1 : 0);
  if (inside) {
    EXPECT_EQ(queue[0].region, 0);
    EXPECT_EQ(queue[0].x, x);
    EXPECT_EQ(queue[0].y, y);
  }
  // A narrow region (f 2, 6 across) never reaches the least spray even at 1.5.
  Fx_ResetDirt(nullptr, 0, 1);
  const int16_t narrow[4] = {0, 0, 10, 40};
  Fx_AddDirtRegion(narrow);
  Fx_EmitWheelDirt(0, 98304);
  EXPECT_EQ(Fx_GetDirtRegion(0)->accumulator, 0);
}

// Forty frames of a fast car on the first layout, every wheel throwing: the front
// wheels' arcs along the two long strips, the rear wheels' splats over the others. The
// null back end's copy of the texture is the reviewed picture; a reset cleans it.
TEST_F(BodyDirtTest, FortyFramesOfMudGiveTheReviewedBodyAndAResetCleansIt) {
  TextureSurface* body = LoadBody(256);
  ASSERT_NE(body, nullptr);
  Car_SetupDirtRegions(nullptr, 0, 0);
  Util_SetRandomSeed(11);
  for (int frame = 0; frame < 40; ++frame) {
    for (int w = 0; w < 4; ++w) {
      Fx_EmitWheelDirt(w, 98304);
      Fx_EmitWheelDirt(w, 98304);
    }
    Fx_PaintDirt();
  }
  testsupport::Picture picture{256, 256, {}};
  for (uint32_t t : TexelsOf(body)) picture.pixels.push_back(t & 0xFFFFFFu);
  const auto golden = testsupport::SourceDir() / "tests" / "fx" / "golden" / "body_dirt_forty_frames.png";
  testsupport::SavePng(testsupport::GoldenActualPath(golden), picture);
  const testsupport::Picture expected = testsupport::LoadPng(golden);
  ASSERT_FALSE(expected.pixels.empty()) << "no golden " << golden;
  EXPECT_EQ(testsupport::DifferingShare(picture, expected, 0), 0.0) << "compare with " << golden;
  Fx_CleanCarDirt();
  EXPECT_EQ(TexelsOf(body), std::vector<uint32_t>(65536, kClean));
}

TEST_F(BodyDirtTest, PlayerLevelsFollowTheCounters) {
  PlayerSlot_AssignProfile(0, 0);
  GameInfo_SetGameMode(1);
  GameInfo_SetNetworkGame(0);
  GameInfo_SetPlayerCount(1);
  Session_SetStage(0);
  ProfileStats* stats = PlayerSlot_GetStats(Session_GetTurnPlayer());
  ASSERT_NE(stats, nullptr);
  std::memset(stats, 0, sizeof *stats);
  const struct {
    const char* name;
    int32_t a, b;  // added to zone 1
    int32_t counterA, counterB, level;
  } steps[] = {
      {"B to 290", 0, 290, 0, 290, 1},
      {"B to 310", 0, 20, 0, 310, 2},
      {"A to 60 rules first, B decides after", 60, 0, 60, 310, 2},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    Fx_AccumulateDirt(0, 1, s.a, s.b);
    EXPECT_EQ(stats->values[kDirtStatA + 1], s.counterA);
    EXPECT_EQ(stats->values[kDirtStatB + 1], s.counterB);
    EXPECT_EQ(stats->values[kDirtStatLevel + 1], s.level);
    EXPECT_EQ(stats->values[kDirtStatMaxB + 1], s.counterB);
  }
  // A at 60 with B at 10 in another zone: level 3; a counter past 999 stops.
  stats->values[kDirtStatA + 2] = 1000;
  Fx_AccumulateDirt(0, 2, 60, 10);
  EXPECT_EQ(stats->values[kDirtStatA + 2], 1000);
  EXPECT_EQ(stats->values[kDirtStatB + 2], 10);
  EXPECT_EQ(stats->values[kDirtStatLevel + 2], 3);
  std::memset(stats, 0, sizeof *stats);
}

}  // namespace
