// Two local racers in a challenge duel: the one ahead on the route loses a little
// engine power and the one behind gains as much, growing with the gap from 3 to 15
// route points.
#include "car/car.h"
#include "car/car_stages.h"
#include "core/gameinfo.h"
#include "core/session.h"

namespace {

constexpr int32_t kGapFree = 196608;    // 3 points: no trim
constexpr int32_t kGapFull = 983040;    // 15 points: the full trim
constexpr int32_t kGapScale = 5461;     // 1/12: the 12 points between them
constexpr int32_t kFullTrim = 3276;     // 0.05 of engine power

int16_t gaRaceProgress[kCarListMax] = {};

int32_t Progress(int slot) { return slot >= 0 && slot < kCarListMax ? gaRaceProgress[slot] : 0; }

}  // namespace

void Car_SetRaceProgress(const int16_t progress[kCarListMax]) {
  for (int i = 0; i < kCarListMax; ++i) gaRaceProgress[i] = progress ? progress[i] : 0;
}

void Phys_ApplyDuelCatchUp(CarState* cars, const int16_t* list, int count) {
  if (count != 2 || !cars || !list || Session_GetLocalRacerCount() != 2 || !Session_IsChallengeMode() ||
      !GameInfo_GetDuelCatchUp())
    return;
  CarState* first = &cars[list[0]];
  CarState* second = &cars[list[1]];
  const int32_t d = Progress(first->slot) - Progress(second->slot);
  const int64_t g = static_cast<int64_t>(d < 0 ? -d : d) * 65536;
  int32_t bonus = 0;
  if (g >= kGapFull) {
    bonus = kFullTrim;
  } else if (g > kGapFree) {
    bonus = static_cast<int32_t>((((g - kGapFree) * kGapScale >> 16) * kFullTrim) >> 16);
  }
  CarState* ahead = d >= 0 ? first : second;
  CarState* behind = d >= 0 ? second : first;
  ahead->enginePower = ahead->enginePowerBase - bonus;
  behind->enginePower = behind->enginePowerBase + bonus;
}
