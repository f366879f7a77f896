// Repairs and set-up changes in the service park: each costs a fixed part of the
// player's service time, what the time cannot pay is refused, and every change can be
// taken back for its time. Repairs work on the working copy of the player's row; the
// player's own row keeps the state at entry, which undo copies back from.
#include <algorithm>
#include <cstring>

#include "car/car.h"
#include "core/session.h"
#include "host/log.h"
#include "service/service_internal.h"
#include "service/service_panels.h"

// Hundredths of a second, indexed by component: 96000 is 16 minutes. Entry 0 is no component, and
// ValidComponent turns it away.
const int32_t gaServiceRepairTimes[kServiceComponents] = {0,     96000, 48000, 48000, 72000, 60000,
                                                          60000, 84000, 36000, 24000, 48000, 48000};
// Each cost is 6000 times the minutes in the table below, so the two must change together.
const int32_t gaServiceSetupCosts[kServiceSetupBytes] = {12000, 30000, 48000, 42000, 24000, 24000, 30000};
const int32_t gaServiceSetupMinutes[kServiceSetupBytes] = {2, 5, 8, 7, 4, 4, 5};
const int8_t gaServiceSetupComponent[kServiceSetupBytes] = {0, 1, 3, 4, 5, 5, 7};

namespace {

constexpr int kPartValues = 316;
constexpr int kRowEnd = kPlayerRowSize;
static_assert(kPartValues + 12 == kRowEnd);

// The panel bytes each component's damage lives in: first and count (the body's are two runs).
struct PanelRun {
  int first, count;
};
// Offsets count from kRowPanels. Together with the body's second run the entries cover bytes 0 to
// 33 without overlap, so repairing one component leaves the panel bytes of the others alone.
constexpr PanelRun kRuns[kServiceComponents] = {{0, 0},  {14, 1}, {15, 1}, {6, 4},  {16, 1}, {10, 4},
                                                {17, 6}, {4, 2},  {23, 1}, {24, 1}, {25, 1}, {0, 4}};
constexpr PanelRun kBodySecondRun = {26, 8};

bool ValidPlayer(int p) { return p >= 0 && p < kServicePlayers; }
bool ValidComponent(int c) { return c > 0 && c < kServiceComponents; }

const uint8_t* StartRow(int p) { return Session_GetPlayerRow(p); }

// The byte the damage is shown as: the largest of its run (the body shows its first).
int ShownByte(const uint8_t* row, int c) {
  if (!row || !ValidComponent(c)) return 0;
  const PanelRun run = kRuns[c];
  if (c == kServiceComponentBody) return row[kRowPanels + run.first];
  int most = 0;
  for (int i = 0; i < run.count; ++i) most = std::max<int>(most, row[kRowPanels + run.first + i]);
  return most;
}

bool AnyNonZero(const uint8_t* p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[i]) return true;
  return false;
}

// More than the shown byte counts here: either run, the detached bytes or the dent count is
// enough. The body can therefore need repair while ServiceRepair_GetDamagePercent gives 0.
bool BodyDamaged(const uint8_t* row) {
  return AnyNonZero(row + kRowPanels + kRuns[kServiceComponentBody].first, kRuns[kServiceComponentBody].count) ||
         AnyNonZero(row + kRowPanels + kBodySecondRun.first, kBodySecondRun.count) ||
         AnyNonZero(row + kRowDetached, kRowEnd - kRowDetached) || row[kRowDentCount] != 0;
}

bool Damaged(const uint8_t* row, int c) { return c == kServiceComponentBody ? BodyDamaged(row) : ShownByte(row, c) != 0; }

// Turns component 3's four bytes into the corner offsets ServiceCar_PlaceBody reads: a byte of 255
// becomes 65536 and moves corner 0 by -13107, about 0.2 down.
void SetSuspensionFrom(int p, const uint8_t* row) {
  static constexpr int32_t kSag[4] = {-13107, -13107, 6553, -6554};
  for (int k = 0; k < 4; ++k) {
    const int64_t v = row[kRowPanels + 6 + k] * 65536 / 255;
    gaServiceCarParts[p].suspension[k] = static_cast<int32_t>((v * kSag[k]) >> 16);
  }
}

// Set-up bytes from 2 on hold ten times the menu value, so a 5 is compared and stored as 50.
int32_t SetupValue(int b, int v) { return b >= 2 ? v * 10 : v; }

}  // namespace

int ServiceRepair_GetDamagePercent(int player, int component, int fromStart) {
  if (!ValidPlayer(player)) return 0;
  const uint8_t* row = fromStart ? StartRow(player) : gaServicePlayerRows[player];
  const int b = ShownByte(row, component);
  if (b == 0) return 0;
  // Bytes 1 and 2 would come out as 0 below, so they are raised to 1 and slight damage still
  // shows.
  if (b <= 2) return 1;
  // The factor is a little over 100/255 of 2 to the 23rd, so that 255 still gives 100 after the
  // cut; 128 gives 50.
  return static_cast<int>((static_cast<int64_t>(b) * 3289700) >> 23);
}

bool ServiceRepair_IsRepaired(int player, int component) {
  return ValidPlayer(player) && ValidComponent(component) && Service_GetRepairMark(player, component) != 0;
}

bool Service_IsEntryAvailable(int component, int carClass) {
  if (component == 4) return Car_ClassHasDifferential(carClass) != 0;
  if (component == 2) return Car_ClassHasTurbo(carClass) != 0;
  return true;
}

int Service_GetPlayerCarClass(int player) {
  const int cls = Car_GetClass(PlayerSlot_GetCar(player));
  // A negative class becomes 0, so callers never get a negative index.
  return cls < 0 ? 0 : cls;
}

// Takes the time without asking whether there is enough; ServiceRepair_TryRepair checks that
// first. An undamaged component costs nothing and gets no mark.
void ServiceRepair_Apply(int player, int c) {
  if (!ValidPlayer(player) || !ValidComponent(c)) return;
  uint8_t* row = gaServicePlayerRows[player];
  // Read before anything is cleared, since the charge at the end depends on it.
  const bool damaged = Damaged(row, c);
  if (c == kServiceComponentBody) {
    if (damaged) {
      for (int d = 0; d < kServiceDents; ++d) {
        // Each dent record is blanked to zeros, with the end mark in its last byte.
        std::memset(row + d * kServiceDentBytes, 0, kServiceDentBytes - 1);
        row[d * kServiceDentBytes + kServiceDentBytes - 1] = kServiceDentEnd;
      }
      row[kRowDentCount] = 0;
      row[kRowFirstDent] = 0;
      std::memset(row + kRowPanels + kRuns[c].first, 0, static_cast<size_t>(kRuns[c].count));
      std::memset(row + kRowPanels + kBodySecondRun.first, 0, kBodySecondRun.count);
      std::memset(row + kRowDetached, 0, kRowEnd - kRowDetached);
    }
    ServiceCar_ResetBody(player);
  } else if (damaged) {
    std::memset(row + kRowPanels + kRuns[c].first, 0, static_cast<size_t>(kRuns[c].count));
    // The body's tilt comes from these offsets and not from the row, so they have to be cleared as
    // well.
    if (c == 3) std::memset(gaServiceCarParts[player].suspension, 0, sizeof gaServiceCarParts[player].suspension);
  }
  if (!damaged) return;
  gsServiceState.serviceTimeLeft[player] -= gaServiceRepairTimes[c];
  gaServiceRepairMarks[player][c] = 1;
  Log_Print("service: player %d's component %d repaired", player + 1, c);
}

bool ServiceRepair_TryRepair(int player, int c) {
  if (!ValidPlayer(player) || !ValidComponent(c) || gaServiceRepairMarks[player][c]) return false;
  if (gsServiceState.serviceTimeLeft[player] - gaServiceRepairTimes[c] < 0) {
    // An undamaged component can fail the time test too, but only one with a percentage to show
    // sets off the flash.
    if (ServiceRepair_GetDamagePercent(player, c, 0) > 0) Service_StartFlash();
    return false;
  }
  ServiceRepair_Apply(player, c);
  return true;
}

void ServiceRepair_Undo(int player, int c) {
  // The mark guards the refund: without it a second undo would give the time back again.
  if (!ServiceRepair_IsRepaired(player, c)) return;
  uint8_t* row = gaServicePlayerRows[player];
  const uint8_t* start = StartRow(player);
  if (!start) return;
  const PanelRun run = kRuns[c];
  std::memcpy(row + kRowPanels + run.first, start + kRowPanels + run.first, static_cast<size_t>(run.count));
  // Runs after the copy because it reads the restored bytes.
  if (c == 3) SetSuspensionFrom(player, row);
  if (c == kServiceComponentBody) {
    std::memcpy(row, start, kRowFirstDent + 1);  // the dents, their count and the first
    std::memcpy(row + kRowPanels + kBodySecondRun.first, start + kRowPanels + kBodySecondRun.first,
                kBodySecondRun.count);
    std::memcpy(row + kRowDetached, start + kRowDetached, kRowEnd - kRowDetached);
    // The working row, so a suspension repaired meanwhile stays repaired on the car.
    ServiceCar_ShowDamageFrom(player, row);
  }
  gsServiceState.serviceTimeLeft[player] += gaServiceRepairTimes[c];
  gaServiceRepairMarks[player][c] = 0;
}

// Returns false only when the time cannot pay. A byte is paid for once: from a start of 40, going
// to 50 takes its cost, 50 to 60 is free, and going back to 40 returns the cost.
bool ServiceSetup_Change(int player, int b, int v) {
  if (!ValidPlayer(player) || b < 0 || b >= kServiceSetupBytes) return true;
  const int32_t value = SetupValue(b, v);
  uint8_t& working = gaServiceSetups.working[player][b];
  const uint8_t start = gaServiceSetups.start[player][b];
  if (gaServiceSetups.paid[player][b]) {
    // The paid flag stands for a byte moved off its start value, so coming back has to go through
    // the refund.
    if (value == start)
      ServiceSetup_Revert(player, b);
    else
      working = static_cast<uint8_t>(value);
    return true;
  }
  if (value == start) return true;
  if (gsServiceState.serviceTimeLeft[player] - gaServiceSetupCosts[b] < 0) return false;
  working = static_cast<uint8_t>(value);
  gsServiceState.serviceTimeLeft[player] -= gaServiceSetupCosts[b];
  gaServiceSetups.paid[player][b] = 1;
  Log_Print("service: player %d's set-up %d changed from %d to %d", player + 1, b, start, value);
  return true;
}

void ServiceSetup_Revert(int player, int b) {
  // Only a paid change is refunded: an unchanged entry gives no time back.
  if (!ValidPlayer(player) || b < 0 || b >= kServiceSetupBytes || !gaServiceSetups.paid[player][b]) return;
  gaServiceSetups.working[player][b] = gaServiceSetups.start[player][b];
  gsServiceState.serviceTimeLeft[player] += gaServiceSetupCosts[b];
  gaServiceSetups.paid[player][b] = 0;
}

bool ServiceSetup_CanAdjust(int player, int b) {
  if (!ValidPlayer(player) || b < 0 || b >= kServiceSetupBytes) return false;
  // A paid byte stays adjustable with no time left, as further changes are free. Having exactly
  // the cost is enough, as in ServiceSetup_Change.
  return gsServiceState.serviceTimeLeft[player] >= gaServiceSetupCosts[b] || gaServiceSetups.paid[player][b];
}
