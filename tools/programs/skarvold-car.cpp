// Reads a stored car record image through the game's converter:
//   skarvold-car dump FILE                  one "name value" line per element
//   skarvold-car roundtrip IN OUT           writes the image back through the record
//   skarvold-car dump-damage FILE           the same for a stored damage record
//   skarvold-car roundtrip-damage IN OUT
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>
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

int Usage(FILE* out = stderr) {
  std::fprintf(out,
               "usage: skarvold-car dump FILE\n       skarvold-car roundtrip IN OUT\n"
               "       skarvold-car dump-damage FILE\n       skarvold-car roundtrip-damage IN OUT\n");
  return out == stdout ? 0 : 2;
}

// The whole file, refused unless it is exactly one stored image of `expected` bytes.
bool ReadBytes(const char* path, size_t expected, const char* what, std::vector<char>* bytes) {
  std::ifstream in(Host_PathFromUtf8(path), std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "skarvold-car: cannot read %s\n", path);
    return false;
  }
  // One byte more than an image is enough to tell a longer file.
  bytes->assign(expected + 1, 0);
  in.read(bytes->data(), static_cast<std::streamsize>(bytes->size()));
  const auto size = static_cast<size_t>(in.gcount());
  // Reading one byte past a file of the right size reaches its end and sets the stream's fail
  // state, so only bad() tells a real read error. The byte count then decides whether the length
  // fits.
  if (in.bad()) {
    std::fprintf(stderr, "skarvold-car: cannot read %s\n", path);
    return false;
  }
  if (size != expected) {
    // At most expected + 1 bytes were read, so the true size of a longer file is unknown and the
    // message says only "more than".
    const std::string got = size > expected ? "more than " + std::to_string(expected) : std::to_string(size);
    std::fprintf(stderr, "skarvold-car: %s is not a %s image: %s bytes, not %zu\n", path, what, got.c_str(),
                 expected);
    return false;
  }
  // Drops the spare byte, so the caller passes exactly one image to the loader.
  bytes->resize(size);
  return true;
}

// Two stages can refuse the file: ReadBytes reports a wrong length itself, while a refusal by the
// converter is explained through SDL_GetError.
bool ReadImage(const char* path, CarState* car) {
  std::vector<char> bytes;
  if (!ReadBytes(path, kCarStateImageSize, "car record", &bytes)) return false;
  if (!Car_LoadImage(car, bytes.data(), bytes.size())) {
    std::fprintf(stderr, "skarvold-car: %s: %s\n", path, SDL_GetError());
    return false;
  }
  return true;
}

bool ReadDamageImage(const char* path, CarDamage* damage) {
  std::vector<char> bytes;
  if (!ReadBytes(path, kCarDamageImageSize, "damage record", &bytes)) return false;
  if (!Damage_LoadImage(damage, bytes.data(), bytes.size())) {
    std::fprintf(stderr, "skarvold-car: %s: %s\n", path, SDL_GetError());
    return false;
  }
  return true;
}

// Handles both damage commands. It relies on main having matched the argument count to the
// command, since argv[3] exists only for the roundtrip.
int Damage(const std::string& command, char** argv) {
  static CarDamage damage;
  if (!ReadDamageImage(argv[2], &damage)) return 1;
  uint8_t image[kCarDamageImageSize];
  // The image is rebuilt from the record instead of reusing the input bytes, so both the dump and
  // the written file show what came through the conversion.
  Damage_StoreImage(image, &damage);
  if (command == "dump-damage") {
    for (const std::string& line : Damage_DumpImage(image)) std::printf("%s\n", line.c_str());
    // printf output may still sit in the buffer; flushing here turns a failed write, such as a
    // full disk, into exit code 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (!Host_SaveFileAtomic(argv[3], image, sizeof image)) {
    std::fprintf(stderr, "skarvold-car: cannot write %s: %s\n", argv[3], SDL_GetError());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Host_Utf8Arguments(&argc, &argv);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    return Usage(stdout);
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const bool dump = command == "dump" || command == "dump-damage";
  const bool roundtrip = command == "roundtrip" || command == "roundtrip-damage";
  // The exact counts are what make argv[3] valid in the roundtrip paths below; unknown commands
  // also stop here, so later code need only tell the known ones apart.
  if (!((dump && argc == 3) || (roundtrip && argc == 4))) return Usage();

  if (roundtrip && Host_IsSameFile(argv[2], argv[3])) {
    std::fprintf(stderr, "skarvold-car: %s is the input file; give another output\n", argv[3]);
    return 1;
  }
  if (command == "dump-damage" || command == "roundtrip-damage") return Damage(command, argv);
  // Static storage keeps the record off the stack and starts it zeroed before the loader fills it.
  static CarState car;
  if (!ReadImage(argv[2], &car)) return 1;
  uint8_t image[kCarStateImageSize];
  Car_StoreImage(image, &car);
  if (command == "dump") {
    for (const std::string& line : Car_DumpImage(image)) std::printf("%s\n", line.c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // Writing comes last, after loading and storing have finished, so an input that is refused never
  // touches the output path.
  if (!Host_SaveFileAtomic(argv[3], image, sizeof image)) {
    std::fprintf(stderr, "skarvold-car: cannot write %s: %s\n", argv[3], SDL_GetError());
    return 1;
  }
  return 0;
}
