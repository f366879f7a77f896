// Working memory of the distance-field and glyph code, reused between calls on one
// thread while an OutlineScratchScope (ui/outline.h) is open there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/outline.h"

// Working memory of Sdf_FromCoverage, kept between calls: font loading takes thousands
// of fields of the same few sizes, and fresh pages for each would cost more than the
// transform. Large images give theirs back.
struct SdfScratch {
  std::vector<float> columns;  // two grids, then a row of values and two result rows
  std::vector<int> ints;       // four rows
  std::vector<double> z;
  void Reserve(size_t w, size_t n) {
    if (columns.size() < 2 * n + 3 * w) columns.resize(2 * n + 3 * w);
    if (ints.size() < 4 * w) ints.resize(4 * w);
    if (z.size() < w + 1) z.resize(w + 1);
  }
  void Trim() {
    constexpr size_t kKeep = size_t{1} << 20;
    if (columns.size() > kKeep) columns = {}, ints = {}, z = {};
  }
};

// Working memory of Sdf_FromCoverageBandInto, kept between calls like the above. Every
// array is written before it is read, so growing one neither clears nor copies it.
template <typename T>
struct Grown {
  std::unique_ptr<T[]> data;
  size_t size = 0;
  T* At(size_t n) {
    if (size < n) data = std::make_unique_for_overwrite<T[]>(n), size = n;
    return data.get();
  }
};
struct SdfBandScratch {
  Grown<int32_t> toIn, toOut, run, pos, val, v;
  Grown<int64_t> zn, zd;
  void Trim() {
    constexpr size_t kKeep = size_t{1} << 20;
    if (toIn.size > kKeep) *this = {};
  }
};

// The coverage and field of one sample cell in OutlineFont_FitFace.
struct FitScratch {
  std::vector<float> buffer, field;
  void Trim() {  // a hostile cell's buffers are not kept
    if (buffer.size() > (size_t{1} << 20)) buffer = {}, field = {};
  }
};

struct OutlineScratch {
  SdfScratch sdf;
  SdfBandScratch band;
  FitScratch fit;
  GlyphBitmap render;
};

// The memory of the scope open on this thread; null when none is.
OutlineScratch* OutlineScratch_Current();
