// The race's particle types end to end: each type emitted under a fixed seed, stepped and
// drawn, the sprites and effect triangles it queues compared with a reviewed trace; the
// budget by effects detail; the random draws each emission takes.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/gameinfo.h"
#include "fixtures/fixtures.h"
#include "fx/fx.h"
#include "host/util.h"
#include "render/queue_test_support.h"
#include "support/support.h"

namespace {

using queuetest::Camera;
using queuetest::CommandCount;
using queuetest::DrawsSince;
using queuetest::MakeTexture;

constexpr int kTypes = 32;

class RaceParticleTest : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Render_InitSpriteBatch();
    GameInfo_SetEffectsDetail(0);
    Particle_InitSystem(kTypes, 400);
    Define(0);
  }
  void TearDown() override {
    GameInfo_SetEffectsDetail(0);
    Particle_Shutdown();
    Render_ClearSpriteBatch();
    DeviceTest::TearDown();
  }
  // The types as a race defines them, with a texture of its own for every one the race
  // would have loaded (no race archive here), named for the trace.
  void Define(int detail) {
    GameInfo_SetEffectsDetail(detail);
    Particle_DefineTypes();
    names_.clear();
    frames_.assign(kTypes, {});
    for (int i = 0; i < kTypes; ++i) {
      ParticleType& t = gaParticleTypes[i];
      if (!(t.flags & kParticleDefined) || i == 31) continue;
      if (t.frames) {
        for (int f = 0; f < t.frameCount; ++f) frames_[i].push_back(Texture("t" + std::to_string(i) + "f" + std::to_string(f)));
        t.frames = frames_[i].data();
      } else {
        t.texture = Texture("t" + std::to_string(i));
      }
    }
  }
  TextureSurface* Texture(const std::string& name) {
    TextureSurface* t = MakeTexture((name + ".tga").c_str(), 0xFF808080u);
    names_[t->texture] = name;
    return t;
  }
  static void Emit(int type, FxVector at, FxVector v, void* user = nullptr) {
    Particle_Emit(type, &at, &v, 0, nullptr, nullptr, 40, user, 1);
  }
  static int Live() {
    int n = 0;
    for (int i = 0; i < gnParticleCount; ++i) n += gaParticles[i].active;
    return n;
  }
  // One frame of view 0: every draw the particles made, sprites and triangles.
  std::string Frame(SceneNode* camera) {
    const size_t from = CommandCount();
    Particle_Draw(camera, 0);
    Render_DrawSprites(camera);
    Render_FlushEffectTriangles(kEffectQueueB);
    std::string out;
    char line[160];
    for (const auto& d : DrawsSince(from)) {
      const auto found = names_.find(d.state->stages[0].texture);
      std::snprintf(line, sizeof line, " draw %s %zu\n", found == names_.end() ? "-" : found->second.c_str(),
                    d.vertices.size());
      out += line;
      for (const auto& v : d.vertices) {
        std::snprintf(line, sizeof line, "  %.4f %.4f %.4f %08x\n", static_cast<double>(v.x), static_cast<double>(v.y),
                      static_cast<double>(v.z), v.diffuse);
        out += line;
      }
    }
    return out;
  }
  std::map<const void*, std::string> names_;
  std::vector<std::vector<TextureSurface*>> frames_;
};

TEST_F(RaceParticleTest, EveryRaceTypeEmittedSteppedAndDrawnMatchesTheTrace) {
  SceneNode camera = Camera();
  gnParticleCursor = 0;  // the random-start frames follow the slots taken
  Util_SetRandomSeed(1);
  Fx_InitCarEffectTables();  // the glass shapes
  Util_SetRandomSeed(20261217);
  GlassPieceUser glass{kFxOne / 2, 1};  // a red piece at half light
  for (int type = 0; type < kTypes; ++type) {
    const int32_t x = (type - 16) * 32768;
    Emit(type, {x, kFxOne, 12 * kFxOne}, {6553, 13107, -3276}, type == 28 ? &glass : nullptr);
  }
  std::string trace;
  char line[80];
  std::snprintf(line, sizeof line, "emitted %d seed %u\n", Live(), Util_GetRandomSeed());
  trace += line;
  for (int step = 1; step <= 24; ++step) {
    Particle_Update(&camera);
    if (step != 1 && step != 2 && step != 5 && step != 12 && step != 24) continue;
    Particle_Interpolate(32768);
    std::snprintf(line, sizeof line, "step %d live %d\n", step, Live());
    trace += line + Frame(&camera);
  }
  const std::string golden = testsupport::SourceDir().string() + "/tests/fx/golden/race_particles_trace.txt";
  fixtures::WriteFile(testsupport::GoldenActualPath(golden).string(), fixtures::FromString(trace));
  EXPECT_EQ(trace, testsupport::ReadText(golden)) << "compare with " << golden << " (scripts/update-goldens.sh)";
}

TEST_F(RaceParticleTest, TheBudgetFollowsTheEffectsDetail) {
  const struct {
    int detail;
    int count;
  } cases[] = {{0, 400}, {1, 100}, {2, 0}};
  SceneNode camera = Camera();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail);
    Particle_KillAll();
    Define(c.detail);
    EXPECT_EQ(gnParticleCount, c.count);
    for (int i = 0; i < 150; ++i) Emit(2, {0, 0, 10 * kFxOne}, {0, 0, 0});
    EXPECT_EQ(Live(), c.count < 150 ? c.count : 150);
    Particle_Update(&camera);
    Particle_Interpolate(kFxOne);
    EXPECT_EQ(Frame(&camera).empty(), c.count == 0);
  }
  // Reduced detail: the newest replace the oldest, never more than 100 live.
  Define(1);
  gnParticleCursor = 0;
  for (int i = 0; i < 100; ++i) Emit(2, {0, 0, 0}, {0, 0, 0});
  Particle_Update(&camera);
  Emit(2, {5 * kFxOne, 0, 0}, {0, 0, 0});
  EXPECT_EQ(Live(), 100);
  // All of one age: the first examined from the cursor, which rests on the last taken.
  EXPECT_EQ(gaParticles[99].position.x, 5 * kFxOne);
}

TEST_F(RaceParticleTest, EachEmissionTakesThreeDrawsFourWithARandomSize) {
  // Hand count: the spreads' three, a fourth for the random sizes (backfire, gravel), and
  // the chip's shape for a paint chip given its car; types 9 and 25 do not exist.
  const struct {
    int type;
    int draws;
  } cases[] = {{0, 3}, {2, 3}, {3, 4}, {4, 3}, {8, 3}, {9, 0}, {14, 3}, {16, 3}, {22, 3},
               {24, 3}, {25, 0}, {26, 3}, {28, 3}, {29, 4}, {30, 4}, {31, 3}, {32, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Util_SetRandomSeed(99);
    for (int i = 0; i < c.draws; ++i) Util_Random();
    const uint32_t expected = Util_GetRandomSeed();
    Util_SetRandomSeed(99);
    Emit(c.type, {0, 0, 0}, {6553, 0, 6553});
    EXPECT_EQ(Util_GetRandomSeed(), expected);
  }
}

TEST_F(RaceParticleTest, GrassSizesAndTheLeafSwirlDirection) {
  // Random sizes whose maximum lies below the minimum: fixed at the minimum.
  const struct {
    int type;
    int32_t size;
    bool turnsWithAngle;
  } cases[] = {{16, 6553, true}, {17, 6553, false}, {18, 6553, true}, {19, 6553, false},
               {20, 6553, true}, {21, 6553, false}, {22, 5242, true}, {23, 5242, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const ParticleType& t = gaParticleTypes[c.type];
    EXPECT_EQ(t.sizeStart, c.size);
    EXPECT_FALSE(t.flags & (kParticleRandomSize | kParticleSizeChange | kParticleFades));
    EXPECT_EQ((t.flags & kParticleFadeKill) != 0, c.turnsWithAngle);
    EXPECT_EQ(t.spin, 11);
  }
  // Drawn at 0.1 and 0.08 of the 1.5 rectangle: 0.15 and 0.12 either side.
  SceneNode camera = Camera();
  for (int type : {18, 22}) {
    Particle_KillAll();
    Emit(type, {0, 10 * kFxOne, 10 * kFxOne}, {0, 0, 0});
    Particle_Interpolate(0);
    const size_t from = CommandCount();
    Particle_Draw(&camera, 0);
    Render_DrawSprites(&camera);
    const auto draws = DrawsSince(from);
    ASSERT_EQ(draws.size(), 1u);
    const auto& v = draws[0].vertices;
    EXPECT_NEAR(v[0].y - 10.0f, type == 18 ? -0.15f : -0.12f, 1e-3f);
  }
}

}  // namespace
