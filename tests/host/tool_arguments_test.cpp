// The tools take names outside ASCII on their command lines (Windows hands a program its
// arguments in the ANSI code page unless it asks for the wide ones): folders and files
// are made and read under the names given, and messages show those names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/fixtures.h"
#include "fixtures/texture_files.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::BinPath;
using testsupport::PathUtf8;
using testsupport::RunProgram;
using testsupport::Utf8Path;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ToolArguments, NamesOutsideAsciiReachTheTools) {
  testsupport::TempDir dir;
  const fs::path top = dir.path() / Utf8Path("Spiele-Ä 日本");
  const fs::path game = top / Utf8Path("Ørsted");
  const auto made = RunProgram(BinPath("skarvold-mkgamedir"), {PathUtf8(game)});
  ASSERT_EQ(made.exitCode, 0) << made.out;
  EXPECT_TRUE(Has(made.out, "wrote a sample game folder to " + PathUtf8(game) + "\n")) << made.out;
  EXPECT_TRUE(fs::is_regular_file(game / "Game" / "BigFiles" / "Common.bfl"));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(PathUtf8(entry.path().filename()));
  EXPECT_EQ(names, std::vector<std::string>{"Spiele-Ä 日本"}) << "no second folder under a mangled name";

  const fs::path archive = top / Utf8Path("Übung-ß.bfl");
  fixtures::WriteFile(archive, fixtures::BuildBfl({{"one.txt", fixtures::FromString("first")},
                                                   {"two.tga", fixtures::BuildTga(2, 2, 24, std::vector<uint32_t>(4, 0xFF336699u))}}));
  const std::string bfl = BinPath("skarvold-bfl");
  const auto list = RunProgram(bfl, {"list", PathUtf8(archive)});
  EXPECT_EQ(list.exitCode, 0) << list.out;
  EXPECT_TRUE(Has(list.out, "2 entries\n")) << list.out;
  const fs::path out = top / Utf8Path("Ausgabe-é");
  const auto extract = RunProgram(bfl, {"extract", PathUtf8(archive), PathUtf8(out)});
  EXPECT_EQ(extract.exitCode, 0) << extract.out;
  EXPECT_EQ(testsupport::ReadText(out / "one.txt"), "first");

  const auto missing = RunProgram(bfl, {"list", PathUtf8(top / Utf8Path("Fehlt-Ö.bfl"))});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(Has(missing.out, "Fehlt-Ö.bfl is not a file")) << missing.out;

  // A loose file becomes a game file under its own name: the game's file layer reads it.
  const fs::path texture = top / Utf8Path("Straße.tga");
  fs::copy_file(out / "two.tga", texture);
  const auto info = RunProgram(BinPath("skarvold-texinfo"), {PathUtf8(texture)}, {}, 120);
  EXPECT_EQ(info.exitCode, 0) << info.out;
  EXPECT_TRUE(Has(info.out, "Straße.tga  2x2  XRGB")) << info.out;
}

// Every tool answers --help on standard output with exit 0; a wrong argument is named.
TEST(ToolArguments, HelpAnswersAndWrongArgumentsAreNamed) {
  for (const char* tool : {"skarvold-carhash", "skarvold-texinfo", "skarvold-cameras", "skarvold-view",
                           "skarvold-mkseeds", "skarvold-bfl"}) {
    SCOPED_TRACE(tool);
    const auto help = RunProgram(BinPath(tool), {"--help"});
    EXPECT_EQ(help.exitCode, 0) << help.out;
    EXPECT_TRUE(Has(help.out, std::string("usage: ") + tool)) << help.out;
  }
  testsupport::TempDir dir;
  const auto seeds = RunProgram(BinPath("skarvold-mkseeds"), {"fuzz_nothing", PathUtf8(dir / "seeds")});
  EXPECT_EQ(seeds.exitCode, 1) << seeds.out;
  EXPECT_TRUE(Has(seeds.out, "no fuzz target fuzz_nothing; the targets are: ")) << seeds.out;
  EXPECT_TRUE(Has(seeds.out, "fuzz_settings")) << seeds.out;
  EXPECT_FALSE(fs::exists(dir / "seeds"));

  const std::string view = BinPath("skarvold-view");
  const struct {
    std::vector<std::string> args;
    const char* named;
  } cases[] = {
      {{"--data=" + PathUtf8(dir / "none"), "--api=vulkan"}, "--api takes opengl, sdl_gpu or null, not \"vulkan\""},
      {{"--data", PathUtf8(dir.path()), "--frames=0"}, "--frames takes a count from 1 to 100000, not \"0\""},
      {{"--data", PathUtf8(dir.path()), "--camera", "3"}, "--camera takes fixed, all or a mode, not \"3\""},
      {{"--data", PathUtf8(dir.path()), "--fov"}, "unknown argument --fov"},
      {{"--data"}, "--data needs a value"},
      {{"--api=null"}, "--data DIR is required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    const auto r = RunProgram(view, c.args);
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_TRUE(Has(r.out, std::string("skarvold-view: ") + c.named + "\n")) << r.out;
  }
  // --data=DIR is taken: the folder is looked at (and found wanting), not refused as an argument.
  const auto named = RunProgram(view, {"--data=" + PathUtf8(dir / "none"), "--api=null", "--frames=1"});
  EXPECT_NE(named.exitCode, 2) << named.out;
  EXPECT_FALSE(Has(named.out, "usage:")) << named.out;
}

// Entry names that are no plain file name on every system are not extracted: control
// characters, characters Windows refuses, a trailing dot and the device names.
TEST(ToolArguments, ExtractRefusesNamesThatAreNoPlainFiles) {
  testsupport::TempDir dir;
  const fs::path archive = dir / "names.bfl";
  const std::vector<std::string> refused = {"bell\x07.txt", "line\nfeed.txt", "CON",   "con.txt", "Nul.bfl",
                                            "COM1.wav",      "lpt9",           "a?b",   "dot.",    "pipe|x"};
  std::vector<fixtures::BflEntry> entries = {{"good.txt", fixtures::FromString("g")}};
  for (const std::string& name : refused) entries.push_back({name, fixtures::FromString("x")});
  entries.push_back({"console.txt", fixtures::FromString("c")});
  fixtures::WriteFile(archive, fixtures::BuildBfl(entries));
  const auto r = RunProgram(BinPath("skarvold-bfl"), {"extract", PathUtf8(archive), PathUtf8(dir / "out")});
  EXPECT_EQ(r.exitCode, 1) << r.out;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / "out")) names.push_back(PathUtf8(entry.path().filename()));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"console.txt", "good.txt"}));
  size_t skipped = 0;
  for (size_t at = 0; (at = r.out.find("unsafe name", at)) != std::string::npos; ++at) ++skipped;
  EXPECT_EQ(skipped, refused.size()) << r.out;
}

}  // namespace
