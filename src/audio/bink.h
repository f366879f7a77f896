// The movie decoder: what the movie player and the tools may call.
// Strict by design: the first inconsistency in a file ends decoding with a fixed
// English message (Bink_GetError); nothing is concealed or repaired.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// How the decoder reads the file. The decoder keeps a copy; `handle` must outlive it.
struct BinkSource {
  void* handle = nullptr;
  uint32_t size = 0;  // whole file in bytes
  // True only when exactly `length` bytes were read from `offset`.
  bool (*read)(void* handle, uint32_t offset, void* dst, uint32_t length) = nullptr;
};

struct MovieInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t frameCount = 0;
  uint32_t rateNumerator = 0;  // frames per second = numerator / denominator
  uint32_t rateDenominator = 0;
  uint32_t audioSampleRate = 0;  // of the chosen track; 0 without one
  uint32_t audioChannels = 0;    // 1 or 2; 0 without a chosen track
};
static_assert(sizeof(MovieInfo) == 28);

// One decoded frame; the caller passes the same record every frame so buffers are reused.
struct BinkFrameOutput {
  std::vector<uint8_t> pixels;  // width x height, rows top first, bytes B G R A (A = 255)
  std::vector<float> samples;   // interleaved by channel; empty without audio this frame
};

// A view of one plane of the last decoded frame (valid until the next decode or open).
struct BinkPlaneView {
  const uint8_t* data = nullptr;  // null when the plane does not exist
  uint32_t stride = 0;
  uint32_t width = 0;  // visible size: the movie's, or half of it rounded up for chroma
  uint32_t height = 0;
};

class BinkDecoder;
struct BinkDecoderDelete {
  void operator()(BinkDecoder* decoder) const;
};
// Owning slot for one decoder.
using BinkHolder = std::unique_ptr<BinkDecoder, BinkDecoderDelete>;

// Places a new, empty decoder in the empty holder.
BinkHolder& Bink_NewDecoder(BinkHolder& holder);
// Destroys the held decoder, if any.
void Bink_DeleteDecoder(BinkHolder& holder);
// Replaces the held decoder with a fresh one and reads the header and index. Chooses the
// last track whose identifier is audioTrackId, track 0 when none matches, none when
// audioTrackId < 0. False with the error text set; the decoder stays held either way.
bool Bink_Open(BinkHolder& holder, const BinkSource& source, int32_t audioTrackId);
// Decodes the next frame in file order. False with the error text set and both vectors
// emptied; after any failure every later call fails with "end of Bink movie". An empty
// holder fails without an error text.
bool Bink_DecodeFrame(BinkHolder& holder, BinkFrameOutput& output);
// Valid while the held decoder lives; an empty holder reads as zeros and "".
const MovieInfo& Bink_GetInfo(const BinkHolder& holder);
const std::string& Bink_GetError(const BinkHolder& holder);
// Plane 0 luma, 1 blue difference (U), 2 red difference (V), 3 alpha, as last decoded.
BinkPlaneView Bink_GetPlane(const BinkHolder& holder, int plane);
