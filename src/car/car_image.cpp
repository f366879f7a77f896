// The stored image of a car record and its field table.
#include "car/car_image.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "car/car.h"
#include "car/car_records.h"
#include "host/disklayout.h"

// Converts a CarState to and from its stored image, and prints such an image as text. Storing and
// loading both go through one disk layout description, and restoring builds on loading but keeps
// what belongs to the live car. The text dump works from a separate table of fields, built once
// from the declarations in CarState, which gives each field's name, type, stored offset and array
// shape. It reads the image bytes directly through that table, so no CarState is needed to print
// one.
void Car_StoreImage(uint8_t image[kCarStateImageSize], const CarState* car) {
  DiskLayout_ToDisk(image, car, &gsCarStateDiskLayout);
}

bool Car_LoadImage(CarState* car, const void* image, size_t size) {
  return DiskLayout_ToMemoryChecked(car, sizeof(CarState), image, size, &gsCarStateDiskLayout);
}

// Loads into a scratch record first, so a refused image leaves the car untouched. The scratch
// record is static and shared between calls, so two restores must not run at the same time.
bool Car_RestoreImage(CarState* car, const void* image, size_t size, float stepRate) {
  static CarState stored;  // 3 KB: kept off the stack of the replay code
  if (!Car_LoadImage(&stored, image, size)) return false;
  // The image has only 4 bytes for each pointer, so the whole run from primaryNode to drawMatrix
  // is taken from the live car. Members added inside that run would be kept from the live car too.
  std::memcpy(&stored.primaryNode, &car->primaryNode,
              offsetof(CarState, drawMatrix) + sizeof car->drawMatrix - offsetof(CarState, primaryNode));
  // The image may have been stored from a car in another slot; this car stays in its own.
  stored.slot = car->slot;
  std::memcpy(stored.wheelMounts, car->wheelMounts, sizeof car->wheelMounts);
  // The step rate is the caller's, whatever rate the image was stored with.
  stored.stepRate = stepRate;
  std::memcpy(static_cast<void*>(car), &stored, sizeof stored);
  return true;
}

namespace {



// These two offsets bound the run of pointers, the only part whose size differs between memory and
// image.
constexpr size_t kPointersAt = offsetof(CarState, primaryNode);
constexpr size_t kAfterPointers = offsetof(CarState, boundingRadius);

// Memory offset to stored offset: pointers shrink to 4 bytes, everything after them
// moves back by the 60 bytes saved and the 4 alignment bytes before them.
constexpr uint16_t DiskOffsetOf(size_t memory) {
  // With 8-byte pointers the run starts at 1824 in memory. The second pointer, at 1832, maps to
  // 1820 + 8 / 2 = 1824, and boundingRadius, at 1944 after 15 pointers, maps to 1944 - 64 = 1880.
  if (memory < kPointersAt) return static_cast<uint16_t>(memory);
  if (memory < kAfterPointers) return static_cast<uint16_t>(1820 + (memory - kPointersAt) / 2);
  return static_cast<uint16_t>(memory - 64);
}

// Splits a declared type into its element type and dimensions: a plain float is 1 by 1, an array
// of four is 4 rows of 1, and a 3 by 3 array is 3 rows of 3.
template <class T>
struct Shape {
  using Element = T;
  static constexpr int rows = 1, columns = 1;
};
template <class T, size_t N>
struct Shape<T[N]> {
  using Element = T;
  static constexpr int rows = N, columns = 1;
};
// A two-dimensional array also matches the one-dimensional form, but this one is more specialised
// and wins.
template <class T, size_t N, size_t M>
struct Shape<T[N][M]> {
  using Element = T;
  static constexpr int rows = N, columns = M;
};

// Pointers are tested first, whatever they point to. A member of a type not named here, such as
// bool, stops the build at the assertion instead of being printed wrongly.
template <class T>
constexpr CarFieldType TypeOf() {
  if constexpr (std::is_pointer_v<T>) return CarFieldType::kSlot;
  else if constexpr (std::is_same_v<T, uint8_t>) return CarFieldType::kU8;
  else if constexpr (std::is_same_v<T, int8_t>) return CarFieldType::kI8;
  else if constexpr (std::is_same_v<T, uint16_t>) return CarFieldType::kU16;
  else if constexpr (std::is_same_v<T, int16_t>) return CarFieldType::kI16;
  else if constexpr (std::is_same_v<T, int32_t>) return CarFieldType::kI32;
  else {
    static_assert(std::is_same_v<T, float>);
    return CarFieldType::kF32;
  }
}

// The stride is the size of one row. In a 3 by 3 array of 4-byte values it is 12, so element
// [2][1] lies 2 * 12 + 1 * 4 = 28 bytes in.
template <class Declared>
CarImageField Plain(const char* name, size_t memoryOffset) {
  using S = Shape<Declared>;
  const auto type = TypeOf<typename S::Element>();
  return {name, nullptr, type, DiskOffsetOf(memoryOffset), S::rows, S::columns,
          static_cast<uint16_t>(Car_FieldTypeSize(type) * S::columns)};
}

// Here the rows are the four wheels, so an array inside the struct becomes the columns and the
// stride is the whole struct. A member with two dimensions would lose its second one, as
// S::columns is not used.
template <class Declared>
CarImageField WheelMember(const char* member, size_t memberOffset) {
  using S = Shape<Declared>;
  return {"wheelSurface", member, TypeOf<typename S::Element>(),
          DiskOffsetOf(offsetof(CarState, wheelSurface) + memberOffset), 4, S::rows,
          sizeof(CarWheelSurface)};
}

// Name, type and offset come from the same token, so they cannot disagree; renaming a member also
// changes its name in the dump.
#define F(f) Plain<decltype(CarState::f)>(#f, offsetof(CarState, f))
#define W(m) WheelMember<decltype(CarWheelSurface::m)>(#m, offsetof(CarWheelSurface, m))

// A new CarState member appears in the dump only once it is listed here. Its place in the list
// does not affect the dump, which sorts by offset.
std::vector<CarImageField> BuildFields() {
  std::vector<CarImageField> v = {
      F(frameMatrix), F(drawnBodyMatrix), F(pointSurface),
      W(leanStart), W(leanFull), W(reserved2), W(tyreOffset), W(spare),
      F(steerLeft), F(steerRight), F(throttle), F(brake), F(gearRequest), F(spare469), F(handbrake),
      F(reservedControls), F(spare488), F(boxSize), F(halfExtents), F(bodyCorners), F(contactPoints),
      F(position), F(positionLastStep), F(positionPrev), F(positionPrev2), F(wheelPointsPrev),
      F(wheelPointsPrev2), F(orientation), F(orientationPrev), F(steerSide), F(steerHeading),
      F(wheelMounts), F(trailHeading), F(inverseInertia), F(velocity), F(previousVelocity),
      F(angularVelocity), F(pointVelocities), F(groundNormal), F(groundNormalPrev), F(pointNormals),
      F(pointNormalsPrev), F(objectNormal), F(impactSpeed), F(spinImpulse), F(impactPoint),
      F(pointNormalForces), F(pointFrictionForces), F(gravityForce), F(frontForward), F(rearForward),
      F(frontSide), F(rearSide), F(swayA), F(swayB), F(wheelWobble),
      F(primaryNode), F(secondaryNode), F(extraModelNode), F(extraModelWheels), F(wheelNodes),
      F(secondaryChild15), F(secondaryChild14), F(bodyMatrix), F(drawMatrix),
      F(boundingRadius), F(mass), F(inverseMass), F(roofInsetFront), F(roofInsetRear), F(roofInsetSide),
      F(rearWheelLift), F(frontWheelLift), F(speed), F(leanAmount), F(driveTorque), F(engineDrag),
      F(enginePower), F(enginePowerBase), F(throttleRate), F(maxEngineSpeed), F(inverseMaxEngineSpeed),
      F(throttleTorque), F(throttleRamp), F(engineSpeed), F(engineSpeedPrev), F(engineSpeedShown),
      F(overRevDrag), F(driveSplit), F(driveSplitBase), F(inverseGearRatios), F(gearRatios),
      F(setupByte6Params), F(wheelLoadShift), F(steerInput), F(steerPosition), F(centreRate),
      F(steerRates), F(brakePower), F(setupByte4Value), F(brakeRate), F(brakeTorque), F(brakeRamp),
      F(handbrakeRate), F(handbrakePower), F(handbrakeTorque), F(handbrakeRamp), F(wheelDriveTorque),
      F(wheelSpeeds), F(wheelSlipA), F(wheelSlipB), F(wheelSlipAFiltered), F(wheelSlipBFiltered),
      F(pointWeight), F(wheelWeight), F(wheelLoad), F(pointLoadUpper), F(massEighth), F(groundHeights),
      F(objectBump), F(upVector), F(wheelGap), F(wheelBump), F(wheelBumpTimer), F(clearanceOffset),
      F(roofContactTime), F(clearance), F(uprightTimer), F(passThroughTimer), F(passThroughTime),
      F(suspParamG), F(suspParamF), F(swayLoadOffset), F(swayWheelOffset), F(suspScalars),
      F(wheelSpringSpeed), F(wheelSpringPos), F(suspParamH), F(suspParamE), F(suspParamI),
      F(pointSlideLimit), F(pointGripLimit), F(wheelGripLimit), F(wheelSlideLimit), F(spare2668),
      F(terrainLight), F(cameraSurfaceRate), F(cameraSurfaceRateTarget), F(surfaceHazardTimer),
      F(stuckTime), F(boostFade), F(bonusLift), F(renderFraction), F(spare2708), F(stepRate),
      F(steepSlopeTime), F(pointGroundTriangle), F(pointSurfaceIds), F(wheelSurfaceIdsPrev),
      F(pointMaterials), F(objectTouchesPrev), F(objectTouches), F(spare2794), F(startRevTimer), F(cell),
      F(cellNeighbours), F(wheelAngles), F(steerAngle), F(steerAngleTarget), F(steerAngleDrawn),
      F(steerLock), F(leanAngle), F(slot), F(carClass), F(handlingFlags), F(limiterPhase), F(gear),
      F(launchTimer), F(gearTarget), F(shiftHold), F(shiftDirection), F(spare2851), F(shiftDelay),
      F(recoveryCountdowns), F(wheelsOnGround), F(tyreChoice), F(upAligned), F(deepestWheel),
      F(pointFlags), F(touchCount), F(noTouch), F(touchList), F(objectTouchCountPrev),
      F(objectTouchCount), F(spare2880), F(trackImpactCooldown), F(pendingSteps), F(creationMark),
      F(netPlacedCount), F(impactSoundLevel), F(startBlip), F(gearboxMode), F(startRevPending),
      F(damageApplies), F(braking), F(lightsWord), F(inReverse), F(wheelsParked), F(reservedZero),
      F(hiddenFromView), F(hiddenFromAll), F(onGentleGround), F(overRev), F(hasTurbo),
      F(hasDifferential), F(clutchOut), F(steerMode), F(throttleDirect), F(brakeDirect), F(reverseSwap),
      F(gearFits), F(gearsEnabled), F(axisLocked), F(wheelOnGround), F(wheelOnObject),
      F(recoveryTriggers), F(wheelSpinning), F(recoveryRequested), F(recoveryActive), F(tumbling),
      F(wasUpsideDown), F(recoveryPassThrough), F(isGhost), F(upsideDown), F(placedMark),
      F(recordingDriven), F(networkDriven), F(stateOverridden),
  };
  return v;
}

#undef F
#undef W

// Puts the value together from its lowest byte up, so neither the host's byte order nor the
// alignment of p matters. At most 4 bytes fit the result.
uint32_t ReadLe(const uint8_t* p, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

std::string FormatValue(CarFieldType type, const uint8_t* p) {
  char text[48];
  const uint32_t raw = ReadLe(p, Car_FieldTypeSize(type));
  switch (type) {
    case CarFieldType::kU8: case CarFieldType::kU16: case CarFieldType::kSlot:
      std::snprintf(text, sizeof text, "%" PRIu32, raw);
      break;
    // The raw value was widened with zeros, so it is narrowed first to bring the sign back: byte
    // 0xFF prints as -1, not 255.
    case CarFieldType::kI8: std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<int8_t>(raw))); break;
    case CarFieldType::kI16: std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<int16_t>(raw))); break;
    case CarFieldType::kI32: std::snprintf(text, sizeof text, "%" PRId32, static_cast<int32_t>(raw)); break;
    case CarFieldType::kF32: {
      float f;
      std::memcpy(&f, &raw, sizeof f);
      // Nine significant digits are enough to tell any two different floats apart.
      std::snprintf(text, sizeof text, "%.9g", static_cast<double>(f));
      break;
    }
  }
  return text;
}

struct Element {
  uint16_t offset;
  std::string line;
};

}  // namespace

// Sizes are those in the image, so kSlot counts 4 bytes and not the size of a pointer in memory. A
// new type falls into the default and needs its own case unless it is 4 bytes wide.
size_t Car_FieldTypeSize(CarFieldType type) {
  switch (type) {
    case CarFieldType::kU8: case CarFieldType::kI8: return 1;
    case CarFieldType::kU16: case CarFieldType::kI16: return 2;
    default: return 4;
  }
}

// Built on the first call; the reference stays valid for later calls.
const std::vector<CarImageField>& Car_GetImageFields() {
  static const std::vector<CarImageField> fields = BuildFields();
  return fields;
}

// Gives one line per array element, in order of stored offset. The image must be full size, as
// offsets are not checked against a length. Without withSlots the pointer fields are left out.
std::vector<std::string> Car_DumpImage(const uint8_t* image, bool withSlots) {
  std::vector<Element> elements;
  for (const CarImageField& f : Car_GetImageFields()) {
    if (!withSlots && f.type == CarFieldType::kSlot) continue;
    const size_t size = Car_FieldTypeSize(f.type);
    for (int r = 0; r < f.rows; ++r) {
      for (int c = 0; c < f.columns; ++c) {
        const auto offset = static_cast<uint16_t>(f.diskOffset + r * f.stride + c * size);
        // Formatted in one go: GCC 12 misreports "literal" + std::string as an overlapping copy.
        char index[32] = "";
        // The row index stands before a wheel member's name and the column after it, as in
        // "wheelSurface[2].spare"; a single value gets no index.
        if (f.rows > 1 || f.member) std::snprintf(index, sizeof index, "[%d]", r);
        char column[16] = "";
        if (f.columns > 1) std::snprintf(column, sizeof column, "[%d]", c);
        char line[160];
        std::snprintf(line, sizeof line, "%s%s%s%s%s %s", f.name, index, f.member ? "." : "",
                      f.member ? f.member : "", column, FormatValue(f.type, image + offset).c_str());
        elements.push_back({offset, line});
      }
    }
  }
  // Struct-array members interleave in the image; stable sort keeps array order.
  std::stable_sort(elements.begin(), elements.end(),
                   [](const Element& a, const Element& b) { return a.offset < b.offset; });
  std::vector<std::string> lines;
  lines.reserve(elements.size());
  for (Element& e : elements) lines.push_back(std::move(e.line));
  return lines;
}
