// The damage a car carries from the last stage, shown on its service model: dents
// pressed into the body parts, damaged panel textures, missing parts and sagging corners.
#include <cmath>
#include <cstring>

#include "core/session.h"
#include "render/render.h"
#include "service/service_internal.h"

// Turns a player's damage row into a visibly damaged car. The row's dents are decoded one at a
// time into this shared record, given radii by kind and pressed into the part meshes, so
// ServiceCar_ReadDent must come before ServiceCar_ApplyDent. Each press starts from the current
// vertices, but its result is limited against the undeformed copies, so dents add up without
// passing a vertex's limit. Showing damage first resets the body, then applies dents, panel
// textures, missing parts and sag; the later steps rely on that reset.
ServiceDent gsServiceDent;

namespace {

constexpr int32_t kOne = 65536;

// Maps 0-255 onto 0 to 1.0 in 16.16, rounding down: 255 gives 65536 and 51 gives 13107.
int32_t Decode(uint8_t byte) { return static_cast<int32_t>(byte * 65536 / 255); }
// The product of two 16.16 numbers needs 64 bits before it is shifted back.
int32_t Mul(int32_t a, int32_t b) { return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16); }
int32_t Div(int32_t a, int32_t b) { return static_cast<int32_t>((static_cast<int64_t>(a) << 16) / b); }
int32_t Dot(const FxVector& a, const FxVector& b) { return Mul(a.x, b.x) + Mul(a.y, b.y) + Mul(a.z, b.z); }
int32_t ToFixed(float f) { return static_cast<int32_t>(std::lround(static_cast<float>(f * 65536.0f))); }

bool Usable(int p) { return p >= 0 && p < kServicePlayers; }


// Moves the dent's point onto the hull along its direction.
void MoveOntoHull(int p, const FxVector& n, FxVector* point) {
  // The sign tells on which side of the origin the point lies along n; t is turned round for the
  // positive side so that negative always means further out.
  const int32_t s = Dot(n, *point);
  int32_t q = 0, r = 0;
  bool haveQ = false, haveR = false;
  for (const FxVector& h : gaServiceCarGeometry[p].hull) {
    int32_t t = Dot(n, FxVector{h.x - point->x, h.y - point->y, h.z - point->z});
    if (s > 0) t = -t;
    if (t < 0 && (!haveQ || t < q)) q = t, haveQ = true;
    if (t >= 1 && (!haveR || t < r)) r = t, haveR = true;
  }
  // The furthest hull point outside wins. Distances of -3, 2 and 5 shift the point by -3; with
  // none negative it already lies beyond the hull and moves in by the smallest, 2. The sign is
  // then turned back for the positive side.
  int32_t shift = q != 0 ? q : r;
  if (s > 0) shift = -shift;
  if (shift == 0) return;
  point->x += Mul(n.x, shift);
  point->y += Mul(n.y, shift);
  point->z += Mul(n.z, shift);
}

}  // namespace

void ServiceCar_ReadDent(const uint8_t* d) {
  ServiceDent& dent = gsServiceDent;
  auto s = [&](int i) { return static_cast<int32_t>(static_cast<int8_t>(d[i])); };
  // Signed bytes: a position of 127 gives 655320, just under 10 units, and a direction of 127
  // gives 65532, just under 1.0.
  dent.point = {s(9) * 5160, s(10) * 5160, s(11) * 5160};
  dent.direction = {s(3) * 516, s(4) * 516, s(5) * 516};
  dent.second = {s(6) * 516, s(7) * 516, s(8) * 516};
  dent.depth = Decode(d[0]);
  dent.kind = d[1];
  // Kind 1 alone brings its own core radius; for other kinds the previous dent's value stays here
  // until ServiceCar_ApplyDent replaces it where needed.
  if (dent.kind == 1) dent.coreRadius = d[2] * 2570;
}

void ServiceCar_ApplyDent(int p) {
  if (!Usable(p) || !gaServiceCarParts[p].built || gaServiceCarParts[p].count == 0) return;
  ServiceDent& dent = gsServiceDent;
  if (dent.kind == 0) {
    // The factors are 0.35, 0.6 and 0.7: a depth of 0.5 gives a core of 0.175, a ring of 0.3 and a
    // ripple strength of 0.35.
    dent.radii[0] = Mul(dent.depth, 22937);
    dent.radii[1] = Mul(dent.depth, 39321);
    dent.radii[2] = Mul(dent.depth, 45875);
    ServiceCar_PressDent(p);
    return;
  }
  if (dent.kind != 1) dent.coreRadius = 16384;
  // Half the depth, at most 0.25: a depth of 0.4 gives 0.2, and from 0.5 up it stays 0.25.
  const int32_t r = dent.depth >= kOne / 2 ? 16384 : dent.depth / 2;
  dent.radii[0] = dent.radii[1] = dent.radii[2] = r;
  Damage_DeformParts(p);
}

namespace {

// Presses the current dent at `point` along `n` into every part of p: the core pushes
// vertices along n, the ring around it ripples them along their own push directions.
void Press(int p, const FxVector& point, const FxVector& n) {
  ServiceCarParts& parts = gaServiceCarParts[p];
  const ServiceDent& dent = gsServiceDent;
  const int32_t r1 = dent.radii[0], r2 = dent.radii[1], r3 = dent.radii[2];
  // A dent of no depth has no core and no ring: nothing to press (and nothing to divide by).
  if (r1 <= 0 || r2 <= 0) return;
  // Tells whether n runs from the point towards the origin. The core push below follows n if so
  // and goes against it otherwise, so either way it heads inwards.
  const bool inward = Dot(n, point) < 0;
  const int64_t outer = static_cast<int64_t>(r1) + r2;
  const int64_t outerSquared = (outer * outer) >> 16;
  const int32_t coreSquared = Mul(r1, r1);
  for (int s = 0; s < parts.count && s < kServiceParts; ++s) {
    Mesh* mesh = parts.meshes[s];
    if (!mesh || !mesh->vertices || !parts.copies[s]) continue;
    bool moved = false;
    for (int i = 0; i < parts.vertexCounts[s]; ++i) {
      MeshVertex& mv = mesh->vertices[i];
      const ServiceCarVertex& copy = parts.copies[s][i];
      const int32_t v[3] = {ToFixed(mv.position[0]), ToFixed(mv.position[1]), ToFixed(mv.position[2])};
      // Distance is measured along n alone; how far a vertex lies to the side plays no part.
      const int32_t dist = Dot(n, FxVector{point.x - v[0], point.y - v[1], point.z - v[2]});
      const int32_t m = Mul(dist, dist);
      if (m > outerSquared) continue;
      int32_t to[3];
      if (m <= coreSquared) {
        // Full push at the centre, fading to nothing at the core's edge: with r1 0.5 and a
        // distance of 0.25, k is 0.5 - 0.0625 / 0.5 = 0.375.
        const int32_t k = r1 - Div(m, r1);
        const int32_t sign = inward ? 1 : -1;
        to[0] = v[0] + sign * Mul(n.x, k);
        to[1] = v[1] + sign * Mul(n.y, k);
        to[2] = v[2] + sign * Mul(n.z, k);
      } else {
        const auto d = static_cast<int32_t>(Math_TableSqrt(static_cast<uint32_t>(m)));
        // The ripple looks random but comes from three bits of the vertex's position, so the same
        // dent gives the same shape each time. The weight w falls in -1.0 to -0.625 or 0.5 to
        // 0.875, is scaled by a fifth of r3, and starts from zero at the core's edge.
        int32_t h = point.x + point.z - v[0] - v[2];
        h = (h < 0 ? -h : h) & 0x380;
        const int32_t w = h < 512 ? h * 64 - kOne : h * 64;
        const int32_t u = Div(Mul(Mul(w, Mul(r3, 13107)), d - r1), r2);
        for (int a = 0; a < 3; ++a) to[a] = v[a] + static_cast<int32_t>((static_cast<int64_t>(copy.push[a]) * u) >> 7);
      }
      // Corrects the wanted position in place, so the comparison below sees the movement the
      // vertex was really allowed.
      Damage_ApplyVertexPush(to, s, i, &parts);
      for (int a = 0; a < 3; ++a) {
        if (to[a] == v[a]) continue;
        moved = true;
        mv.normal[a] += static_cast<float>(3 * static_cast<int64_t>(to[a]) - 3 * static_cast<int64_t>(v[a])) / 65536.0f;
      }
    }
    if (moved) Model_UploadColours(mesh);
  }
}

}  // namespace

// Works on a copy of the point, so the shared dent keeps the position that was read.
void ServiceCar_PressDent(int p) {
  if (!Usable(p)) return;
  FxVector point = gsServiceDent.point;
  MoveOntoHull(p, gsServiceDent.direction, &point);
  Press(p, point, gsServiceDent.direction);
}

void Damage_DeformParts(int p) {
  if (!Usable(p)) return;
  const ServiceDent& dent = gsServiceDent;
  FxVector n = dent.direction;
  // The dent always presses in from outside: a direction along the point is turned round.
  if (Dot(n, dent.point) >= 0) n = FxVector{-n.x, -n.y, -n.z};
  // The centre is sunk inwards by one core radius instead of being moved onto the hull.
  const FxVector point{dent.point.x + Mul(n.x, dent.radii[0]), dent.point.y + Mul(n.y, dent.radii[0]),
                       dent.point.z + Mul(n.z, dent.radii[0])};
  Press(p, point, n);
}

// Limits a wanted position and writes it to both the caller's array and the mesh. Since it counts
// from the undeformed copy, repeated dents can't carry a vertex past its limit.
void Damage_ApplyVertexPush(int32_t position[3], int slot, int vertex, ServiceCarParts* parts) {
  if (!parts || slot < 0 || slot >= kServiceParts || !parts->copies[slot] || vertex < 0 ||
      vertex >= parts->vertexCounts[slot])
    return;
  const ServiceCarVertex& copy = parts->copies[slot][vertex];
  Mesh* mesh = parts->meshes[slot];
  for (int a = 0; a < 3; ++a) {
    // Whole steps of 64 only, and only the way the vertex's limit points.
    int32_t steps = static_cast<int32_t>((static_cast<int64_t>(position[a]) - copy.position[a]) / 64);
    // With a copy at 1000 and 1500 wanted, the steps are 500 / 64 = 7; a limit of 5 gives 1320,
    // while a limit of -3 allows no movement that way and gives 1000.
    const int32_t limit = copy.limit[a];
    if (limit >= 0) steps = steps < 0 ? 0 : steps > limit ? limit : steps;
    else steps = steps > 0 ? 0 : steps < limit ? limit : steps;
    position[a] = copy.position[a] + steps * 64;
    if (mesh && mesh->vertices) mesh->vertices[vertex].position[a] = static_cast<float>(position[a]) / 65536.0f;
  }
}

void ServiceCar_SetPartVariant(int p, int level, int kind) {
  // Kinds 6 and 7 end here, though callers count through eight kinds.
  if (!Usable(p) || kind < 0 || kind > 5 || level < 0 || level > 2) return;
  static constexpr int32_t kMasks[6] = {256, 32, 64, 128, 4, 8};
  const int32_t mask = kMasks[kind];
  const bool body = kind <= 3;
  int a = 0, b = 1;
  if (level == 1) a = 3, b = 4;
  // Body kinds use texture pairs 0/1, 3/4 and 5/7 for levels 0 to 2. Kinds 4 and 5 set one
  // texture, and their levels 1 and 2 look the same.
  if (level == 2) a = body ? 5 : 3, b = body ? 7 : 4;
  ServiceCarParts& parts = gaServiceCarParts[p];
  auto apply = [&](int id) {
    for (int s = 0; s < parts.count && s < kServiceParts; ++s) {
      // The table is packed, so the part is found by its node's id; a car without that part is
      // left as it is.
      if (!parts.nodes[s] || parts.nodes[s]->id != id || !parts.meshes[s]) continue;
      Model_SetFaceTexture(parts.meshes[s], mask, a);
      if (body) Model_SetFaceTexture2(parts.meshes[s], mask, b);
      return;
    }
  };
  // Kind 1 covers two parts, 12 and 7.
  if (kind == 1) apply(12);
  apply(kind >= 4 ? 14 : 7);
}

void ServiceCar_ResetBody(int p) {
  if (!Usable(p)) return;
  ServiceCarParts& parts = gaServiceCarParts[p];
  if (!parts.built) return;
  for (int s = 0; s < parts.count && s < kServiceParts; ++s) {
    Mesh* mesh = parts.meshes[s];
    const ServiceCarVertex* copy = parts.copies[s];
    // Parts without a copy have nothing to restore from, but are still marked present.
    if (mesh && mesh->vertices && copy) {
      for (int i = 0; i < parts.vertexCounts[s]; ++i) {
        for (int a = 0; a < 3; ++a) {
          mesh->vertices[i].position[a] = static_cast<float>(copy[i].position[a]) / 65536.0f;
          mesh->vertices[i].normal[a] = static_cast<float>(copy[i].second[a]) / 65536.0f;
        }
      }
      Model_UploadColours(mesh);
    }
    parts.present[s] = 1;
  }
  // Level 0 puts the undamaged textures back, which ShowPanels counts on because it sets only
  // damaged ones.
  for (int kind = 0; kind < 8; ++kind) ServiceCar_SetPartVariant(p, 0, kind);
}

namespace {

// The body as the row left it: dents pressed into the freshly reset parts.
void ShowDents(int p, const uint8_t* row) {
  ServiceCar_ResetBody(p);
  if (row[kRowDentCount] == 0) return;
  // The chain is followed at most once round: a loop or an index past the list ends it.
  bool seen[kServiceDents] = {};
  for (int at = row[kRowFirstDent]; at != kServiceDentEnd;) {
    if (at >= kServiceDents || seen[at]) break;
    seen[at] = true;
    const uint8_t* dent = row + at * kServiceDentBytes;
    ServiceCar_ReadDent(dent);
    ServiceCar_ApplyDent(p);
    // Byte 12 holds the index of the next dent. If the row starts at 2, and dent 2 names 5 and
    // dent 5 the end mark, 2 and then 5 are pressed; the order counts, as each dent starts from
    // the shape the last one left.
    at = dent[12];
  }
}

void ShowPanels(int p, const uint8_t* row) {
  const uint8_t* panels = row + kRowPanels;
  for (int kind = 0; kind < 8; ++kind) {
    const int32_t v = Decode(panels[26 + kind]);
    // For kinds 0-3, bytes 26 to 51 give level 1 and 52 up level 2. For the rest both thresholds
    // are equal, so 26 and up go straight to level 2.
    const int32_t heavy = kind < 4 ? 13107 : 6553;
    if (v > heavy) ServiceCar_SetPartVariant(p, 2, kind);
    else if (v > 6553) ServiceCar_SetPartVariant(p, 1, kind);
  }
}

void ShowDetachedAndSag(int p, const uint8_t* row) {
  ServiceCarParts& parts = gaServiceCarParts[p];
  for (int i = 0; i < 4; ++i) {
    int32_t flag = 0;
    // Copied bytewise because the row is a byte array and the flag may not be aligned.
    std::memcpy(&flag, row + kRowDetached + 4 * i, sizeof flag);
    // Only ever clears the mark; ServiceCar_ResetBody has set it before.
    if (flag != 0) parts.present[4 + i] = 0;
  }
  const uint8_t* panels = row + kRowPanels;
  // The sag at full damage, about -0.2, -0.2, 0.1 and -0.1: a byte of 255 gives exactly these
  // values, lower bytes a proportional share.
  static constexpr int32_t kSag[4] = {-13107, -13107, 6553, -6554};
  for (int k = 0; k < 4; ++k)
    parts.suspension[k] = static_cast<int32_t>((static_cast<int64_t>(Decode(panels[6 + k])) * kSag[k]) >> 16);
}

}  // namespace

// Adds panel damage without resetting the body, so a panel that has become whole keeps its damaged
// texture until the next reset.
void Damage_ShowPanelDamage(int p) {
  const uint8_t* row = Usable(p) ? Session_GetPlayerRow(p) : nullptr;
  if (row) ShowPanels(p, row);
}

// The same steps as ServiceCar_ShowDamage, for a row the caller supplies instead of the session's
// own.
void ServiceCar_ShowDamageFrom(int p, const uint8_t* row) {
  if (!Usable(p) || !row) return;
  ShowDents(p, row);
  ShowPanels(p, row);
  ShowDetachedAndSag(p, row);
}

void ServiceCar_ShowDamage(int p) {
  const uint8_t* row = Usable(p) ? Session_GetPlayerRow(p) : nullptr;
  if (!row) return;
  ShowDents(p, row);
  Damage_ShowPanelDamage(p);
  ShowDetachedAndSag(p, row);
}
