// The front end's import table with its defaults.
#include "frontend/imports.h"

namespace {
void NoExit(int, int, int) {}
int NoResults() { return 0; }
int Zero() { return 0; }
void Nothing() {}
void NoMenuPlayer(int) {}
int NoSend(uint32_t, int, const void*, uint32_t) { return 0; }
void NoDrain(void (*)(uint32_t, const uint8_t*, uint32_t), void (*)(const uint8_t*, uint32_t)) {}
int Refuse(uint32_t, const uint8_t*, uint32_t) { return -1; }
uint32_t NoCode(const uint8_t*, uint32_t) { return 0; }
void NoFlag(int) {}
void NoData(const void*) {}
void NoChat(uint32_t, const char*, int) {}
void NoText(const char*) {}
const char* NoLine(int) { return ""; }
const char* NoName() { return ""; }
void NoDesc(const uint8_t*, uint32_t) {}
}  // namespace

constexpr FrontEndImports kFrontEndImportsDefault = {
    .endFrontEnd = NoExit,
    .networkResultsFirst = NoResults,
    .menuPlayer = Zero,
    .netIsHost = Zero,
    .rallyMovieShown = Zero,
    .rosterReset = Nothing,
    .clearChatLines = Nothing,
    .setMenuPlayer = NoMenuPlayer,
    .netSend = NoSend,
    .netDrainMessages = NoDrain,
    .netDispatchMessage = Refuse,
    .netTakeSystemMessage = NoCode,
    .netSetIsHost = NoFlag,
    .netSetJoinable = NoFlag,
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
