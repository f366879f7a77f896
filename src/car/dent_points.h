// Dent points: the vertices of a car's damage parts, where the dents have moved them and
// where they sat at rest, for what rides on the body to follow the metal.
#pragma once

#include "core/fxmath.h"

struct CarDamage;

// Vertex `point` of damage part `group` (16.16, the part's frame); false outside the
// car's parts.
bool Damage_GetDeformedPoint(const CarDamage* damage, int group, int point, FxVector* out);
bool Damage_GetRestPoint(const CarDamage* damage, int group, int point, FxVector* out);
// The dent point whose rest place is nearest to `at`, less than 1000.0 squared away, the
// first of equals; false when there is none.
bool Damage_FindNearestPoint(const CarDamage* damage, const FxVector& at, int* group, int* point);
