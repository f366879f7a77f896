// Opening movies, the frame walk over audio chunks and picture, and the decoder's lifecycle.
#include <gtest/gtest.h>

#include "bink_test_support.h"

namespace {

using binktest::GetU32;
using binktest::Player;
using binktest::SetU32;
using fixtures::Bytes;

// An 8x8 movie of two frames without sound tracks, so the frame index starts right behind the
// 44-byte header and its two entries sit at bytes 44 and 48, where the cases below patch them.
Bytes TwoFrames() { return fixtures::WriteBinkMovie(binktest::Uniform(8, 8, 2)); }

// Each case overwrites one 32-bit field of a movie that otherwise opens, so the expected message
// comes from the check that this field trips.
struct HeaderCase {
  const char* name;
  size_t at;
  uint32_t value;
  const char* error;  // "" when the movie opens
};

TEST(BinkOpen, HeaderFieldsAreChecked) {
  const Bytes good = TwoFrames();
  // The size field leaves out the first 8 bytes of the file. Adding 1 therefore claims one byte
  // more than the file has, and a largest frame of sizeField + 9 is one byte more than the whole
  // movie.
  const uint32_t sizeField = GetU32(good, 4);
  const HeaderCase cases[] = {
      {"earlier revision", 0, 0x68424942, "unsupported Bink revision (expected BIKi)"},  // "BIKh"
      {"later revision", 0, 0x6A424942, "unsupported Bink revision (expected BIKi)"},    // "BIKj"
      {"size field below 36", 4, 35, "invalid Bink file size"},
      {"movie longer than the file", 4, sizeField + 1, "invalid Bink file size"},
      {"largest frame beyond the movie", 12, sizeField + 9, "invalid Bink file size"},
      {"largest frame beyond 64 MiB", 12, 0x4000001, "invalid Bink file size"},
      {"no frames", 8, 0, "invalid Bink frame/track count"},
      {"too many frames", 8, 1000001, "invalid Bink frame/track count"},
      {"too many tracks", 40, 257, "invalid Bink frame/track count"},
      {"zero width", 20, 0, "invalid Bink dimensions"},
      {"width 4097", 20, 4097, "invalid Bink dimensions"},
      {"width 4096", 20, 4096, ""},
      {"zero rate numerator", 28, 0, "invalid Bink frame rate/duration"},
      {"zero rate denominator", 32, 0, "invalid Bink frame rate/duration"},
      {"rate 1001/1", 28, 1001, "invalid Bink frame rate/duration"},
      {"rate 1000/1", 28, 1000, ""},
      {"alpha flag", 36, 0x00100000, ""},
      {"other flag", 36, 0x00020000, "unsupported Bink video flags"},
      {"index past the movie", 8, 100000, "truncated Bink frame index"},
      {"first frame inside the index", 44, 40, "Bink frame overlaps header/index"},
      {"two equal offsets", 48, GetU32(good, 44) & ~1u, "invalid Bink frame offset/size"},
      {"offsets running backwards", 48, (GetU32(good, 44) & ~1u) - 2, "invalid Bink frame offset/size"},
      {"frame beyond the largest", 12, 3, "invalid Bink frame offset/size"},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps one patch from adding to the next.
    Bytes file = good;
    SetU32(file, c.at, c.value);
    Player p(file);
    // An empty message stands for success, so the same field gives both the expected result and
    // the expected text.
    EXPECT_EQ(p.Open(), *c.error == 0);
    EXPECT_EQ(p.Error(), c.error);
  }
}

// Here several fields change together, which the limits on width, height, rate and duration need.
// At 1/10 frames per second a frame lasts 10 s: 429496 frames make 4294960000 ms, just below 2^32,
// while 429497 make 4294970000 ms, just above.
TEST(BinkOpen, SizeAndRateLimits) {
  struct Case {
    uint32_t width, height, num, den, frames;
    const char* error;
  } cases[] = {
      {4096, 2160, 25, 1, 2, ""},
      {4096, 2161, 25, 1, 2, "invalid Bink dimensions"},
      {4097, 1, 25, 1, 2, "invalid Bink dimensions"},
      {0, 1, 25, 1, 2, "invalid Bink dimensions"},
      {8, 8, 1, 10, 2, ""},
      {8, 8, 1, 11, 2, "invalid Bink frame rate/duration"},
      // 4294967 s fit in 32 bits of milliseconds, one more frame does not.
      {8, 8, 1, 10, 429496, ""},
      {8, 8, 1, 10, 429497, "invalid Bink frame rate/duration"},
  };
  const Bytes good = TwoFrames();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.num) + "/" +
                 std::to_string(c.den) + " x" + std::to_string(c.frames));
    Bytes file = good;
    SetU32(file, 20, c.width);
    SetU32(file, 24, c.height);
    SetU32(file, 28, c.num);
    SetU32(file, 32, c.den);
    if (c.frames != 2) {
      // Big enough for the index, so that only the duration can fail.
      SetU32(file, 8, c.frames);
      // Each frame takes 4 bytes of index and 2 bytes of packet behind the 44-byte header, hence 6
      // per frame.
      file.resize(44 + 6 * size_t(c.frames), 0);
      SetU32(file, 4, uint32_t(file.size() - 8));
      // The largest frame is set to the 2 bytes every packet has here, so the check of frame sizes
      // against it passes.
      SetU32(file, 12, 2);
      // Offsets rise by 2 from the end of the index and stay even, which leaves the key frame mark
      // in bit 0 clear. The last packet ends exactly at the end of the file.
      for (uint32_t i = 0; i < c.frames; ++i) SetU32(file, 44 + 4 * i, 44 + 4 * c.frames + 2 * i);
    }
    Player p(file);
    EXPECT_EQ(p.Open(), *c.error == 0) << p.Error();
    EXPECT_EQ(p.Error(), c.error);
    // Fields are copied before they are checked.
    EXPECT_EQ(p.Info().width, c.width);
    // The values can be read back even after a refused Open, so this holds for the failing cases
    // too.
    EXPECT_EQ(p.Info().rateDenominator, c.den);
  }
}

// Stands for a source whose size looks right but whose every read fails.
bool FailingRead(void*, uint32_t, void*, uint32_t) { return false; }

// One decoder serves all the attempts, which also shows that a failed Open does not stop a later
// one from succeeding.
TEST(BinkOpen, UnreadableSources) {
  Bytes file = TwoFrames();
  BinkHolder holder;
  Bink_NewDecoder(holder);
  EXPECT_FALSE(Bink_Open(holder, BinkSource{&file, uint32_t(file.size()), nullptr}, 0));
  EXPECT_EQ(Bink_GetError(holder), "truncated Bink header");
  // One byte less than the 44-byte header: the claimed size alone decides, though the memory
  // behind it holds the whole movie.
  EXPECT_FALSE(Bink_Open(holder, BinkSource{&file, 43, binktest::ReadMemory}, 0));
  EXPECT_EQ(Bink_GetError(holder), "truncated Bink header");
  // With a plausible size the failure comes from the read itself, and the message names the file
  // instead of the header.
  EXPECT_FALSE(Bink_Open(holder, BinkSource{&file, uint32_t(file.size()), FailingRead}, 0));
  EXPECT_EQ(Bink_GetError(holder), "truncated Bink file");
  // A source that claims more than it holds fails where the frame is read.
  Bytes shorter(file.begin(), file.end() - 1);
  // Open succeeds because it does not need the last byte. Frame 0 decodes as well, and only the
  // second frame, which holds the missing byte, fails.
  ASSERT_TRUE(Bink_Open(holder, BinkSource{&shorter, uint32_t(file.size()), binktest::ReadMemory}, 0));
  BinkFrameOutput out;
  EXPECT_TRUE(Bink_DecodeFrame(holder, out));
  EXPECT_FALSE(Bink_DecodeFrame(holder, out));
  EXPECT_EQ(Bink_GetError(holder), "truncated Bink file");
}

// Replaces only the track list of a two-frame movie. Each entry pairs a format word, with the
// sample rate in the low 16 bits and stereo in bit 29, with the track's identifier.
fixtures::BinkMovie WithTracks(std::vector<fixtures::BinkTrackFormat> tracks) {
  fixtures::BinkMovie m = binktest::Uniform(8, 8, 2);
  m.tracks = std::move(tracks);
  return m;
}

// Asking for 1 must give 44100 and not 22050, since both tracks carry that identifier. Asking for
// 7 falls back to the first track at 11025, and -1 selects no sound, which leaves rate and
// channels at 0.
TEST(BinkOpen, ChoosesTheAudioTrack) {
  // Identifiers 0, 1, 1 and 3: the last match wins, no match takes track 0.
  const auto movie =
      WithTracks({{11025, 0}, {22050, 1}, {44100 | (1u << 28), 1}, {32000 | (1u << 29), 3}});
  struct Case {
    int32_t wanted;
    uint32_t rate, channels;
  } cases[] = {{1, 44100, 1}, {3, 32000, 2}, {0, 11025, 1}, {7, 11025, 1}, {-1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    Player p(fixtures::WriteBinkMovie(movie));
    ASSERT_TRUE(p.Open(c.wanted)) << p.Error();
    EXPECT_EQ(p.Info().audioSampleRate, c.rate);
    EXPECT_EQ(p.Info().audioChannels, c.channels);
    // Every track's chunk is stepped over whether chosen or not.
    EXPECT_EQ(p.DecodeAll(), "");
    EXPECT_TRUE(p.output.samples.empty());
    EXPECT_EQ(p.output.pixels.size(), 8u * 8 * 4);
  }
}

// Both rates lie just outside or above the accepted range, yet they matter only when their track
// is chosen: the same file opens with track 0 at 22050.
TEST(BinkOpen, SampleRateOfTheChosenTrackOnly) {
  for (uint32_t rate : {49000u, 999u}) {
    SCOPED_TRACE(rate);
    const auto movie = WithTracks({{22050, 0}, {rate, 1}});
    Player chosen(fixtures::WriteBinkMovie(movie));
    EXPECT_FALSE(chosen.Open(1));
    EXPECT_EQ(chosen.Error(), "invalid Bink sample rate");
    Player other(fixtures::WriteBinkMovie(movie));
    EXPECT_TRUE(other.Open(0)) << other.Error();
  }
}

// A chunk is either empty or starts with a 4-byte little-endian decoded size, so lengths 1 to 3
// are refused on any track. The contents matter only for the chosen one: {1, 2, 3, 4, 5, 6} would
// announce an odd size far above 16 MiB, but passes on track 1. {2, 0, 0, 1} is 0x01000002, two
// bytes above the limit.
TEST(BinkDecode, AudioChunksAreChecked) {
  struct Case {
    const char* name;
    std::vector<Bytes> chunks;  // tracks 0 and 1 of frame 0; track 0 is chosen
    const char* error;
  } cases[] = {
      {"empty chunks", {{}, {}}, ""},
      {"chunk of the other track", {{}, {1, 2, 3, 4, 5, 6}}, ""},
      {"decoded size a whole sample count", {{0, 0, 0, 0}, {}}, ""},
      {"bitstream too short for a block", {{2, 0, 0, 0, 9, 9}, {}}, "truncated Bink bitstream"},
      {"length 2 on the other track", {{}, {1, 2}}, "invalid Bink audio length"},
      {"length 3 on the chosen track", {{1, 2, 3}, {}}, "invalid Bink audio length"},
      {"odd decoded size", {{3, 0, 0, 0}, {}}, "invalid Bink audio output size"},
      {"decoded size above 16 MiB", {{2, 0, 0, 1}, {}}, "invalid Bink audio output size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto movie = WithTracks({{22050, 0}, {22050, 1}});
    movie.frames[0].audio = c.chunks;
    Player p(fixtures::WriteBinkMovie(movie));
    // Open must accept even the bad chunks, because they are looked at only when frame 0 is
    // decoded.
    ASSERT_TRUE(p.Open(0)) << p.Error();
    EXPECT_EQ(p.DecodeAll(), c.error);
  }
}

// The packets are given as raw bytes, since these faults lie in the length word in front of a
// chunk. {1, 0} has two of its four bytes, and the other packet announces 9 bytes with only 4
// behind it.
TEST(BinkDecode, AudioLengthsInsideThePacket) {
  const fixtures::BinkMovie header = WithTracks({{22050, 0}});
  const Bytes beyond = {9, 0, 0, 0, 1, 2, 3, 4};
  struct Case {
    const char* name;
    Bytes packet;
    const char* error;
  } cases[] = {
      {"no room for the length", {1, 0}, "truncated Bink audio length"},
      {"length beyond the packet", beyond, "invalid Bink audio length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Player p(fixtures::WriteBinkFile(header, {c.packet}));
    ASSERT_TRUE(p.Open(0)) << p.Error();
    EXPECT_FALSE(p.Next());
    EXPECT_EQ(p.Error(), c.error);
  }
}

TEST(BinkDecode, FramesInOrderUntilTheEnd) {
  Player p(TwoFrames());
  BinkFrameOutput& out = p.output;
  // Without an open movie there are no frames left, so the call fails with the same message as
  // running past the last one.
  EXPECT_FALSE(p.Next());  // not open yet
  EXPECT_EQ(p.Error(), "end of Bink movie");
  ASSERT_TRUE(p.Open());
  EXPECT_EQ(p.Info().frameCount, 2u);
  for (int n = 0; n < 2; ++n) {
    ASSERT_TRUE(p.Next()) << p.Error();
    ASSERT_EQ(out.pixels.size(), 8u * 8 * 4);
    // Starts at byte 3 and steps by 4 to visit the alpha bytes, which must be opaque in a movie
    // without an alpha plane.
    for (size_t i = 3; i < out.pixels.size(); i += 4) ASSERT_EQ(out.pixels[i], 255);
  }
  EXPECT_FALSE(p.Next());
  EXPECT_EQ(p.Error(), "end of Bink movie");
  // The call past the end also empties the output, so a caller cannot show the last picture again
  // by mistake.
  EXPECT_TRUE(out.pixels.empty());
}

TEST(BinkDecode, AFailureIsFinal) {
  Bytes file = TwoFrames();
  // Frame 1 cut to its first four bytes: its picture runs out of bits.
  const uint32_t second = GetU32(file, 48);
  file.resize(second + 4);
  // The size field has to follow the cut. Otherwise Open would refuse the movie as longer than its
  // file and the broken frame would never be reached.
  SetU32(file, 4, uint32_t(file.size() - 8));
  Player p(file);
  ASSERT_TRUE(p.Open()) << p.Error();
  ASSERT_TRUE(p.Next());
  // Plants a sample so that the empty buffer checked below proves the failing call cleared it, as
  // this movie has no sound of its own.
  p.output.samples.push_back(1.0f);
  EXPECT_FALSE(p.Next());
  EXPECT_EQ(p.Error(), "invalid Bink bundle tree");
  EXPECT_TRUE(p.output.pixels.empty());
  EXPECT_TRUE(p.output.samples.empty());
  // The broken frame is not tried again: after an error the decoder behaves as if the movie were
  // over.
  EXPECT_FALSE(p.Next());
  EXPECT_EQ(p.Error(), "end of Bink movie");
  // Opening again starts a new decoder.
  p.file = TwoFrames();
  ASSERT_TRUE(p.Open());
  EXPECT_EQ(p.DecodeAll(), "");
}

TEST(BinkDecode, KeyFrameMarksAreIgnored) {
  const Bytes plain = fixtures::WriteBinkMovie(fixtures::MakeBinkTestMovie(24, 16, 3, false, 5));
  Bytes marked = plain;
  // Bit 0 of an index entry is the mark and the remaining bits are the offset. Were it not masked
  // off, a marked packet would be read one byte late and the pictures would differ.
  for (size_t i = 0; i < 3; ++i) SetU32(marked, 44 + 4 * i, GetU32(marked, 44 + 4 * i) | 1);
  Player a(plain), b(marked);
  ASSERT_TRUE(a.Open());
  ASSERT_TRUE(b.Open());
  for (int n = 0; n < 3; ++n) {
    ASSERT_TRUE(a.Next() && b.Next());
    EXPECT_EQ(a.output.pixels, b.output.pixels);
  }
}

// Error, info and planes can be asked for before any movie is open and give an empty text, zeros
// and a null pointer. Deleting also empties the holder, which is what makes the second delete
// harmless.
TEST(BinkDecode, HolderLifecycle) {
  BinkHolder holder;
  Bink_NewDecoder(holder);
  ASSERT_TRUE(holder);
  EXPECT_EQ(Bink_GetError(holder), "");
  EXPECT_EQ(Bink_GetInfo(holder).width, 0u);
  EXPECT_EQ(Bink_GetPlane(holder, 0).data, nullptr);
  Bink_DeleteDecoder(holder);
  EXPECT_FALSE(holder);
  Bink_DeleteDecoder(holder);  // nothing held: nothing happens
}

}  // namespace
