// The settings file: first-run template, reader rules, single-line rewrites and
// atomic saves that leave the old file whole.
#include <gtest/gtest.h>

#include <signal.h>
#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <SDL3/SDL.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/fixtures.h"
#include "host/host.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ReadText;


void WriteText(const fs::path& path, const std::string& text) { fixtures::WriteFile(path, fixtures::FromString(text)); }

// Whether a save left a temporary file behind.
bool HasTemporaryFile(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".tmp") return true;
  return false;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    Config_Clear();
    Host_SetUserDir((dir_.path().string() + "/").c_str());
  }
  void TearDown() override {
    Config_Clear();
    Host_SetUserDir(nullptr);
  }
  fs::path Ini() const { return dir_ / "skarvold.ini"; }
  void Parse(const std::string& text) {
    Config_Clear();
    Config_ParseText(text.data(), text.size());
  }

  testsupport::TempDir dir_;
};

TEST_F(Settings, FirstRunWritesTheTemplate) {
  ASSERT_TRUE(Config_Load((dir_.path().string() + "/").c_str()));
  const std::string text = ReadText(Ini());
  EXPECT_EQ(text, Config_GetTemplate());
  EXPECT_FALSE(HasTemporaryFile(dir_.path()));

  // Shape: title, blank, five sections each followed by a blank line but the last,
  // every line a comment, a header or one of the three active settings.
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_NE(text[text.size() - 2], '\n');
  const auto lines = Lines(text);
  EXPECT_EQ(lines[0], "; Skarvold settings");
  EXPECT_EQ(lines[1], "");
  std::vector<std::string> headers;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (!l.empty() && l[0] == '[') {
      headers.push_back(l);
      EXPECT_EQ(lines[i - 1], "") << l;
    } else if (!l.empty()) {
      EXPECT_TRUE(l.rfind("; ", 0) == 0 || l == "language = English" || l == "sku = EUROPE" || l == "fullscreen = 1")
          << l;
    }
  }
  EXPECT_EQ(headers, (std::vector<std::string>{"[paths]", "[install]", "[video]", "[input]", "[net]"}));

  // Every commented setting with its default, in its section.
  struct Commented {
    const char* section;
    const char* line;
  };
  const Commented kCommented[] = {
      {"[paths]", "; data = /path/to/zeph"},     {"[video]", "; fov = 70"},
      {"[video]", "; run_in_background = 0"},    {"[video]", "; hud_scale = 100"},
      {"[video]", "; hud_aspect = 16:9"},        {"[video]", "; menu_scale = 100"},
      {"[video]", "; outline_fonts = 1"},        {"[video]", "; stretch_movies = 0"},
      {"[video]", "; vsync = 1"},                {"[video]", "; graphics_api = auto"},
      {"[video]", "; window_scale = 1"},         {"[video]", "; smooth_scaling = 1"},
      {"[video]", "; anisotropy = 1"},           {"[video]", "; car_detail = 1"},
      {"[input]", "; key_repeat_delay = 750"},   {"[input]", "; key_repeat_interval = 100"},
      {"[net]", "; port = 28620"},               {"[net]", "; peers ="},
      {"[net]", "; tailscale = auto"},           {"[net]", "; broadcast = 1"},
  };
  for (const auto& c : kCommented) {
    std::string section;
    bool found = false;
    for (const auto& l : lines) {
      if (!l.empty() && l[0] == '[') section = l;
      if (l == c.line) found = section == c.section;
    }
    EXPECT_TRUE(found) << c.line;
  }
  EXPECT_EQ(lines[lines.size() - 1], "; broadcast = 1");

  // Only the active lines reach the store.
  EXPECT_STREQ(Config_GetString("install.language", nullptr), "English");
  EXPECT_STREQ(Config_GetString("install.sku", nullptr), "EUROPE");
  EXPECT_EQ(Config_GetInt("video.fullscreen", 7), 1);
  EXPECT_EQ(Config_GetInt("video.vsync", 7), 7);
  EXPECT_EQ(Config_GetString("paths.data", nullptr), nullptr);
}

TEST_F(Settings, ExistingFileIsReadNotReplaced) {
  WriteText(Ini(), "[video]\nfullscreen = 0\n");
  ASSERT_TRUE(Config_Load((dir_.path().string() + "/").c_str()));
  EXPECT_EQ(ReadText(Ini()), "[video]\nfullscreen = 0\n");
  EXPECT_EQ(Config_GetInt("video.fullscreen", 1), 0);
  EXPECT_EQ(Config_GetString("install.language", nullptr), nullptr);
}

// A byte-order mark, as editors on Windows write it, belongs to no line: the first
// section counts, a write finds it instead of adding a second one, and the mark stays.
TEST_F(Settings, ByteOrderMarkIsSkipped) {
  const std::string bom = "\xEF\xBB\xBF";
  WriteText(Ini(), bom + "[video]\nfullscreen = 0\n");
  ASSERT_TRUE(Config_Load((dir_.path().string() + "/").c_str()));
  EXPECT_EQ(Config_GetInt("video.fullscreen", 1), 0);
  ASSERT_TRUE(Config_SetInt("video.fullscreen", 1));
  EXPECT_EQ(ReadText(Ini()), bom + "[video]\nfullscreen = 1\n");
  EXPECT_EQ(Config_RewriteIniText(bom + "name = 1\n", "", "name", "2"), bom + "name = 2\n");
}

TEST_F(Settings, ReaderRules) {
  struct Case {
    const char* text;
    const char* key;
    const char* value;  // null: absent
  };
  const Case kCases[] = {
      {"[Video]\n   Fullscreen   =   0   \n", "video.fullscreen", "0"},
      {"[video]\nfullscreen\t= 0\n", "video.fullscreen", nullptr},
      {"[video]\nfullscreen\t= 0\n", "video.fullscreen\t", "0"},
      {"[video]\r\nvsync = 0\r\n", "video.vsync", "0"},
      {"[video]\nvsync = 0\r\r  \n", "video.vsync", "0"},
      {"[a]\nx = v\t\n", "a.x", "v\t"},
      {"[a]\nx = Mixed Case=Kept\n", "a.x", "Mixed Case=Kept"},
      {"[a]\nx =\n", "a.x", ""},
      {"[a]\nx = 1\nx = 2\n", "a.x", "2"},
      {"top = 5\n[a]\n", ".top", "5"},
      {"[Net Stuff\nport = 5\n", "net stuff.port", "5"},
      {"[net] trailing text\nport = 5\n", "net.port", "5"},
      {"[a]\n# x = 1\n\t; x = 2\nx 3\n", "a.x", nullptr},
      {"[a]\n \t x = 4", "a.x", "4"},
      {"[a]\n  [b]\nx = 1\n", "b.x", "1"},
  };
  for (const auto& c : kCases) {
    Parse(c.text);
    const char* got = Config_GetString(c.key, nullptr);
    if (!c.value) {
      EXPECT_EQ(got, nullptr) << c.text;
    } else {
      ASSERT_NE(got, nullptr) << c.text;
      EXPECT_STREQ(got, c.value) << c.text;
    }
  }
  // Lookups lower-case the key; without a value the table's default answers.
  Parse("[video]\nfov = 90\n");
  EXPECT_STREQ(Config_GetString("VIDEO.FOV", nullptr), "90");
  EXPECT_STREQ(Config_GetString("video.none", "x"), "x");
  EXPECT_EQ(Config_GetInt("Video.Fov"), 90);
  EXPECT_EQ(Config_GetInt("video.anisotropy"), 1);
  EXPECT_EQ(Config_GetInt("input.key_repeat_delay"), 750);
  EXPECT_STREQ(Config_GetString("video.graphics_api"), "auto");
  EXPECT_EQ(Config_GetString("paths.data"), nullptr);
  EXPECT_EQ(Config_GetInt("install.menu_shortcut"), 0) << "no default reads as 0";
}

// The template shows each setting's default, written or commented out; it must say
// what the table says, and name nothing the program does not read.
TEST_F(Settings, TemplateShowsTheDefaultsOfTheTable) {
  std::string section;
  int shown = 0;
  std::string text = Config_GetTemplate();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.size() > 2 && line[0] == '[') {
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    if (line.rfind("; ", 0) == 0) line = line.substr(2);
    const size_t eq = line.find(" =");
    if (eq == std::string::npos || eq == 0 ||
        line.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") != eq)
      continue;  // prose, not a setting
    std::string value = line.substr(eq + 2);
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    const std::string key = section + "." + line.substr(0, eq);
    SCOPED_TRACE(key);
    const SettingDefault* d = Config_FindDefault(key.c_str());
    ASSERT_NE(d, nullptr) << "the template names a setting the program does not read";
    if (d->value) {
      EXPECT_EQ(value, d->value);
    }
    ++shown;
  }
  EXPECT_GE(shown, gnSettingDefaultCount - 3) << "all but the unlisted gpu_debug, headless and menu_shortcut";
  // Every setting with a default has a range, and its default lies inside it.
  for (int i = 0; i < gnSettingDefaultCount; ++i) {
    const SettingDefault& d = gaSettingDefaults[i];
    if (!d.value) continue;
    std::string used, why;
    EXPECT_TRUE(Config_CheckValue(d.key, d.value, &used, &why)) << d.key << " " << why;
  }
}

TEST_F(Settings, IntegersTakeTheirBaseFromThePrefix) {
  struct Case {
    const char* value;
    int32_t expected;
  };
  const Case kCases[] = {{"0x10", 16}, {"010", 8},           {"auto", 0},          {"\t42abc", 42},
                         {"-5", -5},   {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}, {"", 0}};
  for (const auto& c : kCases) {
    Parse(std::string("[a]\nk = ") + c.value + "\n");
    EXPECT_EQ(Config_GetInt("a.k", 77), c.expected) << c.value;
  }
  Config_Clear();
  EXPECT_EQ(Config_GetInt("a.k", 77), 77);
}

TEST_F(Settings, RewriteKeepsEveryOtherLine) {
  struct Case {
    const char* before;
    const char* section;
    const char* name;
    const char* value;
    const char* after;
  };
  const Case kCases[] = {
      // Into a section the file lacks: blank line, header, line at the end.
      {"[video]\nfov = 70\n", "net", "port", "5", "[video]\nfov = 70\n\n[net]\nport = 5\n"},
      // First of two duplicates replaced in place, the second dropped.
      {"[video]\nfullscreen = 1\nx = 2\nfullscreen = 0\n", "video", "fullscreen", "1",
       "[video]\nfullscreen = 1\nx = 2\n"},
      // CR LF in, LF out; a last line without a line feed gets one.
      {"[video]\r\nfov = 70\r\nvsync = 1", "video", "vsync", "0", "[video]\nfov = 70\nvsync = 0\n"},
      // The writer trims tabs before "=", so this is the fullscreen line.
      {"[video]\nfullscreen\t= 1\n", "video", "fullscreen", "0", "[video]\nfullscreen = 0\n"},
      // The same name in another section is not touched; comments are not settings.
      {"[net]\nport = 1\n[video]\n; port = 2\n", "video", "port", "3", "[net]\nport = 1\n[video]\nport = 3\n; port = 2\n"},
      // Inserted after the first header of the section, even when it appears twice.
      {"[a]\nx = 1\n[b]\n[A]\ny = 2\n", "a", "z", "9", "[a]\nz = 9\nx = 1\n[b]\n[A]\ny = 2\n"},
      // Mixed-case names in the file match.
      {"[Video]\n  VSync = 1\n", "video", "vsync", "0", "[Video]\nvsync = 0\n"},
      {"", "video", "vsync", "0", "\n[video]\nvsync = 0\n"},
      // Blank-only and nameless lines are copied as they stand.
      {"[a]\n \t\n = 4\n", "a", "x", "1", "[a]\nx = 1\n \t\n = 4\n"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Config_RewriteIniText(c.before, c.section, c.name, c.value), c.after) << c.before;
  }
}

// Every value outside its range is clamped to the nearest end or, when it is no number
// or no known word, replaced by the default: one log line each, naming key, value and
// what is used. Unknown keys are named once; good values pass without a word.
TEST_F(Settings, ValuesOutsideTheirRangesAreClampedOrRefused) {
  WriteText(Ini(),
            "[install]\nlanguage = Klingon\nsku = europe\n"
            "[video]\nwindow_scale = 50\nfov = 1e99\ngraphics_api = directx9\nfullscreen = banana\n"
            "anisotropy = 0\nvsync = 0\nfulscreen = 1\nhud_aspect = 21:9\nmenu_scale = 0x20\n"
            "[net]\nport = 99999\npeers = 192.0.2.7, rally.example.net\n[nowhere]\nx = 1\n");
  struct Case {
    const char* key;
    const char* used;
    const char* logLine;  // null: nothing logged
  };
  const Case kCases[] = {
      {"install.language", "English", "settings: install.language = Klingon is not one of English,American,French,"
                                      "German,Italian,Spanish,Polish; using English"},
      {"install.sku", "europe", nullptr},
      {"video.window_scale", "8", "settings: video.window_scale = 50 is outside 1 to 8; using 8"},
      {"video.fov", "70", "settings: video.fov = 1e99 is not a whole number from 30 to 150; using 70"},
      {"video.graphics_api", "auto", "settings: video.graphics_api = directx9 is not one of auto,sdl_gpu,opengl; using auto"},
      {"video.fullscreen", "1", "settings: video.fullscreen = banana is not a whole number from 0 to 1; using 1"},
      {"video.anisotropy", "1", "settings: video.anisotropy = 0 is outside 1 to 16; using 1"},
      {"video.vsync", "0", nullptr},
      {"video.hud_aspect", "21:9", nullptr},
      {"video.menu_scale", "0x20", nullptr},
      {"net.port", "65535", "settings: net.port = 99999 is outside 1 to 65535; using 65535"},
      {"net.peers", "192.0.2.7, rally.example.net", nullptr},
  };
  testsupport::LogCapture log;
  ASSERT_TRUE(Config_Read(testsupport::PathUtf8(dir_.path() / "").c_str()));
  const std::string text = log.Text();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    EXPECT_STREQ(Config_GetString(c.key, nullptr), c.used);
    if (c.logLine) {
      EXPECT_NE(text.find(std::string(c.logLine) + "\n"), std::string::npos) << text;
    }
  }
  for (const char* unknown : {"video.fulscreen", "nowhere.x"}) {
    const std::string line = std::string("settings: unknown setting ") + unknown;
    const size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find(line, at + 1), std::string::npos) << "named once: " << text;
  }
  EXPECT_EQ(Lines(text).size(), 9u) << text;
}

// A comment after a value is no part of it, and a rewrite of the line keeps it.
TEST_F(Settings, InlineCommentsAreSkippedAndSurviveARewrite) {
  Parse("[video]\nfov = 90 ; wide\nvsync = 0\t# tear\npeers = a;b\n");
  EXPECT_STREQ(Config_GetString("video.fov", nullptr), "90");
  EXPECT_STREQ(Config_GetString("video.vsync", nullptr), "0");
  EXPECT_STREQ(Config_GetString("video.peers", nullptr), "a;b");
  EXPECT_EQ(Config_RewriteIniText("[video]\nfullscreen = 1   ; my choice\nfov = 90\n", "video", "fullscreen", "0"),
            "[video]\nfullscreen = 0 ; my choice\nfov = 90\n");
  WriteText(Ini(), "[video]\nfullscreen = 1 # keep me\n");
  ASSERT_TRUE(Config_SetInt("video.fullscreen", 0));
  EXPECT_EQ(ReadText(Ini()), "[video]\nfullscreen = 0 # keep me\n");
  ASSERT_TRUE(Config_Read(testsupport::PathUtf8(dir_.path() / "").c_str()));
  EXPECT_EQ(Config_GetInt("video.fullscreen", 1), 0);
}

TEST_F(Settings, SetIntIntoTheTemplate) {
  ASSERT_TRUE(Config_Load((dir_.path().string() + "/").c_str()));
  ASSERT_TRUE(Config_SetInt("Video.VSync", 0));
  std::string expected = Config_GetTemplate();
  const size_t at = expected.find("[video]\n") + std::strlen("[video]\n");
  expected.insert(at, "vsync = 0\n");
  EXPECT_EQ(ReadText(Ini()), expected);
  EXPECT_EQ(Config_GetInt("video.vsync", 1), 0);
  EXPECT_FALSE(HasTemporaryFile(dir_.path()));

  // Again: the new line is replaced, nothing grows.
  ASSERT_TRUE(Config_SetInt("video.vsync", -12));
  expected.replace(at, std::strlen("vsync = 0"), "vsync = -12");
  EXPECT_EQ(ReadText(Ini()), expected);
  EXPECT_EQ(Config_GetInt("video.vsync", 1), -12);
}

TEST_F(Settings, RefusedWritesChangeNothing) {
  const std::string original = "[video]\nfullscreen = 1\n";
  WriteText(Ini(), original);
  ASSERT_TRUE(Config_Load((dir_.path().string() + "/").c_str()));

  EXPECT_FALSE(Config_SetInt("fullscreen", 0));
  EXPECT_FALSE(Config_SetInt("", 0));
  EXPECT_FALSE(Config_WriteIniValue(testsupport::PathUtf8(Ini()).c_str(), "video", "fullscreen", "0\r\n[x]"));
  EXPECT_STREQ(SDL_GetError(), "The value contains a line break");
  EXPECT_FALSE(Config_WriteIniValue(testsupport::PathUtf8(Ini()).c_str(), "video", "full\nscreen", "0"));
  EXPECT_FALSE(Config_WriteIniValue(testsupport::PathUtf8(Ini()).c_str(), "video", nullptr, "0"));
  EXPECT_EQ(ReadText(Ini()), original);
  EXPECT_EQ(Config_GetInt("video.fullscreen", 7), 1);

  // A missing file is not created by a single write.
  EXPECT_FALSE(Config_WriteIniValue(testsupport::PathUtf8(dir_ / "none.ini").c_str(), "video", "fullscreen", "0"));
  EXPECT_FALSE(fs::exists(dir_ / "none.ini"));
  EXPECT_EQ(Config_GetInt("video.fullscreen", 7), 1);
}

TEST_F(Settings, FailedSaveKeepsTheOldFile) {
  SKV_SKIP_ON_WINDOWS("needs a file size limit (setrlimit)");
  const std::string original = Config_GetTemplate();
  WriteText(Ini(), original);
  ASSERT_TRUE(Config_Load((dir_.path().string() + "/").c_str()));

  // The disk is full before anything is written (a file-size limit, which root does
  // not bypass), in a child so the limit stays there. The direct write leaves the
  // store; Config_SetInt reports the failure and keeps the value for this run.
  const int full = testsupport::RunWithFileSizeLimit(100, [&] {
    if (Config_WriteIniValue(testsupport::PathUtf8(Ini()).c_str(), "video", "fullscreen", "0")) return 1;
    if (Config_GetInt("video.fullscreen", 7) != 1) return 2;
    testing::internal::CaptureStderr();
    const bool saved = Config_SetInt("Video.Fullscreen", 0);
    const std::string err = testing::internal::GetCapturedStderr();
    if (saved || err.find("could not save Video.Fullscreen = 0: File too large") == std::string::npos) return 3;
    return Config_GetInt("video.fullscreen", 7) == 0 ? 0 : 4;
  });
  EXPECT_EQ(full, 0);
  EXPECT_EQ(ReadText(Ini()), original);
  Config_SetStoreValue("video.fullscreen", "0");

  // The disk fills up mid-write (a file-size limit stands in for a read-only
  // folder, which root would write anyway): in a child, so the limit stays there.
  const int result = testsupport::RunWithFileSizeLimit(100, [&] {
    const bool saved = Config_WriteIniValue(testsupport::PathUtf8(Ini()).c_str(), "video", "fullscreen", "0");
    const bool storeKept = Config_GetInt("video.fullscreen", 7) == 0;  // the value set above
    return saved ? 1 : storeKept ? 0 : 2;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadText(Ini()), original);
  EXPECT_FALSE(HasTemporaryFile(dir_.path()));
}

TEST_F(Settings, BadFilesFallBackToDefaults) {
  const std::string userDir = dir_.path().string() + "/";
  std::string junk;
  for (int i = 0; i < 4096; ++i) junk.push_back(static_cast<char>((i * 7919 + 13) & 0xff));
  std::string withNul("[video]\nfov = 90\0 0\n[net]\nport = 1\n", 35);
  std::string longLine = "[video]\nx = " + std::string(1 << 20, 'a') + "\nfov = 80\n";

  WriteText(Ini(), junk);
  EXPECT_TRUE(Config_Load(userDir.c_str()));
  EXPECT_EQ(Config_GetInt("video.fov", 70), 70);

  WriteText(Ini(), withNul);
  EXPECT_TRUE(Config_Load(userDir.c_str()));
  EXPECT_EQ(Config_GetInt("video.fov", 70), 90);
  EXPECT_EQ(Config_GetInt("net.port", 0), 1);  // lines after the NUL still count
  // A rewrite keeps the NUL byte and every other line.
  ASSERT_TRUE(Config_WriteIniValue(testsupport::PathUtf8(Ini()).c_str(), "net", "port", "2"));
  EXPECT_EQ(ReadText(Ini()), std::string("[video]\nfov = 90\0 0\n[net]\nport = 2\n", 35));

  WriteText(Ini(), longLine);
  EXPECT_TRUE(Config_Load(userDir.c_str()));
  EXPECT_EQ(Config_GetInt("video.fov", 70), 80);
  EXPECT_EQ(std::strlen(Config_GetString("video.x", "")), 1u << 20);

  // Unreadable: a folder in the file's place. Nothing is written over it.
  fs::remove(Ini());
  fs::create_directory(Ini());
  EXPECT_FALSE(Config_Load(userDir.c_str()));
  EXPECT_EQ(Config_GetInt("video.fullscreen", 5), 5);
  EXPECT_TRUE(fs::is_directory(Ini()));

  // No user directory at all.
  EXPECT_FALSE(Config_Load((dir_.path().string() + "/missing/").c_str()));
  EXPECT_EQ(Config_GetString("install.language", nullptr), nullptr);
}

// A file of thousands of stray sections names the first few keys and counts the rest,
// where each one used to take a line of its own in the log and on standard error.
TEST_F(Settings, StrayKeysAreNamedAFewTimesThenCounted) {
  std::string stray;
  for (int i = 0; i < 1000; ++i) stray += "[stray" + std::to_string(i) + "]\nkey = 1\n";
  WriteText(dir_.path() / "skarvold.ini", stray);
  testsupport::LogCapture log;
  ASSERT_TRUE(Config_Read((dir_.path().string() + "/").c_str()));
  const std::string text = log.Text();
  size_t named = 0;
  for (size_t at = text.find("unknown setting stray"); at != std::string::npos;
       at = text.find("unknown setting stray", at + 1))
    ++named;
  EXPECT_EQ(named, 5u) << text;
  EXPECT_NE(text.find("settings: 1000 unknown settings in all, 995 more not named"), std::string::npos) << text;
}

// Start-up reads the file twice; each read gives the file as it is then, whatever the
// store was given in between.
TEST_F(Settings, EachReadGivesTheFileAsItIsThen) {
  const std::string userDir = dir_.path().string() + "/";
  WriteText(dir_.path() / "skarvold.ini", "[video]\nfov = 90\n");
  ASSERT_TRUE(Config_ReadUnchecked(userDir.c_str()));
  Config_SetStoreValue("video.fov", "99");
  Config_SetStoreValue("video.vsync", "0");
  ASSERT_TRUE(Config_Read(userDir.c_str()));
  EXPECT_EQ(Config_GetInt("video.fov"), 90);
  EXPECT_EQ(Config_GetString("video.vsync", nullptr), nullptr);
  WriteText(dir_.path() / "skarvold.ini", "[video]\nfov = 100\n");
  ASSERT_TRUE(Config_Read(userDir.c_str()));
  EXPECT_EQ(Config_GetInt("video.fov"), 100);
  std::filesystem::remove(dir_.path() / "skarvold.ini");
  EXPECT_FALSE(Config_Read(userDir.c_str()));
  EXPECT_EQ(Config_GetString("video.fov", nullptr), nullptr);
}

TEST(HostLowerCopy, LowersAsciiOnly) {
  EXPECT_EQ(Host_LowerCopy("Video.FULLSCREEN \xC3\x84"), "video.fullscreen \xC3\x84");
  EXPECT_EQ(Host_LowerCopy(nullptr), "");
}

}  // namespace
