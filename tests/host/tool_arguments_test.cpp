// The tools take names outside ASCII on their command lines (Windows hands a program its
// arguments in the ANSI code page unless it asks for the wide ones): folders and files
// are made and read under the names given, and messages show those names.
#include <gtest/gtest.h>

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

}  // namespace
