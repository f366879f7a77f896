// The per-player set-up loop (profile, car, gearbox) and the knockout set-up, scripted by
// keys on the sample folder with the null back end and a clock the test moves.
#include <SDL3/SDL_scancode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup_fixture.h"
#include "car/car.h"
#include "core/gameinfo.h"
#include "core/knockout.h"
#include "core/profile.h"
#include "core/session.h"
#include "frontend/frontend.h"
#include "frontend/imports.h"
#include "frontend/player_setup.h"
#include "frontend/setup_internal.h"
#include "host/clock.h"
#include "input/input.h"
#include "top/boot.h"
#include "ui/ui.h"

namespace {

using namespace setuptest;

// ---- Car list, ratings and liveries ----

TEST_F(PlayerSetupTest, CarListComesFromTheProfilesUnlocks) {
  EnterFrontEnd(0);
  // The slot must hold a profile before its pointer is taken. The assert below ends the test on a
  // null pointer, since every case writes through it.
  PlayerSlot_AssignProfile(0, -1);
  Profile_ResetForSlot(0);
  PlayerProfile* p = PlayerSlot_GetProfile(0);
  ASSERT_NE(p, nullptr);
  struct Case {
    // Bit n of the word opens car n, and the list runs in rising car number: 0xF11 has bits 0, 4
    // and 8 to 11 set, and bits 21 and 3 come out as 3, 21.
    uint32_t unlocks;
    int cheat;  // -1 none
    std::vector<int32_t> cars;
  } cases[] = {
      {0xF11, -1, {0, 4, 8, 9, 10, 11}},  // a new profile's cars
      {1u << 21 | 1u << 3, -1, {3, 21}},
      {0, 2, {15}},  // a cheat opens a car the profile lacks
      // Nothing open: the first car, so the carousel never has an empty list.
      {0, -1, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unlocks);
    p->unlockWord = c.unlocks;
    // The cheat is a toggle, so the same call after the check switches it off again. Without that
    // second call, car 15 would stay open in the case that expects only car 0.
    if (c.cheat >= 0) GameInfo_ToggleCheat(c.cheat);
    // The buffer has room for kFrontEndCarIds numbers. Only the first n entries, n being the
    // returned count, are compared, so the zeroes behind them can't pass for car 0.
    int32_t cars[kFrontEndCarIds] = {};
    const int n = CarMenu_ListCars(0, cars);
    EXPECT_EQ(std::vector<int32_t>(cars, cars + n), c.cars);
    if (c.cheat >= 0) GameInfo_ToggleCheat(c.cheat);
  }
  // No profile at all reads as nothing open.
  int32_t cars[kFrontEndCarIds] = {};
  EXPECT_EQ(CarMenu_ListCars(5, cars), 1);
}

TEST_F(PlayerSetupTest, CarMenuWithNoOpenCarShowsOneCar) {
  EnterFrontEnd(0);
  GameInfo_SetPlayerCount(1);
  PlayerSlot_AssignProfile(0, -1);
  Profile_ResetForSlot(0);
  // Cleared after the reset, because the reset itself opens a new profile's cars. The pages built
  // from here on then meet an empty unlock word.
  PlayerSlot_GetProfile(0)->unlockWord = 0;
  PlayerSetup_SetPlayersLeft(0);
  Open("CarSelectMenu");
  EXPECT_EQ(Current()->itemCount, 1);
  EXPECT_EQ(CarMenu_GetCarousel()->count, 1);
  // Moves both ways must leave a one-item carousel on index 0, and the steps that follow let it
  // slide and draw in that state.
  for (int key : {SDL_SCANCODE_RIGHT, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT}) Key(key);
  for (int i = 0; i < 10; ++i) Step();  // the carousel slides and draws with one item
  EXPECT_EQ(Current()->cursor, 0);
  Key(SDL_SCANCODE_RETURN);
  EXPECT_EQ(Shown(), "TransmissionMenu");
  EXPECT_EQ(PlayerSlot_GetCar(0), 0);
}

TEST_F(PlayerSetupTest, RatingsAndLiveryCellsByCar) {
  struct Case {
    int car;
    CarRating rating;
    // A cell is sheet, x, y, width, height. Small cells lie 144 apart across and 62 down, large
    // ones 230 and 100, so car 6 in column 1, row 3 is at 144, 186 small and at 230, 300 large.
    // Column and row are the same in both sizes.
    LiveryCell small, large;
  } cases[] = {
      {0, {8, 10, 387}, {1, 0, 0, 112, 62}, {1, 0, 0, 180, 100}},
      {6, {8, 11, 387}, {1, 144, 186, 112, 62}, {1, 230, 300, 180, 100}},
      {9, {8, 10, 387}, {0, 0, 186, 112, 62}, {0, 0, 300, 180, 100}},
      {17, {9, 8, 387}, {2, 0, 62, 112, 62}, {2, 0, 100, 180, 100}},
      {16, {5, 4, 388}, {2, 0, 124, 112, 62}, {2, 0, 200, 180, 100}},
      {20, {8, 9, 387}, {0, 144, 0, 112, 62}, {0, 230, 0, 180, 100}},
      {21, {5, 4, 389}, {2, 144, 62, 112, 62}, {2, 230, 100, 180, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.car);
    // Ratings are looked up by the car's class and livery cells by the car number, so the two
    // calls take different keys.
    const CarRating* r = CarMenu_GetRating(Car_GetClass(c.car));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->first, c.rating.first);
    EXPECT_EQ(r->second, c.rating.second);
    EXPECT_EQ(r->caption, c.rating.caption);
    for (const bool large : {false, true}) {
      LiveryCell cell{};
      ASSERT_TRUE(CarMenu_GetLiveryCell(c.car, large, &cell));
      const LiveryCell& want = large ? c.large : c.small;
      EXPECT_EQ(cell.sheet, want.sheet);
      EXPECT_EQ(cell.x, want.x);
      EXPECT_EQ(cell.y, want.y);
      EXPECT_EQ(cell.width, want.width);
      EXPECT_EQ(cell.height, want.height);
    }
  }
  LiveryCell cell{};
  // Car numbers just outside the range, 22 above and -1 below, are refused by the return value. A
  // class without a rating gives a null pointer instead, so callers have to test for it.
  EXPECT_FALSE(CarMenu_GetLiveryCell(22, false, &cell));
  EXPECT_FALSE(CarMenu_GetLiveryCell(-1, false, &cell));
  EXPECT_EQ(CarMenu_GetRating(14), nullptr);
}

struct Drawn {
  std::vector<uint32_t> rectColours;
  std::vector<std::string> texts;
};
// The observer functions are free functions with no object of their own, so what they see is
// gathered here. A test has to empty it before drawing, or it would also count earlier calls.
Drawn gsDrawn;
void SeeText(int, const char* text, int, int, uint32_t, int) { gsDrawn.texts.emplace_back(text); }
void SeeRect(int, int, int, int, uint32_t colour, int) { gsDrawn.rectColours.push_back(colour); }

TEST_F(PlayerSetupTest, RatingBarFillsItsFirstBoxes) {
  EnterFrontEnd(0);
  const FrontEndDrawObserver observer{SeeText, SeeRect};
  // The front end is given the address of a local object, so the observer must be taken off again
  // before this test returns. That is why the check in between is an EXPECT, which doesn't leave
  // early.
  FrontEnd_SetDrawObserver(&observer);
  gsDrawn = Drawn{};
  // Eleven boxes 10 units apart from 500, the last 8 wide: the bar ends at 608.
  EXPECT_EQ(FrontEnd_DrawRatingBar(500, 268, 11, 8, "grip"), 608);
  FrontEnd_SetDrawObserver(nullptr);
  ASSERT_EQ(gsDrawn.rectColours.size(), 11u);
  // Eight of eleven: boxes 0 to 7 take menu colour 0 and boxes 8 to 10 take colour 1. The size
  // assert above keeps the index within the list.
  for (size_t i = 0; i < 11; ++i) EXPECT_EQ(gsDrawn.rectColours[i], gaMenuColours[i < 8 ? 0 : 1]) << i;
  EXPECT_EQ(gsDrawn.texts, std::vector<std::string>{"grip"});
}

// ---- The loop ----

TEST_F(PlayerSetupTest, ChampionshipForTwoInTurnsGoesStraightToTheStart) {
  EnterFrontEnd(0);
  ChoosePlayers("ChampionshipPlayersMenu", 2, 1);
  ASSERT_EQ(Shown(), "PlayerSetupMenu");
  Menu* setup = Current();
  EXPECT_EQ(setup->items[setup->cursor].itemId, 2) << "no stored profile: on the no-profile item";
  for (int16_t id = 3; id <= 6; ++id) EXPECT_EQ(Menu_FindItem(setup, id)->flags & kMenuItemReachable, 0) << id;
  // The arguments are the driver code, the steps to the right along the car list, and the gearbox,
  // 0 manual or 1 automatic.
  SetUpPlayer("ann", 1, 0);
  ASSERT_EQ(Shown(), "PlayerSetupMenu") << "the second player's turn";
  // This number counts players from 1, while slots and controllers count from 0, so the second
  // player is number 2 in slot 1.
  EXPECT_EQ(gnSetupPlayerNumber, 2);
  EXPECT_EQ(Game_GetMenuPlayer(), 0) << "taking turns shares the first controller";
  SetUpPlayer("bob", 3, 1);
  EXPECT_EQ(Shown(), "StartRaceMenu");
  // The start is counted only after a further step with the start page shown.
  Step();
  EXPECT_EQ(gnStarts, 1);
  // A new profile opens cars 0, 4, 8-11: one and three steps along are cars 4 and 9.
  EXPECT_EQ(PlayerSlot_GetCar(0), 4);
  EXPECT_EQ(PlayerSlot_GetCar(1), 9);
  EXPECT_STREQ(PlayerSlot_GetName(0), "ann");
  EXPECT_STREQ(PlayerSlot_GetName(1), "bob");
  // The gearbox lives in bit 5 of the car word and nowhere else.
  EXPECT_EQ(PlayerSlot_GetProfile(0)->carWord >> 5 & 1, 0u);
  EXPECT_EQ(PlayerSlot_GetProfile(1)->carWord >> 5 & 1, 1u);
  // The two players chose different gearboxes, so equal option bytes show that the choice didn't
  // leak into that byte.
  EXPECT_EQ(PlayerSlot_GetProfile(0)->optionByte, PlayerSlot_GetProfile(1)->optionByte);
  EXPECT_EQ(gnTemporaryPlayers, 2);
  EXPECT_EQ(PlayerSlot_IsTemporary(0), 1);
}

TEST_F(PlayerSetupTest, SecondPlayerOnSplitScreenUsesTheSecondController) {
  EnterFrontEnd(0);
  ChoosePlayers("ChampionshipPlayersMenu", 2, 0);
  EXPECT_EQ(GameInfo_GetTakeTurns(), 0);
  SetUpPlayer("ann", 2, 0);
  ASSERT_EQ(Shown(), "PlayerSetupMenu");
  EXPECT_EQ(Game_GetMenuPlayer(), 1) << "the second player's own controller";
  // Backing out shows the first player's gearbox with that player's car behind.
  Key(SDL_SCANCODE_ESCAPE);
  ASSERT_EQ(Shown(), "TransmissionMenu");
  EXPECT_EQ(Game_GetMenuPlayer(), 0);
  int count = 0;
  // The list and the cursor must both belong to the first player again. The assert keeps the
  // cursor inside the list before it is used as an index.
  const int32_t* cars = CarMenu_GetCars(&count);
  const Menu* carMenu = Named("CarSelectMenu");
  ASSERT_GT(count, carMenu->cursor);
  EXPECT_EQ(cars[carMenu->cursor], 8) << "cars 0, 4, 8: two steps along";
  Key(SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(Shown(), "CarSelectMenu");
  Key(SDL_SCANCODE_ESCAPE);
  ASSERT_EQ(Shown(), "PlayerSetupMenu");
  // This reads 2 on the first player's turn, whereas gnSetupPlayerNumber reads 2 on the second
  // player's, so the two can't stand in for each other.
  EXPECT_EQ(gnSetupPlayer, 2) << "the first player's profile step is undone";
  EXPECT_EQ(gnTemporaryPlayers, 0);
  // Backing out takes the profile off the slot as well as lowering the temporary count, so going
  // forward again starts from an empty slot.
  EXPECT_EQ(PlayerSlot_GetProfile(0), nullptr);
  Key(SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(Shown(), "ChampionshipTurnsMenu") << "where the loop began";

  // Forward again: every screen of the second player reads the second controller.
  Key(SDL_SCANCODE_RETURN);
  SetUpPlayer("ann", 0, 0);
  ASSERT_EQ(Shown(), "PlayerSetupMenu");
  // The second player is led through by hand here, not by SetUpPlayer, so that the controller can
  // be checked on each screen.
  Menu_SelectItemById(Current(), 2);
  Key(SDL_SCANCODE_RETURN);
  ASSERT_EQ(Shown(), "DriverCodeMenu");
  EXPECT_EQ(Game_GetMenuPlayer(), 1);
  TypeCode("bob");
  ASSERT_EQ(Shown(), "CarSelectMenu");
  EXPECT_EQ(Game_GetMenuPlayer(), 1);
  Key(SDL_SCANCODE_RETURN);
  ASSERT_EQ(Shown(), "TransmissionMenu");
  EXPECT_EQ(Game_GetMenuPlayer(), 1);
  Key(SDL_SCANCODE_RETURN);
  EXPECT_EQ(Shown(), "StartRaceMenu");
  EXPECT_EQ(Game_GetMenuPlayer(), 0) << "back to the first controller";
}

TEST_F(PlayerSetupTest, RallyRoadsChooseTheRallyAfterTheLastGearbox) {
  EnterFrontEnd(1);
  ChoosePlayers("RallyPlayersMenu", 1, 0);
  ASSERT_EQ(Shown(), "PlayerSetupMenu");
  SetUpPlayer("cat", 0, 1);
  // With one player the loop ends at the first gearbox, and the rally page comes between it and
  // the start.
  ASSERT_EQ(Shown(), "RallySelectMenu");
  Key(SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(Shown(), "TransmissionMenu") << "the way back is the gearbox";
  // Confirming the gearbox a second time leads on to the rally page again and doesn't begin
  // another player's turn.
  Key(SDL_SCANCODE_RETURN);
  ASSERT_EQ(Shown(), "RallySelectMenu");
  Key(SDL_SCANCODE_RETURN);
  EXPECT_EQ(Shown(), "StartRaceMenu");
  EXPECT_EQ(Session_GetStage(), 0) << "a rally starts at its first stage";
  EXPECT_EQ(GameInfo_GetGameMode(), 1);
}

// ---- Knockout ----

TEST_F(PlayerSetupTest, KnockoutEntrantsTypeCodesAndGearboxes) {
  EnterFrontEnd(4);
  GameInfo_SetKnockoutCpuLevel(2);
  Bracket_SetSizeCode(1);
  ChoosePlayers("KnockoutPlayersMenu", 2, 0);
  // Knockout entrants go straight to the code page and from there to the gearbox, with no profile
  // or car page between.
  TypeCode("ann");
  ASSERT_EQ(Shown(), "TransmissionMenu");
  Current()->items[0].optionIndex = 0;
  Key(SDL_SCANCODE_RETURN);
  TypeCode("bo");
  ASSERT_EQ(Shown(), "TransmissionMenu");
  // Backing out of the second gearbox and code goes to the first entrant's gearbox.
  Key(SDL_SCANCODE_ESCAPE);
  ASSERT_EQ(Shown(), "DriverCodeMenu");
  Key(SDL_SCANCODE_ESCAPE);
  ASSERT_EQ(Shown(), "TransmissionMenu");
  EXPECT_EQ(Current()->items[0].optionIndex, 0) << "the first entrant's manual gearbox";
  Key(SDL_SCANCODE_RETURN);
  // The second entrant's code is typed again, as that page was left by backing out.
  TypeCode("bo");
  Key(SDL_SCANCODE_RETURN);  // automatic, as the reset left it
  ASSERT_EQ(Shown(), "KnockoutSetupMenu");
  EXPECT_STREQ(FrontEnd_GetKnockoutEntrant(0)->name, "ann");
  EXPECT_STREQ(FrontEnd_GetKnockoutEntrant(1)->name, "bo");
  // Bit 0 is automatic and bit 1 is chosen, so 2 is a chosen manual gearbox and 3 a chosen
  // automatic. Entrant 2 has no player behind it, and only its gearbox bit is checked.
  EXPECT_EQ(FrontEnd_GetKnockoutEntrant(0)->flags & 3, 2) << "chosen, manual";
  EXPECT_EQ(FrontEnd_GetKnockoutEntrant(1)->flags & 3, 3) << "chosen, automatic";
  EXPECT_EQ(FrontEnd_GetKnockoutEntrant(2)->flags & 1, 1) << "automatic, as the reset left it";
  EXPECT_EQ(FrontEnd_GetKnockoutEntrant(2)->optionBits, 0x3c);
  EXPECT_EQ(Current()->cursor, 3) << "on the start";
  Key(SDL_SCANCODE_RETURN);
  EXPECT_EQ(Shown(), "StartRaceMenu");
  EXPECT_EQ(Bracket_GetSizeCode(), 1) << "two players, level 2: one round of two";
}

TEST_F(PlayerSetupTest, KnockoutSetupRowsFollowThePlayersAndTheLevel) {
  EnterFrontEnd(4);
  struct Case {
    // With one player the driver levels run from 1 to 3, so difficulty 1 becomes level 2 at index
    // 1. With more players level 0 is offered too, and the index equals the level.
    int players, storedLevel, difficulty;
    // Each set bit is a challenge won and adds a course to the first: 0b101 gives three, 0b11111
    // gives six.
    uint32_t masks;
    bool cheat;
    // The rounds stop at 4 and begin at the fewest that hold all the players: one player has 1 to
    // 4, four have 2 to 4, eight have 3 and 4.
    int cpuCount, cpuIndex, roundsCount, roundsIndex;
    bool roundsSelectable;
    int courseCount;
  } cases[] = {
      // One player never races humans only: level 0 becomes difficulty + 1.
      {1, 0, 1, 0, false, 3, 1, 4, 0, true, 1},
      // Four humans only: two rounds fixed, dimmed.
      {4, 0, 0, 0b101, false, 4, 0, 3, 0, false, 3},
      {8, 3, 0, 0b11111, false, 4, 3, 2, 0, true, 6},
      {8, 1, 0, 0, true, 4, 1, 2, 0, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.players);
    GameInfo_SetPlayerCount(c.players);
    GameInfo_SetKnockoutCpuLevel(c.storedLevel);
    GameInfo_SetDifficulty(c.difficulty);
    GameInfo_GetChampProgress()[1] = c.masks;
    if (c.cheat) GameInfo_ToggleCheat(13);
    // One round is too few for four or eight players, so index 0 in those cases is the page's
    // raised minimum, 2 or 3 rounds.
    Bracket_SetSizeCode(1);
    Bracket_SetCourse(8);
    Open("KnockoutSetupMenu");
    const Menu* m = Current();
    EXPECT_EQ(m->items[0].optionCount, c.cpuCount);
    EXPECT_EQ(m->items[0].optionIndex, c.cpuIndex);
    EXPECT_EQ(m->items[1].optionCount, c.roundsCount);
    EXPECT_EQ(m->items[1].optionIndex, c.roundsIndex);
    EXPECT_EQ((m->items[1].flags & kMenuItemSelectable) != 0, c.roundsSelectable);
    EXPECT_EQ(m->items[2].optionCount, c.courseCount) << "1 + the challenges won, or 5 by cheat";
    if (c.cheat) GameInfo_ToggleCheat(13);
    // The page is left between cases so that the next Open enters it afresh and sets its rows from
    // the new values.
    Menu_GoTo(Named("MainMenu"));
    Step();
    Step();
  }
}

TEST_F(PlayerSetupTest, KnockoutLevelTurnsTheRoundsOnAndStartKeepsThem) {
  EnterFrontEnd(4);
  GameInfo_SetPlayerCount(4);
  GameInfo_SetKnockoutCpuLevel(0);
  GameInfo_GetChampProgress()[1] = 0b1;
  Open("KnockoutSetupMenu");
  Menu* m = Current();
  // Size code n stands for n rounds and 2 to the power n entrants: code 2 is four entrants, code 4
  // sixteen.
  EXPECT_EQ(Bracket_GetSizeCode(), 2) << "four humans: a bracket of four";
  ASSERT_EQ(m->cursor, 3) << "on the start";
  Key(SDL_SCANCODE_UP);
  ASSERT_EQ(m->cursor, 2);
  Key(SDL_SCANCODE_RIGHT);  // the first course with a super-special stage
  Key(SDL_SCANCODE_RIGHT);  // stops at the end
  EXPECT_EQ(m->items[2].optionIndex, 1);
  Key(SDL_SCANCODE_UP);
  ASSERT_EQ(m->cursor, 0) << "the dimmed rounds row is passed over";
  // On this row the confirm key moves the value from 0 to 1. Once computer drivers can fill
  // places, the rounds row can be chosen.
  Key(SDL_SCANCODE_RETURN);  // confirm steps on: computer drivers of the first level
  EXPECT_EQ(GameInfo_GetKnockoutCpuLevel(), 1);
  EXPECT_NE(m->items[1].flags & kMenuItemSelectable, 0);
  Key(SDL_SCANCODE_DOWN);
  Key(SDL_SCANCODE_RIGHT);
  Key(SDL_SCANCODE_RIGHT);
  Key(SDL_SCANCODE_RIGHT);
  EXPECT_EQ(m->items[1].optionIndex, 2) << "values 2, 3, 4: stops at 4";
  Menu_SetCursor(m, 3);
  Key(SDL_SCANCODE_RETURN);
  EXPECT_EQ(Shown(), "StartRaceMenu");
  EXPECT_EQ(Bracket_GetSizeCode(), 4) << "sixteen entrants";
  EXPECT_EQ(Bracket_GetCourse(), 1);
  // Leaving and opening the page again shows that its rows are read back from the stored bracket,
  // not merely left over on screen.
  Menu_GoTo(Named("MainMenu"));
  Step();
  Step();
  Open("KnockoutSetupMenu");
  EXPECT_EQ(Current()->items[1].optionIndex, 2) << "the rounds it started with";
  EXPECT_EQ(Current()->items[2].optionIndex, 1);
}

TEST_F(PlayerSetupTest, GearboxIsWrittenWhereItIsRead) {
  EnterFrontEnd(0);
  PlayerSlot_AssignProfile(0, -1);
  Profile_ResetForSlot(0);
  PlayerProfile* p = PlayerSlot_GetProfile(0);
  const uint8_t options = p->optionByte;
  // The closing 0 after a 1 shows that the bit is cleared as well as set.
  for (const int g : {0, 1, 0}) {
    PlayerSlot_SetGearbox(0, g);
    EXPECT_EQ(p->carWord >> 5 & 1, static_cast<uint32_t>(g));
    EXPECT_EQ(PlayerSlot_GetGearbox(0), g);
  }
  EXPECT_EQ(p->optionByte, options);
  // The game mode decides where the gearbox is kept, the profile's car word or the entrant's
  // flags, so it must be set before the calls below.
  GameInfo_SetGameMode(4);
  KnockoutEntrants_Reset();
  PlayerSlot_SetGearbox(3, 0);
  EXPECT_EQ(FrontEnd_GetKnockoutEntrant(3)->flags & 3, 2);
  EXPECT_EQ(PlayerSlot_GetGearbox(3), 0);
  EXPECT_EQ(p->carWord >> 5 & 1, 0u) << "the profile is left alone in a knockout";
  PlayerSlot_SetGearbox(9, 1);  // no such entrant: nothing written
}

}  // namespace
