// The car tool on stored damage records: every field by the record's names in disk
// order, the round trip through the record, and files of the wrong size refused.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "car/car.h"
#include "fixtures/fixtures.h"
#include "support/support.h"

namespace {

// Runs the separate skarvold-car program on image files written to a temporary directory, then
// judges it by its exit code, its printed text and the files it leaves. Googletest builds a new
// fixture for each test, so the two tests share no files.
class DamageToolTest : public ::testing::Test {
 protected:
  // Writes through code unconditionally, so it must not be null; each call replaces the previous
  // exit code.
  std::string Run(const std::vector<std::string>& args, int* code) {
    const auto r = testsupport::RunProgram(testsupport::BinPath("skarvold-car"), args);
    *code = r.exitCode;
    return r.out;
  }
  testsupport::TempDir dir;
};

TEST_F(DamageToolTest, DumpNamesEveryField) {
  fixtures::Bytes image(kCarDamageImageSize, 0);
  // Copies four bytes in the host's byte order. The offset is in bytes, so array indices are
  // scaled by hand: partCentre[14][2] is element 44, at 180 + 176 = 356.
  auto put = [&](size_t at, int32_t v) { std::memcpy(image.data() + at, &v, 4); };
  put(180 + (14 * 3 + 2) * 4, -77);  // partCentre[14][2]
  put(576 + 33 * 4, 65536);          // value[33]
  put(984, 10);                      // steerPull
  put(1116, 15);                     // partCount
  image[1121] = 5;                   // glassEffectId[1]
  image[1128] = 8;                   // gearChangeDelay
  put(1228, -1);                     // lightFlickerState
  fixtures::WriteFile(dir / "damage.bin", image);
  int code = -1;
  const std::string out = Run({"dump-damage", (dir / "damage.bin").string()}, &code);
  EXPECT_EQ(code, 0) << out;
  for (const char* line : {"partMesh[0] 0\n", "partCentre[14][2] -77\n", "value[33] 65536\n", "steerPull 10\n",
                           "partCount 15\n", "glassEffectId[1] 5\n", "gearChangeDelay 8\n", "bodyMinZ 0\n",
                           "panelLost[2] 0\n", "lightFlickerState -1\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line;
  }
  // Finding the text at position 0 means the dump starts with the first pointer slot.
  EXPECT_EQ(out.rfind("partMesh[0] ", 0), 0u);
  // 45 pointer slots, 90 box values, then the scalars and arrays: one line per element.
  size_t lines = 0;
  for (char c : out) lines += c == '\n';
  // The sum is 317, so a dropped or extra line fails even if the sampled fields above are right.
  EXPECT_EQ(lines, 45u + 90 + 9 + 3 * 34 + 1 + 4 + 4 + 2 + 3 + 4 + 15 + 1 + 8 + 1 + 1 + 2 + 1 + 8 + 8 + 4 + 3 + 1);
}

TEST_F(DamageToolTest, RoundTripAndWrongSizes) {
  fixtures::Bytes image(kCarDamageImageSize);
  // The period 253 is not a multiple of the field sizes, so a field moved by a few bytes changes
  // the result.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i % 253);
  for (size_t i = 0; i < 180; ++i) image[i] = 0;  // pointer slots come back as 0
  fixtures::WriteFile(dir / "in.bin", image);
  int code = -1;
  Run({"roundtrip-damage", (dir / "in.bin").string(), (dir / "out.bin").string()}, &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(fixtures::ReadFile(dir / "out.bin"), image);

  for (size_t size : {size_t{0}, kCarDamageImageSize - 1, kCarDamageImageSize + 1, kCarStateImageSize}) {
    SCOPED_TRACE(size);
    fixtures::WriteFile(dir / "bad.bin", fixtures::Bytes(size, 1));
    std::string out = Run({"roundtrip-damage", (dir / "bad.bin").string(), (dir / "bad-out.bin").string()}, &code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("not a damage record image"), std::string::npos) << out;
    // Holds on every pass only because no refused size creates the file.
    EXPECT_FALSE(std::filesystem::exists(dir / "bad-out.bin"));
    out = Run({"dump-damage", (dir / "bad.bin").string()}, &code);
    EXPECT_EQ(code, 1);
  }
  // A missing argument gives 2, distinct from the 1 for a bad file.
  Run({"dump-damage"}, &code);
  EXPECT_EQ(code, 2);
}

}  // namespace
