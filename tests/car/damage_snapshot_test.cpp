// A driven car with a deformable body takes scripted side impacts; its records stored
// at one step and put back into cleared records step on exactly as the original did.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "car/car.h"
#include "car/car_records.h"
#include "car/damage_internal.h"
#include "fixtures/car_drive.h"
#include "fixtures/damage_models.h"
#include "render/model_test_support.h"

namespace {

// The damage records hold pointers into the loaded model's meshes, so the fixture lets them go
// before the model base class tears down.
class DamageSnapshot : public rendertest::ModelTest {
 protected:
  void TearDown() override {
    Damage_FreeCars();
    Damage_AllocateCars(0);
    ModelTest::TearDown();
  }
  // Every vertex position of the damage parts, raw.
  static std::vector<float> Positions() {
    // Damage_GetCar is asked on each call, and the floats are copied out, so an earlier result
    // stays valid while the body is dented again.
    std::vector<float> out;
    const CarDamage* d = Damage_GetCar(0);
    for (int p = 0; p < d->partCount; ++p)
      for (int v = 0; v < d->partVertexCount[p]; ++v)
        for (float f : d->partMesh[p]->vertices[v].position) out.push_back(f);
    return out;
  }
};

TEST_F(DamageSnapshot, RestoredRecordsStepOnBitIdentical) {
  SceneNode* root = Load(fixtures::DeformableCarModel(15, 300, 100), nullptr);
  ASSERT_NE(root, nullptr);
  fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveTarmac));
  CarState* car = run.car(0);
  car->primaryNode = root;
  car->damageApplies = 1;
  Damage_AllocateCars(1);
  Damage_SetEnabled(0, 1);
  const int16_t list[1] = {0};
  Damage_PrepareCars(0, 0, list, 1);
  run.Set({63, 0, 20, 0, 0});

  // Side blows, alternating planar and corner, every fifth step.
  auto step = [&](int n) {
    if (n % 5 == 2) {
      const int side = n % 10 == 2 ? 1 : -1;
      const FxVector local{0, 0, side * car->halfExtents[2]};
      FxVector offset;
      Math_RotateVector(&offset, &local, reinterpret_cast<const FxMatrix*>(Car_BodyMatrix(car)));
      const FxVector point{car->position[0] + offset.x, car->position[1] + offset.y, car->position[2] + offset.z};
      FxVector dir;
      Math_NormalizeVector(&dir, &offset);
      car->impactSpeed[0] = 26000 + 1500 * (n % 7);
      car->impactSpeed[1] = car->impactSpeed[2] = 0;
      // The record takes the impact point in the car's own frame, while Damage_HandleImpact gets
      // the same point turned and moved into the world.
      std::memcpy(car->impactPoint, &local, sizeof local);
      Damage_HandleImpact(car, &point, &dir, 0, (n / 5) % 2 == 0 ? 0 : 2, 0);
    }
    run.Step();
  };
  constexpr int kAt = 23, kEnd = 47;
  for (int n = 0; n < kAt; ++n) step(n);
  // Without dents in the snapshot the comparison would say nothing about restoring them.
  ASSERT_GT(Damage_GetMemo(0)->liveDents.count, 2);
  uint8_t carImage[kCarStateImageSize], damageImage[kCarDamageImageSize], row[kCarDamageRowSize];
  Car_StoreImage(carImage, car);
  Damage_StoreImage(damageImage, Damage_GetCar(0));
  Damage_StoreRow(0, row);
  const float stepRate = car->stepRate;

  for (int n = kAt; n < kEnd; ++n) step(n);
  uint8_t carA[kCarStateImageSize], damageA[kCarDamageImageSize];
  Car_StoreImage(carA, car);
  Damage_StoreImage(damageA, Damage_GetCar(0));
  const std::vector<float> bodyA = Positions();

  // Cleared records, the body back to its rest shape, then the stored ones.
  Damage_ClearRange(0, 1);
  // Preparing ties the cleared record to the car's body again, so it comes before the row and the
  // images are loaded over it.
  Damage_PrepareCars(0, 0, list, 1);
  ASSERT_TRUE(Damage_LoadRow(0, row, sizeof row, 0));
  ASSERT_TRUE(Damage_RestoreImage(car, damageImage, sizeof damageImage));
  ASSERT_TRUE(Car_RestoreImage(car, carImage, sizeof carImage, stepRate));
  for (int n = kAt; n < kEnd; ++n) step(n);
  uint8_t carB[kCarStateImageSize], damageB[kCarDamageImageSize];
  Car_StoreImage(carB, car);
  Damage_StoreImage(damageB, Damage_GetCar(0));
  EXPECT_EQ(std::memcmp(carA, carB, sizeof carA), 0);
  EXPECT_EQ(std::memcmp(damageA, damageB, sizeof damageA), 0);
  // The floats must match exactly: a small difference would grow with further steps.
  EXPECT_EQ(Positions(), bodyA);
}

}  // namespace
