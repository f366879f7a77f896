// Box against box and box against circle in the ground plane: which corners of one box
// lie inside the other, how far to move them out along the direction between the
// boxes, crossing edges when no corner is inside, and the separation shared between the
// two owners. A box with no contact points (an object's) never moves.
#include "car/car_vectors.h"
#include "car/collisions.h"

using namespace carvec;

// Tests two flat, oriented boxes, or a box and a circle, for overlap and pushes them apart at
// once, leaving the details in gsBoxContact. Both tests clear that global first, so the lists and
// moves, and the normal Collide_ListNormal builds from them, must be read before the next test
// runs. Box pairs go through the corner search both ways and fall back to edge crossings only when
// neither search finds a corner. Distances are 16.16 and measured along the direction between the
// centres, not along a face normal.
BoxContact gsBoxContact;
ContactNormal gsContactNormal;

namespace {

constexpr int32_t kParallel = 656;        // 0.01
constexpr int32_t kNoEdge = -6553600;     // -100.0
// Corner pairs in order round the box. Corners 0 and 1 share the +heading end, 1 and 3 the +side
// face, so even edges have the heading as their normal and odd ones the side.
constexpr int kEdges[4][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};

int32_t Cross2(const FxVector& a, const FxVector& b) { return Sub(Mul(a.x, b.z), Mul(a.z, b.x)); }
int32_t Dot2(const FxVector& a, const FxVector& b) { return Add(Mul(a.x, b.x), Mul(a.z, b.z)); }
// The unsigned cast turns a negative t into a huge value, so one comparison tests both ends; 0 and
// 1.0 themselves pass.
bool InUnit(int32_t t) { return static_cast<uint32_t>(t) <= static_cast<uint32_t>(kFxOne); }

// Position, contact points and corners shift together, because a later search in the same test
// reads the corners and position again.
void MoveOwner(CollisionBox* box, const FxVector& v) {
  if (!box->points) return;
  Put(box->position, Math_AddVectors(Vec(box->position), v));
  for (int i = 0; i < 8; ++i) Put(box->points[i], Math_AddVectors(Vec(box->points[i]), v));
  for (FxVector& c : box->corners) c = Math_AddVectors(c, v);
}

// d points from box to other. With depth 0.5 and share 0.25, other moves 0.125 along d and box
// 0.375 against it, so the gap opens by the full depth. The part of an owner that cannot move is
// not handed to the other one.
void Separate(CollisionBox* box, CollisionBox* other, const FxVector& d, int32_t depth, int32_t share) {
  const int32_t given = Mul(depth, share);
  const FxVector mo = Math_ScaleVector(d, given);
  const FxVector mt = Math_ScaleVector(d, Sub(given, depth));
  if (other->points) gsBoxContact.moveOther = Math_AddVectors(gsBoxContact.moveOther, mo);
  if (box->points) gsBoxContact.moveThis = Math_AddVectors(gsBoxContact.moveThis, mt);
  MoveOwner(other, mo);
  MoveOwner(box, mt);
}

// Corners of `inner` inside `outer`, moved out along dir; the entries and the depth.
int32_t CornersInside(const CollisionBox* outer, const CollisionBox* inner, const FxVector& dir, int* corners,
                      FxVector* axes, int* count) {
  const FxVector at{outer->position[0], 0, outer->position[2]};
  const int32_t f = Dot2(outer->heading, dir), g = Dot2(outer->side, dir);
  int32_t depth = 0;
  for (int c = 0; c < 4; ++c) {
    const FxVector d = Math_SubVectors(inner->corners[c], at);
    const int32_t w = Dot2(outer->heading, d), v = Dot2(outer->side, d);
    // A corner exactly on a face counts as inside, so a contact can be listed with depth 0.
    if (Abs64(w) > outer->halfLength || Abs64(v) > outer->halfWidth) continue;
    const int32_t th = Collide_ExitDistance(outer->halfLength, w, f);
    const int32_t ts = Collide_ExitDistance(outer->halfWidth, v, g);
    // The corner leaves through whichever face it reaches first, and that face's axis is stored
    // without regard to sign.
    const bool side = ts < th;
    const int32_t m = side ? ts : th;
    corners[*count] = c;
    axes[*count] = side ? outer->side : outer->heading;
    ++*count;
    // The deepest corner sets the depth, so that one move brings out all the listed corners.
    if (m > depth) depth = m;
  }
  return depth;
}

// Distance from e along v to the line a-b, when it meets the segment; kNoDistance otherwise.
int32_t AlongTo(const FxVector& e, const FxVector& v, const FxVector& a, const FxVector& b) {
  // Solves e + k*v = a + m*edge by cross products: k is the distance along v, m the place on the
  // segment. A hit behind e (k below 0) is refused.
  const FxVector edge = Math_SubVectors(b, a);
  const int32_t det = Cross2(v, edge);
  if (Abs64(det) < kParallel) return kNoDistance;
  const FxVector w = Math_SubVectors(a, e);
  const int32_t k = Collide_Div(Cross2(w, edge), det);
  const int32_t m = Collide_Div(Cross2(w, v), det);
  if (!InUnit(m) || k < 0) return kNoDistance;
  return k;
}

// Returns the shortest slide along d that brings an end of one edge onto the other, once the two
// segments are known to cross. `which` is 0 or 1 for this box's ends p0 and p1, 2 or 3 for q0 and
// q1, and stays untouched when there is no distance.
int32_t EdgeCross(const FxVector& p0, const FxVector& p1, const FxVector& q0, const FxVector& q1,
                  const FxVector& d, int* which) {
  const FxVector r = Math_SubVectors(p1, p0), q = Math_SubVectors(q1, q0);
  const int32_t det = Cross2(r, q);
  if (Abs64(det) < kParallel) return kNoDistance;
  const FxVector w = Math_SubVectors(q0, p0);
  if (!InUnit(Collide_Div(Cross2(w, q), det)) || !InUnit(Collide_Div(Cross2(w, r), det))) return kNoDistance;
  // This box's ends move against d, the other's with it.
  const FxVector back = Math_NegateVector(d);
  const int32_t candidates[4] = {AlongTo(p0, back, q0, q1), AlongTo(p1, back, q0, q1), AlongTo(q0, d, p0, p1),
                                 AlongTo(q1, d, p0, p1)};
  int32_t best = kNoDistance;
  for (int k = 0; k < 4; ++k) {
    if (candidates[k] < best) {
      best = candidates[k];
      *which = k;
    }
  }
  return best;
}

int BoxEdges(CollisionBox* box, CollisionBox* other, const FxVector& d, int32_t* distance) {
  int32_t best = kNoEdge;
  int bestCase = -1, bestEdge = 0, bestOther = 0;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      int which = -1;
      const int32_t t = EdgeCross(box->corners[kEdges[i][0]], box->corners[kEdges[i][1]],
                                  other->corners[kEdges[j][0]], other->corners[kEdges[j][1]], d, &which);
      // Each crossing gives its own shortest slide; the largest of them over the 16 pairs is kept,
      // as the move has to clear every crossing.
      if (t == kNoDistance || which < 0 || t <= best) continue;
      best = t;
      bestCase = which;
      bestEdge = i;
      bestOther = j;
    }
  }
  if (bestCase < 0 || best < 0) return 0;
  // Edges 0 and 2 run across the box (along its side), 1 and 3 along its heading.
  BoxContact& k = gsBoxContact;
  if (bestCase < 2) {
    // The moving end is a corner of this box, and the axis is the normal of the other box's edge
    // it met; the other branch mirrors this.
    k.cornerC[k.countC] = kEdges[bestEdge][bestCase];
    k.axisC[k.countC++] = (bestOther % 2 == 0) ? other->heading : other->side;
  } else {
    k.cornerO[k.countO] = kEdges[bestOther][bestCase - 2];
    k.axisO[k.countO++] = (bestEdge % 2 == 0) ? box->heading : box->side;
  }
  *distance = best;
  return 1;
}

}  // namespace

// Distance to travel until a point at `along` reaches the face ahead, when each unit of travel
// changes it by `component`. With half 2, along 1.5 and component 0.5 it is 1.0; with component
// -0.5 the far face is 3.5 away and it is 7.0. A component too near zero gives kNoDistance instead
// of a huge quotient.
int32_t Collide_ExitDistance(int32_t half, int32_t along, int32_t component) {
  if (component >= kLeastAxis) return Collide_Div(Sub(half, along), component);
  if (component < -(kLeastAxis - 1)) return Collide_Div(static_cast<int32_t>(Abs64(Add(along, half))), Neg(component));
  return kNoDistance;
}

int Collide_BoxAgainstBox(CollisionBox* box, CollisionBox* other, const int32_t* reference, int32_t share) {
  gsBoxContact = BoxContact{};
  if (box->top < other->bottom || other->top < box->bottom) return 0;
  const FxVector d = Math_UnitVectorUnscaled(
      FxVector{Sub(other->position[0], reference[0]), 0, Sub(other->position[2], reference[2])});
  BoxContact& k = gsBoxContact;
  int separated = 0;
  const int32_t depthO = CornersInside(box, other, d, k.cornerO, k.axisO, &k.countO);
  if (k.countO) {
    Separate(box, other, d, depthO, share);
    separated = 1;
  }
  // Runs after the first separation, on the moved corners, so it adds only the overlap that is
  // left. The direction is negated because this box leaves the opposite way.
  const int32_t depthC = CornersInside(other, box, Math_NegateVector(d), k.cornerC, k.axisC, &k.countC);
  if (k.countC) {
    Separate(box, other, d, depthC, share);
    separated = 1;
  }
  if (!k.countO && !k.countC) {
    int32_t distance = 0;
    if (!BoxEdges(box, other, d, &distance)) return 0;
    Separate(box, other, d, distance, share);
    separated = 1;
  }
  return separated;
}

FxVector Collide_ListNormal() {
  FxVector sum{0, 0, 0};
  auto add = [&sum](const FxVector& a) {
    // Stored axes have no meaningful sign, so each is flipped to agree with the sum so far;
    // otherwise opposite axes of one face would cancel. After (1, 0), the axis (-0.8, 0.6) has a
    // negative dot product and is subtracted, giving (1.8, -0.6).
    sum = Math_DotProduct(a, sum) < 0 ? Math_SubVectors(sum, a) : Math_AddVectors(sum, a);
  };
  for (int i = 0; i < gsBoxContact.countC; ++i) add(gsBoxContact.axisC[i]);
  for (int i = 0; i < gsBoxContact.countO; ++i) add(gsBoxContact.axisO[i]);
  return Math_UnitVectorUnscaled(sum);
}

void Collide_KeepNormalMove(CarState* car, const FxVector& n, const FxVector& m, int excluded) {
  // With unit n (1, 0, 0) and m (0.3, 0, 0.4), kept is (0.3, 0, 0) and the car is moved by (0, 0,
  // -0.4), taking off the part of m across n. n enters twice, so its sign does not matter.
  const FxVector kept = Math_ScaleVector(n, Math_DotProduct(n, m));
  Collide_MoveCar(car, Math_SubVectors(kept, m));
  Collide_PushCar(car->slot, excluded, &kept, 1);
}

// Returns 0 for no contact, 1 for a heading face, 2 for a side face, 3 for a corner. Only the box
// is moved, by its share. `along` and `across` are written only on contact, from the offsets
// before the move, scaled from the box widened by the radius back to the box: half length 2,
// radius 1 and offset 3 give 2.
int Collide_BoxAgainstRound(CollisionBox* box, const FxVector& centre, int32_t radius, int32_t share,
                            int32_t* along, int32_t* across) {
  gsBoxContact = BoxContact{};
  const FxVector rel{Sub(centre.x, box->position[0]), 0, Sub(centre.z, box->position[2])};
  const FxVector u = Math_UnitVectorUnscaled(rel);
  const int32_t a = Dot2(box->heading, rel), b = Dot2(box->side, rel);
  int32_t distance = 0;
  int result = 0;
  if (Abs64(a) > box->halfLength && Abs64(b) > box->halfWidth) {
    // Beyond both faces, the signs of a and b pick the nearest corner: a negative and b positive
    // give 3.
    const FxVector& corner = box->corners[(a > 0 ? 0 : 2) + (b > 0 ? 1 : 0)];
    const FxVector w{Sub(centre.x, corner.x), 0, Sub(centre.z, corner.z)};
    // Squares are taken in 64 bits, since a 16.16 square overflows 32 bits from about 181 units.
    const int64_t w2 = (static_cast<int64_t>(w.x) * w.x + static_cast<int64_t>(w.z) * w.z) >> 16;
    const int64_t r2 = (static_cast<int64_t>(radius) * radius) >> 16;
    if (w2 > r2) return 0;
    const int64_t m = Dot2(u, w), n = Dot2(u, u);
    // Finds t where w + t*u has length radius, taking the larger root. With w (0.3, 0.4), u (0.6,
    // 0.8) and radius 1, m is 0.5, disc is 1 and the distance 0.5. n stays in the formula because
    // the rounded u is not exactly of length 1.
    const int64_t disc = ((m * m) >> 16) - ((n * (w2 - r2)) >> 16);
    if (disc >= 0 && n != 0) {
      const int64_t root = Math_TableSqrt(static_cast<uint32_t>(disc > UINT32_MAX ? UINT32_MAX : disc));
      distance = Clamp(((root - m) * 65536) / n, INT32_MIN, INT32_MAX);
    }
    result = 3;
  } else {
    if (Abs64(a) > static_cast<int64_t>(box->halfLength) + radius) return 0;
    if (Abs64(b) > static_cast<int64_t>(box->halfWidth) + radius) return 0;
    const int32_t th = Collide_ExitDistance(Add(box->halfLength, radius), a, Dot2(box->heading, u));
    const int32_t ts = Collide_ExitDistance(Add(box->halfWidth, radius), b, Dot2(box->side, u));
    result = ts < th ? 2 : 1;
    distance = ts < th ? ts : th;
    // With no usable exit direction the contact is still reported, but the box is not moved.
    if (distance == kNoDistance) distance = 0;
    if (distance < 0) distance = 0;
  }
  if (distance > 0 && box->points) {
    const FxVector move = Math_NegateVector(Math_ScaleVector(u, Mul(distance, share)));
    gsBoxContact.moveThis = move;
    MoveOwner(box, move);
  }
  *along = Collide_Div(Mul(box->halfLength, a), Add(box->halfLength, radius));
  *across = Collide_Div(Mul(box->halfWidth, b), Add(box->halfWidth, radius));
  return result;
}
