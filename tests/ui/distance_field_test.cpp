// Distance fields against a brute-force search of every sample pair on small images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "ui/outline.h"

namespace {

// Each sample's distance to the nearest centre of the other kind, minus one half,
// positive inside; +-inf when there is none.
std::vector<double> BruteForce(const std::vector<float>& coverage, int w, int h) {
  std::vector<double> out(coverage.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool inside = coverage[y * w + x] >= 0.5f;
      double best = INFINITY;
      for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u)
          if ((coverage[v * w + u] >= 0.5f) != inside) best = std::min(best, std::hypot(u - x, v - y));
      out[y * w + x] = inside ? best - 0.5 : 0.5 - best;
    }
  return out;
}

TEST(DistanceField, MatchesBruteForceOnRandomShapes) {
  std::mt19937 random(7);
  const struct {
    int w, h;
    float density;
  } shapes[] = {{1, 1, 0.5f}, {1, 9, 0.5f}, {11, 1, 0.5f}, {7, 5, 0.5f}, {16, 16, 0.2f}, {13, 21, 0.8f}, {32, 8, 0.05f}};
  for (const auto& s : shapes) {
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " round " + std::to_string(round));
      std::vector<float> coverage(s.w * s.h);
      std::uniform_real_distribution<float> level(0.0f, 1.0f);
      int inside = 0;
      for (float& c : coverage) {
        c = level(random) < s.density ? 0.5f + level(random) * 0.5f : level(random) * 0.499f;
        inside += c >= 0.5f;
      }
      if (inside == 0 || inside == s.w * s.h) continue;  // the all-one-kind images are below
      const std::vector<float> field = Sdf_FromCoverage(coverage.data(), s.w, s.h);
      const std::vector<double> exact = BruteForce(coverage, s.w, s.h);
      ASSERT_EQ(field.size(), exact.size());
      for (size_t i = 0; i < field.size(); ++i) ASSERT_NEAR(field[i], exact[i], 1e-4) << "sample " << i;
    }
  }
}

// Long runs of one kind, empty columns and rows, shapes touching every edge: the
// distances come from the samples just past a run's ends or from far columns.
TEST(DistanceField, MatchesBruteForceOnShapes) {
  constexpr int w = 48, h = 40;
  const struct {
    const char* name;
    bool (*inside)(int x, int y);
  } shapes[] = {
      {"ring", [](int x, int y) { const int r = (x - 20) * (x - 20) + (y - 18) * (y - 18); return r <= 196 && r >= 49; }},
      {"bars touching the edges", [](int x, int y) { return x < 3 || y >= h - 2 || (x >= 30 && x < 33); }},
      {"one far dot", [](int x, int y) { return x == w - 1 && y == 0; }},
      {"checker of blocks", [](int x, int y) { return ((x / 5) + (y / 7)) % 2 == 0; }},
      {"all but one column", [](int x, int) { return x != 17; }},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    std::vector<float> coverage(w * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) coverage[y * w + x] = shape.inside(x, y) ? 0.75f : 0.25f;
    const std::vector<float> field = Sdf_FromCoverage(coverage.data(), w, h);
    const std::vector<double> exact = BruteForce(coverage, w, h);
    ASSERT_EQ(field.size(), exact.size());
    for (size_t i = 0; i < field.size(); ++i) ASSERT_NEAR(field[i], exact[i], 1e-4) << "sample " << i;
  }
}

// Limited to a band: exact within it and clamped beyond, for narrow bands (searched
// outwards) and wide ones (an envelope of the near columns), on both sides of the
// width where the one gives way to the other.
TEST(DistanceField, BandMatchesClampedBruteForce) {
  std::mt19937 random(11);
  const float bands[] = {0.0f, 0.5f, 1.5f, 2.0f, 4.9f, 6.4f, 6.6f, 9.0f, 23.5f, 500.0f};
  const struct {
    int w, h;
    float density;
  } shapes[] = {{1, 1, 0.5f}, {1, 17, 0.3f}, {23, 1, 0.3f}, {40, 30, 0.02f}, {37, 29, 0.5f}, {64, 48, 0.97f}};
  for (const auto& s : shapes)
    for (float band : bands) {
      SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " band " + std::to_string(band));
      std::vector<float> coverage(s.w * s.h);
      std::uniform_real_distribution<float> level(0.0f, 1.0f);
      for (float& c : coverage) c = level(random) < s.density ? 0.5f + level(random) * 0.5f : level(random) * 0.499f;
      std::vector<float> field(coverage.size(), 99.0f);
      Sdf_FromCoverageBandInto(coverage.data(), s.w, s.h, band, field.data());
      const std::vector<double> exact = BruteForce(coverage, s.w, s.h);
      for (size_t i = 0; i < field.size(); ++i)
        ASSERT_NEAR(field[i], std::clamp(exact[i], -double(band), double(band)), 1e-4) << "sample " << i;
    }
}

// Around one dot and a bar, where distances fall just inside, on and just past the
// band's edge, and where the nearest sample lies in a column at the band's reach.
TEST(DistanceField, BandEdges) {
  constexpr int w = 41, h = 31;
  std::vector<float> coverage(w * h, 0.0f);
  coverage[15 * w + 10] = 1.0f;                      // a dot
  for (int y = 5; y < 25; ++y) coverage[y * w + 30] = 1.0f;  // a bar
  const std::vector<double> exact = BruteForce(coverage, w, h);
  for (float band : {1.5f, 2.5f, 3.0f, 3.5f, 7.5f, 8.0f, 12.0f}) {
    SCOPED_TRACE(band);
    std::vector<float> field(coverage.size());
    Sdf_FromCoverageBandInto(coverage.data(), w, h, band, field.data());
    for (size_t i = 0; i < field.size(); ++i)
      ASSERT_NEAR(field[i], std::clamp(exact[i], -double(band), double(band)), 1e-5) << "sample " << i;
    // Hand-worked: 3 columns right and 1 down of the dot is sqrt(10) away.
    EXPECT_NEAR(field[16 * w + 13], std::max(0.5 - std::sqrt(10.0), -double(band)), 1e-5);
  }
  // A row longer than a million samples, both sides of one dot.
  std::vector<float> row((1 << 20) + 5, 0.0f);
  row[1000] = 1.0f;
  std::vector<float> far(row.size());
  Sdf_FromCoverageBandInto(row.data(), static_cast<int>(row.size()), 1, 9.0f, far.data());
  EXPECT_FLOAT_EQ(far[1000], 0.5f);
  EXPECT_FLOAT_EQ(far[1003], -2.5f);
  EXPECT_FLOAT_EQ(far[990], -9.0f);
  EXPECT_FLOAT_EQ(far.back(), -9.0f);
}

TEST(DistanceField, OneSampleAndOneKindImages) {
  std::vector<float> one(25, 0.0f);
  one[12] = 0.5f;  // exactly one half counts as inside
  const std::vector<float> field = Sdf_FromCoverage(one.data(), 5, 5);
  EXPECT_FLOAT_EQ(field[12], 0.5f);
  EXPECT_FLOAT_EQ(field[7], -0.5f);
  EXPECT_NEAR(field[6], 0.5 - std::sqrt(2.0), 1e-6) << "diagonal neighbour";
  EXPECT_NEAR(field[0], 0.5 - std::sqrt(8.0), 1e-6);

  const std::vector<float> empty(12, 0.0f), full(12, 1.0f);
  for (float v : Sdf_FromCoverage(empty.data(), 4, 3)) EXPECT_NEAR(v, 0.5f - 1e10f, 1e4f);
  for (float v : Sdf_FromCoverage(full.data(), 4, 3)) EXPECT_NEAR(v, 1e10f - 0.5f, 1e4f);
  EXPECT_TRUE(Sdf_FromCoverage(full.data(), 0, 3).empty());
}

TEST(DistanceField, OneDimensionalTransformOfOneValueKeepsIt) {
  const float f[1] = {42.0f};
  float d[1] = {0};
  int v[1];
  double z[2];
  Sdf_Transform1D(f, d, 1, v, z);
  EXPECT_EQ(d[0], 42.0f);
  // Parabolas from two sources: the lower envelope, capped at the infinity.
  const float g[5] = {1e20f, 0.0f, 1e20f, 1e20f, 3.0f};
  float e[5];
  int w[5];
  double y[6];
  Sdf_Transform1D(g, e, 5, w, y);
  const float expected[5] = {1, 0, 1, 4, 3};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(e[i], expected[i]) << i;
}

}  // namespace
