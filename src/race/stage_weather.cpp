// The stage's wetness ramp from its start and end weather codes: where along the route
// the road changes from the start's wetness to the end's.
#include "core/session.h"
#include "core/weather.h"
#include "race/race.h"
#include "race/route.h"

namespace {
// Per weather code 0-8 (none, rain, snow at three strengths each).
constexpr int kKind[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
constexpr int32_t kIntensity[9] = {0, 32768, 65536, 26214, 45875, 65536, 26214, 45875, 65536};
constexpr int32_t kWetness[9] = {0, 0, 0, 45875, 55705, 65536, 45875, 55705, 65536};

int Code(int32_t code) { return code >= 0 && code < 9 ? code : 0; }
}  // namespace

void Weather_GetStageParams(int32_t* startWetness, int32_t* endWetness, int32_t* startPoint, int32_t* endPoint) {
  const int32_t* codes = Session_GetStageWeather(Session_GetStage());
  const int s = Code(codes[0]);
  const int e = Code(codes[1]);
  int32_t startIntensity = kIntensity[s];
  int32_t endIntensity = kIntensity[e];
  // Precipitation that begins or stops during the stage starts or ends at nothing.
  if (kKind[s] == 0) {
    if (kKind[e] != 0) startIntensity = 0;
  } else if (kKind[e] == 0) {
    endIntensity = 0;
  }
  int32_t first = 0, last = 0;
  if (startIntensity != endIntensity) {
    const int32_t count = Race_GetRoutePointCount();
    first = count / 5;
    last = count - first / 5;
  }
  if (startWetness) *startWetness = kWetness[s];
  if (endWetness) *endWetness = kWetness[e];
  if (startPoint) *startPoint = first * 65536;
  if (endPoint) *endPoint = last * 65536;
}
