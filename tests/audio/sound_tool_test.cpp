// skarvold-sound: the game's readers as a command-line decoder, compared with ffmpeg.
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures/bink_writer.h"
#include "fixtures/sound_files.h"
#include "sound_oracle.h"

namespace {

using fixtures::Bytes;

// Each test writes its inputs and outputs in a directory of its own, so a file found there was
// made by that test.
class SoundTool : public ::testing::Test {
 protected:
  testsupport::RunResult Run(const std::vector<std::string>& args) {
    return testsupport::RunProgram(testsupport::BinPath("skarvold-sound"), args);
  }
  // Returns ffmpeg's decoding of a file as 16-bit samples, the same form the tool writes with
  // --raw. Each call overwrites ffmpeg.raw, which is why the samples are read back before
  // returning.
  std::vector<int16_t> Ffmpeg(const std::filesystem::path& in) {
    const auto raw = dir_ / "ffmpeg.raw";
    soundtest::RunTool("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-bitexact", "-i", soundtest::Host(in), "-f",
                                  "s16le", soundtest::Host(raw)});
    return soundtest::ReadS16(raw);
  }
  testsupport::TempDir dir_;
};

TEST_F(SoundTool, MatchesFfmpegOnFilesAndArchiveEntries) {
  const auto stereo = fixtures::SineTone(44100, 2, 9000, 300.0, 20000.0);
  const Bytes eightBit = [] {
    Bytes b(5000);
    // The values swing between 28 and 228 around 128, the silent level of unsigned 8-bit sound, so
    // the cast never wraps.
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(128 + 100 * std::sin(i * 0.05));
    return b;
  }();
  fixtures::WriteFile(dir_ / "src.wav", fixtures::BuildPcmWav(44100, 16, 2, fixtures::ToBytes(stereo)));
  // ffmpeg encodes this file because the test needs real MS-ADPCM input. The coding is lossy, so
  // the reference for this case is ffmpeg's decoding of the encoded file, not src.wav.
  soundtest::RunTool("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-i", soundtest::Host(dir_ / "src.wav"),
                                "-bitexact", "-c:a", "adpcm_ms", "-block_size", "2048", soundtest::Host(dir_ / "music.adp.wav")});
  fixtures::WriteFile(dir_ / "eight.wav", fixtures::BuildPcmWav(22050, 8, 2, eightBit));
  // The entries are byte copies of the loose files, so ffmpeg can decode the loose file as the
  // reference for an archive entry.
  fixtures::WriteFile(dir_ / "bank.bfl", fixtures::BuildBfl({{"eight.wav", fixtures::ReadFile(dir_ / "eight.wav")},
                                                             {"tone.wav", fixtures::ReadFile(dir_ / "src.wav")}}));
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::filesystem::path reference;
  } cases[] = {
      {"MS-ADPCM file", {(dir_ / "music.adp.wav").string()}, dir_ / "music.adp.wav"},
      {"8-bit PCM file", {(dir_ / "eight.wav").string()}, dir_ / "eight.wav"},
      {"16-bit archive entry", {(dir_ / "bank.bfl").string(), "--entry", "TONE.WAV"}, dir_ / "src.wav"},
      {"8-bit archive entry", {(dir_ / "bank.bfl").string(), "--entry", "eight.wav"}, dir_ / "eight.wav"},
  };
  // Both decoders give 16-bit samples, so the 8-bit cases also check how the tool widens them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto args = c.args;
    const auto out = dir_ / "out.raw";
    args.insert(args.end(), {"--raw", out.string()});
    const auto r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const auto expected = Ffmpeg(c.reference);
    const auto ours = soundtest::ReadS16(out);
    // Two empty arrays count as equal in FirstDifference, so without this a run where neither side
    // decoded anything would pass.
    ASSERT_FALSE(expected.empty());
    // A decoding that is right but too short fails as well: the result is then the shorter length
    // instead of -1.
    EXPECT_EQ(soundtest::FirstDifference(ours, expected), -1) << ours.size() << " vs " << expected.size();
  }
}

TEST_F(SoundTool, BadInputLeavesNoOutput) {
  Bytes pastEnd = fixtures::BuildPcmWav(22050, 16, 1, Bytes(100, 0));
  // Byte 40 is the low byte of the data size in a 44-byte header, so the file now claims 255 bytes
  // and holds 100.
  pastEnd[40] = 0xFF;
  fixtures::WriteFile(dir_ / "bank.bfl", fixtures::BuildBfl({{"long.wav", pastEnd}, {"text.wav", Bytes(60, 'x')}}));
  fixtures::WriteFile(dir_ / "text.wav", Bytes(60, 'x'));
  // A format record read low byte first: tag 3 is floating point, then 1 channel, 0xAC44 = 44100
  // Hz, 4 bytes a frame and 32 bits. The header itself is readable, so the refusal must come from
  // the sample format.
  fixtures::WriteFile(dir_ / "float.wav", fixtures::BuildWav(Bytes{3, 0, 1, 0, 0x44, 0xAC, 0, 0, 0, 0, 0, 0, 4, 0, 32, 0},
                                                             Bytes(64, 0)));
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"missing file", {(dir_ / "none.wav").string()}, "is not a file"},
      {"not a WAVE file", {(dir_ / "text.wav").string()}, "no readable WAVE header"},
      {"float samples", {(dir_ / "float.wav").string()}, "neither PCM nor MS-ADPCM"},
      {"missing entry", {(dir_ / "bank.bfl").string(), "--entry", "none.wav"}, "no entry none.wav"},
      {"entry data past its end", {(dir_ / "bank.bfl").string(), "--entry", "long.wav"}, "not a whole"},
      {"entry not a WAVE file", {(dir_ / "bank.bfl").string(), "--entry", "text.wav"}, "not a whole"},
      {"archive that is not one", {(dir_ / "text.wav").string(), "--entry", "a.wav"}, "not a usable archive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto args = c.args;
    args.insert(args.end(), {"--raw", (dir_ / "out.raw").string()});
    const auto r = Run(args);
    // Exit code 1 stands for input that was refused, and 2, below, for a wrong command line.
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    // All the cases share this path and none may create it, so one that leaves a file behind also
    // fails those after it.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.raw"));
  }
  // text.wav would be refused with 1 if it were read, so 2 shows that the missing option is
  // noticed first.
  EXPECT_EQ(Run({(dir_ / "text.wav").string()}).exitCode, 2) << "no --raw";
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The decoders say what they wrote, and never write over what they read: the output
// named by another path to the same file (a second link) is refused and the input kept.
TEST_F(SoundTool, SaysWhatItWroteAndNeverWritesOverItsInput) {
  // 100 mono frames of 2 bytes each make the 200 bytes reported below.
  const Bytes wav = fixtures::BuildPcmWav(22050, 16, 1, fixtures::ToBytes(fixtures::SineTone(22050, 1, 100, 440.0, 9000.0)));
  fixtures::WriteFile(dir_ / "in.wav", wav);
  const auto out = dir_ / "out.raw";
  auto r = Run({(dir_ / "in.wav").string(), "--raw", out.string()});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  // The line break is part of the match so that "1 channels" would fail.
  EXPECT_TRUE(Has(r.out, "200 bytes of 16-bit little-endian PCM, 22050 Hz, 1 channel\n")) << r.out;

  std::error_code ec;
  // The error code form does not throw where links cannot be made; only the last target is then
  // skipped.
  std::filesystem::create_hard_link(dir_ / "in.wav", dir_ / "same.wav", ec);
  // The same file under its own name, through a "." step and through a second link. Comparing the
  // path text would catch only the first.
  for (const std::filesystem::path& target : {dir_ / "in.wav", dir_ / "." / "in.wav", dir_ / "same.wav"}) {
    if (target.filename() == "same.wav" && ec) continue;  // no hard links on this file system
    SCOPED_TRACE(target.string());
    r = Run({(dir_ / "in.wav").string(), "--raw", target.string()});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_TRUE(Has(r.out, "is the input file")) << r.out;
    // Compared after each run, since an output opened before the check would already have emptied
    // the input.
    EXPECT_EQ(fixtures::ReadFile(dir_ / "in.wav"), wav);
  }
}

TEST_F(SoundTool, MovieSamplesComeFromTheFirstTrackUnlessToldAndNeverOverTheInput) {
  fixtures::BinkMovie movie = fixtures::MakeBinkTestMovie(32, 16, 3, false, 3);
  // The low bits of this word hold the sample rate, 22050, which the program's report must give
  // back.
  fixtures::AddBinkSoundtrack(movie, 22050 | (1u << 28) | (1u << 29), 0, 11);
  const Bytes bytes = fixtures::WriteBinkMovie(movie);
  fixtures::WriteFile(dir_ / "m.bik", bytes);
  // The same picture without a sound track, so the missing track is the only reason for the
  // refusal below.
  fixtures::WriteFile(dir_ / "silent.bik", fixtures::WriteBinkMovie(fixtures::MakeBinkTestMovie(32, 16, 3, false, 3)));
  const std::string bink = testsupport::BinPath("skarvold-bink");
  const auto plain = testsupport::RunProgram(bink, {(dir_ / "m.bik").string(), "--pcm", (dir_ / "a.pcm").string()});
  ASSERT_EQ(plain.exitCode, 0) << plain.out;
  EXPECT_TRUE(Has(plain.out, "22050 Hz/2 channels")) << plain.out;
  const auto first = testsupport::RunProgram(
      bink, {(dir_ / "m.bik").string(), "--pcm", (dir_ / "b.pcm").string(), "--track", "0"});
  ASSERT_EQ(first.exitCode, 0) << first.out;
  // Two empty files would also be equal, so the comparison that follows needs this.
  EXPECT_FALSE(fixtures::ReadFile(dir_ / "a.pcm").empty());
  EXPECT_EQ(fixtures::ReadFile(dir_ / "a.pcm"), fixtures::ReadFile(dir_ / "b.pcm"));

  const auto silent =
      testsupport::RunProgram(bink, {(dir_ / "silent.bik").string(), "--pcm", (dir_ / "c.pcm").string()});
  EXPECT_EQ(silent.exitCode, 1) << silent.out;
  EXPECT_TRUE(Has(silent.out, "has no sound track")) << silent.out;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "c.pcm"));

  // Each kind of output is tried by itself, because a check made for one option alone would let
  // the others overwrite the movie. The "." step keeps the two path texts different.
  for (const char* option : {"--pcm", "--yuv", "--bgra"}) {
    SCOPED_TRACE(option);
    const auto over = testsupport::RunProgram(bink, {(dir_ / "m.bik").string(), option, (dir_ / "." / "m.bik").string()});
    EXPECT_EQ(over.exitCode, 1) << over.out;
    EXPECT_TRUE(Has(over.out, "is the input file")) << over.out;
    EXPECT_EQ(fixtures::ReadFile(dir_ / "m.bik"), bytes);
  }
}

}  // namespace
