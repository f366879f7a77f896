// Decodes a WAVE file (PCM or MS-ADPCM) or a sample in a .bfl archive through the game's
// own readers into raw 16-bit little-endian PCM, for comparing with other decoders:
//   skarvold-sound FILE [--entry NAME] --raw OUT
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "audio/wav.h"
#include "host/host.h"

namespace {

// The stream also picks the exit code: 0 when help was asked for and goes to standard output, 2
// when the arguments were wrong.
int Usage(FILE* out = stderr) {
  std::fprintf(out, "usage: skarvold-sound FILE [--entry NAME] --raw OUT\n");
  return out == stdout ? 0 : 2;
}

// Returns 1 so that a caller can report and leave in one statement, or keep the code in rc while
// it still has something to release.
int Fail(const std::string& text) {
  std::fprintf(stderr, "skarvold-sound: %s\n", text.c_str());
  return 1;
}

// Writes the low byte first whatever the host's byte order: -2 is 0xFFFE and goes out as FE FF.
void PutS16(std::vector<uint8_t>& out, int16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xff));
  out.push_back(static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xff));
}

// PCM samples as 16-bit: 8-bit data is unsigned around 128.
bool AppendPcm(std::vector<uint8_t>& out, int bits, const uint8_t* data, uint32_t size) {
  if (bits == 16) {
    // WAVE data is already little-endian, so the bytes are copied unchanged. Clearing the lowest
    // bit of size drops half a sample at an odd end: 7 bytes give 6.
    out.insert(out.end(), data, data + (size & ~1u));
    return true;
  }
  if (bits == 8) {
    // Spreads the 8-bit range over 16 bits: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
    for (uint32_t i = 0; i < size; ++i) PutS16(out, static_cast<int16_t>((data[i] - 128) * 256));
    return true;
  }
  return false;
}

// What the written PCM holds, for the closing line.
struct SoundShape {
  unsigned rate = 0;
  unsigned channels = 0;
};

int DecodeEntry(const std::string& name, const std::string& entryName, std::vector<uint8_t>& out, SoundShape* shape) {
  Archive archive{};
  archive.data = static_cast<uint8_t*>(GameFile_LoadWhole(name.c_str(), 1));
  if (!archive.data) return Fail("cannot read " + name);
  const uint32_t size = GameFile_GetLastLoadSize();
  int rc = 0;
  // The size is tested against INT32_MAX first because the archive keeps it as a signed 32-bit
  // number; a larger one would turn negative in the cast below.
  if (size > INT32_MAX || !Archive_Check(archive.data, size, name.c_str())) {
    rc = Fail(name + " is not a usable archive");
  } else {
    archive.size = static_cast<int32_t>(size);
    archive.loaded = 1;
    uint8_t found = 0;
    uint32_t entrySize = 0;
    const uint8_t* entry = Archive_Find(&archive, entryName.c_str(), &found, &entrySize, 0);
    WavSample wav{};
    if (!entry) {
      rc = Fail("no entry " + entryName);
    } else if (Wav_ParseSample(entry, entrySize, &wav) != kWavSampleOk) {
      rc = Fail(entryName + " is not a whole canonical WAVE sample");
    } else if (!AppendPcm(out, wav.bits, wav.data, wav.dataSize)) {
      rc = Fail(entryName + " has " + std::to_string(wav.bits) + "-bit samples");
    } else {
      shape->rate = static_cast<unsigned>(wav.rate);
      shape->channels = static_cast<unsigned>(wav.channels);
    }
  }
  // Failures after the load end up here too, so the buffer is freed on each of those paths. The
  // samples have been copied into out by now.
  Util_Free(archive.data);
  return rc;
}

int DecodeStream(MusicStream& stream, std::vector<uint8_t>& out) {
  const uint16_t tag = Wav_FormatTag(stream);
  const uint16_t bits = static_cast<uint16_t>(stream.format[14] | (stream.format[15] << 8));
  const uint16_t channels = static_cast<uint16_t>(stream.format[2] | (stream.format[3] << 8));
  const uint16_t blockAlign = static_cast<uint16_t>(stream.format[12] | (stream.format[13] << 8));
  // An MS-ADPCM block opens with 7 header bytes per channel. Requiring at least that much keeps
  // the divisions below away from zero and the unsigned subtraction for perBlock from wrapping.
  if (tag == 2 && (channels < 1 || channels > 2 || blockAlign < 7u * channels)) return Fail("unusable MS-ADPCM format");
  if (tag != 1 && tag != 2) return Fail("format tag " + std::to_string(tag) + " is neither PCM nor MS-ADPCM");
  // Whole ADPCM blocks per read, as the music stream reads them.
  const uint32_t unit = tag == 2 ? std::max<uint32_t>(1, 16384 / blockAlign) * blockAlign : 65536;
  // Samples per channel in one block: two from the header, then one for each 4-bit code. A stereo
  // block of 1024 bytes gives 2 + 2 * (1024 - 14) / 2 = 1012.
  const uint32_t perBlock = tag == 2 ? 2 + 2 * (blockAlign - 7u * channels) / channels : 0;
  std::vector<uint8_t> in(unit);
  // Room for a full read. With those 1024-byte stereo blocks, 16 fit in a read, which makes 16 *
  // 1012 * 2 = 32384 values.
  std::vector<int16_t> pcm(tag == 2 ? static_cast<size_t>(unit / blockAlign) * perBlock * channels : 0);
  while (stream.bytesLeft > 0) {
    const uint32_t ask = std::min(stream.bytesLeft, unit);
    const uint32_t got = WavInput_Read(&stream.input, in.data(), ask);
    // Takes off what was asked for, not what arrived, so that the shortfall below adds up: with
    // 100000 bytes declared and 70000 present, the second PCM read asks for 34464, gets 4464 and
    // reports 30000 missing.
    stream.bytesLeft -= ask;
    if (tag == 1 && !AppendPcm(out, bits, in.data(), got)) return Fail(std::to_string(bits) + "-bit PCM");
    if (tag == 2) {
      const uint32_t bytes = Mixer_DecodeMsAdpcm(stream.format.data(), static_cast<uint32_t>(stream.format.size()),
                                                 in.data(), got, pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
      for (uint32_t i = 0; i < bytes / 2; ++i) PutS16(out, pcm[i]);
    }
    // A short data chunk is only a warning: what was decoded so far is kept and the result is
    // still success.
    if (got < ask) {
      std::fprintf(stderr, "skarvold-sound: the data chunk ends %u bytes early\n", ask - got + stream.bytesLeft);
      break;
    }
  }
  return 0;
}

int DecodeFile(const std::string& name, std::vector<uint8_t>& out, SoundShape* shape) {
  GameFileHandle* file = GameFile_Open(name.c_str(), 0);
  if (!file) return Fail("cannot open " + name);
  MusicStream stream{};
  stream.input = WavInput{file, nullptr, 0, 0};
  int rc = 0;
  if (Sound_ReadWavHeader(&stream.input, &stream) != 0) rc = Fail(name + " has no readable WAVE header");
  else if (Sound_FindWavData(&stream.input, &stream) != 0) rc = Fail(name + " has no data chunk");
  else rc = DecodeStream(stream, out);
  if (stream.format.size() < 8) return rc;
  // Little-endian rate: 44 AC 00 00 is 44100. The top byte is made unsigned before the shift so
  // that it cannot run into the sign bit of an int.
  shape->rate = static_cast<unsigned>(stream.format[4] | (stream.format[5] << 8) | (stream.format[6] << 16) |
                                      (static_cast<uint32_t>(stream.format[7]) << 24));
  shape->channels = static_cast<unsigned>(stream.format[2] | (stream.format[3] << 8));
  GameFile_Close(file);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  Host_Utf8Arguments(&argc, &argv);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    return Usage(stdout);
  std::string input, entry, raw;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that comes last without its value matches neither test and, starting with a dash,
    // is no input either, so it ends in the usage text. So does a second input name.
    if (a == "--entry" && i + 1 < argc) entry = argv[++i];
    else if (a == "--raw" && i + 1 < argc) raw = argv[++i];
    else if (input.empty() && !a.empty() && a[0] != '-') input = a;
    else return Usage();
  }
  if (input.empty() || raw.empty()) return Usage();

  // The file's folder becomes the data folder, so the game's own file layer reads it.
  std::error_code ec;
  // Made absolute first because a bare file name has no parent folder, and the data folder built
  // below would then be just "/".
  const std::filesystem::path file = std::filesystem::absolute(Host_PathFromUtf8(input), ec);
  if (ec || !std::filesystem::is_regular_file(file, ec)) return Fail(input + " is not a file");
  const std::string name = Host_PathToUtf8(file.filename());
  if (name.find('\\') != std::string::npos) return Fail(input + ": a backslash in the file name cannot be read");
  Host_SetUserDir("");
  Host_SetDataDir((Host_PathToUtf8(file.parent_path()) + "/").c_str());

  // Must come before the save, which would otherwise replace the input with raw PCM.
  if (Host_IsSameFile(input, raw)) return Fail(raw + " is the input file; give another output");

  std::vector<uint8_t> out;
  SoundShape shape;
  const int rc = entry.empty() ? DecodeFile(name, out, &shape) : DecodeEntry(name, entry, out, &shape);
  // Leaves before anything is written, so a failed decode does not touch an existing output file.
  if (rc != 0) return rc;
  if (!Host_SaveFileAtomic(raw.c_str(), out.data(), out.size()))
    return Fail("cannot write " + raw + ": " + SDL_GetError());
  std::printf("%s: %zu bytes of 16-bit little-endian PCM, %u Hz, %u channel%s\n", raw.c_str(), out.size(),
              shape.rate, shape.channels, shape.channels == 1 ? "" : "s");
  return 0;
}
