// The text table cut from language files, its lookups, and the fonts' case forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "top/game.h"
#include "ui/ui.h"

namespace {

// Builds text tables from in-memory language files and checks what the lookups return, then checks
// the case conversion on its own. Build keeps the file bytes in the fixture, and TearDown frees
// the table and resets the top-level mode, as both are global and would carry over into the next
// test.
class TextTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Text_FreeTable();
    Game_SetTopLevelMode(0);
  }
  // Buffers kept alive beside the table, each with a guard byte after its size.
  bool Build(const std::vector<std::string>& files, int perLanguage) {
    buffers_.clear();
    for (const std::string& f : files) {
      buffers_.emplace_back(f.begin(), f.end());
      buffers_.back().push_back('#');
    }
    std::vector<uint8_t*> pointers;
    std::vector<uint32_t> sizes;
    // The addresses are taken only after the guard bytes are added, since adding one can move a
    // buffer. The size passed on leaves the guard out.
    for (auto& b : buffers_) {
      pointers.push_back(b.data());
      sizes.push_back(static_cast<uint32_t>(b.size() - 1));
    }
    return Text_BuildTable(static_cast<int>(files.size()), perLanguage, pointers.data(), sizes.data());
  }
  std::vector<std::vector<uint8_t>> buffers_;
};

TEST_F(TextTest, RunsOfControlBytesSeparateStringsAndShortFilesStayInside) {
  // In the first file the four control bytes after A count as one separator, so B is string 1. In
  // the second, "last" would be a fourth string and is beyond the three per language.
  ASSERT_TRUE(Build({"A\r\n\r\nB\r\n", "\tone\x01two  words\r\nlast"}, 3));
  EXPECT_STREQ(Text_Get(0), "A");
  EXPECT_STREQ(Text_Get(1), "B");
  EXPECT_STREQ(Text_Get(2), kTextInvalid) << "the file ends first";
  Text_SelectLanguage(1);
  EXPECT_STREQ(Text_Get(0), "") << "a leading control byte ends the first string";
  EXPECT_STREQ(Text_Get(1), "one");
  EXPECT_STREQ(Text_Get(2), "two  words");
  EXPECT_EQ(buffers_[1].back(), '#') << "nothing written past the buffer";

  // No control byte follows "last", yet it must come back whole with the guard untouched. Language
  // 1 was selected before, and this table has only language 0.
  ASSERT_TRUE(Build({"first\r\nlast"}, 2));
  EXPECT_STREQ(Text_Get(1), "last");
  EXPECT_EQ(buffers_[0].back(), '#');
}

TEST_F(TextTest, IdsOutsideTheTableAndLanguagesOutsideIt) {
  std::string file;
  // Each string spells its own id, so the expected values below show which id a lookup used.
  for (int i = 0; i < 260; ++i) file += "text " + std::to_string(i) + "\r\n";
  ASSERT_TRUE(Build({file, file, file}, 260));
  EXPECT_STREQ(Text_Get(-1), kTextInvalid);
  EXPECT_STREQ(Text_Get(260), kTextInvalid);
  EXPECT_STREQ(Text_Get(259), "text 259");
  Text_SelectLanguage(2);
  Text_SelectLanguage(5);
  Text_SelectLanguage(-1);
  EXPECT_EQ(Text_GetLanguage(), 2);

  // Car texts by top-level mode: front end, race, and none elsewhere.
  EXPECT_STREQ(Text_GetCarName(0), "text 152");
  EXPECT_STREQ(Text_GetCarLabel(1), "text 175");
  Game_SetTopLevelMode(3);
  EXPECT_STREQ(Text_GetCarName(0), "text 194");
  // Race names start at id 194, so car 70 would be id 264, past the last id 259.
  EXPECT_STREQ(Text_GetCarName(70), kTextInvalid);
  Game_SetTopLevelMode(2);
  EXPECT_EQ(Text_GetCarName(0), nullptr);

  Text_CacheFixedStrings();
  EXPECT_STREQ(Text_GetFixedString(0), "text 208");
  // With 210 strings the last id is 209. Fixed string 2 would be id 210 and falls outside.
  ASSERT_TRUE(Build({file}, 210));
  Text_CacheFixedStrings();
  EXPECT_STREQ(Text_GetFixedString(1), "text 209");
  EXPECT_STREQ(Text_GetFixedString(2), kTextInvalid);
  Text_FreeTable();
  EXPECT_STREQ(Text_Get(0), kTextInvalid);
}

TEST_F(TextTest, FontCaseFormsMoveSymbolsToTheFontsCodePoints) {
  // The literals are split because a hex escape takes in every hex digit after it, so "\xA3"
  // followed directly by 12 would be read as one character.
  const struct {
    std::string in, upper;
  } cases[] = {
      {"\xA3" "12 \xBD", "\x7E" "12 \x7B"},
      {"abc\xE9", "ABC\xC9"},
      {"\xF7\xBC", "\xD7\xF7"},
  };
  // \xF7 is both an input and a result in the last case, so each character may be converted only
  // once: \xBC has to stop at \xF7 and not go on to \xD7.
  for (const auto& c : cases) {
    std::string s = c.in;
    EXPECT_EQ(std::string(Text_ToFontUpper(s.data())), c.upper);
  }
  std::string back = "\x7E" "12 \x7B";
  EXPECT_EQ(std::string(Text_ToFontLower(back.data())), "\xA3" "12 \xBD");
  std::string word = "ABC\xC9\xD7";
  EXPECT_EQ(std::string(Text_ToFontLower(word.data())), "abc\xE9\xF7");
}

}  // namespace
