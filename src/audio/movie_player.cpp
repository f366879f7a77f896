// The movie player: decode, fill the frame texture, draw it letterboxed, keep to the
// movie's clock, and let Enter, confirm or quitting end it early.
#include "audio/movie_player.h"

#include <cstring>
#include <new>

#include "audio/audio.h"
#include "audio/mixer.h"
#include "gfx/device/device.h"
#include "gfx/frontend/gfx_api.h"
#include "host/clock.h"
#include "host/events.h"
#include "host/gamefile.h"
#include "host/host.h"
#include "host/main_loop.h"
#include "host/settings.h"
#include "input/input.h"

namespace {

// While the space key is down, Movie_ShowFrame returns before decoding, so no frame is used up.
constexpr int kFlagHoldOnSpace = 1;
// Movie_PlayFile then shows one frame per call instead of running the movie to its end.
constexpr int kFlagStepMode = 4;
constexpr int kGameKeyEnter = 0x1C;
constexpr int kGameKeySpace = 0x39;

// The soundtrack as one of the mixer's streams.
class MixerStreamSink : public MovieAudioSink {
 public:
  // Fails when Mixer_CreateStream refuses the format or cannot open a device; the movie then plays
  // without sound.
  bool Open(uint32_t rate, uint32_t channels) override {
    stream_ = Mixer_CreateStream(int(rate), int(channels));
    return stream_ != nullptr;
  }
  bool Queue(const float* samples, uint32_t count) override { return Mixer_QueueStream(stream_, samples, count); }
  void Start() override { Mixer_StartStream(stream_); }
  void Close() override {
    Mixer_DestroyStream(stream_);
    // Mixer_DestroyStream ignores null, so a second Close does nothing.
    stream_ = nullptr;
  }

 private:
  AudioStream* stream_ = nullptr;
};

MixerStreamSink gsMixerStreamSink;
// Null is allowed here: MoviePlayer::Create then logs that audio is unavailable and goes on
// silently.
MovieAudioSink* gpMovieAudioSink = &gsMixerStreamSink;
// True from a successful open until Movie_Stop. Movie_PlayFile reads it to tell a further step of
// the open movie from a new start.
bool gbMovieActive = false;
bool gbSkipUnplayable = false;  // set while a skippable movie opens
MoviePlayer* gpMoviePlayer = nullptr;
int32_t gaMovieRect[4] = {0, 0, 640, 480};  // left, top, right, bottom

void SetFullScreenRect() {
  gaMovieRect[0] = 0;
  gaMovieRect[1] = 0;
  gaMovieRect[2] = gpDisplaySettings ? gpDisplaySettings->width : 640;
  gaMovieRect[3] = gpDisplaySettings ? gpDisplaySettings->height : 480;
}

// Hands every event but a fresh Enter to the host; true when Enter asked to skip.
bool DrainEvents() {
  bool skip = false;
  HostEvent event;
  while (Host_PollEvent(&event)) {
    // The mask ignores the top bit of the key code, so 0x1C and 0x9C both match Enter. Repeats of
    // a held key go to the host and do not skip.
    if (event.type == kHostEventKey && (event.gameKey & 0x7F) == kGameKeyEnter && !event.repeat) {
      skip = true;
      // Keeps draining after the skip, so the remaining events still reach the host.
      continue;
    }
    Host_HandleEvent(event);
  }
  if (skip) Input_PollAll();
  return skip;
}

}  // namespace

MovieAudioSink* Movie_SetAudioSink(MovieAudioSink* sink) {
  // Returned so that the caller can put it back. A player already created keeps the sink it
  // opened.
  MovieAudioSink* previous = gpMovieAudioSink;
  gpMovieAudioSink = sink;
  return previous;
}

// All or nothing: a failed seek or a short read returns false, even if part of the buffer was
// filled.
bool Movie_ReadCallback(void* file, uint32_t offset, void* buffer, uint32_t length) {
  auto* handle = static_cast<GameFileHandle*>(file);
  // The seek takes a signed 32-bit offset, so larger values would turn negative.
  if (offset > 0x7FFFFFFFu) return false;
  if (GameFile_Seek(handle, int32_t(offset), 0) != int32_t(offset)) return false;
  return GameFile_Read(handle, buffer, length) == length;
}

MovieRect Movie_FitRect(uint32_t movieWidth, uint32_t movieHeight, MovieRect area, bool stretch) {
  // An empty movie or area is returned as it came, which also keeps the divisions below away from
  // zero.
  if (stretch || movieWidth == 0 || movieHeight == 0 || area.width <= 0 || area.height <= 0) return area;
  // The width the picture would have at the full height of the area. For a 640x480 movie in
  // 1920x1080 that is 1440, so it is centred with 240 pixels on either side.
  const uint64_t fittedWidth = uint64_t(area.height) * movieWidth / movieHeight;
  if (fittedWidth > uint64_t(area.width)) {
    // Too wide, so the width rules instead: 640x272 in 640x480 keeps its height of 272 and moves
    // down by 104.
    const int32_t fittedHeight = int32_t(uint64_t(area.width) * movieHeight / movieWidth);
    area.y += (area.height - fittedHeight) / 2;
    area.height = fittedHeight;
  } else {
    area.x += (area.width - int32_t(fittedWidth)) / 2;
    area.width = int32_t(fittedWidth);
  }
  return area;
}

// Worked out from the frame number each time, so rounding never accumulates: frame 30 at
// 30000/1001 is due at 1001 ms. A zero rate makes every frame due at once.
uint32_t Movie_FrameDueMs(uint32_t frame, uint32_t rateNumerator, uint32_t rateDenominator) {
  if (rateNumerator == 0) return 0;
  return uint32_t(uint64_t(frame) * rateDenominator * 1000 / rateNumerator);
}

MoviePlayer* MoviePlayer::Create(const char* gamePath, int32_t audioTrack) {
  GameFileHandle* file = GameFile_Open(gamePath, 0);
  if (!file) return nullptr;
  auto* player = new (std::nothrow) MoviePlayer();
  if (!player) {
    GameFile_Close(file);
    return nullptr;
  }
  // From here the player owns the file, and each later failure goes through Destroy, which
  // releases whatever has been set up so far.
  player->file = file;
  Bink_NewDecoder(player->decoder);
  const uint32_t size = GameFile_GetSize(file);
  // Sizes past 2 GiB count as negative, as a failed size does.
  const bool opened = size <= 0x7FFFFFFFu && Bink_Open(player->decoder, BinkSource{file, size, Movie_ReadCallback}, audioTrack);
  if (!opened) {
    Log_Print("movie %s: %s", gamePath, Bink_GetError(player->decoder).c_str());
    Destroy(player);
    return nullptr;
  }
  player->info = Bink_GetInfo(player->decoder);
  player->texture = Gfx_CreateTexture(int32_t(player->info.width), int32_t(player->info.height), 0, 1, 4);
  if (!player->texture) {
    Log_Print("movie %s: cannot create frame texture", gamePath);
    Destroy(player);
    return nullptr;
  }
  if (player->info.audioChannels != 0) {
    // The player's audio is set only after Open succeeds, so DropAudio never closes a sink that
    // refused.
    if (gpMovieAudioSink && gpMovieAudioSink->Open(player->info.audioSampleRate, player->info.audioChannels))
      player->audio = gpMovieAudioSink;
    else
      Log_Print("movie %s: audio output unavailable", gamePath);
  }
  const MovieInfo& i = player->info;
  Log_Print("movie %s: %ux%u, %u frames at %u/%u fps, %u Hz/%u channels", gamePath, i.width, i.height, i.frameCount,
            i.rateNumerator, i.rateDenominator, i.audioSampleRate, i.audioChannels);
  return player;
}

// Null afterwards means the rest of the movie runs silent; further calls do nothing.
void MoviePlayer::DropAudio() {
  if (audio) audio->Close();
  audio = nullptr;
}

void MoviePlayer::Destroy(MoviePlayer* player) {
  if (!player) return;
  player->DropAudio();
  if (player->texture) Gfx_ReleaseTexture(player->texture);
  if (player->file) GameFile_Close(player->file);
  player->output = BinkFrameOutput{};
  Bink_DeleteDecoder(player->decoder);
  delete player;
}

void MoviePlayer::DecodeNextFrame() {
  // A frame stays decoded until AdvanceFrame, so a repeated call neither decodes it again nor
  // queues its sound twice.
  if (decoded || currentFrame >= info.frameCount) return;
  if (!Bink_DecodeFrame(decoder, output)) {
    Log_Print("movie frame %u: %s", currentFrame + 1, Bink_GetError(decoder).c_str());
    DropAudio();
    // A decoding error ends the movie. With the clock stopped and no decoded picture, Draw does
    // not start it again and IsFrameEarly does not wait.
    currentFrame = info.frameCount;
    clockStarted = 0;
    return;
  }
  decoded = 1;
  // Sound is queued on decoding, not on drawing, so a dropped picture loses none of it. If
  // queueing fails, only the sound is given up.
  if (audio && !output.samples.empty() && !audio->Queue(output.samples.data(), uint32_t(output.samples.size()))) {
    Log_Print("movie: cannot queue audio");
    DropAudio();
  }
  GfxSurfaceDesc surface{};
  if (Gfx_LockTexture(texture, 0, 0, &surface)) {
    const size_t row = size_t(info.width) * 4;
    // Copied row by row because the texture's pitch may exceed the picture's row, which is 2560
    // bytes at a width of 640.
    for (uint32_t y = 0; y < info.height; ++y)
      std::memcpy(surface.data + size_t(y) * size_t(surface.pitch), output.pixels.data() + y * row, row);
    Gfx_UnlockTexture(texture);
  }
}

void MoviePlayer::Draw(int32_t x, int32_t y, int32_t width, int32_t height) {
  Gfx_PushState();
  const bool stretch = Config_GetInt("video.stretch_movies") != 0;
  const MovieRect r = Movie_FitRect(info.width, info.height, {x, y, width, height}, stretch);
  // Clears to opaque black first, which leaves the bars around a letterboxed picture black.
  Gfx_Clear(3, 0xFF000000u, 1.0f);
  Gfx_SetZEnable(false);
  Gfx_SetAlphaBlendEnable(false);
  Gfx_SetAlphaTestEnable(false);
  Gfx_SetCullMode(1);
  Gfx_SetTexture(0, texture);
  Gfx_SetColorOp(0, 2);
  Gfx_SetColorArg1(0, 2);
  Gfx_SetAlphaOp(0, 2);
  Gfx_SetAlphaArg1(0, 2);
  Gfx_SetColorOp(1, 1);
  Gfx_SetAlphaOp(1, 1);
  Gfx_SetMinFilter(0, 2);
  Gfx_SetMagFilter(0, 2);
  Gfx_SetAddressMode(0, 3);
  const float left = float(r.x), top = float(r.y), right = float(r.x + r.width), bottom = float(r.y + r.height);
  // Corners run top left, top right, bottom left, bottom right, the order in which a strip's two
  // triangles cover the rectangle.
  const GfxScreenVertex strip[4] = {
      {left, top, 0, 1, 0xFFFFFFFFu, 0, 0, 0},
      {right, top, 0, 1, 0xFFFFFFFFu, 0, 1, 0},
      {left, bottom, 0, 1, 0xFFFFFFFFu, 0, 0, 1},
      {right, bottom, 0, 1, 0xFFFFFFFFu, 0, 1, 1},
  };
  Gfx_DrawScreenPrimitive(5, strip, 4);
  if (stretch) Gfx_PresentStretched(true);
  else Gfx_Present(true);
  Gfx_PopState();
  // The clock starts only after the first picture has been presented, so opening and first
  // decoding do not count as elapsed time, and the sound starts with the picture.
  if (!clockStarted && decoded) {
    startTime = uint32_t(Host_GetTicks());
    clockStarted = 1;
    if (audio) audio->Start();
  }
}

void MoviePlayer::AdvanceFrame() {
  // Stops at frameCount, the position that DecodeNextFrame treats as the end.
  if (currentFrame < info.frameCount) ++currentFrame;
  decoded = 0;
}

bool MoviePlayer::IsFrameEarly() const {
  if (!clockStarted) return false;
  // Unsigned subtraction stays right when the tick count wraps: start 0xFFFFFFF0 and now 0x10 give
  // 32 ms.
  const uint32_t elapsed = uint32_t(Host_GetTicks()) - startTime;
  // Movie_ShowFrame asks after AdvanceFrame, so this is the next picture's time: at 25 fps the
  // first one stays up until 40 ms.
  return elapsed < Movie_FrameDueMs(currentFrame, info.rateNumerator, info.rateDenominator);
}

bool MoviePlayer::IsFrameLate() const {
  constexpr uint32_t kMaxDroppedInARow = 7;
  // Really late only: a picture a frame or two behind (a busy moment of a loaded
  // machine) is still shown, and the clock waits for it; one that is 100 ms and three
  // frames behind is left out to catch up with the sound.
  constexpr uint32_t kLateMs = 100;
  constexpr uint32_t kLateFrames = 3;
  // The last frame is never dropped, and after seven drops in a row a picture is shown however
  // late, so the screen does not freeze on a slow machine.
  if (!clockStarted || !decoded || currentFrame + 1 >= info.frameCount || droppedInARow >= kMaxDroppedInARow)
    return false;
  const uint32_t elapsed = uint32_t(Host_GetTicks()) - startTime;
  const uint32_t due = Movie_FrameDueMs(currentFrame, info.rateNumerator, info.rateDenominator);
  // The length of three frames at this point of the movie. At 25 fps it is 120 ms, so frame 50,
  // due at 2000, counts as late from 2120; at 60 fps it is only 50 ms and the 100 ms limit
  // applies.
  const uint32_t frames = Movie_FrameDueMs(currentFrame + kLateFrames, info.rateNumerator, info.rateDenominator) - due;
  return elapsed >= due + (frames > kLateMs ? frames : kLateMs);
}

MoviePlayer* Movie_GetPlayer() { return gbMovieActive ? gpMoviePlayer : nullptr; }

// Runs one frame from input to pacing. True asks for another call; false means the end, a skip, a
// quit or no player. The movie stays open either way, and closing it is left to the caller.
bool Movie_ShowFrame(int flags) {
  MoviePlayer* player = gpMoviePlayer;
  if (!player) return false;
  if (DrainEvents()) return false;
  if (gbQuitRequested) return false;
  Input_PollAll();
  ControllerSlot* slot = Input_GetSlot(0);
  Input_MergeRowIntoSlot(0, slot);
  if (slot && (slot->newPress & kButtonConfirm)) return false;
  if ((flags & kFlagHoldOnSpace) && Input_IsKeyDown(kGameKeySpace)) return true;

  player->DecodeNextFrame();
  // Every frame is decoded (each builds on the last, and it carries the sound); only
  // the picture of a late one is left out, outside step mode where the caller paces.
  if ((flags & kFlagStepMode) == 0 && player->IsFrameLate()) {
    player->NoteDropped();
    // Returns without drawing or waiting, so the next call can decode the following frame at once.
    player->AdvanceFrame();
    return true;
  }
  player->NoteDrawn();
  // The picture is drawn through a viewport covering the whole display, so the caller's own one is
  // put back afterwards.
  GfxViewport saved{};
  Gfx_GetViewport(&saved);
  const GfxViewport full{0, 0, uint32_t(gpDisplaySettings ? gpDisplaySettings->width : 640),
                         uint32_t(gpDisplaySettings ? gpDisplaySettings->height : 480), 0.0f, 1.0f};
  Gfx_SetViewport(full);
  // The rectangle is stored as edges, while Draw takes a width and height.
  player->Draw(gaMovieRect[0], gaMovieRect[1], gaMovieRect[2] - gaMovieRect[0], gaMovieRect[3] - gaMovieRect[1]);
  Gfx_SetViewport(saved);
  player->AdvanceFrame();

  // Waits for the next frame in 1 ms steps, handling events in between, so Enter and quitting work
  // during the pause too.
  while (player->IsFrameEarly()) {
    if (DrainEvents()) return false;
    if (gbQuitRequested) return false;
    Host_Delay(1);
  }
  return player->FrameNumber() <= player->FrameCount();
}

namespace {

// Creates the player, asking to retry after each failure; false when the prompt gave up.
bool OpenWithRetry(const char* gamePath, int32_t audioTrack) {
  for (;;) {
    // Assigned on failure as well, so the pointer is null whenever this function returns false.
    gpMoviePlayer = MoviePlayer::Create(gamePath, audioTrack);
    if (gpMoviePlayer) return true;
    // Checked before the prompt: a skippable movie is logged and passed over without asking the
    // player.
    if (gbSkipUnplayable) {
      Log_Print("movie %s: %s; skipped", gamePath, GameFile_Exists(gamePath) ? "cannot be played" : "missing");
      return false;
    }
    // A file that exists but cannot be played is named as the unreadable one.
    const int retry = GameFile_Exists(gamePath) ? GameFile_ReportUnreadable(gamePath) : GameFile_ReportLoadError();
    if (retry != 1) return false;
  }
}

}  // namespace

bool Movie_Open(const char* gamePath, int32_t audioTrack) {
  // Only one movie is open at a time; the previous one must close its sink before the new one
  // opens it.
  Movie_Stop();
  SetFullScreenRect();
  if (!OpenWithRetry(gamePath, audioTrack)) return false;
  gbMovieActive = true;
  return true;
}

int Movie_PlaySkippable(const char* gamePath, int flags, int audioTrack) {
  gbSkipUnplayable = true;
  const int result = Movie_PlayFile(gamePath, nullptr, flags, audioTrack);
  // Cleared again so that later movies prompt on failure as usual.
  gbSkipUnplayable = false;
  return result;
}

void Movie_Stop() {
  // Logged before Destroy, which frees the player holding these counts.
  if (gpMoviePlayer && gpMoviePlayer->DroppedFrames())
    Log_Print("movie: %u of %u pictures left out to keep time with the sound", gpMoviePlayer->DroppedFrames(),
              gpMoviePlayer->FrameCount());
  gbMovieActive = false;
  // Destroy accepts null, so stopping with no movie open does no harm.
  MoviePlayer::Destroy(gpMoviePlayer);
  gpMoviePlayer = nullptr;
}

// Returns 2 while a stepped movie has more to show, and 1 once it has ended or could not be
// opened. The path, rectangle and track count only when no movie is open; further step calls
// continue the current one.
int Movie_PlayFile(const char* gamePath, const int16_t* rect, int flags, int audioTrack) {
  constexpr int kFlagStep = 4;
  if (!gbMovieActive) {
    if (rect) {
      gaMovieRect[0] = rect[0];
      gaMovieRect[1] = rect[1];
      // The caller gives left, top, width and height, stored here as edges: 80, 60, 480, 360
      // becomes 80, 60, 560, 420.
      gaMovieRect[2] = rect[0] + rect[2];
      gaMovieRect[3] = rect[1] + rect[3];
    } else {
      SetFullScreenRect();
    }
    if (!OpenWithRetry(gamePath, audioTrack)) return 1;
    gbMovieActive = true;
  }
  if (flags & kFlagStep) {
    // Returns with the movie still open, ready for the next step.
    if (Movie_ShowFrame(flags)) return 2;
  } else {
    // The body is empty because Movie_ShowFrame does its own waiting.
    while (Movie_ShowFrame(flags)) {
    }
  }
  Movie_Stop();
  return 1;
}
