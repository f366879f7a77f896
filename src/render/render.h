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

#include "core/fxmath.h"
#include "gfx/device/device.h"
#include "gfx/frontend/gfx_api.h"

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

// ---- Scene graph ----
// A node owns its children and its payload; deleting a node deletes its subtree. Every
// change of a local matrix or parent marks the node and its ancestors dirty; the world
// update recomputes dirty nodes and the children of dirty parents, and the preparation
// for the device clears the marks. All of it runs on the main thread.

constexpr int kSceneNodePoolSize = 4096;
constexpr int kSceneCameraSlots = 256;
constexpr int kSceneCameraRecordSize = 260;
constexpr uint8_t kSceneRootId = 253;
constexpr uint8_t kSceneCameraId = 255;
enum : uint32_t { kSceneNodeMesh = 0, kSceneNodeLight = 1, kSceneNodeCamera = 2, kSceneNodeGroup = 3 };

extern SceneNode* gaSceneNodePool[kSceneNodePoolSize];  // null marks a free slot
extern int32_t gnSceneNodeCount;                         // live nodes
extern void* gaCameraRecords[kSceneCameraSlots];

// A group node with the defaults, last in the parent's child list; null when all 4096
// pool slots are in use or the allocation fails.
SceneNode* Scene_NewNode(SceneNode* parent);
void Scene_InitNode(SceneNode* node);  // the defaults, without pool slot or parent
// Appends the node to the parent's children; with no parent its local and world
// matrices become the identity instead.
void Scene_AttachChild(SceneNode* node, SceneNode* parent);
// Moves the node to the front of the new parent's children: 1, or 0 (tree unchanged)
// for a null or parentless node, the same parent, a parent inside the node's own
// subtree, or a node missing from its parent's list.
int Scene_ReparentNode(SceneNode* node, SceneNode* newParent);
int Scene_DeleteNode(SceneNode* node);  // with its subtree and payloads; 1
void Scene_FreeNode(SceneNode* node);   // payload, pool slot, memory; node already unlinked
SceneNode* Scene_FindNode(SceneNode* first, uint8_t id);  // depth first over the list
// Pose setters: absolute relative to the base matrix; a null node is ignored. Angles are
// 4096 steps per turn; null angles are zero.
void Scene_SetNodePose(SceneNode* node, const FxVector* position, const int16_t angles[3]);
void Scene_SetNodePosition(SceneNode* node, const FxVector* position);
void Scene_SetNodeAngles(SceneNode* node, const int16_t angles[3]);
// Turns the local orientation about the node's own axes (angle 1, then 2, then 0) and
// adds the position to its translation.
void Scene_TurnNode(SceneNode* node, const FxVector* position, const int16_t angles[3]);
void Scene_SetNodePayload(SceneNode* node, uint32_t type, void* payload);
int Scene_TouchNode(SceneNode* node);
int Scene_IsNodeInVisibleCell(const SceneNode* node);
void Scene_UpdateWorld(SceneNode* first);
SceneNode* Scene_CreateRoot();  // also kept as the device's render root
// The existing node (pose kept) or a new one under the parent; null when all 256 camera
// records are in use.
SceneNode* Scene_CreateCamera(const FxVector* position, const int16_t angles[3], SceneNode* existing,
                              SceneNode* parent);
void Scene_SetViewMask(SceneNode* node, uint8_t mask);
void Scene_SetViewMaskList(SceneNode* first, uint8_t mask);
int Scene_ReleaseCameras();
void Scene_FreeCameraRecord(void* record);

// ---- View transform and node preparation ----
// The inverse of a dirty camera's world matrix becomes the device's view transform.
void Scene_SetViewTransform(SceneNode* camera);
// Float world matrices of dirty mesh and group nodes, device lights of dirty light nodes;
// nodes outside the view keep their marks.
void Scene_PrepareNodes(SceneNode* first);

// ---- Scene lights and shading ----

struct LightRecord {
  GfxLight light;
  int32_t slot;  // 0-59; only 0-7 reach the device
};
static_assert(sizeof(LightRecord) == 108);

constexpr int kSceneLightSlots = 60;
constexpr int kShadeRampSteps = 50;
extern LightRecord* gaLightSlots[kSceneLightSlots];

// Kinds 0 point, 1 spot, 2 directional, 3 parallel point. With a parent the light node
// is returned; without, the record stays in its slot and null is returned (also when
// all 60 slots are in use).
SceneNode* Scene_CreateLight(int32_t kind, int32_t red, int32_t green, int32_t blue, const FxVector* position,
                             const int16_t angles[3], SceneNode* parent);
void Scene_SetLightAttenuation(SceneNode* light, int32_t value);
void Scene_SetLightDiffuse(SceneNode* light, int32_t red, int32_t green, int32_t blue);
void Scene_SetLightPosition(SceneNode* light, int32_t x, int32_t y, int32_t z);
int Scene_ReleaseLights();
void Scene_FreeLightRecord(LightRecord* record);
void Scene_SetAmbient(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha, int darker);
void Scene_SetLightColour(int32_t red, int32_t green, int32_t blue, int darker);  // 16.16, 0-255.0
void Scene_GetAmbient(uint8_t out[4]);
uint32_t Scene_GetAmbientArgb();  // the same colour as ARGB
void Scene_GetLightColour(uint8_t out[4]);
// Whether the followed car's road lights are lit, for the shading that reads it.
void Scene_SetHeadlightsOn(int on);
int Scene_AreHeadlightsOn();
void Scene_GetShadowColour(uint8_t out[4], int32_t* strength);
// The environment's scene fog: start and end (16.16) twice, colour red | green << 8 |
// blue << 16; the stage passes apply it when the stage fog flag is on.
void Scene_SetFog(int32_t start, int32_t end, int32_t start2, int32_t end2, uint32_t colour);
void Scene_ShadeColour(uint8_t out[4], int32_t level);  // level 16.16, 0 to 1.0
void Scene_ShadeColourArgb(uint32_t* out, int32_t level);
void Scene_ShadowColourArgb(uint32_t* out, int32_t level);
void Scene_SetLightVector(const FxVector* v);
// The colour (0x00BBGGRR) and level of the nearest ground vertex of the point's cell;
// white and 1.0 when none lies near.
uint32_t Scene_LightAtPoint(const FxVector* point, int32_t* level);
int32_t Scene_CornerShade(const Mesh* mesh, const MeshFace* face, const FxVector* light, int corner);
int32_t Scene_PreShadeNodes(SceneNode* node, int32_t previousLevel);  // -1.0: first pass
// Per-cell colour caches, set up with the stage's shadows; relighting needs them.
void Scene_AllocCellCaches(int32_t cellCount);
int Scene_FreeCellCaches();
void Scene_RelightCell(int32_t cell);
void Scene_RelightStage();

// ---- Stage shadows and shadows cast onto cars ----
// The stage's ".tre" file gives shadow-casting objects (grouped per cell) and a ground
// shadow mesh per group; cars registered as receivers get the casters' images projected
// onto their light-facing triangles each frame. Without a loaded file every per-frame
// step returns at once.
struct Archive;
// Per-cell colour caches and, with a file, the stage's shadow groups and ground meshes.
// The file is copied; a damaged one is refused with a "shadows: " line naming it and the
// stage goes on without shadows. Returns 1 when a file was built. Pushes the release.
int Shadow_InitStage(const uint8_t* file, uint32_t size, const char* name, const uint8_t* effects);
// "%s.tre" (only with the shadow display option) and "%s.xhi" of the stage archive.
int Shadow_LoadStageExtras(const Archive* archive, const char* stageName);
int Shadow_ReleaseStage();  // cleanup callback; 1
int Shadow_IsStageLoaded();
const uint8_t* Shadow_GetEffectsData();
Mesh* Shadow_GetCellGroundMesh(int cell);  // null when no table or no mesh
// The light-reach test: intensities of the cell's casters for the light of the slot;
// 1 when any changed.
int Light_UpdateCellReach(int cellIndex, int lightSlot);
// The ground shadow mesh of a relit cell ("changed": the cell's colours were relit).
void Shadow_RelightCellGround(int cell, int changed);
// Car receivers: at most 29 nodes. Low detail (flag 0) on nodes with ids up to 4 uses
// the simplified shapes of Shadow_GetProxyMesh.
int Shadow_RegisterCarNode(SceneNode* node, int highDetail);  // 1 when registered
void Shadow_MarkPartDirty(SceneNode* node, Mesh* mesh);
int Shadow_ReleaseCarNodes();
Mesh* Shadow_GetProxyMesh(Mesh* mesh);  // cached by name; the mesh itself when the cache is full
// The sky's sun for the cars' ground shadows (Shadow_SetLightDirection): they are cast
// away from the sun (a unit vector toward it), the horizontal direction its horizontal
// part negated and normalised (zero when the sun stands straight up), the stretch 2.0 - 2y.
void Shadow_SetSunDirection(const FxVector* sun);
void Shadow_GetCastDirection(FxVector* horizontal, int32_t* stretch);
// Per race frame: begin, then per car gather (car's cell index) and apply, then end;
// per view the draw list.
void Shadow_BeginFrame();
int Shadow_GatherCasters(SceneNode* node, int32_t radius, int32_t cell);  // casters gathered
void Shadow_ApplyToCarNode(SceneNode* node, int32_t fade, uint8_t viewMask);
void Shadow_EndFrame();
void Shadow_DrawList(int view);
int Render_GetExtraLights();  // the view passes' car-lights flag, 1 at start

// ---- Textures ----
// Records live in the device's 2048 texture slots. Archive textures remember their
// archive so they can be read again after a display-mode change.

enum : uint32_t {
  kTexAlpha = 0x0001,
  kTexMipmap = 0x0010,
  kTexBump = 0x0020,
  kTexNoGroup = 0x0040,
  kTexWorldGroup = 0x0080,
  kTexCarGroup = 0x0100,
  kTexCube = 0x0200,
  kTexInArchive = 0x1000,
  kTexDxt5 = 0x2000,
  kTexDxt1 = 0x4000,
};

// Archive (".dds", then ".tga" under the path's base name) unless there is none, it is
// not loaded or diskOnly is set; then the file. Null when nothing could be decoded.
TextureSurface* Texture_Load(Archive* archive, const char* path, uint8_t* foundInArchive, int32_t* entrySize,
                             uint8_t diskOnly, int32_t flags);
TextureSurface* Texture_LoadFromArchiveEntry(const char* path, const uint8_t* data, uint32_t size, uint32_t flags);
// The ".DDS" file, else the ".TGA" file (a required game file).
TextureSurface* Texture_LoadFromDisk(const char* path, uint32_t flags);
// Decoders: null, with a "texture: " log line and no device texture, for what they
// refuse; never read outside [image, image + size).
TextureSurface* Texture_ReadDds(const uint8_t* image, uint32_t size, TextureSurface* record);
TextureSurface* Texture_ReadTga(const uint8_t* image, uint32_t size, TextureSurface* record);
TextureSurface* Texture_ReadTgaAsBumpMap(const uint8_t* image, uint32_t size, TextureSurface* record);
void Texture_Reload(TextureSurface* record);
void Texture_ReloadAll();  // after a display-mode change
// The texture table of a model container: groups of a 16-byte header (entry count at
// 12) and 8-byte entries (name index at 4) naming 260-byte name records.
void Model_LoadTextures(const uint8_t* table, uint32_t tableSize, char* names, uint32_t nameCount, int32_t groupCount,
                        int32_t kind, Archive* archive);
TextureSurface* Texture_CloneForModel(const char* path);
int Texture_IsModelPrivate(const char* path);
uint32_t Texture_AddCopy(const TextureSurface* record);  // 0xFFFFFFFF when no slot is free
// Binds every loaded texture once for a tiny triangle so that each reaches the graphics
// back end before the race counts down; the number bound.
int Texture_WarmUpAll();  // also makes the stage pass's programs (Render_WarmUpStagePrograms)
// Makes the graphics programs the stage pass draws its cells' meshes, ground overlays and
// fixed objects with, drawing nothing: the first race frame then makes none. Every state
// it sets is put back; nothing without a loaded stage.
void Render_WarmUpStagePrograms();
void Texture_SetKind(TextureSurface* record, int32_t kind);
void Texture_SetBodfRule(int32_t flag);

// ---- Model containers ----
// A "PP_F" image in memory: its nodes, meshes, objects, cells and volumes are converted
// into one block that Util_Free of the image releases; faces and vertices stay in the
// image, which is changed in place and must outlive the model. Returns the first node,
// or null when the image is refused (logged "model: ..."; nothing is built): not a
// container, a region or data range outside `size`, a broken node tree, full tables,
// or an image built before. A link to a record outside its array is logged and cleared.
SceneNode* Model_LoadContainer(uint8_t* image, uint32_t size, SceneNode* parent, Archive* archive);
// Frees the batches of every container built so far and forgets them (before their images go).
void Model_ResetContainers();
// The same for the one container whose meshes include `mesh` (the others stay built).
void Model_ForgetContainerOf(const Mesh* mesh);

constexpr int kMeshTableSize = 4096;
constexpr int kStageObjectTableSize = 6000;
constexpr int kMeshVolumeTableSize = 8192;
extern Mesh* gaMeshTable[kMeshTableSize];  // meshes of containers without cells, and new meshes
extern int32_t gnMeshCount;
extern StageObject* gaStageObjects[kStageObjectTableSize];
extern int32_t gnStageObjectCount;
extern MeshVolume* gaMeshVolumes[kMeshVolumeTableSize];
extern int32_t gnMeshVolumeCount;

// ---- Meshes and the vertex pool ----
// A mesh's vertices occupy one range of one of the 100 pooled buffers for its life; the
// pool is emptied whole (Model_FreeStageMeshes) and refilled after a mode change.
constexpr int32_t kMeshPoolLimit = 2000;  // a buffer holds at most 1999 vertices
extern char gaTextBuffer[512];           // the last pool refusal, formatted
int32_t Model_GetVertexCount(const Mesh* mesh);
Mesh* Model_NewMesh();  // zeroed, at the table's count; null when the table is full
void Model_FreeMesh(Mesh* mesh);  // batches and table slot; nothing for an unknown mesh
// One batch per run of faces with the same first texture slot; nothing when built
// before. More than 50 runs: logged, no batches (the mesh is not drawn).
void Model_BuildBatches(Mesh* mesh);
void Model_FreeBatches(Mesh* mesh);
// First buffer with room; buffer -1 and gaTextBuffer set when none has.
void Model_PlaceInVertexPool(Mesh* mesh);
void Model_UploadVertices(Mesh* mesh);
void Model_UploadColours(Mesh* mesh);  // face corner colours into the vertices, then upload
void Model_SetFaceColour(Mesh* mesh, uint8_t red, uint8_t green, uint8_t blue);
void Model_SetFaceAlpha(Mesh* mesh, uint8_t alpha);
void Model_SetVertexColour(Mesh* mesh, uint32_t argb);
// A copy with its own vertices, faces, per-face records and light levels, turned into
// the object's frame; null when a table is full or memory runs out.
Mesh* Model_CloneMeshToLocal(const Mesh* mesh, const StageObject* object);
void Model_ResetMeshClones();
void Model_FreeMeshClones();
void Model_FreeStageMeshes();
StageObject* StageObject_GetNext(const StageObject* object);

// ---- Stage grid ----
constexpr int kStageMaxCells = 4096;
struct StageGrid {
  int32_t cellSize, halfSize, inverseSize;  // 16.16; inverseSize = 2^32 / cellSize
  int32_t originX, originZ;                 // smallest centre x, largest centre z
  int32_t columns, rows;
};
extern StageGrid gsStageGrid;
extern StageCell* gaStageCells[kStageMaxCells];
extern int32_t gnStageCellCount;
extern int32_t gbStageGridActive;
extern int32_t gbStageAllCellsVisible;
extern uint8_t gaVisibleCellBits[kStageMaxCells / 8];
extern uint16_t gaVisibleCells[kStageMaxCells];
extern int32_t gnVisibleCellCount;

// A wall strip of the stage's collision geometry, filed by the grid in its cell's list.
struct TrackNode {
  FxVector endA, endB, normal;  // 16.16
  int32_t reserved36;
  int32_t cell;  // the stored cell index
  TrackNode* next;  // next node of the same cell
  uint8_t type, flags, endCodeA, endCodeB;
};
extern TrackNode* gpTrackNodes;  // the stage's track nodes, set by the stage loader
extern int32_t gnTrackNodeCount;

// Grid geometry from the cells the stage container left in gaStageCells (row by row from
// the north-west), then the object, node and track-node lists and the cell rectangles;
// 0 (logged, no grid) for fewer than two cells or an unusable cell size.
int Grid_Build();
void Grid_AssignNodes();  // the render root's children by their local translation
void Grid_ComputeCellBounds();
int Grid_Clear();  // cleanup: frees the cell meshes' batches and forgets the grid; 1
int32_t Grid_CellOfPoint(const FxVector* point);  // 0 outside the grid
// The cell of the point and up to three neighbour cells within 4.5 units of its edges
// (-1 for none).
uint16_t Grid_FindCellAndNeighbours(const FxVector* point, int16_t neighbours[3]);
// The visible-cell list of a view from the camera's world matrix and the projection.
void Grid_ComputeVisibleCells(const SceneNode* camera);
int Grid_IsCellVisible(int32_t cell);  // 1 as well before any pass has marked a cell
void Grid_UpdateNodeCell(SceneNode* node);
void Grid_AddNode(SceneNode* node);
void Grid_RemoveNode(SceneNode* node);
void Grid_GetSize(int32_t* columns, int32_t* rows);
void Grid_SetCellVisible(int32_t cell);  // adds the cell to the current view's list
void Grid_ResetVisibleCells();
// 1 when the x/z point lies in the triangle of x/z corners, edges included.
int Render_PointInTriangle(int32_t x, int32_t z, const int32_t a[2], const int32_t b[2], const int32_t c[2]);

// ---- What the graphics device layer calls (least forms until the renderer lands) ----
int32_t Render_GetDefaultCullMode();  // 3 at start; 2 for mirrored stages
void Render_SetDefaultCullMode(int32_t mode);
// Frees and re-creates the device's vertex pool and places every pooled mesh again.
void Model_RebuildVertexPool();
// Sends the scene lights and the material again after a display-mode change.
void Scene_RestoreLights();
// The per-frame statistics of the scene graph and the texture binding.
void Render_ResetFrameStats();
// Puts the renderer's entries into the device layer's import tables (the default cull
// mode, the per-frame statistics, the vertex pool and lights after a mode change).
void Render_InstallDeviceServices();

// ---- Camera modes and the in-car dashboard ----
// 1 when the camera mode can be used for the view: 1, 2, 4, 5, 6 and 10 always, 3 with
// an in-car view, 7 with TV cameras on the stage.
int Cam_IsModeAvailable(int view, int mode);
// What the camera key may switch to in a race: modes 1, 3, 4, 5 as above; 2 likewise
// unless the player's race slot is in state 10 (the action replay); others 0.
int Cam_IsModeOfferedInRace(int player, int mode);
void InCar_ResetGaugeCache();

// ---- Cameras ----
// Two views, each with two camera slots; modes 1, 2, 10 car-mounted, 3 in-car, 4-6
// chase, 7 TV camera, 8 while a blend runs, 9 frozen picture, 0 none yet. All 16.16.
void Cam_Init();  // race set-up; pushes the camera cleanup
void Cam_UpdateView(int view);  // one fixed step
void Cam_Interpolate(int view, int32_t fraction);  // the drawn pose into the view's camera node
// Refused (only the view is rebased) while a blend runs or for a mode not available.
// index 0xffff: the TV camera nearest the view's car.
void Cam_SetMode(int view, int mode, int index, int car, int blend);
void Cam_Restart(int view, int mode, int car, int blend);  // mode 0 keeps the current one
int Cam_NextMode(int view);  // the camera key: the next allowed mode, blended
void Cam_Reset(int view);    // the camera on its car at once
// After a recovery placed the view's car: the base rebuilt and the active slot snapped,
// the other slot too when either shows no camera (mode 8).
void Cam_SnapToCar(int view);
int Cam_GetMode(int view);   // 8 while a blend runs
int Cam_GetTargetCar(int view);
// The view's camera is a stage TV camera (mode 7) mounted at the rear of its car.
int Cam_IsTvCameraInRange(int view);
SceneNode* Cam_GetViewCamera(int view);  // the view's camera node; null before Cam_Init
const FxMatrix* Cam_GetViewMatrix(int view);
// How far the view's camera moved during the last step (the cars' Doppler shift).
void Cam_GetViewMotion(FxVector* out, int view);
void Cam_GetListenerPosition(FxVector* out, int view);  // the blended camera's position
void Cam_GetHeading(int16_t* out, int view);  // 0 along +z, 1024 along +x
void Cam_GetCarBase(FxMatrix* out, int car);
void Cam_GetCarPosition(FxVector* out, int car);
void Cam_SetSway(int view, int on);
void Cam_SetDrawDistance(int view, int32_t distance);
int32_t Cam_GetDrawDistance(int view);
int Cam_IsFrozen();
void Cam_RefreshView(int view);  // pause camera menu, every frame
int Cam_Shutdown();              // cleanup callback
// Chase settings of the pause camera menu.
int16_t Cam_GetChasePitch(int view);
void Cam_SetChasePitch(int view, int16_t pitch);
int32_t Cam_GetChaseDistance(int view);
void Cam_SetChaseDistance(int view, int32_t lag);
void Cam_GetChaseOffset(FxVector* out, int view);
void Cam_SetChaseOffset(int view, const FxVector* offset);

// ---- TV cameras (".tsc") ----
constexpr int kTracksideRecordSize = 108;
struct TracksideCamera {
  int16_t roll;  // 1013..1034 front mount, -1034..-1013 rear mount
  FxVector axisX, axisY, axisZ, position, reference;
  int32_t range, zoomFar, leadFactor, aimSpeedApproach, aimSpeedRecede, zoomNear, shakeRange, shakeAmount,
      dollySpeed, zoomSpeedApproach, zoomSpeedRecede;
};
// Decodes a file image; false with a "cameras: " log line naming the file when the
// counted records run past its end (bytes after them are not read). A record whose
// position or reference lies beyond +-16000.0 is skipped with a log line; at most
// `capacity` records go to out, which may be null (check only). count: records kept.
bool Trackside_Parse(const uint8_t* image, size_t size, const char* name, TracksideCamera* out, int32_t capacity,
                     int32_t* count);
// Binds the stage's cameras (null: none); true when there is at least one. A refused
// image leaves the stage without TV cameras.
bool Trackside_Load(const uint8_t* image, size_t size, const char* name);
int32_t Trackside_GetCount();
const TracksideCamera* Trackside_GetRecord(int32_t index);
int32_t Trackside_FindNearest(const FxVector* position);  // first of equal distances
int32_t Trackside_GetSlotIndex(int slot);
void Cam_UpdateTrackside(int view);  // race tick, views in mode 7, before the physics
int32_t Cam_GetTracksideIndex(int view);
int Cam_IsRearMountShot(int view);

// ---- View layouts and projection ----
struct ViewRect {
  int16_t x, y, width, height;
};
static_assert(sizeof(ViewRect) == 8);
void Cam_LayoutViews();                  // from the display size
ViewRect* Cam_GetLayoutRect(int index);  // 0 full, 1 top, 2 bottom, 3 left, 4 right
ViewRect* Cam_GetViewRect(int view);
ViewRect* Cam_GetPlayerRect(int player);
void Cam_SetupProjection(int view);
void Cam_ResetProjectionEase(int view);
int32_t Cam_GetFovScale();  // from video.fov, read once

// ---- One view ----
// Updates the scene and sets the camera's view transform; returns 1.
int Scene_PrepareForDraw(SceneNode* root, SceneNode* camera, int unused);
// Draws the view into the rectangle {x, y, width, height}: 2D layer 4, then (with
// drawWorld) the stage or every mesh node, then the 2D layers 3, 2 and 1 over the whole
// screen; returns 1.
int Render_DrawView(SceneNode* camera, const int16_t rect[4], int view, int drawWorld);
// The passes of a view, in the order Render_DrawView runs them; the cube-map render
// uses them too. All read the view's camera and the grid's visible-cell list.
void Render_DrawBackdrop(int view);  // nodes with enabled 0, depth test off
void Render_DrawCellMeshes();
void Render_DrawCellOverlays();  // the cells' ground shadow meshes
void Render_DrawCellObjects();   // camera-facing objects go to the translucent list
void Render_CollectCellObjects();
void Render_DrawSortedObjects(int view);  // far to near; empties the list
void Render_DrawTranslucentList();        // far to near; empties the list
void Render_DrawAllNodes();               // a scene without stage cells
void Render_DrawNodeTree(SceneNode* node, int view);
void Render_DrawSubtree(SceneNode* first, int view);
// Append to the two per-view lists; the new count, or -1 when the list is full.
int Render_QueueTranslucent(StageObject* object);
int Render_QueueSorted(SceneNode* node);
// Negative when a is drawn first. Sort-list entries are SceneNode pointers.
int Render_CompareObjects(const SceneNode* a, const SceneNode* b);
struct TranslucentEntry {
  int32_t distance;  // 16.16, horizontal
  StageObject* object;
};
int Render_CompareTranslucent(const TranslucentEntry* a, const TranslucentEntry* b);
int Render_CompareTranslucentByMesh(const TranslucentEntry* a, const TranslucentEntry* b);

// ---- Render states of the 3D passes (cached: only changes reach the device) ----
void Render_SetTranslucent(int on);  // alpha blending, alpha reference 1 (on) or 128
void Render_SetBlend(int src, int dest);
void Render_ForgetBlendState();  // code that set the blend pair itself calls this
// Code that set texture-stage state itself calls this: the next bind is sent in full.
void Render_ForgetTextureKind();
// 0-5: the device lighting set-ups of the passes; mode 2 lit meshes, 3 vertex-lit.
void Render_SetLightingMode(int mode);
int Render_GetLightingMode();
void Render_SetExtraLights(int flag);  // 0 keeps device lights 1 and 2 off
// start and end 16.16; colour 0x00BBGGRR.
void Render_SetFog(int32_t start, int32_t end, int32_t unused1, int32_t unused2, uint32_t colour);
void Render_ApplyFog();
int Render_SuspendFog();  // 1
int Game_IsCockpitView();
void Game_SetCockpitView(int value);
// Triangles of the current view: scene (meshes) and other (sprites, effects, 2D).
int Game_GetScenePolygonCount();
int Game_GetOtherPolygonCount();
void Render_AddOtherPolygons(int n);
// 1 when the x/z point lies in the triangle {x0, z0, x1, z1, x2, z2} taken clockwise
// seen from above (+z ahead, +x right), edges included; differences are scaled to about
// a hundredth first, so points within a few hundredths of an edge may fall either side.
int Grid_PointInTriangle(const int32_t p[2], const int32_t t[6]);

// ---- Texture binding and mesh drawing ----
// Stages 0 and 1; the stage preset follows the texture's kind. Null unbinds. A bind
// equal to the last one (texture and stage) sends nothing.
void Texture_Bind(int stage, TextureSurface* texture);
void Texture_ApplyStagePreset(int stage, TextureSurface* texture);
void Texture_SetRenderTarget(TextureSurface* texture);  // null: the back buffer
void Render_SetTexCoordSet(int stage, uint32_t index);
void Render_SetTextureFactorAlpha(const uint8_t colour[4]);  // factor = byte 3 << 24
void Render_SetShadowColourBytes(const uint8_t colour[4]);
// Scene nodes (0, 0, 0), stage objects (1, 0, 0), ground shadow meshes (1, 0, 1), cell
// ground meshes (!b, b, 0) with b = flag 0x1000. Culling, lighting and translucency
// follow the mesh's flags; the lighting mode is back afterwards.
void Mesh_Draw(Mesh* mesh, int a, int b, int c);
void Mesh_DrawBatches(Mesh* mesh);
void Mesh_DrawBatchesAsOverlay(Mesh* mesh);  // every batch texture becomes kind 10
void Mesh_DrawFacesByTexture(Mesh* mesh);
void Mesh_DrawFacesClamped(Mesh* mesh);  // groups 112, 113, 115, 116 wrap, others clamp
// Faces whose group bits 0-6 meet mask bits 0-6, or bits 9-15 meet mask bits 7 up, use
// texture variant `variant` on stage 0 (stage 1 for the second form).
void Model_SetFaceTexture(Mesh* mesh, int32_t mask, int32_t variant);
void Model_SetFaceTexture2(Mesh* mesh, int32_t mask, int32_t variant);
void Model_SetMeshParam(Mesh* mesh, int32_t value);

// ---- Drawn by their owners inside a view ----
void Render_DrawSprites(SceneNode* camera);
void Render_FlushLines3D();
void Render_FlushEffectTriangles(uint32_t kindMask);
int Render_ProbeColourCover(const int16_t* rect);  // null: no rectangle
void Render_CountFrame();
void Mesh_DrawCubeReflection(Mesh* mesh);
void Mesh_DrawEnvReflection(Mesh* mesh);
void Shadow_DrawList(int view);
Mesh* Shadow_GetCellGroundMesh(int cell);  // null when no table or no mesh
Mesh* Shadow_GetProxyMesh(Mesh* mesh);
int Light_UpdateCellReach(int cellIndex, int lightSlot);
// ---- The cars the renderer is handed ----
// One record per car of the race, filled from above the way a game hands its renderer
// entities: the car table hands over every record's drawing facts and the drawn list
// whenever they may have changed (after each simulation step, a placement, the race's
// set-up and the detail pass, before the cameras follow and before every drawn frame).
// The renderer reads cars only through these copies and writes nothing back.
struct FxVector;
inline constexpr int kRenderCars = 40;  // the car table's size
enum : uint8_t {
  kRenderCarPresent = 0x01,     // a car record stands behind it
  kRenderCarMatrices = 0x02,    // the body frames are set up
  kRenderCarGhost = 0x04,       // drawn without a shadow
  kRenderCarTumbling = 0x08,    // no box shadow
  kRenderCarUpsideDown = 0x10,  // has been upside down since it last stood
  kRenderCarParked = 0x20,      // its wheels hold it at rest
  kRenderCarHidden = 0x40,      // hidden from every view
  kRenderCarPanelLost = 0x80,   // the fourth detachable part is gone
};
struct RenderCar {
  int32_t frameMatrix[16];        // the body frame, the ride clearance included
  int32_t drawnBodyMatrix[16];    // the drawn body's frame
  int32_t position[3];
  int32_t orientation[3][3];      // rows: forward, up, side
  int32_t velocity[3];
  int32_t previousVelocity[3];
  int32_t groundNormal[3];
  int32_t groundHeights[8];       // under each contact point
  int32_t contactPoints[8][3];
  int32_t wheelMounts[4][3];
  int32_t wheelGap[4];
  int32_t wheelBump[4];
  int32_t wheelWobble[4][2];
  int32_t wheelGive[4];           // the suspension's give, 0 to 1.0
  int32_t wheelOnGround[4];       // 1: touching
  int32_t wheelBend[4];           // damage, 0 when none
  int32_t wheelSuspensionDamage[4];
  int32_t halfExtents[3];
  int32_t boundingRadius;
  int32_t speed;
  int32_t terrainLight;
  int32_t cameraSurfaceRate;      // 0: the chase camera's full rate
  int32_t bonusLift;              // the body's lift with the big-wheels bonus
  int32_t renderFraction;         // 16.16 blend between the last two poses
  int32_t handbrake;
  int16_t pointSurfaceIds[4];     // the wheels' ground surfaces
  int16_t steerAngle;
  int16_t steerAngleDrawn;        // the front wheels' drawn steer, 4096 per turn
  int8_t slot;
  uint8_t carClass;
  int8_t gear;
  int8_t gearTarget;
  uint8_t tyreChoice;
  uint8_t flags;                  // kRenderCar*
  uint8_t hiddenFromView;         // bit per view
  uint8_t reserved0;
  SceneNode* primaryNode;         // the scene nodes of the car's model; null: none
  SceneNode* secondaryNode;
  SceneNode* secondaryChild14;
  SceneNode* secondaryChild15;
  SceneNode* wheelNodes[4];
  SceneNode* extraModelWheels[4];
  const uint8_t* shadowOutline;  // information file section 1; null when absent
  const uint8_t* mountOffsets;   // section 4: the car-mounted cameras
  const uint8_t* cockpitParams;  // section 5: the in-car view
  const int16_t* wheelSpin;      // the four wheels' spin, 4096 per turn; null: none
  int16_t modelType;             // -1: no model in the car's slot
  char detailLetter;             // 0: no model in the car's slot
  uint8_t narrowTyres;           // kRenderNarrow*: the tyres are drawn narrow
  uint8_t shadowMask;            // views that show its shadow (the car's detail pass sets it)
  uint8_t nearDetail;            // 1: the renderer chose the near model for this frame
  uint8_t wheelSpinFast;         // bit per wheel: turning too fast to show its tread
  uint8_t reserved[1];
};
static_assert(sizeof(void*) != 8 || sizeof(RenderCar) == 712);
enum : uint8_t {
  kRenderNarrowWheels = 0x01,  // the wheel models
  kRenderNarrowShadow = 0x02,  // the wheel shadows, whatever the model
};
struct RenderCars {
  RenderCar cars[kRenderCars];
  int32_t count;              // car records in the race
  int32_t activeCount;
  const int16_t* active;      // the drawn cars, `activeCount` of them
  int32_t stepDt;             // 16.16 length of one simulation step
  int32_t revFraction[2];     // each in-car view's rev counter, 0 to 1.0
  char cockpitStem[2][300];   // each in-car view's car file stem ("" when unknown)
};
extern RenderCars gsRenderCars;
// The number of car records; every record's facts are cleared until handed again, but
// for the detail choice and the shadow mask. The drawn list must outlive its use.
void Render_SetCars(int count);
void Render_SetActiveCars(const int16_t* list, int count);
void Render_SetStepLength(int32_t stepDt);
// The in-car views' rev counters (each step) and car file stems (before Cam_Init).
void InCar_SetRevFraction(int view, int32_t fraction);
void InCar_SetFileStem(int view, const char* stem);
// Null outside the race's records.
RenderCar* Render_GetCar(int car);
const RenderCar* Render_GetPresentCar(int car);  // null also when no car record stands behind it

// ---- What the car simulation calls ----
// After each physics step: the listed cars' current poses become the previous ones.
// Only the first cars of the table have poses.
inline constexpr int kRenderPoseCars = 8;
void Render_CaptureCarPoses(const int16_t* list, int count);
void Render_ResetCarPoses();  // every active car's poses from its model nodes
void Render_RequestPoseSnapRange(int first, int count);
// New cars start with their wheels unturned (the angles are the car's, reached above).
void Render_ClearWheelSpin(int first, int count);
void Render_RequestPoseSnap(int car);  // the next frame shows the current pose unblended

// ---- Car drawing ----
// Once per drawn frame: every active car blended by its render fraction into its nodes.
void Render_InterpolateCars();
// Each wheel's texture from how fast it turns and the player's wheel look (at the end of
// the interpolation).
void Render_SetWheelSpinTextures();
struct ViewRect;
// Per view before it is drawn: near detail, node placement toward the camera, parts 14, 15.
void Render_SelectCarDetail(int view, const ViewRect* rect);
void Render_PlaceCarsForView(int view);
void Render_OffsetCarPartsForView(int view);
// Car shadows: race set-up (count records, definitions from each car's information
// file; pushes their release), the sun and a car's strength, the per-frame update of
// every drawn car and the per-view queueing of its triangles.
bool Shadow_InitRace(int count);
void Shadow_SetLightDirection(const FxVector* sun);
void Shadow_SetCarStrength(int car, int32_t strength);
void Shadow_UpdateCar(const RenderCar* car);
void Shadow_Draw(const RenderCar* car, int view);
// The update for every active car that is neither a ghost nor hidden from every view.
void Shadow_UpdateCars();
// The listed cars' shadows queued for a view (only onlyCar's when it is 0 or more): not
// a ghost's, nor a car's hidden from the view or whose shadow mask leaves the view out.
void Shadow_DrawCars(const int16_t* list, int count, int view, int onlyCar);
// The stage's shadow casters projected onto the drawn cars' registered nodes, once a frame.
void Shadow_CastStageOnCars();

// ---- Wheel ground tracks ----
struct WheelTrack {
  int32_t restartTrack;
  FxVector contactPoint;
  FxVector trackPoint;
  FxVector trackStep;
  int32_t groundFrames;
  int32_t lastSurfaceId;
  uint8_t groundDarkness;
  uint8_t reserved[3];
};
static_assert(sizeof(WheelTrack) == 52);
extern WheelTrack gaWheelTracks[8][4];
extern int32_t gaWheelsOnGround[8];
void Wheel_UpdateTracks(int car);  // once per drawn frame per car; cars above 7 ignored
void Wheel_ClearTracks();          // race start: every entry zero and restarting
// The wheels' pass of a frame for cars 0-7: each wheel's ground point of the frame before
// is kept, then the tracks move on (Wheel_UpdateTracks). The spray reads the movement.
void Shadow_TrackWheels(int car);
extern FxVector gaWheelGroundPointsPrev[8][4];
// FxMatrix of the view's current camera (row 2 the viewing axis, row 3 the position);
// null while the view has no camera.
const int32_t* Cam_GetCurrentMatrix(int view);

// ---- Screen colour probe and frame rate ----
// Arms the probe with a screen rectangle (x, y, width, height) and an RGB colour and
// returns the last result (0-100); creates the probe surface on the first rectangle
// (0 while its width or height is 0).
int Render_ProbeColourCover(const int16_t* rect, const uint8_t* colour, int tolerance);
// Measures the armed rectangle on the frame read back one frame late (null: no new
// rectangle): the share of matching pixels over the whole, unclipped rectangle. A
// rectangle off the screen gives 0; one over 640 x 480 visible pixels or a frame not
// yet read back keeps the last result.
int Render_ProbeColourCover(const int16_t* rect);
int Render_ProbeCleanup();  // cleanup callback
void Render_CreateProbeSurface(const int16_t* rect);
// Once per view render: the rate from the precise clock; 25.0 before the first gap.
void Render_CountFrame();
float Render_GetFps();  // view renders per second
void Render_SetFpsScale(float factor);
void Render_ResetProbe();  // probe and rate back to their start values

// ---- Car detail letters ----
// Letters put into the car file names ("A" finest, then "C" to "F"): entries 0-21,
// then two extra letters.
constexpr int kCarDetailLetterCount = 24;
extern char gaCarDetailLetters[kCarDetailLetterCount];
// 1 with every car in full detail (cheat 16); else 0 when video.car_detail is 0; else
// 1 unless the texture detail is 2.
int Car_UseHighDetail();
// Writes the letters for the present settings and device; texture detail 1 keeps them.
void Car_SetDetailLetters();

// ---- Reflections and environment cube maps ----
// Sets the cube size, clears the set table, creates `count` cube-map sets when the
// display's dynamic environment bit is set, and loads the static environment texture:
// 1, or 0 when it is missing (nothing is shown for it).
int Texture_LoadEnvironmentMap(const char* path, int count, Archive* archive, int size);
EnvironmentSet* Texture_CreateCubeMapSet();  // null when all 20 are in use
void Texture_RecreateCubeMaps();             // cubes released by a display-mode change
// Entry 0-7 into mesh flag bits 15-17 of the node, its children and their first-child chains.
void Model_SetCubeMapSet(SceneNode* node, int entry);
void Render_SetSecondStage(int flag);
// Renders the six faces of the car's cube map from its position; the caller hides the
// car's body. Always 1.
int Render_DrawCubeMapFaces(SceneNode* node, int view);
// The reflection pass of a reflective mesh, run by Mesh_Draw.
void Mesh_DrawCubeReflection(Mesh* mesh);
void Mesh_DrawEnvReflection(Mesh* mesh);
// Second texture coordinates from the view and world transforms, copied to the pool.
void Mesh_ComputeReflectionUVs(Mesh* mesh);
void Reflect_ResetState();

// ---- World sprites ----
// Camera-facing quads queued by the effects during a frame and drawn once by the next
// view, in queue order, one draw per run of sprites sharing a texture.
enum : uint8_t { kSpriteMirror = 0x01, kSpriteTint = 0x02 };
struct WorldSpriteDesc {
  int32_t centre[3];  // 16.16
  // Up offset of corners 0 and 2, minus the right offset of corners 0 and 1, up offset
  // of corners 1 and 3, minus the right offset of corners 2 and 3 (all 16.16).
  int32_t extents[4];
  uint8_t colour[4];  // red, green, blue, alpha
  int16_t rotation;   // in the view plane, 4096 steps per turn
  uint8_t tintMix;    // 0 fully lit .. 255 ambient, with kSpriteTint
  uint8_t flags;
};
static_assert(sizeof(WorldSpriteDesc) == 36);
constexpr int kWorldSpriteLimit = 800;
// Empties the batch and makes it ready; the cleanup makes it unready again.
int Render_InitSpriteBatch();
int Render_ClearSpriteBatch();
// Ignored while the batch is not ready, once 800 are queued, or for a null argument.
void Render_AddSprite(const WorldSpriteDesc* sprite, const TextureSurface* texture);
// A quad of half height h and half width w about the centre.
void Render_SetSpriteExtents(WorldSpriteDesc* sprite, int32_t halfHeight, int32_t halfWidth);
// Draws and empties the batch, facing the camera; nothing at all when it is empty.
void Render_DrawSprites(SceneNode* camera);
int Render_GetQueuedSpriteCount();

// ---- 3D lines and effect triangles ----
// Queued during a frame in world coordinates, drawn where the view flushes them.
constexpr int kLine3DLimit = 200;
void Render_InitLines3D();     // once; pushes its release on the cleanup stack
int Render_ReleaseLines3D();   // 1 when it was enabled
// Colours are red, green, blue, alpha; ignored while disabled or once 200 are queued.
void Render_QueueLine3D(const FxVector* start, const FxVector* end, const uint8_t startColour[4],
                        const uint8_t endColour[4]);
void Render_FlushLines3D();  // changes no state when nothing is queued
// The lines queued since the last flush: how many, and one of them (false outside).
int Render_GetLine3DCount();
bool Render_GetLine3D(int index, FxVector* start, FxVector* end, uint8_t startColour[4]);

// Flags: 0x01 depth test off, 0x02 depth writes off, 0x04 no culling while drawn; the
// queue is the first of 0x08 (1024 triangles), 0x10 (512), 0x20 (2048) and 0x40 (a
// single slot) that is set. A full queue drops the triangle.
enum : uint32_t {
  kEffectNoDepthTest = 0x01,
  kEffectNoDepthWrite = 0x02,
  kEffectNoCull = 0x04,
  kEffectQueueA = 0x08,
  kEffectQueueB = 0x10,
  kEffectQueueC = 0x20,
  kEffectSpecial = 0x40,
};
struct EffectPoint {
  int32_t x, y, z;    // 16.16 world
  uint8_t colour[4];  // red, green, blue, alpha
  int32_t u, v;       // 16.16
};
static_assert(sizeof(EffectPoint) == 24);
void Render_QueueEffectTriangle(const void* ignored, const EffectPoint* a, const EffectPoint* b,
                                const EffectPoint* c, TextureSurface* texture, uint32_t flags);
void Render_QueueEffectTriangleVerts(const GfxModelVertex vertices[3], TextureSurface* texture, uint32_t flags);
// Draws and empties the queue the flags select, in runs of one texture and flags word.
void Render_FlushEffectTriangles(uint32_t kindMask);
int Render_GetQueuedEffectTriangles(uint32_t kindMask);
// The 2D triangle lists share the counts of queues 0x08 and 0x10.
void Render_ResetEffectTriangleCounts();
void Render_DiscardEffectTriangles();  // every queue emptied undrawn: their textures are going

// ---- Projection through the graphics device ----
// Math_ProjectFloatTo / Math_ProjectPointFrom for the device's projection and the display
// record's size; the point form takes the camera node's world matrix and adds the screen centre.
void Math_ProjectFloat(int32_t out[2], const FxVector* q);
void Math_ProjectPoint(int32_t out[2], const FxVector* p, const SceneNode* camera);

extern int32_t gnLines2DCount;  // 2D lines queued this frame; nothing queues them yet

// Stored forms of the model containers' records (read).
struct DiskLayout;
extern const DiskLayout gsSceneNodeDiskLayout;    // SceneNode, 396 / 416
extern const DiskLayout gsMeshDiskLayout;         // Mesh, 288 / 520
extern const DiskLayout gsStageObjectDiskLayout;  // StageObject, 160 / 176
extern const DiskLayout gsStageCellDiskLayout;    // StageCell, 136 / 160
extern const DiskLayout gsMaterialDiskLayout;     // MeshVolume, 92 / 96
