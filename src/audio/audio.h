// What other subsystems may call of the sound layer and the mixer.
#pragma once

#include <cstdint>

// Per-frame update of the 32 voices; nothing while the sound system is not running.
void Sound_UpdateVoices();
// Stops playing music and marks it for a restart by the next music update.
void Sound_SuspendMusic();
// Stops and releases the music stream; with keepName the path stays for Sound_ReopenMusic.
void Sound_CloseMusic(int keepName);
void Sound_ResumeHook();  // window focus came back
void Sound_FocusHook();   // every pause and resume
// Remembers the flag and pauses (non-zero) or resumes the audio device stream.
void Mixer_SetPaused(int flag);
int Mixer_IsPaused();
// Reopens the music that Sound_CloseMusic(1) kept, at the music volume, from its start.
void Sound_ReopenMusic();

// ---- Movies ----
struct TextureSurface;
// Plays a movie full screen (reserved is unused). Flags: 1 a held Space holds the picture,
// 4 one frame a call. Returns 2 in step mode while frames remain, else 1 once the movie
// has ended and closed. rect is x, y, width, height, or null for the whole screen.
int Movie_Play(const char* gamePath, TextureSurface* reserved, const int16_t* rect, int flags, int audioTrack);
