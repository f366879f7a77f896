// The weather a player fixed for the next stage; the rally's rolled conditions join it here.
#include "core/session.h"

namespace {
int gbWeatherFixed;
int gnFixedWeatherKind;
}  // namespace

void Session_SetFixedWeather(int flag, int kind) {
  gbWeatherFixed = flag;
  gnFixedWeatherKind = kind;
}
int Session_IsWeatherFixed() { return gbWeatherFixed != 0; }
int Session_GetFixedWeatherKind() { return gnFixedWeatherKind; }
