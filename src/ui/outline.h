// The 2D layer's distance-field machinery: distance fields, outline faces fitted to
// bitmap font pages, the font-page upgrade and the vectorised icons. The rest of the
// game sees only OutlineFont_UpgradeFont and Icon_VectoriseTexture (ui/ui.h); this is
// for the layer itself, its tests and benchmarks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Working memory that the distance-field and glyph code reuse from call to call on one
// thread, held while a scope is open there; a call outside any scope opens its own for
// the call. A thread that makes many calls (the font upgrade's workers) opens one for
// its whole run. Scopes own the memory rather than thread_local objects: MinGW's
// clean-up of those as a thread ends has corrupted the heap.
struct OutlineScratch;
class OutlineScratchScope {
 public:
  OutlineScratchScope();
  ~OutlineScratchScope();
  OutlineScratchScope(const OutlineScratchScope&) = delete;
  OutlineScratchScope& operator=(const OutlineScratchScope&) = delete;

 private:
  std::unique_ptr<OutlineScratch> own_;  // null when an outer scope's memory is used
};

// ---- Distance fields. Coverage >= 0.5 is inside; results are in samples, positive
// inside, each sample's distance to the nearest centre of the other kind minus one half.
std::vector<float> Sdf_FromCoverage(const float* coverage, int width, int height);
// The same into width·height floats the caller holds (font loading reuses them).
void Sdf_FromCoverageInto(const float* coverage, int width, int height, float* field);
// The same where only |d| <= band matters: exact there, and +-band beyond it. Much
// cheaper when the band is narrow beside the image.
void Sdf_FromCoverageBandInto(const float* coverage, int width, int height, float band, float* field);
// In place, squared distances (1e20 for none).
void Sdf_Transform2D(float* grid, int width, int height);
// v holds n ints and z n + 1 doubles.
void Sdf_Transform1D(const float* f, float* d, int n, int* v, double* z);

// ---- Font pages
struct FontGlyphRect {
  uint16_t code;  // 0-255
  int16_t x, y, w, h;  // page pixels
};
struct FontPageImage {
  int32_t width = 0, height = 0;
  std::vector<float> red, green, blue, alpha;  // bytes / 255, rows top-down
  float Alpha(int x, int y) const {  // 0 outside the page
    return x < 0 || y < 0 || x >= width || y >= height ? 0.0f : alpha[static_cast<size_t>(y) * width + x];
  }
};
struct OutlineFontPage {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bgra;  // rows top-down, packed
};
// An upgraded page as the cache keeps it: alpha by itself and the colour as runs over
// the texels in row order (a glyph cell is one colour), near a quarter of the texels.
struct OutlineFontPacked {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> alpha;
  std::vector<uint32_t> runs;  // pairs: texel count, then blue | green << 8 | red << 16
};
OutlineFontPacked OutlineFont_Pack(const OutlineFontPage& page);
// Writes the page's rows, pitch bytes apart, into rows (at least height rows of width * 4).
void OutlineFont_Unpack(const OutlineFontPacked& packed, uint8_t* rows, size_t pitch);

struct GlyphCell {
  int32_t x, y, w, h;
};
struct GlyphInk {
  float total = 0, centroidX = 0, inkWidth = 0;
  int32_t firstRow = -1, rowEnd = -1;  // rows with alpha >= 0.5
};
struct OutlineFace;  // one of the two built-in faces
struct FaceFit {
  const OutlineFace* face = nullptr;
  float size = 0;      // em size, page pixels
  float baseline = 0;  // page pixels below the cell's top
  float weight = 0;    // page pixels added to the distance (positive thickens)
};
struct FitSample {
  GlyphCell cell;
  int32_t glyph;
};
struct GlyphBitmap {
  int32_t x0 = 0, y0 = 0, width = 0, height = 0;
  std::vector<uint8_t> coverage;
};

// Sets both faces up on the first call; null when that face was refused.
const OutlineFace* OutlineFont_GetFace(int bold);
const char* OutlineFont_GetStyleName(const OutlineFace* face);
int OutlineFont_FindGlyph(const OutlineFace* face, int code);  // 0 when none
GlyphInk OutlineFont_MeasureInk(const FontPageImage& page, const GlyphCell& cell);
bool OutlineFont_ChooseFace(const FontPageImage& page, const FontGlyphRect* rects, int count, FaceFit* fit,
                            float* error);
float OutlineFont_FitFace(FaceFit* fit, const FontPageImage& page, const std::vector<FitSample>& samples, float low,
                          float high);
// Adds the glyph into a zeroed (w·c) by (h·c) buffer whose samples are 1/c page pixel.
void OutlineFont_RenderGlyph(const FaceFit& fit, int glyph, const GlyphInk& ink, bool widthCorrection, int c, int w,
                             int h, float* buffer);
GlyphBitmap OutlineFont_RasteriseGlyph(const OutlineFace* face, int glyph, float sx, float sy, float dx, float dy);

// The upgraded page of a font image, without the graphics device; the log line it
// would write goes to *logLine.
OutlineFontPage OutlineFont_UpgradeImage(const char* name, const FontPageImage& page, const FontGlyphRect* rects,
                                         int count, std::string* logLine);
// How many workers upgrade a page's glyphs; 0 (the default) follows the cores.
void OutlineFont_SetUpgradeWorkers(int workers);
int OutlineFont_GetUpgradeWorkers();  // the number in use, at least 1
// The cache key of a page and its rectangles.
std::string OutlineFont_CacheKey(const char* name, const FontPageImage& page, const FontGlyphRect* rects, int count);
size_t OutlineFont_GetCacheCount();
// A loaded slot's glyph rectangles (one per mapped character code, in code order, into
// rects[256]), its page's name and texture; 0 for a slot without a font.
struct GfxTexture;
int Font_GetGlyphRects(int slot, FontGlyphRect* rects, const char** name, GfxTexture** page);

// ---- Vector icons
struct IconCell {
  int32_t x, y, w, h;
};
struct IconSourceImage {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> argb;  // alpha in the top byte, rows top-down
};
struct IconFieldTexture {
  int32_t width = 0, height = 0;  // W·t by 3·H·t
  std::vector<uint8_t> bgra;
};
IconFieldTexture Icon_VectoriseBitmap(const IconSourceImage& source, const std::vector<IconCell>& cells, bool smooth,
                                      bool map, bool matrix);
// A (width·c) by (height·c) field in samples, positive inside; empty when tracing fails.
std::vector<float> Icon_TraceCellsToField(const float* coverage, int width, int height, int c, bool smooth);
size_t Icon_GetCacheBytes();
size_t Icon_GetCacheCount();
