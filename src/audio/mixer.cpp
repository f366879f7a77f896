// The device, the buffer and stream lists, and the callback that sums them.
#include "audio/mixer.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/audio.h"
#include "host/host.h"

namespace {

// Non-null means the device is open: Mixer_Init, Mixer_Shutdown, Mixer_SetPaused and
// Mixer_CreateStream all decide by this pointer.
SDL_AudioStream* gpMixerDevice = nullptr;
// Set before the device opens. MixBuffers divides by it to get each buffer's step, and new streams
// take it as their output rate.
int gnMixerRate = 44100;
// Kept apart from the device, so a pause requested before opening is still honoured by Mixer_Init.
int gbMixerPaused = 0;
// Created by the first successful Mixer_Init and kept through Mixer_Shutdown. It guards the lists
// and the playback fields of the buffers and streams in them.
SDL_Mutex* gpMixerLock = nullptr;
// The lists and blocks the callback reads live for the whole process and are never
// destroyed: SDL's audio thread may still call back while static destructors run at exit.
struct MixerLists {
  // Holds stopped buffers as well as playing ones, from creation to release; MixBuffers skips the
  // stopped ones.
  std::vector<MixerBuffer*> buffers;
  std::vector<AudioStream*> streams;
  std::vector<float> block;
  // Receives one stream's samples at a time before they are added to the block; it only ever
  // grows.
  std::vector<float> scratch;
};
MixerLists& Lists() {
  static MixerLists* lists = new MixerLists;
  return *lists;
}

// Before the first Mixer_Init only the main thread exists, so no lock is needed then.
class MixerGuard {
 public:
  MixerGuard() {
    if (gpMixerLock) SDL_LockMutex(gpMixerLock);
  }
  ~MixerGuard() {
    if (gpMixerLock) SDL_UnlockMutex(gpMixerLock);
  }
  // A copy would unlock the mutex a second time when destroyed.
  MixerGuard(const MixerGuard&) = delete;
  MixerGuard& operator=(const MixerGuard&) = delete;
};

// Folds volume and pan into two linear factors, so the mixing loop needs no powers. Hundredths of
// a decibel divided by 2000 give the exponent: volume -600 is 10^-0.3, about 0.5.
void ApplyGains(MixerBuffer* b) {
  // The bottom of the range is true silence; the formula alone would still leave 0.00001.
  const float volume = b->volume < -9999 ? 0.0f : std::pow(10.0f, static_cast<float>(b->volume) / 2000.0f);
  float left = 1.0f, right = 1.0f;
  // Pan only attenuates the opposite side. With volume 0, pan 600 keeps the right at 1.0 and
  // lowers the left to about 0.5.
  if (b->pan > 0) left = b->pan == 10000 ? 0.0f : std::pow(10.0f, static_cast<float>(-b->pan) / 2000.0f);
  if (b->pan < 0) right = b->pan == -10000 ? 0.0f : std::pow(10.0f, static_cast<float>(b->pan) / 2000.0f);
  b->leftGain = left * volume;
  b->rightGain = right * volume;
}

uint32_t FrameBytes(const MixerSampleData* s) { return static_cast<uint32_t>(s->bits / 8 * s->channels); }

// Scales a sample to -1.0 up to just under 1.0. The 16-bit value is put together from single
// bytes, so neither alignment nor the host's byte order matters: bytes 0x00, 0x80 make -32768,
// hence -1.0.
template <int Bits>
float SampleAt(const uint8_t* p) {
  if constexpr (Bits == 16) {
    return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)))) / 32768.0f;
  } else {
    return static_cast<float>(static_cast<int>(p[0]) - 128) / 128.0f;
  }
}

// One buffer's contribution, linear interpolation between neighbouring frames.
template <int Bits, int Channels>
void MixBuffer(MixerBuffer* b, float* mix, int frames, double step) {
  const MixerSampleData* s = b->sample;
  constexpr uint32_t kFrame = Bits / 8 * Channels;
  // Division drops an incomplete last frame: 10 bytes of 16-bit stereo count as 2 frames.
  // MixBuffers has already refused data shorter than one frame, so count is at least 1.
  const int64_t count = s->size / kFrame;
  const uint8_t* data = s->data;
  const float lg = b->leftGain, rg = b->rightGain;
  double pos = b->position;
  for (int k = 0; k < frames; ++k) {
    // Tested before each read, which also catches a position that Mixer_SetBufferPosition placed
    // beyond the end.
    if (pos >= static_cast<double>(count)) {
      if (!b->looping) {
        b->playing = 0;
        // A finished one-shot rewinds, so the next Mixer_PlayBuffer starts from the beginning. The
        // rest of the block keeps what other buffers added.
        pos = 0.0;
        break;
      }
      // The remainder handles overshoots longer than the whole buffer: position 13.5 in 4 frames
      // becomes 1.5.
      pos = std::fmod(pos, static_cast<double>(count));
    }
    const int64_t i0 = static_cast<int64_t>(pos);
    int64_t i1 = i0 + 1;
    // The last frame has no right-hand neighbour. A loop blends it into frame 0 so the seam is
    // smooth; a one-shot blends it with itself.
    if (i1 >= count) i1 = b->looping ? 0 : i0;
    // At position 2.25, t is 0.25: three quarters of frame 2 plus one quarter of frame 3.
    const float t = static_cast<float>(pos - static_cast<double>(i0));
    const uint8_t* f0 = data + i0 * kFrame;
    const uint8_t* f1 = data + i1 * kFrame;
    const float l0 = SampleAt<Bits>(f0), l1 = SampleAt<Bits>(f1);
    float r0 = l0, r1 = l1;
    if constexpr (Channels == 2) {
      r0 = SampleAt<Bits>(f0 + Bits / 8);
      r1 = SampleAt<Bits>(f1 + Bits / 8);
    }
    // Adds rather than assigns, because all buffers share the block. The sum may pass 1.0 here and
    // is clamped in Mixer_MixBlock.
    mix[2 * k] += (l0 * (1.0f - t) + l1 * t) * lg;
    mix[2 * k + 1] += (r0 * (1.0f - t) + r1 * t) * rg;
    pos += step;
  }
  b->position = pos;
}

void MixBuffers(float* mix, int frames) {
  for (MixerBuffer* b : Lists().buffers) {
    if (!b->playing) continue;
    const MixerSampleData* s = b->sample;
    const uint32_t frameBytes = FrameBytes(s);
    if (frameBytes == 0 || s->size < frameBytes) {
      b->playing = 0;
      continue;
    }
    // Source frames per output frame: 22050 Hz on a 44100 Hz device gives 0.5, so each source
    // frame spans two output frames.
    const double step = static_cast<double>(b->frequency) / static_cast<double>(gnMixerRate);
    if (s->bits == 16) {
      if (s->channels == 2) MixBuffer<16, 2>(b, mix, frames, step);
      else MixBuffer<16, 1>(b, mix, frames, step);
    } else {
      if (s->channels == 2) MixBuffer<8, 2>(b, mix, frames, step);
      else MixBuffer<8, 1>(b, mix, frames, step);
    }
  }
}

void MixStreams(float* mix, int frames) {
  std::vector<float>& scratch = Lists().scratch;
  for (AudioStream* a : Lists().streams) {
    if (!a->playing) continue;
    // SDL delivers stereo floats at the device rate, 8 bytes a frame. Mixer_MixBlock must have
    // sized scratch beforehand. A short queue returns fewer bytes and a failure a negative number;
    // either way the stream stays playing and is asked again next block.
    const int got = SDL_GetAudioStreamData(a->stream, scratch.data(), frames * 8);
    if (got < 4) continue;
    const int n = got / 4;
    for (int i = 0; i < n; ++i) mix[i] += scratch[static_cast<size_t>(i)];
  }
}

template <typename T>
void RemoveFrom(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

bool Mixer_Init(int rate) {
  if (gpMixerDevice) return true;
  if (!SDL_InitSubSystem(SDL_INIT_AUDIO)) {
    Log_Print("audio: %s", SDL_GetError());
    return false;
  }
  // Must exist before the device is resumed, since the callback may run from then on.
  if (!gpMixerLock) gpMixerLock = SDL_CreateMutex();
  if (!gpMixerLock) {
    // The callback would race the main thread over the lists without it.
    Log_Print("audio: %s", SDL_GetError());
    return false;
  }
  gnMixerRate = rate <= 0 ? 44100 : rate;
  const SDL_AudioSpec spec{SDL_AUDIO_F32, 2, gnMixerRate};
  gpMixerDevice = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, Mixer_Callback, nullptr);
  if (!gpMixerDevice) {
    Log_Print("audio: %s", SDL_GetError());
    return false;
  }
  // SDL opens the device paused, so without this call nothing would be heard.
  if (!gbMixerPaused) SDL_ResumeAudioStreamDevice(gpMixerDevice);
  return true;
}

void Mixer_Shutdown() {
  if (!gpMixerDevice) return;
  // This also closes the device behind the stream. The mixer lock is not taken here: destruction
  // waits for a running callback, which may itself be waiting for that lock.
  SDL_DestroyAudioStream(gpMixerDevice);
  gpMixerDevice = nullptr;
}

int Mixer_GetDeviceRate() { return gnMixerRate; }

void Mixer_SetPaused(int flag) {
  gbMixerPaused = flag != 0;
  if (!gpMixerDevice) return;
  if (gbMixerPaused) SDL_PauseAudioStreamDevice(gpMixerDevice);
  else SDL_ResumeAudioStreamDevice(gpMixerDevice);
}

int Mixer_IsPaused() { return gbMixerPaused; }

AudioStream* Mixer_CreateStream(int rate, int channels) {
  if ((channels != 1 && channels != 2) || rate <= 0) return nullptr;
  // The device is opened first because the output format below needs its final rate.
  if (!gpMixerDevice && !Mixer_Init(44100)) return nullptr;
  const SDL_AudioSpec in{SDL_AUDIO_F32, channels, rate};
  const SDL_AudioSpec out{SDL_AUDIO_F32, 2, gnMixerRate};
  SDL_AudioStream* sdl = SDL_CreateAudioStream(&in, &out);
  if (!sdl) {
    Log_Print("audio: %s", SDL_GetError());
    return nullptr;
  }
  // Starts stopped, so samples can be queued before Mixer_StartStream lets the callback draw on
  // them.
  auto* stream = new AudioStream{sdl, 0};
  MixerGuard guard;
  Lists().streams.push_back(stream);
  return stream;
}

bool Mixer_QueueStream(AudioStream* stream, const float* samples, uint32_t count) {
  // The count is in floats, not frames. Its limit times 4 is 2147483644, which still fits the int
  // that SDL takes.
  if (!stream || (count && !samples) || count > 536870911u) return false;
  MixerGuard guard;
  return SDL_PutAudioStreamData(stream->stream, samples, static_cast<int>(count * 4));
}

void Mixer_StartStream(AudioStream* stream) {
  if (!stream) return;
  MixerGuard guard;
  stream->playing = 1;
}

void Mixer_DestroyStream(AudioStream* stream) {
  if (!stream) return;
  MixerGuard guard;
  // Leaves the list under the lock before being destroyed, so the callback cannot reach a freed
  // stream.
  RemoveFrom(Lists().streams, stream);
  SDL_DestroyAudioStream(stream->stream);
  delete stream;
}

MixerBuffer* Mixer_CreateBuffer(int rate, int bits, int channels, uint32_t size) {
  if (size == 0 || (bits != 8 && bits != 16) || (channels != 1 && channels != 2)) return nullptr;
  auto* sample = new MixerSampleData{new uint8_t[size], size, rate, bits, channels, 1};
  std::memset(sample->data, bits == 8 ? 128 : 0, size);
  // Gains of 1.0 already match volume 0 and pan 0, so ApplyGains is not needed.
  auto* buffer = new MixerBuffer{sample, 0, 0, 0.0, static_cast<uint32_t>(rate), 1.0f, 1.0f, 0, 0};
  MixerGuard guard;
  Lists().buffers.push_back(buffer);
  return buffer;
}

MixerBuffer* Mixer_DuplicateBuffer(MixerBuffer* source) {
  if (!source) return nullptr;
  MixerGuard guard;
  auto* buffer = new MixerBuffer{source->sample, 0, 0, 0.0, source->frequency, 1.0f, 1.0f, source->volume, source->pan};
  ++source->sample->refCount;
  ApplyGains(buffer);
  Lists().buffers.push_back(buffer);
  return buffer;
}

void Mixer_ReleaseBuffer(MixerBuffer* buffer) {
  if (!buffer) return;
  MixerGuard guard;
  RemoveFrom(Lists().buffers, buffer);
  if (--buffer->sample->refCount <= 0) {
    delete[] buffer->sample->data;
    delete buffer->sample;
  }
  delete buffer;
}

uint32_t Mixer_GetBufferSize(const MixerBuffer* buffer) { return buffer ? buffer->sample->size : 0; }

void Mixer_GetBufferFormat(const MixerBuffer* buffer, int* rate, int* bits, int* channels) {
  if (!buffer) return;
  if (rate) *rate = buffer->sample->rate;
  if (bits) *bits = buffer->sample->bits;
  if (channels) *channels = buffer->sample->channels;
}

bool Mixer_LockBuffer(MixerBuffer* buffer, uint32_t offset, uint32_t bytes, uint8_t** first, uint32_t* firstLength,
                      uint8_t** second, uint32_t* secondLength) {
  if (!buffer) return false;
  const uint32_t size = buffer->sample->size;
  // Creation refuses size 0, so the remainder is defined. With size 1000, offset 900 and 300
  // bytes, the first part is 100 bytes at 900 and the second 200 bytes at the start.
  const uint32_t start = offset % size;
  const uint32_t length = std::min(bytes, size);
  const uint32_t head = std::min(length, size - start);
  if (first) *first = buffer->sample->data + start;
  if (firstLength) *firstLength = head;
  if (second) *second = head < length ? buffer->sample->data : nullptr;
  if (secondLength) *secondLength = length - head;
  return true;
}

void Mixer_UnlockBuffer(MixerBuffer*) {}

void Mixer_PlayBuffer(MixerBuffer* buffer, int loop) {
  if (!buffer) return;
  MixerGuard guard;
  // On a buffer already playing this changes only the looping; the position is untouched.
  buffer->looping = loop != 0;
  buffer->playing = 1;
}

void Mixer_StopBuffer(MixerBuffer* buffer) {
  if (!buffer) return;
  MixerGuard guard;
  buffer->playing = 0;
}

bool Mixer_IsBufferPlaying(MixerBuffer* buffer) {
  if (!buffer) return false;
  MixerGuard guard;
  return buffer->playing != 0;
}

uint32_t Mixer_GetBufferPosition(MixerBuffer* buffer) {
  if (!buffer) return 0;
  MixerGuard guard;
  // The fraction is dropped before multiplying, so the result lies on a frame boundary: position
  // 10.75 in 16-bit stereo gives 40.
  return static_cast<uint32_t>(static_cast<uint64_t>(buffer->position) * FrameBytes(buffer->sample));
}

void Mixer_SetBufferPosition(MixerBuffer* buffer, uint32_t bytes) {
  if (!buffer) return;
  MixerGuard guard;
  // Rounds down to a whole frame: byte 7 of 16-bit stereo is frame 1.
  buffer->position = static_cast<double>(bytes / FrameBytes(buffer->sample));
}

void Mixer_SetBufferVolume(MixerBuffer* buffer, int32_t hundredths) {
  if (!buffer) return;
  MixerGuard guard;
  buffer->volume = std::clamp(hundredths, -10000, 0);
  ApplyGains(buffer);
}

void Mixer_SetBufferPan(MixerBuffer* buffer, int32_t hundredths) {
  if (!buffer) return;
  MixerGuard guard;
  buffer->pan = std::clamp(hundredths, -10000, 10000);
  ApplyGains(buffer);
}

void Mixer_SetBufferFrequency(MixerBuffer* buffer, uint32_t hz) {
  if (!buffer) return;
  MixerGuard guard;
  // Heard from the next block on, as MixBuffers recomputes the step each time.
  buffer->frequency = hz ? hz : static_cast<uint32_t>(buffer->sample->rate);
}

const float* Mixer_MixBlock(int frames) {
  if (frames <= 0) return Lists().block.data();
  const size_t n = static_cast<size_t>(frames) * 2;
  std::vector<float>& block = Lists().block;
  // Both blocks keep their capacity, so a steady request size allocates nothing.
  block.assign(n, 0.0f);
  if (Lists().scratch.size() < n) Lists().scratch.resize(n);
  {
    // The lock covers only the summing. The block itself is used outside it, so two threads must
    // not run this function at once.
    MixerGuard guard;
    MixBuffers(block.data(), frames);
    MixStreams(block.data(), frames);
  }
  // Clamped after everything is added: 0.8 and 0.7 sum to 1.5 and come out as 1.0.
  for (float& v : block) v = std::clamp(v, -1.0f, 1.0f);
  return block.data();
}

void Mixer_Callback(void*, SDL_AudioStream* device, int additionalBytes, int) {
  // A stereo float frame is 8 bytes; a remainder smaller than that is not supplied.
  const int frames = additionalBytes / 8;
  if (frames <= 0) return;
  const float* block = Mixer_MixBlock(frames);
  SDL_PutAudioStreamData(device, block, frames * 8);
}
