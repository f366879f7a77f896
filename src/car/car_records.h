// Car records whose stored forms reach replay files: the per-car simulation state
// and the live damage model. Their order and widths are fixed by those files: the
// stored image of a record is the record with every pointer cut to 4 bytes
// (host/disklayout.h converts). Positions and lengths are 16.16, angles 4096 per turn,
// control bytes 0 to 63.
#pragma once

#include <cstddef>
#include <cstdint>

// Lays out two records from fixed-width fields, so that a stored image differs from memory only in
// its pointers and alignment bytes. The asserts after each record pin its size and chosen offsets,
// so a field that is added, resized or moved across one of them stops the build before it can
// misread a replay. In CarState the arrays of eight follow one numbering of the body's corner
// points, of which the first four double as the wheel points. CarDamage is a separate record,
// reached by car slot, and the renderer is handed facts from both.
inline constexpr int kCarTableSize = 40;  // pointer table entries; a race uses the first n

struct Mesh;
struct SceneNode;
struct DentVertex;

// One entry per wheel. It holds no pointer, so its 12 bytes are the same in memory and in a stored
// image; four of them fill offsets 416 to 463.
struct CarWheelSurface {
  uint8_t leanStart;
  uint8_t leanFull;
  uint8_t reserved2[2];
  int32_t tyreOffset;
  int32_t spare;  // always 0
};
static_assert(sizeof(CarWheelSurface) == 12);

// Counts thirteen SceneNode pointers, with the two arrays of four included, plus bodyMatrix and
// drawMatrix. The car reset copies the whole run as one block, so these pointers must stay
// adjacent and in step with this number.
constexpr int kCarModelNodes = 15;

// One car of a race. Up to `wheelWobble` the memory offsets are the stored ones; the
// fifteen model-node pointers follow (4 bytes each when stored), and from
// `boundingRadius` on a field's stored offset is its memory offset minus 64.
struct CarState {
  // Three rows of axes start at elements 0, 4 and 8, the position sits at 12 to 14 and element 15
  // is 1.0. Element 13 is therefore the height.
  int32_t frameMatrix[16];
  int32_t drawnBodyMatrix[16];
  int32_t pointSurface[8][9];
  CarWheelSurface wheelSurface[4];
  uint8_t steerLeft;
  uint8_t steerRight;
  uint8_t throttle;
  uint8_t brake;
  uint8_t gearRequest;
  uint8_t spare469[3];
  int32_t handbrake;
  int32_t reservedControls[3];
  uint8_t spare488[16];
  int32_t boxSize[3];
  int32_t halfExtents[3];
  // Corners relative to the body's centre. In the index, 1 selects negative z, 2 negative x and 4
  // the upper face, so corner 6 is (-x, +y, +z).
  int32_t bodyCorners[8][3];
  int32_t contactPoints[8][3];
  int32_t position[3];
  int32_t positionLastStep[3];
  int32_t positionPrev[3];
  int32_t positionPrev2[3];
  // Copies of contact points 0 to 3 from earlier steps. Placing a car sets both generations to the
  // current points, so that no false movement shows up in the first step.
  int32_t wheelPointsPrev[4][3];
  int32_t wheelPointsPrev2[4][3];
  // Rows are forward, up and side. The same nine values also stand in the rows of the body matrix,
  // so code that changes one must change the other.
  int32_t orientation[3][3];
  int32_t orientationPrev[9];
  int32_t steerSide[3];
  int32_t steerHeading[3];
  // Taken from the translation of each wheel's model node when the car is set up; a wheel without
  // a node gets zeros.
  int32_t wheelMounts[4][3];
  int32_t trailHeading[3];
  int32_t inverseInertia[3];
  int32_t velocity[3];
  int32_t previousVelocity[3];
  int32_t angularVelocity[3];
  int32_t pointVelocities[8][3];
  int32_t groundNormal[3];
  int32_t groundNormalPrev[3];
  int32_t pointNormals[8][3];
  int32_t pointNormalsPrev[8][3];
  int32_t objectNormal[8][3];
  int32_t impactSpeed[3];
  int32_t spinImpulse[3];
  int32_t impactPoint[3];
  int32_t pointNormalForces[8][3];
  int32_t pointFrictionForces[8][3];
  int32_t gravityForce[3];
  int32_t frontForward[3];
  int32_t rearForward[3];
  int32_t frontSide[3];
  int32_t rearSide[3];
  int32_t swayA[3];
  int32_t swayB[3];
  int32_t wheelWobble[4][2];
  // Fills offsets 1820 to 1823, because wheelWobble ends at 1820 and an 8-byte pointer needs a
  // multiple of 8. Together with the 60 bytes saved on fifteen pointers it makes up the shift of
  // 64.
  uint8_t pointerAlignment[4];  // not stored
  SceneNode* primaryNode;
  SceneNode* secondaryNode;
  SceneNode* extraModelNode;
  SceneNode* extraModelWheels[4];
  SceneNode* wheelNodes[4];
  SceneNode* secondaryChild15;
  SceneNode* secondaryChild14;
  // Set-up aims this at frameMatrix and drawMatrix at drawnBodyMatrix, both inside the same
  // record. A plain copy of a CarState would still point into the record it was copied from.
  int32_t* bodyMatrix;
  int32_t* drawMatrix;
  int32_t boundingRadius;
  int32_t mass;
  int32_t inverseMass;
  int32_t roofInsetFront;
  int32_t roofInsetRear;
  int32_t roofInsetSide;
  int32_t rearWheelLift;
  int32_t frontWheelLift;
  int32_t speed;
  int32_t leanAmount;
  int32_t driveTorque;
  int32_t engineDrag;
  int32_t enginePower;
  int32_t enginePowerBase;
  int32_t throttleRate;
  int32_t maxEngineSpeed;
  int32_t inverseMaxEngineSpeed;
  int32_t throttleTorque;
  int32_t throttleRamp;
  int32_t engineSpeed;
  int32_t engineSpeedPrev;
  int32_t engineSpeedShown;
  int32_t overRevDrag;
  int32_t driveSplit;
  int32_t driveSplitBase;
  // Reciprocals of gearRatios, with entry 0 kept at 0. They are derived values and go stale if the
  // ratios change without being worked out again.
  int32_t inverseGearRatios[8];
  // Entry 0 is zero, entries 1 to 6 rise, and entry 7 is entry 1 negated.
  int32_t gearRatios[8];
  int32_t setupByte6Params[3];
  int32_t wheelLoadShift[4];
  int32_t steerInput;
  int32_t steerPosition;
  int32_t centreRate;
  int32_t steerRates[2];
  int32_t brakePower;
  int32_t setupByte4Value;
  int32_t brakeRate;
  int32_t brakeTorque;
  int32_t brakeRamp;
  int32_t handbrakeRate;
  int32_t handbrakePower;
  int32_t handbrakeTorque;
  int32_t handbrakeRamp;
  int32_t wheelDriveTorque[4];
  int32_t wheelSpeeds[4];
  int32_t wheelSlipA[4];
  int32_t wheelSlipB[4];
  int32_t wheelSlipAFiltered[4];
  int32_t wheelSlipBFiltered[4];
  int32_t pointWeight;
  int32_t wheelWeight;
  int32_t wheelLoad[4];
  int32_t pointLoadUpper[4];  // per-point weight of points 4-7 (body sway)
  int32_t massEighth;
  int32_t groundHeights[8];
  int32_t objectBump[8];
  int32_t upVector[3];
  int32_t wheelGap[4];
  int32_t wheelBump[4];
  int32_t wheelBumpTimer[4];
  // Added to the height of both matrices just before the render poses are captured; 0 means no
  // lift.
  int32_t clearanceOffset;
  int32_t roofContactTime;
  int32_t clearance[3];
  int32_t uprightTimer;
  int32_t passThroughTimer;
  int32_t passThroughTime;
  int32_t suspParamG[4];
  int32_t suspParamF[4];
  int32_t swayLoadOffset[4];
  int32_t swayWheelOffset[4];
  int32_t suspScalars[4];
  int32_t wheelSpringSpeed[4];
  int32_t wheelSpringPos[4];
  int32_t suspParamH[4];
  int32_t suspParamE[4];
  int32_t suspParamI;
  int32_t pointSlideLimit[8];
  int32_t pointGripLimit[8];
  int32_t wheelGripLimit[4];
  int32_t wheelSlideLimit[4];
  uint8_t spare2668[4];
  int32_t terrainLight;
  int32_t cameraSurfaceRate;
  int32_t cameraSurfaceRateTarget;
  int32_t surfaceHazardTimer;
  int32_t stuckTime;
  int32_t boostFade;
  int32_t bonusLift[2];
  int32_t renderFraction;
  uint8_t spare2708[4];
  float stepRate;
  uint16_t steepSlopeTime;
  int16_t pointGroundTriangle[8];
  int16_t pointSurfaceIds[8];
  int16_t wheelSurfaceIdsPrev[4];
  int16_t pointMaterials[8];
  int16_t objectTouchesPrev[5];
  int16_t objectTouches[5];
  uint8_t spare2794[20];
  int16_t startRevTimer;
  uint16_t cell;
  int16_t cellNeighbours[3];
  uint16_t wheelAngles[4];
  int16_t steerAngle;
  int16_t steerAngleTarget;
  int16_t steerAngleDrawn;
  uint16_t steerLock;
  int16_t leanAngle;
  // Index of the car in the table, and also the key to its damage record, model slot and info
  // image. Set-up writes it first because later steps look things up by it.
  int8_t slot;
  uint8_t carClass;
  uint8_t handlingFlags;
  uint8_t limiterPhase;
  int8_t gear;
  uint8_t launchTimer;
  int8_t gearTarget;
  uint8_t shiftHold;
  uint8_t shiftDirection;
  uint8_t spare2851[1];
  int8_t shiftDelay;
  uint8_t recoveryCountdowns[3];
  uint8_t wheelsOnGround;
  uint8_t tyreChoice;
  uint8_t upAligned;
  int8_t deepestWheel;
  uint8_t pointFlags[8];
  int8_t touchCount;
  uint8_t noTouch;
  uint8_t touchList[8];
  int8_t objectTouchCountPrev;
  int8_t objectTouchCount;
  uint8_t spare2880[2];
  int8_t trackImpactCooldown;
  uint8_t pendingSteps;
  uint8_t creationMark;
  uint8_t netPlacedCount;
  uint8_t impactSoundLevel;
  int8_t startBlip;
  int32_t gearboxMode;
  int32_t startRevPending;
  int32_t damageApplies;
  int32_t braking;
  int32_t lightsWord;
  int32_t inReverse;
  int32_t wheelsParked;
  int32_t reservedZero;
  // One flag for each of two views; the renderer receives them packed as bits 0 and 1.
  int32_t hiddenFromView[2];
  int32_t hiddenFromAll;
  int32_t onGentleGround;
  int32_t overRev;
  int32_t hasTurbo;
  int32_t hasDifferential;
  int32_t clutchOut;
  int32_t steerMode;
  int32_t throttleDirect;
  int32_t brakeDirect;
  int32_t reverseSwap;
  int32_t gearFits;
  int32_t gearsEnabled;
  int32_t axisLocked[3];
  int32_t wheelOnGround[4];
  int32_t wheelOnObject[8];
  int32_t recoveryTriggers[3];
  int32_t wheelSpinning[4];
  int32_t recoveryRequested;
  int32_t recoveryActive;
  int32_t tumbling;
  int32_t wasUpsideDown;
  int32_t recoveryPassThrough;
  int32_t isGhost;
  int32_t upsideDown;
  int32_t placedMark;
  int32_t recordingDriven;
  int32_t networkDriven;
  int32_t stateOverridden;
  // stateOverridden ends at 3172, and the pointers make the record's size a multiple of 8, hence
  // four more bytes.
  uint8_t tailAlignment[4];  // not stored
};
// 3176 less 60 for the shortened pointers and 8 for the two alignment fields gives the stored
// 3108.
static_assert(sizeof(CarState) == 3176);
static_assert(offsetof(CarState, frameMatrix) == 0);
static_assert(offsetof(CarState, wheelSurface) == 416);
static_assert(offsetof(CarState, steerLeft) == 464);
static_assert(offsetof(CarState, handbrake) == 472);
static_assert(offsetof(CarState, boxSize) == 504);
static_assert(offsetof(CarState, wheelWobble) == 1788);
static_assert(offsetof(CarState, primaryNode) == 1824);
static_assert(offsetof(CarState, wheelNodes) == 1880);
static_assert(offsetof(CarState, drawMatrix) == 1936);
// The first field after the pointers: 1944 in memory, 1880 when stored.
static_assert(offsetof(CarState, boundingRadius) == 1944);
static_assert(offsetof(CarState, engineSpeed) == 2020);
static_assert(offsetof(CarState, wheelLoad) == 2296);
static_assert(offsetof(CarState, pointLoadUpper) == 2312);
static_assert(offsetof(CarState, massEighth) == 2328);
static_assert(offsetof(CarState, stepRate) == 2776);
// Guards the run of 16-bit and 8-bit fields, where a small change of width is easily hidden by
// padding. The stored offset is 2906 - 64 = 2842.
static_assert(offsetof(CarState, slot) == 2906);
static_assert(offsetof(CarState, gearboxMode) == 2952);
static_assert(offsetof(CarState, stateOverridden) == 3168);

constexpr int kDamageParts = 15;
constexpr int kDamageComponents = 34;

// The live damage model of one car. The three pointer arrays mean nothing in a stored
// image; everything from `partCentre` on is stored as it stands, 180 bytes earlier.
struct CarDamage {
  // Forty-five pointers take 360 bytes here and 180 when stored, which is where the constant shift
  // of 180 comes from.
  Mesh* partMesh[kDamageParts];
  SceneNode* partNode[kDamageParts];
  DentVertex* partVertexInfo[kDamageParts];
  int32_t partCentre[kDamageParts][3];
  int32_t partHalfExtent[kDamageParts][3];
  // In 16.16 the upper limit of 100.0 is the raw value 6553600.
  int32_t zoneImpact[9];  // 3 rows by 3 columns, 0 to 100.0
  // Indexed by component. The renderer takes 0 to 3 as wheel bend and 6 to 9 as suspension damage,
  // in wheel order, so these positions cannot be rearranged freely.
  int32_t value[kDamageComponents];
  int32_t strength[kDamageComponents];
  int32_t carried[kDamageComponents];
  int32_t steerPull;
  int32_t cornerHeight[4];
  int32_t wheelDrag[4];
  int32_t brakeFactor[2];
  int32_t engineFactor;
  int32_t dragAdd;
  int32_t lightFlickerTimer;
  int32_t bodyMaxX;
  int32_t bodyMinX;
  int32_t bodyMaxZ;
  int32_t bodyMinZ;
  int32_t partVertexCount[kDamageParts];
  int32_t partCount;  // 0: the car takes no dents
  uint8_t glassEffectId[8];
  uint8_t gearChangeDelay;
  uint8_t sparkHeat;
  uint8_t reserved1130[2];
  int32_t sparkedThisStep;
  int32_t glassCracked[8];
  int32_t glassBroken[8];
  // Entry 3 is the one that sets the renderer's lost-panel flag.
  int32_t detached[4];
  int32_t panelLost[3];
  int32_t lightFlickerState;
  uint8_t tailAlignment[4];  // not stored
};
// 1416 less 180 for the pointers and 4 for the tail gives the stored 1232.
static_assert(sizeof(CarDamage) == 1416);
static_assert(offsetof(CarDamage, partCentre) == 360);
// These asserts are written as stored offset plus 180, so the first number can be compared
// directly with a stored image.
static_assert(offsetof(CarDamage, value) == 576 + 180);
static_assert(offsetof(CarDamage, steerPull) == 984 + 180);
static_assert(offsetof(CarDamage, partCount) == 1116 + 180);
static_assert(offsetof(CarDamage, glassEffectId) == 1120 + 180);
static_assert(offsetof(CarDamage, sparkedThisStep) == 1132 + 180);
static_assert(offsetof(CarDamage, lightFlickerState) == 1228 + 180);

// Stored forms of the car records replays snapshot (written).
struct DiskLayout;
// The number pairs are the stored size and the size in memory.
extern const DiskLayout gsCarStateDiskLayout;   // CarState, 3108 / 3176
extern const DiskLayout gsCarDamageDiskLayout;  // CarDamage, 1232 / 1416
