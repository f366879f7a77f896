// What other subsystems may use of the 3D world renderer: the records of the scene
// graph, meshes and the stage grid.
//
// Model containers store these records as 32-bit images (pointers cut to 4-byte
// offsets); the disk-record converter (host/disklayout.h) maps between the two forms,
// so field order and widths here are fixed. Matrices are 16.16 FxMatrix images:
// 16 signed 32-bit values, row-major, row 3 the translation.
#pragma once

#include <cstddef>
#include <cstdint>

struct Mesh;
struct MeshBatch;
struct MeshVolume;
struct StageObject;

// ---- Scene graph ----

struct SceneNode {
  SceneNode* nextSibling;
  SceneNode* firstChild;
  SceneNode* parent;
  void* payload;  // type 0: Mesh, 1: light record, 2: camera record, 3: none
  int32_t position[3];  // kept only for light and camera nodes
  int16_t angles[3];    // 4096 steps per turn
  uint8_t reserved34[2];
  int16_t cell;       // -1 when not filed in the stage grid
  int16_t poolIndex;  // slot in the node pool
  int16_t neighbourCells[4];
  uint8_t id;     // 253 render root, 255 camera
  uint8_t flags;  // 0x10: never culled by its cell
  uint8_t reserved50[38];
  int32_t baseMatrix[16];
  int32_t localMatrix[16];
  int32_t worldMatrix[16];
  float floatWorldMatrix[16];
  int32_t owned;  // 1: allocated on its own; 0: lives in a container block
  uint8_t reserved348[16];
  int32_t sortDistance;  // 16.16
  SceneNode* cellNext;   // next node filed in the same stage cell
  int32_t dirty;
  uint32_t type;  // 0 mesh, 1 light, 2 camera, 3 group
  uint8_t viewMask;
  uint8_t reserved381[3];
  int32_t enabled;  // 0 marks a backdrop node
  int32_t copyParentWorld;
  uint32_t colour;  // ARGB
};
static_assert(sizeof(SceneNode) == 416);
static_assert(offsetof(SceneNode, payload) == 24);
static_assert(offsetof(SceneNode, position) == 32);
static_assert(offsetof(SceneNode, cell) == 52);
static_assert(offsetof(SceneNode, id) == 64);
static_assert(offsetof(SceneNode, baseMatrix) == 104);
static_assert(offsetof(SceneNode, owned) == 360);
static_assert(offsetof(SceneNode, sortDistance) == 380);
static_assert(offsetof(SceneNode, cellNext) == 384);
static_assert(offsetof(SceneNode, dirty) == 392);
static_assert(offsetof(SceneNode, colour) == 412);

// ---- Meshes ----

// 48 bytes, used in place in a container image and copied into the vertex pool.
struct MeshVertex {
  float position[3];
  float normal[3];
  uint32_t diffuse;   // ARGB
  uint32_t specular;  // ARGB
  float uv[2];
  float uv2[2];
};
static_assert(sizeof(MeshVertex) == 48);

// 76 bytes, used in place in a container image.
struct MeshFace {
  uint16_t group;  // bits 0-6 group mask, bits 9 and up a second group
  uint8_t reserved2[2];
  int32_t textureSlots[10];  // -1 for none
  int32_t stage0Variant;     // index into textureSlots
  int32_t stage1Variant;
  uint8_t cornerColours[3][4];  // red, green, blue, alpha
  uint16_t vertexIndices[3];
  uint8_t reserved70[6];
};
static_assert(sizeof(MeshFace) == 76);
static_assert(offsetof(MeshFace, textureSlots) == 4);
static_assert(offsetof(MeshFace, vertexIndices) == 64);

// One run of consecutive faces with the same texture.
struct MeshBatch {
  int32_t textureSlot;
  int32_t secondSlot;
  int32_t lowestVertex;
  int32_t highestVertex;
  int32_t indexCount;  // three per face
  uint16_t* indices;   // relative to lowestVertex
};

constexpr int kMeshBatchSlots = 50;

struct Mesh {
  char name[12];  // NUL-padded, compared exactly
  uint8_t reserved12[4];
  MeshVertex* vertices;
  int32_t vertexCount;
  int32_t vertexBuffer;  // pool buffer 0-99, -1 when no buffer had room
  int32_t firstVertex;
  int32_t reserved36;
  uint8_t* faceRecords;  // 20 bytes per face
  MeshFace* faces;
  int32_t faceCount;
  int32_t parameter;
  uint32_t flags;
  uint8_t reserved68[4];
  int32_t* lightLevels;  // 16.16 per vertex
  MeshBatch* batches[kMeshBatchSlots];
  int32_t batchCount;
  int32_t reserved484;
  int16_t reserved488;
  uint8_t reserved490[2];
  uint8_t reserved492[4];
  MeshVolume* volumes;
  uint8_t volumeCount;
  uint8_t reserved505;
  uint8_t detailLevel;
  uint8_t detailLevelCount;
  int32_t cameraDistance;  // 16.16, the sort distance of camera-facing meshes
  int32_t reserved512[2];
};
static_assert(sizeof(Mesh) == 520);
static_assert(offsetof(Mesh, vertices) == 16);
static_assert(offsetof(Mesh, vertexCount) == 24);
static_assert(offsetof(Mesh, faceRecords) == 40);
static_assert(offsetof(Mesh, faces) == 48);
static_assert(offsetof(Mesh, faceCount) == 56);
static_assert(offsetof(Mesh, flags) == 64);
static_assert(offsetof(Mesh, lightLevels) == 72);
static_assert(offsetof(Mesh, batches) == 80);
static_assert(offsetof(Mesh, batchCount) == 480);
static_assert(offsetof(Mesh, volumes) == 496);
static_assert(offsetof(Mesh, volumeCount) == 504);
static_assert(offsetof(Mesh, cameraDistance) == 508);

// A mesh's collision volume (a box, or a sphere of radius `width`); containers call
// it the material record.
struct MeshVolume {
  uint8_t kind;  // 0 box
  uint8_t reserved1[3];
  int32_t placement[16];  // FxMatrix relative to the owning object's placement
  int32_t width;
  int32_t depth;
  int32_t height;
  uint8_t reserved80[8];
  MeshVolume* next;
};
static_assert(sizeof(MeshVolume) == 96);
static_assert(offsetof(MeshVolume, next) == 88);

// ---- Stage grid ----

struct StageObject {
  int32_t position[3];  // 16.16
  uint8_t reserved12[4];
  Mesh* mesh;
  uint32_t flags;       // 0x1000 or 0x2000000: can be knocked over
  uint8_t visible;      // 255 shown, 0 hidden
  uint8_t reserved29[3];
  int32_t shadowScale[2];  // x and y scales of the object's shadow image, 16.16
  int32_t placement[16];   // FxMatrix: diagonal read as scale, row 3 as position
  int32_t lightLevel;      // 16.16
  uint8_t reserved108[52];
  StageObject* next;  // next object of the same cell
  uint8_t reserved168[4];
  uint8_t reserved172[4];
};
static_assert(sizeof(StageObject) == 176);
static_assert(offsetof(StageObject, mesh) == 16);
static_assert(offsetof(StageObject, placement) == 40);
static_assert(offsetof(StageObject, next) == 160);

struct StageCell {
  int32_t centreX;
  int32_t reserved4;
  int32_t centreZ;
  int32_t reserved12;
  Mesh* mesh;
  StageObject* objects;
  int32_t objectCount;
  uint8_t reserved36[4];
  SceneNode* nodes;  // linked through SceneNode::cellNext
  int32_t nodeCount;
  int32_t collisionNodeCount;
  void* collisionNodes;
  int32_t corners[4][3];  // x, height, z
  int32_t bounds[4][2];   // ground rectangle, x and z
  int32_t cameraDistance;
  int32_t visibility[2];
  uint8_t reserved156[4];
};
static_assert(sizeof(StageCell) == 160);
static_assert(offsetof(StageCell, mesh) == 16);
static_assert(offsetof(StageCell, objects) == 24);
static_assert(offsetof(StageCell, objectCount) == 32);
static_assert(offsetof(StageCell, nodes) == 40);
static_assert(offsetof(StageCell, nodeCount) == 48);
static_assert(offsetof(StageCell, collisionNodes) == 56);
static_assert(offsetof(StageCell, corners) == 64);
static_assert(offsetof(StageCell, bounds) == 112);

// ---- What the graphics device layer calls (least forms until the renderer lands) ----
int32_t Render_GetDefaultCullMode();  // 3 at start; 2 for mirrored stages
void Render_SetDefaultCullMode(int32_t mode);
// Frees and re-creates the device's vertex pool and places every pooled mesh again.
void Model_RebuildVertexPool();
// Sends the scene lights and the material again after a display-mode change.
void Scene_RestoreLights();
// The per-frame statistics of the scene graph and the texture binding.
void Render_ResetFrameStats();

// ---- Camera modes and the in-car dashboard ----
// 1 when the camera mode can be used for the view: 1, 2, 4, 5, 6 and 10 always, 3 with
// an in-car view, 7 with TV cameras on the stage.
int Cam_IsModeAvailable(int view, int mode);
void InCar_ResetGaugeCache();

// ---- One view (least forms until the view passes exist) ----
// Updates the scene and sets the camera's view transform; returns 1.
int Scene_PrepareForDraw(SceneNode* root, SceneNode* camera, int unused);
// Draws the view into the rectangle {x, y, width, height}, then the 2D layers 3, 2
// and 1 over the whole screen; returns 1.
int Render_DrawView(SceneNode* camera, const int16_t rect[4], int view, int drawWorld);
// ---- What the car simulation calls ----
struct FxVector;
// After each physics step: the listed cars' current poses become the previous ones.
void Render_CaptureCarPoses(const int16_t* list, int count);
void Render_ResetCarPoses();  // every active car's poses from its model nodes
void Render_RequestPoseSnapRange(int first, int count);
// The stage cell holding the point and three neighbour cell words (-1 for none).
uint16_t Grid_FindCellAndNeighbours(const FxVector* point, int16_t neighbours[3]);
float Render_GetFps();  // measured frames per second; 0 before any is measured
// FxMatrix of the view's current camera (row 2 the viewing axis, row 3 the position);
// null while the view has no camera.
const int32_t* Cam_GetCurrentMatrix(int view);
