// The car simulation's import table with its defaults: the race's least forms.
#include "car/imports.h"

#include "car/car.h"
#include "core/fxmath.h"

namespace {
const int16_t kStartAngles[3] = {0, 0, 0};

int Zero(int) { return 0; }
int ZeroNone() { return 0; }
void NothingInt(int) {}
void AtOrigin(FxVector* out, int) { *out = FxVector{0, 0, 0}; }
const int16_t* FlatAngles() { return kStartAngles; }
void NoStageValues(int, int, int) {}
void* const* NoObjects(int, int, int* count) {
  *count = 0;
  return nullptr;
}
StageObject* NoObject(const void*) { return nullptr; }
const CollisionShape* NoShape(const void*) { return nullptr; }
int NotStanding(const void*, int) { return 0; }
void NoStanding(void*, int, int) {}
void NoPosition(FxVector* out, const void*) { *out = FxVector{0, 0, 0}; }
void NoEntry(void*) {}
int NoRouteValue(const CarState*) { return 0; }
void NoRoutePoint(int, FxVector* out) { *out = FxVector{0, 0, 0}; }
void NoRouteDirection(FxVector* out, int) { *out = FxVector{0, 0, 0}; }
}  // namespace

CarImports gsCarImports = {
    .stageStartPosition = AtOrigin,
    .stageStartAngles = FlatAngles,
    .resetCarRouteProgress = NothingInt,
    .resetPlayerStageValues = NoStageValues,
    .fadeIsCovering = Zero,
    .carCountWithGhost = ZeroNone,
    .carCollisionsOn = ZeroNone,
    .cellObjects = NoObjects,
    .entryObject = NoObject,
    .entryShape = NoShape,
    .objectStands = NotStanding,
    .setObjectStanding = NoStanding,
    .objectPosition = NoPosition,
    .standObjectForAll = NoEntry,
    .routePointCount = ZeroNone,
    .routeIsLoop = ZeroNone,
    .carRoutePoint = NoRouteValue,
    .routePoint = NoRoutePoint,
    .routePointFlags = Zero,
    .routeDirection = NoRouteDirection,
    .noteCarPlaced = NothingInt,
    .snapCameras = NothingInt,
};
