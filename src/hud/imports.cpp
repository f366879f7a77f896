// The hud's import table with its defaults.
#include "hud/imports.h"

namespace {
void Nothing() {}
int NotHost() { return 0; }
int NoneSent() { return -1; }
int Zero() { return 0; }
void SendNothing(const char*) {}
const char* NoLine(int) { return nullptr; }
const char* NoName(int, int) { return ""; }
// -1 means no time, since 0 could be read as a real one.
int32_t NoTime(int, int) { return -1; }
int NoRowValue(int, int) { return 0; }
int NoRowPoints(int) { return 0; }
const char* NoLobbyName(int) { return ""; }
int NoStatus(int) { return 0; }
int32_t NoLobbyTime(int) { return -1; }
void SendNoTime(int, int32_t) {}
}  // namespace

// A member left out here would be a null pointer and crash when called, so a new import needs its
// default too.
constexpr HudImports kHudImportsDefault = {
    .netIsHost = NotHost,
    .netSendContinue = Nothing,
    .netSendRestartStage = Nothing,
    .netSendEndStage = Nothing,
    .netSendQuitEvent = Nothing,
    .netUpdateLeaderboardNames = Nothing,
    .netDestroyLocalPlayer = Nothing,
    .netCloseSession = Nothing,
    .rosterClearFinishedFlags = Nothing,
    .rosterBuildLobbyList = Nothing,
    .setQuitToMenuFlag = Nothing,
    .netLastSentSplit = NoneSent,
    .netLastSentSector = NoneSent,
    .netRefreshPlayers = Zero,
    .netSendChatLine = SendNothing,
    .netGetChatLine = NoLine,
    .rosterResultCount = Zero,
    .rosterResultName = NoName,
    .rosterResultTime = NoTime,
    .rosterResultSlot = NoRowValue,
    .rosterResultCar = NoRowValue,
    .rosterResultPlace = NoRowValue,
    .rosterOverallPoints = NoRowPoints,
    .rosterLobbyCount = Zero,
    .rosterLobbyName = NoLobbyName,
    .rosterLobbyStatus = NoStatus,
    .rosterLobbyTime = NoLobbyTime,
    .netSendSplitTime = SendNoTime,
    .netSendSectorTime = SendNoTime,
};

HudImports gsHudImports = kHudImportsDefault;
