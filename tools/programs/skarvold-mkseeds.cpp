// Writes the seed corpus of one fuzz target: skarvold-mkseeds TARGET DIR
#include <cstdio>
#include <exception>

#include "fixtures/fixtures.h"
#include "host/args.h"

int main(int argc, char** argv) {
  Host_Utf8Arguments(&argc, &argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: skarvold-mkseeds TARGET DIR\n");
    return 2;
  }
  try {
    fixtures::WriteFuzzSeeds(argv[1], Host_PathFromUtf8(argv[2]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "skarvold-mkseeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
