// The front end's import table with its defaults.
#include "frontend/imports.h"

namespace {
void NoExit(int, int, int) {}
int NoResults() { return 0; }
int Zero() { return 0; }
void Nothing() {}
void NoMenuPlayer(int) {}
void NoFlag(int) {}
int NoIndex(int) { return 0; }
const char* NoName(int) { return nullptr; }
int NoSearch(char*) { return 0; }
int NoGuid(int, uint8_t*) { return 0; }
uint32_t NoRowWord(int) { return 0; }
uint32_t NoRowUser(int, int) { return 0; }
int NoHost(const char*, const char*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
int NoJoin(int, char*, int* wrong) {
  if (wrong) *wrong = 0;
  return 0;
}
void NoText(char*) {}
int NoCount(uint32_t) { return 0; }
void NoUser(int, uint32_t) {}
int NoPlayer(const char*, const char*, const void*, uint32_t) { return 0; }
}  // namespace

constexpr FrontEndImports kFrontEndImportsDefault = {
    .endFrontEnd = NoExit,
    .networkResultsFirst = NoResults,
    .menuPlayer = Zero,
    .netIsHost = Zero,
    .rallyMovieShown = Zero,
    .rosterReset = Nothing,
    .clearChatLines = Nothing,
    .netCreateInterface = Zero,
    .netCreateLobby = Zero,
    .netReleaseInterface = Nothing,
    .netReleaseLobby = Nothing,
    .netEnumConnections = Zero,
    .netGetConnectionCount = Zero,
    .netGetConnectionName = NoName,
    .netInitConnection = NoIndex,
    .netFindSessions = NoSearch,
    .netGetFoundSessionCount = Zero,
    .netGetFoundSessionGuid = NoGuid,
    .netGetFoundSessionFlags = NoRowWord,
    .netGetFoundSessionName = NoName,
    .netGetFoundSessionUser = NoRowUser,
    .netGetFoundSessionMaxPlayers = NoRowWord,
    .netGetPlayerCount = NoRowWord,
    .netHostSession = NoHost,
    .netJoinSession = NoJoin,
    .netCloseSession = Zero,
    .netSetJoinable = NoFlag,
    .netSetSessionName = NoText,
    .netSetSessionPassword = NoText,
    .netSetMaxPlayers = NoCount,
    .netSetSessionUser = NoUser,
    .netGetSessionUser = NoRowWord,
    .netCreateLocalPlayer = NoPlayer,
    .netDestroyLocalPlayer = Zero,
    .setMenuPlayer = NoMenuPlayer,
};

FrontEndImports gsFrontEndImports = kFrontEndImportsDefault;
