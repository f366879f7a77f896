// The music decoder against ffmpeg decoding the same minute of stereo MS-ADPCM to raw
// PCM, and the mixer's cost for 32 voices per second of output.
#include <benchmark/benchmark.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/mixer.h"
#include "audio/wav.h"
#include "host/env.h"

namespace {

// Before main: once a process has been started SDL reads its own copy of the
// environment, so a later setenv would not reach the mixer's device.
const bool gbDummyAudio = Host_SetEnv("SDL_AUDIO_DRIVER", "dummy");

std::string Which(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin";
  size_t start = 0;
  while (true) {
    const size_t end = dirs.find(':', start);
    const auto candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
    if (std::filesystem::exists(candidate)) return candidate.string();
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}

// Runs a command quietly; its exit code.
int Run(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const SDL_PropertiesID props = SDL_CreateProperties();
  SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ARGS_POINTER, argv.data());
  SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDOUT_NUMBER, SDL_PROCESS_STDIO_NULL);
  SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDERR_NUMBER, SDL_PROCESS_STDIO_NULL);
  SDL_Process* process = SDL_CreateProcessWithProperties(props);
  SDL_DestroyProperties(props);
  if (!process) return -1;
  int code = -1;
  SDL_WaitProcess(process, true, &code);
  SDL_DestroyProcess(process);
  return code;
}

// A minute of stereo MS-ADPCM in 2048-byte blocks, made once by ffmpeg.
struct Minute {
  std::string ffmpeg;
  std::filesystem::path file;
  std::vector<uint8_t> format, data;
  bool ok = false;
  Minute() {
    ffmpeg = Which("ffmpeg");
    if (ffmpeg.empty()) return;
    file = std::filesystem::temp_directory_path() / ("skarvold-bench-" + std::to_string(getpid()) + ".wav");
    if (Run({ffmpeg, "-y", "-f", "lavfi", "-i",
             "aevalsrc=exprs=0.4*sin(2*PI*440*t)+0.1*random(0)|0.4*sin(2*PI*660*t)+0.1*random(1):s=44100:d=60",
             "-c:a", "adpcm_ms", "-block_size", "2048", file.string()}) != 0) {
      return;
    }
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MusicStream stream{};
    stream.input = WavInput{nullptr, bytes.data(), static_cast<uint32_t>(bytes.size()), 0};
    if (Sound_ReadWavHeader(&stream.input, &stream) != 0 || Sound_FindWavData(&stream.input, &stream) != 0) return;
    format = stream.format;
    data.resize(stream.dataSize);
    data.resize(WavInput_Read(&stream.input, data.data(), stream.dataSize));
    ok = true;
  }
  ~Minute() {
    std::error_code ec;
    if (!file.empty()) std::filesystem::remove(file, ec);
  }
};

const Minute& GetMinute() {
  static const Minute minute;
  return minute;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// As the music stream decodes: 16384 input bytes into one 65152-byte ring block at a time.
double DecodeMinute(const Minute& m, std::vector<int16_t>& block) {
  const auto start = std::chrono::steady_clock::now();
  for (size_t at = 0; at + 16384 <= m.data.size(); at += 16384) {
    Mixer_DecodeMsAdpcm(m.format.data(), static_cast<uint32_t>(m.format.size()), m.data.data() + at, 16384,
                        block.data(), 65152);
    benchmark::DoNotOptimize(block.data());
  }
  return Seconds(start);
}

// ffmpeg's own account of decoding the file to raw 16-bit PCM ("-benchmark" real time,
// which leaves out its start-up and probing); negative when it did not run.
double FfmpegMinute(const Minute& m, const std::filesystem::path& log) {
  const std::string command = m.ffmpeg + " -nostdin -hide_banner -threads 1 -benchmark -i '" + m.file.string() +
                              "' -f s16le -y /dev/null > '" + log.string() + "' 2>&1";
  if (std::system(command.c_str()) != 0) return -1.0;
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t at = text.find("rtime=");
  return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + 6);
}

// The fastest run of each side counts, which keeps the load of a shared machine out of
// the ratio; above 1 the game's decoder is the faster.
void BM_MsAdpcmMinuteVsFfmpeg(benchmark::State& state) {
  const Minute& m = GetMinute();
  if (!m.ok) return state.SkipWithError("ffmpeg could not make the minute of MS-ADPCM");
  const auto log = std::filesystem::temp_directory_path() / ("skarvold-bench-" + std::to_string(getpid()) + ".txt");
  std::vector<int16_t> block(65152 / 2);
  double ours = 1e9, theirs = 1e9;
  for (auto _ : state) {
    const double mine = DecodeMinute(m, block);
    const double ffmpeg = FfmpegMinute(m, log);
    if (ffmpeg < 0) return state.SkipWithError("ffmpeg did not run");
    state.SetIterationTime(mine);
    ours = std::min(ours, mine);
    theirs = std::min(theirs, ffmpeg);
  }
  std::error_code ec;
  std::filesystem::remove(log, ec);
  state.counters["ours_ms"] = ours * 1000;
  state.counters["ffmpeg_ms"] = theirs * 1000;
  state.counters["speed_ratio"] = theirs / ours;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(m.data.size()));
}
BENCHMARK(BM_MsAdpcmMinuteVsFfmpeg)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// One second of 22050 Hz output from 32 looping voices at assorted pitches, in the
// 1024-frame requests a device makes; the ratio is the share of real time it takes.
void BM_Mix32VoicesOneSecond(benchmark::State& state) {
  (void)gbDummyAudio;
  Mixer_SetPaused(1);  // the device's own callback stays idle; this loop is the only mixer
  if (!Mixer_Init(22050)) return state.SkipWithError("no audio device");
  std::vector<MixerBuffer*> voices;
  for (int v = 0; v < 32; ++v) {
    MixerBuffer* b = Mixer_CreateBuffer(v % 2 ? 22050 : 44100, 16, v % 3 ? 1 : 2, 88200);
    for (uint32_t i = 0; i < 88200; ++i) b->sample->data[i] = static_cast<uint8_t>(i * 7 + v);
    Mixer_SetBufferFrequency(b, 11025 + 1000 * static_cast<uint32_t>(v));
    Mixer_SetBufferVolume(b, -100 * v);
    Mixer_PlayBuffer(b, 1);
    voices.push_back(b);
  }
  for (auto _ : state) {
    for (int done = 0; done < 22050; done += 1024) benchmark::DoNotOptimize(Mixer_MixBlock(std::min(1024, 22050 - done)));
  }
  for (MixerBuffer* b : voices) Mixer_ReleaseBuffer(b);
  Mixer_Shutdown();
  state.counters["seconds_per_output_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Mix32VoicesOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
