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

// ---- Sound system, music and movies (least forms until the mixer and player exist) ----
struct TextureSurface;
// Starts the sound system once (later calls do nothing); pushes its shutdown.
void Sound_Init(int rate, int channels, int bits, int flags);
int Sound_IsInitialised();
void Sound_OpenMusic(const char* gamePath);
void Sound_SetMusicVolume(int volume);  // 0-100
int Sound_GetMusicVolume();
void Sound_PlayMusic(int loop);
// Plays a loaded sample on a free voice: the voice handle, or -1.
int Sound_Play(int sampleId, int32_t volume, int frequency, int loopStart, int loop);
// Plays a movie full screen; with flags 2 returns when it has ended.
void Movie_Play(const char* gamePath, TextureSurface* frame, const int32_t* rect, int flags, int audioTrack);
