// Reads a recorded-run file (".rpl", ".grp") through the game's reader:
//   skarvold-replay dump FILE          one "name value" line per stored item
//   skarvold-replay roundtrip IN OUT   writes the file back (pointer slots become 0)
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/args.h"
#include "host/atomic_save.h"
#include "host/gamefile.h"
#include "host/util.h"
#include "race/replay.h"

namespace {

// The result doubles as main's exit code: 0 when help was asked for on stdout, 2 when wrong
// arguments send the text to stderr.
int Usage(FILE* out = stderr) {
  std::fprintf(out, "usage: skarvold-replay dump FILE\n       skarvold-replay roundtrip IN OUT\n");
  return out == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  Host_Utf8Arguments(&argc, &argv);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    return Usage(stdout);
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  // argc counts the program name too, so "dump FILE" makes 3 and "roundtrip IN OUT" makes 4;
  // surplus arguments are refused.
  if (!((command == "dump" && argc == 3) || (command == "roundtrip" && argc == 4))) return Usage();
  if (command == "roundtrip" && Host_IsSameFile(argv[2], argv[3])) {
    std::fprintf(stderr, "skarvold-replay: %s is the input file; give another output\n", argv[3]);
    return 1;
  }
  std::vector<uint8_t> bytes;
  if (std::string why; !Host_ReadRegularFileBytes(argv[2], &bytes, &why)) {
    std::fprintf(stderr, "skarvold-replay: cannot read %s: %s\n", argv[2], why.c_str());
    return 1;
  }
  // On success the buffer must be released with Util_Free on both command paths below.
  ReplayFileHeader* buffer = Replay_FromImage(bytes.data(), bytes.size());
  if (!buffer) {
    std::fprintf(stderr, "skarvold-replay: %s is not a replay file: %s\n", argv[2], SDL_GetError());
    return 1;
  }
  if (command == "dump") {
    // The dump reads the raw bytes again, so the parsed buffer only served to reject a bad file
    // with a reason.
    Util_Free(buffer);
    for (const std::string& line : Replay_DumpImage(bytes.data(), bytes.size())) std::printf("%s\n", line.c_str());
    // Output is buffered, so a write error such as a full disk may first show at this flush.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  std::vector<uint8_t> image;
  const int built = Replay_ToImage(buffer, &image);
  // Freed before the result is checked, so one call covers success and failure; the save needs
  // only image.
  Util_Free(buffer);
  // A failed build short-circuits the save, leaving OUT untouched.
  if (!built || !Host_SaveFileAtomic(argv[3], image.data(), image.size())) {
    std::fprintf(stderr, "skarvold-replay: cannot write %s: %s\n", argv[3], SDL_GetError());
    return 1;
  }
  return 0;
}
