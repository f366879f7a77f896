// The race's message pump and the dispatch of game messages. The roster's share, with
// every message's check against its type's layout and the host's orders' against their
// sender, is common with the service area's pump; the race adds the chat and the stage flow.
#include <cstring>

#include "car/car.h"
#include "core/gameinfo.h"
#include "core/sequence.h"
#include "core/session.h"
#include "hud/hud.h"
#include "net/net.h"
#include "race/race.h"
#include "race/replay.h"

namespace {

constexpr uint32_t kFadePale = 0x00ACB49C;
constexpr uint32_t kFadeBlack = 0;

void PostToRace(uint8_t event, int priority) {
  SequenceMachine* machine = Race_GetMachine();
  if (!machine) return;
  for (int i = 0; i < machine->slotCount; ++i) Seq_PostEvent(machine, static_cast<uint8_t>(i), event, priority);
}

// ---- What happens at the fade's mid-point ----

void LeaveRaceAfterFade(int) {
  if (PauseMenu_IsOpen()) PauseMenu_Close();
  PostToRace(1, 3);
  if (NetGame_IsHost()) {
    NetGame_UpdateLeaderboardNames();
    NetGame_SendContinue();
  }
  Roster_BuildLobbyList();
  Race_RequestContinue();
}

void RestartAfterFade(int) {
  for (int i = 0; i < Session_GetLocalRacerCount(); ++i) Damage_SaveToPlayer(i);
  PostToRace(0, 2);
  if (Session_IsTimeTrial() && GameInfo_GetGhostEnabled()) Ghost_StopPlayback();
  GameInfo_SetMenuInputMode(0);
}

void EndStageAfterFade(int) {
  PostToRace(1, 3);
  Race_RequestLeave();
  PauseMenu_Close();
}

void QuitAfterFade(int) {
  PostToRace(1, 3);
  Race_RequestLeave();
  Race_RequestMainMenu();
  PauseMenu_Close();
}

// Slot 0 fades out and back in; a fade already running there has its action run first.
void Fade(FadeCallback midpoint, uint32_t colour) { Fade_StartOutIn(0, midpoint, 1, 0, colour, 1); }

void StageFlow(uint8_t type) {
  const int mode = GameInfo_GetGameMode();
  switch (type) {
    case kNetMsgTimeUp:
      Race_StampLocalFinish();
      [[fallthrough]];
    case kNetMsgContinue:
      Fade(LeaveRaceAfterFade, kFadePale);
      return;
    case kNetMsgRestartStage:
      Fade(RestartAfterFade, kFadePale);
      return;
    case kNetMsgEndStage:
      Race_RequestLeave();
      if (mode == 8) Race_RequestMainMenu();
      Fade(EndStageAfterFade, mode == 8 ? kFadePale : kFadeBlack);
      Roster_ClearReadyFlags();
      return;
    case kNetMsgQuitEvent:
      Race_RequestLeave();
      Race_RequestMainMenu();
      Fade(QuitAfterFade, kFadePale);
      return;
    default:
      return;
  }
}

}  // namespace

void NetGame_DispatchMessage(uint32_t from, int fromHost, const uint8_t* m, uint32_t size) {
  switch (NetGame_DispatchRosterMessage(from, fromHost, m, size, kNetRosterSectorTimes | kNetRosterSyncGate)) {
    case kNetMsgChat: {
      const char* text = reinterpret_cast<const char*>(m + 1);
      // A line not ended inside its field is refused, not read past.
      if (!std::memchr(text, 0, kNetChatMessageSize - 1)) return;
      NetGame_AddChatLine(from, text, 0);
      return;
    }
    case kNetMsgContinue:
    case kNetMsgRestartStage:
    case kNetMsgEndStage:
    case kNetMsgQuitEvent:
    case kNetMsgTimeUp:
      StageFlow(m[0]);
      return;
    default:
      return;  // the set-up messages belong to the lobby; the rest are not used in a race
  }
}

void NetGame_HandleMessage(uint32_t from, const uint8_t* m, uint32_t size) {
  if (!m || size < 1) return;
  // Only the host's orders need the session asked who sent them.
  NetGame_DispatchMessage(from, NetGame_IsHostOrder(m[0]) ? NetGame_IsHostMachinePlayer(from) : 0, m, size);
}

void NetGame_HandleSystemMessage(const uint8_t* m, uint32_t size) {
  if (NetGame_TakeSystemMessage(m, size) != kNetSysNewHost) return;
  NetGame_SetIsHost(1);
  PauseMenu_BuildRoot(1);
  StageMenu_SetupPostStage(1);
}

void NetGame_RunPump() { NetGame_DrainQueue(NetGame_HandleMessage, NetGame_HandleSystemMessage); }
