// The stage's knockable objects stand again for every active car (restarts, a
// recording's rewind); a ghost car's bits come back without raising the objects.
#include "car/car.h"
#include "car/car_records.h"
#include "race/route.h"

void Stage_StandAllObjects() {
  StageObjectEntry* first = nullptr;
  int count = 0;
  Stage_GetKnockableEntries(&first, &count);
  if (!first) return;
  const int cars = Car_GetActiveCount();
  for (int car = 0; car < cars && car < kRouteCars; ++car) {
    const int ghost = car < Car_GetStateCount() && Car_Get(car)->isGhost != 0;
    for (int i = 0; i < count; ++i) Stage_StandObjectForCar(&first[i], car, ghost);
  }
}
