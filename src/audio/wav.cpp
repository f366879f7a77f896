// WAVE headers, read field by field; every offset is checked in 64 bits so a hostile
// size cannot wrap the walk back into the header.
#include "audio/wav.h"

#include <algorithm>
#include <cstring>

#include "host/host.h"

namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift, so a top byte of 128 or more does not reach the sign bit
// of an int.
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// A short read counts as failure, so callers never look at a partly filled buffer.
bool ReadAt(WavInput* in, uint64_t offset, void* out, uint32_t length) {
  if (offset > UINT32_MAX || !WavInput_Seek(in, static_cast<uint32_t>(offset))) return false;
  return WavInput_Read(in, out, length) == length;
}

// Visits the chunk headers from offset 12 while the next one starts inside the RIFF size;
// `visit` returns 1 to stop with success, -1 to stop with failure, 0 to go on.
template <typename Visit>
int WalkChunks(WavInput* in, uint32_t riffSize, Visit visit) {
  // The RIFF size leaves out the eight bytes of its own tag and size field, hence the 8 added
  // back.
  const uint64_t end = static_cast<uint64_t>(riffSize) + 8;
  uint64_t offset = 12;
  while (offset + 8 <= end) {
    uint8_t header[8];
    if (!ReadAt(in, offset, header, 8)) return -1;
    const uint32_t size = U32(header + 4);
    const int r = visit(header, size, offset + 8);
    // The visitor's 1 becomes the callers' 0 for success; running out of chunks is a failure, like
    // -1.
    if (r != 0) return r > 0 ? 0 : -1;
    // Chunk bodies are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
    offset += 8 + static_cast<uint64_t>(size) + (size & 1);
  }
  return -1;
}

}  // namespace

// The tag is tested before the full header length, so a 20-byte entry with "WAVE" is reported as
// short, not as a non-WAVE entry. The first two failures leave the output untouched; the past-end
// result comes with all fields filled in.
WavSampleResult Wav_ParseSample(const uint8_t* entry, uint32_t size, WavSample* out) {
  if (!entry || size < 12 || std::memcmp(entry + 8, "WAVE", 4) != 0) return kWavSampleNotWave;
  if (size < 44) return kWavSampleShort;
  out->channels = U16(entry + 22);
  out->rate = static_cast<int32_t>(U32(entry + 24));
  out->bits = U16(entry + 34);
  out->dataSize = U32(entry + 40);
  out->data = entry + 44;
  // Comparing with what remains after the header avoids adding 44 to a size that could wrap; the
  // length test above keeps the subtraction from going below zero.
  if (out->dataSize > size - 44) return kWavSampleDataPastEnd;
  return kWavSampleOk;
}

bool WavInput_Seek(WavInput* in, uint32_t offset) {
  // The file seek takes a signed offset, so larger values are refused before the cast could turn
  // them negative.
  if (in->file) return offset <= INT32_MAX && GameFile_Seek(in->file, static_cast<int32_t>(offset), 0) >= 0;
  in->position = offset;  // past the end is allowed; reads there come back empty
  return true;
}

uint32_t WavInput_Read(WavInput* in, void* out, uint32_t length) {
  if (in->file) return GameFile_Read(in->file, out, length);
  // This must precede the subtraction below, which would wrap for a position past the end.
  if (in->position >= in->size) return 0;
  const uint32_t n = std::min(length, in->size - in->position);
  std::memcpy(out, in->data + in->position, n);
  in->position += n;
  return n;
}

// Leaves riffSize and the format record in the stream; Sound_FindWavData needs riffSize, so this
// has to run first.
int Sound_ReadWavHeader(WavInput* in, MusicStream* stream) {
  uint8_t riff[12];
  if (!ReadAt(in, 0, riff, 12)) return -1;
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return -1;
  stream->riffSize = U32(riff + 4);
  // Demands room for at least one chunk header after the 12-byte RIFF header.
  if (static_cast<uint64_t>(stream->riffSize) + 8 < 20) return -1;
  return WalkChunks(in, stream->riffSize, [&](const uint8_t* header, uint32_t size, uint64_t body) {
    if (std::memcmp(header, "fmt ", 4) != 0) return 0;
    if (size < 16) return -1;
    uint8_t fmt[16];
    if (!ReadAt(in, body, fmt, 16)) return -1;
    uint16_t extra = 0;
    // Plain PCM, tag 1, gets a zero count even if its chunk is longer; otherwise the count is read
    // straight after the 16 bytes just taken.
    if (size >= 18 && U16(fmt) != 1) {
      uint8_t count[2];
      if (WavInput_Read(in, count, 2) != 2) return -1;
      extra = U16(count);
    }
    stream->format.assign(fmt, fmt + 16);
    stream->format.push_back(static_cast<uint8_t>(extra & 0xff));
    stream->format.push_back(static_cast<uint8_t>(extra >> 8));
    // The record is at least 18 bytes long, with the count at offset 16 where the ADPCM decoder
    // looks for it; 32 extra bytes make it 50.
    stream->format.resize(18u + extra);
    if (extra && WavInput_Read(in, stream->format.data() + 18, extra) != extra) return -1;
    return 1;
  });
}

// Walks from the first chunk on each call, whatever the input's position, so calling it again
// rewinds the track; the music loop relies on this.
int Sound_FindWavData(WavInput* in, MusicStream* stream) {
  return WalkChunks(in, stream->riffSize, [&](const uint8_t* header, uint32_t size, uint64_t body) {
    if (std::memcmp(header, "data", 4) != 0) return 0;
    if (body > UINT32_MAX || !WavInput_Seek(in, static_cast<uint32_t>(body))) return -1;
    stream->bytesLeft = stream->dataSize = size;
    return 1;
  });
}
