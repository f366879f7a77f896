// The front end's import table with its defaults.
#include "frontend/imports.h"

namespace {
void NoExit(int, int, int) {}
int NoResults() { return 0; }
// Zero reads differently by entry: player 0 drives the menus, this machine is not the host, a list
// is empty, or a network call is refused.
int Zero() { return 0; }
void Nothing() {}
void NoMenuPlayer(int) {}
int NoSend(uint32_t, int, const void*, uint32_t) { return 0; }
// Calls neither handler, just as an empty queue would.
void NoDrain(void (*)(uint32_t, const uint8_t*, uint32_t), void (*)(const uint8_t*, uint32_t)) {}
// Answers -1 because 0 or more would be taken for a message type to act on.
int Refuse(uint32_t, const uint8_t*, uint32_t) { return -1; }
uint32_t NoCode(const uint8_t*, uint32_t) { return 0; }
void NoFlag(int) {}
void NoData(const void*) {}
void NoChat(uint32_t, const char*, int) {}
void NoText(const char*) {}
const char* NoLine(int) { return ""; }
const char* NoName() { return ""; }
void NoDesc(const uint8_t*, uint32_t) {}
int NoIndex(int) { return 0; }
// Null is the answer for a row outside the list, and with the counts at 0 each row is outside. The
// pointer type in the table picks between this overload and the one without arguments.
const char* NoName(int) { return nullptr; }
int NoSearch(char*) { return 0; }
int NoGuid(int, uint8_t*) { return 0; }
uint32_t NoRowWord(int) { return 0; }
uint32_t NoRowUser(int, int) { return 0; }
int NoHost(const char*, const char*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
// Clears the flag so that the caller sees a plain refusal and not a wrong password.
int NoJoin(int, char*, int* wrong) {
  if (wrong) *wrong = 0;
  return 0;
}
void NoText(char*) {}
int NoCount(uint32_t) { return 0; }
void NoUser(int, uint32_t) {}
int NoPlayer(const char*, const char*, const void*, uint32_t) { return 0; }
}  // namespace

// The extern declaration in the header gives this constant external linkage; a constexpr object
// would otherwise be private to its source file.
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
    .netSend = NoSend,
    .netDrainMessages = NoDrain,
    .netDispatchMessage = Refuse,
    .netTakeSystemMessage = NoCode,
    .netSetIsHost = NoFlag,
    .netPublishPlayerData = NoData,
    .netAddChatLine = NoChat,
    .netSendChatLine = NoText,
    .netGetChatLine = NoLine,
    .netRefreshPlayers = Nothing,
    .netLeaveSession = Nothing,
    .netApplyDescMessage = NoDesc,
    .netGetSessionName = NoName,
    .netGetSessionPassword = NoName,
    .setNetStartFlag = NoFlag,
};

FrontEndImports gsFrontEndImports = kFrontEndImportsDefault;
