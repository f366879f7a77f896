// Decodes a movie with the game's own decoder:
//   skarvold-bink FILE [--yuv OUT] [--bgra OUT] [--pcm OUT] [--track ID]
// --yuv writes each frame's planes as Y, U, V (and A with an alpha plane), cropped to the
// picture; --bgra the converted pictures; --pcm the chosen track's samples as interleaved
// 32-bit floats. Outputs appear only when every frame decoded.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/bink.h"
#include "host/host.h"

namespace {

bool ReadMemory(void* handle, uint32_t offset, void* dst, uint32_t length) {
  const auto* file = static_cast<const std::vector<uint8_t>*>(handle);
  // The offset is tested first so that the subtraction cannot wrap. With a 100-byte file, offset
  // 96 and length 8, 100 - 96 leaves 4 bytes, so the read is refused and dst stays untouched.
  if (offset > file->size() || file->size() - offset < length) return false;
  std::memcpy(dst, file->data() + offset, length);
  return true;
}

// Written beside the target and renamed over it once complete.
class Output {
 public:
  // An empty path stands for an output nobody asked for: no temporary file is opened, Write does
  // nothing, and ok and Commit report success, so callers can treat all outputs alike.
  explicit Output(std::string path) : path_(std::move(path)), temp_(path_ + ".tmp") {
    if (!path_.empty()) out_.open(Host_PathFromUtf8(temp_), std::ios::binary | std::ios::trunc);
  }
  // Removes the temporary file unless Commit renamed it, which covers every early return in main
  // once the outputs exist. The stream is closed first because Windows does not delete a file that
  // is still open this way.
  ~Output() {
    if (!path_.empty() && !committed_) {
      out_.close();
      std::error_code ec;
      std::filesystem::remove(Host_PathFromUtf8(temp_), ec);
    }
  }
  bool wanted() const { return !path_.empty(); }
  bool ok() const { return !wanted() || bool(out_); }
  void Write(const uint8_t* data, size_t n) {
    if (wanted()) out_.write(reinterpret_cast<const char*>(data), std::streamsize(n));
  }
  // Closing flushes the last buffered bytes, so the stream is tested only afterwards. A failed
  // Write leaves its error state set, which is why Write itself reports nothing. When the rename
  // fails, committed_ stays false and the destructor cleans up.
  bool Commit() {
    if (!wanted()) return true;
    out_.close();
    if (!out_) return false;
    std::error_code ec;
    std::filesystem::rename(Host_PathFromUtf8(temp_), Host_PathFromUtf8(path_), ec);
    committed_ = !ec;
    return committed_;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_, temp_;
  std::ofstream out_;
  bool committed_ = false;
};

int Usage(FILE* out = stderr) {
  std::fprintf(out, "usage: skarvold-bink FILE [--yuv OUT] [--bgra OUT] [--pcm OUT] [--track ID]\n");
  return out == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  Host_Utf8Arguments(&argc, &argv);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    return Usage(stdout);
  std::string input, yuvPath, bgraPath, pcmPath;
  long track = -1;
  bool trackGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option given last, without its value, fails this test and ends in the usage branch
    // because it starts with a dash.
    if ((arg == "--yuv" || arg == "--bgra" || arg == "--pcm" || arg == "--track") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--yuv") yuvPath = value;
      if (arg == "--bgra") bgraPath = value;
      if (arg == "--pcm") pcmPath = value;
      if (arg == "--track") {
        char* end = nullptr;
        errno = 0;
        track = std::strtol(value.c_str(), &end, 10);
        // Each test catches a different bad number: errno one too large for long, *end trailing
        // text as in "3x", and value.empty() an empty argument, for which strtol stops at the
        // terminator and returns 0.
        if (errno || !end || *end || value.empty() || track < -1 || track > INT32_MAX) return Usage();
        trackGiven = true;
      }
    } else if (!arg.empty() && arg[0] != '-' && input.empty()) {
      input = arg;
    } else {
      return Usage();
    }
  }
  if (input.empty()) return Usage();
  // Samples asked for without a track: the first one.
  if (!trackGiven && !pcmPath.empty()) track = 0;
  // These checks run before any output is opened, because Commit's rename replaces whatever
  // regular file has the target name.
  for (const std::string* out : {&yuvPath, &bgraPath, &pcmPath}) {
    if (out->empty()) continue;
    if (Host_IsSameFile(input, *out)) {
      std::fprintf(stderr, "skarvold-bink: %s is the input file; give another output\n", out->c_str());
      return 1;
    }
    std::error_code ec;
    // symlink_status looks at the link itself, so a link is refused even when it points to a
    // regular file. A path whose status cannot be read has type none and is refused too.
    const auto type = std::filesystem::symlink_status(Host_PathFromUtf8(*out), ec).type();
    if (type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::regular) {
      std::fprintf(stderr, "skarvold-bink: %s is not a regular file; it is left alone\n", out->c_str());
      return 1;
    }
  }

  std::vector<uint8_t> file;
  {
    std::ifstream in(Host_PathFromUtf8(input), std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "skarvold-bink: cannot open %s\n", input.c_str());
      return 1;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0);
    // Sizes and offsets are handed to the decoder as uint32_t, so a longer file is turned down
    // before any memory is reserved for it.
    if (size >= 0 && uint64_t(size) <= 0xFFFFFFFFu) {
      file.resize(size_t(size));
      in.read(reinterpret_cast<char*>(file.data()), size);
    }
    if (size < 0 || uint64_t(size) > 0xFFFFFFFFu || !in) {
      std::fprintf(stderr, "skarvold-bink: %s cannot be read whole\n", input.c_str());
      return 1;
    }
  }

  BinkHolder holder;
  Bink_NewDecoder(holder);
  // The source keeps only a pointer to the vector, so file must stay alive and unchanged while
  // frames are decoded. It is declared before holder and therefore destroyed after it.
  const BinkSource source{&file, uint32_t(file.size()), ReadMemory};
  if (!Bink_Open(holder, source, int32_t(track))) {
    std::fprintf(stderr, "skarvold-bink: %s: %s\n", input.c_str(), Bink_GetError(holder).c_str());
    return 1;
  }
  const MovieInfo info = Bink_GetInfo(holder);
  std::printf("%ux%u, %u frames at %u/%u fps, %u Hz/%u channels\n", info.width, info.height, info.frameCount,
              info.rateNumerator, info.rateDenominator, info.audioSampleRate, info.audioChannels);

  // Tested before the outputs are constructed, so a movie without the wanted sound leaves no
  // temporary file behind.
  if (!pcmPath.empty() && (info.audioChannels == 0 || info.audioSampleRate == 0)) {
    std::fprintf(stderr, "skarvold-bink: %s has no sound track %ld\n", input.c_str(), track);
    return 1;
  }
  Output yuv(yuvPath), bgra(bgraPath), pcm(pcmPath);
  for (Output* o : {&yuv, &bgra, &pcm}) {
    if (!o->ok()) {
      std::fprintf(stderr, "skarvold-bink: cannot write %s\n", o->path().c_str());
      return 1;
    }
  }
  BinkFrameOutput frame;
  for (uint32_t n = 0; n < info.frameCount; ++n) {
    if (!Bink_DecodeFrame(holder, frame)) {
      std::fprintf(stderr, "skarvold-bink: frame %u: %s\n", n + 1, Bink_GetError(holder).c_str());
      return 1;
    }
    if (yuv.wanted()) {
      for (int plane : {0, 1, 2, 3}) {
        const BinkPlaneView view = Bink_GetPlane(holder, plane);
        if (!view.data) continue;
        // Rows are written one at a time because stride can exceed width. With a stride of 656 and
        // a width of 640, row 2 starts at byte 1312 and its last 16 bytes are left out.
        for (uint32_t y = 0; y < view.height; ++y) yuv.Write(view.data + size_t(y) * view.stride, view.width);
      }
    }
    bgra.Write(frame.pixels.data(), frame.pixels.size());
    pcm.Write(reinterpret_cast<const uint8_t*>(frame.samples.data()), frame.samples.size() * sizeof(float));
  }
  // Reached only after the whole frame loop succeeded; until here the target names have not been
  // touched.
  for (Output* o : {&yuv, &bgra, &pcm}) {
    if (!o->Commit()) {
      std::fprintf(stderr, "skarvold-bink: cannot write %s\n", o->path().c_str());
      return 1;
    }
  }
  return 0;
}
