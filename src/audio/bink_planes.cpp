// Planes of 8 x 8 blocks, the ten block types, and the conversion to B G R A pixels.
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "audio/bink_internal.h"

namespace {

// Rebuilds the planes of a frame from the bitstream and turns the finished planes into B G R A
// pixels. DecodePlane reads the trees of a plane through SetUpBundles, then for each row of blocks
// calls RefillBundles before it takes block types and hands the blocks to DecodeBlock. The bundles
// are the shared state: the refill appends values to them and the block code consumes them in
// order, so one value too many or too few shifts everything after it. Predicted blocks read the
// plane's previous picture and write its current one. ConvertPicture works on the current planes
// alone, so it belongs after their decoding.
const uint8_t kRunPatterns[16][64] = {
    {0, 8, 16, 24, 32, 40, 48, 56, 57, 49, 41, 33, 25, 17, 9, 1, 2, 10, 18, 26, 34, 42, 50, 58, 59, 51, 43, 35, 27, 19, 11, 3,
     4, 12, 20, 28, 36, 44, 52, 60, 61, 53, 45, 37, 29, 21, 13, 5, 6, 14, 22, 30, 38, 46, 54, 62, 63, 55, 47, 39, 31, 23, 15, 7},
    {59, 58, 57, 56, 48, 49, 50, 51, 43, 42, 41, 40, 32, 33, 34, 35, 27, 26, 25, 24, 16, 17, 18, 19, 11, 10, 9, 8, 0, 1, 2, 3,
     4, 5, 6, 7, 15, 14, 13, 12, 20, 21, 22, 23, 31, 30, 29, 28, 36, 37, 38, 39, 47, 46, 45, 44, 52, 53, 54, 55, 63, 62, 61, 60},
    {25, 17, 18, 26, 27, 19, 11, 3, 2, 10, 9, 1, 0, 8, 16, 24, 32, 40, 48, 56, 57, 49, 41, 42, 50, 58, 59, 51, 43, 35, 34, 33,
     29, 21, 22, 30, 31, 23, 15, 7, 6, 14, 13, 5, 4, 12, 20, 28, 36, 44, 52, 60, 61, 53, 45, 46, 54, 62, 63, 55, 47, 39, 38, 37},
    {3, 11, 2, 10, 1, 9, 0, 8, 16, 24, 17, 25, 18, 26, 19, 27, 35, 43, 34, 42, 33, 41, 32, 40, 48, 56, 49, 57, 50, 58, 51, 59,
     60, 52, 61, 53, 62, 54, 63, 55, 47, 39, 46, 38, 45, 37, 44, 36, 28, 20, 29, 21, 30, 22, 31, 23, 15, 7, 14, 6, 13, 5, 12, 4},
    {24, 25, 16, 17, 8, 9, 0, 1, 2, 3, 10, 11, 18, 19, 26, 27, 28, 29, 20, 21, 12, 13, 4, 5, 6, 7, 14, 15, 22, 23, 30, 31,
     39, 38, 47, 46, 55, 54, 63, 62, 61, 60, 53, 52, 45, 44, 37, 36, 35, 34, 43, 42, 51, 50, 59, 58, 57, 56, 49, 48, 41, 40, 33, 32},
    {0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24, 25, 26, 27, 32, 33, 34, 35, 40, 41, 42, 43, 48, 49, 50, 51, 56, 57, 58, 59,
     4, 5, 6, 7, 12, 13, 14, 15, 20, 21, 22, 23, 28, 29, 30, 31, 36, 37, 38, 39, 44, 45, 46, 47, 52, 53, 54, 55, 60, 61, 62, 63},
    {6, 7, 15, 14, 13, 5, 12, 4, 3, 11, 2, 10, 9, 1, 0, 8, 16, 24, 17, 25, 18, 26, 19, 27, 20, 28, 21, 29, 22, 30, 23, 31,
     39, 47, 38, 46, 37, 45, 36, 44, 35, 43, 34, 42, 33, 41, 32, 40, 49, 48, 56, 57, 58, 50, 59, 51, 60, 52, 61, 53, 54, 55, 63, 62},
    {0, 1, 2, 3, 4, 5, 6, 7, 15, 14, 13, 12, 11, 10, 9, 8, 16, 17, 18, 19, 20, 21, 22, 23, 31, 30, 29, 28, 27, 26, 25, 24,
     32, 33, 34, 35, 36, 37, 38, 39, 47, 46, 45, 44, 43, 42, 41, 40, 48, 49, 50, 51, 52, 53, 54, 55, 63, 62, 61, 60, 59, 58, 57, 56},
    {0, 8, 9, 1, 2, 3, 11, 10, 18, 19, 27, 26, 25, 17, 16, 24, 32, 40, 41, 33, 34, 35, 43, 42, 50, 49, 48, 56, 57, 58, 59, 51,
     52, 60, 61, 62, 63, 55, 54, 53, 45, 44, 36, 37, 38, 46, 47, 39, 31, 23, 22, 30, 29, 28, 20, 21, 13, 12, 4, 5, 6, 14, 15, 7},
    {24, 25, 16, 17, 8, 9, 0, 1, 2, 3, 10, 11, 18, 19, 26, 27, 28, 29, 20, 21, 12, 13, 4, 5, 6, 7, 14, 15, 22, 23, 30, 31,
     38, 39, 46, 47, 54, 55, 62, 63, 60, 61, 52, 53, 44, 45, 36, 37, 34, 35, 42, 43, 50, 51, 58, 59, 56, 57, 48, 49, 40, 41, 32, 33},
    {0, 8, 1, 9, 2, 10, 3, 11, 19, 27, 18, 26, 17, 25, 16, 24, 32, 40, 33, 41, 34, 42, 35, 43, 51, 59, 50, 58, 49, 57, 48, 56,
     60, 52, 61, 53, 62, 54, 63, 55, 47, 39, 46, 38, 45, 37, 44, 36, 31, 23, 30, 22, 29, 21, 28, 20, 12, 4, 13, 5, 14, 6, 15, 7},
    {0, 8, 16, 24, 25, 26, 27, 19, 11, 3, 2, 1, 9, 17, 18, 10, 4, 12, 20, 28, 29, 30, 31, 23, 15, 7, 6, 5, 13, 21, 22, 14,
     36, 44, 52, 60, 61, 62, 63, 55, 47, 39, 38, 37, 45, 53, 54, 46, 32, 40, 48, 56, 57, 58, 59, 51, 43, 35, 34, 33, 41, 49, 50, 42},
    {0, 8, 9, 1, 2, 3, 11, 10, 19, 27, 26, 18, 17, 16, 24, 25, 33, 32, 40, 41, 42, 34, 35, 43, 51, 59, 58, 50, 49, 57, 56, 48,
     52, 60, 61, 53, 54, 62, 63, 55, 47, 39, 38, 46, 45, 44, 36, 37, 29, 28, 20, 21, 22, 30, 31, 23, 14, 15, 7, 6, 5, 13, 12, 4},
    {24, 16, 8, 0, 1, 2, 3, 11, 19, 27, 26, 25, 17, 10, 9, 18, 28, 20, 12, 4, 5, 6, 7, 15, 23, 31, 30, 29, 21, 14, 13, 22,
     60, 52, 44, 36, 37, 38, 39, 47, 55, 63, 62, 61, 53, 46, 45, 54, 56, 48, 40, 32, 33, 34, 35, 43, 51, 59, 58, 57, 49, 42, 41, 50},
    {0, 8, 9, 1, 2, 10, 18, 17, 16, 24, 25, 26, 27, 19, 11, 3, 7, 6, 14, 15, 23, 22, 21, 13, 5, 4, 12, 20, 28, 29, 30, 31,
     63, 62, 54, 55, 47, 46, 45, 53, 61, 60, 52, 44, 36, 37, 38, 39, 56, 48, 49, 57, 58, 50, 42, 41, 40, 32, 33, 34, 35, 43, 51, 59},
    {0, 1, 8, 9, 16, 17, 24, 25, 32, 33, 40, 41, 48, 49, 56, 57, 58, 59, 50, 51, 42, 43, 34, 35, 26, 27, 18, 19, 10, 11, 2, 3,
     4, 5, 12, 13, 20, 21, 28, 29, 36, 37, 44, 45, 52, 53, 60, 61, 62, 63, 54, 55, 46, 47, 38, 39, 30, 31, 22, 23, 14, 15, 6, 7},
};

// The order is the coding: bundle bytes are compared with these values directly, and DecodePlane
// takes kRaw as the highest valid type.
enum BlockType { kSkip, kScaled, kMotion, kRun, kResidue, kIntra, kFill, kInter, kPattern, kRaw };

// One stride serves both sides, so source and destination must belong to planes of equal padded
// width, and memcpy requires that they do not overlap.
void Copy8x8(uint8_t* dst, const uint8_t* src, ptrdiff_t stride) {
  for (int y = 0; y < 8; ++y, dst += stride, src += stride) std::memcpy(dst, src, 8);
}

inline uint8_t Clamp(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

// Count widths must be set afresh for each plane, because luma and chroma differ in width and the
// refill reads its counts with them.
void BinkDecoder::SetUpBundles(BinkBitReader& bits, uint32_t planeWidth, uint32_t blockColumns) {
  // The floor matters for a chroma width of 0, which a picture one pixel wide gives: 0 would yield
  // 511 and 9 bits, while 8 yields 512 and 10 bits.
  const uint32_t w = std::max<uint32_t>(planeWidth, 8);
  // For a width of 640 this is 80 blocks plus 511, or 591, which takes 10 binary digits.
  const uint32_t small = Bink_BitCount((w + 7) / 8 + 511);
  bundles[kBundleBlockTypes].countWidth = small;
  bundles[kBundleSubBlockTypes].countWidth = Bink_BitCount((w + 7) / 16 + 511);
  // Up to 64 colours per block: 80 columns give 5120 + 511 = 5631, hence 13 bits.
  bundles[kBundleColours].countWidth = Bink_BitCount(blockColumns * 64 + 511);
  bundles[kBundlePatterns].countWidth = Bink_BitCount(blockColumns * 8 + 511);
  bundles[kBundleXOffsets].countWidth = small;
  bundles[kBundleYOffsets].countWidth = small;
  bundles[kBundleIntraDc].countWidth = small;
  bundles[kBundleInterDc].countWidth = small;
  bundles[kBundleRuns].countWidth = Bink_BitCount(blockColumns * 48 + 511);
  for (int i = 0; i < kBundleCount; ++i) {
    // The two DC bundles have no tree in the stream, so reading one here would put every later
    // tree out of step.
    if (i == kBundleIntraDc || i == kBundleInterDc) continue;
    if (i == kBundleColours) {
      // The sixteen trees for the high part of colours come just before the colour bundle's own
      // tree.
      for (BinkTree& tree : colourHigh)
        if (Bink_ReadTree(bits, tree) < 0) Bink_Fail("invalid Bink bundle tree");
      lastColourHigh = 0;
    }
    if (Bink_ReadTree(bits, bundles[i].tree) < 0) Bink_Fail("invalid Bink bundle tree");
  }
  // Empties each bundle, and also reopens those whose write pointer became null when the preceding
  // plane finished them.
  for (BinkBundle& b : bundles) b.write = b.read = b.start;
}

// Called once per block row, before its first block. The readers share one bit position, so their
// order is the order of the data in the stream.
void BinkDecoder::RefillBundles(BinkBitReader& bits) {
  auto check = [](int result) {
    if (result < 0) Bink_Fail("invalid Bink bundle");
  };
  check(Bink_ReadBlockTypes(bits, bundles[kBundleBlockTypes]));
  check(Bink_ReadBlockTypes(bits, bundles[kBundleSubBlockTypes]));
  check(Bink_ReadColours(bits, bundles[kBundleColours], colourHigh, lastColourHigh));
  check(Bink_ReadPatterns(bits, bundles[kBundlePatterns]));
  check(Bink_ReadMotionValues(bits, bundles[kBundleXOffsets]));
  check(Bink_ReadMotionValues(bits, bundles[kBundleYOffsets]));
  check(Bink_ReadDcs(bits, bundles[kBundleIntraDc], false));
  check(Bink_ReadDcs(bits, bundles[kBundleInterDc], true));
  check(Bink_ReadRuns(bits, bundles[kBundleRuns]));
}

// Takes one byte from each offset bundle, so a block must call it exactly once to keep both
// bundles in step.
void BinkDecoder::CopyMotionBlock(const BinkPlane& plane, uint8_t* dst, ptrdiff_t stride, uint32_t bx, uint32_t by,
                                  uint32_t bw, uint32_t bh) {
  // Offsets are signed bytes, -128 to 127, although bundles hold them unsigned.
  const int xoff = int8_t(Bink_TakeByte(bundles[kBundleXOffsets]));
  const int yoff = int8_t(Bink_TakeByte(bundles[kBundleYOffsets]));
  // Widened to signed 64 bits so that a vector to the left of or above the plane becomes negative
  // instead of wrapping. Block column 2 with offset -3 gives x = 13.
  const int64_t x = int64_t(bx) * 8 + xoff, y = int64_t(by) * 8 + yoff;
  // The whole 8 x 8 source must lie within the plane's blocks; the limit is the block grid, not
  // the picture size, so the filled-up edge can be used too.
  if (x < 0 || y < 0 || x + 8 > int64_t(bw) * 8 || y + 8 > int64_t(bh) * 8) Bink_Fail("Bink motion vector outside plane");
  Copy8x8(dst, plane.previous.data() + y * stride + x, stride);
}

// Decodes one 8 x 8 block to dst, which is either a place in the current plane or the small buffer
// of a scaled block. A type of kScaled is handled by DecodePlane and fails here.
void BinkDecoder::DecodeBlock(BinkBitReader& bits, int type, uint8_t* dst, ptrdiff_t stride, const BinkPlane& plane,
                              uint32_t bx, uint32_t by, uint32_t bw, uint32_t bh) {
  switch (type) {
    case kSkip:
      // The offset of dst within the current plane is reused in the previous one, so dst must
      // point into plane.current for this type.
      Copy8x8(dst, plane.previous.data() + (dst - plane.current.data()), stride);
      break;
    case kMotion:
      CopyMotionBlock(plane, dst, stride, bx, by, bw, bh);
      break;
    case kFill: {
      const uint8_t c = Bink_TakeByte(bundles[kBundleColours]);
      for (int y = 0; y < 8; ++y) std::memset(dst + y * stride, c, 8);
      break;
    }
    case kPattern: {
      const uint8_t a = Bink_TakeByte(bundles[kBundleColours]);
      const uint8_t b = Bink_TakeByte(bundles[kBundleColours]);
      for (int y = 0; y < 8; ++y) {
        const uint8_t p = Bink_TakeByte(bundles[kBundlePatterns]);
        // The lowest bit is the leftmost pixel: a pattern byte of 5 gives pixels 0 and 2 the
        // second colour and the others the first.
        for (int x = 0; x < 8; ++x) dst[y * stride + x] = (p >> x) & 1 ? b : a;
      }
      break;
    }
    case kRaw: {
      BinkBundle& colours = bundles[kBundleColours];
      // One check covers all 64 bytes, since the copy below bypasses Bink_TakeByte. The null test
      // comes first because a finished bundle has no write pointer to subtract from.
      if (!colours.write || colours.write - colours.read < 64) Bink_Fail("exhausted video bundle");
      for (int y = 0; y < 8; ++y, colours.read += 8) std::memcpy(dst + y * stride, colours.read, 8);
      break;
    }
    case kRun: {
      // Four bits choose one of the 16 visiting orders. Each entry is a raster index, so 25 means
      // row 3, column 1.
      const uint8_t* scan = kRunPatterns[bits.Read(4)];
      int i = 0;
      do {
        // Stored as length minus one, so 0 means a run of one pixel. The check that follows keeps
        // i from passing the end of the visiting order.
        const int run = Bink_TakeByte(bundles[kBundleRuns]) + 1;
        if (i + run > 64) Bink_Fail("Bink run outside block");
        // A set bit paints the whole run with one colour; a clear bit takes a separate colour for
        // each pixel of it.
        if (bits.ReadBit()) {
          const uint8_t c = Bink_TakeByte(bundles[kBundleColours]);
          for (int j = 0; j < run; ++j, ++i) dst[(scan[i] >> 3) * stride + (scan[i] & 7)] = c;
        } else {
          for (int j = 0; j < run; ++j, ++i)
            dst[(scan[i] >> 3) * stride + (scan[i] & 7)] = Bink_TakeByte(bundles[kBundleColours]);
        }
      } while (i <= 62);
      // The loop ends with i at 63 or 64. At 63 a single pixel is left, for which no run or flag
      // is coded, only its colour.
      if (i == 63) dst[(scan[63] >> 3) * stride + (scan[63] & 7)] = Bink_TakeByte(bundles[kBundleColours]);
      break;
    }
    case kIntra:
    case kInter: {
      // The prediction has to be in dst first, because Bink_IdctAdd adds to what it finds there.
      if (type == kInter) CopyMotionBlock(plane, dst, stride, bx, by, bw, bh);
      int32_t block[64] = {};
      // Left unset on purpose: Bink_Dequantise looks only at the first count entries.
      uint8_t recorded[64];
      int count = 0;
      // The DC comes from a bundle rather than from the coefficient bits, and must be in place
      // before dequantisation scales it.
      block[0] = type == kIntra ? Bink_TakeWord(bundles[kBundleIntraDc]) : Bink_TakeWord(bundles[kBundleInterDc]);
      const int q = Bink_ReadCoefficients(bits, block, recorded, count);
      Bink_Dequantise(block, recorded, count, Bink_QuantRow(type == kIntra, q));
      if (type == kIntra)
        Bink_IdctPut(block, dst, stride);
      else
        Bink_IdctAdd(block, dst, stride);
      break;
    }
    case kResidue: {
      CopyMotionBlock(plane, dst, stride, bx, by, bw, bh);
      int16_t residue[64] = {};
      // The 7-bit number is the budget, 0 to 127, and precedes the residue's own bits.
      Bink_ReadResidue(bits, residue, int(bits.Read(7)));
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) dst[y * stride + x] = uint8_t(dst[y * stride + x] + residue[y * 8 + x]);
      break;
    }
    default:
      Bink_Fail("unknown Bink block type");
  }
}

// Decodes one plane, starting at the bundle trees and ending on a 32-bit boundary.
void BinkDecoder::DecodePlane(BinkBitReader& bits, int index, bool chroma) {
  // Chroma has half the resolution, rounded up to whole blocks: a width of 100 makes 13 luma
  // columns and 7 chroma columns.
  const uint32_t bw = chroma ? (width + 15) / 16 : (width + 7) / 8;
  const uint32_t bh = chroma ? (height + 15) / 16 : (height + 7) / 8;
  SetUpBundles(bits, chroma ? width / 2 : width, bw);
  BinkPlane& plane = planes[index];
  const ptrdiff_t stride = plane.paddedWidth;
  for (uint32_t by = 0; by < bh; ++by) {
    RefillBundles(bits);
    // The step is left to the body, as a scaled block takes two columns and the other types one.
    for (uint32_t bx = 0; bx < bw;) {
      const int type = Bink_TakeByte(bundles[kBundleBlockTypes]);
      uint8_t* dst = plane.current.data() + ptrdiff_t(by) * 8 * stride + bx * 8;
      if (type != kScaled) {
        if (type > kRaw) Bink_Fail("unknown Bink block type");
        DecodeBlock(bits, type, dst, stride, plane, bx, by, bw, bh);
        ++bx;
        continue;
      }
      // A scaled block paints 16 x 16 pixels from an even column and row. At an odd position
      // nothing is decoded or painted, so on the odd row this just steps over the two columns
      // covered from above.
      if ((bx | by) & 1) {
        if (bx + 1 >= bw) Bink_Fail("scaled block outside plane");
        bx += 2;
        continue;
      }
      const int sub = Bink_TakeByte(bundles[kBundleSubBlockTypes]);
      // Only types that need no earlier picture are allowed: skip and motion copies work with
      // plane offsets and the plane's stride, which do not fit the 8 x 8 buffer.
      if (sub != kRun && sub != kIntra && sub != kFill && sub != kPattern && sub != kRaw)
        Bink_Fail("invalid scaled block type");
      uint8_t half[64];
      DecodeBlock(bits, sub, half, 8, plane, bx, by, bw, bh);
      // Tested before the first write to the plane; the decoding above touched only the local
      // buffer.
      if (bx + 1 >= bw || by + 1 >= bh) Bink_Fail("scaled block outside plane");
      for (int y = 0; y < 16; ++y) {
        uint8_t* row = dst + y * stride;
        // Each source pixel becomes a 2 x 2 square: target row 5, column 9 reads source row 2,
        // column 4.
        const uint8_t* src = half + (y >> 1) * 8;
        for (int x = 0; x < 16; ++x) row[x] = src[x >> 1];
      }
      bx += 2;
    }
  }
  // Each plane is padded to 32 bits: from position 70 this skips 26 bits to 96, where the next
  // data starts.
  bits.Align32();
}

namespace {

// Terms of the conversion per byte value, and a clamp over every sum they can make.
struct ColourTables {
  int32_t luma[256], blueU[256], greenU[256], greenV[256], redV[256];
  uint8_t clamp[1024];
  ColourTables() {
    for (int i = 0; i < 256; ++i) {
      // Factors are scaled by 256, and the 128 is the rounding half, carried here so that each
      // channel's sum gets it once. Luma 235 gives 298 x 219 + 128 = 65390, which shifts down to
      // 255.
      luma[i] = 298 * (std::max(i, 16) - 16) + 128;
      blueU[i] = 516 * (i - 128);
      greenU[i] = -100 * (i - 128);
      greenV[i] = -208 * (i - 128);
      redV[i] = 409 * (i - 128);
    }
    // The offset makes room for negative sums: -258 lands on entry 126 and gives 0, 534 lands on
    // entry 918 and gives 255.
    for (int i = 0; i < 1024; ++i) clamp[i] = Clamp(i - 384);  // sums span -258 to 534
  }
};
// Filled during static initialisation, so ConvertPicture must not be called from another file's
// static initialiser.
const ColourTables kColour;

}  // namespace

// Expects pixels to be sized already, with at least width x height x 4 bytes; rows follow each
// other without padding. Alpha is written as 255 throughout.
void BinkDecoder::ConvertPicture(std::vector<uint8_t>& pixels) const {
  const BinkPlane& py = planes[0];
  const BinkPlane& pu = planes[1];
  const BinkPlane& pv = planes[2];
  // Points at the entry for 0, so that negative sums can index it directly.
  const uint8_t* clamp = kColour.clamp + 384;
  uint8_t* out = pixels.data();
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* ly = py.current.data() + size_t(y) * py.paddedWidth;
    // Each chroma row serves two picture rows: rows 6 and 7 both use chroma row 3.
    const uint8_t* lu = pu.current.data() + size_t(y / 2) * pu.paddedWidth;
    const uint8_t* lv = pv.current.data() + size_t(y / 2) * pv.paddedWidth;
    uint32_t x = 0;
#if defined(__SSE2__)
    // Eight pixels at a time: pairs of 16-bit terms multiplied and summed into 32 bits,
    // then packed with saturation, which is the clamp to 0 to 255.
    const __m128i zero = _mm_setzero_si128(), c16 = _mm_set1_epi16(16), c128 = _mm_set1_epi16(128);
    const __m128i round = _mm_set1_epi32(128), alpha = _mm_set1_epi8(-1);
    // _mm_set_epi16 names the highest lane first, so 298 sits in the even lanes, where the
    // interleaving below puts luma, and the chroma factor in the odd ones.
    const __m128i kBlue = _mm_set_epi16(516, 298, 516, 298, 516, 298, 516, 298);
    const __m128i kGreen = _mm_set_epi16(-100, 298, -100, 298, -100, 298, -100, 298);
    const __m128i kGreenV = _mm_set_epi16(0, -208, 0, -208, 0, -208, 0, -208);
    const __m128i kRed = _mm_set_epi16(409, 298, 409, 298, 409, 298, 409, 298);
    // Runs while eight whole pixels remain and leaves x and out where the scalar loop carries on:
    // a width of 100 takes 12 rounds and leaves 4 pixels.
    for (; x + 8 <= width; x += 8, out += 32) {
      __m128i luma = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ly + x)), zero);
      luma = _mm_sub_epi16(_mm_max_epi16(luma, c16), c16);
      int32_t u4, v4;
      // Four chroma bytes cover eight pixels; copying just four avoids reading further along the
      // row.
      std::memcpy(&u4, lu + x / 2, 4);
      std::memcpy(&v4, lv + x / 2, 4);
      __m128i u = _mm_cvtsi32_si128(u4), v = _mm_cvtsi32_si128(v4);
      // Interleaving a value with itself doubles each sample for its two pixels; interleaving with
      // zero then widens it to 16 bits, so that subtracting 128 can go negative.
      u = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi8(u, u), zero), c128);
      v = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi8(v, v), zero), c128);
      auto channel = [&](__m128i second, __m128i k, bool green) {
        // The products need 32 bits: 298 x 239 alone is 71222.
        __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(luma, second), k);
        __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(luma, second), k);
        if (green) {
          lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(v, zero), kGreenV));
          hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(v, zero), kGreenV));
        }
        lo = _mm_srai_epi32(_mm_add_epi32(lo, round), 8);
        hi = _mm_srai_epi32(_mm_add_epi32(hi, round), 8);
        // Sums from -258 to 534 fit the signed 16-bit step unchanged, so the limiting to 0 to 255
        // happens in the unsigned pack.
        return _mm_packus_epi16(_mm_packs_epi32(lo, hi), zero);
      };
      const __m128i b = channel(u, kBlue, false), g = channel(u, kGreen, true), r = channel(v, kRed, false);
      // Bytes pair up as B G and R A; interleaving those pairs as 16-bit units yields B G R A for
      // each pixel.
      const __m128i bg = _mm_unpacklo_epi8(b, g), ra = _mm_unpacklo_epi8(r, alpha);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(bg, ra));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(bg, ra));
    }
#endif
    // Does the last pixels of a row, or the whole row without SSE2, with the same arithmetic as
    // the vector loop.
    for (; x < width; ++x, out += 4) {
      const int32_t luma = kColour.luma[ly[x]];
      const uint8_t u = lu[x >> 1], v = lv[x >> 1];
      out[0] = clamp[(luma + kColour.blueU[u]) >> 8];
      out[1] = clamp[(luma + kColour.greenU[u] + kColour.greenV[v]) >> 8];
      out[2] = clamp[(luma + kColour.redV[v]) >> 8];
      out[3] = 255;
    }
  }
}
