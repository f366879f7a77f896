// The outline-font upgrade: each font page gets a larger replacement whose alpha holds
// the signed distance to the glyph edges, so text stays sharp at any screen size. The
// letters and digits of "hel_" pages are redrawn from a fitted outline face; every other
// glyph is upsampled from the bitmap. Pages are computed once per run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "gfx/frontend/gfx_api.h"
#include "host/host.h"
#include "ui/outline.h"
#include "ui/ui.h"

namespace {


// Larger pages are left as bitmaps: their float planes alone would take gigabytes.
constexpr int64_t kMaxUpgradePixels = 2048 * 2048;

// Entries are never removed: upgraded textures make their texels from them.
std::map<std::string, OutlineFontPacked>& Cache() {
  static std::map<std::string, OutlineFontPacked> cache;
  return cache;
}

std::string FileName(const char* name) {
  const char* last = name;
  for (const char* p = name; *p; ++p)
    if (*p == '\\' || *p == '/') last = p + 1;
  std::string out(last);
  for (char& ch : out) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  return out;
}

int Scale(const FontGlyphRect* rects, int count) {
  int hmax = 1;
  for (int i = 0; i < count; ++i) hmax = std::max<int>(hmax, rects[i].h);
  return std::clamp((72 + hmax - 1) / hmax, 2, 4);
}

uint64_t Fnv(uint64_t hash, const void* bytes, size_t size) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
  return hash;
}

uint64_t FnvPlane(uint64_t hash, const std::vector<float>& plane) {
  for (float f : plane) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    const uint8_t le[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                           static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
    hash = Fnv(hash, le, 4);
  }
  return hash;
}

bool IsAlnum(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Catmull-Rom weights of the taps at -1, 0, +1 and +2 for a fraction t.
void CatmullRom(float t, float w[4]) {
  const float t2 = t * t, t3 = t2 * t;
  w[0] = (2 * t2 - t3 - t) / 2;
  w[1] = (3 * t3 - 5 * t2 + 2) / 2;
  w[2] = (4 * t2 - 3 * t3 + t) / 2;
  w[3] = (t3 - t2) / 2;
}

// Separable: across each cell row first, then down, with the weights of each output
// column and row worked once.
struct UpsampleScratch {
  std::vector<float> cell, weightsX, weightsY, across;
  std::vector<int> firstX, firstY;
};

void UpsampleBitmap(const FontPageImage& page, const FontGlyphRect& r, int d, float* buffer, UpsampleScratch* scratch) {
  const int bw = r.w * d, bh = r.h * d;
  std::vector<float>& cell = scratch->cell;
  cell.resize(static_cast<size_t>(r.w) * r.h);
  for (int cy = 0; cy < r.h; ++cy)
    for (int cx = 0; cx < r.w; ++cx) cell[static_cast<size_t>(cy) * r.w + cx] = page.Alpha(r.x + cx, r.y + cy);
  // Tap -1 of output column i (or row j) and its four weights.
  std::vector<int>& firstX = scratch->firstX;
  std::vector<int>& firstY = scratch->firstY;
  std::vector<float>& weightsX = scratch->weightsX;
  std::vector<float>& weightsY = scratch->weightsY;
  firstX.resize(static_cast<size_t>(bw)), firstY.resize(static_cast<size_t>(bh));
  weightsX.resize(static_cast<size_t>(bw) * 4), weightsY.resize(static_cast<size_t>(bh) * 4);
  for (int i = 0; i < bw; ++i) {
    const float x = (static_cast<float>(i) + 0.5f) / static_cast<float>(d) - 0.5f;
    const float fx = std::floor(x);
    firstX[static_cast<size_t>(i)] = static_cast<int>(fx) - 1;
    CatmullRom(x - fx, &weightsX[static_cast<size_t>(i) * 4]);
  }
  for (int j = 0; j < bh; ++j) {
    const float y = (static_cast<float>(j) + 0.5f) / static_cast<float>(d) - 0.5f;
    const float fy = std::floor(y);
    firstY[static_cast<size_t>(j)] = static_cast<int>(fy) - 1;
    CatmullRom(y - fy, &weightsY[static_cast<size_t>(j) * 4]);
  }
  std::vector<float>& across = scratch->across;  // each cell row, interpolated across
  across.resize(static_cast<size_t>(bw) * r.h);
  const float* a = cell.data();
  for (int cy = 0; cy < r.h; ++cy) {
    const float* source = a + static_cast<size_t>(cy) * r.w;
    float* row = across.data() + static_cast<size_t>(cy) * bw;
    for (int i = 0; i < bw; ++i) {
      const int x0 = firstX[static_cast<size_t>(i)];
      const float* w = &weightsX[static_cast<size_t>(i) * 4];
      float sum = 0;
      for (int t = 0; t < 4; ++t)
        if (x0 + t >= 0 && x0 + t < r.w) sum += w[t] * source[x0 + t];  // taps off the cell are 0
      row[i] = sum;
    }
  }
  for (int j = 0; j < bh; ++j) {
    const int y0 = firstY[static_cast<size_t>(j)];
    const float* w = &weightsY[static_cast<size_t>(j) * 4];
    float* out = buffer + static_cast<size_t>(j) * bw;
    for (int i = 0; i < bw; ++i) out[i] = 0.0f;
    for (int t = 0; t < 4; ++t) {
      if (y0 + t < 0 || y0 + t >= r.h) continue;
      const float* row = across.data() + static_cast<size_t>(y0 + t) * bw;
      for (int i = 0; i < bw; ++i) out[i] += w[t] * row[i];
    }
  }
}

// Sum over the cell of |mean of each pixel's d by d block - the bitmap's alpha|.
float OutlineMismatch(const FontPageImage& page, const FontGlyphRect& r, int d, const float* buffer) {
  const int bw = r.w * d;
  double sum = 0;
  for (int py = 0; py < r.h; ++py)
    for (int px = 0; px < r.w; ++px) {
      double block = 0;
      for (int j = 0; j < d; ++j)
        for (int i = 0; i < d; ++i) block += buffer[static_cast<size_t>(py * d + j) * bw + px * d + i];
      sum += std::fabs(block / (d * d) - page.Alpha(r.x + px, r.y + py));
    }
  return static_cast<float>(sum);
}

void GlyphColour(const FontPageImage& page, const FontGlyphRect& r, float inkTotal, uint8_t bgr[3]) {
  double sums[3] = {};
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) {
      if (x < 0 || y < 0 || x >= page.width || y >= page.height) continue;
      const size_t at = static_cast<size_t>(y) * page.width + x;
      const double a = page.alpha[at];
      sums[0] += a * page.blue[at], sums[1] += a * page.green[at], sums[2] += a * page.red[at];
    }
  for (int k = 0; k < 3; ++k) {
    const double v = inkTotal > 0 ? sums[k] / inkTotal : 1.0;
    bgr[k] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
  }
}

// The glyph's e·w by e·h texels: its colour, and in alpha the mean of each 4 by 4 block
// of the field. Without a field every texel is transparent.
void WriteTexels(OutlineFontPage* out, const FontGlyphRect& r, int e, const uint8_t bgr[3], const float* field, int bw,
                 int d, float weight) {
  for (int j = 0; j < e * r.h; ++j) {
    const int oy = e * r.y + j;
    if (oy < 0 || oy >= out->height) continue;
    uint8_t* row = out->bgra.data() + static_cast<size_t>(oy) * out->width * 4;
    for (int i = 0; i < e * r.w; ++i) {
      const int ox = e * r.x + i;
      if (ox < 0 || ox >= out->width) continue;
      uint8_t* texel = row + static_cast<size_t>(ox) * 4;
      texel[0] = bgr[0], texel[1] = bgr[1], texel[2] = bgr[2], texel[3] = 0;
      if (!field) continue;
      float m = 0;
      for (int sy = 0; sy < 4; ++sy) {
        const float* samples = field + static_cast<size_t>(4 * j + sy) * bw + 4 * i;
        for (int sx = 0; sx < 4; ++sx) m += samples[sx];
      }
      m /= 16.0f;
      const float a = std::clamp((m / static_cast<float>(d) + weight) * 0.25f + 0.5f, 0.0f, 1.0f);
      texel[3] = static_cast<uint8_t>(std::lround(255.0f * a));
    }
  }
}

// One glyph's texels, e·w by e·h, before they go onto the page.
struct GlyphBlock {
  bool used = false;
  bool outlined = false;
  OutlineFontPage texels;
};

// The page's glyph n as a block: outlined where the face matches its bitmap closely,
// otherwise from the bitmap itself.
void BuildGlyphBlock(const FontPageImage& page, const FontGlyphRect& r, int e, int d, const FaceFit* fit,
                     std::vector<float>* buffer, std::vector<float>* field, UpsampleScratch* upsample,
                     GlyphBlock* block) {
  // Cells larger than the page, or wholly off it, hold no glyph of it.
  if (r.w <= 0 || r.h <= 0 || r.w > page.width || r.h > page.height) return;
  if (r.x + r.w <= 0 || r.y + r.h <= 0 || r.x >= page.width || r.y >= page.height) return;
  block->used = true;
  block->texels.width = e * r.w;
  block->texels.height = e * r.h;
  block->texels.bgra.resize(static_cast<size_t>(block->texels.width) * block->texels.height * 4);
  const FontGlyphRect at{r.code, 0, 0, r.w, r.h};
  const GlyphInk ink = OutlineFont_MeasureInk(page, GlyphCell{r.x, r.y, r.w, r.h});
  uint8_t bgr[3];
  GlyphColour(page, r, ink.total, bgr);
  if (!(ink.total > 0)) {
    // Nothing inked: every sample is outside, far beyond the alpha ramp.
    WriteTexels(&block->texels, at, e, bgr, nullptr, 0, 0, 0);
    return;
  }
  const int bw = r.w * d, bh = r.h * d;
  const size_t samples = static_cast<size_t>(bw) * bh;
  if (buffer->size() < samples) {
    // Both are written in full below: grown without copying what they held.
    buffer->clear(), field->clear();
    buffer->resize(samples), field->resize(samples);
  }
  std::fill_n(buffer->data(), samples, 0.0f);
  float weight = 0;
  bool drawn = false;
  if (fit && IsAlnum(r.code)) {
    const int glyph = OutlineFont_FindGlyph(fit->face, r.code);
    if (glyph != 0) {
      OutlineFont_RenderGlyph(*fit, glyph, ink, true, d, r.w, r.h, buffer->data());
      if (OutlineMismatch(page, r, d, buffer->data()) <= 0.35f * ink.total) {
        drawn = true;
        weight = fit->weight;
        block->outlined = true;
      }
    }
  }
  if (!drawn) UpsampleBitmap(page, r, d, buffer->data(), upsample);
  // A texel's alpha is flat once its block's mean is 2 + |weight| page pixels from the
  // edge. The samples of a 4 by 4 block lie within 3·sqrt(2) of each other, so when one
  // is past the band's edge they are all of its kind and past the flat point: clamped,
  // the block stays flat at the same value.
  const float band = (2.0f + std::fabs(weight)) * static_cast<float>(d) + 4.5f;
  Sdf_FromCoverageBandInto(buffer->data(), bw, bh, band, field->data());
  WriteTexels(&block->texels, at, e, bgr, field->data(), bw, d, weight);
}

// The block's texels that fall on the page.
void CopyBlock(OutlineFontPage* out, const FontGlyphRect& r, int e, const GlyphBlock& block) {
  const int x0 = e * r.x, y0 = e * r.y;
  const int from = std::max(0, -x0), to = std::min(block.texels.width, out->width - x0);
  if (from >= to) return;
  for (int j = 0; j < block.texels.height; ++j) {
    const int oy = y0 + j;
    if (oy < 0 || oy >= out->height) continue;
    std::memcpy(out->bgra.data() + (static_cast<size_t>(oy) * out->width + x0 + from) * 4,
                block.texels.bgra.data() + (static_cast<size_t>(j) * block.texels.width + from) * 4,
                static_cast<size_t>(to - from) * 4);
  }
}

OutlineFontPage UpgradeImageOn(const char* name, const FontPageImage& page, const FontGlyphRect* rects, int count,
                               std::string* logLine, int workerLimit);

// Font pages are upgraded while the player waits: spread over the cores, a few at most.
int gnUpgradeWorkers = 0;
int UpgradeWorkers() {
  if (gnUpgradeWorkers > 0) return gnUpgradeWorkers;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores < 1 ? 1 : cores > 4 ? 4 : static_cast<int>(cores);
}

bool ReadPage(GfxTexture* texture, FontPageImage* image) {
  GfxSurfaceDesc desc;
  if (!Gfx_LockTexture(texture, 0, 0, &desc)) return false;
  const int32_t w = desc.width, h = desc.height;
  Gfx_UnlockTexture(texture);
  if (static_cast<int64_t>(w) * h > kMaxUpgradePixels) return false;
  GfxTexture* copy = Gfx_CreateTexture(w, h, kGfxFormatA8R8G8B8, 1, 8);
  if (!copy) return false;
  Gfx_CopyTexture(copy, texture);
  if (!Gfx_LockTexture(copy, 0, 0, &desc)) {
    Gfx_ReleaseTexture(copy);
    return false;
  }
  const size_t n = static_cast<size_t>(w) * h;
  image->width = w, image->height = h;
  image->red.resize(n), image->green.resize(n), image->blue.resize(n), image->alpha.resize(n);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = desc.data + static_cast<size_t>(y) * desc.pitch;
    for (int x = 0; x < w; ++x) {
      const size_t at = static_cast<size_t>(y) * w + x;
      image->blue[at] = row[4 * x] / 255.0f;
      image->green[at] = row[4 * x + 1] / 255.0f;
      image->red[at] = row[4 * x + 2] / 255.0f;
      image->alpha[at] = row[4 * x + 3] / 255.0f;
    }
  }
  Gfx_UnlockTexture(copy);
  Gfx_ReleaseTexture(copy);
  return true;
}

void FillUpgradedPage(GfxTexture* texture, const void* source) {
  GfxSurfaceDesc desc;
  if (!Gfx_LockTexture(texture, 0, 0, &desc)) return;
  OutlineFont_Unpack(*static_cast<const OutlineFontPacked*>(source), desc.data, static_cast<size_t>(desc.pitch));
  Gfx_UnlockTexture(texture);
  Gfx_GenerateMipmaps(texture);
}

// The texture is made from the cache's packed page whenever it is uploaded: between
// uploads only the packed page is kept, about a quarter of the texels.
void Install(GfxTexture* page, const OutlineFontPacked& upgraded) {
  int levels = 0;
  for (int32_t side = std::max(upgraded.width, upgraded.height); side > 0; side >>= 1) ++levels;
  GfxTexture* texture = Gfx_CreateFilledTexture(upgraded.width, upgraded.height, kGfxFormatA8R8G8B8,
                                                std::min(levels, 16), kGfxTexDistanceField, FillUpgradedPage, &upgraded);
  if (texture) Gfx_SetTextureReplacement(page, texture);
}

// A page computed on a worker thread while frames go on; the main thread caches, logs
// and installs it. Targets are the slots that asked, with the page each held then: one
// whose slot has moved on to another page gets nothing.
struct PendingUpgrade {
  std::string key;
  FontPageImage image;
  std::vector<FontGlyphRect> rects;
  std::vector<std::pair<int, GfxTexture*>> targets;
  OutlineFontPage result;
  std::string line;
  std::atomic<bool> done{false};
  std::thread thread;
  ~PendingUpgrade() {
    if (thread.joinable()) thread.join();
  }
};

bool gbBackgroundUpgrade = false;
std::atomic<int> gnPendingUpgrades{0};

std::list<std::unique_ptr<PendingUpgrade>>& Pending() {
  static std::list<std::unique_ptr<PendingUpgrade>> pending;
  return pending;
}

void InstallPending(PendingUpgrade* job) {
  if (job->thread.joinable()) job->thread.join();
  auto found = Cache().find(job->key);
  if (found == Cache().end()) {
    if (job->result.bgra.empty()) return;
    found = Cache().emplace(job->key, OutlineFont_Pack(job->result)).first;
    job->result = OutlineFontPage{};
    Log_Print("%s", job->line.c_str());
  }
  for (const auto& [slot, page] : job->targets) {
    FontGlyphRect rects[256];
    GfxTexture* now = nullptr;
    if (Font_GetGlyphRects(slot, rects, nullptr, &now) > 0 && now == page) Install(page, found->second);
  }
}

// Reads the slot's page now and computes its upgrade on a worker; false when the
// page is already cached (or cannot be upgraded) and the caller goes the plain way.
bool StartBackgroundUpgrade(int slot, const char* name, GfxTexture* page, const FontGlyphRect* rects, int count) {
  if (count <= 0 || !name || !page || !rects || Config_GetInt("video.outline_fonts") == 0) return false;
  auto job = std::make_unique<PendingUpgrade>();
  if (!ReadPage(page, &job->image)) return false;
  const int e = Scale(rects, count);
  if (static_cast<int64_t>(e) * job->image.width > kGfxMaxTextureSize ||
      static_cast<int64_t>(e) * job->image.height > kGfxMaxTextureSize)
    return false;
  job->key = OutlineFont_CacheKey(name, job->image, rects, count);
  if (Cache().count(job->key)) return false;
  for (auto& other : Pending())
    if (other->key == job->key) {
      other->targets.emplace_back(slot, page);
      return true;
    }
  job->rects.assign(rects, rects + count);
  job->targets.emplace_back(slot, page);
  PendingUpgrade* raw = job.get();
  const std::string nameCopy(name);
  // One page at a time, on one worker: the player waits on none of them (the first text
  // comes seconds later), and each page or worker more at once held its own page, glyph
  // scratch and blocks.
  raw->thread = std::thread([raw, nameCopy] {
    static std::mutex oneAtATime;
    const std::lock_guard<std::mutex> lock(oneAtATime);
    raw->result = UpgradeImageOn(nameCopy.c_str(), raw->image, raw->rects.data(), static_cast<int>(raw->rects.size()),
                                 &raw->line, 1);
    raw->image = FontPageImage{};  // the install needs only the result
    raw->rects = {};
    raw->done = true;
  });
  Pending().push_back(std::move(job));
  ++gnPendingUpgrades;
  return true;
}

}  // namespace

void OutlineFont_SetBackgroundUpgrade(int on) { gbBackgroundUpgrade = on != 0; }

int OutlineFont_InstallFinished(int wait) {
  if (gnPendingUpgrades == 0) return 0;
  auto& pending = Pending();
  for (auto it = pending.begin(); it != pending.end();) {
    if (!wait && !(*it)->done) {
      ++it;
      continue;
    }
    InstallPending(it->get());
    it = pending.erase(it);
    --gnPendingUpgrades;
  }
  return gnPendingUpgrades;
}

std::string OutlineFont_CacheKey(const char* name, const FontPageImage& page, const FontGlyphRect* rects, int count) {
  uint64_t hash = 14695981039346656037ull;
  hash = FnvPlane(hash, page.red);
  hash = FnvPlane(hash, page.green);
  hash = FnvPlane(hash, page.blue);
  hash = FnvPlane(hash, page.alpha);
  for (int i = 0; i < count; ++i) {
    const FontGlyphRect& r = rects[i];
    const uint16_t v[5] = {r.code, static_cast<uint16_t>(r.x), static_cast<uint16_t>(r.y), static_cast<uint16_t>(r.w),
                           static_cast<uint16_t>(r.h)};
    for (uint16_t u : v) {
      const uint8_t le[2] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)};
      hash = Fnv(hash, le, 2);
    }
  }
  char tail[64];
  std::snprintf(tail, sizeof tail, "|%dx%d|%llu", page.width, page.height, static_cast<unsigned long long>(hash));
  return std::string(name ? name : "") + tail;
}

namespace {

OutlineFontPage UpgradeImageOn(const char* name, const FontPageImage& page, const FontGlyphRect* rects, int count,
                               std::string* logLine, int workerLimit) {
  OutlineFontPage out;
  if (!name || count <= 0 || !rects || page.width <= 0 || page.height <= 0) return out;
  const std::string file = FileName(name);
  FaceFit fit;
  float fitError = 0;
  const bool outline = file.size() >= 4 && file.compare(0, 4, "hel_") == 0 &&
                       OutlineFont_ChooseFace(page, rects, count, &fit, &fitError);
  const int e = Scale(rects, count), d = 4 * e;
  out.width = e * page.width, out.height = e * page.height;
  out.bgra.resize(static_cast<size_t>(out.width) * out.height * 4);
  for (size_t i = 0; i < out.bgra.size(); i += 4) out.bgra[i] = out.bgra[i + 1] = out.bgra[i + 2] = 255, out.bgra[i + 3] = 0;

  // Glyphs are independent: workers turn them into texel blocks, written to the page in
  // glyph order afterwards, so the page is the same whatever the number of workers.
  int outlined = 0;
  auto place = [&](int n, const GlyphBlock& block) {
    if (!block.used) return;
    outlined += block.outlined ? 1 : 0;
    CopyBlock(&out, rects[n], e, block);
  };
  const int workers = std::min<int>(workerLimit, std::max(1, count / 8));
  if (workers == 1) {
    // Alone, each glyph goes onto the page as soon as it is made: one block at a time.
    const OutlineScratchScope scope;
    std::vector<float> buffer, field;
    UpsampleScratch upsample;
    GlyphBlock block;
    for (int n = 0; n < count; ++n) {
      block.used = block.outlined = false;
      BuildGlyphBlock(page, rects[n], e, d, outline ? &fit : nullptr, &buffer, &field, &upsample, &block);
      place(n, block);
    }
  } else {
    std::vector<GlyphBlock> blocks(static_cast<size_t>(count));
    std::atomic<int> next{0};
    auto work = [&] {
      const OutlineScratchScope scope;
      std::vector<float> buffer, field;  // grown to the largest cell, reused for every glyph
      UpsampleScratch upsample;
      for (int n = next++; n < count; n = next++)
        BuildGlyphBlock(page, rects[n], e, d, outline ? &fit : nullptr, &buffer, &field, &upsample, &blocks[n]);
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < workers; ++t) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    for (int n = 0; n < count; ++n) place(n, blocks[n]);
  }
  if (logLine) {
    char line[400];
    if (outline) {
      std::snprintf(line, sizeof line,
                    "fonts: %s: TeX Gyre Heros %s at %.2f px, weight %+.2f px, baseline %.2f, error %.3f; %d of %d "
                    "glyphs outlined",
                    file.c_str(), OutlineFont_GetStyleName(fit.face), fit.size, fit.weight, fit.baseline, fitError,
                    outlined, count);
    } else {
      std::snprintf(line, sizeof line, "fonts: %s: %d glyphs from the bitmap", file.c_str(), count);
    }
    *logLine = line;
  }
  return out;
}

}  // namespace

OutlineFontPage OutlineFont_UpgradeImage(const char* name, const FontPageImage& page, const FontGlyphRect* rects,
                                         int count, std::string* logLine) {
  return UpgradeImageOn(name, page, rects, count, logLine, UpgradeWorkers());
}

OutlineFontPacked OutlineFont_Pack(const OutlineFontPage& page) {
  OutlineFontPacked out;
  const size_t texels = page.width > 0 && page.height > 0
                            ? static_cast<size_t>(page.width) * static_cast<size_t>(page.height)
                            : 0;
  if (page.bgra.size() < texels * 4) return out;
  out.width = page.width, out.height = page.height;
  out.alpha.resize(texels);
  uint32_t colour = 0, count = 0;
  for (size_t i = 0; i < texels; ++i) {
    const uint8_t* t = &page.bgra[i * 4];
    out.alpha[i] = t[3];
    const uint32_t c = t[0] | static_cast<uint32_t>(t[1]) << 8 | static_cast<uint32_t>(t[2]) << 16;
    if (count > 0 && c == colour && count < UINT32_MAX) {
      ++count;
      continue;
    }
    if (count > 0) out.runs.insert(out.runs.end(), {count, colour});
    colour = c, count = 1;
  }
  if (count > 0) out.runs.insert(out.runs.end(), {count, colour});
  out.runs.shrink_to_fit();
  return out;
}

void OutlineFont_Unpack(const OutlineFontPacked& packed, uint8_t* rows, size_t pitch) {
  if (!rows || packed.width <= 0 || packed.height <= 0) return;
  size_t run = 0;
  uint32_t left = 0, colour = 0;
  size_t i = 0;
  for (int y = 0; y < packed.height; ++y) {
    uint8_t* row = rows + static_cast<size_t>(y) * pitch;
    for (int x = 0; x < packed.width; ++x, ++i) {
      while (left == 0 && run + 1 < packed.runs.size()) {
        left = packed.runs[run], colour = packed.runs[run + 1];
        run += 2;
      }
      if (left > 0) --left;
      row[4 * x] = static_cast<uint8_t>(colour);
      row[4 * x + 1] = static_cast<uint8_t>(colour >> 8);
      row[4 * x + 2] = static_cast<uint8_t>(colour >> 16);
      row[4 * x + 3] = i < packed.alpha.size() ? packed.alpha[i] : 0;
    }
  }
}

void OutlineFont_SetUpgradeWorkers(int workers) { gnUpgradeWorkers = workers > 0 ? workers : 0; }

int OutlineFont_GetUpgradeWorkers() { return UpgradeWorkers(); }

size_t OutlineFont_GetCacheCount() { return Cache().size(); }

void OutlineFont_UpgradeFont(const char* name, GfxTexture* page, const FontGlyphRect* rects, int count) {
  if (count <= 0 || !name || !page || !rects || Config_GetInt("video.outline_fonts") == 0) return;
  FontPageImage image;
  if (!ReadPage(page, &image)) return;
  const int e = Scale(rects, count);
  if (static_cast<int64_t>(e) * image.width > kGfxMaxTextureSize ||
      static_cast<int64_t>(e) * image.height > kGfxMaxTextureSize)
    return;
  const std::string key = OutlineFont_CacheKey(name, image, rects, count);
  auto found = Cache().find(key);
  if (found == Cache().end()) {
    std::string line;
    OutlineFontPage upgraded = OutlineFont_UpgradeImage(name, image, rects, count, &line);
    if (upgraded.bgra.empty()) return;
    found = Cache().emplace(key, OutlineFont_Pack(upgraded)).first;
    Log_Print("%s", line.c_str());
  }
  Install(page, found->second);
}

int OutlineFont_UpgradeFonts(const int* slots, int count) {
  int upgraded = 0;
  for (int i = 0; slots && i < count; ++i) {
    FontGlyphRect rects[256];
    const char* name = nullptr;
    GfxTexture* page = nullptr;
    const int n = Font_GetGlyphRects(slots[i], rects, &name, &page);
    if (n <= 0) continue;
    if (gbBackgroundUpgrade && StartBackgroundUpgrade(slots[i], name, page, rects, n)) continue;
    OutlineFont_UpgradeFont(name, page, rects, n);
    if (page->replacement) ++upgraded;
  }
  return upgraded;
}
