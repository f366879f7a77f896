// The sound layer before its mixer exists: no voices, no music stream, only the
// remembered pause flag that the host toggles with the window focus.
#include "audio/audio.h"

#include "audio/movie_player.h"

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

int Movie_Play(const char* gamePath, TextureSurface*, const int16_t* rect, int flags, int audioTrack) {
  return Movie_PlayFile(gamePath, rect, flags, audioTrack);
}
