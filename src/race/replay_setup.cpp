// Which recording each car slot gets for a race: a new one for each local racer,
// computer runs from the stage data, the championship-end run, the demo run and the
// network pose recordings; and the ghost of a time trial.
#include <cstdio>

#include "car/car.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "net/link/net_link.h"
#include "race/imports.h"
#include "race/race.h"
#include "race/race_internal.h"
#include "race/replay_internal.h"
#include "race/route.h"

namespace {

// Fills the replay pool for a race or a demo. Replay_SetUpRace empties the slots, then tries its
// cases in order and stops at the first that fits: network game, championship end, take-turns
// super special stage, and last the ordinary race. There the computer runs load first, so that a
// new recording goes only to a local racer whose slot got none. Replay_SetUpDemo leaves a flag
// behind that Replay_ConsumeDemoStart hands out once.
constexpr const char* kRallyCodes[9] = {"FIN", "GRE", "FRA", "SWE", "AUS", "KEN", "ITA", "UK", "JAP"};
constexpr char kDifficultyLetters[3] = {'n', 'i', 'e'};
constexpr int kLongRun = 7500;   // 15 minutes of steps
constexpr int kShortRun = 6250;  // 12.5 minutes
int gbDemoStart = 0;

void ClearSlots() {
  for (int i = 0; i < kReplayPoolSize; ++i) Replay_SetSlot(i, nullptr);
}

bool TakesCpuRun(int slot) {
  const bool superSpecial = Session_IsSuperSpecialStage() && !GameInfo_IsNetworkGame();
  return (GameInfo_GetGameMode() == 4 && Car_GetController(slot) == kCarNoController) ||
         (superSpecial && PlayerSlot_GetCpuDriver(slot) != 255);
}

}  // namespace

// Returns 1 only when the whole path fitted into out. With rally 0, stage index 0, lane 0 and
// level 0 the name is FIN10n.rpl.
int Replay_CpuRunPath(int slot, char* out, size_t outSize) {
  const int rally = Session_GetRally();
  if (!out || outSize == 0 || rally < 0 || rally > 8) return 0;
  // Car 0 in lane zero gives slot 0 lane 0 and slot 1 lane 1; with car 1 there the two change
  // over.
  const int lane = (Race_GetLaneZeroCar() == 0) == (slot == 0) ? 0 : 1;
  int level = GameInfo_GetGameMode() == 4 ? GameInfo_GetKnockoutCpuLevel() - 1 : GameInfo_GetDifficulty();
  if (level < 0 || level > 2) level = 0;
  const int n = std::snprintf(out, outSize, "%s\\CPU_Runs\\%s%d%d%c.rpl", Stage_GetRallyFolder(), kRallyCodes[rally],
                              Session_GetStage() + 1, lane, kDifficultyLetters[level]);
  return n > 0 && static_cast<size_t>(n) < outSize ? 1 : 0;
}

int Replay_LoadCpuRun(int slot) {
  char path[512];
  ReplayFileHeader* run = Replay_CpuRunPath(slot, path, sizeof path) ? Replay_LoadFile(path) : nullptr;
  // A run that did not load still sets the slot, to null, and the 0 returned lets Replay_SetUpRace
  // record there instead.
  Replay_SetSlot(slot, run);
  return run ? 1 : 0;
}

void Replay_SetUpRace() {
  ClearSlots();
  char path[512];
  if (GameInfo_IsNetworkGame()) {
    Replay_SetSlot(0, Replay_Create(1, kLongRun, 2));
    // Slot 0 is filled in any case, so roster entry i - 1 goes with slot i; in mode 10 slot 0
    // stays the only one.
    for (int i = 1; i < kReplayPoolSize; ++i)
      if (Roster_IsActive(i - 1) && GameInfo_GetGameMode() != 10)
        Replay_SetSlot(i, Replay_Create(1, kLongRun, 2));
    return;
  }
  if (Session_IsChampionshipEnd()) {
    std::snprintf(path, sizeof path, "%s\\CPU_Runs\\champend.rpl", Stage_GetRallyFolder());
    Replay_SetSlot(0, Replay_LoadFile(path));
    return;
  }
  const int racers = Session_GetLocalRacerCount();
  bool cpuRun[2] = {false, false};
  if (!Session_IsTimeTrial()) {
    if (Session_IsSuperSpecialStage() && GameInfo_GetTakeTurns()) {
      Replay_SetSlot(0, Replay_Create(1, kShortRun, 0));
      Replay_LoadCpuRun(1);
      return;
    }
    for (int slot = 0; slot < 2; ++slot)
      if (TakesCpuRun(slot)) cpuRun[slot] = Replay_LoadCpuRun(slot) != 0;
  }
  const bool longRun = racers == 1 && (Session_IsTimeTrial() ||
                                       (GameInfo_GetGameMode() != 4 && !Session_IsSuperSpecialStage()));
  // cpuRun has two entries, so i >= 2 is tested first and keeps the index inside it.
  for (int i = 0; i < racers && i < kReplayPoolSize; ++i)
    if (i >= 2 || !cpuRun[i]) Replay_SetSlot(i, Replay_Create(1, longRun ? kLongRun : kShortRun, 0));
  if (Session_IsTimeTrial() && GameInfo_GetGhostEnabled()) {
    std::snprintf(path, sizeof path, "%s.grp", Stage_GetReplayBase());
    Ghost_Load(path);
  }
}

void Replay_SetUpDemo() {
  ClearSlots();
  if (!Race_IsNotChallenge()) return;
  char path[512];
  std::snprintf(path, sizeof path, "%s%s.rpl", Stage_GetDemoBase(), GameInfo_GetLowDetail() ? "L" : "H");
  ReplayFileHeader* run = Replay_LoadFile(path);
  RaceTrace_Line("demo run %s %s", path, run ? "loaded" : "missing");
  Replay_SetSlot(0, run);
  gbDemoStart = 1;
}

// Reading clears the flag: a second call returns 0 until Replay_SetUpDemo raises it again.
int Replay_ConsumeDemoStart() {
  const int was = gbDemoStart;
  gbDemoStart = 0;
  return was;
}
