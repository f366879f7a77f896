// The game's sound layer: numbered samples loaded bank after bank from archives, and 32
// voices that play them on mixer buffers (the sample's own, or a duplicate while it is busy).
#include "audio/audio.h"

#include <cmath>
#include <cstring>

#include "audio/movie_player.h"
#include "audio/sound.h"
#include "audio/wav.h"
#include "core/cleanup.h"
#include "core/fxround.h"
#include "core/gameinfo.h"
#include "host/host.h"
#include "input/input.h"

namespace {

int gbSoundInitialised = 0;
// Set once the mixer is up and cleared after it is shut down; gbSoundInitialised follows only when
// the cleanup entry is in place.
int gbSoundDeviceReady = 0;
// Runs from 0 to 65536, where 65536 leaves a voice's own volume unchanged.
int32_t gnSoundMasterVolume = 0;
// A null entry is a free slot. The table owns its voices: Sound_Play allocates them and FreeSlot
// deletes them.
SoundVoice* gaSoundVoices[kSoundVoiceCount] = {};
// Indexed by sample id. A null entry below gnSoundSampleCount is an id that is taken but has no
// sound.
MixerBuffer* gaSoundSamples[kSoundSampleCount] = {};
int gnSoundSampleCount = 0;

// A handle is the sample id shifted left by 8 plus the slot, so sample 5 in slot 3 gives 1283.
// Comparing the whole handle makes one whose slot has passed to a different sample find nothing.
SoundVoice* VoiceOf(int handle) {
  if (handle < 0) return nullptr;
  const int slot = handle & 63;
  if (slot >= kSoundVoiceCount) return nullptr;
  SoundVoice* v = gaSoundVoices[slot];
  return v && v->handle == handle ? v : nullptr;
}

// A voice without a loop part has a null loopBuffer, so the mixer's setters have to accept null
// here and in Voice_ApplyFrequency.
void Voice_ApplyVolume(SoundVoice* v) {
  const int32_t hundredths = Sound_VolumeToHundredths(v->volume, gnSoundMasterVolume);
  Mixer_SetBufferVolume(v->mainBuffer, hundredths);
  Mixer_SetBufferVolume(v->loopBuffer, hundredths);
}

void Voice_ApplyFrequency(SoundVoice* v) {
  if (v->frequency < 100) v->frequency = 100;
  Mixer_SetBufferFrequency(v->mainBuffer, v->frequency);
  Mixer_SetBufferFrequency(v->loopBuffer, v->frequency);
}

// The bytes from the loop start to the end, in a buffer of their own that loops later.
void Voice_SplitLoop(SoundVoice* v) {
  int rate = 0, bits = 0, channels = 0;
  Mixer_GetBufferFormat(v->mainBuffer, &rate, &bits, &channels);
  const uint32_t size = Mixer_GetBufferSize(v->mainBuffer);
  const uint32_t start = static_cast<uint32_t>(v->loopStart);
  // The loop start is a byte offset: 4000 in a 10000-byte sample gives a 6000-byte loop buffer. A
  // start outside the sample leaves loopBuffer null.
  if (!gbSoundDeviceReady || v->loopStart < 0 || start >= size) return;
  v->loopBuffer = Mixer_CreateBuffer(rate, bits, channels, size - start);
  if (!v->loopBuffer) return;
  uint8_t* to = nullptr;
  uint32_t length = 0;
  Mixer_LockBuffer(v->loopBuffer, 0, size - start, &to, &length, nullptr, nullptr);
  std::memcpy(to, v->mainBuffer->sample->data + start, length);
  Mixer_UnlockBuffer(v->loopBuffer);
}

// The caller's own slot is skipped because Sound_Play stores the new voice in the table before
// starting it.
bool SampleInUseByOtherVoice(int sampleId, int slot) {
  for (int i = 0; i < kSoundVoiceCount; ++i) {
    if (i != slot && gaSoundVoices[i] && gaSoundVoices[i]->sampleId == sampleId) return true;
  }
  return false;
}

// With loopStart 0 the main buffer itself loops. Otherwise it plays once in full, and Voice_Update
// starts the split-off part afterwards.
bool Voice_Start(SoundVoice* v) {
  MixerBuffer* own = gaSoundSamples[v->sampleId];
  if (!own) return false;
  const int loopMain = v->loopFlag && v->loopStart == 0;
  // The second test catches a sample buffer that is playing without a voice, which
  // Sound_GetSampleBuffer makes possible.
  if (SampleInUseByOtherVoice(v->sampleId, v->slot) || Mixer_IsBufferPlaying(own)) {
    v->mainBuffer = Mixer_DuplicateBuffer(own);
    v->ownsDuplicate = 1;
  } else {
    v->mainBuffer = own;
    Mixer_StopBuffer(own);
    Mixer_SetBufferPosition(own, 0);
  }
  if (v->loopFlag && v->loopStart != 0) Voice_SplitLoop(v);
  // Volume and frequency come after the split so that the loop buffer receives them too, and
  // before playback starts.
  Voice_ApplyVolume(v);
  Voice_ApplyFrequency(v);
  Mixer_PlayBuffer(v->mainBuffer, loopMain);
  return true;
}

// The loop buffer and a duplicate belong to the voice and are released here; the sample's own
// buffer is just stopped and rewound, since the table still holds it. The slot stays taken until
// FreeSlot.
void Voice_Stop(SoundVoice* v) {
  if (!v->mainBuffer) return;
  if (v->hasLoopPart && v->loopBuffer) {
    Mixer_StopBuffer(v->loopBuffer);
    Mixer_ReleaseBuffer(v->loopBuffer);
    v->loopBuffer = nullptr;
  }
  Mixer_StopBuffer(v->mainBuffer);
  Mixer_SetBufferPosition(v->mainBuffer, 0);
  if (v->ownsDuplicate) Mixer_ReleaseBuffer(v->mainBuffer);
  v->mainBuffer = nullptr;
}

void FreeSlot(int slot) {
  delete gaSoundVoices[slot];
  gaSoundVoices[slot] = nullptr;
}

void StopAndFree(int slot) {
  if (!gaSoundVoices[slot]) return;
  Voice_Stop(gaSoundVoices[slot]);
  FreeSlot(slot);
}

// A finished one-shot voice hands its slot back; a voice with a loop part goes on looping.
void Voice_Update(int slot) {
  SoundVoice* v = gaSoundVoices[slot];
  if (!v || !v->mainBuffer || Mixer_IsBufferPlaying(v->mainBuffer)) return;
  if (v->hasLoopPart) {
    // This repeats on each update after the main part ends, so playing a buffer that already plays
    // must let it run on.
    if (v->loopBuffer) Mixer_PlayBuffer(v->loopBuffer, 1);
    return;
  }
  if (v->ownsDuplicate) Mixer_ReleaseBuffer(v->mainBuffer);
  FreeSlot(slot);
}

// Takes the lowest free slot. With all slots busy it gives -1, and no playing voice is displaced.
int FindFreeVoice() {
  for (int i = 0; i < kSoundVoiceCount; ++i) {
    if (!gaSoundVoices[i]) return i;
  }
  return -1;
}

const char* SampleRefusal(WavSampleResult r) {
  switch (r) {
    case kWavSampleShort: return "ends inside its header";
    case kWavSampleDataPastEnd: return "states more data than it holds";
    default: return "is not a WAVE file";
  }
}

}  // namespace

// Maps volume times master to a logarithmic scale from -10000 for silence to 0 for full. At 65536
// for both, f is 65536, ten times its logarithm rounds to 111, and the result is 0. Half the
// volume gives 104 and so -631. Zero is caught first because it has no logarithm.
int32_t Sound_VolumeToHundredths(int32_t volume, int32_t master) {
  const float product = Fx_SingleMul(static_cast<double>(volume), static_cast<double>(master));
  const float scaled = Fx_SingleMul(static_cast<double>(product), 1.0 / 65536.0);
  const int64_t f = Fx_RoundToInt(scaled);
  if (f <= 0 || f > INT32_MAX) return -10000;
  const int64_t n = Fx_RoundToInt(Fx_SingleMul(-10.0, std::log(static_cast<double>(f))));
  return static_cast<int32_t>(-10000 - (n * 10000 / 111));
}

// Returns 0 both when the mixer fails and when the layer is already running. Only the rate is
// used.
int Sound_Init(int rate, int, int, int) {
  if (gbSoundInitialised) return 0;
  gnSoundMasterVolume = 65536;
  for (int i = 0; i < kSoundVoiceCount; ++i) FreeSlot(i);
  if (!Mixer_Init(rate)) return 0;
  gbSoundDeviceReady = 1;
  Sound_ResetMusicState();
  Cleanup_Push(Sound_Shutdown);
  gbSoundInitialised = 1;
  return 1;
}

// The order matters: voices stop while their sample buffers still exist, and the ready flag and
// the sample count are cleared last because Sound_ReleaseAllSamples reads both.
int Sound_Shutdown() {
  for (int i = 0; i < kSoundVoiceCount; ++i) StopAndFree(i);
  gnSoundMasterVolume = 0;
  Sound_ReleaseAllSamples();
  gbSoundDeviceReady = 0;
  gnSoundSampleCount = 0;
  gbSoundInitialised = 0;
  return 1;
}

void Sound_ReleaseAllSamples() {
  for (int i = 0; i < gnSoundSampleCount; ++i) {
    Mixer_ReleaseBuffer(gaSoundSamples[i]);
    gaSoundSamples[i] = nullptr;
  }
  if (gbSoundDeviceReady) Mixer_Shutdown();
}

// A loaded sample's id is the count before the call, so the order of loading fixes the numbers.
int Sound_LoadSample(const char* gamePath, int, const Archive* archive) {
  if (!gbSoundInitialised || gnSoundSampleCount >= kSoundSampleCount || !gamePath) return 0;
  uint8_t found = 0;
  uint32_t size = 0;
  const uint8_t* entry = Archive_Find(archive, gamePath, &found, &size, 0);
  if (!entry) {
    Log_Print("audio: sample \"%s\" is not in the archive", gamePath);
    return 0;
  }
  WavSample wav{};
  const WavSampleResult parsed = Wav_ParseSample(entry, size, &wav);
  if (parsed == kWavSampleNotWave) {
    // The id is still taken so that the rest of the bank keeps its numbers.
    Log_Print("audio: sample \"%s\" %s", gamePath, SampleRefusal(parsed));
    gaSoundSamples[gnSoundSampleCount++] = nullptr;
    return 1;
  }
  if (!gbSoundDeviceReady) return 0;
  // Unlike an entry that is not WAVE, a damaged one takes no id, so a caller that loads on after
  // the 0 gets lower ids for the rest.
  if (parsed != kWavSampleOk) {
    Log_Print("audio: sample \"%s\" %s", gamePath, SampleRefusal(parsed));
    return 0;
  }
  MixerBuffer* buffer = Mixer_CreateBuffer(wav.rate, wav.bits, wav.channels, wav.dataSize);
  if (!buffer) {
    Log_Print("audio: sample \"%s\" has an unusable format (%d bits, %d channels, %u bytes)", gamePath, wav.bits,
              wav.channels, wav.dataSize);
    return 0;
  }
  uint8_t* to = nullptr;
  uint32_t length = 0;
  Mixer_LockBuffer(buffer, 0, wav.dataSize, &to, &length, nullptr, nullptr);
  std::memcpy(to, wav.data, length);
  Mixer_UnlockBuffer(buffer);
  gaSoundSamples[gnSoundSampleCount++] = buffer;
  return 1;
}

int Sound_GetSampleCount() { return gnSoundSampleCount; }

// Takes an id without a sound; playing it gives -1.
int Sound_ReserveSample() {
  if (!gbSoundInitialised || gnSoundSampleCount >= kSoundSampleCount) return 0;
  gaSoundSamples[gnSoundSampleCount++] = nullptr;
  return 1;
}

void Sound_SetupMenuCues(int firstId) {
  // An effects volume of 100 becomes 16384, a quarter of full.
  Input_SetMenuSoundVolume(GameInfo_GetEffectsVolume() * 65536 / 400);
  Input_SetMenuSounds(firstId, firstId + 1, firstId + 2, firstId + 3, firstId + 4);
  Input_SetMenuSoundsOn(1);
}

MixerBuffer* Sound_GetSampleBuffer(int id) {
  return id >= 0 && id < kSoundSampleCount ? gaSoundSamples[id] : nullptr;
}

// Every voice stops, even those on samples that stay. With 40 samples and firstId 30, ids 30 to 39
// go and the next load gets 30 again.
void Sound_UnloadSamplesFrom(int firstId) {
  if (!gbSoundInitialised) return;
  Sound_StopAll();
  if (firstId < 0 || firstId >= gnSoundSampleCount) return;
  for (int i = firstId; i < gnSoundSampleCount; ++i) {
    Mixer_ReleaseBuffer(gaSoundSamples[i]);
    gaSoundSamples[i] = nullptr;
  }
  gnSoundSampleCount = firstId;
}

// The count stays as it is, so other samples keep their ids and this one remains taken but silent.
void Sound_UnloadSample(int id) {
  if (id < 0 || id >= kSoundSampleCount || !gaSoundSamples[id]) return;
  // A voice still playing the buffer would be left pointing at freed data.
  for (int i = 0; i < kSoundVoiceCount; ++i) {
    if (gaSoundVoices[i] && gaSoundVoices[i]->sampleId == id) StopAndFree(i);
  }
  Mixer_ReleaseBuffer(gaSoundSamples[id]);
  gaSoundSamples[id] = nullptr;
}

int Sound_Play(int sampleId, int32_t volume, int frequency, int loopStart, int loopFlag, int reserved) {
  const int slot = FindFreeVoice();
  const uint16_t id = static_cast<uint16_t>(sampleId);
  if (slot < 0 || id >= kSoundSampleCount) return -1;
  auto* v = new SoundVoice{};
  v->slot = static_cast<uint16_t>(slot);
  v->sampleId = id;
  v->handle = static_cast<uint16_t>(id << 8) | slot;
  v->frequency = static_cast<uint16_t>(frequency);
  v->volume = volume;
  v->loopFlag = loopFlag;
  v->reserved = reserved;
  v->loopStart = loopStart;
  v->hasLoopPart = loopStart != 0;
  gaSoundVoices[slot] = v;
  // Starting fails when the id has no buffer; the slot must then be given back.
  if (!Voice_Start(v)) {
    FreeSlot(slot);
    return -1;
  }
  return v->handle;
}

void Sound_Stop(int handle) {
  if (SoundVoice* v = VoiceOf(handle)) StopAndFree(v->slot);
}

int Sound_IsPlaying(int handle) {
  SoundVoice* v = VoiceOf(handle);
  // A voice with a loop part counts as playing until it is stopped, which covers the gap between
  // the main part's end and the update that starts the loop.
  return v && (Mixer_IsBufferPlaying(v->mainBuffer) || v->hasLoopPart);
}

void Sound_SetVolume(int handle, int32_t volume) {
  SoundVoice* v = VoiceOf(handle);
  if (!v || v->volume == volume) return;
  v->volume = volume;
  Voice_ApplyVolume(v);
}

int32_t Sound_GetVolume(int handle) {
  SoundVoice* v = VoiceOf(handle);
  return v ? v->volume : 0;
}

void Sound_SetFrequency(int handle, int hz) {
  SoundVoice* v = VoiceOf(handle);
  if (!v) return;
  v->frequency = static_cast<uint16_t>(hz);
  Voice_ApplyFrequency(v);
}

int Sound_GetVoiceSlot(int handle) {
  SoundVoice* v = VoiceOf(handle);
  return v ? v->slot : -1;
}

void Sound_StopAll() {
  for (int i = 0; i < kSoundVoiceCount; ++i) StopAndFree(i);
}

// A value out of range keeps the old master volume. Live voices are updated at once because their
// mixer volume already includes the master.
void Sound_SetMasterVolume(int32_t volume) {
  if (volume >= 0 && volume <= 65536) gnSoundMasterVolume = volume;
  for (SoundVoice* v : gaSoundVoices) {
    if (v) Voice_ApplyVolume(v);
  }
}

int32_t Sound_GetMasterVolume() { return gnSoundMasterVolume; }

SoundVoice* Sound_GetVoice(int slot) { return slot >= 0 && slot < kSoundVoiceCount ? gaSoundVoices[slot] : nullptr; }

// Has to be called regularly: finished one-shot voices keep their slots, and loop parts do not
// begin, until it runs.
void Sound_UpdateVoices() {
  if (!gbSoundInitialised) return;
  for (int i = 0; i < kSoundVoiceCount; ++i) Voice_Update(i);
}

int Sound_IsInitialised() { return gbSoundInitialised; }

void Sound_ResumeHook() {}
void Sound_FocusHook() {}

int Movie_Play(const char* gamePath, TextureSurface*, const int16_t* rect, int flags, int audioTrack) {
  return Movie_PlayFile(gamePath, rect, flags, audioTrack);
}
