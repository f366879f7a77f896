// The car on its stand: turning to the view the menu asks for (eased over 0.2 s), the
// call-out anchors that turn with it, the wheels and the body tilted on its corners.
#include <cstring>

#include "core/gameinfo.h"
#include "host/clock.h"
#include "render/render.h"
#include "service/service_internal.h"

ServiceCarTurn gaServiceCarTurns[kServicePlayers];
int32_t gnServiceTurnDuration = kServiceTurnHundredths;
int32_t gaServiceCalloutAnchors[12][4][2];

// Angles run 4096 to a full turn, so 1024 is a quarter turn. The row number is the view number
// that CalloutsOf takes, so the two must stay in step.
const int16_t gaServiceCarViews[12][3] = {{0, 0, 0},     {-1024, 0, 0}, {0, 455, 0}, {0, 0, 0},
                                          {1024, 0, 0},  {0, 455, 0},   {-1024, 0, 0}, {0, 568, 0},
                                          {0, 1024, -68}, {1024, 0, 0}, {1024, 0, 0}, {1024, 0, 0}};

const int32_t gaServiceClassBody[14][8] = {
    {136053, 46531, 57999, -117965, 32768, 53084, 68813, 15729},
    {139919, 44237, 60293, -117965, 63570, 53084, 70779, 22282},
    {133038, 45548, 57999, -117965, 17695, 53084, 70779, 19661},
    {139952, 44892, 59375, -117964, 85196, 45219, 64159, 19660},
    {131465, 42598, 57999, -114688, 52429, 58327, 77267, 19661},
    {134676, 43581, 59965, -114688, 65536, 58327, 77267, 19661},
    {127468, 44892, 57672, -110100, 39977, 53084, 64225, 19661},
    {146145, 43909, 57672, -123208, 66191, 53084, 64225, 19661},
    {98370, 40960, 49152, -78643, 19661, 46531, 64160, 9830},
    {122028, 44761, 61473, -108134, 39322, 58327, 57606, 19661},
    {121242, 33620, 59310, -108134, 78643, 51773, 57606, 19661},
    {125305, 44237, 57737, -108134, 39322, 58327, 57606, 19661},
    {128516, 41812, 57672, -108134, 78643, 51773, 57606, 19661},
    {133956, 45220, 56689, -110100, 64881, 55050, 62849, 17039},};

namespace {

constexpr int32_t kOne = 65536;

// Rounds to the nearest 16.16 step. The half takes the value's sign because the cast cuts towards
// zero: -0.74 gives -48496.64, less 0.5, hence -48497.
int32_t Fx(double v) { return static_cast<int32_t>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

// Where each view's component sits on the car. Only class 0's known rows are filled; the
// other classes share them until their own rows come with the game's data.
struct CalloutRow {
  FxVector points[4];
};
// View 0 marks four separate places; views 1, 9 and 10 repeat one point so that their four anchors
// coincide. The default's zero points stay at the node's origin whatever the angles.
CalloutRow CalloutsOf(int view) {
  switch (view) {
    case 0:
      return {{{Fx(1.199), Fx(-0.74), Fx(0.76)},
               {Fx(1.199), Fx(-0.74), Fx(-0.76)},
               {Fx(-1.479), Fx(-0.74), Fx(0.76)},
               {Fx(-1.479), Fx(-0.74), Fx(-0.76)}}};
    case 1: {
      const FxVector p{Fx(0.35), Fx(-0.3), 0};
      return {{p, p, p, p}};
    }
    case 9: {
      const FxVector p{Fx(-2.056), Fx(-0.419), Fx(-0.519)};
      return {{p, p, p, p}};
    }
    case 10: {
      const FxVector p{0, Fx(-0.58), 0};
      return {{p, p, p, p}};
    }
    default:
      return {};
  }
}

// Wraps the difference into -2048..2048 so that a turn takes the shorter way round: from 3072 to 0
// the raw -3072 becomes 1024.
int16_t ShortWay(int from, int to) {
  int d = to - from;
  while (d > 2048) d -= 4096;
  while (d < -2048) d += 4096;
  return static_cast<int16_t>(d);
}

int32_t Mul(int32_t a, int32_t b) { return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16); }

// The order of the edges decides which way a cross product points. Turning it to a non-negative y
// lets ServiceCar_PlaceBody add two normals without them cancelling out.
FxVector UpFacing(const FxVector& a, const FxVector& b) {
  FxVector n = Math_UnitVectorUnscaled(Math_CrossProduct(a, b));
  if (n.y < 0) n = Math_NegateVector(n);
  return n;
}

int RideValue(int p) {
  // The set-up slider of the menus moves the body before it is confirmed; until the
  // menus come, the working set-up decides (byte 2 holds the chosen value x 10).
  return gaServiceSetups.working[p][2] / 10 * 6553;
}

}  // namespace

void ServiceCar_TurnTo(int p, const int16_t angles[3], int atOnce) {
  if (p < 0 || p >= kServicePlayers) return;
  ServiceCarTurn& t = gaServiceCarTurns[p];
  gnServiceTurnDuration = kServiceTurnHundredths;
  t.turnStart = static_cast<int32_t>(Host_GetGameClock());
  t.turning = 1;
  // Starting from the angles now shown lets a new request in the middle of a turn carry on without
  // a jump.
  std::memcpy(t.start, t.current, sizeof t.start);
  std::memcpy(t.target, angles, sizeof t.target);
  if (atOnce) {
    std::memcpy(t.current, t.target, sizeof t.current);
    std::memcpy(t.start, t.target, sizeof t.start);
  }
  for (int i = 0; i < 3; ++i) t.delta[i] = ShortWay(t.start[i], t.target[i]);
}

// The four anchor sets are the shown one, the start, the target and the difference. No clock
// starts here: the anchors ease along with a turn from ServiceCar_TurnTo, and with none running
// the next ServiceCar_EaseTurn puts them straight on the target.
void ServiceCar_SetCallouts(int p, const int32_t anchors[4][2], int atOnce) {
  if (p < 0 || p >= kServicePlayers) return;
  ServiceCarTurn& t = gaServiceCarTurns[p];
  std::memcpy(t.anchors[1], t.anchors[0], sizeof t.anchors[1]);
  std::memcpy(t.anchors[2], anchors, sizeof t.anchors[2]);
  if (atOnce) {
    std::memcpy(t.anchors[0], t.anchors[2], sizeof t.anchors[0]);
    std::memcpy(t.anchors[1], t.anchors[2], sizeof t.anchors[1]);
  }
  for (int i = 0; i < 4; ++i)
    for (int a = 0; a < 2; ++a) t.anchors[3][i][a] = t.anchors[2][i][a] - t.anchors[1][i][a];
}

void ServiceCar_ProjectCallouts(int carClass) {
  (void)carClass;
  SceneNode* root = gaServiceCars[0].main;
  if (!root) return;
  // Car 0's main node is borrowed to pose each view in turn. Its own matrix is kept and put back,
  // or the car would be left in the last view.
  int32_t saved[16];
  std::memcpy(saved, root->localMatrix, sizeof saved);
  for (int view = 0; view < 12; ++view) {
    Scene_SetNodeAngles(root, gaServiceCarViews[view]);
    FxMatrix m;
    std::memcpy(m.m, root->localMatrix, sizeof m.m);
    const CalloutRow row = CalloutsOf(view);
    for (int i = 0; i < 4; ++i) {
      FxVector turned;
      Math_RotateVector(&turned, &row.points[i], &m);
      Service_ProjectPoint(gaServiceCalloutAnchors[view][i], &turned);
    }
  }
  std::memcpy(root->localMatrix, saved, sizeof saved);
  Scene_TouchNode(root);
}

void ServiceCar_EaseTurn(int p, int32_t now) {
  ServiceCarTurn& t = gaServiceCarTurns[p];
  if (t.turning) {
    const int32_t elapsed = now - t.turnStart;
    if (elapsed <= gnServiceTurnDuration && gnServiceTurnDuration > 0) {
      // Percent of the time gone, squared below for a slow start: 10 of 20 hundredths give step 50
      // and e 25, a quarter of the way. A clock behind the start counts as 0.
      const int32_t step = (elapsed < 0 ? 0 : elapsed) * 100 / gnServiceTurnDuration;
      const int32_t e = step * step / 100;
      for (int i = 0; i < 3; ++i) t.current[i] = static_cast<int16_t>(t.start[i] + t.delta[i] * e / 100);
      for (int k = 0; k < 4; ++k)
        for (int a = 0; a < 2; ++a) t.anchors[0][k][a] = t.anchors[1][k][a] + t.anchors[3][k][a] * e / 100;
      return;
    }
    t.turning = 0;
  }
  // Copying the target also drops whole turns: 3072 plus a delta of 1024 ends at 4096, which
  // becomes the 0 asked for.
  std::memcpy(t.current, t.target, sizeof t.current);
  std::memcpy(t.anchors[0], t.anchors[2], sizeof t.anchors[0]);
}

void ServiceCar_ResetWheels(int p) {
  const ServiceCarModel& car = gaServiceCars[p];
  const bool narrow = (gaServiceAppliedTyres[p] == 6 && !ServiceCar_HasOneWheelModel(car.carClass) &&
                       GameInfo_GetTextureDetail() == 2) ||
                      gsServiceState.playerCount >= 2;
  for (int w = 0; w < 4; ++w) {
    SceneNode* wheel = car.wheels[w];
    if (!wheel) continue;
    // Wheels 1 and 3 get x and z negated together, which is a half turn about the upright axis and
    // not a mirror image.
    const int32_t s = w == 1 || w == 3 ? -kOne : kOne;
    const int32_t rows[3][3] = {{s, 0, 0}, {0, kOne, 0}, {0, 0, s}};
    // Narrow wheels have their third row scaled by 39321, 0.6 in 16.16. The rows are built from
    // constants each time, so repeated calls do not shrink them further.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) wheel->localMatrix[r * 4 + c] = narrow && r == 2 ? Mul(rows[r][c], 39321) : rows[r][c];
    Scene_TouchNode(wheel);
  }
}

void ServiceCar_PlaceBody(int p) {
  SceneNode* body = gaServiceCars[p].body;
  if (!body) return;
  const int32_t c = RideValue(p);
  int32_t o[4];
  for (int k = 0; k < 4; ++k) {
    // A corner's height is its suspension offset plus a tenth of what the ride value lacks to 1.0.
    // Slider 5 gives 32771 * 6553 >> 16 = 3276; with a sag of -13107 the sum is -9831, which the
    // floor below raises to -6553.
    o[k] = gaServiceCarParts[p].suspension[k] + static_cast<int32_t>((static_cast<int64_t>(kOne - c) * 6553) >> 16);
    if (o[k] < -6553) o[k] = -6553;
  }
  const FxVector* q = gaServiceCarGeometry[p].corners;
  // Four corners need not lie in one plane, so two triangles are used: corners 0 and 1 with the
  // middle of the other pair, at z 0, and then the reverse.
  const FxVector n1 = UpFacing(FxVector{q[1].x - q[0].x, o[1] - o[0], q[1].z - q[0].z},
                               FxVector{q[2].x - q[0].x, ((o[2] + o[3]) >> 1) - o[0], -q[0].z});
  const FxVector n2 = UpFacing(FxVector{q[3].x - q[2].x, o[3] - o[2], q[3].z - q[2].z},
                               FxVector{q[0].x - q[2].x, ((o[0] + o[1]) >> 1) - o[2], -q[2].z});
  const FxVector up = Math_UnitVectorUnscaled(Math_AddVectors(n1, n2));
  // The x axis less its part along up, which leaves it square to up.
  const FxVector forward =
      Math_UnitVectorUnscaled(FxVector{kOne - Mul(up.x, up.x), -Mul(up.x, up.y), -Mul(up.x, up.z)});
  const FxVector side = Math_UnitVectorUnscaled(Math_CrossProduct(forward, up));
  const FxVector rows[3] = {forward, up, side};
  for (int r = 0; r < 3; ++r) {
    body->localMatrix[r * 4 + 0] = rows[r].x;
    body->localMatrix[r * 4 + 1] = rows[r].y;
    body->localMatrix[r * 4 + 2] = rows[r].z;
  }
  body->localMatrix[12] = 0;
  // The mean of the four corner heights; with x and z at 0 the body only rises and sinks.
  body->localMatrix[13] = (((o[2] + o[3]) >> 1) + ((o[0] + o[1]) >> 1)) >> 1;
  body->localMatrix[14] = 0;
  body->copyParentWorld = 0;
  Scene_TouchNode(body);
}

void ServiceCar_Animate() {
  const auto now = static_cast<int32_t>(Host_GetGameClock());
  for (int p = 0; p < gsServiceState.playerCount && p < kServicePlayers; ++p) {
    // Comes first because the main node takes its angles from the current values this sets.
    ServiceCar_EaseTurn(p, now);
    if (gaServiceCars[p].main) Scene_SetNodeAngles(gaServiceCars[p].main, gaServiceCarTurns[p].current);
    ServiceCar_ResetWheels(p);
    ServiceCar_PlaceBody(p);
  }
}
