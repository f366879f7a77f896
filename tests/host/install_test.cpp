/*
 * Checks how install questions are answered from two inputs: the parsed settings text and the
 * folders found on disk. Each test loads settings, may point the host at a scratch data folder,
 * then compares the strings that come back. Both inputs are process-wide state, so the fixture
 * replaces them before a question and clears them after each test. The last test covers the
 * install paths, which are loaded in one call and then read through getters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/gamefile.h"
#include "host/host.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {

// Settings text and data folder for one test; both put back to nothing afterwards.
class InstallTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Config_Clear();
    Host_SetDataDir(nullptr);
    GameFile_ClearDirectoryCache();
  }

  // Clears first so that no key from an earlier text survives: after a Polish text, an empty one
  // must give the default English again.
  static void UseSettings(const std::string& text) {
    Config_Clear();
    Config_ParseText(text.data(), text.size());
  }

  // A data folder whose CountrySpecific (spelled as given) holds these directories.
  void UseDataWithEditions(const std::string& countryName, const std::vector<std::string>& editions) {
    // The counter gives each call a new folder (data1, data2 and so on), so a table row never sees
    // the editions made for the row before.
    data_ = temp_.path() / ("data" + std::to_string(++count_));
    fs::create_directories(data_ / countryName);
    for (const std::string& edition : editions) fs::create_directories(data_ / countryName / edition);
    Host_SetDataDir((data_.string() + "/").c_str());
    // Done after the switch, so that a listing cached earlier cannot answer for the new folder.
    GameFile_ClearDirectoryCache();
  }

  testsupport::TempDir temp_;
  fs::path data_;
  int count_ = 0;
};

TEST_F(InstallTest, RegistryAnswersByValueName) {
  UseSettings("[install]\nlanguage = Polish\n");
  struct Case {
    const char* name;
    const char* answer;
  };
  // Names match in any case. Install_Version is answered without being in the settings, while a
  // name with no answer gives an empty string, not null.
  const Case cases[] = {
      {"Game_HDPath", "."},      {"game_hdpath", "."},          {"GAME_CDPATH", "."},
      {"Install_Version", "Full"}, {"language", "Polish"},      {"Game_Path", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(Config_GetRegistryValue(c.name), c.answer) << c.name;
    EXPECT_STREQ(Util_GetRegistryString(c.name), c.answer) << c.name;
  }
  EXPECT_STREQ(Config_GetRegistryValue(nullptr), "");

  UseSettings("");
  EXPECT_STREQ(Config_GetRegistryValue("Language"), "English");  // read afresh at each question

  // The copy holds at most 99 characters.
  const std::string longName(150, 'x');
  UseSettings("[install]\nlanguage = " + longName + "\n");
  EXPECT_EQ(std::string(Util_GetRegistryString("Language")), longName.substr(0, 99));
}

TEST_F(InstallTest, CountryFolderIsADirectoryMatchedWithoutCase) {
  UseDataWithEditions("countryspecific", {"usa", "JAPAN"});
  // A plain file beside the real folders, closed at the end of this statement, proves that a
  // matching name is not enough.
  std::ofstream(data_ / "countryspecific" / "Europe") << "not a folder";
  EXPECT_TRUE(Config_HasCountryFolder("Usa"));
  EXPECT_TRUE(Config_HasCountryFolder("japan"));
  EXPECT_FALSE(Config_HasCountryFolder("Europe"));
  EXPECT_FALSE(Config_HasCountryFolder("Poland"));
  EXPECT_FALSE(Config_HasCountryFolder(""));
  EXPECT_FALSE(Config_HasCountryFolder(nullptr));
  // This exists as a directory on disk, yet must not pass for a country.
  EXPECT_FALSE(Config_HasCountryFolder(".."));
}

TEST_F(InstallTest, EditionAnswerFollowsTheDataWhenTheSettingHasNoFolder) {
  struct Case {
    const char* settings;  // the [install] section's lines
    std::vector<std::string> editions;
    const char* answer;
  };
  // The data overrides the setting when the setting's own folder is missing and a single other
  // known edition is present: Nordic with just poland gives POLAND, but JAPAN with Europe and
  // Poland stays JAPAN.
  const Case cases[] = {
      {"", {"Usa"}, "AMERICA"},                          // default EUROPE, only the American data
      {"sku = EUROPE\n", {"USA"}, "AMERICA"},
      {"sku = JAPAN\n", {"Japan", "Europe"}, "JAPAN"},
      {"sku = JAPAN\n", {"Europe", "Poland"}, "JAPAN"},   // two others: the setting stays
      {"sku = JAPAN\n", {}, "JAPAN"},
      {"sku = europe\n", {"Europe"}, "europe"},            // kept exactly as stored
      {"sku = Nordic\n", {"poland"}, "POLAND"},
      {"sku = Nordic\n", {"Scandinavia"}, "Nordic"},
  };
  // One capture spans all rows because the message comes once per process. The first row triggers
  // it, so the text names EUROPE, and the later Nordic to POLAND switch must add nothing.
  testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    UseSettings(std::string("[install]\n") + c.settings);
    UseDataWithEditions("CountrySpecific", c.editions);
    EXPECT_STREQ(Config_GetRegistryValue("Sku_Type"), c.answer) << c.settings;
    EXPECT_STREQ(Config_GetRegistryValue("sku_type"), c.answer) << c.settings;
  }
  const std::string log = testing::internal::GetCapturedStderr();
  const std::string message = "install: no CountrySpecific folder for sku EUROPE; the data is the AMERICA edition";
  // Logged once per run, however often the edition is asked.
  const size_t first = log.find(message);
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find("install: ", first + 1), std::string::npos) << log;
}

TEST_F(InstallTest, EditionAnswerBeforeTheDataFolderIsKnown) {
  UseSettings("[install]\nsku = japan\n");
  Host_SetDataDir(nullptr);
  EXPECT_STREQ(Config_GetRegistryValue("Sku_Type"), "japan");
}

TEST_F(InstallTest, LoadInstallPathsBuildsEveryFolder) {
  // Before loading, the two root paths are null pointers, whereas a folder getter already returns
  // an empty string.
  EXPECT_EQ(Config_GetHdPath(), nullptr);
  EXPECT_EQ(Config_GetCdPath(), nullptr);
  EXPECT_STREQ(Config_GetTracksDir(), "");

  ASSERT_TRUE(Config_LoadInstallPaths());
  EXPECT_STREQ(Config_GetHdPath(), ".");
  EXPECT_STREQ(Config_GetCdPath(), ".");
  struct Getter {
    const char* (*get)();
    const char* path;
  };
  const Getter getters[] = {
      {Config_GetTracksDir, ".\\Game\\Tracks"},      {Config_GetCarsDir, ".\\Game\\Cars"},
      {Config_GetSoundsDir, ".\\sounds"},            {Config_GetMusicDir, ".\\sounds\\music"},
      {Config_GetVideosDir, ".\\FrontEnd\\Videos"},  {Config_GetFrontEndDir, ".\\FrontEnd"},
      {Config_GetCountryDir, ".\\CountrySpecific"},  {Config_GetMediaCountryDir, ".\\CountrySpecific"},
      {Config_GetSetupRepDir, ".\\SetupRep"},        {Config_GetBigFilesDir, ".\\Game\\BigFiles"},
      {Config_GetTexturesDir, ".\\Textures"},        {Config_GetFontsDir, ".\\Fonts"},
  };
  for (const Getter& g : getters) EXPECT_STREQ(g.get(), g.path);

  Config_SetHdPath("C:\\Games");
  EXPECT_STREQ(Config_GetHdPath(), "C:\\Games");
  // An overlong path is cut, not refused: of 400 characters the first 259 remain.
  const std::string tooLong(400, 'p');
  Config_SetCdPath(tooLong.c_str());
  EXPECT_EQ(std::string(Config_GetCdPath()), tooLong.substr(0, 259));
}

}  // namespace
