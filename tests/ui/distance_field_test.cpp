// Distance fields against a brute-force search of every sample pair on small images.
#include <gtest/gtest.h>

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
