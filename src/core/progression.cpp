// Championship and rally progression.
#include "core/progression.h"

#include "core/sequence.h"
#include "core/gameinfo.h"
#include "core/session.h"

namespace {
// Works out which stage or rally follows the current one and where a rally begins and ends.
// Network games walk the stage enable bytes, while modes 0 and 1 advance by a count taken from
// difficulty and rally parity. Position is kept in the session, so advancing changes it for later
// queries.
bool IsOddRally(int rally) { return (rally & 1) != 0; }
}  // namespace

// Bit 1 marks stages opened only by cheat 13.
bool Session_IsStageEnabled(int stage) {
  if (stage < 0 || stage >= kStageEnableCount) return false;
  const uint8_t b = Session_GetStageEnables()[stage];
  // A byte of 1 is open, 3 needs cheat 13, and 5 is closed.
  return (b & 1) && !(b & 4) && (!(b & 2) || GameInfo_IsCheatOn(13));
}

int Session_GetRallyStageCount(int rally, int difficulty) {
  const int base = difficulty == 0 ? 4 : difficulty == 1 ? 8 : 10;
  return base + (IsOddRally(rally) ? 1 : 0);
}

int Session_GetLastStageIndex(int rally, int difficulty) {
  if (GameInfo_IsNetworkGame()) {
    const int end = IsOddRally(rally) ? 11 : 10;
    int last = 0;
    for (int s = 0; s < end; ++s)
      if (Session_IsStageEnabled(s)) last = s;
    return last;
  }
  if (IsOddRally(rally)) return 10;
  switch (difficulty) {
    case 0: return 3;
    case 1: return 7;
    case 2: return 9;
    default: return 0;
  }
}

bool Session_AdvanceStage(bool humanOnPodium) {
  const int rally = Session_GetRally();
  int stage = Session_GetStage();
  if (GameInfo_IsNetworkGame()) {
    const int end = IsOddRally(rally) ? 11 : 10;
    while (++stage < end) {
      if (Session_IsStageEnabled(stage)) {
        Session_SetStage(stage);
        return true;
      }
    }
    // Stores the position past the last stage, so another call finds nothing further.
    Session_SetStage(end);
    return false;
  }
  const int mode = GameInfo_GetGameMode();
  if (mode != 0 && mode != 1) return false;
  const int count = Session_GetRallyStageCount(rally, GameInfo_GetDifficulty());
  ++stage;
  // An even rally at difficulty 0 has count 4 and ends when stage 3 becomes 4. An odd one has
  // count 5, so 4 turns into 10, and the next step to 11 ends it.
  if (stage <= 10 && stage != count) {
    if (IsOddRally(rally) && stage == count - 1) stage = 10;  // the super-special closes odd rallies
    Session_SetStage(stage);
    return true;
  }
  // Mode 1 stops after one rally; only mode 0 continues to the next.
  if (mode == 1) return false;
  Session_SetRally(rally + 1);
  if (rally >= 8) return false;
  if (rally + 1 == 8) {
    // The closing run of the championship, only for a human on the podium.
    Session_SetStage(stage);
    return humanOnPodium;
  }
  Session_SetStage(0);
  return true;
}

bool Session_IsFirstEnabledStage() {
  const int stage = Session_GetStage();
  for (int s = 0; s <= 10; ++s)
    if (Session_IsStageEnabled(s)) return stage == s;
  return stage == 11;
}

void Session_GoToFirstEnabledStage() {
  for (int s = 0; s <= 10; ++s)
    if (Session_IsStageEnabled(s)) return Session_SetStage(s);
}

bool Session_IsLastEnabledStage() {
  const int stage = Session_GetStage();
  if (stage == 10 || stage == 11) return true;
  for (int s = stage + 1; s <= 10; ++s)
    if (Session_IsStageEnabled(s)) return false;
  return true;
}

