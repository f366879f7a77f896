// The sound layer before its mixer exists: no voices, no music stream, the remembered
// pause flag that the host toggles with the window focus, and movies that end at once.
#include "audio/audio.h"

#include "core/core.h"
#include "host/host.h"

namespace {
int gbMixerPaused = 0;
}

void Sound_UpdateVoices() {}
void Sound_SuspendMusic() {}
void Sound_CloseMusic(int) {}
void Sound_ResumeHook() {}
void Sound_FocusHook() {}

void Mixer_SetPaused(int flag) { gbMixerPaused = flag != 0; }
int Mixer_IsPaused() { return gbMixerPaused; }


namespace {
int gbSoundInitialised = 0;
int gnMusicVolume = 0;

int Sound_ShutDown() {
  gbSoundInitialised = 0;
  return 1;
}
}  // namespace

void Sound_Init(int, int, int, int) {
  if (gbSoundInitialised) return;
  gbSoundInitialised = 1;
  Cleanup_Push(Sound_ShutDown);
}
int Sound_IsInitialised() { return gbSoundInitialised; }

// No stream is kept: only MS-ADPCM WAV files would be, and nothing decodes them yet.
void Sound_OpenMusic(const char*) {}
void Sound_SetMusicVolume(int volume) { gnMusicVolume = volume; }
int Sound_GetMusicVolume() { return gnMusicVolume; }
void Sound_PlayMusic(int) {}
int Sound_Play(int, int32_t, int, int, int) { return -1; }

// Until the player exists a movie "ends" at once; the log shows which one was asked for.
void Movie_Play(const char* gamePath, TextureSurface*, const int32_t*, int, int audioTrack) {
  Log_Print("movie: %s (audio track %d)", gamePath ? gamePath : "", audioTrack);
}
