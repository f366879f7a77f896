// The MS-ADPCM decoder against ffmpeg on files ffmpeg and sox encoded, and hand-made
// blocks for the rules where the two decoders differ.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "audio/mixer.h"
#include "fixtures/sound_files.h"
#include "sound_oracle.h"

namespace {

using fixtures::Bytes;

// A tone with noise and full-scale bursts, so codes of every size and clamping occur.
std::vector<int16_t> Programme(uint32_t rate, uint16_t channels, uint32_t frames) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
  // The fixed seed gives the same noise on each call, so sources rebuilt for another block size
  // carry identical samples.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> noise(-3000, 3000);
  for (uint32_t i = 0; i < frames; ++i) {
    for (uint16_t c = 0; c < channels; ++c) {
      double v = 12000.0 * std::sin(2.0 * M_PI * (330.0 + 220.0 * c) * i / rate) + noise(rng);
      // Frames 9000-11999 and 21000-23999 become a square wave that flips between the 16-bit
      // limits every 40 frames; elsewhere the tone plus noise stays within 15000.
      if ((i / 3000) % 4 == 3) v = ((i / 40) % 2) ? 32767.0 : -32768.0;
      out[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
    }
  }
  return out;
}

// Both decoders read the same encoded file, so the loss of the encoding itself cancels out and
// their samples can be compared exactly.
class MsAdpcmOracle : public ::testing::Test {
 protected:
  std::filesystem::path WriteSource(uint16_t channels) {
    const auto path = dir_ / ("src" + std::to_string(channels) + ".wav");
    fixtures::WriteFile(path, fixtures::BuildPcmWav(44100, 16, channels,
                                                    fixtures::ToBytes(Programme(44100, channels, 30000))));
    return path;
  }
  std::vector<int16_t> FfmpegDecode(const std::filesystem::path& wav) {
    // The raw file takes the stem of its input, so two inputs with the same stem would overwrite
    // each other's decode.
    const auto raw = dir_ / (wav.stem().string() + ".raw");
    soundtest::RunTool("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-bitexact", "-i", soundtest::Host(wav), "-f",
                                  "s16le", soundtest::Host(raw)});
    return soundtest::ReadS16(raw);
  }
  testsupport::TempDir dir_;
};

TEST_F(MsAdpcmOracle, MatchesFfmpegOnItsOwnEncodings) {
  for (uint16_t channels : {1, 2}) {
    for (int block : {1024, 2048}) {
      SCOPED_TRACE(std::to_string(channels) + " channels, block " + std::to_string(block));
      const auto src = WriteSource(channels);
      const auto enc = dir_ / ("ff" + std::to_string(channels) + "_" + std::to_string(block) + ".wav");
      soundtest::RunTool("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-i", soundtest::Host(src), "-bitexact",
                                    "-c:a", "adpcm_ms", "-block_size", std::to_string(block), soundtest::Host(enc)});
      const auto wav = soundtest::ParseWav(fixtures::ReadFile(enc));
      ASSERT_TRUE(wav.ok);
      const auto expected = FfmpegDecode(enc);
      const auto ours = soundtest::DecodeInPieces(wav);
      // The encoder fills up its last block, so the decode is longer than the 30000 source frames.
      // This also keeps two empty decodes from passing as equal.
      ASSERT_GT(expected.size(), 30000u * channels);
      EXPECT_EQ(soundtest::FirstDifference(ours, expected), -1) << ours.size() << " vs " << expected.size();
    }
  }
}

// sox picks its own block size and may end on a partial block, which the game skips.
TEST_F(MsAdpcmOracle, MatchesFfmpegOnSoxEncodings) {
  for (uint16_t channels : {1, 2}) {
    SCOPED_TRACE(std::to_string(channels) + " channels");
    const auto src = WriteSource(channels);
    const auto enc = dir_ / ("sox" + std::to_string(channels) + ".wav");
    soundtest::RunTool("sox", {soundtest::Host(src), "-e", "ms-adpcm", soundtest::Host(enc)});
    const auto wav = soundtest::ParseWav(fixtures::ReadFile(enc));
    ASSERT_TRUE(wav.ok);
    // Bytes 12 and 13 of the format record hold the block size, low byte first.
    const uint32_t blockAlign = wav.format[12] | (wav.format[13] << 8);
    const size_t wholeBlocks = wav.data.size() / blockAlign;
    // Each channel has 7 header bytes, which carry two samples, and each later byte holds two
    // codes. A stereo block of 2048 gives 2 + 2 * 2034 / 2 = 2036 frames.
    const size_t perBlock = 2 + 2 * (blockAlign - 7u * channels) / channels;
    auto expected = FfmpegDecode(enc);
    const auto ours = soundtest::DecodeInPieces(wav);
    ASSERT_EQ(ours.size(), wholeBlocks * perBlock * channels);
    ASSERT_GE(expected.size(), ours.size());
    // Whatever ffmpeg makes of a partial last block is cut off, so just the whole blocks are
    // compared.
    expected.resize(ours.size());
    EXPECT_EQ(soundtest::FirstDifference(ours, expected), -1);
  }
}

// ---- Hand-made blocks ----

Bytes Format(uint16_t channels, uint16_t blockAlign, const std::vector<std::pair<int16_t, int16_t>>& pairs = {},
             uint16_t extraSize = 0) {
  // The extra size is written as given, whether or not it agrees with the pairs that follow, so a
  // case can declare too little. The samples-per-block field stays 0, and the expected lengths
  // follow from the block size.
  Bytes f;
  fixtures::PutU16(f, 2);
  fixtures::PutU16(f, channels);
  fixtures::PutU32(f, 44100);
  fixtures::PutU32(f, 44100);
  fixtures::PutU16(f, blockAlign);
  fixtures::PutU16(f, 4);
  fixtures::PutU16(f, extraSize);
  fixtures::PutU16(f, 0);
  fixtures::PutU16(f, static_cast<uint16_t>(pairs.size()));
  for (auto [a, b] : pairs) {
    fixtures::PutU16(f, static_cast<uint16_t>(a));
    fixtures::PutU16(f, static_cast<uint16_t>(b));
  }
  return f;
}

// A mono block: predictor, step, sample 1, sample 2, then code bytes.
Bytes MonoBlock(uint8_t predictor, int16_t step, int16_t s1, int16_t s2, const Bytes& codes) {
  // The header takes 7 bytes, so a single code byte fills the 8-byte blocks used below.
  Bytes b{predictor};
  fixtures::PutU16(b, static_cast<uint16_t>(step));
  fixtures::PutU16(b, static_cast<uint16_t>(s1));
  fixtures::PutU16(b, static_cast<uint16_t>(s2));
  b.insert(b.end(), codes.begin(), codes.end());
  return b;
}

std::vector<int16_t> Decode(const Bytes& format, const Bytes& input, uint32_t capacityBytes = 4096) {
  // The spare element covers an odd capacity: 101 bytes need 51 samples, not 50. The 0x5555 fill
  // keeps samples that were counted but not written from looking like silence.
  std::vector<int16_t> out(capacityBytes / 2 + 1, 0x5555);
  const uint32_t n = Mixer_DecodeMsAdpcm(format.data(), static_cast<uint32_t>(format.size()), input.data(),
                                         static_cast<uint32_t>(input.size()), out.data(), capacityBytes);
  out.resize(n / 2);
  return out;
}

// The seven standard pairs plus an eighth, {0, 256}, which predicts the older of the two samples
// and so gives a result pair 0 cannot.
std::vector<std::pair<int16_t, int16_t>> EightPairs() {
  return {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}, {0, 256}};
}

TEST(MsAdpcmBlock, HandMadeBlocks) {
  const struct {
    const char* name;
    // Eight pairs need an extra size of 4 + 8 * 4 = 36: two 16-bit counts, then 4 bytes a pair.
    // With 32 the last pair does not fit.
    Bytes format;
    // In the rounding case pair 3 predicts (-1 * 192 + 0 * 64) / 256 = -0.75, which must become 0;
    // an arithmetic shift would give -1.
    Bytes block;
    // Sample 2 is the older and comes out first, then sample 1, then the codes, high nibble first.
    // For 0x7F: 32000 + 7 * 1000 clamps to 32767, the step becomes 1000 * 614 / 256 = 2398, and
    // code -1 gives 32767 - 2398 = 30369.
    std::vector<int16_t> expected;
  } cases[] = {
      {"clamps high then adapts the step", Format(1, 8), MonoBlock(0, 1000, 32000, 0, {0x7F}), {0, 32000, 32767, 30369}},
      {"clamps low", Format(1, 8), MonoBlock(0, 1000, -32000, 0, {0x80}), {0, -32000, -32768, -32768}},
      {"prediction rounds toward zero", Format(1, 8), MonoBlock(3, 16, -1, 0, {0x00}), {0, -1, 0, 0}},
      {"index past the standard table uses pair 0", Format(1, 8), MonoBlock(7, 16, 100, 1000, {0x00}),
       {1000, 100, 100, 100}},
      {"the file's own pairs when its extra size holds them", Format(1, 8, EightPairs(), 36),
       MonoBlock(7, 16, 100, 1000, {0x00}), {1000, 100, 1000, 100}},
      {"a short extra size keeps the standard table", Format(1, 8, EightPairs(), 32),
       MonoBlock(7, 16, 100, 1000, {0x00}), {1000, 100, 100, 100}},
      {"a zero block is silence", Format(1, 16), Bytes(16, 0), std::vector<int16_t>(20, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.format, c.block), c.expected);
  }
}

TEST(MsAdpcmBlock, OutputRoomAndBlockCounts) {
  const Bytes stereo = Format(2, 2048);
  const Bytes eightBlocks(16384, 0);
  // 2036 frames of two channels are 4072 samples, or 8144 bytes, so the room fits one block
  // exactly; eight blocks need 65152.
  EXPECT_EQ(Decode(stereo, Bytes(2048, 0), 8144).size(), 4072u);
  EXPECT_EQ(Decode(stereo, eightBlocks, 65152).size(), 32576u);
  // Room for fewer samples than the input holds: exactly the room, rounded to even bytes.
  EXPECT_EQ(Decode(stereo, eightBlocks, 101).size(), 50u);
  // Room beyond the input adds nothing: the count stops at what the eight blocks hold.
  EXPECT_EQ(Decode(stereo, eightBlocks, 65152 + 200).size(), 32576u);
  // A trailing partial block is skipped.
  EXPECT_EQ(Decode(stereo, Bytes(2048 * 2 + 2047, 0), 65152).size(), 2u * 4072u);
}

TEST(MsAdpcmBlock, Refusals) {
  Bytes cut = Format(2, 2048);
  // 15 bytes end the record in the middle of its bits-per-sample field.
  cut.resize(15);
  const struct {
    const char* name;
    Bytes format;
    size_t input;
  } cases[] = {
      {"three channels", Format(3, 2048), 4096},
      {"stereo block under 14 bytes", Format(2, 13), 4096},
      {"input shorter than a block", Format(2, 2048), 2047},
      {"block size 0", Format(1, 0), 4096},
      {"format record cut short", cut, 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty result means the decoder reported no output bytes. The input is all zeros, so only
    // the format or the length can cause the refusal.
    EXPECT_TRUE(Decode(c.format, Bytes(c.input, 0)).empty());
  }
}

// An odd room ends on the first channel's code of a stereo byte.
TEST(MsAdpcmBlock, OddRoomStopsBetweenChannels) {
  Bytes block{0, 0};
  for (int i = 0; i < 2; ++i) fixtures::PutU16(block, 16);
  // The newer samples of left and right come first (10, 20), then the older ones (30, 40), which
  // are output ahead of them.
  for (int16_t s : {10, 20, 30, 40}) fixtures::PutU16(block, static_cast<uint16_t>(s));
  // The high nibble is the left channel's: 10 + 1 * 16 = 26. The low one is the right's: 20 + 2 *
  // 16 = 52.
  block.push_back(0x12);
  const auto full = Decode(Format(2, 15), block, 12);
  ASSERT_EQ(full.size(), 6u);
  EXPECT_EQ(full, (std::vector<int16_t>{30, 40, 10, 20, 26, 52}));
  // 11 bytes hold five samples, so the left 26 is kept and the right 52 is left out.
  EXPECT_EQ(Decode(Format(2, 15), block, 11), std::vector<int16_t>(full.begin(), full.begin() + 5));
}

}  // namespace
