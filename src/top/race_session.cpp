// The race machine inside the race session record: set up anew for each race (one
// slot per local racer), stepped every frame of top-level mode 3, held while paused.
#include "audio/audio.h"
#include "car/car.h"
#include "core/sequence.h"
#include "top/game.h"
#include "core/knockout.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "hud/hud.h"
#include "race/car_sound.h"
#include "race/race.h"
#include "render/render.h"
#include "ui/screens.h"
#include "ui/ui.h"

void Session_ResetRaceCaches() {
  Car_ResetLightCache();
  InCar_ResetGaugeCache();
}

void Session_GetTimingSection(int* line, int32_t* fraction, int routePosition, int hundredths) {
  const int count = Stage_GetTimingLineCount();
  const int last = count > 0 ? count - 1 : 0;
  // Hundredths of a route point, in 64 bits so no position overflows.
  auto at = [](int n) { return static_cast<int64_t>(Stage_GetTimingLinePosition(n) >> 16) * 100; };
  const int64_t pos = static_cast<int64_t>(routePosition) * 100 + hundredths;
  int found = -1;
  for (int i = 0; i < count; ++i)
    if (at(i) <= pos) found = i;
  int32_t f = 0;
  if (found < 0 || found >= last) {
    found = last;
  } else {
    const int64_t span = at(found + 1) - at(found);
    if (span > 0) f = static_cast<int32_t>(((pos - at(found)) << 16) / span);
  }
  if (line) *line = found;
  if (fraction) *fraction = f;
}

int Race_ChooseArrangement(const RaceSetupInputs& in, int* slotCount) {
  if (in.gameMode == 4) {
    // A round code outside 1-4 has no heat to look at: treated as two humans.
    const bool roundValid = in.knockoutRound >= 1 && in.knockoutRound <= 4;
    if (!roundValid || in.knockoutBothHuman) {
      *slotCount = 2;
      return 3;
    }
    *slotCount = 1;
    return 2;
  }
  if (in.playerCount < 2 || in.championshipEnd) {
    *slotCount = 1;
    return 0;
  }
  if (in.playerCount >= 3 || in.gameMode == 3 || in.takeTurns) {
    *slotCount = 1;
    return 4;
  }
  *slotCount = 2;
  return 1;
}

namespace {

RaceSetupInputs GatherSetupInputs() {
  RaceSetupInputs in{};
  in.gameMode = GameInfo_GetGameMode();
  in.playerCount = GameInfo_GetPlayerCount();
  in.takeTurns = GameInfo_GetTakeTurns();
  in.championshipEnd = Session_IsChampionshipEnd();
  in.knockoutRound = static_cast<int>((Bracket_GetBracket()->control >> 3) & 7u);
  if (const KnockoutHeat* heat = Bracket_GetCurrentHeatRecord()) {
    const int a = static_cast<int>(heat->word & 0x1Fu);
    const int b = static_cast<int>((heat->word >> 5) & 0x1Fu);
    in.knockoutBothHuman = PlayerSlot_GetCpuDriver(a) == 255 && PlayerSlot_GetCpuDriver(b) == 255;
  }
  return in;
}

void SetUpRaceMachine() {
  RaceSession& rs = *Session_GetRaceSession();
  if (!rs.setupDone) Session_ResetTurnPlayer();
  int slotCount = 1;
  const int arrangement = Race_ChooseArrangement(GatherSetupInputs(), &slotCount);
  Session_SetLocalRacerCount(slotCount);
  rs.arrangement = arrangement;
  // A restart skips the loading states: the stage and cars are already there.
  const int firstState = rs.restartRequest ? 5 : 0;
  for (int i = 0; i < slotCount; ++i) Seq_SetState(&rs.slots[i], firstState, arrangement);
  if (rs.restartRequest) rs.rebuilt = 1;
  Seq_Init(&rs.machine, static_cast<uint8_t>(slotCount), rs.slots, gaRaceStates, gaRaceTransitions);
  if (rs.restartRequest) {
    Car_InitLists(2);
    Hud_ResetRaceDisplays();
  }
  rs.setupDone = 1;
  rs.rebuildRequest = 0;
  rs.restartRequest = 0;
}

}  // namespace

int Game_RunRaceMachine() {
  RaceSession& rs = *Session_GetRaceSession();
  if (!rs.setupDone || rs.rebuildRequest || rs.restartRequest) {
    SetUpRaceMachine();
    return 0;
  }
  Race_FollowScreens(&rs.machine);
  if (Screens_TopHolds()) {
    // The pause menu drives the race; its events still take effect this frame.
    Screens_Input(&rs.machine);
    CarSound_HoldForMenu();  // the cars are silent under the menu
    Race_PausedDraw(&rs.machine);
    Seq_ApplyTransitions(&rs.machine);
    return 0;
  }
  Seq_Step(&rs.machine);
  return 0;
}

// ---- Race-side calls nothing in the game makes yet ----

namespace {
int ganCarSamples[2] = {-1, -1};
}

void Session_SetCarSamples(int first, int second) {
  ganCarSamples[0] = first;
  ganCarSamples[1] = second;
}

int Session_PlayCarSample(int car, int which) {
  if (GameInfo_IsAttractDemo() || Car_IsDrivenByRecording(car)) return -1;
  const int sample = ganCarSamples[which ? 1 : 0];
  if (sample < 0) return -1;
  // Half the speech volume (0-100) as a 16.16 fraction.
  const int32_t volume = GameInfo_GetSpeechVolume() * 0x10000 / 200;
  return Sound_Play(sample, volume, which ? 11025 : 22050, 0, 0);
}

SceneNode* Session_SetupPreviewCamera() {
  SceneNode* root = Scene_CreateRoot();
  const FxVector position{0, 0, -10 * 0x10000};
  const int16_t angles[3] = {0, 0, 0};
  SceneNode* camera = Scene_CreateCamera(&position, angles, nullptr, root);
  for (SceneNode* n = root; n; n = n->nextSibling) n->flags |= 0x10;
  Device_SetProjection(0x25645, 0x4326E, 0xFA0000, 0x10000);
  return camera;
}

void Session_ShowRaceDecided(int player) {
  const int rule = Session_GetRaceRule();
  if ((rule != 1 && rule != 2) || !RaceClock_IsRaceDecided() || RaceClock_GetFinishPlace(player) != 1) return;
  static const uint8_t kWhite[4] = {255, 255, 255, 255};
  Hud_DrawMessage(Text_Get(190), kWhite, player, 1, -1, 200);
}
