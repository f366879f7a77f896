// What other subsystems may call of the sound layer and the mixer. Everything here runs
// on the main thread. Sound handles are sample id << 8 | voice slot, -1 when a sound did
// not start; every call ignores -1 and stale handles. Volumes are 16.16 (65536 = full).
#pragma once

#include <cstdint>

struct Archive;

// ---- Sound layer: samples and voices ----
// Starts the mixer at `rate` and pushes Sound_Shutdown on the cleanup stack; false while
// already running or when the device cannot start (every call then does nothing).
int Sound_Init(int rate, int channels, int bits, int flags);
// Cleanup-stack callback: stops every voice, frees every sample and closes the device.
int Sound_Shutdown();
int Sound_IsInitialised();
// Loads the archive entry named by the path's base name as the next sample id; false
// (no id taken) for a missing or unusable entry. An entry that is not a WAVE file takes
// its id without a sound, so the ids after it stay in place.
int Sound_LoadSample(const char* gamePath, int flags, const Archive* archive);
int Sound_GetSampleCount();  // the id the next loaded sample gets
// Takes the next id without a sound, so that a bank missing one file keeps the ids of
// the files after it; false when the layer is not running or the ids are used up.
int Sound_ReserveSample();
// The menu cues become the five samples from firstId on (move, select, back, error,
// toggle) at the effects volume, and the navigator's cues are switched on.
void Sound_SetupMenuCues(int firstId);
// Stops every voice and frees the samples from `firstId` on (a bank and those after it).
void Sound_UnloadSamplesFrom(int firstId);
void Sound_UnloadSample(int id);
// Plays on the first free of 32 voices; with loopFlag and a non-zero loopStart (bytes) the
// whole sample plays once, then the part from loopStart loops until stopped.
int Sound_Play(int sampleId, int32_t volume, int frequency, int loopStart, int loopFlag, int reserved = 0);
void Sound_Stop(int handle);
int Sound_IsPlaying(int handle);
void Sound_SetVolume(int handle, int32_t volume);
int32_t Sound_GetVolume(int handle);
void Sound_SetFrequency(int handle, int hz);  // at least 100 Hz
int Sound_GetVoiceSlot(int handle);
void Sound_StopAll();
void Sound_SetMasterVolume(int32_t volume);  // 0..65536; every voice is re-applied
// Per-frame update of the 32 voices; nothing while the sound system is not running.
void Sound_UpdateVoices();
void Sound_ResumeHook();  // window focus came back
void Sound_FocusHook();   // every pause and resume

// ---- Music: one MS-ADPCM track streamed through a ring buffer, looping ----
// Opens the track ready and silent; a file that is not stereo MS-ADPCM WAVE stays closed.
// A file that cannot be opened shows the load-error box (Cancel ends the program).
void Sound_OpenMusic(const char* gamePath);
// Stops and releases the music stream; with keepName the path stays for Sound_ReopenMusic.
void Sound_CloseMusic(int keepName);
int Sound_ReleaseMusic();             // cleanup-stack callback
void Sound_SetMusicVolume(int level);  // 0..100
int Sound_GetMusicVolume();            // the last level set
int Sound_PlayMusic(int unused);       // from the start, looping; -1 without a ring
void Sound_RestartMusic();
void Sound_StopMusic();
// Stops playing music and marks it for a restart by the next music update.
void Sound_SuspendMusic();
void Sound_HoldMusic();         // race pause
void Sound_ReleaseMusicHold();  // leaving the pause
// Once per frame where music plays: resumes a suspended track, else refills the ring.
void Sound_UpdateMusic();
// Reopens the music that Sound_CloseMusic(1) kept, at the music volume, from its start.
void Sound_ReopenMusic();

// ---- Mixer device ----
// Remembers the flag and pauses (non-zero) or resumes the audio device stream.
void Mixer_SetPaused(int flag);
int Mixer_IsPaused();
// ---- Movies ----
struct TextureSurface;
// Plays a movie full screen (reserved is unused). Flags: 1 a held Space holds the picture,
// 4 one frame a call. Returns 2 in step mode while frames remain, else 1 once the movie
// has ended and closed. rect is x, y, width, height, or null for the whole screen.
int Movie_Play(const char* gamePath, TextureSurface* reserved, const int16_t* rect, int flags, int audioTrack);
// Movie_Play on the whole screen for a movie the game can go on without (the boot's):
// a missing or unplayable file is logged and skipped instead of asking to retry.
int Movie_PlaySkippable(const char* gamePath, int flags, int audioTrack);
