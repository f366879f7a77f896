// Which parts of each car every view shows: a render type per car and view, chosen each
// frame from the view's camera and the car's detail, and the view masks that follow
// from it, so that a view never shows the inside of its own car or the car carrying its
// camera. Also the stems of the car's file names.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "car/car.h"
#include "car/car_lists.h"
#include "car/car_stages.h"
#include "car/imports.h"
#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "gfx/device/device.h"
#include "host/archive.h"
#include "host/gamefile.h"
#include "host/install.h"
#include "host/log.h"
#include "host/util.h"
#include "render/render.h"
#include "render/cockpit.h"

namespace {

// The near-detail choice and the shadow mask live in the renderer's car records.
struct CarViewDetail {
  int32_t deformable;
  int32_t renderType[2];
};
CarViewDetail gaCarViewDetail[kCarListMax];
// Cars in the race that no view draws, bit per car, as the race last said.
uint8_t gnHiddenCars = 0;

// Visibility groups, one view mask each.
enum Group { kGroupA, kGroupW, kGroupT, kGroupC, kGroupS, kGroupN6, kGroupN14, kGroupShadow, kGroupCount };
uint8_t gaGroupMasks[kGroupCount];

// Per render type 0-8, the groups it shows.
constexpr uint8_t kTypeGroups[9] = {
    0xFF,                                                                                   // everything
    1 << kGroupA | 1 << kGroupW | 1 << kGroupT | 1 << kGroupN6 | 1 << kGroupN14 | 1 << kGroupShadow,  // far
    1 << kGroupA | 1 << kGroupW | 1 << kGroupT,                                             // far, own detail
    1 << kGroupS | 1 << kGroupN6 | 1 << kGroupN14 | 1 << kGroupShadow,                      // near
    1 << kGroupS,                                                                           // near, own detail
    1 << kGroupA | 1 << kGroupShadow,                                                       // own mode-2 camera
    0,                                                                                      // own mode-1 camera
    0,                                                                                      // ghost
    1 << kGroupA | 1 << kGroupC,                                                            // own in-car camera
};

bool ValidCar(int car) { return car >= 0 && car < kCarListMax; }

bool ChaseLike(int mode) { return mode >= 4 && mode <= 10; }

// The followed car's type from its camera mode; -1 for chase-like modes.
int OwnCarType(int view, int mode) {
  if (mode == 1) return 6;
  if (mode == 2) return 5;
  if (mode == 3) return 8;
  if (view == 0) return ChaseLike(mode) ? -1 : 0;
  return mode >= 4 && mode <= 10 ? -1 : 0;
}

bool HasOwnDetailMeshes(const CarState* car) {
  const SceneNode* node = car->secondaryNode;
  const auto* mesh = node && node->type == kSceneNodeMesh ? static_cast<const Mesh*>(node->payload) : nullptr;
  return mesh && (mesh->flags & 0x40000u) != 0;
}

int DetailType(const CarState* car, int c) {
  const bool own = HasOwnDetailMeshes(car);
  if (gsRenderCars.cars[c].nearDetail) return own ? 4 : 3;
  return own ? 2 : 1;
}

void SetNodeOnly(SceneNode* node, uint8_t mask) {
  if (node) node->viewMask = mask;
}

void SetPartsOf(SceneNode* tree, uint8_t n6, uint8_t n14) {
  if (!tree) return;
  SetNodeOnly(Scene_FindNode(tree->firstChild, 6), n6);
  SetNodeOnly(Scene_FindNode(tree->firstChild, 14), n14);
}

}  // namespace

void Car_SetWheelTextureLetter(char letter, SceneNode* const wheels[4], const CarState* car) {
  if (letter == 'A' || !car) return;
  const CarModelSlot* model = Car_GetModelSlot(car->slot);
  const int type = model ? model->type : 0;
  // Wide tyres name their textures with 'N' five places before the ".tga" dot, narrow with 'L'.
  const bool wide = car->tyreChoice > 1 || type == 8 || type == 10 || type == 11 || type == 13;
  const char from = wide ? 'L' : 'N', to = wide ? 'N' : 'L';
  for (int w = 0; w < 4; ++w) {
    const SceneNode* node = wheels[w];
    auto* mesh = node && node->type == kSceneNodeMesh ? static_cast<Mesh*>(node->payload) : nullptr;
    if (!mesh || !mesh->faces) continue;
    for (int32_t f = 0; f < mesh->faceCount; ++f) {
      for (int32_t slot : mesh->faces[f].textureSlots) {
        if (slot < 0 || slot >= kDeviceTextureSlots) continue;
        TextureSurface* t = gsDeviceResources.textureSlots[slot];
        if (!t) continue;
        const size_t n = std::strlen(t->name);
        if (n < 9 || t->name[n - 9] != from) continue;
        t->name[n - 9] = to;
        Texture_Reload(t);
      }
    }
  }
}

int Car_AreCollisionsOn() {
  const int mode = GameInfo_GetGameMode();
  if (mode == 8 || mode == 9 || mode == 10) return 0;
  if (mode >= 4 && mode <= 12) return 1;
  return Session_IsSuperSpecialRace() ? 1 : 0;
}

void CarDetail_ChooseRenderTypes() {
  const bool othersShown = Session_GetLocalRacerCount() < 2 || Car_AreCollisionsOn();
  for (int i = 0; i < gnActiveCarCount; ++i) {
    const int c = gaActiveCars[i];
    if (!ValidCar(c) || c >= gnCarStateCount) continue;
    const CarState* car = gaCarTable[c];
    if (!car) continue;
    for (int view = 0; view < 2; ++view) {
      int type;
      if (Cam_GetTargetCar(view) == c) {
        type = OwnCarType(view, Cam_GetMode(view));
        if (type < 0) type = DetailType(car, c);
      } else {
        type = othersShown ? DetailType(car, c) : 7;
      }
      gaCarViewDetail[c].renderType[view] = type;
    }
  }
  // A network player who left still has a car in the race: it is not drawn.
  for (int c = 1; c < kCarListMax && c < gnCarStateCount; ++c)
    if ((gnHiddenCars >> c) & 1u) gaCarViewDetail[c].renderType[0] = gaCarViewDetail[c].renderType[1] = 7;
}

void CarDetail_SetHiddenCars(uint8_t cars) { gnHiddenCars = cars; }

void CarDetail_AddViewMasks(int type, int view, int car) {
  if (type < 0 || type > 8 || view < 0 || view > 7 || !ValidCar(car)) return;
  const auto bit = static_cast<uint8_t>(1u << view);
  for (int g = 0; g < kGroupCount; ++g)
    if (kTypeGroups[type] & (1u << g)) gaGroupMasks[g] |= bit;
  if (kTypeGroups[type] & (1u << kGroupShadow)) gsRenderCars.cars[car].shadowMask |= bit;
}

void CarDetail_ApplyMasks(int c) {
  if (!ValidCar(c) || c >= gnCarStateCount || !gaCarTable[c]) return;
  CarState* car = gaCarTable[c];
  for (uint8_t& m : gaGroupMasks) m = 0;
  gsRenderCars.cars[c].shadowMask = 0;
  CarDetail_AddViewMasks(gaCarViewDetail[c].renderType[0], 0, c);
  CarDetail_AddViewMasks(gaCarViewDetail[c].renderType[1], 1, c);
  if (car->primaryNode) car->primaryNode->viewMask = 255;
  // A near car without its own wheel model shows its main wheels in its place.
  const uint8_t wheels = car->extraModelNode ? gaGroupMasks[kGroupW] : gaGroupMasks[kGroupW] | gaGroupMasks[kGroupS];
  for (SceneNode* w : car->wheelNodes) Scene_SetViewMask(w, wheels);
  Scene_SetViewMask(car->secondaryNode, gaGroupMasks[kGroupT]);
  SetPartsOf(car->secondaryNode, gaGroupMasks[kGroupN6], gaGroupMasks[kGroupN14]);
  Scene_SetViewMask(car->extraModelNode, gaGroupMasks[kGroupS]);
  SetPartsOf(car->extraModelNode, gaGroupMasks[kGroupN6], gaGroupMasks[kGroupN14]);
  for (SceneNode* w : car->extraModelWheels) Scene_SetViewMask(w, gaGroupMasks[kGroupS]);
  // Both hang inside the car's tree, so they follow its mask.
  Scene_SetViewMask(InCar_GetCockpitRoot(c), gaGroupMasks[kGroupC]);
  for (int which = 0; which < 2; ++which) Scene_SetViewMask(InCar_GetCarInteriorNode(c, which), gaGroupMasks[kGroupA]);
}

void CarDetail_UpdateAll() {
  CarDetail_ChooseRenderTypes();
  for (int i = 0; i < gnActiveCarCount; ++i) CarDetail_ApplyMasks(gaActiveCars[i]);
}

uint8_t Car_GetShadowMask(int car) { return ValidCar(car) ? gsRenderCars.cars[car].shadowMask : 0; }
void Car_SetNearDetail(int car, int far) {
  if (ValidCar(car)) gsRenderCars.cars[car].nearDetail = far ? 0 : 1;
}
int Car_IsNearDetail(int car) { return ValidCar(car) ? gsRenderCars.cars[car].nearDetail : 0; }
void Car_ResetViewDetail() {
  for (int c = 0; c < kCarListMax; ++c) gsRenderCars.cars[c].nearDetail = 0;
  for (CarViewDetail& d : gaCarViewDetail) d.renderType[0] = d.renderType[1] = 0;
}
void Car_SetRenderType(int car, int value, int view) {
  if (ValidCar(car) && (view == 0 || view == 1)) gaCarViewDetail[car].renderType[view] = value;
}
int Car_GetRenderType(int car, int view) {
  return ValidCar(car) && (view == 0 || view == 1) ? gaCarViewDetail[car].renderType[view] : 0;
}
void Car_SetDeformable(int value, int car) {
  if (ValidCar(car)) gaCarViewDetail[car].deformable = value;
}
void Car_ResetDeformable() {
  for (CarViewDetail& d : gaCarViewDetail) d.deformable = 0;
}
int Car_IsDeformable(int car) { return ValidCar(car) ? gaCarViewDetail[car].deformable : 0; }

const char* Car_GetFilePrefix(int model) {
  static char buffer[300];
  std::snprintf(buffer, sizeof buffer, "%s\\%s", Config_GetCarsDir(), Car_GetShortCode(model));
  return buffer;
}

const char* Car_GetServiceModelStem(int model, int variant) {
  static char buffer[300];
  if (Session_IsChallengeMode()) {
    std::snprintf(buffer, sizeof buffer, "%s\\%sd3%d", Config_GetCarsDir(), Car_GetShortCode(model), variant + 1);
  } else {
    std::snprintf(buffer, sizeof buffer, "%s\\%sc1", Config_GetCarsDir(), Car_GetShortCode(model));
  }
  return buffer;
}

const char* Car_GetModelBaseName(int car) {
  static char buffer[300];
  std::snprintf(buffer, sizeof buffer, "%s\\%sc1", Config_GetCarsDir(), Car_GetShortCode(car));
  return buffer;
}

// ---- The car's files ----

namespace {

struct CarFiles {
  uint8_t* model;
  uint8_t* info;
  Archive textures;
  SceneNode* tree;
  SceneNode* body;
  const Mesh* anyMesh;  // names the container when its image goes
};
CarFiles gaCarFiles[kCarListMax];
bool gbCarFilesPushed = false;

uint8_t* LoadFile(const char* path, uint32_t* size) {
  auto* data = static_cast<uint8_t*>(GameFile_LoadWhole(path, 1));
  *size = data ? GameFile_GetLastLoadSize() : 0;
  return data;
}

// The nodes live in the model's image: they leave the scene and the grid before it goes.
void FreeFiles(CarFiles& f) {
  for (SceneNode* n : {f.body, f.tree}) {
    if (!n) continue;
    Grid_RemoveNode(n);
    Scene_DeleteNode(n);
  }
  Model_ForgetContainerOf(f.anyMesh);
  Util_Free(f.model);
  Util_Free(f.info);
  Util_Free(f.textures.data);
  f = CarFiles{};
}

// Depth first, bounded so that a damaged tree cannot recurse for ever.
const Mesh* FirstMesh(const SceneNode* node, int depth = 0) {
  for (int n = 0; node && depth < 64 && n < kSceneNodePoolSize; node = node->nextSibling, ++n) {
    if (node->type == kSceneNodeMesh && node->payload) return static_cast<const Mesh*>(node->payload);
    if (const Mesh* m = FirstMesh(node->firstChild, depth + 1)) return m;
  }
  return nullptr;
}

}  // namespace

int Car_ReleaseModels() {
  InCar_Release();  // the cockpits hang in the car trees and keep nodes of them
  CarLights_UnbindAll();  // the body textures go with the models
  Shadow_ReleaseCarNodes();  // its receivers name the nodes
  for (CarFiles& f : gaCarFiles) FreeFiles(f);
  gbCarFilesPushed = false;
  return 1;
}

bool Car_LoadModel(int car, int model, char letter, int number, SceneNode* root) {
  if (!ValidCar(car) || car >= gnCarStateCount || !gaCarTable[car]) return false;
  if (!gbCarFilesPushed) {
    Cleanup_Push(Car_ReleaseModels);
    gbCarFilesPushed = true;
  }
  CarFiles& f = gaCarFiles[car];
  FreeFiles(f);
  char prefix[300], path[320];
  std::snprintf(prefix, sizeof prefix, "%s", Car_GetFilePrefix(model));
  if (letter == 'A') {
    std::snprintf(path, sizeof path, "%sA1N.c3d", prefix);
  } else {
    std::snprintf(path, sizeof path, "%s%c%d.c3d", prefix, letter, number);
  }
  uint32_t modelSize = 0;
  f.model = LoadFile(path, &modelSize);
  if (!f.model) {
    Log_Print("cars: %s: no model for car %d", path, car);
    return false;
  }
  std::snprintf(path, sizeof path, "%s.cin", prefix);
  uint32_t infoSize = 0;
  f.info = LoadFile(path, &infoSize);
  if (!f.info) {
    // The race stops for a car without its information: the log names the file and why.
    std::string real, why = "is missing";
    GameFile_ResolveForRead(&real, path);
    if (!real.empty()) {
      std::vector<uint8_t> bytes;
      if (Host_ReadRegularFileBytes(real.c_str(), &bytes, &why)) why = "could not be read";
    }
    Log_Print("cars: %s %s; the car has no information", real.empty() ? path : real.c_str(), why.c_str());
  }
  char reason[160];
  if (f.info && !CarInfo_Check(f.info, infoSize, reason, sizeof reason)) {
    Log_Print("cars: %s: %s; the car has no shadow outline or mounts", path, reason);
    Util_Free(f.info);
    f.info = nullptr;
  }
  // The checked body section holds the panels the views draw as lines.
  if (f.info) {
    const uint8_t* body = CarInfo_GetSection(f.info, 3);
    BodyPanel_LoadGeometry(car, body, infoSize - static_cast<size_t>(body - f.info));
  }
  std::snprintf(path, sizeof path, "%s%c%d.bfl", prefix, letter, letter == 'A' ? 1 : number);
  uint32_t archiveSize = 0;
  uint8_t* archive = LoadFile(path, &archiveSize);
  if (archive && archiveSize <= INT32_MAX && Archive_Check(archive, archiveSize, path)) {
    f.textures = Archive{archive, static_cast<int32_t>(archiveSize), 1};
  } else {
    Util_Free(archive);
  }
  f.tree = Model_LoadContainer(f.model, modelSize, root, f.textures.loaded ? &f.textures : nullptr);
  if (!f.tree) {
    FreeFiles(f);
    return false;
  }
  f.anyMesh = f.tree->type == kSceneNodeMesh && f.tree->payload ? static_cast<const Mesh*>(f.tree->payload)
                                                                 : FirstMesh(f.tree->firstChild);
  Car_SetModelSlot(car, static_cast<uint8_t>(Car_GetClass(model) < 0 ? 0 : Car_GetClass(model)), letter);
  CarState* state = gaCarTable[car];
  SceneNode* body = Scene_FindNode(f.tree->firstChild, 5);
  f.body = body;
  Car_LinkModelNodes(state, f.tree, body);
  // The body is placed on its own, beside the main tree.
  if (body && root && body->parent != root) Scene_ReparentNode(body, root);
  // The stage's shadows fall on both trees; the finest model in full, others simplified.
  Shadow_RegisterCarNode(f.tree, letter == 'A');
  Shadow_RegisterCarNode(body, letter == 'A');
  return true;
}

void Car_EnterGrid(int car) {
  if (!ValidCar(car)) return;
  for (SceneNode* n : {gaCarFiles[car].tree, gaCarFiles[car].body}) {
    if (!n) continue;
    std::memcpy(n->worldMatrix, n->localMatrix, sizeof n->worldMatrix);
    Grid_RemoveNode(n);
    Grid_AddNode(n);
  }
}

const uint8_t* Car_GetInfoImage(int car) { return ValidCar(car) ? gaCarFiles[car].info : nullptr; }
