// Drivers' standings as the session and saved games read and restore them. Only the
// stored values for now: sorting and the results screens come with the race results.
#include "race/race.h"

namespace {
int ganDriverPoints[16];
int ganDriverTime[16];
int ganDriverWins[16];

bool ValidDriver(int d) { return d >= 0 && d < 16; }
}  // namespace

int Standings_GetDriverPoints(int d) { return ValidDriver(d) ? ganDriverPoints[d] : 0; }
int Standings_GetDriverTime(int d) { return ValidDriver(d) ? ganDriverTime[d] : 0; }
int Standings_GetDriverWins(int d) { return ValidDriver(d) ? ganDriverWins[d] : 0; }
void Standings_SetDriverPoints(int d, int v) {
  if (ValidDriver(d)) ganDriverPoints[d] = v;
}
void Standings_SetDriverTime(int d, int v) {
  if (ValidDriver(d)) ganDriverTime[d] = v;
}
void Standings_SetDriverWins(int d, int v) {
  if (ValidDriver(d)) ganDriverWins[d] = v;
}

int Results_GetPlayerDriver(int player) { return 15 - player; }

// The drivers' names come with the race texts; until then a computer driver has none.
const char* Results_GetDriverSurname(int) { return ""; }

// No challenge roster is loaded yet.
int Race_GetChallengeOpponentCar(int) { return 0; }

namespace {
PlayerAwards gaPlayerAwards[4];
int ganChallengePlace[8] = {7, 7, 7, 7, 7, 7, 7, 7};
}  // namespace

PlayerAwards* Results_GetPlayerAwards(int player) {
  return player >= 0 && player < 4 ? &gaPlayerAwards[player] : nullptr;
}
void Results_ClearAwards() {
  for (PlayerAwards& a : gaPlayerAwards) a = PlayerAwards{};
}
int Standings_GetPlayerPlace(int player) { return player >= 0 && player < 8 ? ganChallengePlace[player] : 7; }
void Standings_SetPlayerPlace(int player, int place) {
  if (player >= 0 && player < 8) ganChallengePlace[player] = place;
}
