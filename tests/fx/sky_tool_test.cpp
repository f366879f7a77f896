// skarvold-sky: the palette it prints for a time of day from given horizon files, by look,
// by a blend of two looks or by weather kind, its null lines and its refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/fixtures.h"
#include "support/support.h"

namespace {

using testsupport::BinPath;
using testsupport::RunProgram;

// Recipe for one horizon file. Distances are 16.16, so 300 << 16 is 300.0. They default to 0,
// which lets a case that only cares about colours write just {"1200.hor", 1}.
struct HorFile {
  const char* name;
  int colour;  // every byte from offset 28; -1: byte 28 + j holds j + 1
  int32_t fogStart = 0, fogEnd = 0;
};

// Builds the 78 bytes in memory: 28 of header, then 50 filled from the colour. The name plays no
// part here, so callers that write to a path of their own pass an empty one.
fixtures::Bytes Horizon(const HorFile& f) {
  fixtures::Bytes b(78, 0);
  // Stores a value low byte first, whatever the host's byte order: 300 << 16 is 0x012C0000 and
  // goes in as 00 00 2C 01.
  auto put = [&b](size_t at, int32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
  };
  put(0, 7 << 16);
  put(20, f.fogStart);
  put(24, f.fogEnd);
  // The eleven printed groups take 44 of these 50 bytes, so with -1 they run from 1 to 44, and the
  // values 45 to 50 in the last six bytes must not show up in the output.
  for (size_t j = 0; j < 50; ++j) b[28 + j] = static_cast<uint8_t>(f.colour < 0 ? j + 1 : f.colour);
  return b;
}

// Eleven groups all holding v, then the fog line.
std::string Palette(int v, const std::string& fog) {
  // One value serves all four numbers of a group because the files used with this are filled
  // evenly. The fog text is start and end in 16.16, then the factor at the view distance: 255 is
  // clear and 0 fully fogged. Files without fog distances give "0 0 0", as the view is already
  // past an end of 0.
  std::string out;
  for (int i = 0; i < 11; ++i) {
    const std::string c = std::to_string(v);
    out += "colour[" + std::to_string(i) + "] " + c + " " + c + " " + c + " " + c + "\n";
  }
  return out + "fog " + fog + "\n";
}

testsupport::RunResult RunSky(const testsupport::TempDir& dir, const std::vector<HorFile>& files,
                              std::vector<std::string> args) {
  for (const HorFile& f : files) fixtures::WriteFile(dir.path() / f.name, Horizon(f));
  // The folder goes in front of the options, which is why the arguments are taken by value. The
  // caller owns the folder and has to keep it alive until the program has run.
  args.insert(args.begin(), dir.path().string());
  return RunProgram(BinPath("skarvold-sky"), args);
}

// A time that falls on a file counts as the end of the stretch before it. At 1200 the 1000 file is
// therefore still needed, though none of its colour is left: 3 and 40 give 40. That is also why
// kind 2 at 1200 reports 1000CLO.hor as the missing one. The lower-case 1200clo.hor checks that
// the case of a name doesn't matter.
TEST(SkyTool, PrintsThePaletteOfATime) {
  const struct {
    const char* name;
    std::vector<HorFile> files;
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      // (780 - 720) / (900 - 720) = 21845: 255 x 21845 >> 16 = 84 (21846 would give 85);
      // fog end 300.0 x 21845; 550.0 is past it, so fully fogged.
      {"1300 is a third of the way to 1500",
       {{"1200.hor", 0}, {"1500.hor", 255, 0, 300 << 16}},
       {"--time", "1300", "--look", "0"},
       Palette(84, "0 6553500 0")},
      // 270 / 300 = 58982 from the 2400 file at 0:00: 100 x 58982 >> 16 = 89 (58983 gives
      // 90); fog end 58982000, 550.0 a fraction 40050 into it: 255 - 155.
      {"0430 runs from midnight to 0500",
       {{"2400.hor", 0}, {"0500.hor", 100, 0, 1000 << 16}},
       {"--time", "0430", "--look", "0"},
       Palette(89, "0 58982000 100")},
      // 550.0 / 1375.0 = 26214; 255 - floor(255 x 26214 / 65536) = 154.
      {"a file's own time, fog to 1375.0",
       {{"1000.hor", 3}, {"1200.hor", 40, 0, 1375 << 16}},
       {"--time", "1200", "--look", "0"},
       Palette(40, "0 90112000 154")},
      // Level 0: 100.0 / 1375.0 = 4766; 255 - 18.
      {"a nearer draw distance",
       {{"1000.hor", 3}, {"1200.hor", 40, 0, 1375 << 16}},
       {"--time", "1200", "--look", "0", "--level", "0"},
       Palette(40, "0 90112000 237")},
      {"fog starting beyond the view",
       {{"1000.hor", 3}, {"1200.hor", 40, 600 << 16, 700 << 16}},
       {"--time", "1200", "--look", "0"},
       Palette(40, "39321600 45875200 255")},
      // 100 + 0.5 x (201 - 100) = 150.5.
      {"two looks half and half",
       {{"1000CLO.hor", 100}, {"1200clo.hor", 100}, {"1000STO.hor", 201}, {"1200STO.hor", 201}},
       {"--time", "1200", "--look", "1,2", "--blend", "0.5"},
       Palette(150, "0 0 0")},
      {"kind 4 is looks 1 and 2 half and half",
       {{"1000CLO.hor", 100}, {"1200CLO.hor", 100}, {"1000STO.hor", 201}, {"1200STO.hor", 201}},
       {"--time", "1200", "--kind", "4"},
       Palette(150, "0 0 0")},
      {"kind 8 is look 3 alone",
       {{"1000CLO.hor", 10}, {"1200CLO.hor", 10}, {"1000BLI.hor", 90}, {"1200BLI.hor", 90}},
       {"--time", "1200", "--kind", "8"},
       Palette(90, "0 0 0")},
      {"kind 2 is look 1 alone",
       {{"1000.hor", 10}, {"1200.hor", 10}, {"1000CLO.hor", 70}, {"1200CLO.hor", 70}},
       {"--time", "1200", "--kind", "2"},
       Palette(70, "0 0 0")},
      {"after 2400", {{"2400.hor", 1}}, {"--time", "2401", "--look", "0"}, "null time after 2400\n"},
      {"sixty minutes", {{"1200.hor", 1}, {"1500.hor", 1}}, {"--time", "1260", "--look", "0"},
       "null minutes 60 or more\n"},
      {"the next file missing", {{"1200.hor", 1}}, {"--time", "1300", "--look", "0"}, "null missing 1500.hor\n"},
      {"the second look missing", {{"1000.hor", 1}, {"1200.hor", 1}}, {"--time", "1200", "--kind", "2"},
       "null missing 1000CLO.hor\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case, or a file left by an earlier one could stand in for the file a
    // later case expects to be missing.
    testsupport::TempDir dir;
    const testsupport::RunResult r = RunSky(dir, c.files, c.args);
    // The null lines are answers too, so they also exit with 0; 1 and 2 are kept for unusable
    // files and wrong arguments.
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, c.expected);
  }
}

// Passes the files by path instead of a folder, so it can't go through RunSky, which puts the
// folder first. Blending look 0 with itself at 1, the top of the range, must change nothing.
TEST(SkyTool, GroupsComeInFileOrderFromNamedFiles) {
  testsupport::TempDir dir;
  // All zeros, so any share wrongly taken from this file at 1200 would lower the numbers expected
  // below.
  fixtures::WriteFile(dir / "1000.hor", Horizon({"", 0}));
  fixtures::WriteFile(dir / "1200.hor", Horizon({"", -1}));
  const testsupport::RunResult r = RunProgram(
      BinPath("skarvold-sky"),
      {(dir / "1000.hor").string(), (dir / "1200.hor").string(), "--time", "1200", "--look", "0,0", "--blend", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out,
            "colour[0] 1 2 3 4\ncolour[1] 5 6 7 8\ncolour[2] 9 10 11 12\ncolour[3] 13 14 15 16\n"
            "colour[4] 17 18 19 20\ncolour[5] 21 22 23 24\ncolour[6] 25 26 27 28\ncolour[7] 29 30 31 32\n"
            "colour[8] 33 34 35 36\ncolour[9] 37 38 39 40\ncolour[10] 41 42 43 44\nfog 0 0 0\n");
}

TEST(SkyTool, RefusesShortFilesAndWrongArguments) {
  testsupport::TempDir dir;
  fixtures::WriteFile(dir / "1200.hor", Horizon({"", 5}));
  fixtures::Bytes cut = Horizon({"", 5});
  // One byte under the full 78. The lost byte lies behind the printed groups, so only a check of
  // the length can notice it.
  cut.resize(77);
  fixtures::WriteFile(dir / "1000.hor", cut);
  fixtures::WriteFile(dir / "notes.txt", fixtures::FromString("not a palette"));
  const std::string folder = dir.path().string(), shortFile = (dir / "1000.hor").string();
  // The cut file has to be named whether it is found through the folder or given directly. In the
  // second run 1200.hor isn't passed at all, yet the answer is the short file and not a null line.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{folder, "--time", "1200", "--look", "0"},
        std::vector<std::string>{shortFile, "--time", "1200", "--look", "0"}}) {
    const testsupport::RunResult r = RunProgram(BinPath("skarvold-sky"), args);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find(shortFile), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("cut short"), std::string::npos) << r.out;
  }
  // The folder still holds the cut file, which alone would give exit code 1, so a 2 shows that the
  // arguments are judged first. Kind 9 and blend 1.5 lie just outside values the tests above
  // accept, 8 and 1.
  const std::vector<std::string> wrong[] = {
      {folder, "--look", "0"},                                   // no time
      {folder, "--time", "12:00", "--look", "0"},                // not digits
      {folder, "--time", "1200"},                                // neither look nor kind
      {folder, "--time", "1200", "--look", "0", "--kind", "1"},  // both
      {folder, "--time", "1200", "--look", "4"},
      {folder, "--time", "1200", "--look", "0", "--blend", "0.5"},  // a blend needs two looks
      {folder, "--time", "1200", "--look", "0,1"},                  // two looks need a blend
      {folder, "--time", "1200", "--look", "0,1", "--blend", "1.5"},
      {folder, "--time", "1200", "--kind", "9"},
      {folder, "--time", "1200", "--kind", "1", "--level", "10"},
  };
  for (const auto& args : wrong) {
    // Reads the third argument, so a row added to the table needs at least three entries.
    SCOPED_TRACE(args[2] + " " + args.back());
    EXPECT_EQ(RunProgram(BinPath("skarvold-sky"), args).exitCode, 2);
  }
}

}  // namespace
