// The host's import table with its defaults: nothing above the host answers yet.
#include "host/imports.h"

namespace {
int32_t gnFullscreenDefault = 0;

int NoFrame() { return 0; }
void Nothing() {}
void NothingInt(int) {}
void NothingInt32(int32_t) {}
int NoMode() { return 0; }
int32_t* OwnFullscreenFlag() { return &gnFullscreenDefault; }
uint32_t NoWindowFlags() { return 0; }
int NotSuspended(int) { return 0; }
int NoGameKey(int) { return 0; }
double NoFramePeriod() { return 0.0; }
}  // namespace

HostImports gsHostImports = {
    NoFrame,  Nothing,        Nothing,      Nothing,        Nothing,      Nothing,
    Nothing,  NothingInt,     NothingInt,   NoMode,         OwnFullscreenFlag,
    NoWindowFlags, NothingInt32, NothingInt32, Nothing,     NothingInt,   Nothing,
    NotSuspended, NoGameKey,  NothingInt,   NothingInt,     Nothing,      NoFramePeriod,
};
