// The co-driver in the race: the spoken start countdown and the go call, taking the
// pace notes as the cars pass their route points into each player's five display slots,
// the wrong-way warning, and which arrow a note shows.
#include "car/car.h"
#include "car/car_records.h"
#include "core/gameinfo.h"
#include "core/sequence.h"
#include "core/session.h"
#include "race/race.h"
#include "race/race_internal.h"
#include "race/route.h"

namespace {

// A slot's flags hold the timer in the low eight bits, then the in-use and spoken bits; kSlotBits
// covers all ten.
constexpr uint32_t kTimerMask = 0xFF, kInUse = 0x100, kSpoken = 0x200, kSlotBits = 0x3FF;
constexpr int kGoSample = 13, kCountdownSample3 = 56;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kRed = 0xFF0000FFu, kYellow = 0xFFFF0DFFu;  // RGBA

// The cursor is the last route point whose notes were dealt with. The wrong-way mark trails the
// car and starts at 9999, beyond the points compared with it, so that the first update pulls it
// down. The announced entries record which countdown seconds have been handled.
struct CoDriverPlayer {
  CoDriverSlot slots[kCoDriverSlots];
  int32_t cursor;
  int32_t wrongWay;
  int32_t wrongWayMark;
  int32_t announced[5];
};

struct CoDriverRace {
  CoDriverPlayer players[2];
  int32_t goFlag;
  int32_t noteNear;
  int32_t boardFrame;
};
CoDriverRace gsCoDriverRace = [] {
  CoDriverRace r{};
  for (CoDriverPlayer& p : r.players) p.cursor = -1, p.wrongWayMark = 9999;
  r.boardFrame = -1;
  return r;
}();

bool ValidPlayer(int p) { return p == 0 || p == 1; }
bool HasCar(int car) { return car >= 0 && car < Car_GetStateCount(); }
bool UpsideDown(int car) { return HasCar(car) && Car_IsUpsideDown(car); }

int CarRoutePoint(int car) { return HasCar(car) ? Stage_GetCarNearestRoutePoint(Car_Get(car)) : 0; }

int RaceState(int player) {
  const SequenceMachine* m = Race_GetMachine();
  if (!m || !m->slots || player >= m->slotCount) return 0;
  return Seq_GetState(m->slots[player]);
}

// The note a route point names, when there is one to read.
bool PointNote(int point, uint32_t* word) {
  // False covers a negative point, one that cannot be read, one without a note, and a note number
  // that the lookup does not find.
  RoutePoint p{};
  if (point < 0 || !Stage_ReadRoutePoint(point, &p) || p.paceNote == kRouteNoPaceNote) return false;
  return CoDriver_GetNote(p.paceNote, word) != 0;
}
bool PointHasNote(int point) {
  uint32_t word = 0;
  return PointNote(point, &word);
}

void ClearSlot(CoDriverSlot* s) {
  s->word = s->second = 0;
  // Only the timer, in-use and spoken bits are cleared; higher flag bits keep their values.
  s->flags &= ~kSlotBits;
}

// Dot product of the route's direction at the point with the car's heading, 16.16.
int32_t Heading(int car, int point) {
  if (!HasCar(car)) return 0;
  FxVector d{};
  Stage_GetRouteDirectionAt(point, &d);
  const int32_t* row = Car_Get(car)->orientation[0];
  // The products are summed in 64 bits before the shift. With unit vectors the result is 65536
  // along the route, 0 across it and -65536 against it.
  const int64_t dot = (static_cast<int64_t>(d.x) * row[0] + static_cast<int64_t>(d.y) * row[1] +
                       static_cast<int64_t>(d.z) * row[2]) >> 16;
  return static_cast<int32_t>(dot);
}

uint32_t Field(uint32_t word, int shift, int bits) { return (word >> shift) & ((1u << bits) - 1u); }

}  // namespace

// Clearing the go flag lets the next pace-note update give the go call again. The board frame is
// not touched here.
void CoDriver_ResetRace() {
  CoDriverRace& r = gsCoDriverRace;
  for (CoDriverPlayer& p : r.players) {
    for (CoDriverSlot& s : p.slots) ClearSlot(&s);
    p.cursor = -1;
    p.wrongWay = 0;
    p.wrongWayMark = 9999;
    for (int32_t& a : p.announced) a = 0;
  }
  r.goFlag = 0;
}

void CoDriver_ResetAfterRecovery(int car) {
  // A computer car's recovery must not cut off the notes queued for the player.
  if (car < 0 || car >= Session_GetLocalRacerCount()) return;
  if (ValidPlayer(car)) {
    const int point = CarRoutePoint(car);
    // Reading resumes at the point after the car's new place, so notes between the old cursor and
    // here are neither repeated nor caught up.
    gsCoDriverRace.players[car].cursor = point;
    gsCoDriverRace.players[car].wrongWayMark = point;
  }
  // The voice that plays is left to end; the next sample starts beside it.
  CoDriver_ResetSpeechQueue();
}

void CoDriver_CountdownTick(int player) {
  if (!ValidPlayer(player)) return;
  CoDriverRace& r = gsCoDriverRace;
  CoDriverPlayer& p = r.players[player];
  // A negative elapsed time becomes a huge unsigned number and is therefore held at 499 like any
  // late one.
  const uint32_t e = static_cast<uint32_t>(gsRaceFlow.countdownElapsed);
  const uint32_t d = e > 499u ? 499u : e;
  const uint32_t left = 500u - d;
  // Multiplying by 656 and dropping 16 bits divides by 100: 250 left gives 164000 >> 16 = 2, and
  // 299 left still gives 2.
  const uint32_t s = (left * 656u) >> 16;
  r.boardFrame = -1;
  // The last 20 units of each hundred show frame 6 instead of the number: 250 left shows frame 3,
  // 215 left shows frame 6.
  if (Session_IsArcadeRace()) r.boardFrame = left - 100u * s < 20u ? 6 : static_cast<int32_t>(s) + 1;
  CoDriver_UpdateSpeech();
  const int point = CarRoutePoint(player);
  p.cursor = point;
  if (player == 0) {
    // This second was already handled, so neither the lights nor the voice are triggered again.
    // The cursor is still set one behind the car so that the first update after the start reads
    // the note on the starting point itself.
    if (p.announced[s]) {
      p.cursor = point - 1;
      return;
    }
    p.announced[s] = 1;
    StartLights_SetState(static_cast<int>(s) + 1);
    const int first = CoDriver_GetFirstSample();
    // The offset of 201 matches the moment the second changes: 201 elapsed leaves 299, so second 2
    // queues offset 0, while 301 and 401 queue offsets 1 and 2. Nothing is spoken up to 200.
    if (d > 200 && first >= 0) CoDriver_QueueSpeech(first + kCountdownSample3 + static_cast<int>((d - 201) / 100));
    p.cursor = point - 1;
    return;
  }
  // The second player's cursor stays on its point: a note there is the first player's.
  if (r.players[0].announced[s]) {
    p.announced[s] = 1;
    return;
  }
  p.cursor = point - 1;
}

void CoDriver_UpdatePaceNotes(int player) {
  if (!ValidPlayer(player)) return;
  const int n = Race_GetRoutePointCount();
  if (n <= 0) return;
  CoDriverRace& r = gsCoDriverRace;
  CoDriverPlayer& p = r.players[player];
  const bool challenge = Session_IsChallengeMode() != 0;
  const int d = CarRoutePoint(player);
  const CarTiming* timing = RaceClock_GetTiming(player);
  if (Session_IsTimeTrial() && (Session_IsSuperSpecialStage() || challenge) && timing && timing->routeLapDone)
    p.cursor = 0;
  // The go call comes with the first player's first update after a reset. The flag is set even
  // when there are no samples, so the lights are switched just once.
  if (player == 0 && !r.goFlag) {
    StartLights_SetState(0);
    const int first = CoDriver_GetFirstSample();
    if (first >= 0) CoDriver_QueueSpeech(first + kGoSample);
    r.goFlag = 1;
    if (Session_IsArcadeRace()) r.boardFrame = RaceClock_GetTime() >= 90 ? -1 : 0;
  }
  CoDriver_UpdateSpeech();
  // The old cursor is kept because the next lines may move it, while the wrong-way tests and the
  // note loop still need the value from before.
  int i = p.cursor;
  const int32_t wasWrongWay = p.wrongWay;
  // A car over 12 points behind drags the cursor back to itself, so the notes ahead are read again
  // when it drives on.
  if (d < i - 12) p.cursor = d;
  const int32_t heading = Heading(player, d);
  // Being behind is not enough: the car must also face well against the route, below -0.5. The
  // half-route test keeps a closed route's wrap from point n - 1 to 0 from counting as driving
  // back.
  if (d < i - 1 && !(d < n / 2 && i > n / 2) && heading < -32768) {
    p.wrongWay = 1;
    p.wrongWayMark = d;
  }
  // Catches a jump from the first half into the second, such as backing over the start: with n =
  // 400, cursor 3 and car at 398, the notes of nearly the whole route would otherwise be queued at
  // once.
  if (d > n / 2 && i < n / 2) p.wrongWayMark = p.cursor = i = d;
  // The warning ends when the heading reaches about 0.2 along the route, or when the car gets past
  // the mark, which follows it down to the lowest point reached.
  if (heading >= 13108 || d > p.wrongWayMark) p.wrongWay = 0;
  if (p.wrongWay != wasWrongWay)
    RaceTrace_Line("player %d wrong way %d at point %d step %u", player, p.wrongWay, d, Race_GetTickCount());
  r.noteNear = 0;
  // Looks up to six points beyond the cursor, and the end of the route counts as a note. The
  // result releases the front slot's timer below.
  for (int k = p.cursor + 1; k <= p.cursor + 6 && !r.noteNear; ++k)
    if (k >= n || PointHasNote(k)) r.noteNear = 1;
  const int state = RaceState(player);
  if (state == 9 || (p.slots[1].flags & kInUse)) r.noteNear = 1;
  const bool upright = !UpsideDown(player);
  const bool progressDone =
      Session_IsSuperSpecialStage() && HasCar(player) && Stage_GetCarRaceProgress(Car_Get(player)) >= 0x10000;
  if (upright && state == 8 && !progressDone && d > p.cursor) {
    // Walks every point since the last update, so a fast car going from 10 to 13 still gets the
    // notes of 11, 12 and 13. In challenge mode the cursor advances without showing anything.
    for (int e = i + 1; e <= d; ++e) {
      const int before = e - 1;
      uint32_t word = 0;
      if (!PointNote(e, &word) || challenge) continue;
      // Notes on adjoining points belong together: with notes at 40 and 41, point 40 shows both,
      // and 41 is skipped because the point before it has one.
      if (before < 0 || !PointHasNote(before)) {
        RoutePoint a{}, b{};
        Stage_ReadRoutePoint(e, &a);
        const int next = Stage_ReadRoutePoint(e + 1, &b) ? b.paceNote : kRouteNoPaceNote;
        CoDriver_ShowNote(player, a.paceNote, next == kRouteNoPaceNote ? -1 : next);
        RaceTrace_Line("player %d note %d at point %d step %u", player, a.paceNote, e, Race_GetTickCount());
      }
    }
    p.cursor = d;
  }
  // In forward driving the mark stays at most six points behind: at point 60 it is at least 54.
  // Driving back pulls it down with the car.
  if (d < p.wrongWayMark) p.wrongWayMark = d;
  else if (d > p.wrongWayMark + 6) p.wrongWayMark = d - 6;
  if (challenge) return;
  CoDriverSlot& head = p.slots[0];
  if (!(head.flags & kInUse)) return;
  uint32_t timer = head.flags & kTimerMask;
  // The timer runs from 50 to 25 and waits there, keeping the note on show until another is near
  // or queued; then it runs out. Only the front slot counts down.
  if (timer > 0 && (timer != 25 || r.noteNear)) --timer;
  head.flags = (head.flags & ~kTimerMask) | timer;
  if (timer != 0) return;
  // The remaining notes move up with their timers and spoken bits, and the last slot is emptied so
  // that the final note is not doubled.
  for (int k = 0; k + 1 < kCoDriverSlots; ++k) p.slots[k] = p.slots[k + 1];
  ClearSlot(&p.slots[kCoDriverSlots - 1]);
}

void CoDriver_ShowNote(int player, int a, int b) {
  if (!ValidPlayer(player) || UpsideDown(player)) return;
  uint32_t w = 0, second = 0;
  if (!CoDriver_GetNote(a, &w)) return;
  if (b < 0 || !CoDriver_GetNote(b, &second)) second = 0;
  const uint32_t hazard = Field(w, 17, 4), direction = Field(w, 4, 2);
  if (hazard == 0 && direction == 0 && Field(w, 0, 4) == 6) return;
  // A bend that also carries a hazard or warning is split when no second note came along, so both
  // can be displayed. Kind 3, direction 1 and hazard 2 become 0x13 in the first word and 0x40000
  // in the second.
  if (second == 0 && direction != 0) {
    if (hazard == 1 || hazard == 2 || hazard == 14) {
      second = w & 0xFu << 17;
      w &= ~(0xFu << 17);
    } else if (Field(w, 21, 2) != 0) {
      second = w & 3u << 21;
      w &= ~(3u << 21);
    }
  }
  // Takes the first free slot; when all are in use the note is dropped.
  for (CoDriverSlot& s : gsCoDriverRace.players[player].slots) {
    if (s.flags & kInUse) continue;
    s.word = w;
    s.second = second;
    s.flags = (s.flags & ~kSlotBits) | 50u | kInUse;
    return;
  }
}

// A hazard takes cell 7 only when there is no direction, whereas warning 1 or 2 takes it in either
// case and overrides the hazard's colour. Bonus 2 flips the mirroring of the arrows. The return
// value tells whether there is something to draw.
int CoDriver_GetArrowCell(uint32_t word, int* cell, int* mirror, uint32_t* colour) {
  static constexpr int8_t kKindCells[16] = {6, 6, 5, 4, 3, 2, 2, 1, 0, 6, 6, 6, 6, 6, 6, 6};
  const uint32_t kind = Field(word, 0, 4), direction = Field(word, 4, 2);
  const uint32_t hazard = Field(word, 17, 4), warning = Field(word, 21, 2);
  *cell = kKindCells[kind];
  *mirror = (direction == 1) != (GameInfo_IsBonusActive(2) != 0);
  *colour = kWhite;
  if (direction == 0 && hazard != 0) {
    *cell = 7;
    *mirror = 0;
    *colour = hazard == 1 ? kRed : (hazard == 2 || hazard == 14) ? kYellow : kWhite;
  }
  if (warning == 1 || warning == 2) {
    *cell = 7;
    *mirror = 0;
    *colour = warning == 1 ? kYellow : kRed;
  }
  return direction != 0 || warning != 0 || hazard == 1 || hazard == 2 || hazard == 14 || (kind != 0 && kind != 9);
}

// The pointer leads into the live queue, so its contents change when the front note expires and
// the others move up.
const CoDriverSlot* CoDriver_GetSlot(int player, int slot) {
  if (!ValidPlayer(player) || slot < 0 || slot >= kCoDriverSlots) return nullptr;
  return &gsCoDriverRace.players[player].slots[slot];
}

void CoDriver_MarkSpoken(int player, int slot) {
  if (ValidPlayer(player) && slot >= 0 && slot < kCoDriverSlots)
    gsCoDriverRace.players[player].slots[slot].flags |= kSpoken;
}

int CoDriver_GetCursor(int player) { return ValidPlayer(player) ? gsCoDriverRace.players[player].cursor : -1; }
int CoDriver_IsWrongWay(int player) { return ValidPlayer(player) ? gsCoDriverRace.players[player].wrongWay : 0; }
int CoDriver_GetBoardFrame() { return gsCoDriverRace.boardFrame; }
