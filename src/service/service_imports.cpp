// The service area's import table and its defaults.
#include "service/imports.h"

// Supplies callbacks that do nothing, with netIsHost answering 0, and starts the live table as a
// copy, so calls need no null check.
const ServiceImports kServiceImportsDefault = {
    .netIsHost = [] { return 0; },
    .netSendStatus = [](int) {},
    .netSendTimeUp = [] {},
    .netUpdateLeaderboardNames = [] {},
    .netDestroyLocalPlayer = [] {},
    .netCloseSession = [] {},
    .netPumpMessages = [] {},
    .setQuitToMenuFlag = [] {},
};
ServiceImports gsServiceImports = kServiceImportsDefault;
