// The collision pass's shared records: one box per car slot, the strongest track hit of
// the node being tested, the cars each car touched this step and the push that moves
// touching cars together. Internal to src/car.
#pragma once

#include <cstdint>

#include "car/car.h"
#include "car/car_records.h"
#include "core/fxmath.h"

inline constexpr int32_t kNoDistance = 2097152000;  // 32000.0: no exit distance
inline constexpr int32_t kLeastAxis = 66;           // 0.001: a smaller axis component gives no distance
inline constexpr int kCarSlots = 8;

struct CollisionBox {
  int32_t halfLength, halfWidth;
  int32_t top, bottom;  // absolute heights
  FxVector heading, side;
  int32_t built, builtLastStep;
  FxVector corners[4];  // at height top
  FxVector cornersLastStep[4];
  int32_t (*points)[3];  // the owner's eight contact points; null for an object
  int32_t* position;     // the owner's position
};
extern CollisionBox gaCollisionBoxes[kCarSlots];

struct TrackHit {
  int32_t hit;
  int32_t strength;
  FxVector dv, point;
  uint8_t kind;  // 0 wall, 2 post
  FxVector normal;
};
extern TrackHit gsTrackHit;

struct CarContacts {
  uint8_t count;
  uint8_t slots[kCarSlots];
};
extern CarContacts gaCarContacts[kCarSlots];

// Per node type 0-25.
extern const int32_t gaNodeBounce[kTrackNodeTypeCount];
extern const int32_t gaNodeFriction[kTrackNodeTypeCount];

// ---- Boxes, pushes, impulses (collisions.cpp) ----
CollisionBox* Collide_CarBox(CarState* car);  // the slot's box, built once per step
void Collide_BuildCarBox(CollisionBox* box, const int32_t* orientationRows, int32_t* position, int32_t (*points)[3]);
void Collide_SetBoxCorners(CollisionBox* box, const int32_t* position);
// Moves the car, its contact points and (when built) its box corners.
void Collide_MoveCar(CarState* car, const FxVector& v);
void Collide_PushCar(int slot, int excluded, const FxVector* v, int moveBoxes);
void Collide_PushLinkedCar(int slot);
// dv on the current car with its spin: a contact point when pointGiven, else the lever
// comes from the wall being tested (lever normal and wall point).
void Collide_ApplyImpulse(const FxVector* dv, const FxVector* contact, int pointGiven);
void Collide_SetImpulseWall(const FxVector* normal, const FxVector* wallPoint);
void Collide_RoughPatch(CarState* car);
// The car by slot; null outside the race's cars.
CarState* Collide_CarOfSlot(int slot);
FxVector Collide_ToCar(CarState* car, const FxVector& v);    // world to car coordinates
FxVector Collide_ToWorld(CarState* car, const FxVector& v);  // car to world coordinates
int32_t Collide_Div(int32_t a, int32_t b);                   // 16.16 a / b, 0 for b = 0, saturated

// ---- Track nodes (walls.cpp) ----
void Collide_CarTrackNodes(CarState* car);

// ---- Objects and other cars (car_pairs.cpp, objects.cpp) ----
void Collide_CarPairs(CarState* cars, const int16_t* list, int count);
// Whether cars collide with each other: the game mode's answer (Car_AreCollisionsOn)
// unless a fixture forced it; -1 gives the answer back to the game mode.
int Collide_CarPairsOn();
void Collide_ForceCarPairs(int on);
void Collide_CarObjects(CarState* car);
int Collide_SpheresOverlap(int32_t ra, int32_t rb, const int32_t* a, const int32_t* b);

// ---- Knocked-over scenery (debris.cpp) ----
struct Debris {
  void* object;  // the knocked object's entry in the stage's object tables
  SceneNode* node;
  FxMatrix matrix;
  FxMatrix matrixLastStep;
  FxMatrix drawnMatrix;
  FxMatrix* matrixPointer;
  int32_t state;  // 2 flying, 1 toppling on the ground, 0 at rest
  int32_t fallKind;
  FxVector groundNormal;
  FxVector spin;  // radians per step about the object's own axes
  FxVector velocity;
  FxVector reference;  // the point laid on the ground, in the object's frame
  FxVector halfExtents;
  int32_t groundHeight;
  int32_t shadeLevel;
  int32_t cell;
  int16_t groundTriangle;
  int16_t reserved;
  int32_t restWord;
  int32_t drawChanged;
};
inline constexpr int kDebrisCount = 40;
extern Debris gaDebris[kDebrisCount];
extern uint8_t gnDebrisCount;
void Debris_KnockObject(void* entry, int cell, int car);
void Debris_Launch(Debris* record, int car);
int32_t Debris_GroundCorrection(Debris* record, const FxVector* point);

// ---- Box against box and against a circle (boxes.cpp) ----
struct BoxContact {
  int countC, countO;  // C: corners of this box inside the other; O: the other's inside this
  int cornerC[5], cornerO[5];
  FxVector axisC[5], axisO[5];  // face axis of the box the corner is inside
  FxVector moveThis, moveOther;  // the separation moves applied to the two owners
};
extern BoxContact gsBoxContact;
struct ContactNormal {
  FxVector n;
  int32_t medium, strong;
};
extern ContactNormal gsContactNormal;
int Collide_BoxAgainstBox(CollisionBox* box, CollisionBox* other, const int32_t* reference, int32_t share);
// 0 none, 1 heading face, 2 side face, 3 corner; along and across the contact coordinates.
int Collide_BoxAgainstRound(CollisionBox* box, const FxVector& centre, int32_t radius, int32_t share,
                            int32_t* along, int32_t* across);
// The normal from the contact lists: face axes summed, each turned to agree with the sum.
FxVector Collide_ListNormal();
// Replaces a separation move m of the car by its part along n and passes that on.
void Collide_KeepNormalMove(CarState* car, const FxVector& n, const FxVector& m, int excluded);
int32_t Collide_ExitDistance(int32_t half, int32_t along, int32_t component);
