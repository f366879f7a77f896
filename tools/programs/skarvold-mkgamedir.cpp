// Writes a small game folder in the game's own formats: skarvold-mkgamedir DIR
#include <cstdio>
#include <exception>

#include "fixtures/fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: skarvold-mkgamedir DIR\n");
    return 2;
  }
  try {
    fixtures::WriteSampleGameDir(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "skarvold-mkgamedir: %s\n", e.what());
    return 1;
  }
  return 0;
}
