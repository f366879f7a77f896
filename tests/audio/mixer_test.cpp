// The mixer's buffers, gains and block summing, driven block by block without a device
// callback running (the device, when a test needs one, stays paused).
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audio/audio.h"
#include "audio/mixer.h"
#include "support/support.h"

namespace {

// Fills sample memory with known values, mixes blocks directly through Mix and compares the
// interleaved stereo floats with results worked out by hand. The mixer stays paused throughout a
// test, so that a device callback does not consume frames the test counts on. Buffers listed in
// buffers_ are released in TearDown, before the mixer shuts down; a test that releases a buffer
// itself must keep it out of that list.
class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override { Mixer_SetPaused(1); }
  void TearDown() override {
    for (MixerBuffer* b : buffers_) Mixer_ReleaseBuffer(b);
    Mixer_Shutdown();
    Mixer_SetPaused(0);
  }
  // A 16-bit buffer at the device rate whose frame i holds the values of `frames[i]`.
  MixerBuffer* Buffer16(int channels, const std::vector<int16_t>& samples, int rate = 0) {
    const uint32_t size = static_cast<uint32_t>(samples.size() * 2);
    // A rate of 0 picks the device's rate, at which one source frame yields one output frame and
    // expected values need no interpolation.
    MixerBuffer* b = Mixer_CreateBuffer(rate ? rate : Mixer_GetDeviceRate(), 16, channels, size);
    std::memcpy(b->sample->data, samples.data(), size);
    buffers_.push_back(b);
    return b;
  }
  MixerBuffer* Buffer8(const std::vector<uint8_t>& bytes) {
    MixerBuffer* b = Mixer_CreateBuffer(Mixer_GetDeviceRate(), 8, 1, static_cast<uint32_t>(bytes.size()));
    std::memcpy(b->sample->data, bytes.data(), bytes.size());
    buffers_.push_back(b);
    return b;
  }
  std::vector<float> Mix(int frames) {
    const float* p = Mixer_MixBlock(frames);
    // Returns a copy of the block, two floats per frame: frame k has its left sample at 2 * k and
    // its right one at 2 * k + 1. A later Mix does not change a result already taken.
    return std::vector<float>(p, p + 2 * frames);
  }
  std::vector<MixerBuffer*> buffers_;
};

std::vector<int16_t> Ramp(int frames) {
  std::vector<int16_t> s(static_cast<size_t>(frames));
  // Starts at 100 and not at 0, so that the first frame can be told from silence. The values fit
  // 16 bits up to 327 frames.
  for (int i = 0; i < frames; ++i) s[static_cast<size_t>(i)] = static_cast<int16_t>(100 * (i + 1));
  return s;
}

TEST_F(MixerTest, OneShotPlaysEveryFrameThenStopsAndRewinds) {
  MixerBuffer* b = Buffer16(1, Ramp(100));
  Mixer_PlayBuffer(b, 0);
  // 20 frames more than the buffer holds, to see both the end of the sound and the silence after
  // it in one block.
  const auto out = Mix(120);
  for (int k = 0; k < 100; ++k) {
    ASSERT_FLOAT_EQ(out[2 * k], 100.0f * (k + 1) / 32768.0f) << k;
    ASSERT_FLOAT_EQ(out[2 * k + 1], out[2 * k]) << "mono feeds both sides";
  }
  for (int k = 100; k < 120; ++k) ASSERT_EQ(out[2 * k], 0.0f) << k;
  EXPECT_FALSE(Mixer_IsBufferPlaying(b));
  EXPECT_EQ(b->position, 0.0);
}

// At half speed the frame after the last is reached half-way: a looping buffer leans
// toward frame 0, a one-shot holds its last frame.
TEST_F(MixerTest, HalfSpeedInterpolationAtTheEnd) {
  // The one-shot goes first because it stops by itself; a looping buffer keeps playing and would
  // add to the second pass.
  for (int loop : {0, 1}) {
    SCOPED_TRACE(loop ? "looping" : "one-shot");
    MixerBuffer* b = Buffer16(1, Ramp(100));
    Mixer_SetBufferFrequency(b, static_cast<uint32_t>(Mixer_GetDeviceRate() / 2));
    // Positions are set in bytes: 198 is frame 99, the last one, with the value 10000.
    Mixer_SetBufferPosition(b, 2 * 99);
    Mixer_PlayBuffer(b, loop);
    const auto out = Mix(4);
    const float last = 10000.0f / 32768.0f, first = 100.0f / 32768.0f;
    EXPECT_FLOAT_EQ(out[0], last);
    // The second output frame reads position 99.5. Looping, it blends 10000 with frame 0's 100 to
    // 5050; a one-shot has no next frame and stays at 10000.
    EXPECT_FLOAT_EQ(out[2], loop ? (last + first) / 2 : last);
    if (loop) {
      EXPECT_FLOAT_EQ(out[4], first);
      // Four steps of half a frame from 99 read 99, 99.5, 0 and 0.5 and leave the position at 1.
      EXPECT_DOUBLE_EQ(b->position, 1.0);
      EXPECT_TRUE(Mixer_IsBufferPlaying(b));
    } else {
      EXPECT_EQ(out[4], 0.0f);
      EXPECT_FALSE(Mixer_IsBufferPlaying(b));
    }
  }
}

TEST_F(MixerTest, EightBitValuesAndClamping) {
  // Bytes are unsigned around 128 and scaled by 1/128: 0 becomes -1, while 255 reaches only
  // 127/128.
  Mixer_PlayBuffer(Buffer8({128, 0, 255}), 0);
  auto out = Mix(3);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[2], -1.0f);
  EXPECT_EQ(out[4], 127.0f / 128.0f);

  Mixer_PlayBuffer(Buffer16(2, {32767, -32768, 32767, -32768}), 0);
  // Two buffers at full scale add up to nearly 2 on the left and -2 on the right, and the sum is
  // held at 1 and -1.
  Mixer_PlayBuffer(Buffer16(2, {32767, -32768, 32767, -32768}), 0);
  out = Mix(2);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], -1.0f);
}

TEST_F(MixerTest, VolumeAndPanGains) {
  // Volume and pan are in hundredths of a decibel, with a gain of 10^(value / 2000): -2000 gives
  // 0.1 and -631 gives 0.483615. A positive pan lowers the left side, a negative one the right,
  // and volume and pan multiply. Volumes above 0 count as 0.
  const struct {
    int32_t volume, pan;
    float left, right;
  } cases[] = {
      {0, 0, 1.0f, 1.0f},          {-10000, 0, 0.0f, 0.0f},  {0, -10000, 1.0f, 0.0f}, {-2000, -10000, 0.1f, 0.0f},
      {-2000, 0, 0.1f, 0.1f},      {0, 2000, 0.1f, 1.0f},    {0, -2000, 1.0f, 0.1f},  {0, 10000, 0.0f, 1.0f},
      {500, 0, 1.0f, 1.0f},        {-20000, 0, 0.0f, 0.0f},  {-631, 0, 0.483615f, 0.483615f},
  };
  // One frame at half of full scale, so each output sample is half its side's gain.
  MixerBuffer* b = Buffer16(1, {16384});
  for (const auto& c : cases) {
    SCOPED_TRACE("volume " + std::to_string(c.volume) + " pan " + std::to_string(c.pan));
    Mixer_SetBufferVolume(b, c.volume);
    Mixer_SetBufferPan(b, c.pan);
    EXPECT_NEAR(b->leftGain, c.left, 1e-5);
    EXPECT_NEAR(b->rightGain, c.right, 1e-5);
    if (c.left == 0.0f) {
      // At -10000 the formula alone would give 0.00001, which is the size of the tolerance above,
      // so zero needs an exact check.
      EXPECT_EQ(b->leftGain, 0.0f) << "silence is exact";
    }
    // Each case must read the buffer's only frame from the start.
    b->position = 0.0;
    Mixer_PlayBuffer(b, 0);
    const auto out = Mix(1);
    EXPECT_FLOAT_EQ(out[0], 0.5f * b->leftGain);
    EXPECT_FLOAT_EQ(out[1], 0.5f * b->rightGain);
  }
  // The comma expression sets the volume first and then reads what was stored, which shows that
  // the field itself is limited to -10000 to 0.
  EXPECT_EQ((Mixer_SetBufferVolume(b, 500), b->volume), 0);
  EXPECT_EQ((Mixer_SetBufferVolume(b, -20000), b->volume), -10000);
  // A duplicate starts from its source's volume and pan.
  Mixer_SetBufferVolume(b, -2000);
  Mixer_SetBufferPan(b, 2000);
  MixerBuffer* d = Mixer_DuplicateBuffer(b);
  buffers_.push_back(d);
  // Volume and pan each lower the left side by a factor of 10, which gives 0.01; the right side
  // has the volume's 0.1 alone.
  EXPECT_NEAR(d->leftGain, 0.01f, 1e-6);
  EXPECT_NEAR(d->rightGain, 0.1f, 1e-6);
}

TEST_F(MixerTest, PositionsInBytes) {
  MixerBuffer* b = Buffer16(2, std::vector<int16_t>(64, 0));
  b->position = 10.7;
  // A stereo 16-bit frame takes 4 bytes. Position 10.7 counts as frame 10, byte 40, and byte 43
  // below is rounded down to the start of the same frame.
  EXPECT_EQ(Mixer_GetBufferPosition(b), 40u);
  Mixer_SetBufferPosition(b, 43);
  EXPECT_EQ(b->position, 10.0);
}

TEST_F(MixerTest, LockSplitsLikeARing) {
  MixerBuffer* b = Buffer8(std::vector<uint8_t>(100, 128));
  // A secondAt of -1 stands for no second part. Offset 250 wraps to 50 in 100 bytes, so 80 bytes
  // split into 50 up to the end and 30 from the start. A request for 500 is cut to the buffer's
  // 100, and one that stops exactly at the end stays in one piece.
  const struct {
    uint32_t offset, bytes, firstAt, firstLength;
    int secondAt;
    uint32_t secondLength;
  } cases[] = {
      {250, 80, 50, 50, 0, 30},
      {250, 500, 50, 50, 0, 50},
      {20, 80, 20, 80, -1, 0},
      {0, 100, 0, 100, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.bytes));
    uint8_t *first = nullptr, *second = nullptr;
    uint32_t firstLength = 0, secondLength = 0;
    ASSERT_TRUE(Mixer_LockBuffer(b, c.offset, c.bytes, &first, &firstLength, &second, &secondLength));
    EXPECT_EQ(first - b->sample->data, c.firstAt);
    EXPECT_EQ(firstLength, c.firstLength);
    if (c.secondAt < 0) {
      EXPECT_EQ(second, nullptr);
    } else {
      EXPECT_EQ(second - b->sample->data, c.secondAt);
    }
    EXPECT_EQ(secondLength, c.secondLength);
    Mixer_UnlockBuffer(b);
  }
}

TEST_F(MixerTest, DuplicatesShareDataUntilTheLastRelease) {
  // Kept out of buffers_, since the test drops both references itself and TearDown would release
  // them again.
  MixerBuffer* source = Mixer_CreateBuffer(22050, 16, 1, 4);
  MixerBuffer* dup = Mixer_DuplicateBuffer(source);
  ASSERT_EQ(source->sample, dup->sample);
  EXPECT_EQ(source->sample->refCount, 2);
  EXPECT_FALSE(Mixer_IsBufferPlaying(dup));
  Mixer_ReleaseBuffer(dup);
  EXPECT_EQ(source->sample->refCount, 1);
  source->sample->data[3] = 7;  // still owned (the sanitizer would catch a freed block)
  Mixer_ReleaseBuffer(source);
}

TEST_F(MixerTest, RefusesBadFormats) {
  EXPECT_EQ(Mixer_CreateBuffer(22050, 16, 1, 0), nullptr);
  EXPECT_EQ(Mixer_CreateBuffer(22050, 24, 1, 4), nullptr);
  EXPECT_EQ(Mixer_CreateBuffer(22050, 16, 3, 4), nullptr);
  EXPECT_EQ(Mixer_CreateStream(44100, 3), nullptr);
  EXPECT_EQ(Mixer_CreateStream(0, 1), nullptr);
  // Silence of fresh buffers: 0 for 16-bit data, 128 for 8-bit.
  MixerBuffer* eight = Mixer_CreateBuffer(22050, 8, 2, 3);
  buffers_.push_back(eight);
  EXPECT_EQ(eight->sample->data[2], 128);
  // A stereo 16-bit buffer of 3 bytes holds no whole frame: stopped when found playing.
  MixerBuffer* tiny = Mixer_CreateBuffer(22050, 16, 2, 3);
  buffers_.push_back(tiny);
  // Played as a loop, so reaching the end of the data cannot be what stops it.
  Mixer_PlayBuffer(tiny, 1);
  Mix(4);
  EXPECT_FALSE(Mixer_IsBufferPlaying(tiny));
}

TEST_F(MixerTest, CallbackProducesWholeFrames) {
  testsupport::ScopedEnv driver("SDL_AUDIO_DRIVER", "dummy");
  ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
  // Input and output have the same format, so the bytes available equal the bytes the callback put
  // in.
  const SDL_AudioSpec spec{SDL_AUDIO_F32, 2, 44100};
  SDL_AudioStream* sink = SDL_CreateAudioStream(&spec, &spec);
  ASSERT_NE(sink, nullptr);
  Mixer_Callback(nullptr, sink, 7, 7);
  EXPECT_EQ(SDL_GetAudioStreamAvailable(sink), 0);
  // A frame is two floats, 8 bytes. The 5 bytes left over are dropped, just as the 7 requested
  // above give no frame at all.
  Mixer_Callback(nullptr, sink, 4410 * 8 + 5, 4410 * 8 + 5);
  EXPECT_EQ(SDL_GetAudioStreamAvailable(sink), 4410 * 8);
  SDL_DestroyAudioStream(sink);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Streams add what they hold after the buffers, at gain 1.
TEST_F(MixerTest, StreamsAddWhatTheyHold) {
  testsupport::ScopedEnv driver("SDL_AUDIO_DRIVER", "dummy");
  ASSERT_TRUE(Mixer_Init(44100));
  AudioStream* s = Mixer_CreateStream(Mixer_GetDeviceRate(), 2);
  ASSERT_NE(s, nullptr);
  const float data[6] = {0.25f, -0.25f, 0.5f, -0.5f, 0.75f, -0.75f};
  ASSERT_TRUE(Mixer_QueueStream(s, data, 6));
  // 536870912 floats are 2^31 bytes, one more than a signed 32-bit length can hold. The call has
  // to refuse before it reads, as data has only six values.
  EXPECT_FALSE(Mixer_QueueStream(s, data, 536870912u));
  // Tells SDL that no more input follows, so it does not hold back the last frames for conversion.
  SDL_FlushAudioStream(s->stream);
  auto out = Mix(4);
  EXPECT_EQ(out[0], 0.0f) << "a stream is silent until started";
  Mixer_StartStream(s);
  // Four frames against the stream's three, so the last output frame shows the buffer alone. The
  // stream still begins with 0.25, because the block mixed before its start took nothing from it.
  Mixer_PlayBuffer(Buffer16(1, {3277, 3277, 3277, 3277}), 0);
  out = Mix(4);
  const float buffer = 3277.0f / 32768.0f;
  EXPECT_FLOAT_EQ(out[0], buffer + 0.25f);
  EXPECT_FLOAT_EQ(out[1], buffer - 0.25f);
  EXPECT_FLOAT_EQ(out[4], buffer + 0.75f);
  EXPECT_FLOAT_EQ(out[6], buffer) << "nothing beyond the stream's data";
  Mixer_DestroyStream(s);
}

}  // namespace
