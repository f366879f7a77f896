// The mixer inside the audio subsystem: PCM buffers modelled on old sound buffers, pass-
// through float streams, and the device callback that sums them. Everything runs on the
// main thread except Mixer_Callback, which SDL calls on its audio thread.
#pragma once

#include <cstdint>

struct SDL_AudioStream;

// The PCM bytes of a buffer and its duplicates; freed with the last buffer using them.
struct MixerSampleData {
  uint8_t* data;     // zero-filled (128 for 8-bit) at creation
  uint32_t size;     // bytes
  int32_t rate;      // Hz the buffer was created with
  int32_t bits;      // 8 (unsigned) or 16 (signed little-endian)
  int32_t channels;  // 1 or 2, interleaved left, right
  int32_t refCount;
};

struct MixerBuffer {
  MixerSampleData* sample;
  uint8_t playing;
  uint8_t looping;
  double position;  // frames, fractional
  uint32_t frequency;
  float leftGain;
  float rightGain;
  int32_t volume;  // hundredths of a dB, -10000..0
  int32_t pan;     // hundredths of a dB, -10000 (left only)..10000 (right only)
};

struct AudioStream {
  SDL_AudioStream* stream;  // float input at the producer's rate, float stereo out at the device rate
  uint8_t playing;
};

// Opens the default playback device as 32-bit float stereo at `rate` (<= 0 means 44100);
// true at once while a device is open. Failures are logged and return false.
bool Mixer_Init(int rate);
// Closes the device; buffers, streams and the lock stay.
void Mixer_Shutdown();
int Mixer_GetDeviceRate();

// Streams of interleaved floats, converted by SDL and summed after the buffers at gain 1.
AudioStream* Mixer_CreateStream(int rate, int channels);
bool Mixer_QueueStream(AudioStream* stream, const float* samples, uint32_t count);
void Mixer_StartStream(AudioStream* stream);
void Mixer_DestroyStream(AudioStream* stream);

// Null for size 0, bits other than 8 or 16, channels other than 1 or 2.
MixerBuffer* Mixer_CreateBuffer(int rate, int bits, int channels, uint32_t size);
// A stopped buffer on the same data with the source's frequency, volume and pan.
MixerBuffer* Mixer_DuplicateBuffer(MixerBuffer* buffer);
void Mixer_ReleaseBuffer(MixerBuffer* buffer);
uint32_t Mixer_GetBufferSize(const MixerBuffer* buffer);
void Mixer_GetBufferFormat(const MixerBuffer* buffer, int* rate, int* bits, int* channels);
// Pointers straight into the shared data, split at the end like a ring. No lock is taken:
// the caller writes only where no playing buffer reads.
bool Mixer_LockBuffer(MixerBuffer* buffer, uint32_t offset, uint32_t bytes, uint8_t** first, uint32_t* firstLength,
                      uint8_t** second, uint32_t* secondLength);
void Mixer_UnlockBuffer(MixerBuffer* buffer);
void Mixer_PlayBuffer(MixerBuffer* buffer, int loop);  // from the current position
void Mixer_StopBuffer(MixerBuffer* buffer);            // keeps the position
bool Mixer_IsBufferPlaying(MixerBuffer* buffer);
uint32_t Mixer_GetBufferPosition(MixerBuffer* buffer);  // whole frames, in bytes
void Mixer_SetBufferPosition(MixerBuffer* buffer, uint32_t bytes);
void Mixer_SetBufferVolume(MixerBuffer* buffer, int32_t hundredths);
void Mixer_SetBufferPan(MixerBuffer* buffer, int32_t hundredths);
void Mixer_SetBufferFrequency(MixerBuffer* buffer, uint32_t hz);  // 0 restores the data's rate

// One block of `frames` clamped stereo frames from every playing buffer and stream, in the
// mixer's own block (valid until the next call). The device callback hands it to SDL.
const float* Mixer_MixBlock(int frames);
void Mixer_Callback(void* user, SDL_AudioStream* device, int additionalBytes, int totalBytes);

// Decodes whole MS-ADPCM blocks into interleaved 16-bit PCM. `format` is the "fmt " chunk
// body as stored (little-endian), `formatSize` bytes long. Returns the bytes written
// (even), 0 when refused: channels not 1 or 2, a block under 7 bytes per channel, or an
// input shorter than one block. A partial block at the end is ignored.
uint32_t Mixer_DecodeMsAdpcm(const uint8_t* format, uint32_t formatSize, const uint8_t* input, uint32_t inputLength,
                             int16_t* output, uint32_t capacityBytes);
