// Particles reach a view as world sprites: the view mask, the parent's translation,
// size, spin, animation frames and the draw callback.
#include "fx/fx.h"
#include "render/queue_test_support.h"

namespace {

using queuetest::Camera;
using queuetest::CommandCount;
using queuetest::DrawsSince;
using queuetest::MakeTexture;

// Slots are filled by hand rather than emitted, so every value a sprite is built from is known and
// no emission or tick takes part.
class ParticleDrawTest : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Render_InitSpriteBatch();
    Particle_InitSystem(4, 8);
    ASSERT_EQ(gnParticleCount, 8);
    for (int i = 0; i < 4; ++i) frames_[i] = MakeTexture(("f" + std::to_string(i) + ".tga").c_str(), 0xFF000000u + i);
    ParticleType& t = gaParticleTypes[0];
    t.flags = kParticleDefined;
    t.lifetime = 100 * kFxOne;
    // A square reaching 1.0 either side of the centre, so a sprite's corner offsets equal its
    // size.
    t.rect[0] = -kFxOne;
    t.rect[1] = kFxOne;
    t.rect[2] = kFxOne;
    t.rect[3] = -kFxOne;
  }
  void TearDown() override {
    Particle_Shutdown();
    Render_ClearSpriteBatch();
    DeviceTest::TearDown();
  }
  // Starts from an empty particle, so nothing carries over from the slot's last use. The mask has
  // one bit per view: 1 is view 0, 2 is view 1, 3 is both.
  Particle& Live(int slot, float x, uint8_t mask = 1) {
    Particle& p = gaParticles[slot];
    p = Particle{};
    p.type = &gaParticleTypes[0];
    p.active = 1;
    p.viewMask = mask;
    p.render = {static_cast<int32_t>(x * 65536.0f), 0, 10 * kFxOne};
    p.size = kFxOne;
    // Life counts down from the type's lifetime, so a full life means age 0.
    p.life = p.type->lifetime;
    p.texture = frames_[0];
    p.colour[0] = 10;
    p.colour[1] = 20;
    p.colour[2] = 30;
    p.renderAlpha = 99;
    return p;
  }
  std::vector<queuetest::Draw> DrawView(int view) {
    SceneNode camera = Camera();
    Particle_Draw(&camera, view);
    // Counted after the particles are queued, so only commands issued by the sprite pass are
    // returned.
    const size_t from = CommandCount();
    Render_DrawSprites(&camera);
    return DrawsSince(from);
  }
  TextureSurface* frames_[4] = {};
};

TEST_F(ParticleDrawTest, LiveParticlesOfTheViewBecomeSprites) {
  // All zero but the translation: the sprite keeps its own offset and size only because nothing
  // else of the matrix is applied.
  FxMatrix parent{};
  parent.m[12] = 5 * kFxOne;
  Live(0, 1.0f).size = 2 * kFxOne;
  Live(1, 2.0f, 2);  // another view only
  Live(2, 3.0f).parent = &parent;
  Live(3, 4.0f).active = 0;
  gaParticleTypes[0].spin = 10;
  Live(4, 6.0f).angle = 1024;  // not a spinning type: drawn upright

  const auto draws = DrawView(0);
  ASSERT_EQ(draws.size(), 1u);
  const auto& v = draws[0].vertices;
  // Slots 0, 2 and 4 at four corners each, in a single draw since they share a texture.
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(v[0].x, -1.0f);  // size 2: corner 0 at (1 - 2, 0 - 2)
  EXPECT_EQ(v[0].y, -2.0f);
  // 3 + 5 - 1: its own x, the parent's x, then the left corner.
  EXPECT_EQ(v[4].x, 7.0f);   // the parent's translation added
  EXPECT_EQ(v[8].x, 5.0f);
  EXPECT_EQ(v[8].y, -1.0f);
  EXPECT_EQ(v[0].diffuse, 0x630A141Eu);  // render alpha 99 and the particle's colour

  // A spinning type turns with the particle's angle.
  gaParticleTypes[0].flags |= kParticleSpins;
  Live(0, 0.0f).angle = 1024;
  // The other slots would add their corners to the draw checked below.
  for (int i = 1; i < 8; ++i) gaParticles[i].active = 0;
  const auto turned = DrawView(0);
  ASSERT_EQ(turned.size(), 1u);
  // Corner 0 moves from (-1, -1) to (1, -1), a quarter turn, so 1024 is a quarter of the circle.
  EXPECT_NEAR(turned[0].vertices[0].x, 1.0f, 1e-6);
  EXPECT_NEAR(turned[0].vertices[0].y, -1.0f, 1e-6);

  ASSERT_EQ(DrawView(1).size(), 0u);  // nothing of view 0 is left
  Particle_SetCount(0);  // effects detail off
  // Visible in both views, so only the count of 0 can keep it out of view 1.
  Live(0, 0.0f, 3);
  EXPECT_EQ(DrawView(1).size(), 0u);
}

// The frame is the age divided by the frame duration, rounded down. Past the last of four it stays
// at 3, or wraps with the loop flag: age 5.5 gives 5 mod 4 = 1.
TEST_F(ParticleDrawTest, AnimationFramesHoldOrLoopAndACallbackDrawsInstead) {
  ParticleType& t = gaParticleTypes[0];
  t.frames = frames_;
  t.frameCount = 4;
  t.frameDuration = kFxOne;
  const struct {
    const char* name;
    float age;
    uint8_t drawFlags;
    int frame;
  } cases[] = {
      {"before the first change", 0.5f, 0, 0}, {"second", 1.5f, 0, 1},   {"last", 3.5f, 0, 3},
      {"held", 10.0f, 0, 3},                   {"looped", 5.5f, kParticleAnimLoops, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    t.drawFlags = c.drawFlags;
    Live(0, 0.0f).life = t.lifetime - static_cast<int32_t>(c.age * 65536.0f);
    const auto draws = DrawView(0);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].state->stages[0].texture, frames_[c.frame]->texture);
  }
  // The particle still has a texture of its own, but it is not used as a fallback.
  t.frameCount = 0;  // frames without any: nothing drawn
  Live(0, 0.0f);
  EXPECT_EQ(DrawView(0).size(), 0u);

  // Static because a lambda used as a plain function pointer cannot capture; the separate reset
  // covers a repeated run.
  static int calls;
  calls = 0;
  // With frames back, an empty result can only come from the callback taking the sprite's place.
  t.frameCount = 4;
  t.draw = [](Particle*, ParticleType*, SceneNode*) { ++calls; };
  Live(0, 0.0f);
  EXPECT_EQ(DrawView(0).size(), 0u);
  EXPECT_EQ(calls, 1);
}

}  // namespace
