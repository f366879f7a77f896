// The host's import table with its defaults: nothing above the host answers yet.
#include "host/imports.h"

namespace {
// Backs the fullscreen flag while the defaults stand: the main loop dereferences fullscreenFlag()
// unchecked, so it needs a real address.
int32_t gnFullscreenDefault = 0;

int NoFrame() { return 0; }
void Nothing() {}
void NothingInt(int) {}
void NothingInt32(int32_t) {}
// With 0 here the main loop shows and switches the window itself and sleeps 5 ms a pass.
int NoMode() { return 0; }
int32_t* OwnFullscreenFlag() { return &gnFullscreenDefault; }
uint32_t NoWindowFlags() { return 0; }
int NotSuspended(int) { return 0; }
int NoGameKey(int) { return 0; }
double NoFramePeriod() { return 0.0; }
}  // namespace

// The host calls entries without a null test, so a new field needs a default here, in the struct's
// order.
constexpr HostImports kHostImportsDefault = {
    .runFrame = NoFrame,
    .onQuit = Nothing,
    .saveGameInfoIfChanged = Nothing,
    .updateVoices = Nothing,
    .soundFocusChanged = Nothing,
    .suspendMusic = Nothing,
    .resumeMusic = Nothing,
    .setMixerPaused = NothingInt,
    .setFullscreen = NothingInt,
    .hasDisplayMode = NoMode,
    .fullscreenFlag = OwnFullscreenFlag,
    .windowFlags = NoWindowFlags,
    .pushKey = NothingInt32,
    .pushChar = NothingInt32,
    .clearKeyQueue = Nothing,
    .setMouseCapture = NothingInt,
    .resetMouseSlot = Nothing,
    .setInputSuspended = NotSuspended,
    .scancodeToGameKey = NoGameKey,
    .ignoreKeyUntilReleased = NothingInt,
    .noteKeyPressed = NothingInt,
    .clearKeyTaps = Nothing,
    .framePeriodMs = NoFramePeriod,
};

// Constant-initialised, so usable even from other files' static constructors.
HostImports gsHostImports = kHostImportsDefault;
