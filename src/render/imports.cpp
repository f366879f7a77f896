// The renderer's import table with its defaults: no ground, no race, nothing above.
#include "render/imports.h"

namespace {
int Zero() { return 0; }
int32_t NoGround(const FxVector*, FxVector*, int16_t*, int16_t*, int16_t*, int32_t reference) { return reference; }
SceneNode* NoRoot() { return nullptr; }
void Nothing() {}
void NoDistance(int, int, int) {}
int Fits(uint32_t) { return 1; }
void NoIcon(const char*, GfxTexture*) {}
char* SameText(char* text) { return text; }
int32_t NoHeight(const FxVector*, FxVector*, int16_t*, int16_t*, int32_t reference) { return reference; }
void NoGlows(SceneNode*, int) {}  // nor particles
void NoSpin(int, int) {}
}  // namespace

constexpr RenderImports kRenderImportsDefault = {
    .groundSurface = NoGround,
    .cameraGroundSurface = NoGround,
    .raceSceneRoot = NoRoot,
    .raceSplitScreenReplay = Zero,
    .raceResetCarViewState = Nothing,
    .raceSetViewDrawDistance = NoDistance,
    .textureWidthFits = Fits,
    .textureHeightFits = Fits,
    .vectoriseIcon = NoIcon,
    .textToFontUpper = SameText,
    .stageFog = Zero,
    .groundHeight = NoHeight,
    .drawParticles = NoGlows,
    .drawLightGlows = NoGlows,
    .clearWheelSpin = NoSpin,
};

// Copied from a constexpr table, so the pointers are set before any dynamic initialiser runs.
RenderImports gsRenderImports = kRenderImportsDefault;
