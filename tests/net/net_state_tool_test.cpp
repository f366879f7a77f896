// The car-state tool's pack of a stored car record: the state its machine would send.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "car/car.h"
#include "car/car_records.h"
#include "fixtures/fixtures.h"
#include "support/support.h"

namespace {

constexpr int32_t kOne = 65536;

TEST(NetStateTool, PackPrintsTheStateOfAStoredCar) {
  testsupport::TempDir dir;
  static CarState car;
  car = CarState{};
  car.position[0] = car.frameMatrix[12] = 10 * kOne;
  car.position[2] = car.frameMatrix[14] = -5 * kOne;
  car.positionPrev[0] = 9 * kOne;  // one unit in x over the step
  car.positionPrev[2] = -5 * kOne;
  car.cell = 3;
  car.clearance[0] = 2 * kOne;  // two units up, one more than a step before
  car.clearance[1] = kOne;
  car.orientation[0][0] = car.orientation[1][1] = car.orientation[2][2] = kOne;
  car.noTouch = 1;
  car.steerLock = 300;
  car.throttleTorque = 5000;
  car.netPlacedCount = 3;
  fixtures::Bytes image(kCarStateImageSize);
  Car_StoreImage(image.data(), &car);
  fixtures::WriteFile(dir / "car.bin", image);
  const auto r = testsupport::RunProgram(testsupport::BinPath("skarvold-net"), {"pack", (dir / "car.bin").string()});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  // Worked by hand: sequence 0 (no race); velocity x 1/5 x 32765 = 6553, z 0; no drag;
  // 10 and -5 in a cell centred on 0: 2560 and -1280; cell 3; height 2/10 x 255 = 51,
  // rate 1/5 x 127 = 25; row 0 along +x (heading 0, level: 128), row 2 along +z (heading
  // 64, 128); no spin; first flag; route point 0; straight wheel 63, throttle, placed.
  EXPECT_EQ(r.out, "state 0000" "9919" "0000" "0000" "000a" "00fb" "0300" "33" "19" "00804080" "000000" "01" "0000"
                   "bf02" "0000\n");
  // A file of another size is refused, and no state is printed.
  image.pop_back();
  fixtures::WriteFile(dir / "short.bin", image);
  const auto bad = testsupport::RunProgram(testsupport::BinPath("skarvold-net"), {"pack", (dir / "short.bin").string()});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.out.find("state"), std::string::npos) << bad.out;
}

}  // namespace
