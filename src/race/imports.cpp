// The race's import table with its defaults.
#include "race/imports.h"

#include "core/fxmath.h"

namespace {
// An entry can share this stub only if it takes and returns nothing; other signatures need their
// own, since a function pointer's type must match exactly.
void Nothing() {}
void NoBar(int) {}
int NoFit(int) { return 0; }
int NoCompression() { return 0; }
// Both out pointers are written, so the caller reads null, a result the table allows, instead of
// an uninitialised pointer.
void NoHorizons(int, int, const uint8_t* const*, const uint32_t*, const uint8_t** start, const uint8_t** end) {
  *start = *end = nullptr;
}
void NoHudReset(int) {}
void NoHudUpdate(int, int) {}
void NoParticle(int32_t, const FxVector*, const FxVector*, int32_t, const FxMatrix*, const uint8_t*, uint8_t, void*,
                uint8_t) {}
void NoStep(SceneNode*) {}
void NoFraction(int32_t) {}
void NoValue(int) {}
const uint8_t* NoBuffer() { return nullptr; }
// Answers 1 where the other int stubs answer 0: without a bracket the tournament counts as over.
int NoKnockout() { return 1; }
int NoMenu() { return 0; }
void NoFadeStep(int, int) {}
void NoFadeFraction(int, int32_t, int) {}
void NoCarEvents(const CarEvent*, int) {}
void NoAirFlow(FxVector* out) { out->x = out->y = out->z = 0; }
// Without a screen to fade, what the fade leads to happens at once.
void NoFade(int slot, int32_t, void (*callback)(int), int, int, int, uint32_t) {
  // Runs inside the fadeStart call, before it returns, whatever the kind or duration. A caller
  // must therefore have its state ready before asking for the fade.
  if (callback) callback(slot);
}
}  // namespace

// Entries must follow the member order of RaceImports, as designated initialisers require. A
// member left out here would be a null pointer and crash when called through the table, so a new
// import needs its stub too.
constexpr RaceImports kRaceImportsDefault = {
    .showLoadingBar = NoBar,
    .textureSizeFits = NoFit,
    .hasCompressedTextures = NoCompression,
    .selectHorizons = NoHorizons,
    .settleHorizonWeather = Nothing,
    .hudResetForStage = NoHudReset,
    .hudUpdatePlayer = NoHudUpdate,
    .hudLoadTextures = Nothing,
    .hudLoadSounds = Nothing,
    .emitParticle = NoParticle,
    .initRaceEffects = Nothing,
    .updateParticles = NoStep,
    .interpolateParticles = NoFraction,
    .carEvents = NoCarEvents,
    .setReturnToMenus = NoValue,
    .fadeAdvance = NoFadeStep,
    .fadeInterpolate = NoFadeFraction,
    .fadeResetAll = Nothing,
    .fadeStart = NoFade,
    .clearLightGlows = Nothing,
    .knockoutSetUpHeat = Nothing,
    .knockoutRecordHeat = Nothing,
    .knockoutLeaveIfOver = NoKnockout,
    .stageMenuLetsCameraKey = NoMenu,
    .dashUpdate = NoValue,
    .dashInterpolate = NoFraction,
    .airFlow = NoAirFlow,
    .loadSkyModels = Nothing,
    .initSky = Nothing,
    .interpolateSky = NoFraction,
    .skyTimeTableBuffer = NoBuffer,
    .netSendFinish = [](int32_t) {},
    .netSendStatus = [](int) {},
    .netSendReady = [] {},
    .netResetSendState = Nothing,
    .netScoreStage = Nothing,
    .skidInit = Nothing,
    .skidClearAll = Nothing,
    .skidAdvanceRings = NoValue,
    .emitWheelGravel = NoValue,
    .emitWheelSpray = NoValue,
    .emitWheelVegetation = NoValue,
    .updateCarDirt = NoValue,
    .paintDirt = Nothing,
    .lightningStrike = [] { return -1; },
    .showLightning = [](int16_t) {},
    .tickEffects = Nothing,
    .launchFirework = Nothing,
    .startEndMenu = Nothing,
};

// The writable copy that gets filled. Copying a constexpr object is constant initialisation, so
// the defaults are in place before any dynamic initialiser runs.
RaceImports gsRaceImports = kRaceImportsDefault;
