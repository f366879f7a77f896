// The damage model: stored dent and damage rows, component values and what the physics
// reads of them, glass, body zones, and dents in a generated deformable body.
// Expected values are worked by hand (or with a calculator) from the formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "car/car.h"
#include "car/car_records.h"
#include "car/damage_internal.h"
#include "car/dentable_car.h"
#include "car/car_events.h"
#include "core/session.h"
#include "fixtures/damage_models.h"
#include "gfx/device/device.h"
#include "render/model_test_support.h"

namespace {

// Rounds to the nearest raw 16.16 value, so U(0.3) is 19661 and not 19660. Expected values that
// come from multiplying inside the damage code can therefore lie slightly below U of the same
// fraction.
constexpr int32_t U(double units) { return static_cast<int32_t>(std::lround(units * 65536.0)); }

// ---- Stored rows ----

TEST(DamageRows, UnitBytes) {
  // Encoding multiplies by 255 and drops the fraction: 32768 x 255 / 65536 = 127.5 gives 127, and
  // 127 decodes to 32639, not to 32768. Values outside 0 to 1.0 are held at the ends, so 2.0 comes
  // back as 1.0 and -5 as 0.
  const struct {
    int32_t value;
    uint8_t byte;
    int32_t decoded;
  } cases[] = {{kFxOne, 255, kFxOne}, {32768, 127, 32639}, {0, 0, 0}, {2 * kFxOne, 255, kFxOne}, {-5, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Damage_EncodeUnit(c.value), c.byte);
    EXPECT_EQ(Damage_DecodeUnit(c.byte), c.decoded);
  }
}

// Drives Dent_Record directly through the global gsImpact, with a bare car record and no body
// model. Each test starts from a cleared impact that points at this car, whose slot 0 selects the
// memo the dents go to.
class DentListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Math_BuildTables();
    Damage_AllocateCars(1);
    car_ = std::make_unique<CarState>();
    car_->slot = 0;
    gsImpact = CurrentImpact{};
    gsImpact.car = car_.get();
  }
  void TearDown() override { Damage_AllocateCars(0); }
  void Record(uint8_t strengthByte) {
    // The added 1 makes up for the division rounding down. For byte 10, 655360 / 255 is 2570,
    // which would encode to 9; 2571 encodes to 10.
    gsImpact.strength = strengthByte * 65536 / 255 + 1;  // encodes back to the byte
    gsImpact.kind = 0;
    Dent_Record();
  }
  // Walks the links from the first index, as the array position of a dent says nothing about its
  // age. The walk is bounded by the count and by kDentSlots, so a broken chain ends it instead of
  // looping or reading outside the array.
  std::vector<int> Order() const {
    std::vector<int> order;
    const DentList& list = Damage_GetMemo(0)->liveDents;
    int i = list.first;
    for (int n = 0; n < list.count && i < kDentSlots; ++n, i = list.dents[i].next) order.push_back(i);
    return order;
  }
  std::unique_ptr<CarState> car_;
};

TEST_F(DentListTest, FullListReplacesTheFirstWeakestAndMovesItLast) {
  // Dents 1 and 2 share the lowest strength, 10, which shows that a tie goes to the one met first.
  const uint8_t strengths[kDentSlots] = {40, 10, 10, 30, 50, 60, 70, 80, 90, 100,
                                         110, 120, 130, 140, 150, 160, 170, 180, 190, 200};
  for (uint8_t s : strengths) Record(s);
  const DentList& list = Damage_GetMemo(0)->liveDents;
  ASSERT_EQ(list.count, 20);
  EXPECT_EQ(list.dents[19].next, kDentEnd);

  Record(10);  // not stronger than the weakest: dropped
  EXPECT_EQ(list.dents[1].strength, 10);
  EXPECT_EQ(Order().size(), 20u);
  EXPECT_EQ(Order().back(), 19);

  Record(11);  // replaces dent 1, which moves to the end
  EXPECT_EQ(list.dents[1].strength, 11);
  std::vector<int> expected = {0};
  for (int i = 2; i < 20; ++i) expected.push_back(i);
  expected.push_back(1);
  EXPECT_EQ(Order(), expected);

  Record(41);  // now dent 2 is the weakest
  expected.erase(expected.begin() + 1);
  expected.push_back(2);
  EXPECT_EQ(Order(), expected);

  // Replacing the first dent of the list moves the first index on.
  for (int i = 0; i < 3; ++i) Record(45);
  EXPECT_NE(Order().front(), 0);
  EXPECT_EQ(Order().size(), 20u);
}

// Dent_Record writes the decoded values back into gsImpact even when it stores nothing. The
// deformation that follows thus works with the same coarse numbers that a stored dent would give.
TEST_F(DentListTest, FrozenMemoStoresNothingButStillDecodes) {
  Damage_GetMemo(0)->frozen = 1;
  gsImpact.strength = 32768;
  gsImpact.centre = {U(1.5), 0, U(-20)};
  Dent_Record();
  EXPECT_EQ(Damage_GetMemo(0)->liveDents.count, 0);
  EXPECT_EQ(gsImpact.strength, 32639);
  // 1.5 / 5160.8 raw per step: 19 steps; -20 clamps to -127.
  EXPECT_EQ(gsImpact.centre.x, 19 * 5160);
  EXPECT_EQ(gsImpact.centre.z, -127 * 5160);
}

TEST_F(DentListTest, DentFieldsQuantise) {
  gsImpact.strength = kFxOne;
  gsImpact.kind = 1;
  gsImpact.radius = U(0.5);
  gsImpact.direction = {0, -kFxOne, 0};
  gsImpact.up = {0, kFxOne, 0};
  gsImpact.centre = {U(1), U(0.25), U(-1)};
  Dent_Record();
  const Dent& d = Damage_GetMemo(0)->liveDents.dents[0];
  EXPECT_EQ(d.strength, 255);
  EXPECT_EQ(d.kind, 1);
  EXPECT_EQ(d.radius, 12);  // 32768 / 2570.3
  EXPECT_EQ(d.direction[1], -127);
  EXPECT_EQ(d.up[1], 127);
  EXPECT_EQ(d.centre[0], 12);   // 65536 / 5160.8
  EXPECT_EQ(d.centre[1], 3);
  EXPECT_EQ(d.centre[2], -13);  // toward minus infinity
  EXPECT_EQ(gsImpact.radius, 12 * 2570);
  EXPECT_EQ(gsImpact.direction.y, -127 * 516);
}

TEST(DamageRows, CheckRefusesListsThatDoNotHoldTogether) {
  auto row = [](uint8_t count, uint8_t first) {
    std::vector<uint8_t> r(kDamageRowSize, 0);
    // Byte 12 of a dent is the index of the next one. The first count dents form a chain 0, 1, 2
    // and so on, and the rest hold the end mark 255. The count and the first index follow the
    // twenty dents, at bytes 260 and 261.
    for (int i = 0; i < kDentSlots; ++i) r[i * kDentSize + 12] = static_cast<uint8_t>(i + 1 < count ? i + 1 : 255);
    r[260] = count;
    r[261] = first;
    return r;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
  };
  std::vector<Case> cases = {{"empty", row(0, 0), true}, {"twenty", row(20, 0), true},
                             {"too many", row(21, 0), false}, {"first outside", row(3, 20), false}};
  Case loop{"loop", row(3, 0), false};
  // Dent 1 points back to dent 0, so three steps along the chain never meet the end mark.
  loop.bytes[1 * kDentSize + 12] = 0;
  cases.push_back(loop);
  Case early{"ends early", row(3, 0), false};
  // The chain ends after two dents although the count says three.
  early.bytes[1 * kDentSize + 12] = 255;
  cases.push_back(early);
  Case kind{"kind 3", row(2, 0), false};
  kind.bytes[1 * kDentSize + 1] = 3;
  cases.push_back(kind);
  Case size{"short", row(0, 0), false};
  size.bytes.pop_back();
  cases.push_back(size);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char error[64] = "";
    EXPECT_EQ(Damage_CheckRow(c.bytes.data(), c.bytes.size(), error, sizeof error), c.ok);
    // A refusal must come with a message, and an accepted row must leave the buffer empty.
    EXPECT_EQ(error[0] == '\0', c.ok);
  }
}

TEST(DamageRows, BlockBytesAreLittleEndianFields) {
  DamageBlock block{};
  block.value[0] = 7;
  block.value[33] = 255;
  block.detached[1] = 1;
  // Four different bytes make a wrong byte order visible: the low byte 4 is expected at 60 and the
  // high byte 1 at 63.
  block.panelLost[2] = 0x01020304;
  uint8_t bytes[kDamageBlockSize];
  DamageBlock_Write(&block, bytes);
  EXPECT_EQ(bytes[0], 7);
  EXPECT_EQ(bytes[33], 255);
  EXPECT_EQ(bytes[40], 1);
  EXPECT_EQ(bytes[60], 4);
  EXPECT_EQ(bytes[63], 1);
  DamageBlock back{};
  DamageBlock_Read(&back, bytes);
  EXPECT_EQ(std::memcmp(&back, &block, sizeof block), 0);
}

// ---- Values on a bare record ----

class DamageValues : public ::testing::Test {
 protected:
  void SetUp() override {
    Math_BuildTables();
    ASSERT_TRUE(Car_AllocateAll(1));
    Damage_AllocateCars(1);
    car_ = Car_Get(0);
    car_->slot = 0;
    car_->damageApplies = 1;
    car_->hasTurbo = car_->hasDifferential = 1;
    const int16_t list[1] = {0};
    Damage_PrepareCars(0, 0, list, 1);
    d_ = Damage_GetCar(0);
  }
  void TearDown() override {
    Damage_AllocateCars(0);
    Car_ReleaseAll();
  }
  CarState* car_ = nullptr;
  CarDamage* d_ = nullptr;
};

TEST_F(DamageValues, ZonesDriveTheDerivedFields) {
  const int32_t zones[9] = {U(1), 0, 0, U(1), U(0.5), U(0.25), U(2), 0, U(0.5)};
  std::memcpy(d_->zoneImpact, zones, sizeof zones);
  car_->driveSplitBase = 32768;
  Damage_ApplyValues(car_);
  // Products round down at each step, so results lie just below the exact fraction: 0.6 would be
  // 39321, but 39320 is expected. Reordering the multiplications in Damage_ApplyValues can fail
  // these checks without a visible change in behaviour.
  EXPECT_EQ(d_->value[0], 39320);
  EXPECT_EQ(d_->value[1], 19660);
  EXPECT_EQ(d_->value[2], 19660);
  EXPECT_EQ(d_->steerPull, 393200);
  EXPECT_EQ(d_->cornerHeight[0], -7864);
  EXPECT_EQ(d_->cornerHeight[1], -3932);
  EXPECT_EQ(d_->cornerHeight[2], 1965);
  EXPECT_EQ(d_->cornerHeight[3], 0);
  EXPECT_EQ(d_->brakeFactor[0], 59639);
  EXPECT_EQ(d_->brakeFactor[1], 63571);
  EXPECT_EQ(d_->wheelDrag[0], 1965);
  EXPECT_EQ(d_->wheelDrag[1], 982);
  EXPECT_EQ(d_->gearChangeDelay, 8);
  EXPECT_EQ(d_->engineFactor, 62098);
  EXPECT_EQ(car_->driveSplit, 44235);
  EXPECT_EQ(d_->value[17], 0);  // no body parts to measure
}

TEST_F(DamageValues, FlagsAndDriveSplitEdges) {
  d_->zoneImpact[3] = d_->zoneImpact[4] = d_->zoneImpact[5] = U(100);
  d_->carried[0] = U(0.25);
  const struct {
    const char* name;
    int32_t turbo, differential, splitBase, split;
  } cases[] = {{"no turbo or differential", 0, 0, 32768, 32768},
               {"split 0 never shifts", 1, 1, 0, 0},
               {"split 1.0 never shifts", 1, 1, kFxOne, kFxOne},
               {"split shifts to the front", 1, 1, 32768, kFxOne}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    car_->hasTurbo = c.turbo;
    car_->hasDifferential = c.differential;
    // Both fields are reset, because the previous case may have moved driveSplit away from its
    // base.
    car_->driveSplitBase = car_->driveSplit = c.splitBase;
    Damage_ApplyValues(car_);
    EXPECT_EQ(d_->value[15] != 0, c.turbo != 0);
    EXPECT_EQ(d_->value[16] != 0, c.differential != 0);
    EXPECT_EQ(car_->driveSplit, c.split);
    EXPECT_EQ(d_->value[0], U(0.25));  // carried in, no zone
    EXPECT_EQ(d_->value[23], kFxOne);  // capped at 1.0
  }
  // Without damageApplies nothing changes.
  car_->damageApplies = 0;
  // Zone 6 now holds the largest impact a zone can have, so value[4] staying at 0 shows that the
  // whole update was skipped.
  d_->zoneImpact[6] = U(100);
  Damage_ApplyValues(car_);
  EXPECT_EQ(d_->value[4], 0);
}

// The glass events of the buffer, in order.
std::vector<CarEvent> GlassEvents() {
  std::vector<CarEvent> out;
  for (int i = 0; i < CarEvents_Count(); ++i)
    if (CarEvents_Get()[i].kind == CarEventKind::kGlass) out.push_back(CarEvents_Get()[i]);
  return out;
}

TEST_F(DamageValues, WindowsCrackThenBreakLampsOnlyBreak) {
  const_cast<CarModelSlot*>(Car_GetModelSlot(0))->detailLetter = 'A';
  // Items 0 to 3 are windows, which crack above 0.1 (6553.6) and break above 0.2 (13107.2); the
  // rows sit on both sides of each limit. Items 4 to 7 are lamps, which break at the first limit,
  // and breaking sets the cracked flag as well.
  const struct {
    int item;
    int32_t value;
    int cracked, broken;
  } cases[] = {{0, 6553, 0, 0},  {0, 6554, 1, 0}, {1, 13107, 1, 0}, {2, 13108, 1, 1},
               {4, 6553, 0, 0},  {5, 6554, 1, 1}, {7, kFxOne, 1, 1}};
  for (const auto& c : cases) {
    // Puts item and value into one number for the failure message: item 2 at 13108 reads 213108.
    // Values stay below 100000, so the two cannot run into each other.
    SCOPED_TRACE(c.item * 100000 + c.value);
    std::memset(d_->glassCracked, 0, sizeof d_->glassCracked);
    std::memset(d_->glassBroken, 0, sizeof d_->glassBroken);
    std::memset(d_->value, 0, sizeof d_->value);
    CarEvents_Clear();
    d_->value[26 + c.item] = c.value;
    Damage_UpdateGlass(car_, 1);
    EXPECT_EQ(d_->glassCracked[c.item], c.cracked);
    EXPECT_EQ(d_->glassBroken[c.item], c.broken);
    // The state carried by the event is 0 for whole, 1 for cracked and 2 for broken. Broken is
    // tested first because a broken item is flagged as cracked too.
    const int shown = c.broken ? 2 : c.cracked;
    const std::vector<CarEvent> events = GlassEvents();
    if (shown) {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].slot, 0);
      EXPECT_EQ(events[0].item, c.item);
      EXPECT_EQ(events[0].state, shown);
      EXPECT_EQ(events[0].sound, -1);  // quiet: neither heard nor seen shattering
      EXPECT_EQ(events[0].effect, -1);
    } else {
      EXPECT_TRUE(events.empty());
    }
  }
  // Out loud a breaking window brings its shattering effect.
  std::memset(d_->glassCracked, 0, sizeof d_->glassCracked);
  std::memset(d_->glassBroken, 0, sizeof d_->glassBroken);
  std::memset(d_->value, 0, sizeof d_->value);
  d_->glassEffectId[1] = 5;
  d_->value[26 + 1] = kFxOne;
  CarEvents_Clear();
  Damage_UpdateGlass(car_, 0);
  ASSERT_EQ(GlassEvents().size(), 1u);
  EXPECT_EQ(GlassEvents()[0].state, 2);
  EXPECT_EQ(GlassEvents()[0].effect, 5);
  d_->glassEffectId[1] = 0;
  d_->value[26 + 1] = 0;
  // A detail model 'D' shows no glass at all.
  const_cast<CarModelSlot*>(Car_GetModelSlot(0))->detailLetter = 'D';
  std::memset(d_->glassBroken, 0, sizeof d_->glassBroken);
  d_->value[26] = kFxOne;
  Damage_UpdateGlass(car_, 1);
  EXPECT_EQ(d_->glassBroken[0], 0);
  // The letter belongs to the model slot, and neither the record resets above nor this fixture's
  // TearDown sets it back.
  const_cast<CarModelSlot*>(Car_GetModelSlot(0))->detailLetter = '\0';
  CarEvents_Clear();
}

TEST_F(DamageValues, ServiceCarGlassFromTheRow) {
  int shown[8] = {};
  uint8_t* row = Session_GetPlayerRow(1);
  ASSERT_NE(row, nullptr);
  // Bytes decode as byte x 65536 / 255: 25 is 6425, 26 is 6681, 51 is 13107, 52 is 13364.
  const uint8_t bytes[8] = {25, 26, 51, 52, 25, 26, 255, 0};
  const int expected[8] = {0, 1, 1, 2, 0, 2, 2, 0};
  // In a player's row the damage block starts at byte 264, and the glass values start at 26 within
  // it. Byte 26 stands at items 1 and 5 on purpose: it cracks the window but breaks the lamp.
  for (int i = 0; i < 8; ++i) row[264 + 26 + i] = bytes[i];
  ASSERT_EQ(Damage_GetRowGlass(1, shown), 1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(shown[i], expected[i]) << "item " << i;
  // The row belongs to the session and not to this fixture, so the glass bytes are cleared by
  // hand.
  for (int i = 0; i < 8; ++i) row[264 + 26 + i] = 0;
}

TEST_F(DamageValues, ZoneBoxesGrowWithStrengthAndStopAt100) {
  car_->halfExtents[0] = U(2);
  car_->halfExtents[2] = U(1);
  const struct {
    const char* name;
    double x, z, strength;
    // Zones count three to a row from the front column, with the +z row last: 3 is front middle, 4
    // is the centre and 6 is the front at +z. An impact can feed more than one zone, as the boxes
    // overlap once they have grown.
    std::vector<int> zones;
  } cases[] = {
      {"front left corner", 1.33, 0.8, 0.5, {6}},
      // Row half-lengths 0.5 + 0.25 and 0.25 + 0.25 meet at z = 0.75: both rows count.
      {"on the row boundary", 1.33, 0.75, 0.5, {3, 6}},
      {"centre", 0, 0, 0.5, {4}},
      // Column half-width 0.666 + 0.25: x = 0.9 reaches the middle and the front column.
      {"between columns", 0.9, 0, 0.5, {3, 4}},
      {"between columns, weak", 0.9, 0, 0.2, {3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(d_->zoneImpact, 0, sizeof d_->zoneImpact);
    car_->impactPoint[0] = U(c.x);
    car_->impactPoint[2] = U(c.z);
    Damage_AddZoneImpact(car_, U(c.strength));
    for (int z = 0; z < 9; ++z) {
      const bool fed = std::find(c.zones.begin(), c.zones.end(), z) != c.zones.end();
      // Each zone reached gets the full contribution, strength x 0.2, and it is not shared out
      // between them: at strength 0.5 that is 32768 x 13107 >> 16 = 6553.
      EXPECT_EQ(d_->zoneImpact[z], fed ? Math_FxMul(U(c.strength), 13107) : 0) << "zone " << z;
    }
  }
  // 99.95 + 0.2 would be 100.15, so the sum has to stop at 100.
  d_->zoneImpact[4] = U(99.95);
  car_->impactPoint[0] = car_->impactPoint[2] = 0;
  Damage_AddZoneImpact(car_, kFxOne);
  EXPECT_EQ(d_->zoneImpact[4], U(100));
}

// ---- Dents in a deformable body ----

class DentedCar : public rendertest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    Load(fixtures::DeformableCarModel(15, 300, 100));
  }
  // This overload hides the base class's Load, hence the qualified call here. A test that wants a
  // second model without preparing another car has to name the base class too.
  void Load(const fixtures::ContainerDesc& desc) {
    root_ = ModelTest::Load(desc, nullptr);
    ASSERT_NE(root_, nullptr);
    car_ = cartest::PrepareDentableCar(root_);
    ASSERT_NE(car_, nullptr);
    d_ = Damage_GetCar(0);
  }
  void TearDown() override {
    // The damage records refer to the meshes and the car refers to the model, so both are released
    // before the model itself.
    Damage_FreeCars();
    Damage_AllocateCars(0);
    Car_ReleaseAll();
    ModelTest::TearDown();
  }
  // Every vertex of every part, as raw 16.16 positions.
  std::vector<int32_t> Positions() const {
    std::vector<int32_t> out;
    for (int p = 0; p < d_->partCount; ++p)
      for (int v = 0; v < d_->partVertexCount[p]; ++v)
        for (float f : d_->partMesh[p]->vertices[v].position) out.push_back(Damage_FloatToFx(f));
    return out;
  }
  // Each vertex moved only in its allowed direction and no further than its limit.
  void ExpectWithinLimits() const {
    for (int p = 0; p < d_->partCount; ++p) {
      for (int v = 0; v < d_->partVertexCount[p]; ++v) {
        const DentVertex& info = d_->partVertexInfo[p][v];
        for (int k = 0; k < 3; ++k) {
          // Movement is measured from the rest shape, not from the last impact, so the limit
          // covers all dents together. One step is 64 raw units: a limit of 20 allows 0 to 1280, a
          // limit of -20 allows -1280 to 0, and 0 pins the axis.
          const int32_t moved = Damage_FloatToFx(d_->partMesh[p]->vertices[v].position[k]) - info.restPosition[k];
          ASSERT_EQ(moved % 64, 0);
          const int32_t steps = moved / 64;
          if (info.limit[k] >= 0) {
            ASSERT_GE(steps, 0);
            ASSERT_LE(steps, info.limit[k]);
          } else {
            ASSERT_LE(steps, 0);
            ASSERT_GE(steps, info.limit[k]);
          }
        }
      }
    }
  }
  int MovedVertices(const std::vector<int32_t>& before) const {
    const std::vector<int32_t> now = Positions();
    int moved = 0;
    // Positions come as three numbers per vertex, and a vertex counts once however many of its
    // axes moved. Both lists must come from the same set of parts.
    for (size_t i = 0; i + 2 < now.size(); i += 3)
      moved += now[i] != before[i] || now[i + 1] != before[i + 1] || now[i + 2] != before[i + 2];
    return moved;
  }
  // The point goes into the car record and to the handler unchanged, so these tests treat the
  // car's frame and the world as one. Only the first speed component is set, which makes it the
  // whole impact speed.
  void Impact(const FxVector& point, const FxVector& dir, int32_t speed, int kind, int32_t radius = 0) {
    car_->impactSpeed[0] = speed;
    car_->impactSpeed[1] = car_->impactSpeed[2] = 0;
    car_->impactPoint[0] = point.x;
    car_->impactPoint[1] = point.y;
    car_->impactPoint[2] = point.z;
    Damage_HandleImpact(car_, &point, &dir, radius, kind, 0);
  }
  SceneNode* root_ = nullptr;
  CarState* car_ = nullptr;
  CarDamage* d_ = nullptr;
};

TEST_F(DentedCar, PartsAreGatheredWithTheirBoxes) {
  ASSERT_EQ(d_->partCount, 15);
  for (int p = 0; p < 15; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(d_->partNode[p]->id, 5 + p);
    EXPECT_EQ(d_->partVertexCount[p], 20);
    ASSERT_NE(d_->partVertexInfo[p], nullptr);
    // Slices of 4/15 along x; the shell is 1 high and 2 wide.
    EXPECT_NEAR(d_->partHalfExtent[p][1], U(0.5), 2);
    EXPECT_NEAR(d_->partHalfExtent[p][2], U(1), 2);
    EXPECT_NEAR(d_->partCentre[p][1], U(0.1), 2);
  }
  EXPECT_EQ(d_->bodyMaxX, U(2));
  EXPECT_EQ(d_->bodyMinX, U(-2));
  EXPECT_EQ(d_->bodyMaxZ, U(1));
  EXPECT_EQ(d_->bodyMinZ, U(-1));
  EXPECT_EQ(Damage_MeasureBodyDeformation(car_, d_), 0);
}

TEST_F(DentedCar, LimitsComeFromTheColourWord) {
  // A limit is its colour byte less 128: 255 gives 127, 1 gives -127, and 0 would give -128 but is
  // held at -127. The crumple direction is opposed to the limits and scaled to length 127, so
  // three equal limits give 127 / 1.732 = 73 on each axis.
  const struct {
    uint32_t colour;
    int8_t limit[3];
    int8_t crumple[3];
  } cases[] = {{fixtures::DentLimitColour(20, 0, 0), {20, 0, 0}, {-127, 0, 0}},
               {0xFF000000u | 255u << 16 | 1u << 8, {127, -127, -127}, {-73, 73, 73}},  // z byte 0: -127
               {fixtures::DentLimitColour(0, 0, 0), {0, 0, 0}, {0, 0, 0}}};
  Mesh* mesh = d_->partMesh[0];
  for (int i = 0; i < 3; ++i) mesh->vertices[i].diffuse = cases[i].colour;
  // The colours are read when the vertex records are built, so the old records must be freed and
  // built again before new colours count.
  Damage_FreeVertexInfo(0);
  Damage_SetupCarParts(0, root_, d_);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const DentVertex& v = d_->partVertexInfo[0][i];
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(v.limit[k], cases[i].limit[k]);
      EXPECT_NEAR(v.crumple[k], cases[i].crumple[k], 1);
    }
  }
  const DentVertex& v = d_->partVertexInfo[0][0];
  const struct {
    const char* name;
    double push;
    int32_t moved;
  } pushes[] = {{"against the limit's sign", -0.01, 0}, {"past the limit", 0.05, 20 * 64}, {"within", 0.005, 5 * 64}};
  for (const auto& c : pushes) {
    SCOPED_TRACE(c.name);
    FxVector p{v.restPosition[0] + U(c.push), v.restPosition[1] + U(0.3), v.restPosition[2]};
    Dent_ClampVertex(&p, 0, 0, d_);
    EXPECT_EQ(p.x - v.restPosition[0], c.moved);
    EXPECT_EQ(p.y, v.restPosition[1]);  // limit 0 (byte 128): never moves
    // Dent_ClampVertex also writes the clamped position to the mesh, besides changing the point
    // passed in.
    EXPECT_EQ(Damage_FloatToFx(d_->partMesh[0]->vertices[0].position[0]), p.x);
  }
}

TEST_F(DentedCar, ImpactsDentTheBodyWithinItsLimits) {
  const struct {
    const char* name;
    FxVector point, dir;
    double speed;
    int kind;
    int32_t radius;
  } cases[] = {
      {"planar, front wall", {U(2), 0, 0}, {kFxOne, 0, 0}, 0.8, 0, 0},
      {"round object, side", {0, U(0.1), U(1)}, {0, 0, kFxOne}, 0.9, 1, U(0.4)},
      {"corner post, rear", {U(-2), 0, U(-1)}, {0, 0, 0}, 1.0, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases dent the same body one after another, so each is compared with the shape the
    // previous one left.
    const std::vector<int32_t> before = Positions();
    Impact(c.point, c.dir, U(c.speed), c.kind, c.radius);
    EXPECT_GT(MovedVertices(before), 0);
    ExpectWithinLimits();
    EXPECT_EQ(d_->value[17], std::min(Damage_MeasureBodyDeformation(car_, d_), kFxOne));
    EXPECT_GT(d_->value[17], 0);
  }
  EXPECT_EQ(Damage_GetMemo(0)->liveDents.count, 3);
  // Impacts too weak for a dent make none.
  const std::vector<int32_t> before = Positions();
  // 6553 lies just under 0.1, and it must neither move a vertex nor take a place in the dent list.
  Impact({U(2), 0, 0}, {kFxOne, 0, 0}, 6553, 0);
  EXPECT_EQ(MovedVertices(before), 0);
  EXPECT_EQ(Damage_GetMemo(0)->liveDents.count, 3);
}

TEST_F(DentedCar, DeformedPartsReachTheVertexPool) {
  Impact({U(2), 0, 0}, {kFxOne, 0, 0}, U(1), 0);
  int checked = 0;
  for (int p = 0; p < d_->partCount; ++p) {
    const Mesh* mesh = d_->partMesh[p];
    ASSERT_GE(mesh->vertexBuffer, 0);
    for (int v = 0; v < mesh->vertexCount; ++v) {
      // The pool is shared between meshes, so a part's vertices start at its firstVertex. The 12
      // bytes compared are the three position floats.
      const auto* pooled = reinterpret_cast<const MeshVertex*>(
          &gsDeviceResources.vertexPool[mesh->vertexBuffer]->vertices[mesh->firstVertex + v]);
      ASSERT_EQ(std::memcmp(pooled->position, mesh->vertices[v].position, 12), 0);
      ++checked;
    }
  }
  // 15 parts of 20 vertices; the total guards against loops that passed because they had nothing
  // to check.
  EXPECT_EQ(checked, 300);
}

TEST_F(DentedCar, ImpactRadii) {
  const struct {
    const char* name;
    int kind;
    double speed;
    int32_t radius;
    int32_t r0;
  } cases[] = {
      {"corner, strong", 2, 0.8, 0, U(0.25)},
      {"corner, weak", 2, 0.3, 0, Damage_DecodeUnit(Damage_EncodeUnit(U(0.3))) / 2},
      {"round, small radius", 1, 0.9, U(0.1), U(0.25)},
      {"planar", 0, 1.0, 0, Math_FxMul(kFxOne, 22937)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Impact({U(2), 0, 0}, {kFxOne, 0, 0}, U(c.speed), c.kind, c.radius);
    EXPECT_EQ(gsImpact.r0, c.r0);
  }
}

TEST_F(DentedCar, RestoringTheStoredDentsRebuildsTheBody) {
  // Zero checks that an empty row restores to the rest shape. Twenty fills the list without
  // replacing a dent; one more would leave a deformation in the body that the row no longer
  // describes.
  for (int dents : {0, 20}) {
    SCOPED_TRACE(dents);
    Damage_AllocateCars(1);
    Damage_SetEnabled(0, 1);
    const int16_t list[1] = {0};
    Damage_PrepareCars(0, 0, list, 1);
    const std::vector<int32_t> rest = Positions();
    for (int i = 0; i < dents; ++i) {
      const int32_t z = U(-0.9 + 0.09 * i);
      if (i % 2) Impact({U(2), 0, z}, {kFxOne, 0, U(0.2)}, U(0.3 + 0.03 * i), 0);
      else Impact({U(-2), U(0.5), z}, {0, 0, 0}, U(0.5), 2);
    }
    const std::vector<int32_t> dented = Positions();
    EXPECT_EQ(dented != rest, dents > 0);
    uint8_t row[kCarDamageRowSize];
    Damage_StoreRow(0, row);
    EXPECT_EQ(row[260], dents);
    Damage_UndoDeformation(car_);
    EXPECT_EQ(Positions(), rest);
    ASSERT_TRUE(Damage_LoadRow(0, row, sizeof row, 1));
    Damage_RestoreCar(car_);
    // An exact match is possible because the first deformation already used the quantised values,
    // the same ones the row decodes to.
    EXPECT_EQ(Positions(), dented);
  }
}

TEST_F(DentedCar, StoredImageRoundTripsAndRefusesOtherSizes) {
  Impact({U(2), 0, 0}, {kFxOne, 0, 0}, U(1), 0);
  // The spare byte lets the test pass a size one too large without naming memory outside the
  // array.
  uint8_t image[kCarDamageImageSize + 1] = {};
  Damage_StoreImage(image, d_);
  EXPECT_EQ(image[0], 0);  // pointer slots are written empty
  static CarDamage loaded;
  ASSERT_TRUE(Damage_LoadImage(&loaded, image, kCarDamageImageSize));
  const size_t from = offsetof(CarDamage, partCentre);
  // The comparison starts at partCentre because the pointers ahead of it are written empty and
  // cannot match the live record.
  EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&loaded) + from, reinterpret_cast<const uint8_t*>(d_) + from,
                        offsetof(CarDamage, tailAlignment) - from),
            0);
  EXPECT_FALSE(Damage_LoadImage(&loaded, image, kCarDamageImageSize - 1));
  EXPECT_FALSE(Damage_LoadImage(&loaded, image, kCarDamageImageSize + 1));
}

}  // namespace

namespace {

TEST_F(DentedCar, ServiceModelTakesTheCylinderDent) {
  static ServiceCarDamage service;
  // The record is static, so it is reset for the case that the test runs more than once in a
  // process.
  service = ServiceCarDamage{};
  // The service area shows a model of its own, its colour words still holding the limits.
  SceneNode* shown = rendertest::ModelTest::Load(fixtures::DeformableCarModel(15, 300, 100), nullptr);
  ASSERT_NE(shown, nullptr);
  Damage_BuildServiceParts(&service, shown);
  ASSERT_EQ(service.partCount, 15);
  // A post pressed into the +z side at x = 0: the direction points away from the car and
  // is turned round; the centre moves in by R0 to z = 1.0.
  service.impact = ServiceImpact{{0, U(0.1), U(1.2)}, {0, 0, kFxOne}, {0, kFxOne, 0}, U(0.3), U(0.2), U(0.2), U(0.2)};
  Dent_DeformServiceModel(&service);
  EXPECT_EQ(service.impact.direction[2], -kFxOne);
  EXPECT_EQ(service.impact.centre[2], U(1));
  int pushed = 0;
  for (int p = 0; p < service.partCount; ++p) {
    for (int v = 0; v < service.partVertexCount[p]; ++v) {
      const DentVertex& rest = service.partVertexInfo[p][v];
      const float* at = service.partMesh[p]->vertices[v].position;
      const int32_t moved = Damage_FloatToFx(at[2]) - rest.restPosition[2];
      const int32_t x = std::abs(rest.restPosition[0]);
      // Beyond 0.5 from the post along x the body must stay exactly at rest.
      if (x > U(0.5)) {
        EXPECT_EQ(moved, 0);
      } else if (x < U(0.1) && rest.restPosition[2] == U(1)) {
        // Core push 0.3 - x^2 / 0.3, stopped by the 100-step limit.
        EXPECT_EQ(moved, -100 * 64);
        ++pushed;
      }
    }
  }
  // Makes sure the exact check above was reached by at least one vertex.
  EXPECT_GT(pushed, 0);
  Damage_FreeServiceParts(&service);
  EXPECT_EQ(service.partCount, 0);
}

}  // namespace
