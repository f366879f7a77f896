// When a network race's finish countdown started: the display counts down from it.
#include "race/race.h"

namespace {
struct FinishCountdown {
  uint8_t started;
  uint32_t start;
};
FinishCountdown gsFinishCountdown{};
}  // namespace

void Race_StartFinishCountdown(uint32_t gameClock) {
  if (gsFinishCountdown.started) return;
  gsFinishCountdown = {1, gameClock};
}

void Race_ClearFinishCountdown() { gsFinishCountdown = {}; }

int Race_GetFinishCountdown(uint32_t* start) {
  if (start) *start = gsFinishCountdown.start;
  return gsFinishCountdown.started;
}
