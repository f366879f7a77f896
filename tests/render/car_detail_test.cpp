// Car detail letters from the car-detail setting, the texture-detail option, the
// full-detail cheat and the device's largest texture.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/gameinfo.h"
#include "gfx/device/device_internal.h"
#include "host/settings.h"
#include "render/render.h"

namespace {

// Checks which letters Car_SetDetailLetters puts in the global table, and the yes-or-no choice of
// Car_UseHighDetail. The letter table and the device caps are globals, so the fixture saves them
// before changing anything and puts them back afterwards. A test sets its inputs through Set and
// SetDevice, makes the call, then compares the whole table as one string from Letters.
class CarDetailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memcpy(saved_, gaCarDetailLetters, sizeof saved_);
    caps_ = gsDeviceCaps;
    GameInfo_Reset();
    Config_Clear();
    SetDevice(2048);
  }
  void TearDown() override {
    std::memcpy(gaCarDetailLetters, saved_, sizeof saved_);
    gsDeviceCaps = caps_;
    GameInfo_Reset();
    Config_Clear();
  }
  static void SetDevice(int32_t largest) {
    gsDeviceCaps.minTextureWidth = gsDeviceCaps.minTextureHeight = 1;
    gsDeviceCaps.maxTextureWidth = gsDeviceCaps.maxTextureHeight = largest;
  }
  static void Set(int cheat16, const char* carDetail, int textureDetail) {
    Config_Clear();
    if (carDetail) {
      const std::string ini = std::string("[video]\ncar_detail = ") + carDetail + "\n";
      Config_ParseText(ini.c_str(), ini.size());
    }
    // The cheat can only be toggled, so its present state is compared first; a blind toggle would
    // undo a cheat left on by the case before.
    if (GameInfo_IsCheatOn(16) != cheat16) GameInfo_ToggleCheat(16);
    GameInfo_SetTextureDetail(textureDetail);
  }
  static std::string Letters() {
    std::string s;
    // Zero bytes become '0' so that unwritten entries show up in the compared string.
    for (char c : gaCarDetailLetters) s += c ? c : '0';
    return s;
  }
  char saved_[kCarDetailLetterCount];
  DeviceCaps caps_;
};

TEST_F(CarDetailTest, HighDetailAsksTheCheatTheSettingAndTheTextureDetail) {
  // The cheat wins even over setting "0" at texture detail 2. Without it, setting "1" gives high
  // detail at 0 and 1 but not at 2, and an unset setting acts like "1" at 1.
  struct Case {
    int cheat16;
    const char* carDetail;
    int textureDetail;
    int expected;
  } const cases[] = {
      {1, "0", 2, 1}, {0, "0", 0, 0}, {0, "1", 2, 0}, {0, "1", 0, 1}, {0, "1", 1, 1}, {0, nullptr, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cheat16) + " " + (c.carDetail ? c.carDetail : "unset") + " " +
                 std::to_string(c.textureDetail));
    Set(c.cheat16, c.carDetail, c.textureDetail);
    EXPECT_EQ(Car_UseHighDetail(), c.expected);
  }
}

TEST_F(CarDetailTest, FirstCallFromTheStartingLettersWritesEachColumn) {
  const std::string initial = "CCCCDDDDDCDCDDDDDDDDDD00";
  ASSERT_EQ(Letters(), initial);
  struct Case {
    const char* name;
    int cheat16;
    const char* carDetail;
    int textureDetail;
    int largest;
    const char* letters;
  } const cases[] = {
      {"high detail", 0, "1", 0, 2048, "AAAAAACAAAAAAAAAAAAADDAA"},
      {"texture detail 0", 0, "0", 0, 2048, "AAACACDACCDADDDDDDEFDDAC"},
      {"texture detail 2", 0, "1", 2, 2048, "CCDDDEFDDCDCDDDDDDEFDDDD"},
      {"texture detail 1", 0, "0", 1, 2048, "CCCCDDDDDCDCDDDDDDDDDD00"},
      {"cheat beats the setting", 1, "0", 2, 1024, "AAAAAACAAAAAAAAAAAAADDAA"},
      {"high detail on a 512 device", 1, "1", 0, 512, "AAACACDACCDADDDDDDEFDDAC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memcpy(gaCarDetailLetters, initial.c_str(), kCarDetailLetterCount);
    // The '0' characters just copied stand for real zero bytes, as Letters prints them.
    gaCarDetailLetters[22] = gaCarDetailLetters[23] = 0;
    Set(c.cheat16, c.carDetail, c.textureDetail);
    SetDevice(c.largest);
    Car_SetDetailLetters();
    EXPECT_EQ(Letters(), c.letters);
  }
}

TEST_F(CarDetailTest, UnwrittenEntriesKeepAnEarlierCallsLetters) {
  Set(0, "1", 0);
  Car_SetDetailLetters();  // high detail
  Set(0, "1", 1);
  Car_SetDetailLetters();
  EXPECT_EQ(Letters(), "AAAAAACAAAAAAAAAAAAADDAA") << "texture detail 1 writes nothing";
  // From the starting letters this choice leaves C, D, D, D in entries 9, 10, 15 and 16; here they
  // still hold the A of the high-detail call.
  Set(0, "0", 0);
  Car_SetDetailLetters();
  EXPECT_EQ(Letters(), "AAACACDACAAADDDAADEFDDAC") << "entries 9, 10, 15 and 16 stay";
  Set(0, "1", 2);
  Car_SetDetailLetters();
  EXPECT_EQ(Letters(), "CCDDDEFDDAACDDDDDDEFDDDD") << "entries 9 and 10 stay";
}

}  // namespace
