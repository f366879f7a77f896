// The plain-loop peer of the car benchmarks: what a straightforward car step over the
// same ground costs when written as one loop in floats, with none of the game's layers.
// Each car is a box on four sprung wheels and four roof corners; every step each of the
// eight points asks the ground for its height (the same triangles, bucketed in the same
// 64-unit squares), the springs and the tyres push the body, and the body is moved and
// its frame kept square. The collision peer tests every pair of car boxes, every car
// against every wall strip and every prop, and pushes the overlaps apart; the route peer
// walks a car's route index forward to its nearest point and checks the timing lines
// passed. Not a rival to match: a yardstick that scales with the same work.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fixtures/ground_files.h"

namespace plainloop {

struct Vec3 {
  float x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline Vec3 Unit(Vec3 a) {
  const float l = std::sqrt(Dot(a, a));
  return l > 0 ? a * (1.0f / l) : Vec3{0, 1, 0};
}

// The ground's triangles in squares of 64, as the game's file indexes them.
class Ground {
 public:
  explicit Ground(const fixtures::HpcMesh& mesh) {
    for (const auto& t : mesh.triangles) {
      Tri tri;
      const std::array<int32_t, 3>* c[3] = {&t.a, &t.b, &t.c};
      for (int k = 0; k < 3; ++k) tri.p[k] = {(*c[k])[0] / 65536.0f, (*c[k])[1] / 65536.0f, (*c[k])[2] / 65536.0f};
      tri.n = Unit(Cross(tri.p[1] - tri.p[0], tri.p[2] - tri.p[0]));
      tris_.push_back(tri);
      minX_ = std::min({minX_, tri.p[0].x, tri.p[1].x, tri.p[2].x});
      minZ_ = std::min({minZ_, tri.p[0].z, tri.p[1].z, tri.p[2].z});
      maxX_ = std::max({maxX_, tri.p[0].x, tri.p[1].x, tri.p[2].x});
      maxZ_ = std::max({maxZ_, tri.p[0].z, tri.p[1].z, tri.p[2].z});
    }
    cols_ = std::max(1, static_cast<int>(std::ceil((maxX_ - minX_) / kSquare)));
    rows_ = std::max(1, static_cast<int>(std::ceil((maxZ_ - minZ_) / kSquare)));
    cells_.resize(static_cast<size_t>(cols_ * rows_));
    for (size_t i = 0; i < tris_.size(); ++i) {
      const Tri& t = tris_[i];
      const float x0 = std::min({t.p[0].x, t.p[1].x, t.p[2].x}), x1 = std::max({t.p[0].x, t.p[1].x, t.p[2].x});
      const float z0 = std::min({t.p[0].z, t.p[1].z, t.p[2].z}), z1 = std::max({t.p[0].z, t.p[1].z, t.p[2].z});
      for (int r = Row(z0); r <= Row(z1); ++r)
        for (int c = Col(x0); c <= Col(x1); ++c) cells_[static_cast<size_t>(r * cols_ + c)].push_back(static_cast<int>(i));
    }
  }

  // The height and normal under (x, z); false off the ground.
  bool At(float x, float z, float* height, Vec3* normal) const {
    if (x < minX_ || x > maxX_ || z < minZ_ || z > maxZ_) return false;
    for (int i : cells_[static_cast<size_t>(Row(z) * cols_ + Col(x))]) {
      const Tri& t = tris_[static_cast<size_t>(i)];
      if (!Inside(t, x, z)) continue;
      *normal = t.n;
      *height = t.p[0].y - (t.n.x * (x - t.p[0].x) + t.n.z * (z - t.p[0].z)) / (t.n.y != 0 ? t.n.y : 1.0f);
      return true;
    }
    return false;
  }

 private:
  static constexpr float kSquare = 64.0f;
  struct Tri {
    Vec3 p[3], n;
  };
  static float Side(Vec3 a, Vec3 b, float x, float z) { return (b.x - a.x) * (z - a.z) - (b.z - a.z) * (x - a.x); }
  static bool Inside(const Tri& t, float x, float z) {
    const float s0 = Side(t.p[0], t.p[1], x, z), s1 = Side(t.p[1], t.p[2], x, z), s2 = Side(t.p[2], t.p[0], x, z);
    return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
  }
  int Col(float x) const { return std::clamp(static_cast<int>((x - minX_) / kSquare), 0, cols_ - 1); }
  int Row(float z) const { return std::clamp(static_cast<int>((z - minZ_) / kSquare), 0, rows_ - 1); }
  std::vector<Tri> tris_;
  std::vector<std::vector<int>> cells_;
  float minX_ = 1e30f, minZ_ = 1e30f, maxX_ = -1e30f, maxZ_ = -1e30f;
  int cols_ = 1, rows_ = 1;
};

struct Car {
  Vec3 position, velocity, spin;
  Vec3 forward{1, 0, 0}, up{0, 1, 0}, side{0, 0, 1};
  float wheelSpeed[4] = {};
  float throttle = 0, steer = 0;
};

// The body's eight points in its own frame: four wheels, four roof corners.
inline const Vec3 kPoints[8] = {{1.3f, -0.4f, 0.8f},  {1.3f, -0.4f, -0.8f},  {-1.3f, -0.4f, 0.8f},
                                {-1.3f, -0.4f, -0.8f}, {1.1f, 0.7f, 0.7f},    {1.1f, 0.7f, -0.7f},
                                {-1.1f, 0.7f, 0.7f},  {-1.1f, 0.7f, -0.7f}};

inline Vec3 ToWorld(const Car& c, Vec3 p) { return c.position + c.forward * p.x + c.up * p.y + c.side * p.z; }

// One step of dt seconds for every car.
inline void Step(std::vector<Car>& cars, const Ground& ground, float dt) {
  constexpr float kMass = 1200.0f, kInertia = 1800.0f, kSpring = 40000.0f, kDamp = 3000.0f, kGrip = 1.1f;
  for (Car& c : cars) {
    Vec3 force{0, -9.81f * kMass, 0}, torque{};
    for (int i = 0; i < 8; ++i) {
      const Vec3 local = kPoints[i];
      const Vec3 p = ToWorld(c, local);
      float h = 0;
      Vec3 n;
      if (!ground.At(p.x, p.z, &h, &n)) continue;
      const float depth = h - p.y + (i < 4 ? 0.35f : 0.0f);
      if (depth <= 0) continue;
      const Vec3 arm = p - c.position;
      const Vec3 v = c.velocity + Cross(c.spin, arm);
      const float load = std::max(0.0f, kSpring * depth - kDamp * Dot(v, n));
      Vec3 f = n * load;
      if (i < 4) {
        // The tyre: drive along its heading, grip across it, the wheel spun up to the ground.
        const float steer = i < 2 ? c.steer : 0.0f;
        const Vec3 heading = Unit(c.forward + c.side * steer);
        const Vec3 across = Cross(n, heading);
        const float slip = Dot(v, across);
        f = f + heading * (c.throttle * 2500.0f) - across * std::clamp(slip * 4000.0f, -kGrip * load, kGrip * load);
        c.wheelSpeed[i] += (Dot(v, heading) / 0.3f - c.wheelSpeed[i]) * 0.5f;
      }
      force = force + f;
      torque = torque + Cross(arm, f);
    }
    c.velocity = c.velocity + force * (dt / kMass);
    c.spin = (c.spin + torque * (dt / kInertia)) * 0.98f;
    c.position = c.position + c.velocity * dt;
    // Turn the frame by the spin, then square it again.
    c.forward = c.forward + Cross(c.spin, c.forward) * dt;
    c.up = c.up + Cross(c.spin, c.up) * dt;
    c.forward = Unit(c.forward);
    c.side = Unit(Cross(c.forward, c.up));
    c.up = Cross(c.side, c.forward);
  }
}

// The cars as the game's benchmarks stand them: side by side 8 apart along z, heading +x,
// on the ground, throttle and steering held.
inline std::vector<Car> StartCars(int count, float throttle, float steer) {
  std::vector<Car> cars(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    cars[static_cast<size_t>(i)].position = {0, 0.8f, 8.0f * static_cast<float>(i)};
    cars[static_cast<size_t>(i)].throttle = throttle;
    cars[static_cast<size_t>(i)].steer = steer;
  }
  return cars;
}

struct Strip {
  float x0, z0, x1, z1;
};
struct Prop {
  float x, z, radius;
};

// Car boxes of 2.6 by 1.6 in plan: every pair by separating axes, every car against every
// wall strip and prop by its eight points; overlaps are pushed apart and the closing
// speed taken out.
inline int Collide(std::vector<Car>& cars, const std::vector<Strip>& walls, const std::vector<Prop>& props) {
  int hits = 0;
  const float half[2] = {1.3f, 0.8f};
  for (size_t a = 0; a < cars.size(); ++a) {
    for (size_t b = a + 1; b < cars.size(); ++b) {
      Car &p = cars[a], &q = cars[b];
      const Vec3 d = q.position - p.position;
      if (Dot(d, d) > 9.0f * 9.0f) continue;
      const Vec3 axes[4] = {p.forward, p.side, q.forward, q.side};
      float least = 1e30f;
      Vec3 push{};
      bool apart = false;
      for (const Vec3& ax : axes) {
        auto reach = [&](const Car& c) {
          return half[0] * std::fabs(Dot(c.forward, ax)) + half[1] * std::fabs(Dot(c.side, ax));
        };
        const float gap = std::fabs(Dot(d, ax)) - reach(p) - reach(q);
        if (gap > 0) {
          apart = true;
          break;
        }
        if (-gap < least) {
          least = -gap;
          push = Dot(d, ax) < 0 ? ax * -1.0f : ax;
        }
      }
      if (apart) continue;
      ++hits;
      p.position = p.position - push * (least * 0.5f);
      q.position = q.position + push * (least * 0.5f);
      const float closing = Dot(q.velocity - p.velocity, push);
      if (closing < 0) {
        p.velocity = p.velocity + push * (closing * 0.5f);
        q.velocity = q.velocity - push * (closing * 0.5f);
      }
    }
  }
  for (Car& c : cars) {
    for (int i = 0; i < 8; ++i) {
      const Vec3 p = ToWorld(c, kPoints[i]);
      for (const Strip& w : walls) {
        const float ex = w.x1 - w.x0, ez = w.z1 - w.z0;
        const float len2 = ex * ex + ez * ez;
        const float t = len2 > 0 ? std::clamp(((p.x - w.x0) * ex + (p.z - w.z0) * ez) / len2, 0.0f, 1.0f) : 0.0f;
        const float dx = p.x - (w.x0 + ex * t), dz = p.z - (w.z0 + ez * t);
        // The strip's front is on its left: a point behind it is pushed out.
        if (dx * dx + dz * dz < 0.25f && (ex * dz - ez * dx) < 0) {
          ++hits;
          const Vec3 n = Unit(Vec3{-ez, 0, ex});
          c.position = c.position + n * 0.1f;
          const float into = Dot(c.velocity, n);
          if (into < 0) c.velocity = c.velocity - n * into;
        }
      }
      for (const Prop& o : props) {
        const float dx = p.x - o.x, dz = p.z - o.z;
        if (dx * dx + dz * dz < o.radius * o.radius) {
          ++hits;
          c.velocity = c.velocity * 0.9f;
        }
      }
    }
  }
  return hits;
}

// The route peer: from the car's last point, forward while the next point is nearer;
// every timing line passed on the way is counted.
inline int WalkRoute(const std::vector<Vec3>& route, const std::vector<uint8_t>& timing, int from, Vec3 at,
                     int* linesPassed) {
  int i = from;
  auto d2 = [&](int k) {
    const Vec3 d = route[static_cast<size_t>(k)] - at;
    return d.x * d.x + d.z * d.z;
  };
  while (i + 1 < static_cast<int>(route.size()) && d2(i + 1) <= d2(i)) {
    ++i;
    if (timing[static_cast<size_t>(i)]) ++*linesPassed;
  }
  return i;
}

}  // namespace plainloop
