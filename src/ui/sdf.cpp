// Exact Euclidean distance fields between sample centres: the lower envelope of
// parabolas, over the columns and then the rows.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/outline.h"
#include "ui/outline_scratch.h"

namespace {
constexpr float kInfinity = 1e20f;

// The lower envelope of the parabolas of the finite values of a row (pos[i], val[i] for
// i < count), evaluated at q0..q1-1 into d[q]: the same meeting points and values as
// Sdf_Transform1D. A value of 1e20 can never be the least where a finite one exists
// (every finite value and squared span is far below it), so leaving them out changes
// nothing but the work; with none left, every result is the infinity.
void EnvelopeOfFinite(const int* pos, const float* val, int count, float* d, int q0, int q1, int* v, double* z) {
  if (count == 0) {
    for (int q = q0; q < q1; ++q) d[q] = kInfinity;
    return;
  }
  int k = 0;
  v[0] = 0;
  z[0] = -1e30;
  z[1] = 1e30;
  for (int i = 1; i < count; ++i) {
    const double qi = pos[i], fq = static_cast<double>(val[i]) + qi * qi;
    double s;
    for (;;) {
      const double pi = pos[v[k]];
      s = (fq - (static_cast<double>(val[v[k]]) + pi * pi)) / (2.0 * qi - 2.0 * pi);
      if (s > z[k]) break;
      --k;  // z[0] is below every meeting point
    }
    ++k;
    v[k] = i;
    z[k] = s;
    z[k + 1] = 1e30;
  }
  k = 0;
  for (int q = q0; q < q1; ++q) {
    while (z[k + 1] < q) ++k;
    const double dx = static_cast<double>(q - pos[v[k]]);
    const double r = dx * dx + static_cast<double>(val[v[k]]);
    d[q] = static_cast<float>(r < 1e20 ? r : 1e20);
  }
}

// The lower envelope of the parabolas (pos[i], val[i]) at q0..q1-1 into best[q], in
// exact integers: each meeting point is kept as a fraction, so no division is needed
// and ties fall the same way every time. Positions rise, from near 0 (the products stay
// in 64 bits for rows up to a million); count > 0; results above cap read as cap.
void EnvelopeOfIntegers(const int32_t* pos, const int32_t* val, int count, int32_t* best, int q0, int q1, int32_t cap,
                        int32_t* v, int64_t* zn, int64_t* zd) {
  int k = 0;
  v[0] = 0;
  for (int i = 1; i < count; ++i) {
    const int64_t qi = pos[i], fq = val[i] + qi * qi;
    int64_t num, den;
    for (;;) {
      const int64_t p = pos[v[k]];
      num = fq - (val[v[k]] + p * p);
      den = 2 * (qi - p);
      // The first meeting point is minus infinity; the others pop while s <= z[k].
      if (k == 0 || num * zd[k] > zn[k] * den) break;
      --k;
    }
    ++k;
    v[k] = i, zn[k] = num, zd[k] = den;
  }
  const int top = k;
  k = 0;
  for (int q = q0; q < q1; ++q) {
    while (k < top && zn[k + 1] < static_cast<int64_t>(q) * zd[k + 1]) ++k;
    const int64_t dx = q - pos[v[k]], r = dx * dx + val[v[k]];
    best[q] = r < cap ? static_cast<int32_t>(r) : cap;
  }
}
// One row of the column counters going down: each count since the last sample of its
// kind, capped at far. Branch-free and unaliased, so the compiler takes several at once.
void CountDown(const float* __restrict c, int32_t* __restrict runIn, int32_t* __restrict runOut,
               int32_t* __restrict in, int32_t* __restrict out, size_t w, int32_t far) {
  for (size_t x = 0; x < w; ++x) {
    const int32_t inside = c[x] >= 0.5f ? -1 : 0;
    const int32_t a = std::min(runIn[x] + 1, far) & ~inside, b = std::min(runOut[x] + 1, far) & inside;
    runIn[x] = a, runOut[x] = b;
    in[x] = a, out[x] = b;
  }
}

// best[x] = min(best[x], from[x] + add) over n.
void LeastShifted(int32_t* __restrict best, const int32_t* __restrict from, size_t n, int32_t add) {
  for (size_t x = 0; x < n; ++x) best[x] = std::min(best[x], from[x] + add);
}

// Going up: the least of both ways, squared.
void CountUp(const float* __restrict c, int32_t* __restrict runIn, int32_t* __restrict runOut,
             int32_t* __restrict in, int32_t* __restrict out, size_t w, int32_t far) {
  for (size_t x = 0; x < w; ++x) {
    const int32_t inside = c[x] >= 0.5f ? -1 : 0;
    const int32_t a = std::min(runIn[x] + 1, far) & ~inside, b = std::min(runOut[x] + 1, far) & inside;
    runIn[x] = a, runOut[x] = b;
    const int32_t i = std::min(in[x], a), o = std::min(out[x], b);
    in[x] = i * i, out[x] = o * o;
  }
}
}  // namespace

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
  std::vector<float> field(static_cast<size_t>(width) * static_cast<size_t>(height));
  Sdf_FromCoverageInto(coverage, width, height, field.data());
  return field;
}

void Sdf_FromCoverageInto(const float* coverage, int width, int height, float* field) {
  if (width <= 0 || height <= 0 || !coverage || !field) return;
  const size_t w = static_cast<size_t>(width), n = w * static_cast<size_t>(height);
  // The column pass over values that are all 0 or infinite is, per column, the squared
  // distance to the nearest sample of the kind in that column: one scan down and one up
  // find it for both kinds, without the envelope. Plain pointers keep the loops cheap in
  // unoptimised builds too, where font loading still waits on them.
  const OutlineScratchScope scope;
  SdfScratch& scratch = OutlineScratch_Current()->sdf;
  scratch.Reserve(w, n);
  int* lastIn = scratch.ints.data();
  int* lastOut = lastIn + w;
  float* toIn = scratch.columns.data();  // to the nearest inside sample
  float* toOut = toIn + n;               // to the nearest outside sample
  auto squared = [](int span) { return static_cast<float>(static_cast<double>(span) * span); };
  for (size_t x = 0; x < w; ++x) lastIn[x] = lastOut[x] = -1;
  for (int y = 0; y < height; ++y) {
    const float* c = coverage + static_cast<size_t>(y) * w;
    float* in = toIn + static_cast<size_t>(y) * w;
    float* out = toOut + static_cast<size_t>(y) * w;
    for (size_t x = 0; x < w; ++x) {
      if (c[x] >= 0.5f) {
        lastIn[x] = y;
      } else {
        lastOut[x] = y;
      }
      in[x] = lastIn[x] < 0 ? kInfinity : squared(y - lastIn[x]);
      out[x] = lastOut[x] < 0 ? kInfinity : squared(y - lastOut[x]);
    }
  }
  for (size_t x = 0; x < w; ++x) lastIn[x] = lastOut[x] = -1;
  for (int y = height - 1; y >= 0; --y) {
    const float* c = coverage + static_cast<size_t>(y) * w;
    float* in = toIn + static_cast<size_t>(y) * w;
    float* out = toOut + static_cast<size_t>(y) * w;
    for (size_t x = 0; x < w; ++x) {
      if (c[x] >= 0.5f) {
        lastIn[x] = y;
      } else {
        lastOut[x] = y;
      }
      if (lastIn[x] >= 0) {
        const float below = squared(lastIn[x] - y);
        if (below < in[x]) in[x] = below;
      }
      if (lastOut[x] >= 0) {
        const float below = squared(lastOut[x] - y);
        if (below < out[x]) out[x] = below;
      }
    }
  }

  // The row pass. A sample needs only its distance to the other kind, and within a run
  // of one kind the row's samples of the other kind just past its ends (at distance 0)
  // are nearer than any column beyond them: each run takes the envelope of the other
  // kind's column distances over the run and those two ends alone.
  int* pos = lastOut + w;
  int* v = pos + w;
  float* val = toOut + n;
  float* row = val + w;
  for (int y = 0; y < height; ++y) {
    const size_t at = static_cast<size_t>(y) * w;
    const float* c = coverage + at;
    float* f = field + at;
    int x = 0;
    while (x < width) {
      const bool inside = c[x] >= 0.5f;
      int end = x + 1;
      while (end < width && (c[end] >= 0.5f) == inside) ++end;
      const float* other = (inside ? toOut : toIn) + at;
      const int lo = x > 0 ? x - 1 : x, hi = end < width ? end + 1 : end;
      int count = 0;
      for (int u = lo; u < hi; ++u)
        if (other[u] < kInfinity) pos[count] = u, val[count++] = other[u];
      EnvelopeOfFinite(pos, val, count, row, x, end, v, scratch.z.data());
      for (int q = x; q < end; ++q) f[q] = inside ? std::sqrt(row[q]) - 0.5f : 0.5f - std::sqrt(row[q]);
      x = end;
    }
  }
  scratch.Trim();
}

void Sdf_FromCoverageBandInto(const float* coverage, int width, int height, float band, float* field) {
  if (width <= 0 || height <= 0 || !coverage || !field) return;
  if (!(band > 0)) band = 0;
  band = std::min(band, 4096.0f);
  const size_t w = static_cast<size_t>(width), n = w * static_cast<size_t>(height);
  // Squared spans up to reach are exact; a count of far = reach + 1 stands for "further".
  const float edge = band + 0.5f;
  const int reach = static_cast<int>(edge);
  const int32_t far = reach + 1, farSquared = far * far;
  const int32_t reachSquared = static_cast<int32_t>(edge * edge);
  constexpr int kSearchReach = 6;  // bands this narrow search outwards
  if (reach > kSearchReach && width > (1 << 20)) {
    // Rows this long would overflow the envelope's integers.
    Sdf_FromCoverageInto(coverage, width, height, field);
    for (size_t i = 0; i < n; ++i) field[i] = std::clamp(field[i], -band, band);
    return;
  }
  const OutlineScratchScope scope;
  SdfBandScratch& scratch = OutlineScratch_Current()->band;
  int32_t* toIn = scratch.toIn.At(n);    // squared column span to the nearest inside sample
  int32_t* toOut = scratch.toOut.At(n);  // and outside
  int32_t* runIn = scratch.run.At(2 * w);
  int32_t* runOut = runIn + w;

  // Columns: counters since the last sample of each kind, capped at far, going down and
  // then up, a whole row at a time.
  std::fill_n(runIn, 2 * w, far);
  for (int y = 0; y < height; ++y) {
    const size_t at = static_cast<size_t>(y) * w;
    CountDown(coverage + at, runIn, runOut, toIn + at, toOut + at, w, far);
  }
  std::fill_n(runIn, 2 * w, far);
  for (int y = height - 1; y >= 0; --y) {
    const size_t at = static_cast<size_t>(y) * w;
    CountUp(coverage + at, runIn, runOut, toIn + at, toOut + at, w, far);
  }

  // Rows: each sample's least dx² + column span² to the other kind, only over |dx| <=
  // reach since anything further is past the band.
  if (reach <= kSearchReach) {
    // A narrow band: both kinds' least over the few spans, a whole row at a time, and
    // the results read from a table of the few squared distances there can be.
    float inside[(kSearchReach + 1) * (kSearchReach + 1) + 1], outside[(kSearchReach + 1) * (kSearchReach + 1) + 1];
    const int32_t cap = reachSquared + 1;  // also any squared distance beyond the band
    for (int32_t i = 0; i <= cap; ++i) {
      const float d = i == cap ? edge : std::sqrt(static_cast<float>(i));
      inside[i] = std::min(d - 0.5f, band), outside[i] = std::max(0.5f - d, -band);
    }
    int32_t* bestIn = runIn;  // the counters are done with
    int32_t* bestOut = runOut;
    for (int y = 0; y < height; ++y) {
      const size_t at = static_cast<size_t>(y) * w;
      std::copy_n(toIn + at, w, bestIn);
      std::copy_n(toOut + at, w, bestOut);
      for (int dx = 1; dx <= reach && dx < width; ++dx) {
        const size_t span = static_cast<size_t>(dx);
        LeastShifted(bestIn + span, toIn + at, w - span, dx * dx);
        LeastShifted(bestIn, toIn + at + span, w - span, dx * dx);
        LeastShifted(bestOut + span, toOut + at, w - span, dx * dx);
        LeastShifted(bestOut, toOut + at + span, w - span, dx * dx);
      }
      const float* c = coverage + at;
      float* f = field + at;
      for (size_t x = 0; x < w; ++x)
        f[x] = c[x] >= 0.5f ? inside[std::min(bestOut[x], cap)] : outside[std::min(bestIn[x], cap)];
    }
    scratch.Trim();
    return;
  }
  // A wide band: the envelope of each run's near columns, whose far ones can never come
  // within the band.
  int32_t* pos = scratch.pos.At(w + 2);
  int32_t* val = scratch.val.At(w + 2);
  int32_t* v = scratch.v.At(w + 2);
  int64_t* zn = scratch.zn.At(w + 2);
  int64_t* zd = scratch.zd.At(w + 2);
  int32_t* best = runIn;
  for (int y = 0; y < height; ++y) {
    const size_t at = static_cast<size_t>(y) * w;
    const float* c = coverage + at;
    float* f = field + at;
    int x = 0;
    while (x < width) {
      const bool inside = c[x] >= 0.5f;
      int end = x + 1;
      while (end < width && (c[end] >= 0.5f) == inside) ++end;
      const int32_t* other = (inside ? toOut : toIn) + at;
      // The run's ends, of the other kind, are 0 there; columns beyond them are further
      // than the ends themselves.
      const int lo = x > 0 ? x - 1 : x, hi = end < width ? end + 1 : end;
      int count = 0;
      for (int u = lo; u < hi; ++u)
        if (other[u] < farSquared) pos[count] = u - lo, val[count++] = other[u];
      if (count == 0) {
        std::fill(best + x, best + end, farSquared);
      } else {
        EnvelopeOfIntegers(pos, val, count, best + lo, x - lo, end - lo, farSquared, v, zn, zd);
      }
      for (int q = x; q < end; ++q) {
        const float d = best[q] > reachSquared ? edge : std::sqrt(static_cast<float>(best[q]));
        f[q] = inside ? std::min(d - 0.5f, band) : std::max(0.5f - d, -band);
      }
      x = end;
    }
  }
  scratch.Trim();
}

namespace {
thread_local OutlineScratch* gpOutlineScratch = nullptr;  // the open scope's, if any
}  // namespace

OutlineScratchScope::OutlineScratchScope() {
  if (gpOutlineScratch) return;
  own_ = std::make_unique<OutlineScratch>();
  gpOutlineScratch = own_.get();
}

OutlineScratchScope::~OutlineScratchScope() {
  if (own_) gpOutlineScratch = nullptr;
}

OutlineScratch* OutlineScratch_Current() { return gpOutlineScratch; }
