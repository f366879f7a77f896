// Internals of the movie decoder, shared by its source files and its tests.
#pragma once

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/bink.h"

// Every decoding failure travels as this, carrying one fixed message.
struct BinkError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
[[noreturn]] void Bink_Fail(const char* message);

// The sixteen code tables: each code as its bits in reading order.
inline constexpr const char* gaBinkCodeBits[16][16] = {
    {"0000", "1000", "0100", "1100", "0010", "1010", "0110", "1110", "0001", "1001", "0101", "1101", "0011", "1011", "0111", "1111"},
    {"0", "1000", "11000", "10100", "11100", "10010", "11010", "10110", "11110", "11001", "10101", "11101", "10011", "11011", "10111", "11111"},
    {"00", "01", "1000", "1001", "10100", "10101", "10110", "10111", "11000", "11001", "11010", "11011", "11100", "11101", "11110", "11111"},
    {"00", "010", "011", "1000", "1001", "1010", "10110", "10111", "11000", "11001", "11010", "11011", "11100", "11101", "11110", "11111"},
    {"000", "001", "010", "011", "1000", "1001", "1010", "1011", "11000", "11001", "11010", "11011", "11100", "11101", "11110", "11111"},
    {"000", "001", "0100", "0101", "0110", "0111", "1000", "1001", "1010", "1011", "1100", "1101", "11100", "11101", "11110", "11111"},
    {"00", "0100", "0101", "0110", "0111", "1000", "1001", "1010", "1011", "1100", "11010", "11011", "11100", "11101", "11110", "11111"},
    {"0", "100", "101", "11000", "11001", "11010", "110110", "110111", "111000", "111001", "111010", "111011", "111100", "111101", "111110", "111111"},
    {"0", "10", "11000", "11001", "110100", "110101", "110110", "110111", "111000", "111001", "111010", "111011", "111100", "111101", "111110", "111111"},
    {"0", "100", "1010", "1011", "11000", "11001", "11010", "11011", "111000", "111001", "111010", "111011", "111100", "111101", "111110", "111111"},
    {"00", "01", "100", "1010", "1011", "11000", "11001", "11010", "11011", "11100", "111010", "111011", "111100", "111101", "111110", "111111"},
    {"0", "1000", "1001", "1010", "1011", "11000", "11001", "11010", "11011", "11100", "111010", "111011", "111100", "111101", "111110", "111111"},
    {"00", "01", "10", "11000", "11001", "11010", "110110", "110111", "111000", "111001", "111010", "111011", "111100", "111101", "111110", "111111"},
    {"0", "100", "101", "110", "111000", "111001", "111010", "111011", "1111000", "1111001", "1111010", "1111011", "1111100", "1111101", "1111110", "1111111"},
    {"0", "100", "101", "110", "11100", "111010", "1110110", "1110111", "1111000", "1111001", "1111010", "1111011", "1111100", "1111101", "1111110", "1111111"},
    {"00", "01", "100", "101", "110", "111000", "111001", "111010", "111011", "111100", "1111010", "1111011", "1111100", "1111101", "1111110", "1111111"},
};

// Bits from the least significant bit of each byte upwards.
class BinkBitReader {
 public:
  BinkBitReader(const uint8_t* data, size_t bytes) : data_(data), bytes_(bytes), length_(uint64_t(bytes) * 8) {}
  uint64_t Left() const { return length_ - position_; }
  uint64_t Position() const { return position_; }
  uint32_t Read(unsigned n) {
    if (n == 0) return 0;
    Need(n);
    return ReadUnchecked(n);
  }
  uint32_t ReadBit() {
    Need(1);
    const uint32_t bit = (data_[position_ >> 3] >> (position_ & 7)) & 1u;
    ++position_;
    return bit;
  }
  void Skip(uint64_t n) {
    Need(n);
    position_ += n;
  }
  void Align32() { Skip((0 - position_) & 31); }
  // 5 bits exponent, 23 bits mantissa, a sign bit: mantissa x 2^(exponent - 23).
  float ReadFloat() {
    const int exponent = int(Read(5));
    const float value = std::ldexp(float(Read(23)), exponent - 23);
    return ReadBit() ? -value : value;
  }
  // Caller has checked that n (1 to 32) bits remain.
  uint32_t ReadUnchecked(unsigned n) {
    const uint32_t v = uint32_t(Window() & ((uint64_t(1) << n) - 1));
    position_ += n;
    return v;
  }
  // At least the next 32 bits without consuming them; bits past the end read as zero.
  uint32_t Peek32() const { return uint32_t(Window()); }
  void Need(uint64_t n) const {
    if (n > length_ - position_) Bink_Fail("truncated Bink bitstream");
  }

 private:
  // 57 or more bits from the position on.
  uint64_t Window() const {
    const uint64_t byte = position_ >> 3;
    uint64_t word = 0;
    if (byte + 8 <= bytes_) {
      std::memcpy(&word, data_ + byte, 8);  // little-endian hosts only
    } else {
      for (uint64_t i = byte; i < bytes_; ++i) word |= uint64_t(data_[i]) << (8 * (i - byte));
    }
    return word >> (position_ & 7);
  }

  const uint8_t* data_;
  uint64_t bytes_;
  uint64_t length_;
  uint64_t position_ = 0;
};

struct BinkTree {
  uint32_t table = 0;
  uint8_t symbols[16] = {};
};

// Reads a tree; -1 when fewer than 4 bits remain at its start.
int Bink_ReadTree(BinkBitReader& bits, BinkTree& tree);
// Per table, for each 7-bit look-ahead (first bit lowest): code index | code length << 8.
struct BinkCodeLookup {
  uint16_t entries[16][128];
};
extern const BinkCodeLookup kBinkCodeLookup;
inline uint8_t Bink_ReadSymbol(BinkBitReader& bits, const BinkTree& tree) {
  const uint16_t entry = kBinkCodeLookup.entries[tree.table & 15][bits.Peek32() & 127];
  if ((entry >> 8) == 0) Bink_Fail("invalid Bink Huffman code");
  bits.Skip(entry >> 8);
  return tree.symbols[entry & 15];
}
// Two symbols in a row from one look-ahead: the first as the low nibble, the second high.
// Fails as two single reads would: every code is at most 7 bits and the tables are complete.
inline uint8_t Bink_ReadSymbolPair(BinkBitReader& bits, const BinkTree& first, const BinkTree& second) {
  uint32_t ahead = bits.Peek32();
  const uint16_t a = kBinkCodeLookup.entries[first.table & 15][ahead & 127];
  ahead >>= a >> 8;
  const uint16_t b = kBinkCodeLookup.entries[second.table & 15][ahead & 127];
  if ((a >> 8) == 0 || (b >> 8) == 0) Bink_Fail("invalid Bink Huffman code");
  bits.Skip((a >> 8) + (b >> 8));
  return uint8_t(first.symbols[a & 15] | second.symbols[b & 15] << 4);
}

enum BinkBundleKind : int {
  kBundleBlockTypes,
  kBundleSubBlockTypes,
  kBundleColours,
  kBundlePatterns,
  kBundleXOffsets,
  kBundleYOffsets,
  kBundleIntraDc,
  kBundleInterDc,
  kBundleRuns,
  kBundleCount
};

struct BinkBundle {
  uint32_t countWidth = 0;
  BinkTree tree;
  uint8_t* start = nullptr;
  uint8_t* end = nullptr;
  uint8_t* write = nullptr;  // null once finished for the plane
  uint8_t* read = nullptr;
};

int Bink_ReadBlockTypes(BinkBitReader& bits, BinkBundle& bundle);
int Bink_ReadMotionValues(BinkBitReader& bits, BinkBundle& bundle);
int Bink_ReadDcs(BinkBitReader& bits, BinkBundle& bundle, bool hasSign);
int Bink_ReadRuns(BinkBitReader& bits, BinkBundle& bundle);
int Bink_ReadColours(BinkBitReader& bits, BinkBundle& bundle, const BinkTree* highTrees, int32_t& lastHigh);
int Bink_ReadPatterns(BinkBitReader& bits, BinkBundle& bundle);
// Number of binary digits of x (x > 0).
uint32_t Bink_BitCount(uint32_t x);

inline uint8_t Bink_TakeByte(BinkBundle& bundle) {
  if (!bundle.write || bundle.read >= bundle.write) Bink_Fail("exhausted video bundle");
  return *bundle.read++;
}
inline int16_t Bink_TakeWord(BinkBundle& bundle) {
  if (!bundle.write || bundle.read + 2 > bundle.write) Bink_Fail("exhausted video bundle");
  const uint16_t v = uint16_t(bundle.read[0] | (bundle.read[1] << 8));
  bundle.read += 2;
  return int16_t(v);
}

// Coefficient and residue coding, and the 8 x 8 inverse transform.
extern const uint8_t kBinkScan[64];
// Row q (0 to 15) of the intra or inter multipliers, indexed by coefficient index.
const int32_t* Bink_QuantRow(bool intra, int q);
// Fills the coefficients (DC already placed) and returns the quantiser; `recorded` gets the
// coefficient indices in reading order, `count` their number.
int Bink_ReadCoefficients(BinkBitReader& bits, int32_t block[64], uint8_t recorded[64], int& count);
void Bink_Dequantise(int32_t block[64], const uint8_t* recorded, int count, const int32_t* row);
void Bink_IdctPut(int32_t block[64], uint8_t* dst, ptrdiff_t stride);
void Bink_IdctAdd(int32_t block[64], uint8_t* dst, ptrdiff_t stride);
void Bink_ReadResidue(BinkBitReader& bits, int16_t block[64], int budget);

struct BinkPlane {
  uint32_t paddedWidth = 0;
  uint32_t paddedHeight = 0;
  std::vector<uint8_t> current;
  std::vector<uint8_t> previous;
};

// The chosen audio track's parameters and what carries over from block to block.
struct BinkAudioState {
  uint32_t channels = 0;
  uint32_t sampleRate = 0;
  uint8_t dct = 0;
  uint8_t firstBlock = 1;
  uint32_t channelBlocks = 0;
  uint32_t frameLength = 0;
  uint32_t overlapLength = 0;
  float scale = 0;
  std::vector<uint32_t> bandEdges;  // band count + 1 entries
  std::vector<float> overlap[2];
  std::vector<std::complex<double>> transform;
  std::vector<float> coefficients;
  std::vector<float> block[2];
  float quantisers[25] = {};
};

// Derives the audio state from the track's rate, channel count and DCT flag.
void Bink_SetUpAudio(BinkAudioState& audio, uint32_t sampleRate, uint32_t channels, bool dct);
// Decodes a whole chunk (after its decoded-size word), appending interleaved samples.
void Bink_DecodeAudio(BinkAudioState& audio, BinkBitReader& bits, std::vector<float>& samples);

class BinkDecoder {
 public:
  void ParseHeader(const BinkSource& source, int32_t audioTrackId);
  void DecodeFrame(BinkFrameOutput& output);
  void DecodePlane(BinkBitReader& bits, int plane, bool chroma);

  BinkSource source;
  MovieInfo info;
  std::string errorText;

  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t hasAlpha = 0;
  BinkPlane planes[4];
  BinkBundle bundles[kBundleCount];
  std::vector<uint8_t> bundleStorage;
  BinkTree colourHigh[16];
  int32_t lastColourHigh = 0;

  BinkAudioState audio;

  std::vector<uint32_t> frameOffsets;
  uint32_t trackCount = 0;
  uint32_t currentFrame = 0;
  int32_t audioTrack = -1;
  uint8_t isOpen = 0;
  std::vector<uint8_t> packet;

 private:
  void SetUpVideo(uint32_t flags);
  void WalkAudio(size_t& position, BinkFrameOutput& output);
  void SetUpBundles(BinkBitReader& bits, uint32_t planeWidth, uint32_t blockColumns);
  void RefillBundles(BinkBitReader& bits);
  void DecodeBlock(BinkBitReader& bits, int type, uint8_t* dst, ptrdiff_t stride, const BinkPlane& plane,
                   uint32_t bx, uint32_t by, uint32_t bw, uint32_t bh);
  void CopyMotionBlock(const BinkPlane& plane, uint8_t* dst, ptrdiff_t stride, uint32_t bx, uint32_t by,
                       uint32_t bw, uint32_t bh);
  void ConvertPicture(std::vector<uint8_t>& pixels) const;
};
