// The sky's four models: loaded with the stage, moved to each view's camera every frame,
// the cloud layers turned by the drifting cloud angle and the two disc parts kept facing
// the camera. Disabled nodes are what the renderer's backdrop pass draws.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "car/car.h"
#include "car/car_records.h"
#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "core/weather.h"
#include "fx/fx.h"
#include "fx/sky_internal.h"
#include "host/archive.h"
#include "host/install.h"
#include "host/util.h"
#include "race/race.h"
#include "render/render.h"

// Builds the sky, ground and cloud nodes and keeps them, with the memory behind them, in the
// shared gsSkyModels. Sky_LoadModels fills it from the stage archive and a cloud archive chosen by
// weather, then pushes a cleanup that empties it again. A model that did not load stays null, and
// the placing and turning code skips it. Sky_PlaceForView and Sky_RotateSkyAndClouds write
// different matrix rows of the same nodes, so neither undoes the other. Containers have to be
// forgotten before the images they were built from are freed.
SkyModels gsSkyModels{};

namespace {

FxMatrix* Local(SceneNode* node) { return reinterpret_cast<FxMatrix*>(node->localMatrix); }

// A node moved out of the scene pass into the backdrop pass.
void MakeBackdrop(SceneNode* node) {
  if (!node) return;
  Model_SetMeshParam(static_cast<Mesh*>(node->payload), 0);
  node->enabled = 0;
}

// The container keeps records in its image: slot 0 and 1 build from a copy of their own.
SceneNode* Build(int slot, uint8_t* image, uint32_t size, Archive* textures) {
  if (!image || size == 0) return nullptr;
  // Slots 2 and 3 are built straight from what Archive_Find returned, so cloudArchive must stay
  // loaded as long as the cloud models.
  if (slot < 2) {
    auto* copy = static_cast<uint8_t*>(Util_Alloc(size));
    if (!copy) return nullptr;
    std::memcpy(copy, image, size);
    gsSkyModels.image[slot] = image = copy;
  }
  SceneNode* root = Model_LoadContainer(image, size, Race_GetSceneRoot(), textures);
  // This mesh is the handle ReleaseImages uses to forget the container, and it stays null when the
  // load fails or the root is not a mesh.
  gsSkyModels.rootMesh[slot] = root && root->type == kSceneNodeMesh ? static_cast<Mesh*>(root->payload) : nullptr;
  // A failed load gives its copy back at once, and the cleared pointer keeps ReleaseImages from
  // freeing it again.
  if (!root && slot < 2) {
    Util_Free(gsSkyModels.image[slot]);
    gsSkyModels.image[slot] = nullptr;
  }
  return root;
}

// Containers whose images are about to go: forgotten first, so that nothing releases
// their records later.
void ReleaseImages() {
  SkyModels& m = gsSkyModels;
  // Entries are nulled as they are handled, so a second call does not forget or free the same
  // thing twice.
  for (Mesh*& mesh : m.rootMesh) {
    if (mesh) Model_ForgetContainerOf(mesh);
    mesh = nullptr;
  }
  for (uint8_t*& image : m.image) {
    Util_Free(image);
    image = nullptr;
  }
}

// The angle is in 16.16 degrees and the results are 16.16 too. For 90 degrees, 5898240 / 180 is
// 32768, times pi and divided by 65536 is about 1.5708 radians, giving c = 0 and s = 65536.
void CosSin(int32_t degrees, int32_t* c, int32_t* s) {
  const float radians = static_cast<float>(static_cast<float>(static_cast<float>(degrees) / 180.0f) *
                                           static_cast<float>(3.14159265359)) /
                        65536.0f;
  *c = static_cast<int32_t>(std::lround(static_cast<double>(std::cos(radians)) * 65536.0));
  *s = static_cast<int32_t>(std::lround(static_cast<double>(std::sin(radians)) * 65536.0));
}

// Sets an absolute turn about the vertical axis rather than adding to the last one. Row 1 is left
// alone because Sky_PlaceForView keeps the sky's vertical scale there.
void Turn(SceneNode* node, int32_t c, int32_t s) {
  if (!node) return;
  const FxVector row0{c, 0, s}, row2{-s, 0, c};
  Math_SetMatrixRow0(&row0, Local(node));
  Math_SetMatrixRow2(&row2, Local(node));
}

// Replaces the part's axes with the camera's, all scaled by the same amount. Camera rows 1 and 2
// change places, so the part's own row 1 points along the camera's row 2, reversed; the single
// minus sign keeps the swap from mirroring the part.
void Face(SceneNode* part, const FxMatrix* camera) {
  if (!part) return;
  FxVector r0, r1, r2;
  Math_GetMatrixRow0(&r0, camera);
  Math_GetMatrixRow1(&r1, camera);
  Math_GetMatrixRow2(&r2, camera);
  const FxVector a = Math_ScaleVector(r0, 3014), b = Math_ScaleVector(r1, 3014), c = Math_ScaleVector(r2, -3014);
  Math_SetMatrixRow0(&a, Local(part));
  Math_SetMatrixRow2(&b, Local(part));
  Math_SetMatrixRow1(&c, Local(part));
}

}  // namespace

int Sky_CloudLevel(int kind) { return kind >= 2 ? 2 : 1; }

// Writes a path without extension, to which Sky_LoadModels adds its suffixes. The stage has one
// cloud set, so the heavier of its two weather kinds decides: kinds 1 and 4 give levels 1 and 2,
// hence Cloud_Heavy. Missing weather counts as kind 0.
void Sky_BuildCloudPath(char* out, size_t size) {
  static const char* const kSets[3] = {"Cloud_Light", "Cloud_Med", "Cloud_Heavy"};
  const int32_t* kinds = Session_GetStageWeather(Session_GetStage());
  const int a = Sky_CloudLevel(kinds ? kinds[0] : 0), b = Sky_CloudLevel(kinds ? kinds[1] : 0);
  const int level = a > b ? a : b;
  std::snprintf(out, size, "%s\\Clouds\\%s%s", Config_GetTracksDir(), GameInfo_GetLowDetail() ? "PcLow\\" : "Pc\\",
                level <= 2 ? kSets[level] : "");
}

int Sky_FreeCloudArchive() {
  // The cloud containers must be forgotten while the archive data still exists, so this comes
  // before the free.
  ReleaseImages();
  Archive& a = gsSkyModels.cloudArchive;
  if (a.data) Util_Free(a.data);
  a = Archive{};
  return 1;
}

namespace {
// The models go with the race scene: nothing may reach them afterwards.
int ForgetModels() {
  Sky_FreeCloudArchive();
  // With null nodes, a late call to place or turn the models does nothing instead of reaching
  // released records.
  Sky_SetModels(nullptr, nullptr, nullptr, nullptr);
  Sky_InitMeshes();
  return 1;
}

// A model at its place, filed in the stage cell under it the first time so that the
// backdrop pass of that cell finds it.
void PlaceAt(SceneNode* node, const FxVector& at) {
  if (!node) return;
  Scene_SetNodePosition(node, &at);
  if (node->cell != -1) return;
  // The world position is filled in by hand so that the node already has its place when it is
  // filed in the grid.
  node->worldMatrix[12] = at.x;
  node->worldMatrix[13] = at.y;
  node->worldMatrix[14] = at.z;
  Grid_AddNode(node);
}
}  // namespace

void Sky_LoadModels() {
  SkyModels& m = gsSkyModels;
  // Cleared first, so that any model not found below stays null instead of pointing into the
  // previous stage.
  m.sky = m.ground = m.cloud = m.topCloud = nullptr;
  Sky_FreeCloudArchive();
  Archive* stage = Stage_GetArchive();
  Archive* textures = Stage_GetTextureArchive();
  uint8_t found = 0;
  uint32_t size = 0;
  uint8_t* image = Archive_Find(stage, "TEMP.SKY", &found, &size, 0);
  if (found && (m.sky = Build(0, image, size, textures))) {
    MakeBackdrop(m.sky);
    // The sun disc, the lightning part and the second disc.
    SceneNode* part = m.sky->firstChild;
    for (int i = 0; i < 3 && part; ++i, part = part->nextSibling) MakeBackdrop(part);
  }
  // name is larger than path, so even a full path has room for the longest suffix, "top.c3d".
  char path[512], name[600];
  Sky_BuildCloudPath(path, sizeof path);
  std::snprintf(name, sizeof name, "%s.bfl", path);
  if (Archive_Load(&m.cloudArchive, name)) {
    uint8_t foundFlat = 0, foundTop = 0;
    uint32_t flatSize = 0, topSize = 0;
    std::snprintf(name, sizeof name, "%s.c3d", path);
    uint8_t* flat = Archive_Find(&m.cloudArchive, name, &foundFlat, &flatSize, 0);
    std::snprintf(name, sizeof name, "%stop.c3d", path);
    uint8_t* top = Archive_Find(&m.cloudArchive, name, &foundTop, &topSize, 0);
    if (foundTop && (m.topCloud = Build(2, top, topSize, &m.cloudArchive))) {
      MakeBackdrop(m.topCloud);
      Scene_SetViewMask(m.topCloud, 0);
    }
    if (foundFlat && (m.cloud = Build(3, flat, flatSize, &m.cloudArchive))) MakeBackdrop(m.cloud);
  }
  image = Archive_Find(stage, "TEMP.GRO", &found, &size, 0);
  if (found && (m.ground = Build(1, image, size, textures))) MakeBackdrop(m.ground);
  // Pushed whatever was found, since even a partial load leaves images to release.
  Cleanup_Push(ForgetModels);
}

// Swaps the node pointers only; images, root meshes and the cloud archive are untouched.
void Sky_SetModels(SceneNode* sky, SceneNode* ground, SceneNode* cloud, SceneNode* topCloud) {
  gsSkyModels.sky = sky;
  gsSkyModels.ground = ground;
  gsSkyModels.cloud = cloud;
  gsSkyModels.topCloud = topCloud;
}

void Sky_GetSkyModel(SceneNode** out) { *out = gsSkyModels.sky; }
void Sky_GetGroundModel(SceneNode** out) { *out = gsSkyModels.ground; }
void Sky_GetCloudModels(SceneNode** cloud, SceneNode** topCloud) {
  *cloud = gsSkyModels.cloud;
  *topCloud = gsSkyModels.topCloud;
}

void Sky_PlaceForView(int view) {
  SkyModels& m = gsSkyModels;
  const FxMatrix* anchor = nullptr;
  // In this mode the models follow the secondary node of the car with the view's number; without
  // such a car or node, the view's camera serves as in other modes.
  if (Cam_GetMode(view) == 3) {
    const CarState* car = Car_Get(view);
    if (car && car->secondaryNode) anchor = Local(car->secondaryNode);
  }
  if (!anchor) {
    SceneNode* camera = Cam_GetViewCamera(view);
    if (!camera) return;
    anchor = Local(camera);
  }
  FxVector at;
  Math_GetMatrixTranslation(&at, anchor);
  constexpr int32_t kDrop = 15 << 16;
  int32_t skyOffset, groundOffset, cloudOffset, scale;
  Sky_GetHeightOffsets(&skyOffset, &groundOffset, &cloudOffset);
  Sky_GetVerticalScale(&scale);
  const FxVector sky{at.x, at.y + skyOffset - kDrop, at.z};
  const FxVector ground{at.x, at.y + groundOffset - kDrop, at.z};
  // Sweden's seventh stage keeps its clouds 4.0 lower.
  const int32_t extra = Session_GetRally() == 3 && Session_GetStage() == 6 ? 4 << 16 : 0;
  const FxVector cloud{at.x, at.y + cloudOffset - kDrop - extra, at.z};
  // Despite its name this layer lies 20.0 below the other. With the anchor at height 100.0 and no
  // offset, the clouds are at 85.0 and this one at 65.0.
  const FxVector top{cloud.x, cloud.y - (20 << 16), cloud.z};
  PlaceAt(m.sky, sky);
  PlaceAt(m.ground, ground);
  PlaceAt(m.cloud, cloud);
  PlaceAt(m.topCloud, top);
  if (m.sky) {
    // Row 1 is rewritten whole on each call, so the scale does not build up from frame to frame.
    const FxVector up{0, scale, 0};
    Math_SetMatrixRow1(&up, Local(m.sky));
  }
}

// Both angles are 16.16 degrees. The two cloud layers share one angle, and the ground is not
// turned.
void Sky_RotateSkyAndClouds(int32_t skyAngle, int32_t cloudAngle) {
  int32_t c, s;
  CosSin(skyAngle, &c, &s);
  Turn(gsSkyModels.sky, c, s);
  CosSin(cloudAngle, &c, &s);
  Turn(gsSkyModels.cloud, c, s);
  Turn(gsSkyModels.topCloud, c, s);
}

void Sky_FaceSunParts(int view) {
  SceneNode* camera = Cam_GetViewCamera(view);
  if (!camera) return;
  Face(gsSkyMeshes.sunDiscNode, Local(camera));
  Face(gsSkyMeshes.secondDiscNode, Local(camera));
}

void Sky_SetLightColour(int32_t red, int32_t green, int32_t blue) {
  Scene_SetLightColour(red, green, blue, Session_GetRally() != 3 ? 1 : 0);
}

// Without a sky model the point itself.
void Sky_GetSunPosition(FxVector* out) {
  *out = gsSkyModels.sunPoint;
  // Only the rotation is applied, so the result is relative to the sky model; Sky_DrawSunFlare
  // adds the model's position itself.
  if (gsSkyModels.sky) Math_RotateVector(out, &gsSkyModels.sunPoint, Local(gsSkyModels.sky));
}
void Sky_GetHeightOffsets(int32_t* sky, int32_t* ground, int32_t* cloud) {
  *sky = gsSkyModels.skyOffset;
  *ground = gsSkyModels.groundOffset;
  *cloud = gsSkyModels.cloudOffset;
}
void Sky_GetVerticalScale(int32_t* out) { *out = gsSkyModels.verticalScale; }
void Sky_SetVerticalScale(int32_t value) { gsSkyModels.verticalScale = value; }
void Sky_GetPosition(FxVector* out) {
  // Without a sky model out is left as it was, so callers set a default first.
  if (gsSkyModels.sky) Math_GetMatrixTranslation(out, Local(gsSkyModels.sky));
}
void Sky_SetStageFog(int32_t flag) { Game_SetStageFog(flag); }

int32_t Sky_GetGroundSurface(const FxVector* position, FxVector* normal, int16_t* triangle, int16_t* surface,
                             int16_t* material, int32_t reference) {
  return Collide_GetGroundSurface(position, normal, triangle, surface, material, reference);
}

// Nothing ever fills it: the rival tables keep their own copy.
const uint8_t* Sky_GetTimeTableBuffer() { return nullptr; }
