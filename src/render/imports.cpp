// The renderer's import table with its defaults: no cars, no race, nothing queued above.
#include "render/imports.h"

namespace {
CarState* NoCar(int) { return nullptr; }
int Zero() { return 0; }
int32_t OneStep() { return 65536 / 25; }
const void* NoSection(const CarState*, int) { return nullptr; }
char NoLetter(int) { return 0; }
int32_t NoGround(const FxVector*, FxVector*, int16_t*, int16_t*, int16_t*, int32_t reference) { return reference; }
SceneNode* NoRoot() { return nullptr; }
void Nothing() {}
void NoDistance(int, int, int) {}
int Fits(uint32_t) { return 1; }
void NoIcon(const char*, GfxTexture*) {}
char* SameText(char* text) { return text; }
void NoFlush(int) {}
void NoDraw(SceneNode*, int) {}
int NoCars(const int16_t** list) {
  *list = nullptr;
  return 0;
}
int NoType(int) { return -1; }
CarDamage* NoDamage(int) { return nullptr; }
int NoSpin(int, int) { return 0; }
int NotNarrow(const CarState*, int) { return 0; }
int32_t NoHeight(const FxVector*, FxVector*, int16_t*, int16_t*, int32_t reference) { return reference; }
void NoDetail(int, int) {}
uint8_t AllViews(int) { return 0xFF; }
int32_t NoValue(int) { return 0; }
const char* NoPrefix(int) { return nullptr; }
}  // namespace

RenderImports gsRenderImports = {
    NoCar,  Zero,       OneStep, NoSection, NoLetter, NoGround, NoRoot,  Zero,   Nothing, NoDistance,
    Fits,       Fits,    NoIcon,    SameText, NoFlush,  NoFlush, NoFlush, NoDraw, NoDraw,     Zero,
    NoCars, NoType,     NoDamage, NoSpin,   NotNarrow, NoHeight, NoDetail, AllViews,
    NoValue, NoPrefix,
};
