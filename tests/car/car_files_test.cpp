// The car files of the sample game folder: the writer's own reading of what it wrote,
// the information file check, and cars created from the models the game loads.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "car/car.h"
#include "car/car_lists.h"
#include "car/car_stages.h"
#include "fixtures/car_files.h"
#include "fx/fx.h"
#include "render/model_test_support.h"
#include "support/support.h"

namespace {

using fixtures::Bytes;
using fixtures::SampleCar;

// Writes a set of sample cars into a temporary folder and checks them with two kinds of reader:
// the fixtures' own parsers, and the game's code for information files, lamps, panels and models.
// The folder is filled before each test of the fixture, and the tests fetch files from it by name.
// One test compares the contents with the descriptions they were built from; the next carries the
// models on into live car records. The last test needs no folder: it damages a good information
// file in memory, one way per row, and expects a refusal.
class CarFiles : public rendertest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    fixtures::WriteSampleCars(dir_.path());
  }
  void TearDown() override {
    // Car records point into the loaded model (primaryNode is the tree itself), so they are
    // released before the base fixture cleans up.
    Car_ReleaseAll();
    Car_InitLists(0);
    ModelTest::TearDown();
  }
  Bytes Read(const std::string& name) const { return fixtures::ReadFile(dir_.path() / "Game" / "Cars" / name); }
  testsupport::TempDir dir_;
};

TEST_F(CarFiles, WrittenFilesReadBackByTheWriter) {
  ASSERT_GE(fixtures::SampleCars().size(), 2u);
  for (const SampleCar& car : fixtures::SampleCars()) {
    SCOPED_TRACE(car.code);
    const auto places = fixtures::ReadModelNodePlaces(Read(fixtures::CarModelName(car)));
    ASSERT_TRUE(places.has_value());
    // Places are keyed by node id: wheel w has id w + 1, so wheels 0 to 3 are nodes 1 to 4, and
    // node 5 is the body.
    for (int w = 0; w < 4; ++w) EXPECT_EQ(places->at(w + 1), car.wheels[w]) << w;
    EXPECT_EQ(places->count(5), 1u);
    const Bytes info = Read(fixtures::CarInfoName(car));
    const auto sections = fixtures::ReadCarInfoSections(info);
    ASSERT_TRUE(sections.has_value());
    EXPECT_EQ((*sections)[0], 12u);
    char error[96] = "";
    EXPECT_TRUE(CarInfo_Check(info.data(), info.size(), error, sizeof error)) << error;
    for (int s = 0; s < kCarInfoSections; ++s)
      EXPECT_EQ(CarInfo_GetSection(info.data(), s), info.data() + (*sections)[s]) << s;
    // An index outside the table falls back to section 0 here instead of reading in front of the
    // table.
    EXPECT_EQ(CarInfo_GetSection(info.data(), -3), info.data() + (*sections)[0]);
    // The lamps and the panel as the race reads them: what the description holds, with a
    // head and a brake lamp in each of the two lamp groups.
    const fixtures::CarInfoDesc desc = fixtures::SampleCarInfo(car);
    CarLampPoint lamps[kCarLampGlows];
    const int n = Fx_ReadCarLampPoints(CarInfo_GetSection(info.data(), 0), lamps, kCarLampGlows);
    ASSERT_EQ(n, static_cast<int>(desc.lights.size()));
    unsigned kinds = 0;
    for (int i = 0; i < n; ++i) {
      const fixtures::CarInfoDesc::Light& l = desc.lights[static_cast<size_t>(i)];
      const CarLampPoint& p = lamps[i];
      EXPECT_EQ((std::array<int32_t, 3>{p.position.x, p.position.y, p.position.z}), l.position) << i;
      EXPECT_EQ((std::array<int32_t, 3>{p.direction.x, p.direction.y, p.direction.z}), l.direction) << i;
      EXPECT_EQ(p.halfSize, l.halfSize) << i;
      EXPECT_EQ(p.intensity, l.intensity) << i;
      EXPECT_EQ(p.sprite, l.sprite) << i;
      EXPECT_EQ(p.part, -1) << i;
      kinds |= 1u << p.kind;
    }
    // 0xC3 has bits 0, 1, 6 and 7 set. Masking first lets a car carry further lamp kinds while
    // still requiring these four.
    EXPECT_EQ(kinds & 0xC3u, 0xC3u) << "brake lamps 0 and 1, headlights 6 and 7";
    const uint8_t* body = CarInfo_GetSection(info.data(), 3);
    // The loader gets the bytes left from the start of section 3 to the end of the file, not the
    // file size, so its bounds check matches the pointer.
    ASSERT_TRUE(BodyPanel_LoadGeometry(0, body, info.size() - static_cast<size_t>(body - info.data())));
    ASSERT_EQ(BodyPanel_GetCount(0), static_cast<int>(desc.panels.size()));
    BodyPanelLine line{};
    ASSERT_TRUE(BodyPanel_GetLine(0, 0, &line));
    EXPECT_EQ((std::array<int32_t, 3>{line.base[0], line.base[1], line.base[2]}), desc.panels[0].base);
    EXPECT_EQ((std::array<int32_t, 3>{line.axis[0], line.axis[1], line.axis[2]}), desc.panels[0].axis);
    EXPECT_EQ(line.length, desc.panels[0].length);
    EXPECT_EQ(line.colour[3], desc.panels[0].colour[3]);
    EXPECT_FALSE(Read(fixtures::CarTextureName(car)).empty());
  }
  // Two classes at least.
  EXPECT_NE(fixtures::SampleCars()[0].carClass, fixtures::SampleCars()[1].carClass);
}

TEST_F(CarFiles, CarsCreatedFromTheLoadedModels) {
  // Each sample car takes the next slot from 0, so both counts of 2 must cover the number of
  // sample cars.
  ASSERT_TRUE(Car_AllocateAll(2));
  Car_InitLists(2);
  int slot = 0;
  for (const SampleCar& car : fixtures::SampleCars()) {
    SCOPED_TRACE(car.code);
    const Bytes bytes = Read(fixtures::CarModelName(car));
    // The texture bytes go into a member first because the archive is built from a pointer to
    // them, which a temporary would not outlive.
    bfls_.push_back(Read(fixtures::CarTextureName(car)));
    archives_.push_back(Archive{bfls_.back().data(), static_cast<int32_t>(bfls_.back().size()), 1});
    SceneNode* tree = Model_LoadContainer(Image(bytes), static_cast<uint32_t>(bytes.size()), nullptr, &archives_.back());
    ASSERT_NE(tree, nullptr);
    SceneNode* body = Scene_FindNode(tree->firstChild, 5);
    ASSERT_NE(body, nullptr);
    const int carClass = Car_GetClass(car.id);
    EXPECT_EQ(carClass, car.carClass);
    // Positions are 16.16 fixed point: 10.0 along x and -20.0 along z.
    const FxVector start{10 << 16, 0, -(20 << 16)};
    Car_Create(tree, body, slot, carClass, nullptr, &start, 0);
    const CarState* c = Car_Get(slot);
    const auto places = fixtures::ReadModelNodePlaces(bytes);
    ASSERT_TRUE(places.has_value());
    for (int w = 0; w < 4; ++w) {
      SCOPED_TRACE(w);
      ASSERT_NE(c->wheelNodes[w], nullptr);
      EXPECT_EQ(c->wheelNodes[w]->id, w + 1);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(c->wheelMounts[w][k], places->at(w + 1)[k]);
    }
    EXPECT_EQ(c->primaryNode, tree);
    EXPECT_EQ(c->secondaryNode, body);
    // Class rows: class 0 a mass of 1000.0 + 120.0, class 1 1024.0 + 120.0.
    EXPECT_EQ(c->mass, car.carClass == 0 ? 73400320 : 74973184);
    EXPECT_EQ(c->position[0], 10 << 16);
    EXPECT_EQ(c->position[2], -(20 << 16));
    // The model nodes follow the car once synced.
    Car_SyncModelNodes(Car_Get(slot));
    EXPECT_EQ(tree->localMatrix[13], c->position[1]);
    ++slot;
  }
}

TEST(CarInfoCheck, RefusesWhatDoesNotFit) {
  const Bytes good = fixtures::BuildCarInfo(fixtures::SampleCarInfo(fixtures::SampleCars()[0]));
  const auto sections = fixtures::ReadCarInfoSections(good);
  ASSERT_TRUE(sections.has_value());
  // Offsets come from the good file, so the rows below still hit the intended bytes when the
  // sample's sections change length.
  const size_t shadow = (*sections)[1], body = (*sections)[3];
  struct Row {
    const char* name;
    size_t at;  // byte changed (SIZE_MAX: cut the file there instead)
    uint8_t value;
    size_t cut;
  } rows[] = {
      {"empty", SIZE_MAX, 0, 0},
      {"table only, cut", SIZE_MAX, 0, 11},
      {"section past the end", 5, 0xFF, 0},
      {"section inside the table", 2, 3, 0},
      {"no shadow records", shadow, 0, 0},
      {"more shadow records than bytes", shadow, 200, 0},
      {"dropped records past the end", shadow + 1, 5, 0},
      {"outline starting at 0", shadow + 12, 0, 0},
      {"four body panels", body + 12, 4, 0},
      {"negative light count", (*sections)[0] + 3, 0x80, 0},
      {"cockpit cut off", SIZE_MAX, 0, good.size() - 3},
  };
  char error[96];
  // The undamaged file must pass first; otherwise a refusal below would prove nothing about the
  // damage.
  EXPECT_TRUE(CarInfo_Check(good.data(), good.size(), error, sizeof error)) << error;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Bytes b = good;
    if (r.at == SIZE_MAX) {
      b.resize(r.cut);
    } else {
      b[r.at] = r.value;
      // The outline start is a four-byte value, so clearing one byte might leave it nonzero; this
      // row clears all four.
      if (r.at == shadow + 12) std::memset(&b[shadow + 12], 0, 4);
    }
    // Cleared for each row so that a message left by the previous one cannot satisfy the check.
    error[0] = 0;
    EXPECT_FALSE(CarInfo_Check(b.data(), b.size(), error, sizeof error));
    EXPECT_NE(error[0], 0);
  }
  // With no file and no room for a message, the check must still return false.
  EXPECT_FALSE(CarInfo_Check(nullptr, 0, nullptr, 0));
}

}  // namespace
