// Writes the seed corpus of one fuzz target: skarvold-mkseeds TARGET DIR
#include <cstdio>
#include <exception>
#include <string>

#include "fixtures/fixtures.h"
#include "host/args.h"

// Hands a target name and a folder to the seed writer and turns the outcome into an exit code: 2
// for a wrong argument count, 1 for an exception or for a negative result, which is reported as an
// unknown target, and 0 otherwise.
int main(int argc, char** argv) {
  Host_Utf8Arguments(&argc, &argv);
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::printf("usage: skarvold-mkseeds TARGET DIR\n  writes the seed corpus of one fuzz target into DIR\n");
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: skarvold-mkseeds TARGET DIR\n");
    return 2;
  }
  try {
    if (fixtures::WriteFuzzSeeds(argv[1], Host_PathFromUtf8(argv[2])) < 0) {
      std::fprintf(stderr, "skarvold-mkseeds: no fuzz target %s; the targets are: %s\n", argv[1],
                   fixtures::FuzzSeedTargets().c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "skarvold-mkseeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
