// The record screens over small fixture tables: what each row shows and where, the
// difficulty stepping, the arcade screens' locked second series, the stage screens' row
// count, and the profile screens' missing records and grouped best-time codes.
#include <SDL3/SDL_scancode.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/records.h"
#include "core/session.h"
#include "frontend/frontend.h"
#include "page_fixture.h"
#include "ui/ui.h"

namespace {

constexpr int kRight = SDL_SCANCODE_RIGHT, kDown = SDL_SCANCODE_DOWN, kReturn = SDL_SCANCODE_RETURN;

struct Drawn {
  int font;
  std::string text;
  int x, y;
};
std::vector<Drawn> gsDrawn;

class RecordScreens : public pagetest::PageTest {
 protected:
  void TearDown() override {
    FrontEnd_SetDrawObserver(nullptr);
    PageTest::TearDown();
  }
  // One frame's texts.
  static std::vector<Drawn> Frame() {
    gsDrawn.clear();
    static const FrontEndDrawObserver observer = {
        [](int font, const char* text, int x, int y, uint32_t, int) { gsDrawn.push_back({font, text, x, y}); },
        nullptr};
    FrontEnd_SetDrawObserver(&observer);
    FrontEnd_Display();
    FrontEnd_SetDrawObserver(nullptr);
    return gsDrawn;
  }
  // The text drawn at 640 by 480 authoring point (x, y), or "" when none.
  static std::string At(const std::vector<Drawn>& frame, int x, int y, int font = -1) {
    int w = 640, h = 480;
    UiScale_GetScreenSize(&w, &h);
    for (const Drawn& d : frame)
      if (d.x == w * x / 640 && d.y == h * y / 480 && (font < 0 || d.font == font)) return d.text;
    return "";
  }
  static void Name(char to[4], const char* name) { std::memcpy(to, name, 4); }
};

TEST_F(RecordScreens, ChampionshipTableAndTheDifficultyStep) {
  Open("ChampionshipRecordsMenu", "", [] {
    RecordChampEntry& e = GameInfo_GetRecordTable()->championship[1][0];
    Name(e.name, "ABC");
    e.word = 3u | 1u << 6 | 45u << 7 | 2u << 14;  // car 3, automatic, 45, third place counted from 0
  });
  EXPECT_EQ(gnRecordsDifficulty, 0);
  Keys({kReturn});
  EXPECT_EQ(gnRecordsDifficulty, 1);
  const auto frame = Frame();
  EXPECT_EQ(At(frame, 320, 100, 2), Text_Get(360));
  EXPECT_EQ(At(frame, 100, 219), "01");
  EXPECT_EQ(At(frame, 150, 219), "ABC");
  EXPECT_EQ(At(frame, 290, 219), Text_GetCarName(3));
  EXPECT_EQ(At(frame, 430, 219), "AT");
  EXPECT_EQ(At(frame, 485, 219), "03");
  EXPECT_EQ(At(frame, 540, 219), "45");
  EXPECT_EQ(At(frame, 100, 319), "05");
  Keys({kReturn, kReturn});
  EXPECT_EQ(gnRecordsDifficulty, 0);  // three confirms come round
}

TEST_F(RecordScreens, RallyRowsShowCountAndTime) {
  Open("RallyRecordsMenu", "", [] {
    RecordTimedEntry& e = GameInfo_GetRecordTable()->rally[1][0][1];
    Name(e.name, "XYZ");
    e.word = 5u | 4u << 7;  // car 5, manual, count 4 + 1
    e.time = 2 * 6000 + 3 * 100 + 7;
  });
  Keys({kRight});  // the second rally
  const auto frame = Frame();
  EXPECT_EQ(At(frame, 140, 244), "XYZ");
  EXPECT_EQ(At(frame, 395, 244), "MT");
  EXPECT_EQ(At(frame, 445, 244), "05");
  EXPECT_EQ(At(frame, 520, 244), "02:03.07");
}

TEST_F(RecordScreens, OddRalliesShowElevenStages) {
  Open("StageRecordsMenu");
  for (const int rally : {0, 1, 2}) {
    SCOPED_TRACE(rally);
    const auto frame = Frame();
    EXPECT_EQ(At(frame, 100, 109 + 25 * 9), "10");
    EXPECT_EQ(At(frame, 100, 109 + 25 * 10), rally % 2 ? "11" : "");
    Keys({kRight});
  }
}

TEST_F(RecordScreens, ArcadeSecondSeriesOpensAboveTheFirstDifficulty) {
  Open("ArcadeRecordsMenu");
  Keys({kRight});
  EXPECT_EQ(page_->cursor, 0);
  Keys({kReturn, kRight});
  EXPECT_EQ(gnRecordsDifficulty, 1);
  EXPECT_EQ(page_->cursor, 1);
  Keys({kReturn, kReturn});  // back to the first difficulty: the cursor returns to the first series
  EXPECT_EQ(page_->cursor, 0);
}

TEST_F(RecordScreens, ProfileStagesShowMissingRecordsAndGroupedCodes) {
  Open("ProfileRecordsMenu", "", [] {
    PlayerSlot_AssignProfile(0, -1);
    Profile_ResetForSlot(0);
    PlayerProfile* p = PlayerSlot_GetProfile(0);
    ASSERT_NE(p, nullptr);
    std::memset(&p->records, 0, sizeof p->records);
    p->records.stage[0][1] = {0x80u | 7u, 4561};        // car 7, manual
    p->records.stage[0][2] = {0x80u | 1u << 6, 96000};  // too long for a code
    p->records.stage[0][3] = {7u, 4567};                // not a record: bit 7 clear
  });
  Keys({kDown, kDown, kReturn});
  Step();
  ASSERT_EQ(Shown(), "ProfileStageRecordsMenu");
  const auto frame = Frame();
  EXPECT_EQ(At(frame, 230, 134), Text_GetCarName(7));
  EXPECT_EQ(At(frame, 415, 134), "00:45.61");
  const std::string code = At(frame, 520, 134, 0);
  // Worked by hand from the packing (car 7, stage 2 of the first rally, 45.61 s) and the
  // generator's tables: 15 digits in groups of 4, 4, 4 and 3.
  EXPECT_EQ(code, "4777 0098 1411 848");
  EXPECT_EQ(At(frame, 355, 159), "AT");
  EXPECT_EQ(At(frame, 520, 159, 0), "");
  EXPECT_EQ(At(frame, 320, 184), Text_Get(369));
  EXPECT_EQ(At(frame, 230, 184), "");
}

}  // namespace
