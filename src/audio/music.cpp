// Streamed music: a stereo MS-ADPCM track decoded into an eight-block ring that loops on
// the mixer, refilled once per frame behind the play position. At the end of the data the
// stream wraps to its start inside the same block, so the track loops for ever.
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "audio/sound.h"
#include "audio/wav.h"
#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "core/gameinfo.h"
#include "host/host.h"

namespace {

constexpr uint32_t kRingBytes = kMusicBlockBytes * kMusicBlocks;
constexpr size_t kPathSize = 260;

int gbMusicOpen = 0;
int gbMusicRing = 0;
int gbMusicReady = 0;
MusicStream* gpMusicStream = nullptr;
MixerBuffer* gpMusicRing = nullptr;
int gbMusicDecoding = 0;
int gbMusicAllowed = 0;
int gbMusicResume = 0;
int gbMusicHold = 0;
int gbMusicRemembered = 0;
char gsMusicPath[kPathSize] = {};
int gnMusicNextBlock = 0;
// Set by a prefill: every block then holds unheard music, so the play block meeting the
// next block means a full ring rather than one lapped by the play position.
int gbMusicRingFresh = 0;
uint8_t gaMusicInput[kMusicReadBytes];

void Forget() {
  gbMusicRemembered = 0;
  gsMusicPath[0] = '\0';
}

bool OpenWav(const char* gamePath, MusicStream* stream) {
  GameFileHandle* file = nullptr;
  while (!(file = GameFile_Open(gamePath, 0))) {
    if (GameFile_ReportLoadError() != 1) return false;
  }
  stream->input = WavInput{file, nullptr, 0, 0};
  if (Sound_ReadWavHeader(&stream->input, stream) != 0) {
    Log_Print("audio: music \"%s\" has no readable WAVE header", gamePath);
    return false;
  }
  if (Sound_FindWavData(&stream->input, stream) != 0) {
    Log_Print("audio: music \"%s\" has no data chunk", gamePath);
    return false;
  }
  return true;
}

void FreeStream(MusicStream* stream) {
  if (!stream) return;
  if (stream->input.file) GameFile_Close(stream->input.file);
  delete stream;
}

// The ring's block size holds eight stereo blocks of 2048 bytes exactly; any other layout
// would drift against the ring, so it is refused.
bool IsStreamableLayout(const MusicStream& s, const char* gamePath) {
  if (Wav_FormatTag(s) != 2) {
    Log_Print("audio: music \"%s\" is not MS-ADPCM", gamePath);
    return false;
  }
  const uint16_t channels = static_cast<uint16_t>(s.format[2] | (s.format[3] << 8));
  const uint16_t blockAlign = static_cast<uint16_t>(s.format[12] | (s.format[13] << 8));
  if (channels != 2 || blockAlign != kMusicPadBytes) {
    Log_Print("audio: music \"%s\" is not stereo in 2048-byte blocks", gamePath);
    return false;
  }
  return true;
}

void PlayRingFromStart() {
  // The prefill rewrites every block: none may be playing meanwhile.
  if (Mixer_IsBufferPlaying(gpMusicRing)) Mixer_StopBuffer(gpMusicRing);
  gnMusicNextBlock = 0;
  gbMusicResume = 0;
  gbMusicHold = 0;
  if (Sound_PrefillMusic() == 0) Mixer_PlayBuffer(gpMusicRing, 1);
}

// The rest of a block after the data ran out: the last ADPCM block completed with zeros,
// then the data again from its start, as often as needed.
bool CompleteAtDataEnd(uint32_t assembled) {
  MusicStream* s = gpMusicStream;
  while (assembled < kMusicReadBytes) {
    const uint32_t pad = kMusicPadBytes - assembled % kMusicPadBytes;
    std::memset(gaMusicInput + assembled, 0, pad);
    assembled += pad;
    // Rewound even when the zeros complete the block, so the next block starts with the
    // data's start rather than a second silent block.
    if (Sound_FindWavData(&s->input, s) != 0) return false;
    if (assembled >= kMusicReadBytes) break;
    const uint32_t ask = std::min(kMusicReadBytes - assembled, s->bytesLeft);
    const uint32_t got = WavInput_Read(&s->input, gaMusicInput + assembled, ask);
    s->bytesLeft -= ask;
    if (got == ask) assembled += got;
  }
  return true;
}

}  // namespace

void Sound_ResetMusicState() {
  gbMusicAllowed = 1;
  gbMusicResume = 0;
  gbMusicHold = 0;
  gnMusicNextBlock = 0;
  Forget();
}

int Sound_ReleaseMusic() {
  if (gbMusicOpen) {
    gbMusicDecoding = 0;
    if (gpMusicRing) {
      if (Mixer_IsBufferPlaying(gpMusicRing)) Mixer_StopBuffer(gpMusicRing);
      gbMusicResume = 0;
      Mixer_ReleaseBuffer(gpMusicRing);
      gpMusicRing = nullptr;
    }
    FreeStream(gpMusicStream);
    gpMusicStream = nullptr;
  }
  gbMusicOpen = gbMusicRing = gbMusicReady = 0;
  return 1;
}

void Sound_OpenMusic(const char* gamePath) {
  if (!Sound_IsInitialised() || !gamePath) return;
  Sound_ReleaseMusic();
  char path[kPathSize];
  std::snprintf(path, sizeof path, "%s", gamePath);
  auto* stream = new MusicStream{};
  if (!OpenWav(path, stream)) {
    FreeStream(stream);
    Forget();
    return;
  }
  gpMusicStream = stream;
  gbMusicOpen = 1;
  gpMusicRing = Mixer_CreateBuffer(44100, 16, 2, kRingBytes);
  if (gpMusicRing) {
    gbMusicRing = 1;
    if (!gbMusicRemembered) Cleanup_Push(Sound_ReleaseMusic);
    if (gbMusicAllowed && IsStreamableLayout(*stream, path)) {
      gbMusicDecoding = gbMusicReady = 1;
      std::memcpy(gsMusicPath, path, sizeof gsMusicPath);
      gbMusicRemembered = 1;
      return;
    }
  }
  Sound_ReleaseMusic();
  Forget();
}

void Sound_CloseMusic(int keepName) {
  Sound_ReleaseMusic();
  if (!keepName) Forget();
}

namespace {
int gnMusicVolumeLevel = 0;  // the last level asked for, kept while no music is open
}  // namespace

int Sound_GetMusicVolume() { return gnMusicVolumeLevel; }

void Sound_SetMusicVolume(int level) {
  gnMusicVolumeLevel = level;
  if (!gbMusicReady) return;
  Mixer_SetBufferVolume(gpMusicRing, level == 0 ? -10000 : (level * 100 - 10000) / 4);
}

int Sound_PlayMusic(int) {
  if (!gbMusicReady) return 0;
  gnMusicNextBlock = 0;
  gbMusicResume = gbMusicHold = 0;
  if (!gpMusicRing) return -1;
  PlayRingFromStart();
  return 0;
}

void Sound_RestartMusic() {
  if (!gbMusicReady) return;
  if (Mixer_IsBufferPlaying(gpMusicRing)) Mixer_StopBuffer(gpMusicRing);
  gbMusicResume = gbMusicHold = 0;
  gnMusicNextBlock = 0;
  if (gpMusicRing) PlayRingFromStart();
}

void Sound_StopMusic() {
  if (!gbMusicReady) return;
  if (Mixer_IsBufferPlaying(gpMusicRing)) Mixer_StopBuffer(gpMusicRing);
  gbMusicResume = 0;
}

void Sound_SuspendMusic() {
  if (!gbMusicOpen || !gpMusicRing || !Mixer_IsBufferPlaying(gpMusicRing)) return;
  Mixer_StopBuffer(gpMusicRing);
  gbMusicResume = 1;
}

void Sound_HoldMusic() {
  if (!gbMusicReady) return;
  gbMusicHold = 1;
  if (Mixer_IsBufferPlaying(gpMusicRing)) {
    Mixer_StopBuffer(gpMusicRing);
    gbMusicResume = 1;
  }
}

void Sound_ReleaseMusicHold() {
  if (gbMusicReady) gbMusicHold = 0;
}

void Sound_UpdateMusic() {
  if (gbMusicHold || !gbMusicReady) return;
  if (gbMusicResume) {
    Mixer_PlayBuffer(gpMusicRing, 1);  // from where it stopped
  } else if (Mixer_IsBufferPlaying(gpMusicRing)) {
    Sound_RefillMusic();
  }
  gbMusicResume = 0;
}

void Sound_ReopenMusic() {
  if (!gbMusicRemembered) return;
  char path[kPathSize];
  std::memcpy(path, gsMusicPath, sizeof path);
  Sound_OpenMusic(path);
  Sound_SetMusicVolume(GameInfo_GetMusicVolume());
  if (gbMusicReady) PlayRingFromStart();
}

int Sound_PrefillMusic() {
  if (!gpMusicRing || !gpMusicStream) return -1;
  if (Sound_FindWavData(&gpMusicStream->input, gpMusicStream) != 0) return -1;
  Mixer_SetBufferPosition(gpMusicRing, 0);
  gnMusicNextBlock = 0;
  uint8_t* ring = nullptr;
  Mixer_LockBuffer(gpMusicRing, 0, kRingBytes, &ring, nullptr, nullptr, nullptr);
  const int r = Sound_DecodeMusicBlocks(ring, kMusicBlocks);
  Mixer_UnlockBuffer(gpMusicRing);
  gbMusicRingFresh = 1;
  return r;
}

void Sound_RefillMusic() {
  if (!gpMusicRing) return;
  const int play = static_cast<int>(Mixer_GetBufferPosition(gpMusicRing) / kMusicBlockBytes);
  const int next = gnMusicNextBlock;
  int free = 0;
  if (play > next) free = play - next - 1;
  else if (play < next) free = play - next + 7;
  else free = gbMusicRingFresh ? 0 : 7;
  if (play != next) gbMusicRingFresh = 0;
  if (free <= 0) return;
  uint8_t *first = nullptr, *second = nullptr;
  uint32_t firstLength = 0, secondLength = 0;
  Mixer_LockBuffer(gpMusicRing, static_cast<uint32_t>(next) * kMusicBlockBytes,
                   static_cast<uint32_t>(free) * kMusicBlockBytes, &first, &firstLength, &second, &secondLength);
  if (Sound_DecodeMusicBlocks(first, static_cast<int>(firstLength / kMusicBlockBytes)) == 0 && second) {
    Sound_DecodeMusicBlocks(second, static_cast<int>(secondLength / kMusicBlockBytes));
  }
  Mixer_UnlockBuffer(gpMusicRing);
}

int Sound_DecodeMusicBlocks(uint8_t* destination, int count) {
  MusicStream* s = gpMusicStream;
  if (!s || !destination) return -1;
  for (int i = 0; i < count && gbMusicDecoding; ++i) {
    const uint32_t ask = std::min(s->bytesLeft, kMusicReadBytes);
    const uint32_t got = WavInput_Read(&s->input, gaMusicInput, ask);
    s->bytesLeft -= ask;
    if (got < ask) return -1;
    if (ask < kMusicReadBytes && !CompleteAtDataEnd(ask)) return -1;
    Mixer_DecodeMsAdpcm(s->format.data(), static_cast<uint32_t>(s->format.size()), gaMusicInput, kMusicReadBytes,
                        reinterpret_cast<int16_t*>(destination + static_cast<size_t>(i) * kMusicBlockBytes),
                        kMusicBlockBytes);
    gnMusicNextBlock = (gnMusicNextBlock + 1) % kMusicBlocks;
  }
  return 0;
}

MixerBuffer* Sound_GetMusicRing() { return gpMusicRing; }
int Sound_GetMusicNextBlock() { return gnMusicNextBlock; }
int Sound_IsMusicReady() { return gbMusicReady; }
