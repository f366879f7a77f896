// The voices under a car (surface loops, layers, skids, rain), the impacts and the
// opponents' engines.
#include <cstdio>
#include <set>

#include "car_sound_test_support.h"
#include "car/car_events.h"
#include "race/race.h"

namespace carsoundtest {
namespace {

constexpr int32_t kUnit = 65536;

// Rounds up so that converting back, speed * 4395368 >> 32, returns the whole mph and not one
// less.
int32_t SpeedFor(int mph) { return static_cast<int32_t>(((static_cast<int64_t>(mph) << 32) + 4395367) / 4395368); }

// The files of the sets the tests drive on, as the surface archive holds them; `skip`
// leaves one out.
std::vector<fixtures::BflEntry> SurfaceFiles(const std::set<int>& surfaces, const std::string& skip = "") {
  std::vector<fixtures::BflEntry> out;
  const char* const roles[4] = {"i", "o", "ski", "sko"};
  for (int s : surfaces) {
    // The counts come from the program's own table and are listed in the order of roles, so the
    // two arrays must stay in step. Surface 6 yields 06_i00.wav to 06_i04.wav, 06_o00.wav to
    // 06_o02.wav, then one ski and one sko file.
    const SurfaceSoundSet& set = gaSurfaceSoundSets[s];
    const int counts[4] = {set.loops[0], set.loops[1], set.skids[0], set.skids[1]};
    for (int role = 0; role < 4; ++role)
      for (int v = 0; v < counts[role]; ++v) {
        char name[32];
        std::snprintf(name, sizeof name, "%.2d_%s%.2d.wav", s, roles[role], v);
        if (name != skip) out.push_back({name, Wav()});
      }
  }
  // These two are added whatever surfaces are chosen; they are the rain samples, whose ids follow
  // the last set.
  out.push_back({"30_i00.wav", Wav()});
  out.push_back({"30_o00.wav", Wav()});
  return out;
}

class CarSoundSurfaceTest : public CarSoundTest {
 protected:
  void SetUp() override {
    CarSoundTest::SetUp();
    Load({0, 1, 6, 13, 24, 25, 29});
  }
  void Load(const std::set<int>& surfaces, const std::string& skip = "") {
    const std::vector<int> classes(surfaces.begin(), surfaces.end());
    CarSound_MarkSurfacesInUse(classes.data(), static_cast<int>(classes.size()));
    MemoryArchive archive(SurfaceFiles(surfaces, skip));
    base_ = Sound_GetSampleCount();
    CarSound_LoadMarkedSurfaceSets(archive.get());
  }
  // All four wheels on `surface`, or in the air for -1.
  void Put(int surface) {
    // A wheel in the air still gets a valid surface number, 0; only the contact flag says that
    // there is no ground.
    for (int w = 0; w < 4; ++w) {
      gWorld.cars[0].wheelSurface[w] = surface < 0 ? 0 : surface;
      gWorld.cars[0].wheelContact[w] = surface >= 0;
    }
  }
  // The update runs before the time moves, so a long step is felt by the next call. That is why
  // the tests write Step(60) and then Step() to end a crossing.
  void Step(int hundredths = 4) {
    CarSound_UpdateCar(0, 0);
    gWorld.raceTime += hundredths;
  }
  // The slots 0-7 that play, as "0 1 4".
  static std::string Playing() {
    std::string s;
    for (int slot = 0; slot < 8; ++slot) {
      const int h = gaCarVoiceRecords[0].voice[slot];
      if (h != -1 && Sound_IsPlaying(h)) s += (s.empty() ? "" : " ") + std::to_string(slot);
    }
    return s;
  }
  int base_ = 0;
};

// Each surface change crosses between the sets by the transition of (old kind, new kind):
// the slots playing right after the change and once the crossing has ended.
TEST_F(CarSoundSurfaceTest, SurfaceChangesFollowTheTransitionTable) {
  // Surfaces by kind: 1 loop only (0, 1), 2 loop and layer (6, 13), 3 the throttle loop
  // with skids (25), 4 loop and skids (24, 29); -1 no ground.
  struct Case {
    bool reduced;
    // A new loop starts in slot 5 and its layer in 7, while the old ones may still sound in 4 and
    // 6; once the crossing ends the new ones are found in 4 and 6. From 0 to 6 this reads "4 5 7",
    // then "4 6". Surface 25 is the exception and starts in slot 4 directly.
    int from, to;
    const char* started;
    const char* finished;
  } const cases[] = {
      {false, -1, 0, "5", "4"},
      {false, -1, 6, "5 7", "4 6"},
      {false, -1, 25, "0 1 2 3 4", "0 1 2 3 4"},
      {false, -1, 24, "0 1 2 3 5", "0 1 2 3 4"},
      {false, 0, -1, "", ""},
      {false, 0, 1, "4 5", "4"},
      {false, 0, 6, "4 5 7", "4 6"},
      {false, 0, 25, "0 1 2 3 4", "0 1 2 3 4"},
      {false, 0, 24, "0 1 2 3 5", "0 1 2 3 4"},
      {false, 6, -1, "", ""},
      {false, 6, 0, "4 5 6", "4"},
      {false, 6, 13, "4 5 6 7", "4 6"},
      {false, 6, 25, "0 1 2 3 4", "0 1 2 3 4"},
      {false, 6, 24, "0 1 2 3 5", "0 1 2 3 4"},
      {false, 25, -1, "", ""},
      {false, 25, 0, "5", "4"},
      {false, 25, 6, "5 7", "4 6"},
      {false, 25, 24, "0 1 2 3 5", "0 1 2 3 4"},
      {false, 24, -1, "", ""},
      {false, 24, 0, "4 5", "4"},
      {false, 24, 6, "5 7", "4 6"},
      {false, 24, 25, "0 1 2 3 4", "0 1 2 3 4"},
      {false, 24, 29, "0 1 2 3 5", "0 1 2 3 4"},
      // The reduced mix: one skid voice, and the old loop stops at once.
      {true, -1, 25, "0 4", "0 4"},
      {true, 0, 1, "5", "4"},
      {true, 0, 6, "5 7", "4 6"},
      {true, 6, 13, "5 7", "4 6"},
      {true, 24, 0, "5", "4"},
      {true, 24, 29, "0 5", "0 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + (c.reduced ? " reduced" : ""));
    SetReduced(c.reduced);
    // Forgets the surface of the row before, so each row enters c.from from no ground.
    CarSound_ResetCarVoices();
    Put(c.from);
    Step();
    Step(60);  // the first crossing ends
    Step();
    Put(c.to);
    Step();
    EXPECT_EQ(Playing(), c.started);
    Step(60);
    Step();
    EXPECT_EQ(Playing(), c.finished);
  }
}

TEST_F(CarSoundSurfaceTest, MajorityOfWheelsOrTheLatestChangeChoosesTheSurface) {
  struct Case {
    const char* name;
    // The second set of wheels supplies the change that settles a tie: 2 2 2 2 turning into 2 2 6
    // 6 gives 6, and 0 1 2 3 turning into 0 1 2 4 gives 4. Two wheels in the air do not win
    // against two on the ground.
    int first[4], then[4];
    int chosen;
  } const cases[] = {
      {"three against one", {2, 2, 2, 6}, {2, 2, 2, 6}, 2},
      {"two and two: the wheel that changed last", {2, 2, 2, 2}, {2, 2, 6, 6}, 6},
      {"two in the air, two on gravel", {-1, -1, 6, 6}, {-1, -1, 6, 6}, 6},
      {"all in the air", {-1, -1, -1, -1}, {-1, -1, -1, -1}, -1},
      {"all different: the last change", {0, 1, 2, 3}, {0, 1, 2, 4}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CarSound_ResetCarVoices();
    for (const int* wheels : {c.first, c.then}) {
      for (int w = 0; w < 4; ++w) {
        gWorld.cars[0].wheelSurface[w] = wheels[w] < 0 ? 0 : wheels[w];
        gWorld.cars[0].wheelContact[w] = wheels[w] >= 0;
      }
      Step(10);
    }
    EXPECT_EQ(gaCarVoiceRecords[0].surface, c.chosen);
  }
}

TEST_F(CarSoundSurfaceTest, LoopLevelMovesAtMost3276AStep) {
  // The crossing is finished at speed 0, where the loop is silent, so the later volumes show bare
  // steps of 3276: up to 9828 in three, then one step back down.
  Put(0);
  Step();
  Step(60);
  Step();
  gWorld.cars[0].speed = SpeedFor(120);  // speed fraction 1.0
  std::vector<int32_t> volumes;
  for (int i = 0; i < 3; ++i) {
    Step();
    volumes.push_back(Voice(gaCarVoiceRecords[0].voice[4]).volume);
  }
  gWorld.cars[0].speed = 0;
  Step();
  volumes.push_back(Voice(gaCarVoiceRecords[0].voice[4]).volume);
  EXPECT_EQ(volumes, (std::vector<int32_t>{3276, 6552, 9828, 6552}));
}

TEST_F(CarSoundSurfaceTest, BrakingOnTheSpecialSurfaceRisesInPitchWithSpeed) {
  struct Case {
    int mph;
    // The pitch is 11025 plus 220.5 for each mph up to 50 and constant above: 20 mph gives 11025 +
    // 4410 = 15435.
    int hz;
  } const cases[] = {{10, 13230}, {20, 15435}, {49, 21830}, {50, 22050}, {80, 22050}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mph);
    CarSound_ResetCarVoices();
    gWorld.cars[0].speed = SpeedFor(c.mph);
    gWorld.cars[0].brake = 63;
    Put(25);
    Step();
    // Surface 25 plays in slot 4 from its first step, so no crossing has to end before the loop is
    // read.
    const VoiceState loop = Voice(gaCarVoiceRecords[0].voice[4]);
    EXPECT_EQ(loop.hz, c.hz);
    EXPECT_EQ(loop.volume, kUnit) << "2.0 capped to 1.0";
  }
}

TEST_F(CarSoundSurfaceTest, RainFollowsTheListeningViewAndTheSpeedInTheCar) {
  gWorld.mode[1] = 3;  // view 1 is in the car
  gWorld.weatherKind[1] = 1;
  gWorld.intensity[1] = kUnit;
  struct Case {
    int mph;
    int32_t volume;
    // Up to 100 mph the volume falls to one half and the pitch rises by 110 for each mph: 50 mph
    // gives 0.75 and 22050 + 5500. From 100 on both stay where they are.
    int hz;
  } const cases[] = {{0, kUnit, 22050}, {50, 49152, 27550}, {100, 32768, 33050}, {150, 32768, 33050}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mph);
    gWorld.cars[0].speed = SpeedFor(c.mph);
    CarSound_UpdateCar(0, 1);  // car 0 heard in view 1: its weather, not that of view 0
    const VoiceState rain = Voice(gaCarVoiceRecords[0].voice[8]);
    EXPECT_EQ(rain.volume, c.volume);
    EXPECT_EQ(rain.hz, c.hz);
  }
  // The rain moves to the other view while the listening view stays the same, so reading the
  // weather of the wrong view would show as a volume above 0.
  gWorld.weatherKind[1] = 0;
  gWorld.weatherKind[0] = 1;
  gWorld.intensity[0] = kUnit;
  CarSound_UpdateCar(0, 1);
  EXPECT_EQ(Voice(gaCarVoiceRecords[0].voice[8]).volume, 0) << "view 0's rain is not heard in view 1";
}

TEST_F(CarSoundSurfaceTest, AMissingFileMovesNoLaterSet) {
  // Removes the sets that SetUp loaded, so the ids start at base_ again before the two sets of
  // this test are loaded.
  Sound_UnloadSamplesFrom(base_);
  Load({2, 6}, "02_i01.wav");
  // Surface 2: 3 + 3 loops; surface 6: 5 + 3 loops, 1 + 1 skids; then the two rain samples.
  EXPECT_EQ(gaSurfaceSoundSets[2].first[0], base_);
  EXPECT_EQ(gaSurfaceSoundSets[2].first[1], base_ + 3);
  EXPECT_EQ(gaSurfaceSoundSets[6].first[0], base_ + 6);
  // The loops of surface 6 take 5 + 3 ids from base_ + 6, so its two skids get 14 and 15. The
  // missing 02_i01.wav still uses up its id, base_ + 1.
  EXPECT_EQ(gaSurfaceSoundSets[6].first[3], base_ + 15);
  EXPECT_EQ(gaRainSamples[0], base_ + 16);
  EXPECT_EQ(gaRainSamples[1], base_ + 17);
  EXPECT_EQ(Sound_GetSampleCount(), base_ + 18);
  for (int id = base_; id < base_ + 18; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Sound_GetSampleBuffer(id) == nullptr, id == base_ + 1) << "only the missing file's id is empty";
  }
}

TEST_F(CarSoundSurfaceTest, AStageResetStopsTheVoices) {
  Put(24);
  Step();
  // The handles are copied first, so the voices from before the reset can still be asked about,
  // whatever the records hold afterwards.
  std::vector<int> handles;
  for (int h : gaCarVoiceRecords[0].voice)
    if (h != -1 && Sound_IsPlaying(h)) handles.push_back(h);
  // Surface 24 starts four skids and one loop at once: slots 0 1 2 3 5 in the transition table.
  ASSERT_GE(handles.size(), 5u);
  CarSound_ResetCarVoices();
  for (int h : handles) EXPECT_FALSE(Sound_IsPlaying(h));
  EXPECT_EQ(gaCarVoiceRecords[0].surface, -1);
  EXPECT_EQ(gaCarVoiceRecords[0].transition, kNoTransition);
}

TEST_F(CarSoundSurfaceTest, MutedCarVoicesKeepPlayingAtZero) {
  gWorld.cars[0].speed = SpeedFor(60);
  Put(24);
  // Twenty steps take 80 hundredths, more than the 60 the other tests wait for a crossing, so the
  // mute meets loops and skids in their final slots.
  for (int i = 0; i < 20; ++i) Step();
  CarSound_MuteCarVoices();
  int playing = 0;
  for (int h : gaCarVoiceRecords[0].voice)
    if (h != -1 && Sound_IsPlaying(h)) {
      ++playing;
      EXPECT_EQ(Sound_GetVolume(h), 0);
    }
  // Guards against a pass with nothing playing, when the loop above would check no volume.
  EXPECT_GT(playing, 0);
}

TEST_F(CarSoundSurfaceTest, VariantsRotateToADifferentSampleAndSingleSetsNever) {
  struct Case {
    int surface;
    bool rotates;  // outside: surface 6 has three loops, surface 0 one
  } const cases[] = {{6, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.surface);
    CarSound_ResetCarVoices();
    Put(c.surface);
    Step();
    Step(60);
    Step();  // the crossing has ended
    int changes = 0;
    for (int i = 0; i < 40; ++i) {
      // A new handle in slot 4 marks a rotation, so handle and sample are noted before each step.
      // The crossing has to be over by then, because it changes the voice in this slot too.
      const int handle = gaCarVoiceRecords[0].voice[4], sample = gaCarVoiceRecords[0].sample[4];
      Step();
      if (gaCarVoiceRecords[0].voice[4] == handle) continue;
      ++changes;
      EXPECT_NE(gaCarVoiceRecords[0].sample[4], sample);
    }
    EXPECT_EQ(changes > 0, c.rotates);
  }
}

// ---- Impacts ----

class CarSoundImpactTest : public CarSoundTest {
 protected:
  void SetUp() override {
    CarSoundTest::SetUp();
    std::vector<fixtures::BflEntry> files;
    // The order fixes the numbers the tests use: from collisionFirst the swipes are 0 to 3 and the
    // collisions 4 to 9; from rollFirst the rolls are 0 to 3 and the landings 4 to 6.
    for (const char* name : {"swipe1", "swipe2", "swipe3", "swipe4", "collis1", "collis2", "collis3", "collis4",
                             "collis5", "collis6", "roll1", "roll2", "roll3", "roll4", "land1", "land2", "land3",
                             "hlight1", "hlight2", "screen1", "mirror"})
      files.push_back({std::string(name) + ".wav", Wav()});
    const fixtures::Bytes bytes = fixtures::BuildBfl(files);
    // The archive gets its own buffer from Util_Alloc, because the local bytes vanish at the end
    // of SetUp and TearDown releases the data with Util_Free.
    auto* data = static_cast<uint8_t*>(Util_Alloc(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), data);
    *Race_GetCommonArchive() = Archive{data, static_cast<int32_t>(bytes.size()), 1};
    CarSound_LoadImpactBanks();
  }
  void TearDown() override {
    Util_Free(Race_GetCommonArchive()->data);
    *Race_GetCommonArchive() = Archive{};
    CarSoundTest::TearDown();
  }
  static int SampleIn(int slot) {
    const int h = gsCarSoundImpacts.slot[slot].voice;
    return h == -1 ? -1 : Voice(h, gsCarSoundImpacts.collisionFirst).sample;
  }
};

TEST_F(CarSoundImpactTest, StrengthPicksTheCollisionSample) {
  struct Case {
    // 3277 is just above 5 percent and plays, 3211 is just below and does not. 0.35 (22937) still
    // gives the last swipe and 0.45 (29491) the first collision. From 2.0 up to the largest value
    // the last sample serves, and a negative strength plays nothing.
    int32_t strength;
    int sample;  // 0-3 SWIPE1-4, 4-9 COLLIS1-6; -1 none
  } const cases[] = {{3211, -1}, {3277, 0}, {22937, 3}, {29491, 4}, {2 * kUnit, 9}, {0x7FFFFFFF, 9}, {-kUnit, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strength);
    CarSound_StopImpacts();
    CarSound_PlayCollision(0, c.strength, 0);
    EXPECT_EQ(SampleIn(0), c.sample);
  }
}

TEST_F(CarSoundImpactTest, ImpactLevelRisesOnlyWithAStrongerHit) {
  CarSound_PlayCollision(0, kUnit / 2, 0);
  EXPECT_EQ(gWorld.impactLevel[0], 4);
  // A hit of 0.1 after one of 0.5 must leave the level at 4 rather than lower it.
  CarSound_PlayCollision(0, kUnit / 10, 0);
  EXPECT_EQ(gWorld.impactLevel[0], 4);
  CarSound_PlayRollOrLand(0, 0x7FFFFFFF, 1, 0);
  EXPECT_EQ(gWorld.impactLevel[0], 8);
}

TEST_F(CarSoundImpactTest, TheFifthImpactStealsTheOldestSlot) {
  int handles[4];
  for (int i = 0; i < 4; ++i) {
    // Distinct start times, 100 to 109, make slot 0 the single oldest.
    gWorld.clock = 100 + static_cast<uint32_t>(i) * 3;
    CarSound_PlayCollision(0, kUnit, 0);
    handles[i] = gsCarSoundImpacts.slot[i].voice;
    ASSERT_NE(handles[i], -1);
  }
  gWorld.clock = 200;
  CarSound_PlayGlassBreak(0, 2, 0);
  EXPECT_FALSE(Sound_IsPlaying(handles[0])) << "the oldest is stopped";
  EXPECT_EQ(SampleIn(0), gsCarSoundImpacts.glassFirst + 2 - gsCarSoundImpacts.collisionFirst);
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(Sound_IsPlaying(handles[i]));
}

TEST_F(CarSoundImpactTest, EverySlotFollowsItsCameraAndStops) {
  // One hit per car fills the four slots in order, so slot i belongs to car i.
  for (int car = 0; car < 4; ++car) {
    gWorld.cars[car].position = FxVector{};
    CarSound_PlayCollision(car, kUnit, 0);
  }
  gWorld.carCount = 4;
  gWorld.cars[3].position = FxVector{100 * kUnit, 0, 0};  // the fourth car drives out of hearing
  CarSound_UpdateImpacts();
  EXPECT_EQ(Sound_GetVolume(gsCarSoundImpacts.slot[3].voice), 0);
  EXPECT_EQ(Sound_GetVolume(gsCarSoundImpacts.slot[0].voice), kUnit);
  int handles[4];
  // Stopping sets the slots to -1, so the handles are kept here to ask whether each voice really
  // ended.
  for (int i = 0; i < 4; ++i) handles[i] = gsCarSoundImpacts.slot[i].voice;
  CarSound_StopImpacts();
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(Sound_IsPlaying(handles[i]));
    EXPECT_EQ(gsCarSoundImpacts.slot[i].voice, -1);
  }
}

TEST_F(CarSoundImpactTest, CarEventsBecomeImpactSounds) {
  CarEvent events[3]{};
  events[0].kind = CarEventKind::kImpact, events[0].slot = 0, events[0].strength = kUnit;
  events[1].kind = CarEventKind::kLanding, events[1].slot = 0, events[1].strength = kUnit / 2;
  events[2].kind = CarEventKind::kGlass, events[2].slot = 0, events[2].sound = 2;
  CarSound_TakeCarEvents(events, 3);
  EXPECT_EQ(SampleIn(0), 9);
  // Counted from rollFirst, the landings are 4 to 6. The test accepts any of the three, but not a
  // roll.
  const int land = SampleIn(1) - (gsCarSoundImpacts.rollFirst - gsCarSoundImpacts.collisionFirst);
  EXPECT_GE(land, 4);
  EXPECT_LE(land, 6);
  EXPECT_EQ(SampleIn(2), gsCarSoundImpacts.glassFirst + 2 - gsCarSoundImpacts.collisionFirst);
}

// ---- Opponents ----

class CarSoundOpponentTest : public CarSoundTest {
 protected:
  void SetUp() override {
    CarSoundTest::SetUp();
    std::vector<fixtures::BflEntry> entries;
    for (int i = 0; i < kEngineSetSamples; ++i) entries.push_back({"o" + std::to_string(100 + i) + ".wav", Wav()});
    bank_ = std::make_unique<MemoryArchive>(entries);
    gsCarSoundEngines.car[0].firstSample = Sound_GetSampleCount();
    for (int i = 0; i < kEngineSetSamples; ++i)
      Sound_LoadSample(("o" + std::to_string(100 + i) + ".wav").c_str(), 0, bank_->get());
    gsCarSoundEngines.carCount = 1;
    CarSound_InitEngineState();
    gWorld.carCount = 4;
  }
  // Car c at `distance` units along x with the engine speed e above idle.
  static void Place(int car, int distance, int e) {
    gWorld.cars[car].position = FxVector{distance * kUnit, 0, 0};
    gWorld.cars[car].engineShare = static_cast<int32_t>((static_cast<int64_t>(e) * 65536 + 6499) / 6500);
  }
  static int Hz(int v) { return Voice(gsCarSoundEngines.opponent[v]).hz; }
  // Opponents are looked up at e itself, without the 2000 that the car's own curves add, so 4000
  // is entry 36 of the on-throttle curve.
  static int Pitch(int e) { return CarSound_CurvePitch(e, CarSound_GetCurve(kCurveOnThrottle)); }
  std::unique_ptr<MemoryArchive> bank_;
};

TEST_F(CarSoundOpponentTest, TheTwoNearestCarsAreFollowed) {
  Place(1, 10, 3000);
  Place(2, 5, 4000);
  Place(3, 20, 5000);
  // Voice 0 takes the nearest car and voice 1 the second nearest: first cars 2 and 1 at 5 and 10
  // units, later cars 3 and 2 at 1 and 5. The third car goes unheard.
  const int cars[3] = {1, 2, 3};
  CarSound_FollowOpponents(cars, 3, 1);
  EXPECT_EQ(Hz(0), Pitch(4000));
  EXPECT_EQ(Hz(1), Pitch(3000));
  // The second car closes in: the voices swap cars without restarting.
  const int first = gsCarSoundEngines.opponent[0];
  Place(3, 1, 5000);
  CarSound_FollowOpponents(cars, 3, 1);
  EXPECT_EQ(gsCarSoundEngines.opponent[0], first);
  EXPECT_EQ(Hz(0), Pitch(5000));
  EXPECT_EQ(Hz(1), Pitch(4000));
}

TEST_F(CarSoundOpponentTest, OneCarServesOnlyTheFirstVoiceAndIdlingIsSilent) {
  Place(1, 2, 1000);
  const int one[1] = {1};
  CarSound_FollowOpponents(one, 1, 1);
  EXPECT_EQ(gsCarSoundEngines.opponent[1], -1);
  const VoiceState v = Voice(gsCarSoundEngines.opponent[0]);
  EXPECT_NE(v.sample, -1) << "keeps playing";
  EXPECT_EQ(v.volume, 0) << "below 2200 the on-throttle curve does not cover it";
  // Gain enters twice: at 51 units a quarter of the level at the camera.
  Place(1, 2, 3000);
  CarSound_FollowOpponents(one, 1, 1);
  EXPECT_EQ(Voice(gsCarSoundEngines.opponent[0]).volume, kUnit);
  Place(1, 51, 3000);
  CarSound_FollowOpponents(one, 1, 1);
  EXPECT_NEAR(Voice(gsCarSoundEngines.opponent[0]).volume, kUnit / 4, 8);
  CarSound_SilenceEngines();
  // Unlike the car's own voices, which stay at volume 0, an opponent's voice is given up here and
  // its handle becomes -1.
  EXPECT_EQ(gsCarSoundEngines.opponent[0], -1);
}

}  // namespace
}  // namespace carsoundtest
