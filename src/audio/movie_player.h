// The full-screen movie player: one open movie decoded frame by frame into a texture,
// its soundtrack handed to an audio sink, frames timed by the wall clock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/bink.h"

struct GameFileHandle;
struct GfxTexture;

// Where a soundtrack goes: by default a stream of the mixer; with no sink (null) or one
// that cannot open, movies play silently.
class MovieAudioSink {
 public:
  virtual ~MovieAudioSink() = default;
  virtual bool Open(uint32_t rate, uint32_t channels) = 0;
  virtual bool Queue(const float* samples, uint32_t count) = 0;
  virtual void Start() = 0;
  virtual void Close() = 0;
};
// The sink the next movies use (null: none); returns the previous one.
MovieAudioSink* Movie_SetAudioSink(MovieAudioSink* sink);

class MoviePlayer {
 public:
  // Null when the file is missing (silently) or cannot be played (logged).
  static MoviePlayer* Create(const char* gamePath, int32_t audioTrack);
  static void Destroy(MoviePlayer* player);

  void DecodeNextFrame();
  void Draw(int32_t x, int32_t y, int32_t width, int32_t height);
  void AdvanceFrame();
  bool IsFrameEarly() const;
  // True when the decoded frame's time on screen has already passed and it may be left
  // undrawn: never the first or the last frame, nor more than a few in a row, so the
  // picture keeps moving while a slow machine catches up with the sound.
  bool IsFrameLate() const;
  void NoteDropped() {
    ++droppedFrames;
    ++droppedInARow;
  }
  void NoteDrawn() { droppedInARow = 0; }
  uint32_t DroppedFrames() const { return droppedFrames; }

  uint32_t Width() const { return info.width; }
  uint32_t Height() const { return info.height; }
  uint32_t FrameCount() const { return info.frameCount; }
  uint32_t FrameNumber() const { return currentFrame + 1; }
  bool HasAudio() const { return audio != nullptr; }
  GfxTexture* Texture() const { return texture; }

 private:
  MoviePlayer() = default;
  void DropAudio();

  GameFileHandle* file = nullptr;
  BinkHolder decoder;
  BinkFrameOutput output;
  MovieInfo info;
  uint32_t currentFrame = 0;
  uint32_t startTime = 0;
  uint8_t decoded = 0;
  uint8_t clockStarted = 0;
  uint32_t droppedFrames = 0;
  uint32_t droppedInARow = 0;
  GfxTexture* texture = nullptr;
  MovieAudioSink* audio = nullptr;
};

struct MovieRect {
  int32_t x, y, width, height;
};
// The picture's place in the rectangle: centred at the movie's aspect ratio, or the whole
// rectangle when stretching or when either size is zero.
MovieRect Movie_FitRect(uint32_t movieWidth, uint32_t movieHeight, MovieRect area, bool stretch);
// Milliseconds after the first shown frame at which frame n is due.
uint32_t Movie_FrameDueMs(uint32_t frame, uint32_t rateNumerator, uint32_t rateDenominator);
// The BinkSource read over a game file.
bool Movie_ReadCallback(void* file, uint32_t offset, void* buffer, uint32_t length);

// One frame step of the open movie; true while frames remain.
bool Movie_ShowFrame(int flags);
// Opens a movie (with the retry prompt) without playing it.
bool Movie_Open(const char* gamePath, int32_t audioTrack);
void Movie_Stop();
// The open movie in step mode, or null.
MoviePlayer* Movie_GetPlayer();
// Movie_Play's work: rect is x, y, width, height or null for the whole screen.
int Movie_PlayFile(const char* gamePath, const int16_t* rect, int flags, int audioTrack);
