// Pictures for golden comparisons: BMP frame dumps read through SDL, box shrinking, a
// tolerant difference, and 8-bit RGB PNG goldens (small, and any viewer shows them).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Picture LoadBmp(const std::filesystem::path& path);  // empty when unreadable
// Box average over scale x scale blocks.
Picture Shrink(const Picture& in, int scale);
// The share of pixels where any channel differs by more than `tolerance`; 1 for pictures
// of different sizes.
double DifferingShare(const Picture& a, const Picture& b, int tolerance);
// The w x h block at (x, y), clipped to the picture.
Picture Crop(const Picture& in, int x, int y, int w, int h);
// Unfiltered rows; LoadPng reads only what SavePng writes (an empty picture otherwise).
void SavePng(const std::filesystem::path& path, const Picture& p);
Picture LoadPng(const std::filesystem::path& path);

// Compares a (shrunk) picture with tests/host/golden/NAME.png: leaves it under the build's
// golden-actual folder for scripts/update-goldens.sh, fails when the golden is missing or
// when more than `share` of the pixels differ by more than `tolerance`.
void ExpectLikeGolden(const Picture& picture, const std::string& name, int tolerance, double share);

}  // namespace testsupport
