// The car record's stored image: offsets, coverage, round trip and the car tool.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "car/car.h"
#include "car/car_image.h"
#include "car/car_records.h"
#include "fixtures/fixtures.h"
#include "support/support.h"

namespace {

// Pins the byte layout of a stored car record and the code that moves records in and out of it. A
// hand-kept list of offsets is compared with the field table from Car_GetImageFields, and a second
// test proves that the table covers the image without gaps or overlaps. Storing, loading and
// restoring are then tried on records in memory, where pointers and a live car's own ties need
// special care. The final tests run the command line tool on image files built from the same
// offsets, so a layout change has to be carried through the list, the literal offsets and the
// tool's expected output.
struct FieldOffset {
  const char* name;
  int offset;
};

// Every named field of the stored image at its offset, as the replay files hold them.
const FieldOffset kStoredOffsets[] = {
    {"frameMatrix", 0}, {"drawnBodyMatrix", 64}, {"pointSurface", 128}, {"wheelSurface", 416},
    {"steerLeft", 464}, {"steerRight", 465}, {"throttle", 466}, {"brake", 467}, {"gearRequest", 468},
    {"handbrake", 472}, {"reservedControls", 476}, {"boxSize", 504}, {"halfExtents", 516},
    {"bodyCorners", 528}, {"contactPoints", 624}, {"position", 720}, {"positionLastStep", 732},
    {"positionPrev", 744}, {"positionPrev2", 756}, {"wheelPointsPrev", 768}, {"wheelPointsPrev2", 816},
    {"orientation", 864}, {"orientationPrev", 900}, {"steerSide", 936}, {"steerHeading", 948},
    {"wheelMounts", 960}, {"trailHeading", 1008}, {"inverseInertia", 1020}, {"velocity", 1032},
    {"previousVelocity", 1044}, {"angularVelocity", 1056}, {"pointVelocities", 1068}, {"groundNormal", 1164},
    {"groundNormalPrev", 1176}, {"pointNormals", 1188}, {"pointNormalsPrev", 1284}, {"objectNormal", 1380},
    {"impactSpeed", 1476}, {"spinImpulse", 1488}, {"impactPoint", 1500}, {"pointNormalForces", 1512},
    {"pointFrictionForces", 1608}, {"gravityForce", 1704}, {"frontForward", 1716}, {"rearForward", 1728},
    {"frontSide", 1740}, {"rearSide", 1752}, {"swayA", 1764}, {"swayB", 1776}, {"wheelWobble", 1788},
    {"primaryNode", 1820}, {"secondaryNode", 1824}, {"extraModelNode", 1828}, {"extraModelWheels", 1832},
    {"wheelNodes", 1848}, {"secondaryChild15", 1864}, {"secondaryChild14", 1868}, {"bodyMatrix", 1872},
    {"drawMatrix", 1876}, {"boundingRadius", 1880}, {"mass", 1884}, {"inverseMass", 1888},
    {"roofInsetFront", 1892}, {"roofInsetRear", 1896}, {"roofInsetSide", 1900}, {"rearWheelLift", 1904},
    {"frontWheelLift", 1908}, {"speed", 1912}, {"leanAmount", 1916}, {"driveTorque", 1920},
    {"engineDrag", 1924}, {"enginePower", 1928}, {"enginePowerBase", 1932}, {"throttleRate", 1936},
    {"maxEngineSpeed", 1940}, {"inverseMaxEngineSpeed", 1944}, {"throttleTorque", 1948},
    {"throttleRamp", 1952}, {"engineSpeed", 1956}, {"engineSpeedPrev", 1960}, {"engineSpeedShown", 1964},
    {"overRevDrag", 1968}, {"driveSplit", 1972}, {"driveSplitBase", 1976}, {"inverseGearRatios", 1980},
    {"gearRatios", 2012}, {"setupByte6Params", 2044}, {"wheelLoadShift", 2056}, {"steerInput", 2072},
    {"steerPosition", 2076}, {"centreRate", 2080}, {"steerRates", 2084}, {"brakePower", 2092},
    {"setupByte4Value", 2096}, {"brakeRate", 2100}, {"brakeTorque", 2104}, {"brakeRamp", 2108},
    {"handbrakeRate", 2112}, {"handbrakePower", 2116}, {"handbrakeTorque", 2120}, {"handbrakeRamp", 2124},
    {"wheelDriveTorque", 2128}, {"wheelSpeeds", 2144}, {"wheelSlipA", 2160}, {"wheelSlipB", 2176},
    {"wheelSlipAFiltered", 2192}, {"wheelSlipBFiltered", 2208}, {"pointWeight", 2224}, {"wheelWeight", 2228},
    {"wheelLoad", 2232}, {"massEighth", 2264}, {"groundHeights", 2268}, {"objectBump", 2300},
    {"upVector", 2332}, {"wheelGap", 2344}, {"wheelBump", 2360}, {"wheelBumpTimer", 2376},
    {"clearanceOffset", 2392}, {"roofContactTime", 2396}, {"clearance", 2400}, {"uprightTimer", 2412},
    {"passThroughTimer", 2416}, {"passThroughTime", 2420}, {"suspParamG", 2424}, {"suspParamF", 2440},
    {"swayLoadOffset", 2456}, {"swayWheelOffset", 2472}, {"suspScalars", 2488}, {"wheelSpringSpeed", 2504},
    {"wheelSpringPos", 2520}, {"suspParamH", 2536}, {"suspParamE", 2552}, {"suspParamI", 2568},
    {"pointSlideLimit", 2572}, {"pointGripLimit", 2604}, {"wheelGripLimit", 2636}, {"wheelSlideLimit", 2652},
    {"terrainLight", 2672}, {"cameraSurfaceRate", 2676}, {"cameraSurfaceRateTarget", 2680},
    {"surfaceHazardTimer", 2684}, {"stuckTime", 2688}, {"boostFade", 2692}, {"bonusLift", 2696},
    {"renderFraction", 2704}, {"stepRate", 2712}, {"steepSlopeTime", 2716}, {"pointGroundTriangle", 2718},
    {"pointSurfaceIds", 2734}, {"wheelSurfaceIdsPrev", 2750}, {"pointMaterials", 2758},
    {"objectTouchesPrev", 2774}, {"objectTouches", 2784}, {"startRevTimer", 2814}, {"cell", 2816},
    {"cellNeighbours", 2818}, {"wheelAngles", 2824}, {"steerAngle", 2832}, {"steerAngleTarget", 2834},
    {"steerAngleDrawn", 2836}, {"steerLock", 2838}, {"leanAngle", 2840}, {"slot", 2842}, {"carClass", 2843},
    {"handlingFlags", 2844}, {"limiterPhase", 2845}, {"gear", 2846}, {"launchTimer", 2847},
    {"gearTarget", 2848}, {"shiftHold", 2849}, {"shiftDirection", 2850}, {"shiftDelay", 2852},
    {"recoveryCountdowns", 2853}, {"wheelsOnGround", 2856}, {"tyreChoice", 2857}, {"upAligned", 2858},
    {"deepestWheel", 2859}, {"pointFlags", 2860}, {"touchCount", 2868}, {"noTouch", 2869},
    {"touchList", 2870}, {"objectTouchCountPrev", 2878}, {"objectTouchCount", 2879},
    {"trackImpactCooldown", 2882}, {"pendingSteps", 2883}, {"creationMark", 2884}, {"netPlacedCount", 2885},
    {"impactSoundLevel", 2886}, {"startBlip", 2887}, {"gearboxMode", 2888}, {"startRevPending", 2892},
    {"damageApplies", 2896}, {"braking", 2900}, {"lightsWord", 2904}, {"inReverse", 2908},
    {"wheelsParked", 2912}, {"reservedZero", 2916}, {"hiddenFromView", 2920}, {"hiddenFromAll", 2928},
    {"onGentleGround", 2932}, {"overRev", 2936}, {"hasTurbo", 2940}, {"hasDifferential", 2944},
    {"clutchOut", 2948}, {"steerMode", 2952}, {"throttleDirect", 2956}, {"brakeDirect", 2960},
    {"reverseSwap", 2964}, {"gearFits", 2968}, {"gearsEnabled", 2972}, {"axisLocked", 2976},
    {"wheelOnGround", 2988}, {"wheelOnObject", 3004}, {"recoveryTriggers", 3036}, {"wheelSpinning", 3048},
    {"recoveryRequested", 3064}, {"recoveryActive", 3068}, {"tumbling", 3072}, {"wasUpsideDown", 3076},
};

// Returns the first match in table order. The wheelSurface entries share one name, so the search
// must meet leanStart at 416 first for the list's offset to hold. An unknown name gives null,
// which the caller asserts on.
const CarImageField* FindField(const std::string& name) {
  for (const CarImageField& f : Car_GetImageFields())
    if (name == f.name) return &f;  // a struct array by its first member
  return nullptr;
}

TEST(CarImage, EveryFieldAtItsStoredOffset) {
  for (const FieldOffset& row : kStoredOffsets) {
    SCOPED_TRACE(row.name);
    const CarImageField* f = FindField(row.name);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->diskOffset, row.offset);
  }
  // These are the offsets for wheel 0. The entries repeat every 12 bytes, so four wheels fill 416
  // to 463 and steerLeft follows at 464.
  const std::map<std::string, int> members = {
      {"leanStart", 416}, {"leanFull", 417}, {"tyreOffset", 420}, {"spare", 424}};
  for (const CarImageField& f : Car_GetImageFields()) {
    // Plain fields have no member name, so the null test must come before the lookup, which would
    // build a std::string from it.
    if (f.member && members.count(f.member)) {
      EXPECT_EQ(f.diskOffset, members.at(f.member)) << f.member;
    }
  }
}

// The fields tile the image: no byte twice, none left out, nothing past its end.
TEST(CarImage, FieldsCoverTheImageOnce) {
  // Counts how many fields claim each byte: 0 at the end means a gap, 2 or more an overlap.
  std::vector<int> owner(kCarStateImageSize, 0);
  for (const CarImageField& f : Car_GetImageFields()) {
    const size_t size = Car_FieldTypeSize(f.type);
    for (int r = 0; r < f.rows; ++r)
      for (int c = 0; c < f.columns; ++c)
        for (size_t b = 0; b < size; ++b) {
          // Rows are stride bytes apart and columns are packed. For tyreOffset of wheel 2 that is
          // 420 + 2 * 12 = 444, followed by its four bytes.
          const size_t at = f.diskOffset + static_cast<size_t>(r) * f.stride + c * size + b;
          // Must stop the test, not just report, because the next line would write past the
          // vector.
          ASSERT_LT(at, kCarStateImageSize) << f.name;
          ++owner[at];
        }
  }
  for (size_t i = 0; i < owner.size(); ++i) EXPECT_EQ(owner[i], 1) << "byte " << i;
}

// A record filled with a pattern comes back byte for byte; the pointers are neither
// stored nor restored.
TEST(CarImage, RoundTripKeepsEveryStoredByte) {
  // Static storage keeps these large records off the stack and starts them zeroed.
  static CarState a, b;
  auto* bytes = reinterpret_cast<uint8_t*>(&a);
  // Since 7 is odd, the pattern runs through all 256 byte values before repeating (3, 10, 17 and
  // so on), so a field stored a few bytes out of place shows up as a difference.
  for (size_t i = 0; i < sizeof a; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  // Replaces the pattern with a real, non-null address, so the zero found in the image below shows
  // that the pointer was left out on purpose.
  a.bodyMatrix = a.frameMatrix;
  // A known number is needed here because arbitrary pattern bytes could form a NaN, which never
  // compares equal to itself.
  a.stepRate = 25.0f;
  uint8_t first[kCarStateImageSize], second[kCarStateImageSize];
  Car_StoreImage(first, &a);
  uint32_t slot;
  std::memcpy(&slot, first + 1872, 4);
  EXPECT_EQ(slot, 0u) << "a memory address means nothing in a file";
  int32_t radius;
  // boundingRadius comes right after the last pointer slot. Finding it at 1880 shows that pointers
  // take four bytes each in the image, whatever their size in memory.
  std::memcpy(&radius, first + 1880, 4);
  EXPECT_EQ(radius, a.boundingRadius);

  ASSERT_TRUE(Car_LoadImage(&b, first, sizeof first));
  EXPECT_EQ(b.bodyMatrix, nullptr);
  EXPECT_EQ(b.stepRate, 25.0f);
  EXPECT_EQ(std::memcmp(b.wheelWobble, a.wheelWobble, sizeof a.wheelWobble), 0);
  EXPECT_EQ(b.stateOverridden, a.stateOverridden);
  Car_StoreImage(second, &b);
  // Storing the loaded record again compares all stored fields at once, including those without a
  // check of their own above.
  EXPECT_EQ(std::memcmp(first, second, sizeof first), 0);
}

TEST(CarImage, ShortImageRefusedAndRecordUntouched) {
  static CarState car;
  car.mass = 1234;
  // One byte short and filled with 0xAB: if the size were checked only after copying had begun,
  // mass would no longer be 1234.
  std::vector<uint8_t> image(kCarStateImageSize - 1, 0xAB);
  EXPECT_FALSE(Car_LoadImage(&car, image.data(), image.size()));
  EXPECT_EQ(car.mass, 1234);
}

// A restore takes the driving state from the image but leaves alone what ties the record to its
// place in the running game: its matrix pointer, its slot and its wheel mounts. The two records
// differ in slot, mounts and mass, so each check can tell which side a value came from.
TEST(CarImage, RestoreOnLiveCarKeepsItsTies) {
  static CarState live, other;
  live.bodyMatrix = live.frameMatrix;
  live.slot = 3;
  live.wheelMounts[2][1] = 99;
  live.mass = 1;
  other.slot = 6;
  other.mass = 2000;
  other.wheelMounts[2][1] = -5;
  other.stepRate = 25.0f;
  uint8_t image[kCarStateImageSize];
  Car_StoreImage(image, &other);
  // The refused call comes first, while mass is still 1, so a partial restore would be visible.
  EXPECT_FALSE(Car_RestoreImage(&live, image, sizeof image - 1, 22.0f));
  EXPECT_EQ(live.mass, 1);
  ASSERT_TRUE(Car_RestoreImage(&live, image, sizeof image, 22.0f));
  EXPECT_EQ(live.mass, 2000);
  EXPECT_EQ(live.bodyMatrix, live.frameMatrix);
  EXPECT_EQ(live.slot, 3);
  EXPECT_EQ(live.wheelMounts[2][1], 99);
  // The step rate comes from the argument, not from the 25.0 in the image, so the car keeps to the
  // rate given by the caller.
  EXPECT_EQ(live.stepRate, 22.0f);
}

class CarToolTest : public ::testing::Test {
 protected:
  // Returns what the program printed and passes its exit code out through code, so one call serves
  // both checks.
  std::string Run(const std::vector<std::string>& args, int* code) {
    const auto r = testsupport::RunProgram(testsupport::BinPath("skarvold-car"), args);
    *code = r.exitCode;
    return r.out;
  }
  testsupport::TempDir dir;
};

TEST_F(CarToolTest, DumpNamesEveryElement) {
  // Starts from zeros, so elements not set below, such as extraModelWheels[3], must be printed as
  // 0.
  fixtures::Bytes image(kCarStateImageSize, 0);
  auto put = [&](size_t at, const void* v, size_t n) { std::memcpy(image.data() + at, v, n); };
  const int32_t matrix = 257, surface = -5, wobble = 77;
  const float rate = 25.5f;
  put(0, &matrix, 4);
  image[416] = 32;
  image[416 + 12 + 1] = 9;  // wheel 1's leanFull
  const int32_t offset = -2620;
  put(416 + 2 * 12 + 4, &offset, 4);  // wheel 2's tyre offset
  // Eight points of nine values each: [7][8] is element 7 * 9 + 8 = 71, at 128 + 284 = 412, the
  // last value before wheelSurface at 416.
  put(128 + (7 * 9 + 8) * 4, &surface, 4);
  // Element 7 of a 4 by 2 array is [3][1], since 3 * 2 + 1 = 7. It sits at 1816, just before the
  // pointer slots.
  put(1788 + 7 * 4, &wobble, 4);
  put(2712, &rate, 4);
  image[2842] = 0xFF;  // slot is signed
  fixtures::WriteFile(dir / "car.bin", image);

  int code = -1;
  const std::string out = Run({"dump", (dir / "car.bin").string()}, &code);
  EXPECT_EQ(code, 0) << out;
  for (const char* line :
       {"frameMatrix[0] 257\n", "wheelSurface[0].leanStart 32\n", "wheelSurface[1].leanFull 9\n",
        "wheelSurface[2].tyreOffset -2620\n",
        "pointSurface[7][8] -5\n", "wheelWobble[3][1] 77\n", "stepRate 25.5\n", "slot -1\n",
        "extraModelWheels[3] 0\n", "stateOverridden 0\n"}) {
    // The newline in each expected text stops a longer number from matching: 257 would otherwise
    // also be found in 2570.
    EXPECT_NE(out.find(line), std::string::npos) << line;
  }
  // Searching backwards from position 0 can only match at the very start, so this tests what the
  // output begins with.
  EXPECT_EQ(out.rfind("frameMatrix[0] ", 0), 0u) << "disk order, first field first";
}

TEST_F(CarToolTest, RoundTripAndWrongSizes) {
  fixtures::Bytes image(kCarStateImageSize);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i % 251);
  // The range is 15 slots of four bytes, from primaryNode at 1820 up to boundingRadius at 1880.
  // With the pattern left in, the output could not equal the input.
  for (size_t i = 1820; i < 1880; ++i) image[i] = 0;  // pointer slots come back as 0
  fixtures::WriteFile(dir / "in.bin", image);
  int code = -1;
  Run({"roundtrip", (dir / "in.bin").string(), (dir / "out.bin").string()}, &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(fixtures::ReadFile(dir / "out.bin"), image);

  // The tool wants the exact size: empty, one byte short and one byte long are all refused with
  // exit code 1, and no output file may be left behind.
  for (size_t size : {size_t{0}, kCarStateImageSize - 1, kCarStateImageSize + 1}) {
    SCOPED_TRACE(size);
    fixtures::WriteFile(dir / "bad.bin", fixtures::Bytes(size, 1));
    const std::string out = Run({"roundtrip", (dir / "bad.bin").string(), (dir / "bad-out.bin").string()}, &code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("not a car record image"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(dir / "bad-out.bin"));
  }
  // A missing file argument is a usage error with its own exit code, 2, distinct from the 1 for a
  // bad file.
  Run({"dump"}, &code);
  EXPECT_EQ(code, 2);
}

}  // namespace
