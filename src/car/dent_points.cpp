// Dent points: the vertices of a car's damage parts, at rest and where the dents have
// pushed them, for what rides on the body (the lamps) to follow the metal.
#include <cstdint>

#include "car/car.h"
#include "car/damage_internal.h"
#include "car/dent_points.h"
#include "render/render.h"

namespace {

const MeshVertex* Vertex(const CarDamage* d, int group, int point) {
  if (!d || group < 0 || group >= d->partCount || group >= kDamageParts || point < 0) return nullptr;
  const Mesh* mesh = d->partMesh[group];
  if (!mesh || !mesh->vertices || point >= d->partVertexCount[group] || point >= mesh->vertexCount) return nullptr;
  return &mesh->vertices[point];
}

}  // namespace

bool Damage_GetDeformedPoint(const CarDamage* d, int group, int point, FxVector* out) {
  const MeshVertex* v = Vertex(d, group, point);
  if (!v || !out) return false;
  *out = {Damage_FloatToFx(v->position[0]), Damage_FloatToFx(v->position[1]), Damage_FloatToFx(v->position[2])};
  return true;
}

bool Damage_GetRestPoint(const CarDamage* d, int group, int point, FxVector* out) {
  if (!Vertex(d, group, point) || !d->partVertexInfo[group] || !out) return false;
  const DentVertex& info = d->partVertexInfo[group][point];
  *out = {info.restPosition[0], info.restPosition[1], info.restPosition[2]};
  return true;
}

bool Damage_FindNearestPoint(const CarDamage* d, const FxVector& at, int* group, int* point) {
  if (!d) return false;
  // Squared distances in 16.16, kept wide: a far vertex must not wrap round to near.
  int64_t best = int64_t{1000} << 16;
  bool found = false;
  for (int g = 0; g < d->partCount && g < kDamageParts; ++g) {
    const DentVertex* info = d->partVertexInfo[g];
    if (!info || !Vertex(d, g, 0)) continue;
    for (int p = 0; p < d->partVertexCount[g] && p < d->partMesh[g]->vertexCount; ++p) {
      int64_t sum = 0;
      for (int k = 0; k < 3; ++k) {
        const int64_t delta = int64_t{info[p].restPosition[k]} - (&at.x)[k];
        sum += (delta * delta) >> 16;
      }
      if (sum >= best) continue;
      best = sum;
      found = true;
      if (group) *group = g;
      if (point) *point = p;
    }
  }
  return found;
}
