// Reads a stored car record image through the game's converter:
//   skarvold-car dump FILE           one "name value" line per element
//   skarvold-car roundtrip IN OUT    writes the image back through the record
#include <SDL3/SDL.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "car/car.h"
#include "car/car_image.h"
#include "car/car_records.h"
#include "host/args.h"
#include "host/atomic_save.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: skarvold-car dump FILE\n       skarvold-car roundtrip IN OUT\n");
  return 2;
}

// The whole file, refused unless it is exactly one stored image.
bool ReadImage(const char* path, CarState* car) {
  std::ifstream in(Host_PathFromUtf8(path), std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "skarvold-car: cannot read %s\n", path);
    return false;
  }
  // One byte more than an image is enough to tell a longer file.
  std::vector<char> bytes(kCarStateImageSize + 1);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const auto size = static_cast<size_t>(in.gcount());
  if (in.bad()) {
    std::fprintf(stderr, "skarvold-car: cannot read %s\n", path);
    return false;
  }
  if (size != kCarStateImageSize) {
    std::fprintf(stderr, "skarvold-car: %s is not a car record image: %s bytes, not %zu\n", path,
                 size > kCarStateImageSize ? "more than 3108" : std::to_string(size).c_str(), kCarStateImageSize);
    return false;
  }
  if (!Car_LoadImage(car, bytes.data(), size)) {
    std::fprintf(stderr, "skarvold-car: %s: %s\n", path, SDL_GetError());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Host_Utf8Arguments(&argc, &argv);
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  if (!((command == "dump" && argc == 3) || (command == "roundtrip" && argc == 4))) return Usage();

  if (command == "roundtrip" && Host_IsSameFile(argv[2], argv[3])) {
    std::fprintf(stderr, "skarvold-car: %s is the input file; give another output\n", argv[3]);
    return 1;
  }
  static CarState car;
  if (!ReadImage(argv[2], &car)) return 1;
  uint8_t image[kCarStateImageSize];
  Car_StoreImage(image, &car);
  if (command == "dump") {
    for (const std::string& line : Car_DumpImage(image)) std::printf("%s\n", line.c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (!Host_SaveFileAtomic(argv[3], image, sizeof image)) {
    std::fprintf(stderr, "skarvold-car: cannot write %s: %s\n", argv[3], SDL_GetError());
    return 1;
  }
  return 0;
}
