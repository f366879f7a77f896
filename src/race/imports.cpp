// The race's import table with its defaults.
#include "race/imports.h"

namespace {
void Nothing() {}
void NoBar(int) {}
int NoFit(int) { return 0; }
int NoCompression() { return 0; }
int FirstPlayer() { return 0; }
void NoHorizons(int, int, const uint8_t* const*, const uint32_t*, const uint8_t** start, const uint8_t** end) {
  *start = *end = nullptr;
}
int NoEntry(int) { return 0; }
void NoCarIndex(int, int) {}
void NoPlayer(int) {}
void NoHudReset(int) {}
void NoHudUpdate(int, int) {}
void NoIntensity(int32_t, int) {}
void NoParticle(int32_t, const FxVector*, const FxVector*, int32_t, const FxMatrix*, const uint8_t*, uint8_t, void*,
                uint8_t) {}
void NoStep(SceneNode*) {}
void NoFraction(int32_t) {}
void NoValue(int) {}
int NoKnockout() { return 1; }
void NoFadeStep(int, int) {}
void NoFadeFraction(int, int32_t, int) {}
}  // namespace

RaceImports gsRaceImports = {
    .invalidateRaceSetup = Nothing,
    .showLoadingBar = NoBar,
    .textureSizeFits = NoFit,
    .hasCompressedTextures = NoCompression,
    .turnPlayer = FirstPlayer,
    .selectHorizons = NoHorizons,
    .settleHorizonWeather = Nothing,
    .arrangement = FirstPlayer,
    .rosterActive = NoEntry,
    .rosterIdCount = FirstPlayer,
    .rosterCarModel = NoEntry,
    .rosterSetCarIndex = NoCarIndex,
    .buildObjectTables = Nothing,
    .hudResetForStage = NoHudReset,
    .hudUpdatePlayer = NoHudUpdate,
    .hudLoadStageResources = Nothing,
    .setWeatherIntensity = NoIntensity,
    .emitParticle = NoParticle,
    .initRaceEffects = Nothing,
    .updateParticles = NoStep,
    .interpolateParticles = NoFraction,
    .resetTurnPlayer = Nothing,
    .advanceTurnPlayer = NoValue,
    .setReturnToMenus = NoValue,
    .fadeAdvance = NoFadeStep,
    .fadeInterpolate = NoFadeFraction,
    .fadeResetAll = Nothing,
    .knockoutSetUpHeat = Nothing,
    .knockoutRecordHeat = Nothing,
    .knockoutLeaveIfOver = NoKnockout,
    .netCarResetState = NoPlayer,
};
