// The hud's import table with its defaults.
#include "hud/imports.h"

namespace {
void Nothing() {}
int NotHost() { return 0; }
}  // namespace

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
};

HudImports gsHudImports = kHudImportsDefault;
