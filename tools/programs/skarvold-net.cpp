// The car state that network races send every step, through the game's own code:
//   skarvold-net decode HEX        what a receiver takes from a 30-byte state (60 hex digits)
//   skarvold-net pack FILE         the state a stored car record image packs to: "state HEX"
//   skarvold-net encode KEY=VALUE  the state of the sender's values given one by one
//                                  (16.16 integers; vectors as X,Y,Z): "state HEX"
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "car/car.h"
#include "car/car_records.h"
#include "core/fxmath.h"
#include "host/args.h"
#include "net/link/net_link.h"

namespace {

// Passes car states through the network encoder and decoder and prints the results as text. main
// builds the math tables first and then follows one of three paths: decode turns hex digits into
// bytes and prints the decoded fields, pack loads a stored record and has the game fill its global
// state buffer, and encode starts from defaults and applies the pairs in order. pack and encode
// both end in PrintState, whose digits can be given back to decode.
int Usage(FILE* out = stderr) {
  std::fprintf(out,
               "usage: skarvold-net decode HEX\n       skarvold-net pack FILE\n"
               "       skarvold-net encode KEY=VALUE...\n");
  return out == stdout ? 0 : 2;
}

// Gives 0 to 15, so -1 cannot be mistaken for a digit; Decode relies on that to find bad
// characters.
int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void PrintState(const uint8_t state[kNetCarStateSize]) {
  std::printf("state ");
  for (int i = 0; i < kNetCarStateSize; ++i) std::printf("%02x", state[i]);
  std::printf("\n");
}

void Row(const char* name, const FxVector& v) { std::printf("%s %d %d %d\n", name, v.x, v.y, v.z); }

int Decode(const char* hex) {
  const size_t length = std::strlen(hex);
  // With the exact length settled here, the loop below can read two characters per byte without
  // passing the end of the text.
  if (length != 2 * kNetCarStateSize) {
    std::fprintf(stderr, "skarvold-net: a car state is %d hex digits, not %zu\n", 2 * kNetCarStateSize, length);
    return 1;
  }
  uint8_t state[kNetCarStateSize];
  for (int i = 0; i < kNetCarStateSize; ++i) {
    const int hi = Nibble(hex[2 * i]), lo = Nibble(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) {
      // The position counts characters from 0 and names the first bad one of the pair.
      std::fprintf(stderr, "skarvold-net: not a hex digit at %d\n", hi < 0 ? 2 * i : 2 * i + 1);
      return 1;
    }
    // The high half comes first: "3f" gives 3 << 4 | 15 = 63.
    state[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  NetCarStateDecoded d;
  NetSync_DecodeState(state, &d);
  std::printf("sequence %u\n", d.sequence);
  std::printf("velocity_x %d\n", d.velocityX);
  std::printf("velocity_z %d\n", d.velocityZ);
  std::printf("drag_factor %u\n", d.dragRaw);
  std::printf("drag_factor.inverse %d\n", d.inverseDrag);
  std::printf("position_x_in_cell %d\n", d.cellX);
  std::printf("position_z_in_cell %d\n", d.cellZ);
  std::printf("stage_cell %u\n", d.cell);
  std::printf("height_value %d\n", d.height);
  std::printf("height_rate %d\n", d.heightRate);
  std::printf("heading_row0 %u\n", d.heading0);
  std::printf("tilt_row0 %u\n", d.tilt0);
  std::printf("heading_row2 %u\n", d.heading2);
  std::printf("tilt_row2 %u\n", d.tilt2);
  Row("orientation.row0", d.rows[0]);
  Row("orientation.row1", d.rows[1]);
  Row("orientation.row2", d.rows[2]);
  std::printf("angular_velocity_x %d\n", d.angular[0]);
  std::printf("angular_velocity_y %d\n", d.angular[1]);
  std::printf("angular_velocity_z %d\n", d.angular[2]);
  std::printf("flags_and_segment %u\n", d.flagsAndSegment);
  std::printf("flags_and_segment.first_network_flag %d\n", d.firstNetworkFlag);
  std::printf("flags_and_segment.second_network_flag %d\n", d.secondNetworkFlag);
  std::printf("flags_and_segment.segment %d\n", d.segment);
  std::printf("route_point %u\n", d.routePoint);
  std::printf("controls_and_lap %u\n", d.controls);
  std::printf("controls_and_lap.steering %d\n", d.steering);
  std::printf("controls_and_lap.throttle %d\n", d.throttle);
  std::printf("controls_and_lap.airborne %d\n", d.airborne);
  std::printf("controls_and_lap.placed_pulse %d\n", d.placedPulse);
  std::printf("controls_and_lap.remote_paused %d\n", d.remotePaused);
  std::printf("controls_and_lap.lap %d\n", d.lap);
  std::printf("reserved %u\n", d.reserved);
  // Output is buffered, so a failed write may show only at the flush; it then turns the exit code
  // into 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int Pack(const char* path) {
  std::ifstream in(Host_PathFromUtf8(path), std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "skarvold-net: cannot read %s\n", path);
    return 1;
  }
  // One byte more than an image is asked for, so a file that is too long shows up as a count above
  // kCarStateImageSize. A short file sets the stream's end and fail states but not bad(), and is
  // caught by the count.
  std::vector<char> bytes(kCarStateImageSize + 1);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const auto size = static_cast<size_t>(in.gcount());
  if (in.bad() || size != kCarStateImageSize) {
    std::fprintf(stderr, "skarvold-net: %s is not a car record image of %zu bytes\n", path, kCarStateImageSize);
    return 1;
  }
  // Static storage keeps the record off the stack and starts it zeroed.
  static CarState car;
  if (!Car_LoadImage(&car, bytes.data(), size)) {
    std::fprintf(stderr, "skarvold-net: %s: %s\n", path, SDL_GetError());
    return 1;
  }
  // The result lands in the global gsNetCarStateBuffer, which the next call prints.
  NetGame_PackCarState(&car);
  PrintState(gsNetCarStateBuffer);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// Accepts a comma as well as the end of the text, so that Vector can read its parts in place; a
// caller wanting a single number must refuse commas itself. *out may be set even when the result
// is false: "5x" stores 5 and fails.
bool Number(const char* text, int64_t lo, int64_t hi, int64_t* out) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || v < lo || v > hi) return false;
  *out = v;
  return *end == '\0' || *end == ',';
}

// Takes exactly three numbers: "1,2" fails for lack of a second comma and "1,2,3,4" because one
// follows the third number. out is written only after all three have been read.
bool Vector(const char* text, FxVector* out) {
  int64_t v[3];
  const char* at = text;
  for (int i = 0; i < 3; ++i) {
    if (!Number(at, INT32_MIN, INT32_MAX, &v[i])) return false;
    const char* comma = std::strchr(at, ',');
    if (i < 2 && !comma) return false;
    if (i == 2 && comma) return false;
    at = comma ? comma + 1 : at;
  }
  *out = {static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2])};
  return true;
}

// Looks the key up among the scalars, then among the three vectors. An unknown key, a malformed
// value and one outside its range all give false, and s then keeps what it had.
bool Assign(NetCarStateSource* s, const std::string& key, const char* value) {
  struct Scalar {
    const char* name;
    int64_t lo, hi;
    void (*set)(NetCarStateSource*, int64_t);
  };
// Makes one table row: a name, its inclusive range and a setter that casts to the field's own
// type. The lambda captures nothing, which is what lets it become a plain function pointer.
#define S(n, lo, hi, field) {n, lo, hi, [](NetCarStateSource* s, int64_t v) { s->field = static_cast<decltype(s->field)>(v); }}
  static const Scalar kScalars[] = {
      S("sequence", 0, 65535, sequence), S("move_x", INT32_MIN, INT32_MAX, moveX),
      S("move_z", INT32_MIN, INT32_MAX, moveZ), S("drag_p", INT32_MIN, INT32_MAX, dragP),
      S("drag_q", INT32_MIN, INT32_MAX, dragQ), S("cell_x", INT32_MIN, INT32_MAX, cellX),
      S("cell_z", INT32_MIN, INT32_MAX, cellZ), S("cell", 0, 65535, cell),
      S("height", INT32_MIN, INT32_MAX, height), S("height_before", INT32_MIN, INT32_MAX, heightBefore),
      S("first_flag", 0, 1, firstNetworkFlag), S("second_flag", 0, 1, secondNetworkFlag),
      S("segment_fraction", INT32_MIN, INT32_MAX, segmentFraction), S("route_point", INT32_MIN, INT32_MAX, routePoint),
      S("steer_angle", -32768, 32767, steerAngle), S("steer_lock", 0, 65535, steerLock),
      S("throttle", 0, 1, throttleOn), S("airborne", 0, 1, airborne), S("placed", 0, 1, placed),
      S("paused", 0, 1, paused), S("lap", -1000, 1000, lap),
  };
#undef S
  for (const Scalar& sc : kScalars) {
    if (key != sc.name) continue;
    int64_t v = 0;
    // The range is tested before the setter casts, so sequence=65536 is refused. The comma test is
    // needed because Number would accept "5,6" as 5.
    if (!Number(value, sc.lo, sc.hi, &v) || std::strchr(value, ',')) return false;
    sc.set(s, v);
    return true;
  }
  if (key == "row0") return Vector(value, &s->row0);
  if (key == "row2") return Vector(value, &s->row2);
  if (key == "angular") return Vector(value, &s->angular);
  return false;
}

int Encode(int argc, char** argv) {
  NetCarStateSource s{};
  // Without row0 and row2 keys the car is unrotated, with its first row along x and its third
  // along z; the other values start at zero.
  s.row0 = {kFxOne, 0, 0};
  s.row2 = {0, 0, kFxOne};
  // Pairs begin after the command word and are split at their first "=". A repeated key overwrites
  // the earlier value, and with no pairs the defaults are encoded.
  for (int i = 2; i < argc; ++i) {
    const char* eq = std::strchr(argv[i], '=');
    if (!eq || !Assign(&s, std::string(argv[i], static_cast<size_t>(eq - argv[i])), eq + 1)) {
      std::fprintf(stderr, "skarvold-net: bad value: %s\n", argv[i]);
      return 1;
    }
  }
  uint8_t state[kNetCarStateSize];
  NetSync_EncodeState(s, state);
  PrintState(state);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Host_Utf8Arguments(&argc, &argv);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) return Usage(stdout);
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  Math_BuildTables();
  if (command == "decode" && argc == 3) return Decode(argv[2]);
  if (command == "pack" && argc == 3) return Pack(argv[2]);
  if (command == "encode") return Encode(argc, argv);
  return Usage();
}
