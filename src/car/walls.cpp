// The car against the stage's track nodes: vertical strips between two ground points,
// each with a unit normal, filed by grid cell. Walls push the car out along the normal
// and take its speed into the wall; posts at a strip's ends bounce it; zones request a
// recovery, start the hazard countdown or shake the wheels. The strongest hit of a
// node goes to the impact handler, at most once every ten calls.
#include <cstdlib>

#include "car/car_events.h"
#include "car/car_stages.h"
#include "car/car_vectors.h"
#include "car/collisions.h"
#include "render/render.h"

using namespace carvec;

// Bounce returns part of the speed into the wall; friction scrubs the speed along it.
const int32_t gaNodeBounce[kTrackNodeTypeCount] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                   0, 0, 0, 0, 19660, 0, 0, 0, 0, 0, 0, 0, 0};
// These are 16.16 rates that Collide_CarWall multiplies by the step time, so 3276 (about 0.05)
// removes about 5% of the along-wall speed per unit of time.
const int32_t gaNodeFriction[kTrackNodeTypeCount] = {655,  655,  655,  655,  655, 655,  655,  655,  655,
                                                     655,  655,  655,  2621, 3276, 1310, 3276, 655,  1966,
                                                     2949, 1310, 1310, 655,  655,  655,  655,  3276};

namespace {

constexpr int32_t kReach = 78643;             // 1.2 radii
constexpr int32_t kHazardTime = 0x190000;     // 25.0
constexpr int32_t kFarPositive = 655360000;   // 10000.0
constexpr int32_t kSparkSlide = 32768;        // 0.5
constexpr int32_t kSparkOffset = 52428;       // 0.8
constexpr int32_t kSparkAmount = 9 << 16;
constexpr int32_t kSparkKind = 26214;         // 0.4
constexpr int32_t kPostBounce = 19660;        // 0.3
constexpr int32_t kCodeToAngle = 117964;      // 1.8: 1/200 turn in 16.16 degrees
constexpr uint32_t kSparkTypes = 311300;      // bits of types 2, 14, 15 and 18
constexpr int8_t kCooldown = 10;

// The node being tested and the current car's box against it.
struct NodeTest {
  CarState* car;
  const TrackNode* node;
  CollisionBox* box;
  int32_t reach;
  // Must be set before PrepareBox, because the corner sorting reads it to tell corners that have
  // crossed the plane from those still on the car's own side.
  int side;  // 1: the car's previous position is on the normal's far side or on the plane
  // Counts over the four corners, including those beyond the strip's ends; the lists below hold
  // just the corners that pass the strip test.
  int front, back;
  int listF[4], listB[4];
  // Signed distance of each corner from the plane: negative on the normal's side, positive behind
  // it.
  int32_t depth[4];
  int countF, countB;
};
NodeTest gsNode;

bool SameSign(int32_t a, int32_t b) { return (a < 0) == (b < 0); }

// The node lies wholly to one side of the car in this axis, beyond the reach.
bool Beside(int32_t a, int32_t b, int32_t r) { return SameSign(a, b) && Abs64(a) >= r && Abs64(b) >= r; }

// Uses x and z alone and measures to the endless line through the strip, so a small result does
// not yet mean the car is between the ends. Positive means the car's centre is behind the normal.
int32_t LineDistance(const TrackNode* n, const CarState* car) {
  return Add(Mul(n->normal.z, Sub(n->endA.z, car->position[2])), Mul(n->normal.x, Sub(n->endA.x, car->position[0])));
}

// The previous position decides, so a car whose centre has passed the plane within one step is
// still pushed back to where it came from.
int SideOf(const TrackNode* n, const CarState* car) {
  return Math_DotProduct(n->normal, Math_SubVectors(n->endA, Vec(car->positionPrev))) >= 0 ? 1 : 0;
}

// The heights of the two ends bound the strip. One contact point strictly between them is enough
// to keep the node in play; with equal heights no point can qualify.
int Collide_OutsideNodeHeight(const TrackNode* n, const CarState* car) {
  const int32_t lo = n->endA.y < n->endB.y ? n->endA.y : n->endB.y;
  const int32_t hi = n->endA.y < n->endB.y ? n->endB.y : n->endA.y;
  for (const auto& p : car->contactPoints) {
    if (p[1] > lo && p[1] < hi) return 0;
  }
  return 1;
}

void Collide_ClassifyBoxCorners() {
  NodeTest& t = gsNode;
  const TrackNode* n = t.node;
  t.front = t.back = t.countF = t.countB = 0;
  for (int c = 0; c < 4; ++c) {
    const FxVector& k = t.box->corners[c];
    const int32_t r = Math_DotProduct(n->normal, Math_SubVectors(n->endA, k));
    t.depth[c] = r;
    const bool front = r < 0;
    if (front) ++t.front; else ++t.back;
    // a and b are the corner's offsets from the two ends, measured along the strip. Opposite signs
    // put the corner between the ends: with normal (0,0,1), ends at x 0 and 10 and a corner at x
    // 4, a is 4 and b is -6. At x 12 they are 12 and 2, and the corner is left out.
    const int32_t a = Sub(Mul(n->normal.x, Sub(n->endA.z, k.z)), Mul(n->normal.z, Sub(n->endA.x, k.x)));
    const int32_t b = Sub(Mul(n->normal.x, Sub(n->endB.z, k.z)), Mul(n->normal.z, Sub(n->endB.x, k.x)));
    if (!(a == 0 || b == 0 || !SameSign(a, b))) continue;
    if (front && t.side == 0) {
      t.listF[t.countF++] = c;
      continue;
    }
    if (!front && t.side == 1) {
      t.listB[t.countB++] = c;
      continue;
    }
    if (t.box->builtLastStep) {
      const int32_t last = Math_DotProduct(n->normal, Math_SubVectors(n->endA, t.box->cornersLastStep[c]));
      // A corner that was deeper last step is already being dealt with from that side.
      if (front && last < r) continue;
      if (!front && r > 0 && r < last) continue;
    }
    if (front) t.listF[t.countF++] = c;
    else t.listB[t.countB++] = c;
  }
}

void PrepareBox(CarState* car) {
  gsNode.box = Collide_CarBox(car);
  Collide_ClassifyBoxCorners();
}

// The box touches a zone when corners within the strip lie on both sides of the plane. A box that
// has passed over completely counts when it came from behind the normal, which is the side 1 and
// front 4 case.
int Collide_CarZone() {
  NodeTest& t = gsNode;
  if (Abs64(LineDistance(t.node, t.car)) > t.reach) return 0;
  t.side = SideOf(t.node, t.car);
  PrepareBox(t.car);
  if (t.countF && t.countB) return 1;
  if (!t.countF && !t.countB) return 0;
  return t.side == 1 && t.front == 4 ? 1 : 0;
}

void RecordHit(int32_t strength, const FxVector& dv, const FxVector& point, uint8_t kind, const FxVector& normal) {
  // On equal strength the earlier hit stays. The hit flag is cleared for each node tested, so hits
  // compete within one node and not across nodes.
  if (gsTrackHit.hit && strength <= gsTrackHit.strength) return;
  gsTrackHit = TrackHit{1, strength, dv, point, kind, normal};
}

// The unit vector of v, scaled down by its largest component first to keep the squares in range.
FxVector UnitOfLarge(const FxVector& v) {
  int64_t m = Abs64(v.x);
  if (Abs64(v.y) > m) m = Abs64(v.y);
  if (Abs64(v.z) > m) m = Abs64(v.z);
  if (m == 0) return FxVector{0, 0, 0};
  const int32_t k = static_cast<int32_t>(m);
  return Math_UnitVectorUnscaled(FxVector{Collide_Div(v.x, k), Collide_Div(v.y, k), Collide_Div(v.z, k)});
}

// Works in the car's own axes: the post must lie inside the box seen from above. The car is then
// backed out along the line from its previous position to the post, by the shorter of the two exit
// distances. Returns 1 for contact even when no impulse follows.
int Collide_CarPost(const FxVector& post, const FxVector& other, int end, int type) {
  CarState* car = gsNode.car;
  CollisionBox* box = Collide_CarBox(car);
  const FxVector d{Sub(post.x, car->position[0]), 0, Sub(post.z, car->position[2])};
  const int32_t a = Math_DotProduct(box->heading, d), b = Math_DotProduct(box->side, d);
  if (Abs64(a) > box->halfLength || Abs64(b) > box->halfWidth) return 0;
  const FxVector u =
      Math_UnitVectorUnscaled(FxVector{Sub(post.x, car->positionPrev[0]), 0, Sub(post.z, car->positionPrev[2])});
  // The previous position was exactly over the post, so there is no direction to back out along.
  if (IsZero(u)) return 0;
  const int32_t th = Collide_ExitDistance(box->halfLength, a, Math_DotProduct(box->heading, u));
  const int32_t ts = Collide_ExitDistance(box->halfWidth, b, Math_DotProduct(box->side, u));
  const bool useSide = ts < th;
  const int32_t m = useSide ? ts : th;
  // With neither axis giving a distance there is nothing to push out along.
  if (m == kNoDistance) return 1;
  const FxVector push{Neg(Mul(u.x, m)), 0, Neg(Mul(u.z, m))};
  Collide_MoveCar(car, push);
  Collide_PushCar(car->slot, -1, &push, 0);
  const uint8_t code = end == 0 ? gsNode.node->endCodeA : gsNode.node->endCodeB;
  const FxVector v = Vec(car->velocity);
  FxVector n, dv;
  if (code == kTrackNodePlainEnd) {
    const FxVector w = UnitOfLarge(Math_SubVectors(other, post));
    // w points from this post towards the other end. A car not moving that way is not running into
    // the strip's end, so it is moved out but keeps its speed.
    if (Math_DotProduct(w, v) < 1) return 1;
    n = useSide ? box->side : box->heading;
    // Cancels the speed along the chosen car axis and adds the bounce: at speed 10 with bounce 0.3
    // the change is -13, leaving -3.
    dv = Math_ScaleVector(n, Neg(Mul(Math_DotProduct(n, v), Add(gaNodeBounce[type], kFxOne))));
  } else {
    // A full turn is 4096 table steps, or 5760 per step in 16.16 degrees; adding half of that
    // rounds to the nearest. Code 50 is 90 degrees and gives 1024, a quarter turn.
    const int angle = static_cast<int>((static_cast<int64_t>(code) * kCodeToAngle + 2880) / 5760) & 4095;
    n = FxVector{gaSineTable[angle], 0, gaSineTable[(angle + 1024) & 4095]};
    const int32_t o = Add(Mul(n.x, v.x), Mul(n.z, v.z));
    if (o >= 0) return 1;
    dv = Math_ScaleVector(n, Neg(Mul(o, Add(gaNodeBounce[type], kPostBounce))));
  }
  const FxVector contact{post.x, car->position[1], post.z};
  Collide_ApplyImpulse(&dv, &contact, 1);
  RecordHit(Math_VectorLengthUnscaled(dv), dv, contact, 2, n);
  return 1;
}

int Collide_WallEndPosts(int type) {
  const CarState* car = gsNode.car;
  const int64_t r = car->boundingRadius;
  int hit = 0;
  const FxVector ends[2] = {gsNode.node->endA, gsNode.node->endB};
  for (int k = 0; k < 2; ++k) {
    const int64_t dx = static_cast<int64_t>(ends[k].x) - car->position[0];
    const int64_t dz = static_cast<int64_t>(ends[k].z) - car->position[2];
    // Besides being quick, this bounds both offsets by r, so the 64-bit squares on the next line
    // cannot overflow.
    if (std::llabs(dx) > r || std::llabs(dz) > r) continue;
    if (((dx * dx) >> 16) + ((dz * dz) >> 16) >= ((r * r) >> 16)) continue;
    // The position is read afresh for each end, so the second test sees a push made by the first.
    if (Collide_CarPost(ends[k], ends[1 - k], k, type)) hit = 1;
  }
  return hit;
}

void EmitSparks(CarState* car, const FxVector& normal, const FxVector& corner) {
  const FxVector v = Vec(car->velocity);
  const FxVector vt = Math_ProjectOntoPlane(v, normal);
  const int32_t slide = Math_VectorLengthUnscaled(vt);
  if (slide <= kSparkSlide || car->hiddenFromAll) return;
  const FxVector w = Math_UnitVectorUnscaled(Math_NegateVector(vt));
  // The first axis points against the slide, the second lies across it in the wall's plane, and
  // the third is the wall's normal.
  const FxVector axes[3] = {w, Math_UnitVectorUnscaled(Math_CrossProduct(normal, w)), normal};
  const FxVector at{Mul(Sub(corner.x, car->position[0]), kSparkOffset), 0,
                    Mul(Sub(corner.z, car->position[2]), kSparkOffset)};
  CarEvents_AddSparks(car, slide < kFxOne ? slide : kFxOne, &at, axes, kSparkAmount, kSparkKind);
}

// Finds the corner furthest across the plane, moves the car until that corner is back on it, then
// changes the speed. A one-sided wall ignores a car whose previous position was behind it. Where
// the wall itself is not touched, the result still reports a post hit made here.
int Collide_CarWall(int type) {
  NodeTest& t = gsNode;
  CarState* car = t.car;
  const TrackNode* n = t.node;
  int post = 0;
  if (n->flags & kTrackNodeTwoSided) {
    if (Abs64(LineDistance(n, car)) > t.reach) return 0;
    t.side = SideOf(n, car);
  } else {
    const int32_t a = Math_DotProduct(n->normal, Math_SubVectors(n->endA, Vec(car->positionPrev)));
    if (a > 0 || Abs64(LineDistance(n, car)) > t.reach) return 0;
    t.side = a == 0 ? 1 : 0;
    // Runs before PrepareBox because a post can move the car, and the corners have to be sorted
    // after that.
    post = Collide_WallEndPosts(type);
  }
  PrepareBox(car);
  int corner = -1;
  int32_t c = 0;
  // The box straddles the plane. From side 1 the crossed corners are in front, so the most
  // negative depth is the furthest across; from side 0 it is the largest positive one. Back depths
  // of 0.2 and 0.5 give c = 0.5.
  if (t.countF && t.countB) {
    if (t.side == 1) {
      c = kFarPositive;
      for (int i = 0; i < t.countF; ++i) {
        if (t.depth[t.listF[i]] < c) c = t.depth[corner = t.listF[i]];
      }
    } else {
      c = -kFarPositive;
      for (int i = 0; i < t.countB; ++i) {
        if (t.depth[t.listB[i]] > c) c = t.depth[corner = t.listB[i]];
      }
    }
  } else if (t.countF || t.countB) {
    // With one list filled, contact requires the whole box to have crossed. The furthest corner is
    // then taken from all four, even those beyond the strip's ends.
    if (t.side == 0 && t.back == 4) {
      corner = 0;
      for (int i = 1; i < 4; ++i) {
        if (t.depth[i] > t.depth[corner]) corner = i;
      }
    } else if (t.side == 1 && t.front == 4) {
      corner = 0;
      for (int i = 1; i < 4; ++i) {
        if (t.depth[i] < t.depth[corner]) corner = i;
      }
    } else {
      return post;
    }
    c = t.depth[corner];
  } else {
    return post;
  }
  if (corner < 0) return post;
  if (c != 0 && ((t.side == 1 && c < 0) || (t.side == 0 && c > 0))) {
    const FxVector push = Math_ScaleVector(n->normal, c);
    Collide_MoveCar(car, push);
    Collide_PushCar(car->slot, -1, &push, 0);
  }
  const FxVector v = Vec(car->velocity);
  const int32_t d = Math_DotProduct(n->normal, v);
  const FxVector& at = t.box->corners[corner];
  // Skips a car already moving away from the wall, which would otherwise be pulled back towards
  // it.
  if (d != 0 && (t.side == 1 ? d > 0 : d < 0)) {
    const FxVector e = Math_ScaleVector(n->normal, d);
    const int32_t scrub = Mul(gaNodeFriction[type], gsSimConstants.stepDt);
    // Sum of three parts: friction against the sliding speed, the bounce, and the cancelling of
    // the speed into the wall. With 4 into the wall and bounce 0.3, the part along the normal is 4
    // + 1.2 = 5.2.
    const FxVector dv =
        Math_SubVectors(Math_SubVectors(Math_NegateVector(Math_ScaleVector(Math_SubVectors(v, e), scrub)),
                                        Math_ScaleVector(e, gaNodeBounce[type])),
                        e);
    Collide_SetImpulseWall(&n->normal, &n->endA);
    Collide_ApplyImpulse(&dv, &at, 0);
    RecordHit(Math_VectorLengthUnscaled(dv), dv, n->endA, 0, n->normal);
  }
  // Outside the speed test above, so a car in contact can spark from sliding alone.
  if (type < 19 && ((kSparkTypes >> type) & 1)) EmitSparks(car, n->normal, at);
  return 1;
}

void TestNode(CarState* car, const TrackNode* n) {
  // A type past the table is treated as the last one, 25, so touching such a node also requests a
  // recovery.
  const int type = n->type < kTrackNodeTypeCount ? n->type : kTrackNodeTypeCount - 1;
  if (type <= 1 || (type >= 7 && type <= 11)) return;  // nothing, or a sound hook that is empty
  if (Collide_OutsideNodeHeight(n, car)) return;
  switch (type) {
    case 6:
      if (Collide_CarZone()) car->recoveryRequested = 1;
      return;
    case 23:
      if (!car->stateOverridden && Collide_CarZone()) Collide_RoughPatch(car);
      return;
    case 24:
      // A running countdown is not restarted, and none begins while a recovery is pending.
      if (Collide_CarZone() && car->surfaceHazardTimer == 0 && !car->recoveryRequested) {
        car->surfaceHazardTimer = kHazardTime;
      }
      return;
    default:
      break;
  }
  int hit = 0;
  // Two-sided walls have their posts tested here; Collide_CarWall does it for one-sided ones, so
  // no post is tested twice for a node.
  if (n->flags & kTrackNodeTwoSided) hit = Collide_WallEndPosts(type);
  if (Collide_CarWall(type)) hit = 1;
  if (type == 25 && (hit || gsTrackHit.hit)) car->recoveryRequested = 1;
}

const TrackNode* CellNodes(int cell) {
  if (cell < 0 || cell >= gnStageCellCount || cell >= kStageMaxCells || !gaStageCells[cell]) return nullptr;
  return static_cast<const TrackNode*>(gaStageCells[cell]->collisionNodes);
}

}  // namespace

void Collide_CarTrackNodes(CarState* car) {
  // Done before the cell check, so the cooldown keeps running for a car that has no cell.
  if (car->trackImpactCooldown > 0) --car->trackImpactCooldown;
  else car->trackImpactCooldown = 0;
  if (car->cell == 0xFFFF) return;
  gsNode.car = car;
  gsNode.reach = Mul(car->boundingRadius, kReach);
  // Read once, so the quick rejection below uses the position from before this call's pushes; the
  // tests behind it read the car again.
  const int32_t x = car->position[0], z = car->position[2];
  int guard = 0;
  // The guard ends the walk after gnTrackNodeCount nodes, even if the list loops back on itself.
  for (const TrackNode* n = CellNodes(car->cell); n && guard < gnTrackNodeCount; n = n->next, ++guard) {
    // With a reach of 2.4, ends at 3 and 10 are skipped, but ends at -3 and 10 are kept because
    // the strip spans the car.
    if (Beside(Sub(n->endA.x, x), Sub(n->endB.x, x), gsNode.reach)) continue;
    if (Beside(Sub(n->endA.z, z), Sub(n->endB.z, z), gsNode.reach)) continue;
    gsNode.node = n;
    gsTrackHit.hit = 0;
    TestNode(car, n);
    if (!gsTrackHit.hit) continue;
    int32_t saved[3];
    for (int k = 0; k < 3; ++k) saved[k] = car->impactSpeed[k];
    const int type = n->type < kTrackNodeTypeCount ? n->type : kTrackNodeTypeCount - 1;
    // Every bounce in the table must stay below 1.0, or this divisor reaches zero or turns
    // negative. Bounce 0.3 gives 0.7, so a change of 0.7 is reported as 1.0.
    const int32_t keep = kFxOne - gaNodeBounce[type];
    Put(car->impactSpeed, FxVector{Collide_Div(gsTrackHit.dv.x, keep), Collide_Div(gsTrackHit.dv.y, keep),
                                   Collide_Div(gsTrackHit.dv.z, keep)});
    if (car->trackImpactCooldown <= 0) {
      Damage_HandleImpact(car, &gsTrackHit.point, &gsTrackHit.normal, 0, gsTrackHit.kind, 0);
    }
    // impactSpeed is borrowed to carry this hit's speed during the handler call, so the earlier
    // value goes back whether or not the handler ran.
    for (int k = 0; k < 3; ++k) car->impactSpeed[k] = saved[k];
    // Restarted by every recorded hit, handled or not, so steady contact keeps the handler quiet
    // until the hits pause long enough for the count to reach zero.
    car->trackImpactCooldown = kCooldown;
  }
  if (car->surfaceHazardTimer > 0) {
    // Each call takes off 1.0, including the one that started the countdown: 25.0 is 24.0 at the
    // end of that call, and the 25th call requests the recovery. Leaving the zone does not stop it
    // here.
    if (car->surfaceHazardTimer <= kFxOne) {
      car->surfaceHazardTimer = 0;
      car->recoveryRequested = 1;
    } else {
      car->surfaceHazardTimer -= kFxOne;
    }
  }
}
