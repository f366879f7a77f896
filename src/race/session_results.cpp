// The session's answers that come from the race's results and standings: driver names
// in the tables, the player slots ordered by the championship, and the rival cars.
#include <initializer_list>

#include "car/car.h"
#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/progression.h"
#include "core/session.h"
#include "host/util.h"
#include "race/race.h"

namespace {
// Session_GetOpponentCar checks its index against a literal 15, so the table's length and that
// bound must change together.
const uint8_t kOpponentCars[15] = {0, 9, 10, 8, 4, 4, 9, 0, 10, 11, 8, 11, 4, 0, 10};
}  // namespace

// A player's own name takes precedence over the surname in the results. A null name becomes an
// empty string, since %s must not be given null.
const char* PlayerSlot_FormatDriverName(int driver) {
  int players = GameInfo_GetPlayerCount();
  if (players > kPlayerSlotCount) players = kPlayerSlotCount;
  for (int i = 0; i < players; ++i) {
    if (Results_GetPlayerDriver(i) != driver) continue;
    const char* name = PlayerSlot_GetName(i);
    return Util_FormatStatic("%s", name ? name : "");
  }
  const char* surname = Results_GetDriverSurname(driver);
  return Util_FormatStatic("%s", surname ? surname : "");
}

// Nothing is sorted here: players take drivers downwards from 15 and the remaining slots take
// drivers upwards from 0. With two players, slots 0 and 1 get drivers 15 and 14, and slot 2 gets
// driver 0.
void Session_OrderSlotsByStandings() {
  int players = GameInfo_GetPlayerCount();
  if (players > kPlayerSlotCount) players = kPlayerSlotCount;
  auto store = [](int slot, int driver) {
    PlayerSlot_SetStandings(slot, Standings_GetDriverPoints(driver), Standings_GetDriverTime(driver));
  };
  for (int i = 0; i < players; ++i) store(i, 15 - i);
  for (int i = 0; players + i < kPlayerSlotCount; ++i) store(players + i, i);
}

// Draws from cars 0 to 11 until one's class differs from those of a and b; -1 stands for no car. A
// class outside 0 to 5 is never marked, so it excludes nothing.
int Session_PickRivalCarOfOtherClass(int a, int b) {
  bool marked[6] = {};
  for (int car : {a, b}) {
    const int cls = car >= 0 ? Car_GetClass(car) : -1;
    if (cls >= 0 && cls <= 5) marked[cls] = true;
  }
  bool any = false;
  for (int car = 0; car < 12; ++car) {
    const int cls = Car_GetClass(car);
    any = any || cls < 0 || cls > 5 || !marked[cls];
  }
  if (!any) return a;  // every ordinary car is of a marked class: drawing would never end
  for (;;) {
    const int car = Util_Random() % 12;
    const int cls = Car_GetClass(car);
    if (cls < 0 || cls > 5 || !marked[cls]) return car;
  }
}

// The loop ends because at most two cars of three or four are excluded: for a = 17 and b = 18 only
// 19 can be returned.
int Session_PickBonusRivalCar(int a, int b) {
  const bool top = a >= 17 && a <= 19;
  const int first = top ? 17 : 12;
  const int count = top ? 3 : 4;
  for (;;) {
    const int car = first + Util_Random() % count;
    if (car != a && car != b) return car;
  }
}

void Session_PickRivalCars() {
  if (Session_GetOpponentCount() == 0) return;
  const int car = PlayerSlot_GetCar(0);
  const int cls = Car_GetClass(car);
  int32_t t[6];
  if ((cls >= 0 && cls <= 5) || cls == 12) {
    if (GameInfo_IsAttractDemo()) {
      const int32_t demo[6] = {0, 8, 10, 0, 8, 10};
      for (int i = 0; i < 6; ++i) Session_SetRivalValue(i, demo[i]);
      return;
    }
    // Three cars fill six values, each three places apart. Passing t[1] to the second draw keeps
    // the two drawn cars in different classes.
    t[0] = t[3] = car;
    t[1] = t[4] = Session_PickRivalCarOfOtherClass(car, -1);
    t[2] = t[5] = Session_PickRivalCarOfOtherClass(car, t[1]);
  } else if (cls == 8) {
    for (int i = 0; i < 6; ++i) t[i] = 16;
  } else if (cls == 13) {
    for (int i = 0; i < 6; ++i) t[i] = 21;
  } else {
    t[0] = t[3] = car;
    t[1] = t[4] = Session_PickBonusRivalCar(car, -1);
    t[2] = t[5] = Session_PickBonusRivalCar(car, t[1]);
  }
  for (int i = 0; i < 6; ++i) Session_SetRivalValue(i, t[i]);
}

// An index out of range gives 0, which is also a real entry of the table, so callers cannot tell
// the two apart.
int Session_GetOpponentCar(int n) {
  const int mode = GameInfo_GetGameMode();
  if (mode >= 5 && mode <= 7) return n >= 0 && n <= 5 ? Race_GetChallengeOpponentCar(n) : 0;
  return n >= 0 && n < 15 ? kOpponentCars[n] : 0;
}

bool Race_AdvanceStage() {
  bool podium = false;
  const int players = GameInfo_GetPlayerCount();
  // One player with a place of 2 or less is enough; the others cannot undo it.
  for (int p = 0; p < players && p < kPlayerSlotCount; ++p)
    if (Standings_GetDriverPointsPlace(Results_GetPlayerDriver(p)) <= 2) podium = true;
  return Session_AdvanceStage(podium);
}
