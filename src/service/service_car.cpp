// Each player's car in the park: its three models (main, and the L and S wheel
// variants), its texture archive, the table of its body parts with an undeformed copy
// of their vertices, and the wheels of the tyre choice.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "car/car.h"
#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "gfx/device/device.h"
#include "host/gamefile.h"
#include "host/log.h"
#include "host/util.h"
#include "render/render.h"
#include "service/service_internal.h"

// Builds and tears down the car models of the service park, one table entry per player.
// ServiceCar_Load reads textures and model images, finds the wheel and body nodes, tables the body
// parts with an undeformed copy of their vertices, derives the hull from their extents and then
// shows the damage; each step uses what the one before it left. ServiceCar_ApplyTyres later swaps
// wheel meshes or wheel textures when the tyre choice changes. ServiceCar_Unload, pushed as a
// cleanup by the first load, frees everything and resets the tables.
ServiceCarModel gaServiceCars[kServiceCarSlots];
ServiceCarParts gaServiceCarParts[kServiceCarSlots];
ServiceCarGeometry gaServiceCarGeometry[kServicePlayers];
int32_t gaServiceAppliedTyres[kServiceCarSlots];

namespace {

Archive gaCarTextures[kServiceCarSlots];
// Keeps the cleanup pushed once however many cars are loaded; ServiceCar_Unload clears it so that
// the next load pushes it again.
bool gbUnloadPushed = false;

// Zero is the high setting here: it selects the A1 files and the separate L and S wheel models.
bool HighDetail() { return GameInfo_GetTextureDetail() == 0; }

// To 16.16 fixed point, rounded to nearest: 1.5 becomes 98304.
int32_t ToFixed(float f) { return static_cast<int32_t>(std::lround(static_cast<float>(f * 65536.0f))); }

uint8_t* LoadImage(const char* path, uint32_t* size) {
  // The size belongs to the most recent load, so it has to be fetched before another file is read.
  auto* data = static_cast<uint8_t*>(GameFile_LoadWhole(path, 1));
  *size = data ? GameFile_GetLastLoadSize() : 0;
  return data;
}

// Replaces the last `cut` characters of `name` by `tail`; false when it is shorter.
bool ReplaceTail(char* name, size_t capacity, size_t cut, const char* tail) {
  const size_t n = std::strlen(name);
  // The first test keeps n - cut from wrapping below zero; the second counts the terminator. With
  // cut 6 and tail "A1.bfl", "carB2.bfl" becomes "carA1.bfl".
  if (n < cut || n - cut + std::strlen(tail) + 1 > capacity) return false;
  std::snprintf(name + n - cut, capacity - (n - cut), "%s", tail);
  return true;
}

Mesh* PayloadMesh(SceneNode* node) {
  // The payload is untyped, so the node's type decides whether it may be read as a mesh.
  return node && node->type == kSceneNodeMesh ? static_cast<Mesh*>(node->payload) : nullptr;
}

SceneNode* LoadModel(uint8_t* image, uint32_t size, Archive* textures) {
  if (!image) return nullptr;
  // Without a loaded archive the model is still built, with a null texture source.
  return Model_LoadContainer(image, size, gpServiceRoot, textures->loaded ? textures : nullptr);
}

void WheelMeshes(SceneNode* model, Mesh* out[4]) {
  // Nodes 1 to 4 are the wheels; a missing model or node leaves a null entry, which the users of
  // these arrays test for.
  for (int w = 0; w < 4; ++w) out[w] = model ? PayloadMesh(Scene_FindNode(model, static_cast<uint8_t>(w + 1))) : nullptr;
}

void LoadTextures(int p, const char* base) {
  char path[320];
  std::snprintf(path, sizeof path, "%s.bfl", base);
  if (HighDetail()) ReplaceTail(path, sizeof path, 6, "A1.bfl");
  uint32_t size = 0;
  uint8_t* data = LoadImage(path, &size);
  // The size must fit the archive's signed 32-bit field. Once accepted, the image belongs to
  // gaCarTextures[p] and is freed in ServiceCar_Unload; a rejected one is freed here and the car
  // loads without an archive.
  if (data && size <= INT32_MAX && Archive_Check(data, size, path)) {
    gaCarTextures[p] = Archive{data, static_cast<int32_t>(size), 1};
  } else {
    Util_Free(data);
  }
}

// Glass shows through: the alpha levels of the window texture become see-through.
void ClearGlass(int p, SceneNode* model) {
  // Node 14 leads to the texture through its first face alone. A variant outside 0-9 falls back to
  // 0 so that it can't index past textureSlots.
  Mesh* glass = PayloadMesh(Scene_FindNode(model, 14));
  if (!glass || glass->faceCount <= 0 || !glass->faces) return;
  const MeshFace& face = glass->faces[0];
  const int variant = face.stage0Variant >= 0 && face.stage0Variant < 10 ? face.stage0Variant : 0;
  const int32_t slot = face.textureSlots[variant];
  if (slot < 0 || slot >= kDeviceTextureSlots || !gpDeviceResources->textureSlots[slot]) return;
  TextureSurface* t = gpDeviceResources->textureSlots[slot];
  Device_RemapTextureAlpha(t, 191, 0, 64, 0, 128, 0, p);
  Device_RemapTextureAlpha(t, 224, 0, 224, 0, 224, 0, p);
}

// Widens two boxes at once: the part's own, in lo and hi, and the whole car's extent, which
// collects over all parts as greatest X, least X, greatest Z, least Z. The extent starts at zero
// and grows outwards only, so it never excludes the origin.
void MeasureVertex(ServiceCarParts& parts, int slot, FxVector* lo, FxVector* hi, const MeshVertex& v) {
  const int32_t c[3] = {ToFixed(v.position[0]), ToFixed(v.position[1]), ToFixed(v.position[2])};
  int32_t* l = &lo->x;
  int32_t* h = &hi->x;
  for (int a = 0; a < 3; ++a) {
    if (c[a] < l[a]) l[a] = c[a];
    if (c[a] > h[a]) h[a] = c[a];
  }
  if (c[0] > 0 && c[0] > parts.extent[0]) parts.extent[0] = c[0];
  if (c[0] < 0 && c[0] < parts.extent[1]) parts.extent[1] = c[0];
  if (c[2] > 0 && c[2] > parts.extent[2]) parts.extent[2] = c[2];
  if (c[2] < 0 && c[2] < parts.extent[3]) parts.extent[3] = c[2];
  (void)slot;
}

int8_t Limit(uint32_t colour, int shift) {
  const int byte = static_cast<int>((colour >> shift) & 0xFF);
  // Centres the colour byte on 128: 255 gives 127, 128 gives 0. Zero is mapped to -127 rather than
  // -128, so both directions have the same range.
  return static_cast<int8_t>(byte == 0 ? -127 : byte - 128);
}

}  // namespace

// For these classes no L or S model is loaded, and ServiceCar_ApplyTyres keeps the main wheels
// whatever the tyre.
bool ServiceCar_HasOneWheelModel(int carClass) {
  return carClass == 8 || carClass == 10 || carClass == 11 || carClass == 13;
}

void ServiceCar_MeasurePart(int p, SceneNode* node) {
  Mesh* mesh = PayloadMesh(node);
  if (!mesh) return;
  // Ids outside 5-19 name no slot of the table: such a node is left out.
  const int slot = node->id - kServiceFirstPartId;
  if (slot < 0 || slot >= kServiceParts) return;
  ServiceCarParts& parts = gaServiceCarParts[p];
  if (parts.nodes[slot]) return;  // a second node with the same id keeps the first
  parts.meshes[slot] = mesh;
  parts.nodes[slot] = node;
  const int32_t count = Model_GetVertexCount(mesh);
  // The field has 16 bits; without the clamp a count of 65536 would be stored as 0.
  parts.vertexCounts[slot] = static_cast<uint16_t>(count > 0xFFFF ? 0xFFFF : count < 0 ? 0 : count);
  if (parts.vertexCounts[slot] == 0 || !mesh->vertices) return;
  // The box starts inside out, from +100 to -100 units, so the first vertex within that range sets
  // both ends.
  FxVector lo{100 * 65536, 100 * 65536, 100 * 65536}, hi{-100 * 65536, -100 * 65536, -100 * 65536};
  for (int i = 0; i < parts.vertexCounts[slot]; ++i) MeasureVertex(parts, slot, &lo, &hi, mesh->vertices[i]);
  const int32_t* l = &lo.x;
  const int32_t* h = &hi.x;
  int32_t* centre = &parts.centres[slot].x;
  int32_t* half = &parts.halfSizes[slot].x;
  for (int a = 0; a < 3; ++a) {
    // The difference l - h is negative, hence the signs: a box from -1 to 3 gives -4, halved to
    // -2, so the centre is 3 - 2 = 1 and the half size 2.
    centre[a] = h[a] + ((l[a] - h[a]) >> 1);
    half[a] = -((l[a] - h[a]) >> 1);
  }
  ++parts.count;
}

// Takes the undeformed state that dents are measured from and ServiceCar_ResetBody restores, so it
// must run before any dent is pressed. It also has to follow the packing, since copies are indexed
// by packed slot. The table owns the copies until ServiceCar_Unload frees them.
void ServiceCar_CopyVertices(int p) {
  ServiceCarParts& parts = gaServiceCarParts[p];
  for (int s = 0; s < kServiceParts; ++s) {
    Mesh* mesh = parts.meshes[s];
    const int n = parts.vertexCounts[s];
    if (!mesh || n == 0 || !mesh->vertices) continue;
    auto* copy = static_cast<ServiceCarVertex*>(Util_Alloc(sizeof(ServiceCarVertex) * static_cast<size_t>(n)));
    // A part without a copy stays visible; the dent and reset code skips it.
    if (!copy) continue;
    std::memset(copy, 0, sizeof(ServiceCarVertex) * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const MeshVertex& v = mesh->vertices[i];
      ServiceCarVertex& c = copy[i];
      for (int a = 0; a < 3; ++a) {
        c.position[a] = ToFixed(v.position[a]);
        c.second[a] = ToFixed(v.normal[a]);
      }
      c.limit[0] = Limit(v.diffuse, 16);
      c.limit[1] = Limit(v.diffuse, 8);
      c.limit[2] = Limit(v.diffuse, 0);
      // The push direction runs against the limit vector, so a vertex with limit 64 on one axis
      // gets a negative component there. The shift and the clamp bring the result into a signed
      // byte.
      const FxVector unitVector =
          Math_UnitVectorUnscaled(FxVector{-512 * c.limit[0], -512 * c.limit[1], -512 * c.limit[2]});
      for (int a = 0; a < 3; ++a) {
        const int32_t unit = (&unitVector.x)[a] >> 9;
        c.push[a] = static_cast<int8_t>(unit > 127 ? 127 : unit < -127 ? -127 : unit);
      }
    }
    parts.copies[s] = copy;
  }
}

void ServiceCar_BuildParts(int p) {
  ServiceCarParts& parts = gaServiceCarParts[p];
  parts = ServiceCarParts{};
  SceneNode* body = gaServiceCars[p].body;
  if (!body) return;
  ServiceCar_MeasurePart(p, body);
  // One budget for the whole walk, so that a looped sibling or child chain can't hang the load.
  int guard = 0;
  for (SceneNode* child = body->firstChild; child && guard < kSceneNodePoolSize; child = child->nextSibling, ++guard) {
    // Child 20 is left out together with everything below it. For the other children the walk goes
    // down first children only; siblings at deeper levels are not visited.
    if (child->id == 20) continue;
    for (SceneNode* n = child; n && guard < kSceneNodePoolSize; n = n->firstChild, ++guard) ServiceCar_MeasurePart(p, n);
  }
  // Slots holding a node first, in slot order.
  ServiceCarParts packed = parts;
  // Closes the gaps: nodes in slots 0, 2 and 5 move to 0, 1 and 2. From here on a slot number no
  // longer gives the node's id, so a part has to be looked up by its node.
  int to = 0;
  for (int s = 0; s < kServiceParts; ++s) {
    if (!parts.nodes[s]) continue;
    packed.meshes[to] = parts.meshes[s];
    packed.nodes[to] = parts.nodes[s];
    packed.centres[to] = parts.centres[s];
    packed.halfSizes[to] = parts.halfSizes[s];
    packed.vertexCounts[to] = parts.vertexCounts[s];
    packed.present[to] = 1;
    ++to;
  }
  // The packed table began as a full copy, so the tail still holds entries that have moved down;
  // left there, a part would appear twice.
  for (int s = to; s < kServiceParts; ++s) {
    packed.meshes[s] = nullptr;
    packed.nodes[s] = nullptr;
    packed.centres[s] = packed.halfSizes[s] = FxVector{};
    packed.vertexCounts[s] = 0;
    packed.present[s] = 0;
  }
  parts = packed;
  ServiceCar_CopyVertices(p);
  // Set last, because ServiceCar_ApplyDent and ServiceCar_ResetBody refuse a car until its table
  // and copies are complete.
  parts.built = 1;
}

void ServiceCar_InitGeometry(int p) {
  int cls = gaServiceCars[p].carClass;
  // Classes outside the table's rows 0-13 use row 0.
  if (cls < 0 || cls > 13) cls = 0;
  const int32_t* b = gaServiceClassBody[cls];
  const int32_t f = b[0], h = b[1], g = b[2], c = b[3], d = b[4], e = b[5], a = b[6], i = b[7];
  ServiceCarGeometry& geo = gaServiceCarGeometry[p];
  geo.corners[0] = {f, -h, g};
  geo.corners[1] = {f, -h, -g};
  geo.corners[2] = {-f, -h, g};
  geo.corners[3] = {-f, -h, -g};
  // These are the extents gathered by ServiceCar_MeasurePart, so ServiceCar_BuildParts has to come
  // first.
  const int32_t* x = gaServiceCarParts[p].extent;
  const int32_t X1 = x[0], X0 = x[1], Z1 = x[2], Z0 = x[3];
  // Twelve points in three layers of four: the measured outline at height -h, the same outline
  // raised by e or a, and a narrower top at h from the class table. Dents are moved onto this
  // hull.
  const FxVector hull[12] = {{X1, -h, Z1},     {X1, -h, Z0},     {X0, -h, Z1},     {X0, -h, Z0},
                             {X1, e - h, Z1},  {X1, e - h, Z0},  {X0, a - h, Z1},  {X0, a - h, Z0},
                             {f + c, h, i - g}, {f + c, h, g - i}, {d - f, h, g - i}, {d - f, h, i - g}};
  std::memcpy(geo.hull, hull, sizeof hull);
}

int ServiceCar_Load(int p) {
  if (p < 0 || p >= kServicePlayers) return 0;
  if (!gbUnloadPushed) {
    // Pushed before anything is loaded, so a load that fails halfway is still cleaned up.
    Cleanup_Push(ServiceCar_Unload);
    gbUnloadPushed = true;
    for (Archive& a : gaCarTextures) a = Archive{};
  }
  ServiceCarModel& car = gaServiceCars[p];
  const int id = PlayerSlot_GetCar(p);
  const int cls = Car_GetClass(id);
  char base[300];
  std::snprintf(base, sizeof base, "%s", Car_GetModelBaseName(id));
  char name[320];
  std::snprintf(name, sizeof name, "%s.c3d", base);
  const bool high = HighDetail();
  // Six characters go, the last two of the base name and the extension: "carB2.c3d" becomes
  // "carA1N.c3d".
  if (high) ReplaceTail(name, sizeof name, 6, "A1N.c3d");
  uint32_t sizes[3] = {};
  car.images[0] = LoadImage(name, &sizes[0]);
  if (!car.images[0]) {
    Log_Print("service: %s: no model for player %d's car", name, p);
    return 0;
  }
  if (high && !ServiceCar_HasOneWheelModel(cls)) {
    char variant[320];
    std::snprintf(variant, sizeof variant, "%s", name);
    // The N before the extension is replaced by L, and below the L by S, each in the same buffer.
    // A missing variant file is no error: its model stays null.
    ReplaceTail(variant, sizeof variant, 5, "L.c3d");
    car.images[1] = LoadImage(variant, &sizes[1]);
    ReplaceTail(variant, sizeof variant, 5, "S.c3d");
    car.images[2] = LoadImage(variant, &sizes[2]);
  }
  // Has to come before the models, which are given the archive as they are built.
  LoadTextures(p, base);
  car.main = LoadModel(car.images[0], sizes[0], &gaCarTextures[p]);
  if (!car.main) {
    Log_Print("service: %s: the model is damaged; player %d's car is not shown", name, p);
    // The images are of no use without the main model, so they go at once; the texture archive
    // stays until ServiceCar_Unload.
    for (uint8_t*& image : car.images) {
      Util_Free(image);
      image = nullptr;
    }
    return 0;
  }
  if (high) {
    WheelMeshes(car.main, car.mainWheels);
    car.lModel = LoadModel(car.images[1], sizes[1], &gaCarTextures[p]);
    car.sModel = LoadModel(car.images[2], sizes[2], &gaCarTextures[p]);
    WheelMeshes(car.lModel, car.lWheels);
    WheelMeshes(car.sModel, car.sWheels);
    // The L and S models only lend their wheel meshes to the main model's wheel nodes, so they get
    // an empty view mask.
    if (car.lModel) Scene_SetViewMask(car.lModel, 0);
    if (car.sModel) Scene_SetViewMask(car.sModel, 0);
  }
  for (int w = 0; w < 4; ++w) car.wheels[w] = Scene_FindNode(car.main, static_cast<uint8_t>(w + 1));
  car.carClass = cls < 0 ? 0 : cls;
  car.body = Scene_FindNode(car.main, 5);
  // The order is fixed: the hull needs the measured extents, and the damage needs the parts, their
  // copies and the hull.
  ServiceCar_BuildParts(p);
  ServiceCar_InitGeometry(p);
  ClearGlass(p, car.main);
  ServiceCar_ShowDamage(p);
  // No tyre choice from 0 up equals -1, so the next ServiceCar_ApplyTyres sets the wheels even for
  // choice 0.
  gaServiceAppliedTyres[p] = -1;
  ServiceCar_ProjectCallouts(car.carClass);
  return 1;
}

void ServiceCar_ApplyTyres(int p) {
  if (p < 0 || p >= kServicePlayers) return;
  const int t = static_cast<int8_t>(gaServiceSetups.working[p][0]);
  // An unchanged choice costs nothing, which spares the texture reloads below.
  if (t == gaServiceAppliedTyres[p]) return;
  gaServiceAppliedTyres[p] = t;
  ServiceCarModel& car = gaServiceCars[p];
  const bool one = ServiceCar_HasOneWheelModel(car.carClass);
  if (HighDetail()) {
    for (int w = 0; w < 4; ++w) {
      // Choice 6 takes the S wheels, 1 and below the L wheels, the rest the main ones. If the
      // variant's mesh is missing, the wheel keeps the mesh it has.
      Mesh* mesh = car.mainWheels[w];
      if (!one && t == 6) mesh = car.sWheels[w];
      else if (!one && t <= 1) mesh = car.lWheels[w];
      if (mesh && car.wheels[w]) Scene_SetNodePayload(car.wheels[w], kSceneNodeMesh, mesh);
    }
    return;
  }
  // At low detail the mesh stays and the texture changes: one letter of its name is switched
  // between L and N and the texture is read again.
  const bool narrow = t > 1 || one;
  const char from = narrow ? 'L' : 'N', to = narrow ? 'N' : 'L';
  for (SceneNode* wheel : car.wheels) {
    Mesh* mesh = PayloadMesh(wheel);
    if (!mesh || !mesh->faces) continue;
    for (int f = 0; f < mesh->faceCount; ++f) {
      const MeshFace& face = mesh->faces[f];
      const int variant = face.stage0Variant >= 0 && face.stage0Variant < 10 ? face.stage0Variant : 0;
      const int32_t slot = face.textureSlots[variant];
      if (slot < 0 || slot >= kDeviceTextureSlots) continue;
      TextureSurface* t2 = gpDeviceResources->textureSlots[slot];
      if (!t2) continue;
      // strnlen also copes with a name that fills its array without a terminator.
      const size_t n = strnlen(t2->name, sizeof t2->name);
      if (n < 9) continue;  // too short to hold the letter
      // The letter has eight characters after it: in a 12-character name it is at index 3.
      char& letter = t2->name[n - 9];
      // Several faces may share a texture. After the first switch its letter no longer matches, so
      // it is reloaded once and not switched again.
      if (letter != from) continue;
      letter = to;
      Texture_Reload(t2);
    }
  }
}

int ServiceCar_Unload() {
  for (int p = 0; p < kServiceCarSlots; ++p) {
    ServiceCarModel& car = gaServiceCars[p];
    // A wheel may be showing a mesh of the L or S model. The main meshes go back in a pass of
    // their own, before any model is deleted, so no node is left with a mesh of a deleted one.
    for (int w = 0; w < 4; ++w)
      if (car.mainWheels[w] && car.wheels[w]) Scene_SetNodePayload(car.wheels[w], kSceneNodeMesh, car.mainWheels[w]);
    ServiceCarParts& parts = gaServiceCarParts[p];
    for (ServiceCarVertex*& copy : parts.copies) {
      Util_Free(copy);
      copy = nullptr;
    }
  }
  for (int p = 0; p < kServiceCarSlots; ++p) {
    ServiceCarModel& car = gaServiceCars[p];
    for (SceneNode* model : {car.lModel, car.sModel, car.main}) {
      if (!model) continue;
      // The container is looked up through the mesh of node 1, so this must happen while the node
      // still exists.
      if (Mesh* any = PayloadMesh(Scene_FindNode(model, 1))) Model_ForgetContainerOf(any);
      Scene_DeleteNode(model);
    }
    // Images and textures go after the models built from them.
    for (uint8_t* image : car.images) Util_Free(image);
    car = ServiceCarModel{};
    gaServiceCarParts[p] = ServiceCarParts{};
    Util_Free(gaCarTextures[p].data);
    gaCarTextures[p] = Archive{};
  }
  gbUnloadPushed = false;
  return 1;
}
