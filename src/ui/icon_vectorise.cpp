// Vectorised icons: small icon and map bitmaps are traced into curves and stored as
// distance fields three layers high (shape, fill colour, detail colour), so they stay
// sharp when drawn larger than authored. Results are cached by content for the run.
#include <potracelib.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <numbers>

#include "gfx/frontend/gfx_api.h"
#include "host/host.h"
#include "ui/outline.h"
#include "ui/ui.h"

namespace {

// Turns recognised icon bitmaps into layered distance-field textures that replace the originals.
// Icon_VectoriseTexture is the entry: file stem and size pick the cells, the pixels are read back,
// and the field comes from the cache or from Icon_VectoriseBitmap. That chooses two colours per
// cell, traces the alpha coverage and, for two-colour cells, its fill-coloured part, then packs
// both. Distances are positive inside a shape and counted in fine samples, 4t to a source pixel,
// until EncodeDistance scales them. A failure on the way leaves the texture without a replacement.
constexpr size_t kIconCacheLimit = 33554432;

struct IconCache {
  std::map<std::string, IconFieldTexture> entries;
  // Sum of the bgra sizes in entries; it must change together with the map, since the limit test
  // reads only this.
  size_t bytes = 0;
};
IconCache& Cache() {
  static IconCache cache;
  return cache;
}

// Decided from name and size alone. Each cell is traced separately, map forces t to 4, smooth asks
// for curves instead of polygons, and matrix swaps the shape trace for a fitted disc.
struct Recognised {
  std::vector<IconCell> cells;
  bool map = false, smooth = false, matrix = false;
};

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Expects a lower-case stem without extension. False means the texture is left alone, and cells
// are filled only on success.
bool Recognise(const std::string& stem, int w, int h, Recognised* r) {
  auto whole = [&] { r->cells = {IconCell{0, 0, w, h}}; };
  if (stem.size() == 5 && stem.compare(0, 4, "cha0") == 0 && stem[4] >= '1' && stem[4] <= '8') {
    if (w != 128 || h != 128) return false;
    whole(), r->map = r->smooth = true;
  } else if (stem == "smmatrix") {
    if (!((w == 16 && h == 16) || (w == 32 && h == 32))) return false;
    whole(), r->map = r->smooth = r->matrix = true;
  } else if (stem == "chalblob") {
    if (w != 64 || h != 64) return false;
    whole(), r->map = r->smooth = true;
  } else if (stem == "arrows4" && w == 256 && h == 128) {
    for (int k = 0; k < 8; ++k) r->cells.push_back(IconCell{64 * (k % 4), 64 * (k / 4), 64, 64});
    r->smooth = true;
  } else if (stem == "arrows4" && w == 512 && h == 256) {
    // The cells follow no even grid at this size, so each is spelled out; the last is 107 by 92,
    // not 102 square.
    r->cells = {{1, 0, 102, 102},   {103, 0, 102, 102},   {205, 0, 102, 102},   {307, 0, 102, 102},
                {1, 102, 102, 102}, {103, 102, 102, 102}, {205, 102, 102, 102}, {307, 109, 107, 92}};
    r->smooth = true;
  } else if (stem == "circle") {
    if (!InRange(w, 8, 64) || !InRange(h, 8, 64)) return false;
    whole(), r->smooth = true;
  } else if (stem == "ar_640a" || stem == "ar_640d" || stem == "tick" || stem == "arrow" || stem == "cross" ||
             stem == "box") {
    if (!InRange(w, 8, 64) || !InRange(h, 8, 64)) return false;
    whole();
  } else {
    return false;
  }
  return true;
}

uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFFu; }
int Channel(uint32_t rgb, int shift) { return static_cast<int>(rgb >> shift & 0xFF); }
int DistanceSq(uint32_t a, uint32_t b) {
  int sum = 0;
  for (int s = 0; s <= 16; s += 8) sum += (Channel(a, s) - Channel(b, s)) * (Channel(a, s) - Channel(b, s));
  return sum;
}

struct CellColours {
  uint32_t fill, detail;
  bool differ;
};

// Fill is the most frequent nearly opaque colour that is not near black; detail is the nearly
// opaque colour farthest from fill. If no such pixel differs from fill, detail stays equal to it.
CellColours ChooseColours(const IconSourceImage& src, const IconCell& cell) {
  std::map<uint32_t, int> counts;
  bool anyOpaque = false;
  auto pixel = [&](int x, int y) { return src.argb[static_cast<size_t>(y) * src.width + x]; };
  for (int y = cell.y; y < cell.y + cell.h; ++y)
    for (int x = cell.x; x < cell.x + cell.w; ++x) {
      const uint32_t p = pixel(x, y);
      if ((p >> 24) < 240) continue;
      anyOpaque = true;
      const uint32_t rgb = Rgb(p);
      // Colours with no channel above 32 are not counted, so a large black outline cannot win over
      // a smaller coloured body.
      if (std::max({Channel(rgb, 0), Channel(rgb, 8), Channel(rgb, 16)}) > 32) ++counts[rgb];
    }
  CellColours c{};
  if (counts.empty()) {
    // Nothing was counted: black if the cell has opaque but dark pixels, white if it has no opaque
    // ones.
    c.fill = anyOpaque ? 0x000000u : 0xFFFFFFu;
  } else {
    int best = 0;
    for (const auto& [rgb, n] : counts)  // ascending: ties keep the smaller value
      if (n > best) best = n, c.fill = rgb;
  }
  c.detail = c.fill;
  int farthest = 0;
  for (int y = cell.y; y < cell.y + cell.h; ++y)
    for (int x = cell.x; x < cell.x + cell.w; ++x) {
      const uint32_t p = pixel(x, y);
      if ((p >> 24) < 240) continue;
      const int d = DistanceSq(Rgb(p), c.fill);
      if (d > farthest) farthest = d, c.detail = Rgb(p);
    }
  c.differ = c.detail != c.fill;
  return c;
}

// Fits an ideal disc with the same area and centre of mass as the coverage: a coverage sum of 314
// gives a radius of about 10 source pixels. No coverage gives an empty vector, which makes
// Icon_VectoriseBitmap give up.
std::vector<float> DiscField(const std::vector<float>& a, int bw, int bh, int c) {
  double area = 0, cx = 0, cy = 0;
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x) {
      const double v = a[static_cast<size_t>(y) * bw + x];
      area += v, cx += v * (x + 0.5), cy += v * (y + 0.5);
    }
  if (area <= 0) return {};
  cx /= area, cy /= area;
  const double r = std::sqrt(area / std::numbers::pi);
  const int fw = bw * c, fh = bh * c;
  std::vector<float> field(static_cast<size_t>(fw) * fh);
  for (int j = 0; j < fh; ++j)
    for (int i = 0; i < fw; ++i) {
      const double dx = (i + 0.5) / c - cx, dy = (j + 0.5) / c - cy;
      field[static_cast<size_t>(j) * fw + i] = static_cast<float>((r - std::sqrt(dx * dx + dy * dy)) * c);
    }
  return field;
}

// The sum holds 16 fine distances and a source pixel is 4t samples, so dividing by 256t maps two
// source pixels either way onto 0 to 1, with the edge at 0.5, stored as 128. With t = 4 and a mean
// distance of 8, half a pixel inside, the sum is 128 and the byte 159.
uint8_t EncodeDistance(float sum, int t) {
  const float v = std::clamp(sum / (256.0f * static_cast<float>(t)) + 0.5f, 0.0f, 1.0f);
  return static_cast<uint8_t>(std::lround(255.0f * v));
}

// Goes through a temporary four-byte-per-pixel copy, so the loop reads one layout whatever the
// source format. Once created, the copy is released on success and failure alike.
bool ReadSource(GfxTexture* texture, IconSourceImage* image) {
  const int32_t w = texture->width, h = texture->height;
  GfxTexture* copy = Gfx_CreateTexture(w, h, kGfxFormatA8R8G8B8, 1, 8);
  if (!copy) return false;
  Gfx_CopyTexture(copy, texture);
  GfxSurfaceDesc desc;
  if (!Gfx_LockTexture(copy, 0, 0, &desc)) {
    Gfx_ReleaseTexture(copy);
    return false;
  }
  image->width = w, image->height = h;
  image->argb.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = desc.data + static_cast<size_t>(y) * desc.pitch;
    // Bytes lie in the order B, G, R, A; joined from low to high they give 0xAARRGGBB.
    for (int x = 0; x < w; ++x)
      image->argb[static_cast<size_t>(y) * w + x] = static_cast<uint32_t>(row[4 * x]) |
                                                    static_cast<uint32_t>(row[4 * x + 1]) << 8 |
                                                    static_cast<uint32_t>(row[4 * x + 2]) << 16 |
                                                    static_cast<uint32_t>(row[4 * x + 3]) << 24;
  }
  Gfx_UnlockTexture(copy);
  Gfx_ReleaseTexture(copy);
  return true;
}

// The field's bytes are copied into the new texture, so the cache may drop the entry afterwards.
void Install(GfxTexture* texture, const IconFieldTexture& field) {
  GfxTexture* replacement = Gfx_CreateTexture(field.width, field.height, kGfxFormatA8R8G8B8, 1, kGfxTexVectorIcon);
  if (!replacement) return;
  GfxSurfaceDesc desc;
  if (!Gfx_LockTexture(replacement, 0, 0, &desc)) {
    Gfx_ReleaseTexture(replacement);
    return;
  }
  const size_t rowBytes = static_cast<size_t>(field.width) * 4;
  for (int y = 0; y < field.height; ++y)
    std::memcpy(desc.data + static_cast<size_t>(y) * desc.pitch, field.bgra.data() + y * rowBytes, rowBytes);
  Gfx_UnlockTexture(replacement);
  Gfx_SetTextureReplacement(texture, replacement);
}

}  // namespace

// Thresholds the coverage, traces it with potrace, rasterises the outlines at c samples per pixel
// and converts that to signed distances. Bad arguments or a failed trace give an empty result;
// coverage that never reaches 0.5 is not treated as a failure here.
std::vector<float> Icon_TraceCellsToField(const float* coverage, int width, int height, int c, bool smooth) {
  if (!coverage || width <= 0 || height <= 0 || c <= 0 || width > 1024 || height > 1024) return {};
  // Larger smooth shapes are traced at four times the size, so the outline can follow the grey
  // edge pixels. width includes the caller's four pixels of margin, so a 61-pixel cell is the
  // first to get this.
  const int u = smooth && width > 64 ? 4 : 1;
  const int pw = width * u, ph = height * u;
  constexpr int kBits = 8 * static_cast<int>(sizeof(potrace_word));
  const int words = (pw + kBits - 1) / kBits;
  std::vector<potrace_word> map(static_cast<size_t>(words) * ph, 0);
  auto at = [&](int x, int y) {
    return x < 0 || y < 0 || x >= width || y >= height ? 0.0f : coverage[static_cast<size_t>(y) * width + x];
  };
  for (int Y = 0; Y < ph; ++Y) {
    potrace_word* row = &map[static_cast<size_t>(ph - 1 - Y) * words];  // potrace counts rows from the bottom
    for (int X = 0; X < pw; ++X) {
      float v;
      if (u == 1) {
        v = at(X, Y);
      } else {
        // Lines up the pixel centres of both grids: X = 0 with u = 4 gives x = -0.375, between the
        // empty column -1 and column 0. A cast in place of floor would make tx negative there.
        const float x = (X + 0.5f) / u - 0.5f, y = (Y + 0.5f) / u - 0.5f;
        const float fx = std::floor(x), fy = std::floor(y);
        const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
        const float tx = x - fx, ty = y - fy;
        v = (at(ix, iy) * (1 - tx) + at(ix + 1, iy) * tx) * (1 - ty) +
            (at(ix, iy + 1) * (1 - tx) + at(ix + 1, iy + 1) * tx) * ty;
      }
      if (v >= 0.5f) row[X / kBits] |= potrace_word(1) << (kBits - 1 - X % kBits);
    }
  }
  potrace_bitmap_t bitmap{pw, ph, words, map.data()};
  potrace_param_t* param = potrace_param_default();
  if (!param) return {};
  param->turdsize = 0;
  // At 0 potrace makes every vertex a corner, so icons that are not smooth come out as polygons.
  param->alphamax = smooth ? 1.0 : 0.0;
  param->opttolerance = 0.025 * u;
  potrace_state_t* state = potrace_trace(param, &bitmap);
  potrace_param_free(param);
  if (!state || state->status != POTRACE_STATUS_OK) {
    if (state) potrace_state_free(state);
    return {};
  }
  std::vector<stbtt_vertex> vertices;
  // Converts to 64ths of a source pixel, as stbtt_vertex holds shorts, and turns potrace's upward
  // y into a downward one.
  auto vertex = [&](unsigned char type, potrace_dpoint_t p, const potrace_dpoint_t* c1, const potrace_dpoint_t* c2) {
    auto px = [&](double x) { return static_cast<short>(std::lround(x * 64.0 / u)); };
    auto py = [&](double y) { return static_cast<short>(std::lround((ph - y) * 64.0 / u)); };
    stbtt_vertex v{};
    v.type = type;
    v.x = px(p.x), v.y = py(p.y);
    if (c1) v.cx = px(c1->x), v.cy = py(c1->y);
    if (c2) v.cx1 = px(c2->x), v.cy1 = py(c2->y);
    vertices.push_back(v);
  };
  for (const potrace_path_t* path = state->plist; path; path = path->next) {
    const potrace_curve_t& curve = path->curve;
    if (curve.n <= 0) continue;
    // Curves are closed, so the first segment starts at the last one's end point.
    vertex(STBTT_vmove, curve.c[curve.n - 1][2], nullptr, nullptr);
    for (int i = 0; i < curve.n; ++i) {
      if (curve.tag[i] == POTRACE_CORNER) {
        vertex(STBTT_vline, curve.c[i][1], nullptr, nullptr);
        vertex(STBTT_vline, curve.c[i][2], nullptr, nullptr);
      } else {
        vertex(STBTT_vcubic, curve.c[i][2], &curve.c[i][0], &curve.c[i][1]);
      }
    }
  }
  potrace_state_free(state);

  const int fw = width * c, fh = height * c;
  std::vector<uint8_t> image(static_cast<size_t>(fw) * fh, 0);
  if (!vertices.empty()) {
    stbtt__bitmap out{fw, fh, fw, image.data()};
    const float scale = static_cast<float>(c) / 64.0f;
    // Holes run the opposite way to outer outlines and cancel in the fill. The scale turns 64
    // units into c samples, 0.25 for c = 16.
    stbtt_Rasterize(&out, 0.1f, vertices.data(), static_cast<int>(vertices.size()), scale, scale, 0, 0, 0, 0, 0,
                    nullptr);
  }
  std::vector<float> cov(image.size());
  for (size_t i = 0; i < image.size(); ++i) cov[i] = image[i] / 255.0f;
  std::vector<float> field = Sdf_FromCoverage(cov.data(), fw, fh);

  // Keep the area of the bitmap the shape was traced from.
  double target = 0;
  // Soft pixels count by their alpha here, while the threshold made them all or nothing; the shift
  // found below makes up the difference.
  for (int i = 0; i < width * height; ++i) target += coverage[i];
  target *= static_cast<double>(c) * c;
  const float p = 0.35f * static_cast<float>(c);
  double inside = 0;
  std::vector<float> band;
  for (float f : field) {
    // The shift stays within p either way, so samples above 1 + p are fully covered whatever it
    // is, and those below -1 - p never are. Only the band between is summed again at each step.
    if (f > 1 + p) ++inside;
    else if (f >= -1 - p) band.push_back(f);
  }
  float lo = -p, hi = p;
  // Bisection works because the area cannot shrink as o grows. With c = 16 the range of 11.2
  // samples is halved 14 times, to under 0.001.
  for (int step = 0; step < 14; ++step) {
    const float o = (lo + hi) / 2;
    double area = inside;
    for (float f : band) area += std::clamp(f + o + 0.5f, 0.0f, 1.0f);
    if (area < target) lo = o;
    else hi = o;
  }
  const float offset = (lo + hi) / 2;
  for (float& f : field) f += offset;
  return field;
}

IconFieldTexture Icon_VectoriseBitmap(const IconSourceImage& source, const std::vector<IconCell>& cells, bool smooth,
                                      bool map, bool matrix) {
  IconFieldTexture out;
  if (cells.empty() || source.width <= 0 || source.height <= 0) return out;
  // The first cell decides for the whole sheet, as the layers share one scale. A 256 by 128 sheet
  // of 64-pixel cells gets t = 4 and a texture of 1024 by 1536.
  const int t = map ? 4 : (cells[0].w < 96 ? 4 : 2);
  const int c = 4 * t;
  const int W = source.width, H = source.height;
  out.width = W * t, out.height = 3 * H * t;
  out.bgra.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
  const int layerRows = H * t;
  for (const IconCell& cell : cells) {
    if (cell.w <= 0 || cell.h <= 0 || cell.x < 0 || cell.y < 0 || cell.x + cell.w > W || cell.y + cell.h > H)
      return {};
    const CellColours colours = ChooseColours(source, cell);
    // Two empty pixels on each side keep the shape off the border and leave room for outside
    // distances, which EncodeDistance clips at two pixels.
    const int bw = cell.w + 4, bh = cell.h + 4;
    std::vector<float> a(static_cast<size_t>(bw) * bh, 0.0f), b(a.size(), 0.0f);
    const float fr = Channel(colours.fill, 16), fg = Channel(colours.fill, 8), fb = Channel(colours.fill, 0);
    const float dr = Channel(colours.detail, 16), dg = Channel(colours.detail, 8), db = Channel(colours.detail, 0);
    const float lengthSq = (fr - dr) * (fr - dr) + (fg - dg) * (fg - dg) + (fb - db) * (fb - db);
    bool twoColour = false;
    for (int y = 0; y < cell.h; ++y)
      for (int x = 0; x < cell.w; ++x) {
        const uint32_t p = source.argb[static_cast<size_t>(cell.y + y) * W + cell.x + x];
        const float av = static_cast<float>(p >> 24) / 255.0f;
        float bv = av;
        if (colours.differ) {
          const float pr = Channel(p, 16), pg = Channel(p, 8), pb = Channel(p, 0);
          // Position on the line from detail at 0 to fill at 1: white fill, black detail and a
          // grey of 128 give about 0.5. Differing colours guarantee that lengthSq is not zero.
          const float proj = ((pr - dr) * (fr - dr) + (pg - dg) * (fg - dg) + (pb - db) * (fb - db)) / lengthSq;
          bv = av * std::clamp(proj, 0.0f, 1.0f);
          // The pixel that supplied detail has an alpha of at least 240 and projects to 0, so it
          // sets this whenever the colours differ.
          if (av > 0.9f && bv < 0.1f) twoColour = true;
        }
        const size_t at = static_cast<size_t>(y + 2) * bw + x + 2;
        a[at] = av, b[at] = bv;
      }
    const std::vector<float> shape = matrix ? DiscField(a, bw, bh, c) : Icon_TraceCellsToField(a.data(), bw, bh, c, smooth);
    if (shape.empty()) return {};
    std::vector<float> ink;
    if (twoColour) {
      ink = Icon_TraceCellsToField(b.data(), bw, bh, c, smooth);
      if (ink.empty()) return {};
    }
    const int fw = bw * c;
    // Skips the two-pixel margin, 8t samples, then adds the 4 by 4 block under one output texel.
    auto blockSum = [&](const std::vector<float>& f, int i, int j) {
      float s = 0;
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) s += f[static_cast<size_t>(8 * t + 4 * j + y) * fw + 8 * t + 4 * i + x];
      return s;
    };
    for (int j = 0; j < t * cell.h; ++j)
      for (int i = 0; i < t * cell.w; ++i) {
        const size_t col = static_cast<size_t>(t * cell.x + i), row = static_cast<size_t>(t * cell.y + j);
        uint8_t* dist = &out.bgra[(row * out.width + col) * 4];
        dist[0] = EncodeDistance(blockSum(shape, i, j), t);
        // Without a second colour green holds 128, the edge value, and the red byte is 0 to mark
        // that.
        dist[1] = twoColour ? EncodeDistance(blockSum(ink, i, j), t) : 128;
        dist[2] = twoColour ? 255 : 0;
        dist[3] = 255;
        uint8_t* fill = &out.bgra[((row + layerRows) * out.width + col) * 4];
        uint8_t* detail = &out.bgra[((row + 2 * layerRows) * out.width + col) * 4];
        for (int k = 0; k < 3; ++k) {
          fill[k] = static_cast<uint8_t>(Channel(colours.fill, 8 * k));
          detail[k] = static_cast<uint8_t>(Channel(colours.detail, 8 * k));
        }
        fill[3] = detail[3] = 255;
      }
  }
  return out;
}

size_t Icon_GetCacheBytes() { return Cache().bytes; }
size_t Icon_GetCacheCount() { return Cache().entries.size(); }

void Icon_VectoriseTexture(const char* name, GfxTexture* texture) {
  if (!name || !texture || texture->replacement) return;
  const char* last = name;
  for (const char* p = name; *p; ++p)
    if (*p == '\\' || *p == '/') last = p + 1;
  std::string file(last);
  for (char& ch : file) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  const size_t dot = file.rfind('.');
  if (dot == std::string::npos) return;
  const std::string extension = file.substr(dot);
  if (extension != ".tga" && extension != ".dds") return;
  const std::string stem = file.substr(0, dot);
  Recognised r;
  if (!Recognise(stem, texture->width, texture->height, &r)) return;
  IconSourceImage source;
  if (!ReadSource(texture, &source)) return;

  uint64_t hash = 14695981039346656037ull;
  for (uint32_t p : source.argb) hash = (hash ^ p) * 1099511628211ull;
  char tail[64];
  std::snprintf(tail, sizeof tail, "|%dx%d|%llu", source.width, source.height, static_cast<unsigned long long>(hash));
  // The stem belongs in the key because it selects cells and tracing mode: equal pixels under two
  // names can give different fields.
  const std::string key = stem + tail;

  IconCache& cache = Cache();
  auto found = cache.entries.find(key);
  if (found == cache.entries.end()) {
    IconFieldTexture field = Icon_VectoriseBitmap(source, r.cells, r.smooth, r.map, r.matrix);
    if (field.bgra.empty()) return;
    // Crossing the limit empties the whole cache. A 1024 by 1536 field takes 6291456 bytes, so
    // five fit and a sixth clears them first.
    if (cache.bytes + field.bgra.size() > kIconCacheLimit) {
      cache.entries.clear();
      cache.bytes = 0;
    }
    cache.bytes += field.bgra.size();
    found = cache.entries.emplace(key, std::move(field)).first;
    Log_Print("%s: %s: vectorised %d original cells", r.map ? "maps" : "icons", stem.c_str(),
              static_cast<int>(r.cells.size()));
  }
  Install(texture, found->second);
}
