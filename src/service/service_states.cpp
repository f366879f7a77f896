// The service-area machine: load the park and the cars, fade in, one turn per player,
// fade out, then write the results back and leave for the next stage (or for the front
// end after a quit, writing nothing back).
//
// Each turn is driven by the service menus; the menus' finish and quit end it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "core/records.h"
#include "core/weather.h"
#include "gfx/device/device.h"
#include "gfx/frontend/gfx_api.h"
#include "host/clock.h"
#include "host/log.h"
#include "input/input.h"
#include "net/link/net_link.h"
#include "render/render.h"
#include "service/imports.h"
#include "service/service.h"
#include "service/service_internal.h"
#include "service/service_panels.h"
#include "ui/menu.h"

ServiceState gsServiceState;
ServiceSetups gaServiceSetups;
uint8_t gaServicePlayerRows[kServicePlayers][kPlayerRowSize];
uint8_t gaServiceRepairMarks[kServicePlayers][12];

int Service_GetRepairMark(int player, int component) {
  if (player < 0 || player >= kServicePlayers || component < 0 || component >= 12) return 0;
  return gaServiceRepairMarks[player][component];
}

namespace {

SequenceMachine* gpMachine;  // the machine whose handlers ran last: the turn calls post to it
constexpr uint8_t kFadeFrom[3] = {156, 180, 172};
constexpr uint8_t kFadeTo[3] = {141, 151, 159};

int32_t Now() { return static_cast<int32_t>(Host_GetGameClock()); }

void Post(SequenceMachine* machine, uint8_t event) { Seq_PostEvent(machine, 0, event, 2); }

bool NetworkGame() { return GameInfo_IsNetworkGame() != 0; }

// The game word allows fifteen players; the service's tables hold four.
int PlayerCount() {
  const int n = GameInfo_GetPlayerCount();
  return n < 0 ? 0 : n > kServicePlayers ? kServicePlayers : n;
}

}  // namespace

void Service_PrepareRally() {
  const int rally = Session_GetRally();
  const int prepared = Session_GetPreparedRally();
  if (prepared != 255 && prepared == rally) return;
  std::fputs("Need to re-initialise weather, damage and car setup\n", stdout);
  const int mode = GameInfo_GetGameMode();
  if (mode != 2 && !(mode >= 8 && mode <= 12)) Session_RollRallyWeather();
  Session_ResetPlayerSetups();
  Session_ClearPlayerRows();
  Session_SetPreparedRally(rally);
}

void Service_CopySetupsIn() {
  for (int p = 0; p < kServicePlayers; ++p) {
    const uint8_t* setup = Session_GetPlayerSetup(p);
    if (setup) {
      std::memcpy(gaServiceSetups.working[p], setup, kServiceSetupBytes);
      std::memcpy(gaServiceSetups.start[p], setup, kServiceSetupBytes);
    }
    std::memset(gaServiceSetups.paid[p], 0, kServiceSetupBytes);
  }
}

void Service_WriteSetupsBack() {
  for (int p = 0; p < kServicePlayers; ++p)
    if (uint8_t* setup = Session_GetPlayerSetup(p)) std::memcpy(setup, gaServiceSetups.working[p], kServiceSetupBytes);
}

namespace {

void FadeRender(const uint8_t from[3], const uint8_t to[3]) {
  int32_t f = (Now() - gsServiceState.fadeStart) * 1000 / 50;
  if (f > 1000) f = 1000;
  if (f < 0) f = 0;
  uint8_t c[3];
  for (int i = 0; i < 3; ++i) c[i] = static_cast<uint8_t>((from[i] * (1000 - f) + to[i] * f) / 1000);
  Device_SetClearColour(0, c[0], c[1], c[2]);
  Device_ClearTarget();
  Device_ClearDepth();
  Service_SetProjection();
  Service_DrawScene(1);
  Device_EndFrame();
}

// The last frame before leaving: plain background colour.
void LeaveFrame() {
  Device_SetClearColour(0, kFadeFrom[0], kFadeFrom[1], kFadeFrom[2]);
  Device_ClearTarget();
  Device_ClearDepth();
  Service_DrawScene(0);
  Device_EndFrame();
}

void Release(SequenceMachine* machine) {
  Cleanup_Unwind(gsServiceState.entryCleanupDepth);
  Device_ReleaseTextures();
  Device_FreeTextureRecords();
  Post(machine, 0);
}

void ShowCar(int p, uint8_t mask) {
  ServiceCarModel& car = gaServiceCars[p];
  if (car.main) Scene_SetViewMask(car.main, mask);
  if (car.body) Scene_SetViewMask(car.body, mask);
}

// Test aid: SKARVOLD_SERVICE_AUTO_FINISH=N finishes each turn N hundredths after its start,
// as the finish item would, so runs that only pass the service need no keys for it. Read
// at every entry.
// SKARVOLD_SERVICE_ITEM=N opens every turn on item N of the bar (2: the repairs, with the
// car shown), for pictures of the car.
int32_t gnAutoFinishHundredths = -1;
int gnOpeningItem = 0;
void ReadTestAids() {
  const char* v = std::getenv("SKARVOLD_SERVICE_AUTO_FINISH");
  const long n = v && *v ? std::strtol(v, nullptr, 10) : 0;
  gnAutoFinishHundredths = n > 0 && n < 1000000 ? static_cast<int32_t>(n) : -1;
  const char* item = std::getenv("SKARVOLD_SERVICE_ITEM");
  const long i = item && *item ? std::strtol(item, nullptr, 10) : 0;
  gnOpeningItem = i > 0 && i < 6 ? static_cast<int>(i) : 0;
}

// Test aid: with SKARVOLD_TRACE_INPUT set, each change of the shown service menu, its item
// or the item's value is logged ("service: menu M item I value V"; menus 0 the bar, 1 the
// adjuster, 2 the message, 3 the overwrite question), so scripted keys can wait for it.
int gaTracedMenu[3] = {-1, -1, -1};
void TraceMenu() {
  static const bool on = [] {
    const char* v = std::getenv("SKARVOLD_TRACE_INPUT");
    return v && *v && *v != '0';
  }();
  int* last = gaTracedMenu;
  const Menu* menu = gpServiceMenu;
  if (!on || !menu) return;
  const Menu* const menus[4] = {gsServiceMenus.main, gsServiceMenus.adjust, gsServiceMenus.message,
                                gsServiceMenus.confirm};
  int shown = -1;
  for (int i = 0; i < 4; ++i)
    if (menus[i] == menu) shown = i;
  const bool onItem = menu->cursor >= 0 && menu->cursor < menu->itemCount;
  const int now[3] = {shown, onItem ? menu->items[menu->cursor].itemId : -1,
                      onItem ? menu->items[menu->cursor].optionIndex : -1};
  if (now[0] == last[0] && now[1] == last[1] && now[2] == last[2]) return;
  std::memcpy(last, now, sizeof gaTracedMenu);
  Log_Print("service: menu %d item %d value %d", now[0], now[1], now[2]);
}

}  // namespace

void Service_ShowCarInTurn(bool show) {
  const int inTurn = Service_GetPlayerInTurn();
  for (int p = 0; p < gsServiceState.playerCount; ++p) {
    if (!show || p != inTurn) {
      ShowCar(p, 0);
      continue;
    }
    ShowCar(p, 255);
    const ServiceCarParts& parts = gaServiceCarParts[p];
    if (parts.built)
      for (int i = 0; i < parts.count; ++i)
        if (parts.nodes[i]) Scene_SetViewMask(parts.nodes[i], parts.present[i] ? 255 : 0);
    ServiceCar_ApplyTyres(p);
  }
}

bool Service_BackToPreviousPlayer() { return gpMachine && Seq_PostEvent(gpMachine, 0, 1, 2) != 0; }

void Service_MenuInput() {
  gpServiceMenuShown = gpServiceMenu;
  Input_PollAll();
  Input_PostPoll();
  const int s = Service_InputSlot();
  ControllerSlot* slot = Input_GetSlot(s);
  uint32_t mask = 0;
  if (slot) {
    Input_MergeRowIntoSlot(s, slot);
    mask = slot->newPress;
  }
  if (Menu* next = Menu_Navigate(gpServiceMenuShown, mask)) gpServiceMenu = next;
  TraceMenu();
  if (gnAutoFinishHundredths > 0 && Now() - gsServiceState.turnStart > gnAutoFinishHundredths &&
      gsServiceMenu.finishCountdown == 0) {
    ServiceText_CompleteAll();
    gsServiceMenu.finishCountdown = 1;
  }
}

namespace {

// Test aid: SKARVOLD_SERVICE_DUMP=1 dumps one frame of each turn once its car has turned and
// its panels have revealed themselves, even at a few frames a second
// ("service_<player>").
// Once a turn's map has zoomed into its stage and both fades have run, one more
// ("service_<player>_zoomed").
void DumpTurnFrame() {
  static int dumpedTurnStart = -1, dumpedZoomTurnStart = -1;
  const char* v = std::getenv("SKARVOLD_SERVICE_DUMP");
  if (!v || std::strcmp(v, "1") != 0) return;
  char name[32];
  const int s = gsRallyMap.selected;
  const RallyMapSection* section = s >= 0 && s < kRallyMapMaxSections ? &gsRallyMap.sections[s] : nullptr;
  if (dumpedZoomTurnStart != gsServiceState.turnStart && section && section->zoom == 0x10000 &&
      section->insetFade == 0x10000) {
    dumpedZoomTurnStart = gsServiceState.turnStart;
    Log_Print("service: the map shows stage %d zoomed in", section->stage);
    std::snprintf(name, sizeof name, "service_%d_zoomed", Service_GetPlayerInTurn());
    Gfx_RequestNamedDump(name);
  }
  if (dumpedTurnStart == gsServiceState.turnStart || Now() - gsServiceState.turnStart < 200) return;
  dumpedTurnStart = gsServiceState.turnStart;
  std::snprintf(name, sizeof name, "service_%d", Service_GetPlayerInTurn());
  Gfx_RequestNamedDump(name);
}

}  // namespace

// ---- The turns ----

void Service_EndTurn() {
  SequenceMachine* machine = gpMachine;
  if (!machine) return;
  if (gsServiceState.playersLeft <= 1) {
    Post(machine, 0);
    gsServiceState.quit = 0;
    gsServiceState.fadeStart = Now();
  } else if (Seq_PostEvent(machine, 0, 1, 2)) {
    // Only a taken post moves the turn on: a second finish in the same frame skips nobody.
    --gsServiceState.playersLeft;
  }
}

void Service_Quit(int keepSession) {
  Records_TallyAwards();
  gsServiceState.quit = 1;
  gsServiceState.fadeStart = Now();
  if (gpMachine) Post(gpMachine, 0);
  if (!keepSession && NetworkGame()) {
    gsServiceImports.netDestroyLocalPlayer();
    gsServiceImports.netCloseSession();
    gsServiceImports.setQuitToMenuFlag();
  }
}

void Service_EndByHost(int timeUp) {
  if (timeUp) {
    gsServiceState.abort = 1;
  } else {
    Records_TallyAwards();
    gsServiceState.quit = 1;
  }
  gsServiceState.fadeStart = Now();
  // A post that meets a pending leave of the same priority is dropped; the flag decides.
  if (gpMachine) Post(gpMachine, 0);
}

int Service_GetPlayerInTurn() { return gsServiceState.playerCount - gsServiceState.playersLeft; }
int Service_GetPlayersLeft() { return gsServiceState.playersLeft; }
void Service_SetPlayersLeft(int n) { gsServiceState.playersLeft = n; }

// ---- The states ----

void Service_Init(SequenceMachine* machine, int) {
  gpMachine = machine;
  ReadTestAids();
  // Neither way out of an earlier service carries over: a time-up must not read a stale quit.
  gsServiceState.abort = 0;
  gsServiceState.quit = 0;
  GameInfo_SetMenuInputMode(1);
  if (NetworkGame()) gsServiceImports.netSendStatus(1);
  Menu_EnableSounds(0);
  Input_SetMenuSounds(-1, -1, -1, -1, -1);  // no cues while loading
  const int count = PlayerCount();
  gsServiceState.playerCount = count;
  gsServiceState.playersLeft = count;
  Service_PrepareRally();
  for (int p = 0; p < count; ++p) {
    std::memcpy(gaServicePlayerRows[p], Session_GetPlayerRow(p), kPlayerRowSize);
    std::memset(gaServiceRepairMarks[p], 0, sizeof gaServiceRepairMarks[p]);
  }
  Service_CopySetupsIn();
  Service_CreateWorld();
  Save_ScanFiles();
  Cleanup_Push(Save_FreeScanList);
  Service_StartMenuSounds();
  Service_LoadFonts();
  Service_LoadTexts();
  Service_BuildMenus();
  for (int p = 0; p < count; ++p) {
    gsServiceState.serviceMinutes[p] = 60;
    gsServiceState.serviceTimeLeft[p] = kServiceTimeLeft;
  }
  Log_Print("service: entered with %d players", count);
  for (int p = 0; p < count; ++p)
    Log_Print("service: player %d carries %d dents", p + 1, gaServicePlayerRows[p][kRowDentCount]);
  Post(machine, 0);
  gsServiceState.firstFrame = 1;
}

void Service_FadeInUpdate(SequenceMachine* machine, int) {
  if (gsServiceState.firstFrame) {
    Host_UpdateFrameTime();  // the loading frame must not use up the fade
    gsServiceState.fadeStart = Now();
    gsServiceState.firstFrame = 0;
  }
  for (int p = 0; p < gsServiceState.playerCount; ++p) ShowCar(p, 0);
  if (Now() - gsServiceState.fadeStart >= kServiceFadeHundredths) Post(machine, 0);
}

void Service_FadeInRender(SequenceMachine*, int) { FadeRender(kFadeFrom, kFadeTo); }
void Service_FadeOutRender(SequenceMachine*, int) { FadeRender(kFadeTo, kFadeFrom); }

void Service_StartTurn(SequenceMachine* machine, int) {
  ServiceState& s = gsServiceState;
  ServiceMenu_ResetForTurn();
  s.shownServiceTime = 0;
  Service_StopFlash();
  const int32_t panels[6] = {0, 3, 3, 3, 3, 3};
  std::memcpy(s.itemPanels, panels, sizeof panels);
  s.slotCount = kServiceTextSlots;
  ServiceText_ResetAll();
  if (gnOpeningItem > 0) ServiceMenu_OpenItem(gnOpeningItem);
  const int inTurn = Service_GetPlayerInTurn();
  Service_ShowCarInTurn(true);
  if (inTurn >= 0 && inTurn < s.playerCount) {
    ServiceCar_TurnTo(inTurn, gaServiceCarViews[1], 0);
    ServiceCar_SetCallouts(inTurn, gaServiceCalloutAnchors[1], 1);
  }
  Log_Print("service: turn of player %d", inTurn);
  gaTracedMenu[0] = -1;
  Post(machine, 0);
  s.turnStart = Now();
}

void Service_LoopUpdate(SequenceMachine* machine, int) {
  gpMachine = machine;
  ServiceState& s = gsServiceState;
  const bool net = NetworkGame();
  const int mode = GameInfo_GetGameMode();
  const int32_t limit = GameInfo_GetNetTimeLimit();
  const int32_t now = Now();
  const bool host = net && gsServiceImports.netIsHost();
  const bool sessionOver =
      net && mode == 10 && limit != 0 && host && now - static_cast<int32_t>(Roster_GetStageStartTime()) > limit * 6000;
  const bool ends = GameInfo_GetAutoFinish() || (net && mode != 10 && now - s.turnStart > kServiceNetTurnHundredths) ||
                    sessionOver;
  if (ends) {
    if (sessionOver) {
      s.abort = 1;
      gsServiceImports.netUpdateLeaderboardNames();
      gsServiceImports.netSendTimeUp();
    }
    Post(machine, 0);
    s.fadeStart = now;
  } else {
    ServiceText_StartSlots();
    ServiceText_UpdateSlots();
    Service_MenuInput();
    ServiceCar_Animate();
    DumpTurnFrame();
  }
  if (net) gsServiceImports.netPumpMessages();
}

void Service_LoopRender(SequenceMachine*, int) {
  if (gpServiceMenuShown) Menu_CallDisplay(gpServiceMenuShown);
  Device_ClearTarget();
  Device_ClearDepth();
  Service_SetProjection();
  Service_DrawScene(1);
  Device_EndFrame();
}

void Service_FadeOutUpdate(SequenceMachine* machine, int) {
  if (Now() - gsServiceState.fadeStart >= kServiceFadeHundredths) Post(machine, gsServiceState.quit ? 2 : 0);
}

void Service_LeaveToRace(SequenceMachine* machine, int) {
  LeaveFrame();
  for (int p = 0; p < gsServiceState.playerCount; ++p)
    std::memcpy(Session_GetPlayerRow(p), gaServicePlayerRows[p], kPlayerRowSize);
  Service_WriteSetupsBack();
  Release(machine);
  Log_Print("service: left for %s", gsServiceState.abort ? "the front end" : "the next stage");
  Game_SetTopLevelMode(gsServiceState.abort ? 0 : 3);
  GameInfo_SetMenuInputMode(0);
}

void Service_LeaveToFrontEnd(SequenceMachine* machine, int) {
  LeaveFrame();
  Release(machine);
  Log_Print("service: quit to the front end");
  Game_SetTopLevelMode(0);
  GameInfo_SetMenuInputMode(0);
}

const SequenceState gaServiceStates[kServiceStateCount] = {
    {Service_Init, Seq_NoOp},
    {Service_FadeInUpdate, Service_FadeInRender},
    {Service_StartTurn, Seq_NoOp},
    {Service_LoopUpdate, Service_LoopRender},
    {Service_FadeOutUpdate, Service_FadeOutRender},
    {Service_LeaveToRace, Seq_NoOp},
    {Service_LeaveToFrontEnd, Seq_NoOp},
};
const SequenceTransition gaServiceTransitions[] = {
    {0, 255, 0, 1}, {1, 255, 0, 2}, {2, 255, 0, 3}, {3, 255, 0, 4}, {3, 255, 1, 2},
    {4, 255, 0, 5}, {4, 255, 2, 6}, {5, 255, 0, 0}, {6, 255, 0, 0}, {255, 255, 255, 255},
};
