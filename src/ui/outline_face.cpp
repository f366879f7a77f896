// The built-in outline faces: set up once, fitted to a bitmap font page by searching
// face, size, baseline and weight, and rendered glyph by glyph into page cells.
#include <stb_truetype.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "ui/outline.h"
#include "ui/outline_face_data.h"
#include "ui/outline_scratch.h"

// A glyph's box and outline, read from the face once: the fitting search rasterises the
// same few glyphs thousands of times.
struct FaceGlyph {
  bool read = false, hasBox = false;
  int box[4] = {};  // x0, y0, x1, y1 in font units
  std::vector<stbtt_vertex> outline;
};

struct OutlineFace {
  stbtt_fontinfo info;
  std::vector<FaceGlyph> glyphs;
  const char* style;
  bool ready;
  float unitsPerEm;
  int capTop;  // top of the "H" box in font units
  bool hasCapTop;
};

namespace {

OutlineFace gaOutlineFaces[2];

void SetUpFacesOnce() {
  const unsigned char* data[2] = {gaOutlineFaceData, gaOutlineFaceData + gnOutlineFaceRegularSize};
  const char* styles[2] = {"regular", "bold"};
  for (int i = 0; i < 2; ++i) {
    OutlineFace& f = gaOutlineFaces[i];
    f = OutlineFace{};
    f.style = styles[i];
    f.ready = stbtt_InitFont(&f.info, data[i], 0) != 0;
    if (!f.ready) continue;
    f.glyphs.resize(static_cast<size_t>(std::max(0, f.info.numGlyphs)));
    const float perUnit = stbtt_ScaleForMappingEmToPixels(&f.info, 1.0f);
    f.unitsPerEm = perUnit > 0 ? std::round(1.0f / perUnit) : 1000.0f;
    int x0, y0, x1, y1;
    const int h = stbtt_FindGlyphIndex(&f.info, 'H');
    f.hasCapTop = h != 0 && stbtt_GetGlyphBox(&f.info, h, &x0, &y0, &x1, &y1) != 0;
    f.capTop = f.hasCapTop ? y1 : 0;
  }
}

// Tries of the fitting search that do not depend on one another, spread over the
// upgrade's workers: each writes only its own result, so the outcome is the same
// however many run.
template <typename Try>
void TryEach(int count, const Try& attempt) {
  std::atomic<int> next{0};
  auto work = [&] {
    const OutlineScratchScope scope;
    for (int i = next++; i < count; i = next++) attempt(i);
  };
  const int workers = std::min(OutlineFont_GetUpgradeWorkers(), count);
  std::vector<std::thread> threads;
  for (int t = 1; t < workers; ++t) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
}

// Font pages may be upgraded on worker threads, the first of them setting the faces up.
void SetUpFaces() {
  static std::once_flag once;
  std::call_once(once, SetUpFacesOnce);
}

// Ink statistics of a rasterised glyph.
float RenderedInkWidth(const GlyphBitmap& b) {
  float sum = 0;
  for (int i = 0; i < b.width; ++i) {
    int top = 0;
    for (int j = 0; j < b.height; ++j) top = std::max<int>(top, b.coverage[static_cast<size_t>(j) * b.width + i]);
    sum += static_cast<float>(top) / 255.0f;
  }
  return sum;
}

float RenderedCentroid(const GlyphBitmap& b) {
  double weighted = 0, total = 0;
  for (int j = 0; j < b.height; ++j)
    for (int i = 0; i < b.width; ++i) {
      const double c = b.coverage[static_cast<size_t>(j) * b.width + i];
      weighted += (b.x0 + i + 0.5) * c;
      total += c;
    }
  return total > 0 ? static_cast<float>(weighted / total) : 0.0f;
}

}  // namespace

const OutlineFace* OutlineFont_GetFace(int bold) {
  SetUpFaces();
  const OutlineFace* f = &gaOutlineFaces[bold ? 1 : 0];
  return f->ready ? f : nullptr;
}

const char* OutlineFont_GetStyleName(const OutlineFace* face) { return face ? face->style : ""; }

int OutlineFont_FindGlyph(const OutlineFace* face, int code) {
  return face && face->ready ? stbtt_FindGlyphIndex(&face->info, code) : 0;
}

GlyphInk OutlineFont_MeasureInk(const FontPageImage& page, const GlyphCell& cell) {
  GlyphInk ink;
  double total = 0, weighted = 0, width = 0;
  for (int i = 0; i < cell.w; ++i) {
    float top = 0;
    for (int j = 0; j < cell.h; ++j) {
      const float a = page.Alpha(cell.x + i, cell.y + j);
      total += a;
      weighted += a * (i + 0.5);
      top = std::max(top, a);
    }
    width += top;
  }
  for (int j = 0; j < cell.h; ++j) {
    bool solid = false;
    for (int i = 0; i < cell.w && !solid; ++i) solid = page.Alpha(cell.x + i, cell.y + j) >= 0.5f;
    if (!solid) continue;
    if (ink.firstRow < 0) ink.firstRow = j;
    ink.rowEnd = j + 1;
  }
  ink.total = static_cast<float>(total);
  ink.centroidX = total > 0 ? static_cast<float>(weighted / total) : 0.0f;
  ink.inkWidth = static_cast<float>(width);
  return ink;
}

namespace {

const FaceGlyph* ReadGlyph(const OutlineFace* face, int glyph) {
  if (!face || !face->ready || glyph < 0 || static_cast<size_t>(glyph) >= face->glyphs.size()) return nullptr;
  auto& g = const_cast<FaceGlyph&>(face->glyphs[static_cast<size_t>(glyph)]);  // filled on first use
  // Font pages are upgraded by several workers at once.
  static std::mutex fill;
  const std::lock_guard<std::mutex> lock(fill);
  if (!g.read) {
    g.read = true;
    g.hasBox = stbtt_GetGlyphBox(&face->info, glyph, &g.box[0], &g.box[1], &g.box[2], &g.box[3]) != 0;
    stbtt_vertex* vertices = nullptr;
    const int n = stbtt_GetGlyphShape(&face->info, glyph, &vertices);
    if (vertices && n > 0) g.outline.assign(vertices, vertices + n);
    stbtt_FreeShape(&face->info, vertices);
  }
  return &g;
}
}  // namespace

namespace {
// The glyph's box at the scales and shift; false when it is empty or too large, as the
// bitmap of OutlineFont_RasteriseGlyph then is.
bool GlyphBox(const FaceGlyph* g, float sx, float sy, float dx, float dy, GlyphBitmap* b) {
  if (!g || !g->hasBox) return false;
  const int bx0 = g->box[0], by0 = g->box[1], bx1 = g->box[2], by1 = g->box[3];
  const int x0 = static_cast<int>(std::floor(bx0 * sx + dx)), y0 = static_cast<int>(std::floor(-by1 * sy + dy));
  const int x1 = static_cast<int>(std::ceil(bx1 * sx + dx)), y1 = static_cast<int>(std::ceil(-by0 * sy + dy));
  if (x1 - x0 <= 0 || y1 - y0 <= 0 || x1 - x0 > 4096 || y1 - y0 > 4096) return false;
  b->x0 = x0, b->y0 = y0, b->width = x1 - x0, b->height = y1 - y0;
  return true;
}

// Into *b, whose memory is reused: glyph rendering rasterises the same glyph several
// times, for thousands of glyphs while a font loads.
void RasteriseInto(const OutlineFace* face, int glyph, float sx, float sy, float dx, float dy, GlyphBitmap* b) {
  const FaceGlyph* g = ReadGlyph(face, glyph);
  if (!GlyphBox(g, sx, sy, dx, dy, b)) {
    b->x0 = b->y0 = b->width = b->height = 0;
    b->coverage.clear();
    return;
  }
  b->coverage.assign(static_cast<size_t>(b->width) * b->height, 0);
  // As stb_truetype's own glyph bitmap: its usual flatness, y up in the font.
  stbtt__bitmap out{b->width, b->height, b->width, b->coverage.data()};
  if (!g->outline.empty())
    stbtt_Rasterize(&out, 0.35f, const_cast<stbtt_vertex*>(g->outline.data()), static_cast<int>(g->outline.size()), sx,
                    sy, dx, dy, b->x0, b->y0, 1, nullptr);
}

}  // namespace

GlyphBitmap OutlineFont_RasteriseGlyph(const OutlineFace* face, int glyph, float sx, float sy, float dx, float dy) {
  GlyphBitmap b;
  RasteriseInto(face, glyph, sx, sy, dx, dy, &b);
  return b;
}

void OutlineFont_RenderGlyph(const FaceFit& fit, int glyph, const GlyphInk& ink, bool widthCorrection, int c, int w,
                             int h, float* buffer) {
  const OutlineFace* face = fit.face;
  if (!face || !face->ready || c <= 0 || w <= 0 || h <= 0 || !buffer) return;
  const float s = fit.size / face->unitsPerEm * static_cast<float>(c);
  float sx = s;
  const float sy = s;
  const int cellW = w * c, cellH = h * c;
  const OutlineScratchScope scope;
  GlyphBitmap& b = OutlineScratch_Current()->render;
  if (widthCorrection) {
    RasteriseInto(face, glyph, sx, sy, 0, 0, &b);
    const float r = RenderedInkWidth(b);
    if (r / c >= 3 && ink.inkWidth >= 3) {
      sx = s * std::clamp(ink.inkWidth / (r / c), 0.9f, 1.1f);
      RasteriseInto(face, glyph, sx, sy, 0, 0, &b);
    }
  } else if (!GlyphBox(ReadGlyph(face, glyph), sx, sy, 0, 0, &b)) {
    b.width = 0;  // only the width counts until the centroid is needed
  }
  if (b.width > cellW) sx *= static_cast<float>(cellW) / static_cast<float>(b.width);
  if (b.width > cellW || !widthCorrection) RasteriseInto(face, glyph, sx, sy, 0, 0, &b);
  float shift = ink.centroidX * c - RenderedCentroid(b);
  shift = std::max(shift, static_cast<float>(-b.x0));
  shift = std::min(shift, static_cast<float>(cellW - b.width - b.x0));
  const float shiftWhole = std::floor(shift);
  const float o = fit.baseline * c;
  const float oWhole = std::floor(o);
  RasteriseInto(face, glyph, sx, sy, shift - shiftWhole, o - oWhole, &b);
  if (b.width == 0) return;
  const float top = oWhole + static_cast<float>(b.y0);
  const float height = static_cast<float>(b.height);

  // A glyph taller than its cell is squeezed above the cap line and below the baseline.
  const float capLine = face->hasCapTop ? o - sy * static_cast<float>(face->capTop) : o;
  const float e = 0.5f * c;
  const float above = (e < capLine && top < e) ? (capLine - e) / (capLine - top) : 1.0f;
  const float g0 = (static_cast<float>(h) - 0.5f) * c;
  const float below = (o < g0 && g0 < top + height) ? (g0 - o) / (top + height - o) : 1.0f;

  const int columnShift = static_cast<int>(shiftWhole);
  for (int j = 0; j < cellH; ++j) {
    float y = static_cast<float>(j) + 0.5f;
    if (below < 1 && y > o) {
      y = o + (y - o) / below;
    } else if (above < 1 && y < capLine) {
      y = capLine - (capLine - y) / above;
    }
    const float v = y - top - 0.5f;
    const float kf = std::floor(v);
    if (kf < -1 || kf >= height) continue;
    const int k = static_cast<int>(kf);
    const float t = v - kf;
    float* row = buffer + static_cast<size_t>(j) * cellW;
    for (int i = 0; i < b.width; ++i) {
      const int col = b.x0 + i + columnShift;
      if (col < 0 || col >= cellW) continue;
      const float upper = k >= 0 ? b.coverage[static_cast<size_t>(k) * b.width + i] : 0.0f;
      const float lower = k + 1 < b.height ? b.coverage[static_cast<size_t>(k + 1) * b.width + i] : 0.0f;
      row[col] += (upper + (lower - upper) * t) / 255.0f;
    }
  }
}

float OutlineFont_FitFace(FaceFit* fit, const FontPageImage& page, const std::vector<FitSample>& samples, float low,
                          float high) {
  double err[9] = {};
  double total = 0;
  float weights[9], lifts[9];
  for (int k = 0; k < 9; ++k) {
    weights[k] = low + static_cast<float>(k) * (high - low) / 8.0f;
    lifts[k] = 4.0f * weights[k];
  }
  // With rising lifts a sample that is in at one weight stays in at every higher one, so
  // each sample needs only the first weight that takes it in; the per-weight counts are
  // sums of those.
  bool rising = true;
  for (int k = 1; k < 9; ++k) rising = rising && lifts[k] >= lifts[k - 1];
  // The buffers outlive the call: the search makes thousands of calls on the same cells.
  // Only each sample's side of the edge after the lift counts, so distances further
  // than the largest lift can be clamped.
  float reach = 0;
  for (float lift : lifts) reach = std::max(reach, std::fabs(lift));
  const OutlineScratchScope scope;
  FitScratch& scratch = OutlineScratch_Current()->fit;
  for (const FitSample& sample : samples) {
    const GlyphCell& cell = sample.cell;
    if (cell.w <= 0 || cell.h <= 0) continue;
    const GlyphInk ink = OutlineFont_MeasureInk(page, cell);
    const int fw = 4 * cell.w, fh = 4 * cell.h;
    const size_t n = static_cast<size_t>(fw) * fh;
    if (scratch.buffer.size() < n) scratch.buffer.resize(n), scratch.field.resize(n);
    std::fill_n(scratch.buffer.data(), n, 0.0f);
    OutlineFont_RenderGlyph(*fit, sample.glyph, ink, false, 4, cell.w, cell.h, scratch.buffer.data());
    Sdf_FromCoverageBandInto(scratch.buffer.data(), fw, fh, reach + 1.0f, scratch.field.data());
    const float* f = scratch.field.data();
    for (int py = 0; py < cell.h; ++py)
      for (int px = 0; px < cell.w; ++px) {
        int in[10] = {};  // by the first weight that takes the sample in; 9 for none
        for (int sy = 0; sy < 4; ++sy) {
          const float* row = f + static_cast<size_t>(4 * py + sy) * fw + 4 * px;
          for (int sx = 0; sx < 4; ++sx) {
            const float value = row[sx];
            if (!rising) {
              for (int k = 0; k < 9; ++k) in[k] += value + lifts[k] > 0.0f;
              continue;
            }
            int first = value + lifts[8] > 0.0f ? 0 : 9;  // far outside: out at every weight
            while (first < 8 && !(value + lifts[first] > 0.0f)) ++first;
            ++in[first];
          }
        }
        const float alpha = page.Alpha(cell.x + px, cell.y + py);
        int count = 0;
        for (int k = 0; k < 9; ++k) {
          count = rising ? count + in[k] : in[k];
          err[k] += std::fabs(static_cast<float>(count) / 16.0f - alpha);
        }
      }
    total += ink.total;
  }
  scratch.Trim();
  int best = 0;
  for (int k = 1; k < 9; ++k)
    if (err[k] < err[best]) best = k;
  fit->weight = weights[best];
  return total > 0 ? static_cast<float>(err[best] / total) : 1e9f;
}

bool OutlineFont_ChooseFace(const FontPageImage& page, const FontGlyphRect* rects, int count, FaceFit* fit,
                            float* error) {
  const OutlineFace* faces[2] = {OutlineFont_GetFace(0), OutlineFont_GetFace(1)};
  if (!faces[0] || !faces[1] || !rects || count <= 0 || !fit) return false;
  const OutlineScratchScope scope;  // kept across the rounds of tries
  std::vector<FitSample> samples[2];
  int reference = -1;
  GlyphInk referenceInk;
  for (const char* p = "HOaenos08R"; *p; ++p) {
    const FontGlyphRect* r = nullptr;
    for (int i = 0; i < count && !r; ++i)
      if (rects[i].code == static_cast<unsigned char>(*p)) r = &rects[i];
    // A cell larger than the page is no glyph of it (and would need unbounded buffers).
    if (!r || r->w > page.width || r->h > page.height) continue;
    const GlyphCell cell{r->x, r->y, r->w, r->h};
    const GlyphInk ink = OutlineFont_MeasureInk(page, cell);
    if (!(ink.total > 0)) continue;
    if (reference < 0 && (*p == 'H' || *p == '0' || *p == '8')) {
      reference = static_cast<int>(samples[0].size());
      referenceInk = ink;
    }
    for (int f = 0; f < 2; ++f) samples[f].push_back({cell, OutlineFont_FindGlyph(faces[f], *p)});
  }
  if (samples[0].size() < 3 || reference < 0) return false;
  const float href = static_cast<float>(referenceInk.rowEnd - referenceInk.firstRow);
  const float b0 = static_cast<float>(referenceInk.rowEnd);

  // The coarse sizes 1.2·href, +0.2, … up to 1.6·href, summed in single precision. The
  // error changes slowly with the size, so every fourth size is tried first, then the
  // sizes around each face's best of those; the rest cannot win.
  std::vector<float> sizes;
  for (float s = 1.2f * href; s <= 1.6f * href; s += 0.2f) sizes.push_back(s);
  const int sizeCount = static_cast<int>(sizes.size());
  constexpr float kUntried = 2e9f;
  std::vector<FaceFit> coarseFits(2 * static_cast<size_t>(sizeCount));
  std::vector<float> coarseErrors(2 * static_cast<size_t>(sizeCount), kUntried);
  // Each round gathers the sizes still to try (face major) and tries them together.
  std::vector<int> round;
  auto queueCoarse = [&](int f, int i) {
    const int at = f * sizeCount + i;
    if (i < 0 || i >= sizeCount || coarseErrors[static_cast<size_t>(at)] != kUntried) return;
    if (std::find(round.begin(), round.end(), at) == round.end()) round.push_back(at);
  };
  auto tryRound = [&] {
    TryEach(static_cast<int>(round.size()), [&](int n) {
      const size_t at = static_cast<size_t>(round[static_cast<size_t>(n)]);
      const int f = static_cast<int>(at) / sizeCount, i = static_cast<int>(at) % sizeCount;
      coarseFits[at] = FaceFit{faces[f], sizes[static_cast<size_t>(i)], b0, 0};
      coarseErrors[at] = OutlineFont_FitFace(&coarseFits[at], page, samples[f], -0.3f, 0.3f);
    });
    round.clear();
  };
  constexpr int kCoarseStride = 4;
  for (int f = 0; f < 2; ++f) {
    for (int i = 0; i < sizeCount; i += kCoarseStride) queueCoarse(f, i);
    if ((sizeCount - 1) % kCoarseStride != 0) queueCoarse(f, sizeCount - 1);
  }
  tryRound();
  for (int f = 0; f < 2; ++f) {
    int bestIndex = 0;
    for (int i = 1; i < sizeCount; ++i)
      if (coarseErrors[static_cast<size_t>(f * sizeCount + i)] < coarseErrors[static_cast<size_t>(f * sizeCount + bestIndex)])
        bestIndex = i;
    for (int i = bestIndex - kCoarseStride + 1; i < bestIndex + kCoarseStride; ++i) queueCoarse(f, i);
  }
  tryRound();
  // The best in the order of the full search: regular before bold, smaller size first,
  // only a strictly smaller error replacing the best.
  float bestError = 1e9f;
  FaceFit best;
  for (size_t at = 0; at < coarseErrors.size(); ++at)
    if (coarseErrors[at] != kUntried && coarseErrors[at] < bestError) bestError = coarseErrors[at], best = coarseFits[at];
  if (!best.face) return false;
  const int faceIndex = best.face == faces[0] ? 0 : 1;
  const FaceFit coarse = best;

  // The fine grid: baseline offsets -0.5 to +0.5 by 0.125 (rows) and size offsets -0.2 to
  // +0.2 by 0.05 (columns). A descent from the middle tries a point's eight neighbours and
  // moves to the best of them while that beats where it stands.
  FaceFit fineFits[9][9];
  float fineErrors[9][9];
  for (auto& row : fineErrors)
    for (float& e : row) e = kUntried;
  auto tryFine = [&](int iy, int is) {
    float ds = -0.2f;
    for (int k = 0; k < is; ++k) ds += 0.05f;
    const float dy = -0.5f + 0.125f * static_cast<float>(iy);
    fineFits[iy][is] = FaceFit{coarse.face, coarse.size + ds, coarse.baseline + dy, 0};
    fineErrors[iy][is] = OutlineFont_FitFace(&fineFits[iy][is], page, samples[faceIndex], coarse.weight - 0.15f,
                                             coarse.weight + 0.15f);
  };
  int atY = 4, atS = 4;
  tryFine(atY, atS);
  for (;;) {
    int points[8][2], count = 0;
    for (int oy = -1; oy <= 1; ++oy)
      for (int os = -1; os <= 1; ++os) {
        const int iy = atY + oy, is = atS + os;
        if (iy >= 0 && iy <= 8 && is >= 0 && is <= 8 && fineErrors[iy][is] == kUntried)
          points[count][0] = iy, points[count][1] = is, ++count;
      }
    TryEach(count, [&](int n) { tryFine(points[n][0], points[n][1]); });
    int nextY = atY, nextS = atS;
    for (int oy = -1; oy <= 1; ++oy)
      for (int os = -1; os <= 1; ++os) {
        const int iy = atY + oy, is = atS + os;
        if (iy >= 0 && iy <= 8 && is >= 0 && is <= 8 && fineErrors[iy][is] < fineErrors[nextY][nextS])
          nextY = iy, nextS = is;
      }
    if (nextY == atY && nextS == atS) break;
    atY = nextY, atS = nextS;
  }
  for (int iy = 0; iy < 9; ++iy)
    for (int is = 0; is < 9; ++is)
      if (fineErrors[iy][is] != kUntried && fineErrors[iy][is] < bestError)
        bestError = fineErrors[iy][is], best = fineFits[iy][is];
  *fit = best;
  if (error) *error = bestError;
  return true;
}
