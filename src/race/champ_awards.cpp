// What a finished stage earns each human player: medals, rallies and super-special
// stages opened per difficulty, items and bonus options unlocked.
#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/progression.h"
#include "core/session.h"
#include "race/race.h"

namespace {

// Progress word A: bits 8-11, 12-15, 16-19 count the rallies opened per difficulty;
// word B: a 5-bit mask of opened super-special stages per difficulty.
uint32_t& WordA() { return GameInfo_GetChampProgress()[0]; }
uint32_t& WordB() { return GameInfo_GetChampProgress()[1]; }

// The difficulty must be 0 to 2, giving shifts of 8, 12 and 16. A word of 0x0500 gives a count of
// 5 for difficulty 0.
int RallyCounter(int difficulty) { return static_cast<int>((WordA() >> (8 + 4 * difficulty)) & 0xFu); }
// Replaces just the four bits of one difficulty, so the course fields and one-time flags in the
// same word survive. A value above 15 loses its high bits.
void SetRallyCounter(int difficulty, int value) {
  const int shift = 8 + 4 * difficulty;
  WordA() = (WordA() & ~(0xFu << shift)) | (static_cast<uint32_t>(value) & 0xFu) << shift;
}
// Meant for even rallies: 0, 2, 4, 6 and 8 give positions 0 to 4 inside the level's five bits.
// Rally 4 at level 2 is bit 10 + 2 = 12.
uint32_t MaskBit(int level, int rally) { return 1u << (5 * level + (rally + 1) / 2); }

// A two-bit challenge course field going from 1 (open) to 2 (won).
bool WinCourse(int shift) {
  // Both a closed course (0) and one already won (2) return false, so the caller raises its award
  // flag just once.
  if (((WordA() >> shift) & 3u) != 1u) return false;
  WordA() = (WordA() & ~(3u << shift)) | 2u << shift;
  return true;
}

// Nothing is noted when the slot is temporary or the unlock call returns zero. The record has room
// for one item, so a later unlock in the same stage replaces an earlier one.
void Unlock(int player, int item, PlayerAwards* awards) {
  if (PlayerSlot_IsTemporary(player)) return;
  if (!PlayerSlot_UnlockItem(player, item)) return;
  awards->unlockedItem = static_cast<uint8_t>(item);
  awards->flags[0] |= 0x80;
}

void RallyProgress(int rally, int difficulty, bool championship, PlayerAwards* a) {
  const bool even = (rally & 1) == 0;
  if (difficulty == 0) {
    // The counter moves only when the rally just finished is the newest one opened: with a count
    // of 3, rally 2 raises it to 4, while rally 1 changes nothing. Progress is shared by the
    // players, so the first to qualify gets the flag and the next finds the counter already moved.
    if (championship && rally + 1 == RallyCounter(0) && rally != 7) {
      SetRallyCounter(0, RallyCounter(0) + 1);
      a->flags[0] |= 2;
    }
    if (even && !(WordB() & MaskBit(0, rally))) {
      WordB() |= MaskBit(0, rally);
      a->flags[0] |= 0x10;
    }
  } else if (difficulty == 1) {
    if (championship && rally + 1 == RallyCounter(1) && rally != 7) {
      SetRallyCounter(1, RallyCounter(1) + 1);
      a->flags[0] |= 4;
      // Keeps difficulty 0 from lagging behind: if difficulty 1 rises to 5 while difficulty 0
      // stands at 3, both end at 5.
      if (RallyCounter(0) < RallyCounter(1)) SetRallyCounter(0, RallyCounter(1));
    }
    if (even && !(WordB() & MaskBit(1, rally))) {
      // The test looks at this level's bit alone, but the easier level is opened with it: rally 4
      // sets bits 2 and 7.
      WordB() |= MaskBit(0, rally) | MaskBit(1, rally);
      a->flags[0] |= 0x20;
    }
  } else if (difficulty == 2) {
    if (championship && rally + 1 == RallyCounter(2) && rally != 7) {
      SetRallyCounter(2, RallyCounter(2) + 1);
      a->flags[0] |= 8;
    }
    if (even && !(WordB() & MaskBit(2, rally))) {
      WordB() |= MaskBit(0, rally) | MaskBit(1, rally) | MaskBit(2, rally);
      a->flags[0] |= 0x40;
    }
  }
}

// The difficulty must be 1 or 2, because it indexes the item table after subtracting one; the
// caller checks this. Odd rallies give an item and even ones a bonus option: rally 5 at difficulty
// 2 gives item 19.
void RallyWinUnlocks(int player, int rally, int difficulty, PlayerAwards* a) {
  static const int kItems[2][4] = {{7, 16, 15, 20}, {12, 17, 19, 18}};
  if (rally & 1) {
    Unlock(player, kItems[difficulty - 1][rally / 2], a);
    return;
  }
  if (rally > 6) return;
  // Even rallies up to 6 own a pair of bonuses, one per difficulty: rally 4 gives bonus 4 or 5.
  // The record notes the number plus one.
  const int bonus = rally + (difficulty == 2 ? 1 : 0);
  if (!GameInfo_IsBonusUnlocked(bonus)) {
    GameInfo_SetBonusUnlocked(bonus, 1);
    a->notedBonus = static_cast<uint8_t>(bonus + 1);
    a->flags[1] |= 0x20;
  }
}

void ChallengeAwards(int player, int difficulty, PlayerAwards* a) {
  const int group = Session_GetChallengeGroup();
  const int place = Standings_GetPlayerPlace(player);
  if (place >= 0 && place <= 2) PlayerSlot_AwardChallengeMedal(player, group != 0, place);
  // Medals go to the first three places with whatever car; everything below needs first place and
  // a car index of 11 or less.
  if (place != 0 || PlayerSlot_GetCar(player) > 11) return;
  if (group == 1 || group == 2) {
    if (difficulty == 1) {
      // Each bit is tested before the line that sets it, so the flags report only what is newly
      // opened.
      if (!(WordA() & (1u << 1))) a->flags[1] |= 4;
      if (!(WordA() & (1u << 20))) a->flags[1] |= 8;
      WordA() |= 1u << 1 | 1u << 20;
      Unlock(player, 6, a);
    } else if (difficulty == 2) {
      Unlock(player, 3, a);
      if (!(WordA() & (1u << 21))) a->flags[1] |= 0x10;
      WordA() |= 1u << 21;
    }
  } else if (group == 0) {
    if (difficulty == 1) {
      if (WinCourse(4)) a->flags[1] |= 1;
      Unlock(player, 5, a);
    } else if (difficulty == 2) {
      if (WinCourse(6)) a->flags[1] |= 2;
      Unlock(player, 2, a);
    }
  }
}

}  // namespace

void Champ_UpdateAfterStage() {
  const int mode = GameInfo_GetGameMode();
  const int difficulty = GameInfo_GetDifficulty();
  const int rally = Session_GetRally();
  const int stage = Session_GetStage();
  const bool lastStage = stage + 1 == Session_GetRallyStageCount(rally, difficulty) || stage == 10;
  const int players = GameInfo_GetPlayerCount();
  for (int p = 0; p < players && p < 4; ++p) {
    PlayerAwards* a = Results_GetPlayerAwards(p);
    *a = PlayerAwards{};
    const int driver = Results_GetPlayerDriver(p);
    const int pointsPlace = Standings_GetDriverPointsPlace(driver);
    const int timePlace = Standings_GetDriverTimePlace(driver);

    if (mode == 0 && rally == 7 && stage == 10) {
      if (pointsPlace <= 2) PlayerSlot_AwardChampMedal(p, pointsPlace);
      // Bit 0 marks that this has been reported, so the flag is raised for one player and not
      // again.
      if (pointsPlace == 0 && difficulty == 1 && !(WordA() & 1u)) {
        WordA() |= 1u;
        a->flags[0] |= 1;
      }
      if (pointsPlace == 0 && difficulty == 0) Unlock(p, 21, a);
    }
    if ((mode == 0 || mode == 1) && lastStage) {
      if (timePlace <= 2) PlayerSlot_AwardRallyMedal(p, rally, timePlace);
      // Places 0 to 5 count for progress, but only mode 0 moves the rally counters; mode 1 can
      // still open super-special stages.
      if (timePlace <= 5) RallyProgress(rally, difficulty, mode == 0, a);
      if (timePlace == 0 && (difficulty == 1 || difficulty == 2)) RallyWinUnlocks(p, rally, difficulty, a);
    }
    if (mode == 5 && Session_GetChallengeNumber() == 2) ChallengeAwards(p, difficulty, a);
    if (mode == 6 && Session_GetChallengeGroup() == 2 && PlayerSlot_GetCar(p) <= 11 &&
        RaceClock_GetFinishPlace(p) == 1 && !PlayerSlot_IsTemporary(p)) {
      const PlayerProfile* profile = PlayerSlot_GetProfile(p);
      if (profile && (profile->unlockWord >> 12) & 1u) Unlock(p, Session_GetChallengeNumber() == 0 ? 13 : 14, a);
    }
    // Checked in every mode, after the medal calls above. Being last, item 1 takes the place of an
    // item noted earlier in this pass.
    if (!PlayerSlot_IsTemporary(p) && PlayerSlot_HasAllSilver(p)) Unlock(p, 1, a);
  }
}
