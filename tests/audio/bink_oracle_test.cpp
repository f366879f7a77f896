// The decoder against ffmpeg's own decoder of the same written files, and the two tools.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <set>
#include <sstream>

#include "bink_test_support.h"
#include "support/support.h"

namespace {

using fixtures::Bytes;
using testsupport::RunProgram;
using testsupport::TempDir;

// A file's name as ffmpeg takes it.
std::string Host(const std::filesystem::path& path) { return testsupport::HostPathOf(path); }

// The seed fixes the generated content, so a case gives the same movie on each run.
struct OracleCase {
  uint32_t width, height, frames;
  bool alpha;
  uint32_t seed;
};

// Labels a failure with the size, alpha and seed needed to find its case again.
std::string Name(const OracleCase& c) {
  return std::to_string(c.width) + "x" + std::to_string(c.height) + (c.alpha ? " alpha" : "") + " seed " +
         std::to_string(c.seed);
}

// Our planes and ffmpeg's, frame after frame; "" when they are equal.
std::string CompareWithFfmpeg(const std::string& ffmpeg, const TempDir& dir, const Bytes& movie, bool alpha) {
  // The names are the same for every call, so each movie overwrites the files of the one before;
  // -y lets ffmpeg do so without asking.
  const auto file = dir / "movie.bik", ours = dir / "ours.yuv", theirs = dir / "theirs.yuv";
  fixtures::WriteFile(file, movie);
  // Decoding goes through the command line tool, so its plane writing is compared along with the
  // decoder.
  const auto decoded = RunProgram(testsupport::BinPath("skarvold-bink"), {file.string(), "--yuv", ours.string()});
  if (decoded.exitCode != 0) return "skarvold-bink: " + decoded.out;
  // The pixel format must match what our tool writes: Y, U and V at half size in both directions,
  // and a full-size alpha plane behind them when the movie has one.
  const auto reference = testsupport::RunHostTool(ffmpeg, {"-nostdin", "-v", "error", "-i", Host(file), "-f", "rawvideo",
                                                           "-pix_fmt", alpha ? "yuva420p" : "yuv420p", "-y", Host(theirs)});
  if (reference.exitCode != 0) return "ffmpeg: " + reference.out;
  const Bytes a = fixtures::ReadFile(ours), b = fixtures::ReadFile(theirs);
  // Checked before the loop, which indexes both buffers by the size of the first.
  if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  // Neither file has a header, so the offset leads straight to the pixel. In an 8x8 movie without
  // alpha a frame takes 64 + 16 + 16 = 96 bytes, and byte 100 is the fifth luma byte of the second
  // frame.
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return "first difference at byte " + std::to_string(i);
  return "";
}

// Holds what the comparisons share: the paths of both reference tools and a temporary directory,
// new for each test because googletest builds a new fixture object every time. Skipping in SetUp
// keeps the test body from running, so the bodies may rely on both paths being set.
class BinkOracle : public ::testing::Test {
 protected:
  void SetUp() override {
    ffmpeg_ = testsupport::HostToolPath("ffmpeg");
    ffprobe_ = testsupport::HostToolPath("ffprobe");
    if (ffmpeg_.empty() || ffprobe_.empty()) GTEST_SKIP() << "ffmpeg and ffprobe are the reference";
  }
  std::string ffmpeg_, ffprobe_;
  TempDir dir_;
};

// Sizes such as 33x17 are not multiples of 8 and have odd sides, so blocks reach over the edge and
// the chroma planes round up to 17x9. Several frames per movie let later pictures build on earlier
// ones.
TEST_F(BinkOracle, PlanesEqualFfmpeg) {
  const OracleCase cases[] = {
      {8, 8, 4, false, 1},   {16, 16, 4, false, 2}, {33, 17, 5, false, 3},  {640, 480, 3, false, 4},
      {8, 8, 3, true, 5},    {16, 16, 3, true, 6},  {33, 17, 4, true, 7},   {640, 480, 2, true, 8},
      {17, 33, 6, false, 9}, {48, 40, 8, false, 10}, {48, 40, 8, true, 11},
  };
  for (const OracleCase& c : cases) {
    SCOPED_TRACE(Name(c));
    const Bytes movie = fixtures::WriteBinkMovie(fixtures::MakeBinkTestMovie(c.width, c.height, c.frames, c.alpha, c.seed));
    EXPECT_EQ(CompareWithFfmpeg(ffmpeg_, dir_, movie, c.alpha), "");
  }
}

// Transform blocks under all sixteen quantisers. The decoder builds its quantiser rows
// from the format's formula, which lands one below or above the reference's own rows now
// and then: a byte may differ by one, none by more, and no more bytes differ than the
// 75 of 1,426,002 (0.0053 %) measured when these movies were made.
TEST_F(BinkOracle, EveryQuantiserStaysWithinOneOfFfmpeg) {
  // Both numbers belong to exactly the three movies below. Changing a size, a frame count or a
  // seed means measuring them again.
  constexpr size_t kMeasuredOffByOne = 75, kMeasuredBytes = 1426002;
  const OracleCase cases[] = {{640, 480, 3, false, 21}, {48, 40, 8, true, 22}, {33, 17, 6, false, 23}};
  // These two run over all the movies, while the count of larger differences starts anew for each.
  size_t bytes = 0, offByOne = 0;
  for (const OracleCase& c : cases) {
    SCOPED_TRACE(Name(c));
    const fixtures::BinkMovie m = fixtures::MakeBinkTestMovie(c.width, c.height, c.frames, c.alpha, c.seed, true);
    std::set<int> quantisers;
    for (const auto& frame : m.frames)
      for (const auto& plane : frame.planes)
        for (const auto& b : plane.blocks) {
          // A scaled block keeps its real coding in subType, so that is the type to look at when
          // deciding whether its quantiser is used.
          const auto t = b.type == fixtures::BinkBlockType::Scaled ? b.subType : b.type;
          if (t == fixtures::BinkBlockType::Intra || t == fixtures::BinkBlockType::Inter) quantisers.insert(b.quantiser);
        }
    // Only the large movie has to reach all sixteen; the small ones have far fewer blocks to draw
    // them from.
    if (c.width == 640) {
      EXPECT_EQ(quantisers.size(), 16u) << "every quantiser in the large movie";
    }
    const auto file = dir_ / "q.bik", ours = dir_ / "q-ours.yuv", theirs = dir_ / "q-theirs.yuv";
    fixtures::WriteFile(file, fixtures::WriteBinkMovie(m));
    // The two runs are spelled out here because CompareWithFfmpeg stops at the first unequal byte,
    // while this test has to count and grade the differences.
    const auto decoded = RunProgram(testsupport::BinPath("skarvold-bink"), {file.string(), "--yuv", ours.string()});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.out;
    const auto reference = testsupport::RunHostTool(ffmpeg_, {"-nostdin", "-v", "error", "-i", Host(file), "-f", "rawvideo",
                                                              "-pix_fmt", c.alpha ? "yuva420p" : "yuv420p", "-y", Host(theirs)});
    ASSERT_EQ(reference.exitCode, 0) << reference.out;
    const Bytes a = fixtures::ReadFile(ours), b = fixtures::ReadFile(theirs);
    ASSERT_EQ(a.size(), b.size());
    size_t far = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      // Widened to int before subtracting, so that 3 against 4 gives a distance of 1.
      const int d = std::abs(int(a[i]) - int(b[i]));
      offByOne += d == 1;
      far += d > 1;
    }
    EXPECT_EQ(far, 0u) << "bytes off by more than one";
    bytes += a.size();
  }
  std::printf("bytes off by one: %zu of %zu\n", offByOne, bytes);
  // The limit on differing bytes means something only for the same amount of data. The movies give
  // 1382400 + 38400 + 5202 bytes: 460800 per frame for three frames, 4800 with alpha for eight,
  // and 867 for six.
  EXPECT_EQ(bytes, kMeasuredBytes);
  // Fewer differences are welcome, more are not.
  EXPECT_LE(offByOne, kMeasuredOffByOne);
}

// Sums beyond a byte: written values keep their low 8 bits, added ones wrap around.
TEST_F(BinkOracle, OutOfRangeTransformsEqualFfmpeg) {
  fixtures::BinkMovie m = binktest::Uniform(32, 16, 2, 250, 5, 128);
  uint32_t seed = 3;
  // A small linear congruential generator with a fixed start, so every run builds the same movie.
  // It wraps in 32 bits and hands out the upper 16, giving values from 0 to 65535.
  auto next = [&] { return (seed = seed * 214013u + 2531011u) >> 16; };
  for (int f = 0; f < 2; ++f) {
    // Only the luma plane gets transforms; the chroma planes stay as Uniform made them.
    for (auto& b : m.frames[f].planes[0].blocks) {
      // The first frame writes its blocks outright and the second adds to them, which covers both
      // ways a sum can leave the byte range.
      b.type = f == 0 ? fixtures::BinkBlockType::Intra : fixtures::BinkBlockType::Inter;
      // Frame 0 gets a dc of 1984 to 2047, near the top, so the coefficients easily push samples
      // past 255. Frame 1 gets -200 to 199, which moves them both up and down.
      b.dc = int16_t(f == 0 ? 2047 - int(next() % 64) : int(next() % 400) - 200);
      // Begins at 1 because the dc is stored apart, and skips ahead by 1 to 5 places so that some
      // coefficients stay zero. Values run from -3000 to 2999.
      for (int k = 1; k < 64; k += 1 + int(next() % 5)) b.coefficients[k] = int32_t(next() % 6000) - 3000;
    }
  }
  EXPECT_EQ(CompareWithFfmpeg(ffmpeg_, dir_, fixtures::WriteBinkMovie(m), false), "");
}

// Reads little-endian floats as they lie in memory, which holds on a little-endian host. Copying
// avoids reading floats through a byte pointer, and an incomplete float at the end is dropped: 10
// bytes give two values.
std::vector<float> Floats(const Bytes& bytes) {
  std::vector<float> v(bytes.size() / 4);
  std::memcpy(v.data(), bytes.data(), v.size() * 4);
  return v;
}

// Three tracks with identifiers 0, 1, 1: choosing 1 takes the last of them.
TEST_F(BinkOracle, SoundtracksMatchFfmpeg) {
  // Without the first bit a track uses the other transform, labelled rdft below; without the
  // second it is mono. The sample rate sits in the low 16 bits.
  constexpr uint32_t kDct = 1u << 28, kStereo = 1u << 29;
  const uint32_t movies[][3] = {
      {1000 | kDct, 1000 | kStereo, 22050 | kDct | kStereo},
      {11025 | kDct | kStereo, 1000 | kDct | kStereo, 44100},
      {22050 | kDct, 11025, 44100 | kDct | kStereo},
      {44100 | kDct, 22050 | kStereo, 44100 | kStereo},
      {11025 | kDct, 22050, 11025 | kStereo},
  };
  uint32_t seed = 40;
  for (const auto& formats : movies) {
    fixtures::BinkMovie m = binktest::Uniform(16, 16, 12);
    m.rateNumerator = 2997;
    m.rateDenominator = 100;
    const int32_t ids[3] = {0, 1, 1};
    // The seed moves on for each track, 47, 54 and 61 in the first movie, so the tracks carry
    // different sound and a wrong choice would show in the samples.
    for (int t = 0; t < 3; ++t) fixtures::AddBinkSoundtrack(m, formats[t], ids[t], seed += 7);
    const auto file = dir_ / "sound.bik";
    fixtures::WriteFile(file, fixtures::WriteBinkMovie(m));
    // The middle track is left out because it shares identifier 1 with the last one, which wins,
    // so our tool cannot be asked for it.
    for (int pick : {0, 2}) {
      const uint32_t format = formats[pick];
      SCOPED_TRACE(std::to_string(format & 0xFFFF) + (format & kDct ? " dct" : " rdft") +
                   (format & kStereo ? " stereo" : " mono"));
      const auto ours = dir_ / "ours.f32", theirs = dir_ / "theirs.f32";
      // Our tool picks a track by identifier and ffmpeg by position among the audio streams. For
      // pick 2 that means --track 1 here and 0:a:2 there, both naming the third track.
      const auto decoded = RunProgram(testsupport::BinPath("skarvold-bink"),
                                      {file.string(), "--track", std::to_string(ids[pick]), "--pcm", ours.string()});
      ASSERT_EQ(decoded.exitCode, 0) << decoded.out;
      const auto reference =
          testsupport::RunHostTool(ffmpeg_, {"-nostdin", "-v", "error", "-i", Host(file), "-map", "0:a:" + std::to_string(pick),
                                             "-f", "f32le", "-acodec", "pcm_f32le", "-y", Host(theirs)});
      ASSERT_EQ(reference.exitCode, 0) << reference.out;
      const std::vector<float> a = Floats(fixtures::ReadFile(ours)), b = Floats(fixtures::ReadFile(theirs));
      ASSERT_EQ(a.size(), b.size());
      ASSERT_FALSE(a.empty());
      float worst = 0, peak = 0;
      for (size_t i = 0; i < a.size(); ++i) {
        worst = std::max(worst, std::fabs(a[i] - b[i]));
        peak = std::max(peak, std::fabs(b[i]));
      }
      // The two decoders do their float arithmetic in different ways, so the samples need only
      // agree to within 1e-5, not bit for bit.
      EXPECT_LE(worst, 1e-5f);
      EXPECT_GT(peak, 0.01f);  // not silence on both sides
    }
  }
}

// Lets ffprobe read what our writer put into the header, independent of our own decoder. An error
// shared by writer and decoder would pass the other container tests but not this one.
TEST_F(BinkOracle, ProbeReadsTheHeader) {
  fixtures::BinkMovie m = fixtures::MakeBinkTestMovie(33, 17, 3, false, 12);
  m.rateNumerator = 2997;
  m.rateDenominator = 100;
  m.tracks = {{22050 | (1u << 28) | (1u << 29), 0}, {44100, 1}};
  const auto file = dir_ / "probe.bik";
  fixtures::WriteFile(file, fixtures::WriteBinkMovie(m));
  // With -count_frames ffprobe goes through the frames and counts them, so nb_read_frames shows
  // that all three can be read and not merely that the header says so.
  const auto probe = testsupport::RunHostTool(ffprobe_, {"-v", "error", "-count_frames", "-show_entries",
                                                        "stream=codec_type,width,height,r_frame_rate,nb_read_frames,sample_rate,channels",
                                                        "-of", "compact=nokey=0", Host(file)});
  ASSERT_EQ(probe.exitCode, 0) << probe.out;
  // The fields must follow each other in the order ffprobe prints them, since the whole run is
  // searched for as one piece.
  EXPECT_NE(probe.out.find("codec_type=video|width=33|height=17|r_frame_rate=2997/100|nb_read_frames=3"),
            std::string::npos)
      << probe.out;
  EXPECT_NE(probe.out.find("codec_type=audio|sample_rate=22050|channels=2"), std::string::npos) << probe.out;
  EXPECT_NE(probe.out.find("codec_type=audio|sample_rate=44100|channels=1"), std::string::npos) << probe.out;
}

// Needs only our own tool, so it runs without ffmpeg. It works out each pixel from the planes and
// compares it with the tool's BGRA file.
TEST(BinkTool, BgraFollowsTheYuvPlanes) {
  TempDir dir;
  const uint32_t w = 21, h = 13, frames = 3;
  fixtures::WriteFile(dir / "m.bik", fixtures::WriteBinkMovie(fixtures::MakeBinkTestMovie(w, h, frames, false, 13)));
  const auto run = RunProgram(testsupport::BinPath("skarvold-bink"),
                              {(dir / "m.bik").string(), "--yuv", (dir / "m.yuv").string(), "--bgra", (dir / "m.bgra").string()});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("21x13, 3 frames at 25/1 fps"), std::string::npos) << run.out;
  const Bytes yuv = fixtures::ReadFile(dir / "m.yuv"), bgra = fixtures::ReadFile(dir / "m.bgra");
  // Chroma sides round up for odd sizes. For 21x13 that gives 11x7, and a frame takes 273 + 2 * 77
  // = 427 bytes.
  const uint32_t cw = (w + 1) / 2, ch = (h + 1) / 2, frameYuv = w * h + 2 * cw * ch;
  ASSERT_EQ(yuv.size(), size_t(frames) * frameYuv);
  ASSERT_EQ(bgra.size(), size_t(frames) * w * h * 4);
  auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
  for (uint32_t f = 0; f < frames; ++f) {
    const uint8_t* Y = &yuv[f * frameYuv];
    const uint8_t* U = Y + w * h;
    const uint8_t* V = U + cw * ch;
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        // Video-range luma in 8-bit fixed point, where 128 rounds the later shift by 8. Luma below
        // 16 counts as 16, which becomes 0, and 235 gives 65390 >> 8 = 255.
        const int l = 298 * (std::max<int>(Y[y * w + x], 16) - 16) + 128;
        // Each chroma sample serves a square of 2x2 pixels without smoothing. Column 20, the last
        // one, takes sample 10, the last of the 11.
        const int u = U[(y / 2) * cw + x / 2] - 128, v = V[(y / 2) * cw + x / 2] - 128;
        const uint8_t* p = &bgra[(size_t(f) * w * h + y * w + x) * 4];
        // The sum can leave the byte range in either direction, so it is clamped after the shift.
        // Blue comes first and depends on U alone, green on both, red on V alone.
        ASSERT_EQ(p[0], clamp((l + 516 * u) >> 8)) << f << " " << x << "," << y;
        ASSERT_EQ(p[1], clamp((l - 100 * u - 208 * v) >> 8)) << f << " " << x << "," << y;
        ASSERT_EQ(p[2], clamp((l + 409 * v) >> 8)) << f << " " << x << "," << y;
        ASSERT_EQ(p[3], 255);
      }
    }
  }
}

// Exit code 1 means that a file could not be decoded, and 2 that the command line was wrong.
TEST(BinkTool, FailuresLeaveNoOutput) {
  TempDir dir;
  Bytes movie = fixtures::WriteBinkMovie(binktest::Uniform(16, 16, 3));
  // The last frame cut short.
  movie.resize(movie.size() - 6);
  // Keeps the header in step with the shortened file, so that the movie opens and the failure
  // comes only in its last frame.
  binktest::SetU32(movie, 4, uint32_t(movie.size() - 8));
  fixtures::WriteFile(dir / "cut.bik", movie);
  const auto out = dir / "out.yuv";
  const auto bink = testsupport::BinPath("skarvold-bink");
  const auto cut = RunProgram(bink, {(dir / "cut.bik").string(), "--yuv", out.string()});
  EXPECT_EQ(cut.exitCode, 1);
  // The tool counts frames from 1, so this is the last of the three. Two good frames were decoded
  // before it, and still neither the output nor its temporary file may remain.
  EXPECT_NE(cut.out.find("skarvold-bink: frame 3: "), std::string::npos) << cut.out;
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_FALSE(std::filesystem::exists(out.string() + ".tmp"));

  const auto missing = RunProgram(bink, {(dir / "none.bik").string()});
  EXPECT_EQ(missing.exitCode, 1);
  // The text is longer than the 44-byte header, so it gets past the length check and is refused
  // for its first four bytes.
  fixtures::WriteFile(dir / "text.bik", fixtures::FromString("not a movie at all, only some words for the decoder to refuse"));
  const auto text = RunProgram(bink, {(dir / "text.bik").string()});
  EXPECT_EQ(text.exitCode, 1);
  EXPECT_NE(text.out.find("unsupported Bink revision (expected BIKi)"), std::string::npos) << text.out;
  // No input, two inputs, an option without its value, a value that is no number and an unknown
  // option. The named files need not exist, as the arguments are refused first.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"a.bik", "b.bik"}, {"a.bik", "--yuv"}, {"a.bik", "--track", "x"}, {"a.bik", "--fast"}}) {
    EXPECT_EQ(RunProgram(bink, args).exitCode, 2);
  }
  const auto mk = testsupport::BinPath("skarvold-mkbink");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"m.bik", "0x5"}, {"m.bik", "4097x1"}, {"m.bik", "16"}, {"m.bik", "16x16", "--frames", "0"},
           {"m.bik", "16x16", "--tracks", "-1"}}) {
    EXPECT_EQ(RunProgram(mk, args).exitCode, 2);
  }
  // Ends with a round trip: what one tool writes with alpha and two tracks, the other must decode,
  // here without writing any output.
  EXPECT_EQ(RunProgram(mk, {(dir / "ok.bik").string(), "16x16", "--alpha", "--tracks", "2"}).exitCode, 0);
  EXPECT_EQ(RunProgram(bink, {(dir / "ok.bik").string(), "--track", "1"}).exitCode, 0);
}

}  // namespace
