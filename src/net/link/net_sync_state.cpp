// The 30-byte car state: packing a car's motion into it and reading it back. The
// conversions run in single precision, as the other machines' do, so both sides round
// alike.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "net/link/net_link.h"

namespace {

// Packs motion values into fixed byte positions and restores them on the other side. Each value is
// divided by its largest expected size, held to that range and rounded to the bits it has;
// decoding multiplies by the same size. The two functions are mirror images, so an offset, range
// or bit position changed in one must be changed in the other, on every machine. Only two
// orientation rows travel, as heading and tilt bytes, and the third is rebuilt from them.
constexpr float kDegreesPerRadian = 57.29578f;

float Fx(int64_t v) { return static_cast<float>(v) / 65536.0f; }

int32_t Round(float v) { return static_cast<int32_t>(std::lroundf(v)); }

// A ratio in -1..1 scaled to +-limit; at or beyond either end it is the end.
int32_t Scaled(float ratio, int32_t limit) {
  // The ends are tested before rounding, so the result cannot leave the range. A move of 2.5 out
  // of 5 gives 0.5 * 32765, rounded to 16383, which decodes to about 2.5001.
  if (ratio >= 1.0f) return limit;
  if (ratio <= -1.0f) return -limit;
  return Round(ratio * static_cast<float>(limit));
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

void Put16(uint8_t* p, uint32_t v) {
  // The low byte goes first whatever the machine's own byte order.
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Heading of a row's horizontal direction, 0-360 degrees from +x toward +z, as a byte.
uint8_t HeadingByte(const FxVector& row) {
  float h = std::atan2(Fx(row.z), Fx(row.x)) * kDegreesPerRadian;
  if (h < 0.0f) h += 360.0f;
  // The scale has 255 steps for a full turn, so 0 and 255 name the same direction. A heading of 90
  // degrees is 63.75 and is sent as 64.
  return static_cast<uint8_t>(Clamp(Round(h / 360.0f * 255.0f), 0, 255));
}

// Angle from +y, 0-180 degrees (90 level), as a byte.
uint8_t TiltByte(const FxVector& row) {
  float y = Fx(row.y);
  // Rounding can leave a unit row slightly longer than 1, and acos has no result beyond that.
  y = y > 1.0f ? 1.0f : y < -1.0f ? -1.0f : y;
  const float t = std::acos(y) * kDegreesPerRadian;
  return static_cast<uint8_t>(Clamp(Round(t / 180.0f * 255.0f), 0, 255));
}

int32_t Sine(int angle) { return gaSineTable[angle & 4095]; }
int32_t Cosine(int angle) { return gaSineTable[(angle + 1024) & 4095]; }

// The unit vector of a heading and tilt byte pair, through the game's sine table.
FxVector RowOf(uint8_t heading, uint8_t tilt) {
  // The byte is turned into table steps: 64 gives 1028 of 4096, about 90.4 degrees, so a right
  // angle comes back within half a degree.
  const int h = Round(static_cast<float>(heading) * 360.0f / 255.0f * (4096.0f / 360.0f));
  const int t = Round(static_cast<float>(tilt) * 180.0f / 255.0f * (4096.0f / 360.0f));
  const FxVector v{Math_FxMul(Cosine(h), Sine(t)), Cosine(t), Math_FxMul(Sine(h), Sine(t))};
  FxVector out;
  // Table values and products are rounded, so the length is brought back to 1.
  Math_NormalizeVector(&out, &v);
  return out;
}

}  // namespace

void NetSync_EncodeState(const NetCarStateSource& in, uint8_t out[kNetCarStateSize]) {
  Put16(out + 0, in.sequence);
  Put16(out + 2, static_cast<uint16_t>(Scaled(Fx(in.moveX) / 5.0f, 32765)));
  Put16(out + 4, static_cast<uint16_t>(Scaled(Fx(in.moveZ) / 5.0f, 32765)));
  const float k = Fx(Math_FxMul(in.dragP, in.dragQ));
  Put16(out + 6, k >= 1.0f ? 65530u : k <= 0.0f ? 0u : static_cast<uint32_t>(Round(k * 65530.0f)));
  Put16(out + 8, static_cast<uint16_t>(Scaled(Fx(in.cellX) / 128.0f, 32765)));
  Put16(out + 10, static_cast<uint16_t>(Scaled(Fx(in.cellZ) / 128.0f, 32765)));
  Put16(out + 12, in.cell);
  const float e = Fx(in.height);
  out[14] = static_cast<uint8_t>(e <= 0.0f ? 0 : e >= 10.0f ? 255 : Round(e / 10.0f * 255.0f));
  // The subtraction is done in 64 bits so that two distant heights cannot overflow it.
  const float c = Fx(static_cast<int64_t>(in.height) - in.heightBefore);
  out[15] = static_cast<uint8_t>(Scaled(c / 5.0f, 127));
  out[16] = HeadingByte(in.row0);
  out[17] = TiltByte(in.row0);
  out[18] = HeadingByte(in.row2);
  out[19] = TiltByte(in.row2);
  const int32_t w[3] = {in.angular.x, in.angular.y, in.angular.z};
  // Multiplying by 5 makes 0.2 radians per step the full range of the signed byte.
  for (int i = 0; i < 3; ++i) out[20 + i] = static_cast<uint8_t>(Scaled(Fx(w[i]) * 5.0f, 127));
  // Six bits hold the fraction: 0x8000 becomes 32, and a full 1.0 would be 64 and is held to 63.
  const int32_t segment = in.segmentFraction < 0 ? 0 : Clamp(in.segmentFraction >> 10, 0, 63);
  out[23] = static_cast<uint8_t>((in.firstNetworkFlag & 1) | (in.secondNetworkFlag & 1) << 1 | segment << 2);
  Put16(out + 24, in.routePoint < 0 || in.routePoint >= 1024 ? 0u : static_cast<uint32_t>(in.routePoint));
  // A car without a steering lock has nothing to turn: it is sent straight.
  int32_t steering = 63;
  if (in.steerLock != 0) {
    const int32_t ratio = static_cast<int32_t>((static_cast<int64_t>(in.steerAngle) << 16) / in.steerLock);
    // Full left, straight and full right become 0, 63 and 126. The added 0.1 keeps a ratio rounded
    // slightly low from being cut down to the next lower number.
    const float whole = (Fx(ratio) + 1.0f) * 63.0f + 0.1f;
    steering = whole <= 0.0f ? 0 : whole >= 126.0f ? 126 : static_cast<int32_t>(whole);
  }
  const int64_t laps = std::llabs(static_cast<int64_t>(in.lap));
  // Four bits carry the lap, so larger counts are sent as 15; the sign has its own bit.
  const uint32_t lap = static_cast<uint32_t>(laps > 15 ? 15 : laps);
  const uint32_t controls = static_cast<uint32_t>(steering) | (in.throttleOn ? 1u << 7 : 0) |
                            (in.airborne ? 1u << 8 : 0) | (in.placed ? 1u << 9 : 0) | (in.paused ? 1u << 10 : 0) |
                            lap << 11 | (in.lap < 0 ? 1u << 15 : 0);
  Put16(out + 26, controls);
  Put16(out + 28, 0);
}

void NetSync_DecodeState(const uint8_t s[kNetCarStateSize], NetCarStateDecoded* out) {
  NetCarStateDecoded& d = *out;
  d = NetCarStateDecoded{};
  d.sequence = Get16(s);
  // The cast to int16_t brings back the sign that was lost when the value was stored as two bytes.
  d.velocityX = Round(static_cast<float>(static_cast<int16_t>(Get16(s + 2))) * 5.0f / 32765.0f * 65536.0f);
  d.velocityZ = Round(static_cast<float>(static_cast<int16_t>(Get16(s + 4))) * 5.0f / 32765.0f * 65536.0f);
  d.dragRaw = Get16(s + 6);
  d.drag = Round(static_cast<float>(d.dragRaw) / 65530.0f * 65536.0f);
  // 2^32 / k passes 32 bits for k = 1: the inverse stops at the largest value it can hold.
  if (d.drag > 0) {
    const int64_t inverse = (int64_t{1} << 32) / d.drag;
    d.inverseDrag = inverse > INT32_MAX ? INT32_MAX : static_cast<int32_t>(inverse);
  }
  d.cellX = Round(static_cast<float>(static_cast<int16_t>(Get16(s + 8))) * 128.0f / 32765.0f * 65536.0f);
  d.cellZ = Round(static_cast<float>(static_cast<int16_t>(Get16(s + 10))) * 128.0f / 32765.0f * 65536.0f);
  d.cell = Get16(s + 12);
  d.height = Round(static_cast<float>(s[14]) * 10.0f / 255.0f * 65536.0f);
  d.heightRate = Round(static_cast<float>(static_cast<int8_t>(s[15])) * 5.0f / 127.0f * 65536.0f);
  d.heading0 = s[16];
  d.tilt0 = s[17];
  d.heading2 = s[18];
  d.tilt2 = s[19];
  d.rows[0] = RowOf(s[16], s[17]);
  d.rows[2] = RowOf(s[18], s[19]);
  // The order of the factors decides the direction: swapped, the up axis would point down. The
  // result is normalised because the two rows were rounded separately and may not be exactly at
  // right angles.
  const FxVector up = Math_CrossProduct(d.rows[2], d.rows[0]);
  Math_NormalizeVector(&d.rows[1], &up);
  for (int i = 0; i < 3; ++i) d.angular[i] = Round(static_cast<float>(static_cast<int8_t>(s[20 + i])) * 0.2f / 127.0f * 65536.0f);
  d.flagsAndSegment = s[23];
  d.firstNetworkFlag = s[23] & 1;
  d.secondNetworkFlag = s[23] >> 1 & 1;
  d.segment = s[23] >> 2;
  d.routePoint = Get16(s + 24);
  d.controls = Get16(s + 26);
  const int steer = d.controls & 127;
  // Each step is 1048, about 1/63 of full lock. The straight value 63 decodes to 488, less than
  // 0.01 of the lock.
  d.steering = steer == 0 ? -kFxOne : steer == 127 ? kFxOne : steer * 1048 - kFxOne;
  d.throttle = d.controls >> 7 & 1;
  d.airborne = d.controls >> 8 & 1;
  d.placedPulse = d.controls >> 9 & 1;
  d.remotePaused = d.controls >> 10 & 1;
  const int lap = d.controls >> 11 & 15;
  d.lap = d.controls & 0x8000 ? -lap : lap;
  d.reserved = Get16(s + 28);
}
