// Paint chips off a car in a running race: a chip takes the car's slot, a shape and the
// car's light level when it is thrown, and is drawn as one triangle of the car's paint
// (the colour its shape picks from the car's information file) shaded by that level.
#include "race/race_test_support.h"

#include <cstdio>

#include "car/car_records.h"
#include "fx/fx.h"
#include "render/queue_test_support.h"

namespace {

using queuetest::CommandCount;
using queuetest::DrawsSince;
using racetest::RaceTest;

constexpr int kChip = 27;

class PaintChipRace : public RaceTest {};

TEST_F(PaintChipRace, APaintChipIsATriangleOfTheCarsPaintShadedByItsLightLevel) {
  ASSERT_TRUE(RunUntilMode(8));
  CarState* car = Car_Get(0);
  const auto* paint = static_cast<const uint8_t*>(Car_GetInfoSection(car, 2));
  ASSERT_NE(paint, nullptr);

  // Thrown: the slot in the user word's high byte, a shape 0 to 9 in its low byte, the
  // car's light level in the size.
  Particle_KillAll();
  car->terrainLight = 40000;
  const FxVector at{0, kFxOne, 0}, still{0, 0, 0};
  Particle_Emit(kChip, &at, &still, -100 * kFxOne, nullptr, nullptr, 0, car, 1);
  const Particle* thrown = nullptr;
  for (int i = 0; i < gnParticleCount; ++i)
    if (gaParticles[i].active && gaParticles[i].type == &gaParticleTypes[kChip]) thrown = &gaParticles[i];
  ASSERT_NE(thrown, nullptr);
  EXPECT_EQ(thrown->user >> 8, car->slot);
  EXPECT_LT(thrown->user & 0xFF, 10);
  EXPECT_EQ(thrown->size, 40000);

  // Drawn: the shape's corners about the chip, each channel of the paint colour times
  // min(ramp channel x 262, 1.0), where the ramp is the shading at the chip's level.
  const struct {
    const char* name;
    int shape;
    int32_t level;
    int colour;  // paint colour 0 for shapes 0-2, 1 for 3-5, 2 for 6-9
  } cases[] = {{"shape 1, a quarter lit", 1, 16384, 0},
               {"shape 4, fully lit", 4, kFxOne, 1},
               {"shape 9, in the dark", 9, 0, 2}};
  SceneNode camera = queuetest::Camera();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Particle p{};
    p.type = &gaParticleTypes[kChip];
    p.render = {3 * kFxOne, kFxOne, 10 * kFxOne};
    p.user = static_cast<int16_t>(car->slot * 256 + c.shape);
    p.size = c.level;
    p.life = 19 * kFxOne;  // its first step: not shown yet
    Render_FlushEffectTriangles(kEffectQueueB);
    const size_t before = CommandCount();
    Fx_DrawPaintChip(&p, p.type, &camera);
    EXPECT_EQ(Render_GetQueuedEffectTriangles(kEffectQueueB), 0);
    p.life = 18 * kFxOne;
    Fx_DrawPaintChip(&p, p.type, &camera);
    Render_FlushEffectTriangles(kEffectQueueB);
    const auto draws = DrawsSince(before);
    ASSERT_EQ(draws.size(), 1u);
    const auto& v = draws[0].vertices;
    ASSERT_EQ(v.size(), 3u);
    uint8_t ramp[4];
    Scene_ShadeColour(ramp, c.level);
    uint32_t expected = 0xFF000000u;
    for (int ch = 0; ch < 3; ++ch) {
      const int32_t scale = ramp[ch] * 262 < kFxOne ? ramp[ch] * 262 : kFxOne;
      expected |= static_cast<uint32_t>((paint[4 * c.colour + ch] * scale) >> 16) << (16 - 8 * ch);
    }
    const FxVector* shape = Fx_GetChipShape(c.shape);
    ASSERT_NE(shape, nullptr);
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      EXPECT_NEAR(v[k].x, (p.render.x + shape[k].x) / 65536.0f, 1e-4f);
      EXPECT_NEAR(v[k].y, (p.render.y + shape[k].y) / 65536.0f, 1e-4f);
      EXPECT_NEAR(v[k].z, (p.render.z + shape[k].z) / 65536.0f, 1e-4f);
      char shown[16], wanted[16];
      std::snprintf(shown, sizeof shown, "%08x", v[k].diffuse);
      std::snprintf(wanted, sizeof wanted, "%08x", expected);
      EXPECT_STREQ(shown, wanted);
    }
  }
}

}  // namespace
