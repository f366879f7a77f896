// Car lights: which lamps each car wants lit (brakes, reverse, headlights, hazard
// flashing on a damaged car), their smoothed levels, and the lamp areas of the body
// texture, whose alpha keys are rewritten to those levels only when a level changed.
// In the dark the followed car also lights the road ahead with two scene lights.
#include <algorithm>
#include <cstring>

#include "car/car.h"
#include "gfx/device/device.h"
#include "gfx/frontend/gfx_api.h"
#include "render/render.h"

namespace {

constexpr int kLightCars = 8;
constexpr int kGroups = 2, kLights = 5;
constexpr int32_t kHazardDamage = 19660;  // 0.3
constexpr int32_t kHazardOn = 10 * 65536, kHazardPeriod = 20 * 65536;
constexpr int kLampDamage = 23;
constexpr int kBodyNodeId = 14;
// Backup slots: the body texture by car index; the extra model's its own, past the
// cockpit's rev-light and gear-digit slots, so neither is restored from the other.
constexpr int kSecondBackupSlot = 24;

// Alpha keys the artwork paints each lamp with, by light number.
constexpr uint8_t kAlphaKeys[kLights] = {96, 191, 128, 64, 224};

struct CarLightRecord {
  TextureSurface* bodyTexture;
  TextureSurface* bodyTexture2;
  int16_t applied[kGroups][kLights];
  int16_t cache[kGroups][kLights];
  int16_t level[kGroups][kLights];
  uint8_t onMask[kGroups];
  uint8_t nightBoost;
};

CarLightRecord gaCarLights[kLightCars];
int32_t gaHazardTimers[kLightCars];

// The road lights: two scene lights ahead of the followed car, shared by every view.
constexpr int kRoadLights = 2;
constexpr int32_t kRoadLightColour = 20 << 16;
constexpr int16_t kRoadLightAngles[3] = {0, 0, -227};
constexpr int32_t kRoadLightAhead[kRoadLights] = {30 << 16, 15 << 16};
constexpr int kLightSum = 620;  // sun colour sum below which the headlights go on
constexpr int kDarkFrom = 70, kDarkSpan = 550;
constexpr int32_t kLitReach = 76, kUnlitAttenuation = 1000 << 16, kGlowAttenuation = 25;
constexpr int32_t kAttenuationUnset = -kFxOne;
SceneNode* gaRoadLights[kRoadLights] = {};
int32_t gnRoadLightAttenuation = kAttenuationUnset;

bool Valid(int car) { return car >= 0 && car < kLightCars; }

TextureSurface* BodyTexture(SceneNode* root) {
  if (!root) return nullptr;
  SceneNode* node = root->id == kBodyNodeId ? root : Scene_FindNode(root->firstChild, kBodyNodeId);
  if (!node || node->type != kSceneNodeMesh || !node->payload) return nullptr;
  auto* mesh = static_cast<Mesh*>(node->payload);
  Model_SetMeshParam(mesh, 0);
  if (!mesh->faces || mesh->faceCount <= 0) return nullptr;
  const MeshFace& face = mesh->faces[0];
  const int32_t variant = face.stage0Variant >= 0 && face.stage0Variant < 10 ? face.stage0Variant : 0;
  const int32_t slot = face.textureSlots[variant];
  return slot >= 0 && slot < kDeviceTextureSlots && gpDeviceResources ? gpDeviceResources->textureSlots[slot]
                                                                        : nullptr;
}

void SaveArtwork(TextureSurface* texture, int slot) {
  // A remap that changes nothing still leaves the backup of the untouched artwork.
  if (texture) Device_RemapTextureAlpha(texture, 0, 0, 0, 0, 0, 0, slot);
}

// Every lamp key is looked up in the saved artwork once, so a level that happens to
// equal another lamp's key is never taken for that lamp.
void RemapLamps(TextureSurface* texture, int slot, const uint8_t levels[kLights], bool fresh) {
  if (!texture || !texture->texture) return;
  // After a display reset the textures may have been reloaded and the backups freed.
  if (fresh) SaveArtwork(texture, slot);
  texture->RestoreBackup(slot);
  uint8_t table[256];
  for (int a = 0; a < 256; ++a) table[a] = static_cast<uint8_t>(a);
  for (int n = 0; n < kLights; ++n) table[kAlphaKeys[n]] = levels[n];
  GfxSurfaceDesc* lock = Texture_LockRect(texture, 0, 0, texture->width - 1, texture->height - 1);
  if (!lock) return;
  if (lock->format.bitCount == 32 && lock->format.alphaMask == 0xFF000000u && lock->data &&
      lock->pitch >= lock->width * 4) {
    const int32_t w = std::min<int32_t>(texture->width, lock->width);
    const int32_t h = std::min<int32_t>(texture->height, lock->height);
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* row = lock->data + static_cast<size_t>(y) * static_cast<size_t>(lock->pitch);
      for (int32_t x = 0; x < w; ++x) row[4 * x + 3] = table[row[4 * x + 3]];
    }
  }
  Texture_UnlockRect(texture);
}

void SetBits(CarLightRecord& r, int group0, int group1, uint8_t mask) {
  const int on[kGroups] = {group0, group1};
  for (int g = 0; g < kGroups; ++g) {
    if (on[g])
      r.onMask[g] |= mask;
    else
      r.onMask[g] &= static_cast<uint8_t>(~mask);
  }
}

}  // namespace

void Car_GetLightBreakFlags(int* group0, int* group1, int car) {
  const CarDamage* d = Damage_GetCar(car);
  // Lamp items 4 and 6 sit on one side of the car, 5 and 7 on the other.
  *group0 = d && (d->glassBroken[4] || d->glassBroken[6]) ? 1 : 0;
  *group1 = d && (d->glassBroken[5] || d->glassBroken[7]) ? 1 : 0;
}

void CarLights_ResetLevels(int car) {
  if (!Valid(car)) return;
  CarLightRecord& r = gaCarLights[car];
  std::memset(r.level, 0, sizeof r.level);
  std::memset(r.applied, 0, sizeof r.applied);
  r.onMask[0] = r.onMask[1] = 0;
  for (auto& group : r.cache) std::fill(std::begin(group), std::end(group), int16_t{-1});
  gaHazardTimers[car] = 0;
}

void CarLights_Bind(int car, int nightBoost) {
  if (!Valid(car) || car >= Car_GetStateCount()) return;
  CarLightRecord& r = gaCarLights[car];
  CarLights_ResetLevels(car);
  r.nightBoost = nightBoost ? 1 : 0;
  const CarState* state = Car_Get(car);
  r.bodyTexture = BodyTexture(state->secondaryNode);
  r.bodyTexture2 = state->extraModelNode ? BodyTexture(state->extraModelNode) : nullptr;
  for (TextureSurface* t : {r.bodyTexture, r.bodyTexture2})
    if (t) Texture_SetKind(t, 2);
}

void CarLights_UnbindAll() {
  for (CarLightRecord& r : gaCarLights) r.bodyTexture = r.bodyTexture2 = nullptr;
}

void CarLights_SetBit(int car, int group0, int group1, uint8_t mask) {
  if (Valid(car)) SetBits(gaCarLights[car], group0, group1, mask);
}

void Car_ResetLightCache() {
  for (CarLightRecord& r : gaCarLights)
    for (auto& group : r.cache) std::fill(std::begin(group), std::end(group), int16_t{-1});
}

void CarLights_StepLevels(int car) {
  if (!Valid(car)) return;
  CarLightRecord& r = gaCarLights[car];
  const int32_t s = gnFrameFactorInverse;
  const int32_t rise = s >> 9, fall = static_cast<int32_t>((int64_t{s} * 80) >> 16);
  for (int g = 0; g < kGroups; ++g) {
    for (int n = 0; n < kLights; ++n) {
      const int32_t v = (r.onMask[g] >> n) & 1 ? std::min(r.level[g][n] + rise, 255)
                                               : std::max(r.level[g][n] - fall, 0);
      r.level[g][n] = static_cast<int16_t>(v);
      r.applied[g][n] = r.level[g][n];
    }
    if (r.nightBoost)
      r.applied[g][1] = static_cast<int16_t>(std::min(r.applied[g][1] + r.applied[g][4] / 3 * 2, 255));
    else
      r.applied[g][0] = static_cast<int16_t>(r.applied[g][0] / 3 * 2);
  }
  if (std::memcmp(r.applied, r.cache, sizeof r.applied) == 0) return;
  const bool fresh = r.cache[0][0] < 0;
  uint8_t m[kLights];
  for (int n = 0; n < kLights; ++n) m[n] = static_cast<uint8_t>(std::max(r.applied[0][n], r.applied[1][n]));
  RemapLamps(r.bodyTexture, car, m, fresh);
  RemapLamps(r.bodyTexture2, kSecondBackupSlot + car, m, fresh);
  std::memcpy(r.cache, r.applied, sizeof r.cache);
}

void CarLights_UpdateCar(int car) {
  if (!Valid(car) || car >= Car_GetStateCount()) return;
  CarLightRecord& r = gaCarLights[car];
  const CarState* state = Car_Get(car);
  if (state->hiddenFromAll) {
    SetBits(r, 0, 0, 0x0A);
    return;
  }
  int b0 = 0, b1 = 0;
  Car_GetLightBreakFlags(&b0, &b1, car);
  const bool brake = state->braking != 0, reverse = state->inReverse != 0, head = state->lightsWord != 0;
  SetBits(r, brake && !b0, brake && !b1, 0x02);
  SetBits(r, reverse && !b0, reverse && !b1, 0x08);
  SetBits(r, head && !b0, head && !b1, 0x01);
  SetBits(r, head, head, 0x10);
  const CarDamage* d = Damage_GetCar(car);
  if (d && d->value[kLampDamage] > kHazardDamage) {
    int32_t& t = gaHazardTimers[car];
    const int32_t before = t;
    t += gnFrameFactorInverse;
    if (t >= kHazardPeriod) {
      t = 0;
      SetBits(r, 0, 0, 0x04);
    } else if (before < kHazardOn && t >= kHazardOn) {
      SetBits(r, !b0, !b1, 0x04);
    }
  }
}

void CarLights_UpdateAll(const int16_t* list, int count) {
  for (int i = 0; i < count; ++i) {
    const int car = list[i];
    if (car < 0 || car >= Car_GetStateCount() || Car_Get(car)->isGhost) continue;
    CarLights_StepLevels(car);
    CarLights_UpdateCar(car);
  }
}

void CarLights_Setup(int car, SceneNode* sceneRoot) {
  if (car == 0) {
    // A restart keeps the scene tree, and with it the lights made at the first start.
    const FxVector origin{0, 0, 0};
    for (SceneNode*& light : gaRoadLights)
      if (!light && sceneRoot)
        light = Scene_CreateLight(0, kRoadLightColour, kRoadLightColour, kRoadLightColour, &origin, kRoadLightAngles,
                                  sceneRoot);
  }
  gnRoadLightAttenuation = kAttenuationUnset;
}

void CarLights_ForgetRoadLights() {
  for (SceneNode*& light : gaRoadLights) light = nullptr;
  gnRoadLightAttenuation = kAttenuationUnset;
}

SceneNode* CarLights_GetRoadLight(int index) { return index >= 0 && index < kRoadLights ? gaRoadLights[index] : nullptr; }
int32_t CarLights_GetRoadLightAttenuation() { return gnRoadLightAttenuation; }

void CarLights_UpdateAuto(int car) {
  if (car < 0 || car >= Car_GetStateCount()) return;
  CarState* state = Car_Get(car);
  uint8_t colour[4] = {};
  Scene_GetLightColour(colour);
  const int sum = colour[0] + colour[1] + colour[2];
  state->lightsWord = sum < kLightSum ? 1 : 0;
  const int32_t darkness =
      static_cast<int32_t>(std::clamp<int64_t>((int64_t{sum - kDarkFrom} << 16) / kDarkSpan, 0, kFxOne));
  // The night light's level (it rises and falls smoothly) says how lit the road is.
  const int32_t n = Valid(car) ? gaCarLights[car].applied[1][4] : 0;
  Scene_SetHeadlightsOn(n != 0);
  const int32_t glow = std::clamp(kFxOne - n * 256, 0, kFxOne);
  const int32_t attenuation = (n != 0 ? darkness * kLitReach : kUnlitAttenuation) + glow * kGlowAttenuation;
  if (attenuation != gnRoadLightAttenuation) {
    gnRoadLightAttenuation = attenuation;
    for (SceneNode* light : gaRoadLights)
      if (light) Scene_SetLightAttenuation(light, attenuation);
  }
  const SceneNode* node = state->primaryNode;
  if (!node) return;
  const auto* matrix = reinterpret_cast<const FxMatrix*>(node->localMatrix);
  const FxVector at{node->localMatrix[12], node->localMatrix[13], node->localMatrix[14]};
  for (int i = 0; i < kRoadLights; ++i) {
    if (!gaRoadLights[i]) continue;
    const FxVector ahead{kRoadLightAhead[i], 0, 0};
    FxVector turned{};
    Math_RotateVector(&turned, &ahead, matrix);
    const FxVector p = Math_AddVectors(at, turned);
    Scene_SetNodePosition(gaRoadLights[i], &p);
  }
}

int CarLights_GetLevel(int car, int group, int light) {
  if (!Valid(car) || group < 0 || group >= kGroups || light < 0 || light >= kLights) return 0;
  return gaCarLights[car].applied[group][light];
}
