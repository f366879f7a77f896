// Exact Euclidean distance fields between sample centres: the lower envelope of
// parabolas, over the columns and then the rows.
#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/outline.h"

namespace {
constexpr float kInfinity = 1e20f;
}

void Sdf_Transform1D(const float* f, float* d, int n, int* v, double* z) {
  if (n <= 0) return;
  int k = 0;
  v[0] = 0;
  z[0] = -1e30;
  z[1] = 1e30;
  auto meet = [&](int q, int p) {
    const double dq = q, dp = p;
    return ((static_cast<double>(f[q]) + dq * dq) - (static_cast<double>(f[p]) + dp * dp)) / (2.0 * dq - 2.0 * dp);
  };
  for (int q = 1; q < n; ++q) {
    double s = meet(q, v[k]);
    // z[0] is below every meeting point, so k never goes below 0.
    while (s <= z[k]) s = meet(q, v[--k]);
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = 1e30;
  }
  k = 0;
  for (int q = 0; q < n; ++q) {
    while (z[k + 1] < q) ++k;
    const double dx = static_cast<double>(q - v[k]);
    d[q] = static_cast<float>(std::min(1e20, dx * dx + static_cast<double>(f[v[k]])));
  }
}

void Sdf_Transform2D(float* grid, int width, int height) {
  if (width <= 0 || height <= 0) return;
  const size_t m = static_cast<size_t>(std::max(width, height));
  std::vector<float> in(m), out(m);
  std::vector<int> v(m);
  std::vector<double> z(m + 1);
  const size_t w = static_cast<size_t>(width);
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) in[static_cast<size_t>(y)] = grid[static_cast<size_t>(y) * w + x];
    Sdf_Transform1D(in.data(), out.data(), height, v.data(), z.data());
    for (int y = 0; y < height; ++y) grid[static_cast<size_t>(y) * w + x] = out[static_cast<size_t>(y)];
  }
  for (int y = 0; y < height; ++y) {
    float* row = grid + static_cast<size_t>(y) * w;
    Sdf_Transform1D(row, out.data(), width, v.data(), z.data());
    std::copy(out.begin(), out.begin() + width, row);
  }
}

std::vector<float> Sdf_FromCoverage(const float* coverage, int width, int height) {
  if (width <= 0 || height <= 0 || !coverage) return {};
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<float> toInside(n), toOutside(n);
  for (size_t i = 0; i < n; ++i) {
    const bool inside = coverage[i] >= 0.5f;
    toInside[i] = inside ? 0.0f : kInfinity;
    toOutside[i] = inside ? kInfinity : 0.0f;
  }
  Sdf_Transform2D(toInside.data(), width, height);
  Sdf_Transform2D(toOutside.data(), width, height);
  std::vector<float> field(n);
  for (size_t i = 0; i < n; ++i)
    field[i] = toOutside[i] > 0.0f ? std::sqrt(toOutside[i]) - 0.5f : 0.5f - std::sqrt(toInside[i]);
  return field;
}
