// The stage's ground mesh and the queries on it: triangles indexed by a grid of
// 256-unit cells, each cell subdivided into up to four further levels of 4 by 4
// children. The mesh is read in place from the stage archive entry; it is checked
// whole when it is set, so the queries never leave its bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/fxmath.h"

inline constexpr int kGroundLevels = 5;
inline constexpr size_t kGroundHeaderSize = 20;
inline constexpr size_t kGroundNodeSize = 8;
inline constexpr size_t kGroundVertexSize = 12;
inline constexpr size_t kGroundTriangleSize = 8;
inline constexpr uint16_t kGroundSubdivided = 0xFFFF;

// Where the tables of one checked mesh image start; the bytes stay the caller's.
struct GroundMeshView {
  const uint8_t* image;
  size_t size;
  int32_t originX, originZ;
  int32_t nodeCount[kGroundLevels];
  size_t nodeTable[kGroundLevels];
  int32_t vertexCount;
  size_t vertexTable;
  int32_t triangleCount;
  size_t triangleTable;
  int32_t indexCount;
  size_t indexList;
  int32_t width, depth;  // top cells along x and z
};

// Checks a mesh image and fills the view; false with a short reason in `error` (which
// may be null) when any count, table or index points outside the image.
bool Ground_Parse(const uint8_t* image, size_t size, GroundMeshView* out, char* error, size_t errorSize);

// Points the ground queries at a mesh image that stays alive while they run; a null
// image or one that does not check clears the mesh (the reason goes to the log, naming
// the entry). Without a mesh every query finds no ground.
bool Stage_SetGroundMesh(const uint8_t* image, size_t size, const char* name);
// The stage archive's "<stage>.hpc" entry as the ground mesh; a stage without one, or
// with one that does not check, has no ground. The archive must outlive the race.
struct Archive;
bool Stage_LoadGround(const Archive* archive, const char* stageName);
const GroundMeshView* Ground_GetMesh();  // null when none is set
int32_t Ground_GetTriangleCount();

// Ground height under the position (its y is not read), or the reference height when
// no ground is there. The cached triangle (-1 for none) is tried first and rewritten;
// normal and material are left as they were when nothing is found.
int32_t Collide_GetGroundHeight(const FxVector* position, FxVector* normal, int16_t* triangle, int16_t* material,
                                int32_t reference);
// The grid search: 1 with the triangle written, 0 with it untouched.
int Collide_FindGroundTriangle(const FxVector* position, int16_t* triangle, int32_t reference);
// Among the listed triangles the one containing the point whose mean corner height is
// nearest the reference (the first on a tie); 1 with it written, or 0.
int Collide_PickGroundTriangle(const FxVector* position, int16_t* triangle, int32_t reference, int count,
                               const int16_t* list);
// 1 when the point lies inside the triangle in plan (edges and corners count); corners
// are nine values (A, B, C) or null to read them from the mesh.
int Collide_PointInGroundTriangle(const FxVector* position, int triangle, const int32_t* corners);
// Height of the triangle's plane at the point, with its unit normal and material; the
// reference height for a vertical or degenerate triangle.
int32_t Collide_GetGroundPlane(const FxVector* position, int triangle, int32_t reference, FxVector* normal,
                               int16_t* material);

// ---- Surface classes ----
inline constexpr int kSurfaceClassCount = 48;
// Class of a ground material (0-127); materials of 96 and up take material 0's.
uint16_t Collide_GetSurfaceClass(uint16_t material);
// Headlight halo level on a class, blended toward its wet partner by the wetness.
int32_t Surface_GetReflection(int surfaceClass, int32_t wetness);
