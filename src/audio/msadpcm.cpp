// MS-ADPCM: four-bit codes in blocks that each start from their own header, so a run of
// blocks decodes without state carried between calls.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "audio/mixer.h"

namespace {

// With fewer than seven pairs no table is accepted, because a file's own list is expected to cover
// at least the standard ones.
constexpr int kStandardPairs = 7;
// Weights of the last two samples in 1/256 units: {256, 0} repeats the newest sample, {512, -256}
// continues the line through both.
constexpr int16_t kStandardCoefficients[kStandardPairs][2] = {
    {256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
// Step multipliers in 1/256 units, indexed by the raw code rather than its signed value: 230
// shrinks the step, and code 8, the largest negative one, triples it with 768.
constexpr int32_t kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
// A hostile run of large codes would otherwise grow the step past 32 bits.
constexpr int32_t kMaxStep = INT32_MAX / 768;
constexpr int kMaxPairs = 32;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
int16_t S16(const uint8_t* p) { return static_cast<int16_t>(U16(p)); }

// Decoder state of one channel, reloaded at every block header; s1 is the newest sample and s2 the
// one before it.
struct Channel {
  int32_t c1, c2;
  int32_t step;
  int32_t s1, s2;
};

// Predicts from two samples, then adds the signed code times the step. With pair {512, -256}, s1 =
// 100, s2 = 80, step 16 and code 3, the prediction is 120 and the result 168.
inline int16_t Expand(Channel& ch, unsigned code) {
  const int64_t predicted = (static_cast<int64_t>(ch.s1) * ch.c1 + static_cast<int64_t>(ch.s2) * ch.c2) / 256;
  // Turns four bits into -8..7: code 15 gives 7 - 8 = -1, code 8 gives -8.
  const int32_t n = static_cast<int32_t>(code & 7) - static_cast<int32_t>(code & 8);
  const int64_t value = std::clamp<int64_t>(predicted + static_cast<int64_t>(n) * ch.step, -32768, 32767);
  ch.s2 = ch.s1;
  ch.s1 = static_cast<int32_t>(value);
  const int64_t scaled = static_cast<int64_t>(ch.step) * kAdaptation[code];
  // The step never falls below 16, since a zero step would silence every later code; a negative
  // step from a header also ends up at 16 here.
  ch.step = scaled < 4096 ? 16 : static_cast<int32_t>(std::min<int64_t>(scaled / 256, kMaxStep));
  return static_cast<int16_t>(value);
}

struct Table {
  int16_t pairs[kMaxPairs][2];
  int count;
};

// The standard pairs, or the file's own when its extra bytes hold them all.
void LoadTable(const uint8_t* format, uint32_t formatSize, Table* table) {
  // The standard pairs go in first, so each early return below leaves a usable table.
  table->count = kStandardPairs;
  for (int i = 0; i < kStandardPairs; ++i) {
    table->pairs[i][0] = kStandardCoefficients[i][0];
    table->pairs[i][1] = kStandardCoefficients[i][1];
  }
  if (formatSize < 22) return;
  const uint32_t extra = U16(format + 16);
  const uint32_t count = U16(format + 20);
  // The extra bytes hold four bytes ahead of the pairs, then four per pair, so seven pairs need
  // 32.
  if (extra < 4 || count < 7 || count > kMaxPairs || extra < 4 * count + 4) return;
  if (formatSize < 22 + 4 * count) return;  // the record itself ends early
  for (uint32_t i = 0; i < count; ++i) {
    table->pairs[i][0] = S16(format + 22 + 4 * i);
    table->pairs[i][1] = S16(format + 24 + 4 * i);
  }
  table->count = static_cast<int>(count);
}

// Decodes whole blocks only and returns samples, not bytes. A stereo block of 2048 bytes has a
// 14-byte header and 2034 code bytes, giving 4 + 4068 = 4072 samples, or 8144 bytes.
template <int C>
uint32_t DecodeBlocks(const Table& table, uint32_t blockSize, const uint8_t* input, uint32_t inputLength,
                      int16_t* output, uint32_t room) {
  uint32_t written = 0;
  for (uint32_t at = 0; at + blockSize <= inputLength && written < room; at += blockSize) {
    const uint8_t* block = input + at;
    Channel ch[C];
    for (int c = 0; c < C; ++c) {
      int index = block[c];
      // An index outside the table falls back to pair 0 instead of reading past the filled
      // entries.
      if (index >= table.count) index = 0;
      ch[c].c1 = table.pairs[index][0];
      ch[c].c2 = table.pairs[index][1];
      // Header fields are grouped by kind, not by channel: for stereo, indices at 0, steps at 2,
      // s1 at 6, s2 at 10 and codes from 14.
      ch[c].step = S16(block + C + 2 * c);
      ch[c].s1 = S16(block + 3 * C + 2 * c);
      ch[c].s2 = S16(block + 5 * C + 2 * c);
    }
    // The header's samples are output too, the older s2 ahead of s1.
    for (int c = 0; c < C && written < room; ++c) output[written++] = static_cast<int16_t>(ch[c].s2);
    for (int c = 0; c < C && written < room; ++c) output[written++] = static_cast<int16_t>(ch[c].s1);
    const uint8_t* code = block + 7 * C;
    const uint8_t* end = block + blockSize;
    // Whole bytes while two samples fit; the last odd sample of a short output below.
    const uint32_t pairs = std::min<uint32_t>(static_cast<uint32_t>(end - code), (room - written) / 2);
    for (uint32_t i = 0; i < pairs; ++i) {
      const unsigned byte = code[i];
      if constexpr (C == 2) {
        output[written] = Expand(ch[0], byte >> 4);
        output[written + 1] = Expand(ch[1], byte & 15);
      } else {
        // Both codes of a mono byte go through the same state, so the high half must be expanded
        // first.
        output[written] = Expand(ch[0], byte >> 4);
        output[written + 1] = Expand(ch[0], byte & 15);
      }
      written += 2;
    }
    if (code + pairs < end && written < room) output[written++] = Expand(ch[0], code[pairs] >> 4);
  }
  return written;
}

}  // namespace

uint32_t Mixer_DecodeMsAdpcm(const uint8_t* format, uint32_t formatSize, const uint8_t* input, uint32_t inputLength,
                             int16_t* output, uint32_t capacityBytes) {
  if (!format || formatSize < 16 || !input || !output) return 0;
  const uint32_t channels = U16(format + 2);
  const uint32_t blockSize = U16(format + 12);
  if (channels != 1 && channels != 2) return 0;
  // A block must hold its own header; this also rules out a zero block size, with which the block
  // loop would never advance.
  if (blockSize < 7 * channels || inputLength < blockSize) return 0;
  Table table;
  LoadTable(format, formatSize, &table);
  const uint32_t room = capacityBytes / 2;
  const uint32_t written = channels == 2 ? DecodeBlocks<2>(table, blockSize, input, inputLength, output, room)
                                         : DecodeBlocks<1>(table, blockSize, input, inputLength, output, room);
  return written * 2;
}
