// Car-state synchronisation: which states a receiver takes, the frame estimates, the
// limit a collision puts on a proxy, and a remote car followed over a lossy link on this
// machine's loopback.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "car/car.h"
#include "core/cleanup.h"
#include "net/link/net_link.h"
#include "render/render.h"

namespace {

constexpr int32_t kOne = 65536;
constexpr uint32_t kRemoteId = 1;  // roster entry 0 made active without a session
constexpr int kRemoteCar = 1;

class NetSync : public testing::Test {
 protected:
  void SetUp() override {
    Math_BuildTables();
    depth_ = Cleanup_GetDepth();
    ASSERT_TRUE(Car_AllocateAll(2));
    savedCellCount_ = gnStageCellCount;
    savedCell_ = gaStageCells[0];
    cell_ = StageCell{};
    gaStageCells[0] = &cell_;
    gnStageCellCount = 1;
    Roster_Reset();
    Roster_SetEntry(0, 1, kRemoteCar);
    NetGame_ResetForStage();
    for (int c = 0; c < kNetCarRecords; ++c) NetSync_ResetProxy(c);
    NetGame_SetCarSync(1);
  }
  void TearDown() override {
    NetGame_SetCarSync(0);
    Roster_Reset();
    gaStageCells[0] = savedCell_;
    gnStageCellCount = savedCellCount_;
    Cleanup_Unwind(depth_);
  }
  static void StateWithSequence(uint16_t sequence, uint8_t out[kNetCarStateSize]) {
    NetCarStateSource s{};
    s.sequence = sequence;
    s.row0 = {kOne, 0, 0};
    s.row2 = {0, 0, kOne};
    s.steerLock = 100;
    NetSync_EncodeState(s, out);
  }
  int depth_ = 0;
  int32_t savedCellCount_ = 0;
  StageCell* savedCell_ = nullptr;
  StageCell cell_{};
};

// The roster keeps a state only when it is newer, in wrap-around order, so a stage of
// more than 65535 steps (about 43 minutes) keeps its remote cars.
TEST_F(NetSync, TheRosterTakesNewerStatesInWrapAroundOrder) {
  struct Row {
    uint16_t kept, incoming;
    bool taken;
  } rows[] = {{0, 1, true},     {100, 99, false},  {100, 100, false},  {40000, 65535, true},
              {65530, 3, true}, {3, 65530, false}, {65535, 0, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.kept << " then " << r.incoming);
    gaRosterEntries[0].state[0] = static_cast<uint8_t>(r.kept);
    gaRosterEntries[0].state[1] = static_cast<uint8_t>(r.kept >> 8);
    gaRosterEntries[0].fresh = 0;
    uint8_t state[kNetCarStateSize];
    StateWithSequence(r.incoming, state);
    Roster_StoreCarState(kRemoteId, state);
    EXPECT_EQ(Roster_HasFreshCarState(0), r.taken ? 1 : 0);
    const uint16_t now = static_cast<uint16_t>(gaRosterEntries[0].state[0] | gaRosterEntries[0].state[1] << 8);
    EXPECT_EQ(now, r.taken ? r.incoming : r.kept);
  }
}

// A proxy takes a state newer than its last one (a gap of 100 steps or more too, so one
// outage does not freeze the car for the rest of the stage), only while sync is on and
// for a cell the stage has.
TEST_F(NetSync, AProxyTakesNewerStatesOfTheStagesCells) {
  struct Row {
    const char* name;
    uint16_t last, sequence, cell;
    int sync;
    int applied;
  } rows[] = {
      {"next", 0, 1, 0, 1, 1},
      {"99 ahead", 100, 199, 0, 1, 1},
      {"after a gap of 150", 100, 250, 0, 1, 1},
      {"after a gap of 30000", 100, 30100, 0, 1, 1},
      {"the same", 100, 100, 0, 1, 0},
      {"older", 100, 90, 0, 1, 0},
      {"across the wrap", 65500, 20, 0, 1, 1},
      {"a cell past the stage's", 0, 5, 1, 1, 0},
      {"sync off", 0, 5, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    NetProxy p{};
    p.lastSequence = r.last;
    NetCarStateSource s{};
    s.sequence = r.sequence;
    s.cell = r.cell;
    s.row0 = {kOne, 0, 0};
    s.row2 = {0, 0, kOne};
    NetSync_EncodeState(s, gsNetCarStateBuffer);
    NetGame_SetCarSync(r.sync);
    int32_t steering = 7;
    EXPECT_EQ(NetSync_CorrectProxy(&p, &steering), r.applied);
    EXPECT_EQ(p.lastSequence, r.applied ? r.sequence : r.last);
    EXPECT_EQ(p.fresh, r.applied);
    EXPECT_EQ(steering, r.applied ? 63 * 1048 - kOne : 7) << "a straight wheel is sent as 63";
  }
}

// The drag factor's inverse 2^32 / k: for the smallest k it stops at the largest 16.16
// value instead of wrapping to a wrong one; 0 for no drag.
TEST_F(NetSync, TheDragInverseHoldsForEveryFactor) {
  struct Row {
    uint16_t raw;
    int32_t k, inverse;
  } rows[] = {{0, 0, 0}, {1, 1, INT32_MAX}, {2, 2, INT32_MAX}, {65530, kOne, kOne}, {32765, 32768, 2 * kOne}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.raw);
    uint8_t state[kNetCarStateSize] = {};
    state[6] = static_cast<uint8_t>(r.raw);
    state[7] = static_cast<uint8_t>(r.raw >> 8);
    NetCarStateDecoded d;
    NetSync_DecodeState(state, &d);
    EXPECT_EQ(d.drag, r.k);
    EXPECT_EQ(d.inverseDrag, r.inverse);
  }
  // A proxy with the largest inverse still drags without overflowing.
  NetProxy p{};
  p.orientation.m[4] = kOne;
  p.orientation.m[8] = kOne;
  p.velocity = {0, 0, 3 * kOne};
  p.drag = 1;
  p.inverseDrag = INT32_MAX;
  NetSync_UpdateDrag(&p);
  EXPECT_LE(p.dragAcceleration.z, 0);
  EXPECT_EQ(p.dragAcceleration.x, 0);
}

// The frame estimate of a remote machine: 0 until its first state; a state far from the
// estimate makes it jump, and the proxy then steps with dt 0; near states pull it
// half-way; without news it advances one per step.
TEST_F(NetSync, FrameEstimatesFollowTheStatesThatArrive) {
  CarState* cars = Car_Get(0);
  NetSync_ReadRemoteFrames(cars);
  EXPECT_EQ(gnNetworkFrame[0], 0) << "nothing came yet";
  uint8_t state[kNetCarStateSize];
  StateWithSequence(1000, state);
  state[2] = 0x99;  // moving in x: a step with any dt would move it
  state[3] = 0x19;
  Roster_StoreCarState(kRemoteId, state);
  NetSync_ReadRemoteFrames(cars);
  EXPECT_EQ(gnNetworkFrame[0], 1000);
  NetProxy& p = gaNetProxies[kRemoteCar];
  EXPECT_EQ(p.frameJumped, 1);
  const FxVector before = p.position;
  NetSync_StepProxy(&p, gnNetworkFrame[0] + 7);
  EXPECT_EQ(p.position.x, before.x) << "the step after a jump has dt 0";
  EXPECT_EQ(p.frameJumped, 0);
  NetSync_ReadRemoteFrames(cars);
  NetSync_ReadRemoteFrames(cars);
  EXPECT_EQ(gnNetworkFrame[0], 1002) << "one per step without news";
  StateWithSequence(1010, state);
  Roster_StoreCarState(kRemoteId, state);
  NetSync_ReadRemoteFrames(cars);
  EXPECT_EQ(gnNetworkFrame[0], 1006) << "half-way toward the state";
  StateWithSequence(1100, state);
  Roster_StoreCarState(kRemoteId, state);
  NetSync_ReadRemoteFrames(cars);
  EXPECT_EQ(gnNetworkFrame[0], 1100) << "more than 50 away: a jump";
}

// After a collision turned the remote car, a later correction that still heads into the
// obstacle gets no more than one unit past it, however far the proxy extrapolates.
TEST_F(NetSync, AfterACollisionThePlaneLimitHolds) {
  CarState* cars = Car_Get(0);
  CarState& car = cars[kRemoteCar];
  car.networkDriven = 1;
  NetProxy& p = gaNetProxies[kRemoteCar];
  p.velocity = {2 * kOne, 0, 0};
  p.position = {12 * kOne, 0, 0};  // the dead reckoning ran into the wall at x = 10
  // The collision pass stopped the car at the wall and sent it back.
  car.stateOverridden = 1;
  car.velocity[0] = -kOne;
  car.position[0] = 10 * kOne;
  const int16_t list[] = {kRemoteCar};
  NetSync_ReadBackRemoteCars(cars, list, 1);
  ASSERT_EQ(p.planeValid, 1);
  EXPECT_NEAR(p.planeNormal.x, -kOne, 64);
  EXPECT_NEAR(p.position.x, 10 * kOne, 64) << "the proxy is put back on the wall's plane";
  // The other machine has not seen the wall: its state still runs at it from x = 8.
  NetCarStateSource s{};
  s.sequence = 5;
  s.moveX = 2 * kOne;
  s.cellX = 8 * kOne;
  s.row0 = {kOne, 0, 0};
  s.row2 = {0, 0, kOne};
  NetSync_EncodeState(s, gsNetCarStateBuffer);
  ASSERT_EQ(NetSync_CorrectProxy(&p, nullptr), 1);
  NetSync_StepProxy(&p, 5 + 6);
  EXPECT_LE(p.position.x, 11 * kOne + 256) << "at most one unit past the wall";
  EXPECT_GT(p.position.x, 10 * kOne) << "it still reaches the wall";
  // Without the collision the same correction would have carried it to x = 20.
  NetProxy free{};
  NetSync_EncodeState(s, gsNetCarStateBuffer);
  ASSERT_EQ(NetSync_CorrectProxy(&free, nullptr), 1);
  NetSync_StepProxy(&free, 5 + 6);
  EXPECT_GT(free.position.x, 19 * kOne);
}

// ---- A remote car over a lossy link ----

// A UDP socket on the loopback address.
struct Socket {
  Socket() {
    s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ENetAddress a{};
    enet_address_set_host(&a, "127.0.0.1");
    a.port = 0;
    ok = s != ENET_SOCKET_NULL && enet_socket_bind(s, &a) == 0 && enet_socket_get_address(s, &a) == 0;
    address = a;
  }
  ~Socket() {
    if (s != ENET_SOCKET_NULL) enet_socket_destroy(s);
  }
  void Send(const ENetAddress& to, const uint8_t* data, size_t size) const {
    ENetBuffer b{};
    b.data = const_cast<uint8_t*>(data);
    b.dataLength = size;
    enet_socket_send(s, &to, &b, 1);
  }
  // One datagram within the wait (milliseconds); its size, or 0.
  int Receive(uint8_t* data, size_t size, uint32_t waitMs) const {
    uint32_t wait = ENET_SOCKET_WAIT_RECEIVE;
    if (enet_socket_wait(s, &wait, waitMs) != 0 || !(wait & ENET_SOCKET_WAIT_RECEIVE)) return 0;
    ENetAddress from{};
    ENetBuffer b{};
    b.data = data;
    b.dataLength = size;
    const int got = enet_socket_receive(s, &from, &b, 1);
    return got > 0 ? got : 0;
  }
  ENetSocket s = ENET_SOCKET_NULL;
  ENetAddress address{};
  bool ok = false;
};

struct PathPoint {
  double x, z, heading;  // heading: radians of the direction of travel from +x toward +z
};

// About 1.1-1.2 units a step (28-30 units a second) on a cell 128 units each way: a
// straight line across it, or a circle of radius 40.
PathPoint Straight(int step) { return {-110.0 + 1.1 * step, 10.0, 0.0}; }
PathPoint Circle(int step) {
  const double a = 1.2 / 40.0 * step;
  return {40.0 * std::cos(a), 40.0 * std::sin(a), a + 1.5707963};
}

int32_t Fixed(double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); }

struct PathResult {
  double worst = 0, mean = 0;
  int sent = 0, delivered = 0;
};

PathResult FollowOverLoopback(PathPoint (*path)(int), double loss, bool* linkUp) {
  PathResult result;
  Socket sender, relay, receiver;
  *linkUp = sender.ok && relay.ok && receiver.ok;
  if (!*linkUp) return result;
  uint32_t seed = 12345;  // the relay's losses are the same every run
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  constexpr int kSteps = 200, kWarmUp = 10;
  double sum = 0;
  for (int step = 1; step <= kSteps && std::chrono::steady_clock::now() < deadline; ++step) {
    // The sender's car after this step, packed as its machine would.
    const PathPoint now = path(step), before = path(step - 1);
    NetCarStateSource s{};
    s.sequence = static_cast<uint16_t>(step);
    s.moveX = Fixed(now.x - before.x);
    s.moveZ = Fixed(now.z - before.z);
    s.dragP = s.dragQ = Fixed(0.7);
    s.cellX = Fixed(now.x);
    s.cellZ = Fixed(now.z);
    s.height = s.heightBefore = Fixed(0.5);
    s.row2 = {Fixed(std::cos(now.heading)), 0, Fixed(std::sin(now.heading))};
    s.row0 = {Fixed(std::sin(now.heading)), 0, Fixed(-std::cos(now.heading))};
    s.angular = {0, Fixed(now.heading - before.heading), 0};
    s.steerLock = 100;
    uint8_t message[2 + kNetCarStateSize] = {11, 0};
    NetSync_EncodeState(s, message + 2);
    sender.Send(relay.address, message, sizeof message);
    ++result.sent;
    // The relay drops its share and passes the rest on.
    uint8_t got[64];
    const int n = relay.Receive(got, sizeof got, 200);
    seed = seed * 1103515245u + 12345u;
    const bool dropped = static_cast<double>(seed >> 8 & 0xFFFF) / 65536.0 < loss;
    if (n > 0 && !dropped) {
      relay.Send(receiver.address, got, static_cast<size_t>(n));
      uint8_t in[64];
      const int m = receiver.Receive(in, sizeof in, 200);
      if (m == 2 + kNetCarStateSize && in[0] == 11) {
        Roster_StoreCarState(kRemoteId, in + 2);
        ++result.delivered;
      }
    }
    // The receiver's step.
    NetSync_ReadRemoteFrames(Car_Get(0));
    NetSync_StepProxy(&gaNetProxies[kRemoteCar], gnNetworkFrame[0]);
    if (step <= kWarmUp) continue;
    const FxMatrix& out = gaNetProxies[kRemoteCar].output;
    const double error = std::hypot(out.m[12] / 65536.0 - now.x, out.m[14] / 65536.0 - now.z);
    if (error > result.worst) result.worst = error;
    sum += error;
  }
  result.mean = sum / (kSteps - kWarmUp);
  return result;
}

// The proxy's drawn position against where the sending car is at the same step. The
// estimate of the remote frame and the half-way blend keep it about two steps of motion
// behind (2.2 units on the line, 2.4 on the circle); once states go missing the estimate
// settles a step further back (3.2 and 3.5), and dead reckoning bridges the gaps.
TEST_F(NetSync, ARemoteCarFollowsItsPathOverALossyLink) {
  enet_initialize();
  struct Row {
    const char* name;
    PathPoint (*path)(int);
    double loss;
    double worstBound, meanBound;
  } rows[] = {
      {"straight, no loss", Straight, 0.0, 2.5, 2.4},  {"straight, 10% loss", Straight, 0.1, 3.7, 3.5},
      {"straight, 30% loss", Straight, 0.3, 3.7, 3.5}, {"circle, no loss", Circle, 0.0, 2.7, 2.6},
      {"circle, 10% loss", Circle, 0.1, 4.0, 3.8},     {"circle, 30% loss", Circle, 0.3, 4.0, 3.8},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Roster_ResetStateSequences();
    NetGame_ResetForStage();
    NetSync_ResetProxy(kRemoteCar);
    bool linkUp = false;
    const PathResult res = FollowOverLoopback(r.path, r.loss, &linkUp);
    if (!linkUp) GTEST_SKIP() << "no loopback socket";
    EXPECT_EQ(res.sent, 200);
    if (r.loss == 0) EXPECT_EQ(res.delivered, res.sent);
    else EXPECT_LT(res.delivered, res.sent);
    EXPECT_LT(res.worst, r.worstBound) << "mean " << res.mean << ", delivered " << res.delivered;
    EXPECT_LT(res.mean, r.meanBound) << "worst " << res.worst;
  }
}

}  // namespace
