// The cars of a race: how many there are in each kind of game and which car each one is,
// their model, information and texture files from the cars folder, their creation at
// the start places, and the start of the race once they exist.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "car/car.h"
#include "car/car_records.h"
#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "core/knockout.h"
#include "core/session.h"
#include "host/archive.h"
#include "host/gamefile.h"
#include "host/log.h"
#include "host/util.h"
#include "input/input.h"
#include "net/link/net_link.h"
#include "race/ai.h"
#include "race/imports.h"
#include "race/race.h"
#include "race/race_internal.h"
#include "race/replay.h"
#include "race/route.h"
#include "render/render.h"

namespace {

int gnLastKnockoutClass = -1;

bool IsNetwork() { return GameInfo_IsNetworkGame() != 0; }
bool IsArcadeMode(int mode) { return mode == 5 || mode == 6; }
bool TakesTurns() { return Session_GetRaceArrangement() == 4; }
int LocalRacers() { return Session_GetLocalRacerCount(); }
bool GhostOn() {
  const int mode = GameInfo_GetGameMode();
  return (mode == 3 || mode == 7) && GameInfo_GetGhostEnabled();
}
bool IsGhostCar(int car) { return GhostOn() && car == Race_CountCars() - 1; }

int ActiveRosterEntries() {
  int n = 0;
  for (int e = 0; e < kRosterEntries; ++e) n += Roster_IsActive(e) ? 1 : 0;
  return n;
}

// The roster entry behind car i (1 and above) of a network game; -1 when none.
int RosterEntryOfCar(int car) {
  int index = 1;
  for (int e = 0; e < kRosterEntries; ++e) {
    if (!Roster_IsActive(e)) continue;
    if (index == car) return e;
    ++index;
  }
  return -1;
}

int PlayerSlotOf(int car) {
  const int arrangement = Session_GetRaceArrangement();
  if (arrangement == 2 || arrangement == 3) {
    const KnockoutHeat* heat = Bracket_GetCurrentHeatRecord();
    if (heat) return static_cast<int>(car == 0 ? heat->word & 0x1Fu : (heat->word >> 5) & 0x1Fu);
  }
  return TakesTurns() ? Session_GetTurnPlayer() + car : car;
}

// A class of the random-pick list other than the last heat's; car 1 takes car 0's.
int KnockoutCar(int car) {
  if (car == 0 || gnLastKnockoutClass < 0) {
    int pick = Util_Random() % 6;
    if (pick == gnLastKnockoutClass) pick = (pick + 1 + Util_Random() % 5) % 6;
    gnLastKnockoutClass = pick;
  }
  return Car_GetClassValue(gnLastKnockoutClass);
}

int ChampionshipEndCar() {
  int best = 0, bestPlace = 99;
  for (int p = 0; p < GameInfo_GetPlayerCount() && p < 4; ++p) {
    const int place = Standings_GetDriverPointsPlace(Results_GetPlayerDriver(p));
    if (place < bestPlace) {
      bestPlace = place;
      best = p;
    }
  }
  return PlayerSlot_GetCar(best);
}


}  // namespace

int Race_GetCarCount() {
  const int n = LocalRacers();
  if (!IsNetwork()) {
    if (IsArcadeMode(GameInfo_GetGameMode())) return n + Session_GetOpponentCount();
    if (Session_IsSuperSpecialRace()) return 2;
  }
  return n;
}

int Race_CountCars() {
  int count = Race_GetCarCount();
  if (GhostOn()) ++count;
  if (IsNetwork() && GameInfo_GetGameMode() != 10) count += ActiveRosterEntries();
  return count;
}

int Race_AreCarCollisionsOn() { return Car_AreCollisionsOn(); }

void Race_SetupCarControllers() {
  for (int k = 0; k < 6; ++k)
    if (k >= LocalRacers() || GameInfo_IsAttractDemo()) Car_SetController(k, kCarNoController);
}

int Race_IsSideBySide() { return Session_IsSplitScreenRace() && !GameInfo_GetSplitHorizontal() ? 1 : 0; }

int Race_ChooseCarModel(int car, int* playerSlot) {
  const int slot = PlayerSlotOf(car);
  if (playerSlot) *playerSlot = slot;
  const int mode = GameInfo_GetGameMode();
  const bool network = IsNetwork();
  if (mode == 4) {
    const int model = KnockoutCar(car);
    PlayerSlot_SetCar(slot, model);
    return model;
  }
  if (IsGhostCar(car)) return PlayerSlot_GetCar(Ghost_GetOwner() >= 0 ? Ghost_GetOwner() : 0);  // the ghost's driver
  if (Session_IsSuperSpecialRace() && !network) {
    return car < LocalRacers() ? PlayerSlot_GetCar(slot) : Session_GetOpponentCar(Session_GetTurnPlayer());
  }
  if (Session_IsChampionshipEnd()) return ChampionshipEndCar();
  if (network && car >= 1) {
    const int entry = RosterEntryOfCar(car);
    if (entry >= 0) {
      Roster_SetCarIndex(entry, car);
      return Roster_GetCarModel(entry);
    }
  }
  if (IsArcadeMode(mode) && car >= LocalRacers()) return static_cast<int>(Session_GetRivalValue(car));
  return PlayerSlot_GetCar(slot);
}

void Race_ChooseCarDetail(int car, char* letter, int* number, char* farLetter) {
  const int mode = GameInfo_GetGameMode();
  const bool single = LocalRacers() < 2 || TakesTurns();
  const bool local = car < LocalRacers();
  const char* t = gaCarDetailLetters;
  int entry = 0;
  bool arcadeRows = false, trialRows = false;
  char far = 0;
  if (mode == 5 || mode == 6 || mode == 8 || mode == 9 || mode == 11 || mode == 12) {
    arcadeRows = true;
    entry = local ? (single ? 4 : 17) : (single ? 5 : 18);
    if (!local) far = t[single ? 6 : 19];
  } else if (mode == 3 || mode == 7) {
    trialRows = true;
    if (IsGhostCar(car)) {
      entry = single ? 3 : 15;
    } else if (GhostOn()) {
      entry = single ? 2 : 16;
    } else {
      entry = single ? 1 : 14;
    }
  } else if (mode == 4) {
    entry = local ? (single ? 7 : 22) : (single ? 8 : 23);
  } else if (mode == 10) {
    entry = 1;
  } else if (Session_IsSuperSpecialStage() && !IsNetwork()) {
    entry = local ? (single ? 9 : 20) : (single ? 10 : 21);
  } else if (IsNetwork()) {
    entry = !single ? 13 : car == 0 ? 11 : 12;
  } else {
    entry = single ? 0 : 13;
  }
  const char l = t[entry];
  int n = 1;
  if (arcadeRows) n = l == 'A' ? 1 : 3;
  if (trialRows) n = l >= 'E' ? 3 : 1;
  if (Car_UseHighDetail()) {
    n = 1;
    far = 0;
  }
  *letter = l;
  *number = n;
  if (farLetter) *farLetter = far;
}

int Car_LoadFiles(int car) {
  if (car < 0 || car >= kCarListMax || car >= Car_GetStateCount()) return 0;
  Car_SetDetailLetters();
  int slot = 0;
  const int model = Race_ChooseCarModel(car, &slot);
  char letter = 'C', far = 0;
  int number = 1;
  Race_ChooseCarDetail(car, &letter, &number, &far);
  // A car that cannot be drawn or has no information ends the race's loading with its name.
  if (!Car_LoadModel(car, model, letter, number, Race_GetSceneRoot()) || !Car_GetInfoImage(car)) {
    Log_Print("race: car %d refused: %s%c%d", car, Car_GetFilePrefix(model), letter, letter == 'A' ? 1 : number);
    return 0;
  }
  const CarState* state = Car_Get(car);
  SceneNode* tree = state->primaryNode;
  SceneNode* body = state->secondaryNode;
  if (!tree || !body) {
    Log_Print("race: car model refused: %s has no body", Car_GetFilePrefix(model));
    return 0;
  }
  int carClass = Car_GetClass(model);
  const bool secondOfTwoLane = Session_IsSuperSpecialStage() && !IsNetwork() && car == 1 && LocalRacers() < 2;
  if (secondOfTwoLane || Session_IsChampionshipEnd() || GameInfo_GetGameMode() == 4) carClass = 0;
  Car_SetModelSlot(car, Car_GetClass(model), letter);
  Race_SetSlotCarId(car, model);
  FxVector place{};
  Race_SelectStartPosition(car, Stage_GetStartPositions(), &place);
  Race_PlaceCarAtStart(tree, body, car, carClass, Grid_GetStartAngles(), &place, 0);
  // The body-dirt regions follow the car's texture, now loaded.
  Car_SetupDirtRegions(nullptr, car, 0);
  Log_Print("race: car %d is %s (%s%c%d) at %d.%02d %d.%02d", car, Car_GetShortCode(model), Car_GetFilePrefix(model),
            letter, letter == 'A' ? 1 : number, place.x >> 16, ((place.x & 0xFFFF) * 100) >> 16, place.z >> 16,
            ((place.z & 0xFFFF) * 100) >> 16);
  return 1;
}

int Race_AllocateCars() {
  const int count = Race_CountCars();
  if (count <= 0 || !Car_AllocateAll(count)) return 0;
  Damage_AllocateCars(count);
  Car_InitLists(count);
  SimClock_SetRate(25 << 16);
  if (IsNetwork()) {
    int index = 1;
    for (int e = 0; e < kRosterEntries; ++e)
      if (Roster_IsActive(e)) Roster_SetCarIndex(e, index++);
  }
  if (Session_IsHeadToHead() || Session_IsNetworkChallenge() || (IsNetwork() && Session_IsSuperSpecialStage()))
    Race_PlaceGrid(0, Race_GetCarCount());
  Car_ResetDeformable();
  Car_ResetViewDetail();
  // The first model pushes their release, so a refused car releases the ones loaded before it.
  for (int i = 0; i < count; ++i) {
    if (!Car_LoadFiles(i)) return 0;
    Stage_SnapCarToRoute(Car_Get(i));
  }
  for (int i = 0; i < count; ++i) {
    Car_EnterGrid(i);
    // The tyres are known once the car is set up.
    const CarModelSlot* modelSlot = Car_GetModelSlot(i);
    if (modelSlot) Car_SetWheelTextureLetter(modelSlot->detailLetter, Car_Get(i)->wheelNodes, Car_Get(i));
  }
  Car_HandToRenderer();
  Shadow_InitRace(count);
  Wheel_ClearTracks();
  if (Session_IsHeadToHead()) Race_ApplyStartRoutePoints();
  Damage_PrepareCars(0, 0, Car_GetActiveList(), Car_GetActiveCount());
  for (int i = 0; i < count; ++i) CarLights_Bind(i, 1);
  if (GhostOn()) Ghost_AttachCar(count - 1);
  return 1;
}

int Race_LoadCarFiles() { return Race_AllocateCars(); }

namespace {

// Each local racer's wheel gets its effects at zero strength; they come alive when the
// race activates them.
void StartForceFeedback() {
  const int racers = std::min(Session_GetLocalRacerCount(), 2);
  int controllers[2] = {-1, -1};
  for (int i = 0; i < racers && i < Car_GetStateCount(); ++i) {
    const int controller = Car_GetController(Car_Get(i)->slot);
    controllers[i] = controller == kCarNoController ? -1 : controller;
  }
  Ffb_StartRace(racers, controllers);
}

}  // namespace

void Race_PlaceNetworkCars() {
  Roster_ClearCarsInRace();
  int car = 1;
  for (int e = 0; e < kRosterEntries; ++e) {
    if (!Roster_IsActive(e)) continue;
    Roster_SetCarIndex(e, car);
    // In game mode 10 the other players have no car here.
    if (car < Car_GetStateCount()) Roster_MarkCarInRace(e);
    ++car;
  }
  // Car 0 too: its record is cleared, though no entry takes its state.
  for (int c = 0; c < car && c < kNetCarRecords; ++c) NetCar_ResetState(c);
  Roster_ResetStateSequences();
  NetGame_ResetForStage();
}

void Race_StartSequence() {
  gsRaceImports.clearLightGlows();
  if (GameInfo_IsAttractDemo()) Replay_SetUpDemo();
  // Only the local racers take input; the others wait for their drivers or recordings.
  if (GameInfo_GetGameMode() == 4) {
    gsRaceImports.knockoutSetUpHeat();
  } else {
    Race_SetupCarControllers();
  }
  // The time trial's buffers come with the stage load, so a restart keeps its ghost.
  if (!GameInfo_IsAttractDemo() && GameInfo_GetGameMode() != 3) Replay_SetUpRace();
  if (Session_IsArcadeRace()) Ai_InitRace();
  StartForceFeedback();
  RaceTrace_ResetViews();
  Results_ResetAll();
  RaceClock_InitCars(1);
  gsRaceImports.hudResetForStage(1);
  CoDriver_Reset();
  Car_ClearFlames();
  gsRaceImports.skidInit();
  gsRaceImports.initRaceEffects();
  Texture_WarmUpAll();
}
