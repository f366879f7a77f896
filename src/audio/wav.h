// The two WAVE readers of the sound layer: the canonical 44-byte header of archive
// samples, and the chunk walk of streamed music over a game file or a block in memory.
#pragma once

#include <cstdint>
#include <vector>

struct GameFileHandle;

// A canonical sample as found in an archive entry; `data` points into the entry.
struct WavSample {
  int32_t channels;
  int32_t rate;
  int32_t bits;
  const uint8_t* data;
  uint32_t dataSize;
};

enum WavSampleResult {
  kWavSampleOk = 0,
  kWavSampleNotWave,     // no "WAVE" at offset 8: the id is kept without a sound
  kWavSampleShort,       // the entry ends inside the 44-byte header
  kWavSampleDataPastEnd  // the stated data size runs past the entry
};

// Reads only the fields the game uses: channels, rate, bits and the data size at 40.
WavSampleResult Wav_ParseSample(const uint8_t* entry, uint32_t size, WavSample* out);

// Where the music reader's bytes come from: an open game file, else the memory block.
struct WavInput {
  GameFileHandle* file;
  const uint8_t* data;
  uint32_t size;
  uint32_t position;
};

bool WavInput_Seek(WavInput* in, uint32_t offset);
uint32_t WavInput_Read(WavInput* in, void* out, uint32_t length);  // bytes read

// The open music track: the format record is the 16-byte "fmt " body, a 16-bit count of
// extra bytes, then those bytes.
struct MusicStream {
  std::vector<uint8_t> format;
  WavInput input;
  uint32_t bytesLeft;
  uint32_t dataSize;
  uint32_t riffSize;
};

inline uint16_t Wav_FormatTag(const MusicStream& s) {
  return s.format.size() >= 2 ? static_cast<uint16_t>(s.format[0] | (s.format[1] << 8)) : 0;
}

// 0 when the RIFF header and a "fmt " chunk were read, -1 otherwise.
int Sound_ReadWavHeader(WavInput* in, MusicStream* stream);
// 0 with the input at the first data byte and bytesLeft = dataSize; -1 without a "data" chunk.
int Sound_FindWavData(WavInput* in, MusicStream* stream);
