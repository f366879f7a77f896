// Inside the sound layer: voice records and the music ring, for the layer's own files,
// its tools and its tests.
#pragma once

#include <cstdint>

#include "audio/mixer.h"

inline constexpr int kSoundVoiceCount = 32;
inline constexpr int kSoundSampleCount = 200;

struct SoundVoice {
  uint16_t slot;
  int32_t handle;
  uint16_t sampleId;
  uint16_t frequency;  // Hz, wraps at 65536, at least 100 once started
  int32_t volume;      // 16.16
  int32_t loopFlag;
  int32_t reserved;
  int32_t loopStart;  // bytes; 0 means the whole sample loops on the main buffer
  MixerBuffer* mainBuffer;
  MixerBuffer* loopBuffer;
  int32_t ownsDuplicate;
  int32_t hasLoopPart;
};

SoundVoice* Sound_GetVoice(int slot);           // null for an empty or out-of-range slot
MixerBuffer* Sound_GetSampleBuffer(int id);     // null for an empty id
int32_t Sound_GetMasterVolume();
// The mixer attenuation for a voice volume under a master volume, both 16.16.
int32_t Sound_VolumeToHundredths(int32_t volume, int32_t master);
// Releases every sample and the device but keeps the count.
void Sound_ReleaseAllSamples();

// ---- Music ring ----
inline constexpr uint32_t kMusicBlockBytes = 65152;  // PCM of one 16384-byte read
inline constexpr uint32_t kMusicReadBytes = 16384;
inline constexpr uint32_t kMusicPadBytes = 2048;
inline constexpr int kMusicBlocks = 8;

void Sound_ResetMusicState();  // Sound_Init's part of the music
int Sound_PrefillMusic();
void Sound_RefillMusic();
int Sound_DecodeMusicBlocks(uint8_t* destination, int count);
MixerBuffer* Sound_GetMusicRing();  // null while closed
int Sound_GetMusicNextBlock();
int Sound_IsMusicReady();
