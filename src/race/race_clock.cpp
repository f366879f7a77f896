// Stored values of the race clock, the places and the route's timing lines, as the
// records code reads them; the race tick fills them once it runs.
#include "race/race.h"

namespace {
constexpr int kCars = 16;
int ganLineTime[kCars][10];
int ganLapValue[kCars][6];
int ganPointsPlace[kCars] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15};
int ganTimePlace[kCars] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15};
int gnTimingLineCount;
int32_t ganTimingLinePosition[10];
int gabChallengeRecordFlag[kCars];
int gbSharedChallengeRecordFlag;

bool ValidCar(int c) { return c >= 0 && c < kCars; }
}  // namespace

int Standings_GetDriverPointsPlace(int d) { return ValidCar(d) ? ganPointsPlace[d] : 15; }
int Standings_GetDriverTimePlace(int d) { return ValidCar(d) ? ganTimePlace[d] : 15; }
void Standings_SetDriverPlaces(int d, int pointsPlace, int timePlace) {
  if (!ValidCar(d)) return;
  ganPointsPlace[d] = pointsPlace;
  ganTimePlace[d] = timePlace;
}

int RaceClock_GetLineTime(int car, int line) {
  return ValidCar(car) && line >= 0 && line < 10 ? ganLineTime[car][line] : 0;
}
int RaceClock_GetLapValue(int car, int n) { return ValidCar(car) && n >= 0 && n < 6 ? ganLapValue[car][n] : 0; }
void RaceClock_SetLineTime(int car, int line, int time) {
  if (ValidCar(car) && line >= 0 && line < 10) ganLineTime[car][line] = time;
}
void RaceClock_SetLapValue(int car, int n, int value) {
  if (ValidCar(car) && n >= 0 && n < 6) ganLapValue[car][n] = value;
}

int Stage_GetTimingLineCount() { return gnTimingLineCount; }
void Stage_SetTimingLineCount(int count) { gnTimingLineCount = count < 0 ? 0 : count > 10 ? 10 : count; }
int32_t Stage_GetTimingLinePosition(int line) { return line >= 0 && line < 10 ? ganTimingLinePosition[line] : 0; }
void Stage_SetTimingLinePosition(int line, int32_t position) {
  if (line >= 0 && line < 10) ganTimingLinePosition[line] = position;
}

int Race_GetChallengeRecordFlag(int player) { return ValidCar(player) ? gabChallengeRecordFlag[player] : 0; }
int Race_GetSharedChallengeRecordFlag() { return gbSharedChallengeRecordFlag; }
void Race_SetChallengeRecordFlags(int player, int flag, int sharedFlag) {
  if (ValidCar(player)) gabChallengeRecordFlag[player] = flag;
  gbSharedChallengeRecordFlag = sharedFlag;
}

namespace {
int ganFinishPlace[16];
}

int RaceClock_GetFinishPlace(int car) { return car >= 0 && car < 16 ? ganFinishPlace[car] : 0; }
void RaceClock_SetFinishPlace(int car, int place) {
  if (car >= 0 && car < 16) ganFinishPlace[car] = place;
}

namespace {
int gbRaceDecided = 0;
}

int RaceClock_IsRaceDecided() { return gbRaceDecided; }
void RaceClock_SetRaceDecided(int decided) { gbRaceDecided = decided != 0; }
