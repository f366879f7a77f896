// The stage's environment palettes: the horizon files around a time of day blended by
// the minutes between them and between the weather looks, and the weather's cloud and
// fog adjustments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/gameinfo.h"
#include "core/session.h"
#include "core/weather.h"
#include "fixtures/stage_extras_files.h"
#include "fx/fx.h"

namespace {

int32_t At32(const EnvironmentPalette* p, size_t at) {
  return static_cast<int32_t>(p->bytes[at] | p->bytes[at + 1] << 8 | p->bytes[at + 2] << 16 |
                              static_cast<uint32_t>(p->bytes[at + 3]) << 24);
}

class SkyPalettes : public ::testing::Test {
 protected:
  void SetUp() override {
    GameInfo_SetGameMode(1);
    Session_SetStage(0);
    SetWeather(0, 0);
    *Session_GetWeatherRangeLow(0) = 0;
    GameInfo_SetDrawDistance(0);
    // Image i: zenith red 2i, sky height i.0, cloud alpha 100.
    for (int i = 0; i < kHorizonImages; ++i) {
      fixtures::HorizonDesc d;
      d.zenith[0] = static_cast<uint8_t>(2 * i);
      d.skyHeight = i << 16;
      d.cloudAlpha = 100;
      files_.push_back(fixtures::BuildHorizon(d));
      images_[i] = files_.back().data();
      sizes_[i] = static_cast<uint32_t>(files_.back().size());
    }
  }
  void TearDown() override {
    Sky_ResetPalettes();
    SetWeather(0, 0);
  }
  void SetWeather(int start, int end) {
    Session_GetStageWeather(0)[0] = start;
    Session_GetStageWeather(0)[1] = end;
  }
  const EnvironmentPalette* Build(int hhmm, int end = 0) { return Sky_BuildPalette(hhmm, end, images_, sizes_); }

  std::vector<fixtures::Bytes> files_ = [] {
    std::vector<fixtures::Bytes> v;
    v.reserve(kHorizonImages);
    return v;
  }();
  const uint8_t* images_[kHorizonImages]{};
  uint32_t sizes_[kHorizonImages]{};
};

TEST_F(SkyPalettes, ATimeBlendsTheTwoFilesAroundIt) {
  ASSERT_EQ(files_[0].size(), sizeof(EnvironmentPalette));
  const struct {
    int hhmm;
    int zenith;      // 2 x index, blended
    int32_t height;  // 16.16
  } cases[] = {
      {1200, 8, 4 << 16},                 // on a file's own time: that file (index 4)
      {1100, 7, (3 << 16) + 32768},       // half-way from 1000 (index 3) to 1200
      {300, 8, 288365},  // from 2400 at 0:00 (index 11) to 0500, 0.6 (39321) of the way
      {500, 0, 0},
      {2400, 22, 11 << 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hhmm);
    const EnvironmentPalette* p = Build(c.hhmm);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->bytes[28], c.zenith);
    EXPECT_EQ(At32(p, 0), c.height);
  }
}

TEST_F(SkyPalettes, TheWeatherPicksAndBlendsItsLooks) {
  SetWeather(2, 5);  // clear to cloudy fully; cloudy to storm fully
  const EnvironmentPalette* start = Build(1200, 0);
  const EnvironmentPalette* end = Build(1200, 1);
  ASSERT_TRUE(start && end);
  EXPECT_EQ(start->bytes[28], 2 * (12 + 4));
  EXPECT_EQ(end->bytes[28], 2 * (24 + 4));
  SetWeather(4, 4);  // half-way from cloudy to storm
  EXPECT_EQ(Build(1200)->bytes[28], 2 * (18 + 4));
}

TEST_F(SkyPalettes, MissingOrBadInputGivesNoPalette) {
  const struct {
    const char* name;
    int hhmm;
    int missing;  // image index left out, -1 none
  } cases[] = {
      {"after midnight's file", 2401, -1},
      {"sixty minutes", 1260, -1},
      {"the next file missing", 1100, 4},
      {"the previous file missing", 1100, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint8_t* kept = c.missing >= 0 ? images_[c.missing] : nullptr;
    if (c.missing >= 0) images_[c.missing] = nullptr;
    EXPECT_EQ(Build(c.hhmm), nullptr);
    EXPECT_EQ(Sky_GetPalette(0), nullptr);
    if (c.missing >= 0) images_[c.missing] = kept;
  }
  sizes_[4] = sizeof(EnvironmentPalette) - 1;  // a cut file counts as absent
  EXPECT_EQ(Build(1200), nullptr);
}

TEST_F(SkyPalettes, WeatherSetsCloudAlphaAndFog) {
  const EnvironmentPalette *s = nullptr, *e = nullptr;
  // Kind 1 at both ends: thick clouds; no fog.
  SetWeather(1, 1);
  Sky_BuildStagePalettes(1200, 1500, images_, sizes_, &s, &e);
  ASSERT_TRUE(s && e);
  Sky_AdjustPalettes();
  EXPECT_EQ(s->bytes[47], 200);
  EXPECT_EQ(e->bytes[47], 200);
  EXPECT_EQ(At32(s, 24), 0);
  // Clear into rain: the end's fog from its density at draw distance 0 (100.0 / 0.4);
  // the start takes that distance at both ends.
  SetWeather(0, 3);
  Sky_BuildStagePalettes(1200, 1500, images_, sizes_, &s, &e);
  Sky_AdjustPalettes();
  EXPECT_EQ(At32(e, 20), 0);
  EXPECT_EQ(At32(e, 24), 16384250);
  EXPECT_EQ(At32(s, 20), 16384250);
  EXPECT_EQ(At32(s, 24), 16384250);
  EXPECT_EQ(s->bytes[47], 100) << "only kind 1 sets the clouds";
  // Mist: 15.0 to 80.0 whatever the kind.
  *Session_GetWeatherRangeLow(0) = 1;
  Sky_BuildStagePalettes(1200, 1500, images_, sizes_, &s, &e);
  Sky_AdjustPalettes();
  EXPECT_EQ(At32(s, 20), 15 << 16);
  EXPECT_EQ(At32(e, 24), 80 << 16);
  *Session_GetWeatherRangeLow(0) = 0;
}

TEST_F(SkyPalettes, BytesBlendTowardTheFirstAndStopAtWhite) {
  struct Case {
    uint8_t a, b;
    int32_t fraction;
    uint8_t want;
  };
  // b + fraction x (a - b), worked by hand.
  for (const Case& c : {Case{200, 100, 32768, 150}, Case{100, 200, 32768, 150}, Case{0, 255, 21845, 170},
                        Case{40, 30, 0, 30}, Case{255, 0, 65536, 255}, Case{255, 200, 98304, 255}}) {
    EXPECT_EQ(Sky_BlendByte(c.a, c.b, c.fraction), c.want) << int{c.a} << " " << int{c.b} << " " << c.fraction;
  }
}

TEST_F(SkyPalettes, AKindsFogReachesTheViewDistanceOverItsDensity) {
  GameInfo_SetDrawDistance(9);  // 550.0
  struct Case {
    int kind;
    int32_t end;
  };
  // (550 << 32) / density: 0.4, 0.5, 0.6; the clear kinds and unknown ones have none.
  for (const Case& c : {Case{3, 90113375}, Case{7, 72089600}, Case{8, 60075583}, Case{0, 0}, Case{2, 0}, Case{12, 0}}) {
    EnvironmentPalette p{};
    p.bytes[20] = p.bytes[24] = 7;  // stale distances go
    Sky_SetPaletteFog(&p, c.kind);
    EXPECT_EQ(At32(&p, 20), 0) << c.kind;
    EXPECT_EQ(At32(&p, 24), c.end) << c.kind;
  }
  Sky_SetPaletteFog(nullptr, 3);
  GameInfo_SetDrawDistance(0);
}

}  // namespace
