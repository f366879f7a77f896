// Distance fields against a plain two-pass (chamfer) distance transform of the same
// image ("x_two_pass" is the time ratio), and the upgrade of the race's seven font pages:
// computed afresh (cold) and from the cache (warm), each against the same run's loading
// of the seven pages as plain bitmaps, the work the race start does without it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "bench_device.h"
#include "bench_ratio.h"

#include "fixtures/outline_font_pages.h"
#include "render/render.h"
#include "ui/outline.h"
#include "ui/ui.h"

namespace {

using Clock = std::chrono::steady_clock;

// Thresholding a product of waves gives a repeatable image of pure 0 and 1 samples, so both
// transforms get the same input on each run and no sample has partial coverage.
std::vector<float> Blobs(int side) {
  std::vector<float> c(static_cast<size_t>(side) * side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      c[static_cast<size_t>(y) * side + x] = std::sin(x * 0.05f) * std::cos(y * 0.07f) > 0.2f ? 1.0f : 0.0f;
  return c;
}

// The 3-4 chamfer transform to the nearest inside sample: one pass down, one up.
void TwoPass(const std::vector<float>& coverage, int side, std::vector<float>& d) {
  // Stands for "no inside sample reached yet". Adding 3 or 4 to a float this large is lost in
  // rounding, so unreached samples stay at it, and an image with nothing inside keeps it
  // everywhere.
  const float big = 1e20f;
  for (size_t i = 0; i < coverage.size(); ++i) d[i] = coverage[i] >= 0.5f ? 0.0f : big;
  auto at = [&](int x, int y) -> float& { return d[static_cast<size_t>(y) * side + x]; };
  // Going down, the left neighbour and the row above are already final for this pass. A straight
  // step costs 3 and a diagonal 4, so results are in thirds of a sample: two across and one down
  // from the nearest inside sample gives 3 + 4 = 7, or 2.33 against a true 2.24.
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      float v = at(x, y);
      if (x > 0) v = std::min(v, at(x - 1, y) + 3);
      if (y > 0) {
        v = std::min(v, at(x, y - 1) + 3);
        if (x > 0) v = std::min(v, at(x - 1, y - 1) + 4);
        if (x + 1 < side) v = std::min(v, at(x + 1, y - 1) + 4);
      }
      at(x, y) = v;
    }
  // The reverse order matters: each sample reads its right neighbour and the row below after this
  // pass has updated them, and keeps the first pass's value when that is smaller.
  for (int y = side - 1; y >= 0; --y)
    for (int x = side - 1; x >= 0; --x) {
      float v = at(x, y);
      if (x + 1 < side) v = std::min(v, at(x + 1, y) + 3);
      if (y + 1 < side) {
        v = std::min(v, at(x, y + 1) + 3);
        if (x + 1 < side) v = std::min(v, at(x + 1, y + 1) + 4);
        if (x > 0) v = std::min(v, at(x - 1, y + 1) + 4);
      }
      at(x, y) = v;
    }
}

// Both transforms run in every iteration, so the time in the benchmark's own table covers the two
// together. The counters split them, using the clock readings taken between the calls.
void BM_DistanceField(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const std::vector<float> coverage = Blobs(side);
  // Allocated once, outside the clock readings, whereas the field's vector is created anew between
  // t0 and t1 and its cost counts against the distance field.
  std::vector<float> peer(coverage.size());
  double sdfNs = 0, peerNs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    std::vector<float> field = Sdf_FromCoverage(coverage.data(), side, side);
    benchmark::DoNotOptimize(field.data());
    const auto t1 = Clock::now();
    TwoPass(coverage, side, peer);
    benchmark::DoNotOptimize(peer.data());
    const auto t2 = Clock::now();
    sdfNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    peerNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(coverage.size()));
  // Worked out from sdfNs alone, so the peer's time stays out of the rate. At side 256 there are
  // 65536 samples; a mean of 1 ms per field gives about 65.5 million a second.
  state.counters["samples_per_s"] =
      sdfNs > 0 ? static_cast<double>(state.iterations()) * static_cast<double>(coverage.size()) / (sdfNs * 1e-9) : 0.0;
  // Both sums span the same iterations, so the count cancels. Below 1 the distance field is the
  // faster of the two.
  state.counters["x_two_pass"] = peerNs > 0 ? sdfNs / peerNs : 0;
}
BENCHMARK(BM_DistanceField)->Arg(256)->Arg(1024);

// Limited to a band as the font upgrade asks: 44 samples is a glyph's texels at 16
// samples per page pixel, 3 the face fitting's.
void BM_DistanceFieldBand(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const float band = static_cast<float>(state.range(1));
  const std::vector<float> coverage = Blobs(side);
  // Here both outputs are allocated up front, so neither timed span includes creating its result
  // vector.
  std::vector<float> field(coverage.size()), peer(coverage.size());
  double sdfNs = 0, peerNs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    Sdf_FromCoverageBandInto(coverage.data(), side, side, band, field.data());
    benchmark::DoNotOptimize(field.data());
    const auto t1 = Clock::now();
    TwoPass(coverage, side, peer);
    benchmark::DoNotOptimize(peer.data());
    const auto t2 = Clock::now();
    sdfNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    peerNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(coverage.size()));
  state.counters["samples_per_s"] =
      sdfNs > 0 ? static_cast<double>(state.iterations()) * static_cast<double>(coverage.size()) / (sdfNs * 1e-9) : 0.0;
  state.counters["x_two_pass"] = peerNs > 0 ? sdfNs / peerNs : 0;
}
// Each pair is the image side, then the band in samples.
BENCHMARK(BM_DistanceFieldBand)->Args({256, 44})->Args({256, 3})->Args({1024, 44});

struct RaceFont {
  const char* name;
  float size, baseline;
  int cell;
};
// The order is shared: entry i here goes with entry i of every vector in Pages and of the textures
// LoadPages returns.
constexpr RaceFont kRaceFonts[7] = {
    {"general\\hel_13pt.tga", 13, 12.25f, 16}, {"general\\hel_20pt.tga", 20, 18.5f, 24},
    {"general\\hel_36pt.tga", 36, 33, 42},     {"general\\lcd_14pt.tga", 14, 13, 17},
    {"general\\lcd_640.tga", 11, 10, 13},      {"general\\ocr_12pt.tga", 12, 11, 15},
    {"general\\ocr_60pt.tga", 60, 55, 70},
};

// Holds each page in the forms the benchmarks need: decoded images for the cold upgrade, glyph
// rectangles for both upgrades and the file bytes for the loader. The three vectors must stay
// parallel.
struct Pages {
  std::vector<FontPageImage> images;
  std::vector<std::vector<FontGlyphRect>> rects;
  std::vector<fixtures::OutlineSamplePage> sources;
  Pages() {
    for (const RaceFont& f : kRaceFonts) {
      fixtures::OutlineSamplePage p = fixtures::BuildOutlineSamplePage(f.size, f.baseline, f.cell, false);
      FontPageImage image;
      image.width = p.width, image.height = p.height;
      for (uint32_t t : p.argb) {
        // Only the top byte is used, scaled to 0..1 (128 becomes about 0.502); the colour is set
        // to white whatever the texel holds.
        image.alpha.push_back((t >> 24) / 255.0f);
        image.red.push_back(1.0f), image.green.push_back(1.0f), image.blue.push_back(1.0f);
      }
      std::vector<FontGlyphRect> r;
      // A negative map entry means the character has no glyph. Rectangles come out in rising
      // character order, and characters that share a glyph each get their own.
      for (int c = 0; c < 256; ++c)
        if (p.pcf.map[c] >= 0) {
          const fixtures::PcfGlyph& g = p.pcf.glyphs[p.pcf.map[c]];
          r.push_back({static_cast<uint16_t>(c), g.x, g.y, g.width, g.height});
        }
      images.push_back(std::move(image));
      rects.push_back(std::move(r));
      // Moved last, because the loops above still read the page's texels and glyph table.
      sources.push_back(std::move(p));
    }
  }
};
// Built on the first call and kept until exit. The benchmarks call this before their loops, so
// building the pages is not timed.
const Pages& RacePages() {
  static const Pages pages;
  return pages;
}

// The seven pages through the texture loader, as the race start reads them.
std::vector<TextureSurface*> LoadPages(const Pages& pages) {
  std::vector<TextureSurface*> textures;
  for (size_t i = 0; i < pages.sources.size(); ++i) {
    const fixtures::Bytes& tga = pages.sources[i].page;
    TextureSurface* t =
        Texture_LoadFromArchiveEntry(kRaceFonts[i].name, tga.data(), static_cast<uint32_t>(tga.size()), 0);
    // An empty result is the failure signal callers test for; one refused page fails the whole
    // set.
    if (!t) return {};
    textures.push_back(t);
  }
  return textures;
}

void ReleasePages() {
  Device_ReleaseTextures();
  Device_FreeTextureRecords();
}

// The peer: loading the pages as bitmaps.
void BM_RaceFontPagesLoad(benchmark::State& state) {
  Bench_EnsureHeadlessDevice();
  const Pages& pages = RacePages();
  for (auto _ : state) {
    if (LoadPages(pages).empty()) state.SkipWithError("page refused");
    // Keeps the release out of the loading time, which is the divisor of the ratios main prints.
    state.PauseTiming();
    ReleasePages();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RaceFontPagesLoad)->Unit(benchmark::kMillisecond);

// Computed afresh: the face fitting and every glyph's distance field.
void BM_RaceFontUpgradeCold(benchmark::State& state) {
  const Pages& pages = RacePages();
  for (auto _ : state) {
    // One iteration covers all seven pages, as in the loading and warm benchmarks, so the times
    // compare directly.
    for (size_t i = 0; i < pages.images.size(); ++i) {
      OutlineFontPage out = OutlineFont_UpgradeImage(kRaceFonts[i].name, pages.images[i], pages.rects[i].data(),
                                                     static_cast<int>(pages.rects[i].size()), nullptr);
      benchmark::DoNotOptimize(out.bgra.data());
    }
  }
}
// A fixed count adds "/iterations:3" to the reported name, and main looks the result up by that
// full name. Change both together.
BENCHMARK(BM_RaceFontUpgradeCold)->Unit(benchmark::kMillisecond)->Iterations(3);

// From the cache, as a second race in the same run: the page read back, hashed and its
// replacement installed.
void BM_RaceFontUpgradeWarm(benchmark::State& state) {
  Bench_EnsureHeadlessDevice();
  const Pages& pages = RacePages();
  const std::vector<TextureSurface*> textures = LoadPages(pages);
  if (textures.empty()) {
    state.SkipWithError("page refused");
    return;
  }
  auto upgradeAll = [&] {
    for (size_t i = 0; i < textures.size(); ++i)
      OutlineFont_UpgradeFont(kRaceFonts[i].name, textures[i]->texture, pages.rects[i].data(),
                              static_cast<int>(pages.rects[i].size()));
  };
  // Runs before the loop so that the first, uncached computation is not averaged into the warm
  // time.
  upgradeAll();  // fills the cache
  for (auto _ : state) upgradeAll();
  ReleasePages();
}
BENCHMARK(BM_RaceFontUpgradeWarm)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Seconds per iteration by benchmark name, whatever unit the table shows, hence the factor 1e3
  // for milliseconds below.
  const auto& t = reporter.seconds;
  const char* peer = "BM_RaceFontPagesLoad";
  const char* cold = "BM_RaceFontUpgradeCold/iterations:3";
  const char* warm = "BM_RaceFontUpgradeWarm";
  // A filter on the command line can leave out any of the three; the summary is then dropped,
  // since at() would throw on a missing name. With loading at 2 ms and cold at 500 ms it reports
  // 250.0 x.
  if (t.count(peer) && t.count(cold) && t.count(warm)) {
    std::printf("race fonts: loading the 7 pages %.2f ms; upgrade cold %.0f ms (%.1f x the loading), warm %.2f ms "
                "(%.2f x the loading)\n",
                t.at(peer) * 1e3, t.at(cold) * 1e3, t.at(cold) / t.at(peer), t.at(warm) * 1e3, t.at(warm) / t.at(peer));
  }
  benchmark::Shutdown();
  return 0;
}
