// Writes a test movie that uses every block type:
//   skarvold-mkbink OUT WIDTHxHEIGHT [--frames N] [--alpha] [--seed S] [--tracks N]
// With --tracks, N audio tracks of noise (alternately 22050 Hz stereo DCT and 44100 Hz mono
// RDFT) with identifiers 0 to N-1.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <string>

#include "fixtures/bink_writer.h"
#include "host/args.h"

namespace {

// Turns a command line into one movie in memory and writes it to a file. main checks all arguments
// before anything is built, so a usage mistake returns 2 with no file touched. Building the movie,
// adding the soundtracks and writing share one try block, whose failure prints the message and
// returns 1. Usage returns 0 only when it prints to stdout, which is how --help differs from a
// mistake.
int Usage(FILE* out = stderr) {
  std::fprintf(out, "usage: skarvold-mkbink OUT WIDTHxHEIGHT [--frames N] [--alpha] [--seed S] [--tracks N]\n");
  return out == stdout ? 0 : 2;
}

// strtoul takes a minus sign and wraps the value, so a leading "-" is refused here. The tests on
// end refuse empty text and trailing characters such as "12a". out is overwritten even when the
// result is false.
bool Number(const char* text, unsigned long lo, unsigned long hi, unsigned long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtoul(text, &end, 10);
  return !errno && end && end != text && !*end && text[0] != '-' && out >= lo && out <= hi;
}

}  // namespace

int main(int argc, char** argv) {
  Host_Utf8Arguments(&argc, &argv);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    return Usage(stdout);
  if (argc < 3) return Usage();
  const std::string out = argv[1];
  const std::string size = argv[2];
  const size_t x = size.find('x');
  unsigned long width = 0, height = 0, frames = 2, seed = 1, tracks = 0;
  // Each side may reach 4096, but the area is capped as well: 4096x2160 is exactly 8847360 and
  // passes, 4096x2161 does not.
  if (x == std::string::npos || !Number(size.substr(0, x).c_str(), 1, 4096, width) ||
      !Number(size.substr(x + 1).c_str(), 1, 4096, height) || width * height > 8847360)
    return Usage();
  bool alpha = false;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--alpha") {
      alpha = true;
    } else if (arg == "--frames" && i + 1 < argc) {
      if (!Number(argv[++i], 1, 100000, frames)) return Usage();
    } else if (arg == "--seed" && i + 1 < argc) {
      if (!Number(argv[++i], 0, 0xFFFFFFFFul, seed)) return Usage();
    } else if (arg == "--tracks" && i + 1 < argc) {
      if (!Number(argv[++i], 0, 256, tracks)) return Usage();
    } else {
      return Usage();
    }
  }
  try {
    fixtures::BinkMovie movie = fixtures::MakeBinkTestMovie(uint32_t(width), uint32_t(height), uint32_t(frames), alpha,
                                                            uint32_t(seed));
    // Each track gets its own noise seed, 1000 apart: with seed 1 the tracks use 1, 1001, 2001 and
    // so on.
    for (unsigned long t = 0; t < tracks; ++t)
      fixtures::AddBinkSoundtrack(movie, t % 2 ? 44100u : (22050u | (1u << 28) | (1u << 29)), int32_t(t),
                                  uint32_t(seed + 1000 * t));
    fixtures::WriteFile(Host_PathFromUtf8(out), fixtures::WriteBinkMovie(movie));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "skarvold-mkbink: %s\n", e.what());
    return 1;
  }
  return 0;
}
