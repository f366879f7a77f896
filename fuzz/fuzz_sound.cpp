// The sound readers on arbitrary bytes: the canonical sample header, the music chunk walk
// and the MS-ADPCM decoder with whatever format record the bytes give.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/mixer.h"
#include "audio/wav.h"

namespace {

void CheckDecode(const uint8_t* format, uint32_t formatSize, const uint8_t* input, uint32_t length, uint32_t capacity) {
  std::vector<int16_t> out(capacity / 2 + 1);
  const uint32_t bytes = Mixer_DecodeMsAdpcm(format, formatSize, input, length, out.data(), capacity);
  if (bytes > capacity || (bytes & 1)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::vector<uint8_t> block(data, data + size);
  const uint32_t n = static_cast<uint32_t>(size);

  WavSample sample{};
  if (Wav_ParseSample(block.data(), n, &sample) == kWavSampleOk &&
      (sample.data < block.data() || sample.data + sample.dataSize > block.data() + block.size())) {
    __builtin_trap();
  }

  MusicStream stream{};
  stream.input = WavInput{nullptr, block.data(), n, 0};
  if (Sound_ReadWavHeader(&stream.input, &stream) == 0) {
    if (stream.format.size() < 18) __builtin_trap();
    if (Sound_FindWavData(&stream.input, &stream) == 0 && Wav_FormatTag(stream) == 2) {
      std::vector<uint8_t> piece(16384);
      const uint32_t got = WavInput_Read(&stream.input, piece.data(), static_cast<uint32_t>(piece.size()));
      CheckDecode(stream.format.data(), static_cast<uint32_t>(stream.format.size()), piece.data(), got, 65152);
    }
  }

  // The raw bytes as a format record followed by blocks, with a small and an odd room.
  if (size >= 16) {
    const uint32_t formatSize = n < 150 ? n : 150;
    CheckDecode(block.data(), formatSize, block.data() + formatSize, n - formatSize, 4096);
    CheckDecode(block.data(), formatSize, block.data() + formatSize, n - formatSize, 33);
  }
  return 0;
}
