// Soundtrack decoding: the float form, the chunk's reported size, block boundaries and the
// state that carries from block to block across frames.
#include <gtest/gtest.h>

#include "audio/bink_internal.h"
#include "bink_test_support.h"

namespace {

using binktest::Player;
using fixtures::BinkAudioBlock;
using fixtures::Bytes;

// The low bits hold the sample rate and the top bits hold flags: bits 28 and 29 are set here for
// the transform and the channel count, and both are clear in kMonoRdft.
constexpr uint32_t kStereoDct = 22050 | (1u << 28) | (1u << 29);
constexpr uint32_t kMonoRdft = 44100;

// One track whose frames carry the given chunks.
Bytes MovieWithChunks(uint32_t format, const std::vector<Bytes>& chunks) {
  // Chunk f goes into frame f, so the chunk count sets the frame count. An empty Bytes stands for
  // a frame without a chunk.
  fixtures::BinkMovie m = binktest::Uniform(8, 8, uint32_t(chunks.size()));
  m.tracks = {{format, 0}};
  for (size_t f = 0; f < chunks.size(); ++f) m.frames[f].audio = {chunks[f]};
  return fixtures::WriteBinkMovie(m);
}

// Decodes track 0 to the end and joins the samples of its frames. On a failure it returns what was
// gathered so far and fills error. On success error is left untouched, so a caller's empty string
// still reads as "no error".
std::vector<float> DecodeSamples(const Bytes& movie, std::string* error = nullptr) {
  Player p(movie);
  std::vector<float> all;
  if (!p.Open(0)) {
    if (error) *error = p.Error();
    return all;
  }
  for (uint32_t n = 0; n < p.Info().frameCount; ++n) {
    if (!p.Next()) {
      if (error) *error = p.Error();
      return all;
    }
    all.insert(all.end(), p.output.samples.begin(), p.output.samples.end());
  }
  return all;
}

TEST(BinkAudioBits, ReadFloat) {
  // The value is mantissa x 2^(exponent - 23), negated by the sign bit: exponent 20 with mantissa
  // 3 gives 3 / 8 = 0.375, and exponent 31 scales the largest mantissa by 2^8 = 256.
  struct Case {
    uint32_t exponent, mantissa, sign;
    float value;
  } cases[] = {{23, 5, 0, 5.0f}, {23, 5, 1, -5.0f}, {0, 0, 0, 0.0f}, {20, 3, 0, 0.375f}, {31, 0x7FFFFF, 0, 8388607.0f * 256},
               {0, 1, 1, -1.0f / 8388608}};
  for (const Case& c : cases) {
    fixtures::BinkBitWriter w;
    w.Put(c.exponent, 5);
    w.Put(c.mantissa, 23);
    w.PutBit(c.sign);
    BinkBitReader bits(w.bytes().data(), w.bytes().size());
    EXPECT_EQ(bits.ReadFloat(), c.value) << c.exponent << " " << c.mantissa;
    EXPECT_EQ(bits.Position(), 29u);
  }
  // Each of the three fields needs all of its bits.
  for (uint64_t have : {4u, 27u, 28u}) {
    // With 4 bits left the 5-bit exponent fails, with 27 the mantissa finds only 22 of its 23
    // bits, and with 28 only the sign is lacking.
    const uint8_t data[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    BinkBitReader bits(data, 4);
    bits.Skip(32 - have);
    try {
      bits.ReadFloat();
      ADD_FAILURE() << have;
    } catch (const BinkError& e) {
      EXPECT_STREQ(e.what(), "truncated Bink bitstream");
    }
  }
}

TEST(BinkAudio, ReportedSizeCutsOrFails) {
  const auto blocks = fixtures::MakeBinkAudioBlocks(kStereoDct, 3, 5);
  const uint32_t perBlock = fixtures::BinkAudioLayoutOf(kStereoDct).SamplesPerBlock();
  const std::vector<float> full = DecodeSamples(MovieWithChunks(kStereoDct, {fixtures::WriteBinkAudioChunk(kStereoDct, blocks)}));
  ASSERT_EQ(full.size(), 3u * perBlock);

  // Fewer samples reported: the rest is cut, what stays is unchanged.
  const uint32_t kept = 2 * perBlock + 6;
  // The reported size counts two bytes per sample although the decoder hands out floats, hence 2 *
  // kept. The 6 extra samples put the cut inside the third block rather than on a block's edge.
  const auto cut = DecodeSamples(MovieWithChunks(kStereoDct, {fixtures::WriteBinkAudioChunk(kStereoDct, blocks, 2 * kept)}));
  EXPECT_EQ(cut, std::vector<float>(full.begin(), full.begin() + kept));

  std::string error;
  // Four bytes more than the blocks yield means two samples too many, which must fail instead of
  // being padded.
  DecodeSamples(MovieWithChunks(kStereoDct, {fixtures::WriteBinkAudioChunk(kStereoDct, blocks, 2 * full.size() + 4)}),
                &error);
  EXPECT_EQ(error, "Bink audio output shorter than reported");
}

TEST(BinkAudio, ChunkEndsOnlyAtABlockBoundary) {
  const auto blocks = fixtures::MakeBinkAudioBlocks(kMonoRdft, 2, 9);
  const Bytes chunk = fixtures::WriteBinkAudioChunk(kMonoRdft, blocks);
  struct Case {
    const char* name;
    // An unsigned count; grow decides whether that many bytes are added or removed.
    size_t cutOrGrow;  // bytes removed (negative growth) or zero bytes added
    bool grow;
    const char* error;
  } cases[] = {
      {"exact", 0, false, ""},
      {"a word more starts another block", 4, true, "truncated Bink bitstream"},
      {"two bytes short of the alignment", 2, false, "truncated Bink bitstream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes changed = chunk;
    // Zero bytes after the last block are taken as the start of a further block, which then runs
    // out of bits. Removing two bytes instead breaks the padding to 32 bits that closes a block.
    if (c.grow) changed.insert(changed.end(), c.cutOrGrow, 0);
    else changed.resize(changed.size() - c.cutOrGrow);
    std::string error;
    DecodeSamples(MovieWithChunks(kMonoRdft, {changed}), &error);
    EXPECT_EQ(error, c.error);
  }
}

// The overlap and the first-block flag live for the whole movie: the same blocks spread
// over frames, with a frame of no chunk between, give the same samples as in one frame.
TEST(BinkAudio, BlocksCarryOverAcrossFrames) {
  for (uint32_t format : {kStereoDct, kMonoRdft, 11025u | (1u << 29)}) {
    SCOPED_TRACE(format);
    const auto blocks = fixtures::MakeBinkAudioBlocks(format, 4, 21);
    // The two empty chunks give this movie three frames like the spread one, so the movies differ
    // only in where the blocks lie.
    const auto together = DecodeSamples(MovieWithChunks(format, {fixtures::WriteBinkAudioChunk(format, blocks), {}, {}}));
    const std::vector<BinkAudioBlock> first(blocks.begin(), blocks.begin() + 1), rest(blocks.begin() + 1, blocks.end());
    const auto spread = DecodeSamples(MovieWithChunks(
        format, {fixtures::WriteBinkAudioChunk(format, first), {}, fixtures::WriteBinkAudioChunk(format, rest)}));
    // Checked first, since two decodes that both failed early could compare equal.
    ASSERT_EQ(together.size(), 4u * fixtures::BinkAudioLayoutOf(format).SamplesPerBlock());
    EXPECT_EQ(spread, together);
  }
}

TEST(BinkAudio, QuantiserIndexStopsAt95) {
  // Coefficient 4 is the only one left non-zero, so the samples follow the step that quantisers[0]
  // selects.
  auto decode = [](uint8_t index) {
    auto blocks = fixtures::MakeBinkAudioBlocks(kMonoRdft, 1, 3);
    auto& c = blocks[0][0];
    std::fill(c.coefficients.begin(), c.coefficients.end(), 0);
    c.coefficients[4] = 3;
    c.quantisers[0] = index;
    return DecodeSamples(MovieWithChunks(kMonoRdft, {fixtures::WriteBinkAudioChunk(kMonoRdft, blocks)}));
  };
  const auto at95 = decode(95);
  // Without this, failed decodes would all return empty vectors and the equalities below would
  // hold for nothing.
  ASSERT_FALSE(at95.empty());
  EXPECT_EQ(decode(255), at95);
  EXPECT_EQ(decode(96), at95);
  // Shows that 95 itself is still reachable and that the chosen coefficient does react to the
  // index.
  EXPECT_NE(decode(94), at95);
}

TEST(BinkAudio, NoTrackChosenGivesNoSamples) {
  const Bytes movie = MovieWithChunks(kStereoDct, {fixtures::WriteBinkAudioChunk(kStereoDct, fixtures::MakeBinkAudioBlocks(kStereoDct, 2, 1))});
  Player p(movie);
  // Track -1 opens the movie without sound: frames still advance, but the chunk in them yields
  // nothing.
  ASSERT_TRUE(p.Open(-1));
  EXPECT_TRUE(p.Next()) << p.Error();
  EXPECT_TRUE(p.output.samples.empty());
  EXPECT_EQ(p.Info().audioChannels, 0u);
}

}  // namespace
