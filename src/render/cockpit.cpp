// The in-car view: each local view's cockpit model hung into its car, the driver's eye
// the camera sits at, and the per-step animation of head, steering wheel, hand, wipers
// and the two dashboard textures (rev lights and gear digit, driven by alpha keys).
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "core/weather.h"
#include "gfx/device/device.h"
#include "host/gamefile.h"
#include "host/log.h"
#include "host/util.h"
#include "render/camera_internal.h"
#include "render/cockpit.h"
#include "render/cockpit_internal.h"
#include "render/imports.h"
#include "render/scene_internal.h"

// Hangs a cockpit model into a car, moves its parts each step and puts the camera at the driver's
// eye. InCar_LoadCockpit fills a CockpitView with the file, nodes and textures, and the per-step
// code works only from that state. InCar_Update moves head, wheel, hand, wipers and gauges, then
// calls InCar_Place, which builds the camera matrix from the eye node just moved. The gauges are
// repainted only when their values differ from a cache. InCar_ResetViews drops node pointers
// without touching the nodes, while InCar_Release deletes them first, so it must run while the car
// trees still stand.
CockpitView gaCockpitViews[kCockpitViews];
// One archive is held at a time: LoadArchive frees the previous one before it reads the next, and
// both release paths free it once, after their loop over the views.
Archive gsCockpitArchive;
// Indexed by car and sized for the whole car table, but InCar_LoadCockpit fills entries only for
// cars below kCockpitViews, so the rest stay null.
SceneNode* gaInCarCockpitRoots[kRenderCars];

namespace {

constexpr int kInCarPitch = 113;
constexpr int32_t kRestEyeLift = 13107;  // 0.2
constexpr int32_t kShiftRate = 2621;     // 4 % per step
// Backup slots are base plus view: view 0 uses 8 for the rev lights and 16 for the digit, view 1
// uses 9 and 17. The bases must stay far enough apart that the two ranges never meet.
constexpr int kRevBackupBase = 8;
constexpr int kDigitBackupBase = 16;
constexpr int kNodeWiper1 = 22, kNodeWiper2 = 23, kNodeLever = 26, kNodeWheel = 27, kNodeHand = 28;

// How far the hand has moved towards the lever, by twelfths of the reach.
constexpr int32_t kHandEase[13] = {0, 1311, 3277, 6554, 13107, 26214, 39322, 52429, 58982, 62259, 64225, 65536, 65536};

// Lit segments per gear value 0-9 (7 is reverse, a small r); any other value shows the
// last row, a dash. Segments: middle, top, top right, bottom right, bottom, bottom left,
// top left. The 2 lights top, top right, middle, bottom left and bottom: the row handed
// down with the textures lit middle, top, bottom right and bottom, which reads as no digit.
constexpr uint8_t kDigitSegments[11][7] = {
    {0, 1, 1, 1, 1, 1, 1}, {0, 0, 1, 1, 0, 0, 0}, {1, 1, 1, 0, 1, 1, 0}, {1, 1, 1, 1, 1, 0, 0},
    {1, 0, 1, 1, 0, 0, 1}, {1, 1, 0, 1, 1, 0, 1}, {1, 1, 0, 1, 1, 1, 1}, {1, 0, 0, 0, 0, 1, 0},
    {1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 0, 0, 1}, {1, 0, 0, 0, 0, 0, 0},
};

// Little-endian and read byte by byte, so the section needs no alignment. The cast brings back the
// sign: bytes FE FF give -2.
int16_t ReadI16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
int32_t ReadI32(const uint8_t* p) {
  // Each byte is widened to unsigned before its shift, because a top byte of 0x80 or more would
  // otherwise be shifted into the sign bit of an int.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
void ReadAngles(int16_t out[3], const uint8_t* p) {
  for (int i = 0; i < 3; ++i) out[i] = ReadI16(p + 2 * i);
}

const RenderCar* CarOf(int car) { return Render_GetPresentCar(car); }

// Returns a copy, so edits to it reach the node only through SetLocal, which also marks the node
// dirty.
FxMatrix LocalOf(const SceneNode* node) {
  FxMatrix m;
  std::memcpy(m.m, node->localMatrix, sizeof m.m);
  return m;
}
void SetLocal(SceneNode* node, const FxMatrix& m) {
  std::memcpy(node->localMatrix, m.m, sizeof m.m);
  node->copyParentWorld = 0;
  Scene_MarkDirty(node);
}

// Car axes (forward in row 0) to camera axes (viewing direction in row 2), looking down a little.
void OrientFromCar(FxMatrix* out, const FxMatrix* base) {
  *out = *base;
  // The old side axis is negated because swapping two rows alone would give a mirror image instead
  // of a rotation. The position row stays as copied from base. out and base must be different
  // matrices, since row 0 of base is read after row 0 of out has been written.
  Math_SetMatrixRow(out, 0, Math_ScaleVector(Math_MatrixRow(*base, 2), -kFxOne));
  Math_SetMatrixRow(out, 1, Math_MatrixRow(*base, 1));
  Math_SetMatrixRow(out, 2, Math_MatrixRow(*base, 0));
  Math_RotateMatrixX(out, kInCarPitch);
}

// The cockpit state of a slot's followed car: only cars 0 and 1 have one.
CockpitView* ViewOfSlot(int slot, int* car) {
  // The car number is handed out before the range test, so a caller learns which car the slot
  // follows even when the result is null.
  const int c = Cam_Slot(slot)->targetCar;
  if (car) *car = c;
  return c < kCockpitViews ? &gaCockpitViews[c] : nullptr;
}

const Mesh* FirstMesh(SceneNode* first) {
  const Mesh* found = nullptr;
  // The callback's own test on found keeps the first mesh with a payload, and its false result
  // signals that the search is over.
  Scene_WalkList(first, [&found](SceneNode* n) {
    if (!found && n->type == kSceneNodeMesh && n->payload) found = static_cast<const Mesh*>(n->payload);
    return !found;
  });
  return found;
}

// The file, its built meshes and the archive go; the nodes are the caller's business.
void FreeFiles(CockpitView* v) {
  // A null file means there is nothing to do, so a repeated call does no harm. The built container
  // is looked up through firstMesh and must be forgotten before the memory it was built from is
  // freed.
  if (!v->cockpitFile) return;
  Model_ForgetContainerOf(v->firstMesh);
  Util_Free(v->cockpitFile);
  v->cockpitFile = nullptr;
}

// Overwrites every pointer without freeing anything, so FreeFiles has to run first. The caches
// start at -1, a value that neither a lit (255) nor an unlit (0) segment can have, so the first
// comparison always differs and the gauges get painted. With refresh set, the first StepHead jumps
// to its target instead of easing from zero.
void ResetView(CockpitView* v, int view) {
  *v = CockpitView{};
  v->handState = 1;
  v->handCounter = 3;
  v->refresh = 1;
  v->eyeOffset = FxVector{0, kRestEyeLift, 0};
  v->wiperOutward = 1;
  for (int16_t& c : v->revCache) c = -1;
  for (int16_t& c : v->digitCache) c = -1;
  gaInCarCockpitRoots[view] = nullptr;
}

// Drive, directory and extension are ignored. The name is folded in place before the comparison,
// so wanted must already be in capitals.
bool NameIs(const char* path, const char* wanted) {
  char drive[256], directory[256], name[256], extension[256];
  Util_SplitPath(path, drive, directory, name, extension);
  gsRenderImports.textToFontUpper(name);
  return std::strcmp(name, wanted) == 0;
}

void FindDashboardTextures(CockpitView* v) {
  // The count is capped at the size of the slot table, and slots inside it may be empty. The
  // search does not stop at a match, so the last texture of a given name wins.
  const int32_t count = gnTextureCount < kDeviceTextureSlots ? gnTextureCount : kDeviceTextureSlots;
  for (int32_t i = 0; i < count; ++i) {
    TextureSurface* t = gsDeviceResources.textureSlots[i];
    if (!t) continue;
    if (NameIs(t->name, "REVCT")) {
      v->revTexture = t;
      Texture_SetKind(t, 2);
    } else if (NameIs(t->name, "DIGIT")) {
      v->digitTexture = t;
    }
  }
}

void StepHead(CockpitView* v, const RenderCar* car) {
  // The velocity change over one step serves as the acceleration. Its parts along the car's
  // forward row and side row drive both the tilt and the shift of the head.
  const FxVector a{Math_FxSub(car->velocity[0], car->previousVelocity[0]),
                   Math_FxSub(car->velocity[1], car->previousVelocity[1]),
                   Math_FxSub(car->velocity[2], car->previousVelocity[2])};
  const FxVector fwd{car->orientation[0][0], car->orientation[0][1], car->orientation[0][2]};
  const FxVector side{car->orientation[2][0], car->orientation[2][1], car->orientation[2][2]};
  const int32_t along = Math_DotProduct(a, fwd), across = Math_DotProduct(a, side);
  const auto roll = static_cast<int16_t>(across / 30), pitch = static_cast<int16_t>(along / 30);
  if (v->refresh) {
    v->headRoll = roll;
    v->headPitch = pitch;
    v->headAngle = v->params.headAngle;
  } else {
    // Each step covers a fifth of the remaining gap: from 0 towards 100 the roll goes 20, 36, 48.
    // The integer division gives 0 once the gap is under 5, so the value comes to rest up to 4
    // units short of its target.
    v->headRoll = static_cast<int16_t>(v->headRoll + (roll - v->headRoll) / 5);
    v->headPitch = static_cast<int16_t>(v->headPitch + (pitch - v->headPitch) / 5);
    v->headAngle = static_cast<int16_t>(v->headAngle + (v->params.headAngle - v->headAngle) / 5);
  }
  const int16_t angles[3] = {v->headRoll, v->headAngle, v->headPitch};
  Scene_SetNodeAngles(v->eyeNode, angles);

  auto clamp = [](int64_t x, int32_t lo, int32_t hi) { return static_cast<int32_t>(x < lo ? lo : x > hi ? hi : x); };
  // The head moves against the acceleration. Forward travel under braking may reach 0.1, backward
  // travel only 0.01: along = -1500 gives 5000, while along = 3000 gives -10000 and is held at
  // -655. The 64-bit product keeps a hard impact from overflowing before the clamp.
  const int32_t x = clamp(-static_cast<int64_t>(along) * 10 / 3, -655, 6553);
  const int32_t z = clamp(-static_cast<int64_t>(across) * 10 / 3, -3932, 3932);
  // The flag is cleared here and not in the first test above, because both the angles and the
  // shift have to jump in the same step.
  if (v->refresh) {
    v->headShift = FxVector{x, 0, z};
    v->refresh = 0;
  } else {
    v->headShift =
        Math_AddVectors(v->headShift, Math_ScaleVector(Math_SubVectors(FxVector{x, 0, z}, v->headShift), kShiftRate));
  }
  FxVector eye = Math_AddVectors(v->restEye, v->headShift);
  // The lift goes into the local eye only. Neither restEye nor headShift takes it up, so it cannot
  // build up from step to step.
  if (GameInfo_IsBonusActive(6)) eye.y = Math_FxAdd(eye.y, car->bonusLift / 2);
  Scene_SetNodePosition(v->eyeNode, &eye);
}

void StepWheelAndHand(CockpitView* v, const RenderCar* car) {
  if (!v->wheelNode) return;
  // The wheel goes back to its rest angles first, so steerAngle is an absolute turn and does not
  // add to that of the last step. The turn is made about the wheel's own row 0, and the position
  // row is put back after the product so that the hub stays in place.
  Scene_SetNodeAngles(v->wheelNode, v->params.wheelAngles);
  FxMatrix wheel = LocalOf(v->wheelNode);
  const FxVector axis = Math_MatrixRow(wheel, 0);
  FxMatrix r;
  Math_AxisAngleMatrix(&r, &axis, -car->steerAngle);
  const FxVector wheelPosition = Math_MatrixRow(wheel, 3);
  Math_MulMatrix(&wheel, &wheel, &r);
  Math_SetMatrixRow(&wheel, 3, wheelPosition);
  SetLocal(v->wheelNode, wheel);

  // Stepped before the node test, so the hand's state keeps up with the gear even in a model that
  // lacks the hand or the lever.
  const int32_t reach = InCar_StepHand(v, car->gearTarget, car->handbrake);
  if (!v->handPivot || !v->handNode || !v->leverNode) return;
  Scene_SetNodeAngles(v->handPivot, v->params.wheelAngles);
  FxMatrix w = LocalOf(v->handPivot);
  Math_MulMatrix(&w, &w, &r);
  // The pivot's place is relative to the wheel: the product with r has already swung it round the
  // hub, and adding the hub's position brings it into the frame in which the lever stands.
  Math_SetMatrixRow(&w, 3, Math_AddVectors(Math_MatrixRow(w, 3), wheelPosition));
  const FxMatrix lever = LocalOf(v->leverNode);
  FxMatrix hand;
  // Blends from the grip on the wheel to the lever. A reach of 3/7 is 28086, times 12 and shifted
  // gives index 5, so the weight is 26214 or 0.4. A full reach of 65536 gives index 12, the last
  // entry, so reach must stay within 0 to 65536.
  Math_BlendMatrix(&hand, &w, &lever, 0, 0, kHandEase[(static_cast<int64_t>(reach) * 12) >> 16], 1);
  SetLocal(v->handNode, hand);
}

void TurnWiper(SceneNode* node, const int16_t base[3], int angle) {
  if (!node) return;
  // Starting again from the base angles makes angle a turn from rest, so calling this with the
  // same angle every step leaves the blade where it is.
  Scene_SetNodeAngles(node, base);
  const int16_t turn[3] = {0, static_cast<int16_t>(angle), 0};
  Scene_TurnNode(node, nullptr, turn);
}

void Remap(TextureSurface* t, const uint8_t keys[3], const int16_t values[3], int slot) {
  Device_RemapTextureAlpha(t, keys[0], static_cast<uint8_t>(values[0]), keys[1], static_cast<uint8_t>(values[1]),
                           keys[2], static_cast<uint8_t>(values[2]), slot);
}

// One archive serves both views: the first view's textures are loaded by now. A missing
// or damaged archive leaves the cockpit without textures rather than stopping the race.
void LoadArchive(const char* path) {
  Util_Free(gsCockpitArchive.data);
  // Emptied before the load, so that on failure loaded stays 0 and the model loader is given no
  // archive instead of a pointer to freed data.
  gsCockpitArchive = Archive{};
  auto* data = static_cast<uint8_t*>(GameFile_LoadWhole(path, 1));
  const uint32_t size = data ? GameFile_GetLastLoadSize() : 0;
  // Archive keeps its size as a signed 32-bit number, so a larger file is turned away before the
  // cast further down.
  if (!data || size > INT32_MAX || !Archive_Check(data, size, path)) {
    if (!data) Log_Print("cockpit: %s missing: the cockpit is drawn without its textures", path);
    Util_Free(data);
    return;
  }
  gsCockpitArchive = Archive{data, static_cast<int32_t>(size), 1};
}

}  // namespace

// The fields are picked by offset, skipping the gaps at 6, 26, 34 and 42, so the struct's own
// padding does not matter. The last field ends at byte 46, which is kCockpitParamsSize, and a
// non-null section must hold at least that much.
CockpitParams InCar_ReadParams(const uint8_t* s) {
  CockpitParams p{};
  if (!s) return p;
  ReadAngles(p.wiper1Angles, s + 0);
  p.wiper1Limit = ReadI16(s + 8);
  p.eyeOffset = FxVector{ReadI32(s + 12), ReadI32(s + 16), ReadI32(s + 20)};
  p.headAngle = ReadI16(s + 24);
  ReadAngles(p.wheelAngles, s + 28);
  ReadAngles(p.wiper2Angles, s + 36);
  p.wiper2Limit = ReadI16(s + 44);
  return p;
}

// ---- set-up and release ----

void InCar_ResetViews() {
  for (int view = 0; view < kCockpitViews; ++view) {
    // The nodes went with the car trees they hang in; only the files are still ours.
    FreeFiles(&gaCockpitViews[view]);
    ResetView(&gaCockpitViews[view], view);
  }
  Util_Free(gsCockpitArchive.data);
  gsCockpitArchive = Archive{};
}

int InCar_Release() {
  for (int c = 0; c < kRenderCars; ++c) gaCockpitNodes[c][0] = gaCockpitNodes[c][1] = nullptr;
  for (int view = 0; view < kCockpitViews; ++view) {
    CockpitView& v = gaCockpitViews[view];
    // The pivot and the moved hand hang under the root; the eye hangs in the car.
    for (SceneNode* n : {v.eyeNode, v.cockpitRoot}) {
      if (!n) continue;
      // The node leaves the grid before it is deleted, so that no cell list is left pointing at
      // it. Both nodes go before FreeFiles releases the mesh data that the cockpit tree draws
      // from.
      Grid_RemoveNode(n);
      Scene_DeleteNode(n);
    }
    FreeFiles(&v);
    ResetView(&v, view);
  }
  Util_Free(gsCockpitArchive.data);
  gsCockpitArchive = Archive{};
  return 1;
}

void InCar_LoadCockpit(int slot, int view) {
  if (GameInfo_IsNetworkGame() && view != 0) return;
  const RenderCar* car = CarOf(view);
  const bool tree = car && car->secondaryNode;
  // The two interior nodes are noted for every car in the table, before the stricter test below
  // limits the cockpit model to the two local views.
  if (tree && view >= 0 && view < kRenderCars) {
    gaCockpitNodes[view][0] = Scene_FindNode(car->secondaryNode, 9);
    gaCockpitNodes[view][1] = Scene_FindNode(car->secondaryNode, 5);
  }
  if (view < 0 || view >= kCockpitViews || !tree || Session_IsChallengeMode()) return;
  CockpitView& v = gaCockpitViews[view];
  // An eye node means that this view is already set up. Without this return a second call would
  // overwrite the pointers and lose the first file and its nodes.
  if (v.eyeNode) return;

  const int model = PlayerSlot_GetCar(Session_GetTurnPlayer() + view);
  const char* detail = GameInfo_GetTextureDetail() != 0 ? "c5" : "a5";
  const char* stem = gsRenderCars.cockpitStem[view];
  char path[320];
  std::snprintf(path, sizeof path, "%s%s.c3d", stem, detail);
  v.cockpitFile = static_cast<uint8_t*>(GameFile_LoadWhole(path, 1));
  // The size belongs to the latest load, so it has to be taken before LoadArchive reads another
  // file.
  const uint32_t size = v.cockpitFile ? GameFile_GetLastLoadSize() : 0;
  // Covers models 7 to 13: model 9 takes entry 2 and is mirrored, model 10 takes entry 3 and is
  // not. Models outside the range count as not mirrored. The flag reverses the wiper sweep in
  // InCar_StepWipers.
  static constexpr int32_t kMirrored[7] = {1, 1, 1, 0, 0, 0, 1};
  v.mirrored = model >= 7 && model <= 13 ? kMirrored[model - 7] : 0;
  v.params = InCar_ReadParams(car->cockpitParams);
  if (!v.cockpitFile) return;
  char archivePath[320];
  std::snprintf(archivePath, sizeof archivePath, "%s%s.bfl", stem, detail);
  LoadArchive(archivePath);

  v.cockpitRoot = Model_LoadContainer(v.cockpitFile, size, car->secondaryNode,
                                      gsCockpitArchive.loaded ? &gsCockpitArchive : nullptr);
  if (!v.cockpitRoot) {
    Log_Print("cockpit: %s refused: view %d has no in-car camera", path, view);
    // Freed directly and not through FreeFiles, because no container was built and firstMesh is
    // not set yet.
    Util_Free(v.cockpitFile);
    v.cockpitFile = nullptr;
    return;
  }
  v.firstMesh = FirstMesh(v.cockpitRoot);
  v.handPivot = Scene_NewNode(v.cockpitRoot);
  v.leverNode = Scene_FindNode(v.cockpitRoot, kNodeLever);
  v.handNode = Scene_FindNode(v.cockpitRoot, kNodeHand);
  v.eyeNode = Scene_NewNode(car->secondaryNode);
  v.wheelNode = Scene_FindNode(v.cockpitRoot, kNodeWheel);
  v.wiperNode1 = Scene_FindNode(v.cockpitRoot, kNodeWiper1);
  v.wiperNode2 = Scene_FindNode(v.cockpitRoot, kNodeWiper2);
  if (v.handPivot && v.handNode) {
    // The pivot takes over the hand's rest place on the wheel. The hand itself is then hung
    // straight under the cockpit root, so that StepWheelAndHand can write it a matrix anywhere
    // between wheel and lever.
    std::memcpy(v.handPivot->localMatrix, v.handNode->localMatrix, sizeof v.handPivot->localMatrix);
    std::memcpy(v.handPivot->baseMatrix, v.handNode->localMatrix, sizeof v.handPivot->baseMatrix);
    Scene_SetNodePayload(v.handPivot, kSceneNodeGroup, nullptr);
    v.handPivot->id = v.handNode->id;
    Scene_ReparentNode(v.handNode, v.cockpitRoot);
  }
  FxVector eye = v.params.eyeOffset;
  // With a wheel present the eye offset counts from the wheel's centre: a wheel 0.5 up and an
  // offset of 0.3 put the eye at 0.8. The result is kept as restEye, the point to which StepHead
  // adds its shift.
  if (v.wheelNode) eye = Math_AddVectors(eye, Math_MatrixRow(LocalOf(v.wheelNode), 3));
  Scene_SetNodePosition(v.eyeNode, &eye);
  v.restEye = eye;
  v.hasCockpit = v.eyeNode != nullptr;
  v.carModel = model;
  gaInCarCockpitRoots[view] = v.eyeNode ? v.cockpitRoot : nullptr;
  FindDashboardTextures(&v);
  (void)slot;
}

// ---- per step ----

int32_t InCar_StepHand(CockpitView* v, int gearTarget, int handbrake) {
  // A pulled handbrake counts as a change on every step, which keeps the hand at the lever until
  // it is let go. The gear is cut to 8 bits before the comparison because handGear is stored that
  // way; a gear of -1 would otherwise differ from its stored 255 for ever.
  const bool change = static_cast<uint8_t>(gearTarget) != v->handGear || handbrake != 0;
  const auto gear = static_cast<uint8_t>(gearTarget);
  int32_t reach = 0;
  switch (v->handState) {
    case 2:
      // Runs through 0/7 to 7/7 in eight steps, the second one returning 9362. A gear change on
      // the way only updates handGear and does not restart the movement.
      reach = v->handCounter * kFxOne / 7;
      v->handGear = gear;
      if (++v->handCounter > 7) {
        v->handState = 3;
        v->handCounter = 0;
      }
      break;
    case 3:
      reach = kFxOne;
      // The hand rests here for four quiet steps, and every change starts the count again.
      ++v->handCounter;
      if (change) {
        v->handCounter = 0;
        v->handGear = gear;
      } else if (v->handCounter > 3) {
        v->handState = 4;
        v->handCounter = 0;
      }
      break;
    case 4:
      if (change) {
        // Back out from where the hand is, without a jump.
        v->handGear = gear;
        v->handState = 2;
        // The way back is turned into the way out at the same place: a counter of 3 becomes 4, so
        // the reach is 4/7, or 37449, and state 2 goes on from there.
        v->handCounter = static_cast<uint8_t>(7 - v->handCounter);
        reach = v->handCounter * kFxOne / 7;
        break;
      }
      reach = kFxOne - v->handCounter * kFxOne / 7;
      if (++v->handCounter > 7) {
        v->handState = 1;
        v->handCounter = 0;
        reach = 0;
      }
      break;
    default:
      if (change) {
        v->handGear = gear;
        v->handState = 2;
        v->handCounter = 0;
      }
      break;
  }
  return reach;
}

void InCar_StepWipers(CockpitView* v, int view) {
  // Any other weather halts the blades where they are, since only the state is cleared and the
  // angle is kept.
  if (Weather_GetKind(view) != 1) {
    v->wiperState = 0;
  } else {
    const int32_t i = Weather_GetIntensity(view);
    const auto slow = [] { return static_cast<int16_t>(Util_Random() % 11 + 45); };
    const auto fast = [] { return static_cast<int16_t>(Util_Random() % 11 + 91); };
    switch (v->wiperState) {
      case 0:
        // The thresholds overlap so that the speed does not flicker: slow starts above 0.2 and
        // ends at 0.1, fast starts above 0.5 and ends below 0.4. At 0.45 the wipers therefore keep
        // whichever speed they have. The step is drawn once per speed change; a random number of
        // 18 gives 7 + 45 = 52.
        if (i > 13107) {
          v->wiperState = 2;
          v->wiperStep = slow();
        }
        break;
      case 2:
        if (i > 0x8000) {
          v->wiperState = 3;
          v->wiperStep = fast();
        } else if (i <= 6553) {
          v->wiperState = 1;
        }
        break;
      case 3:
        if (i < 26214) {
          v->wiperState = 2;
          v->wiperStep = slow();
        }
        break;
      default: break;
    }
  }
  const int16_t limit = v->params.wiper1Limit;
  if (v->wiperState != 0) {
    if (v->wiperOutward) {
      const int angle = v->wiperAngle + v->wiperStep;
      v->wiperAngle = static_cast<int16_t>(angle > limit ? limit : angle);
      // Turns round only when the limit is passed, so landing exactly on it costs one more step:
      // with limit 500 and step 50, step 10 reaches 500 and step 11 stays there and reverses.
      if (angle > limit) v->wiperOutward = 0;
    } else {
      const int angle = v->wiperAngle - v->wiperStep;
      v->wiperAngle = static_cast<int16_t>(angle < 0 ? 0 : angle);
      if (angle < 0) {
        v->wiperOutward = 1;
        // State 1 ends only here, with the blade back at rest, so a stopping wiper always finishes
        // its sweep first.
        if (v->wiperState == 1) v->wiperState = 0;
      }
    }
  }
  // A car without a sweep limit would divide by zero: its second wiper stays put.
  const int second = limit != 0 ? v->wiperAngle * v->params.wiper2Limit / limit : 0;
  const int sign = v->mirrored ? -1 : 1;
  TurnWiper(v->wiperNode1, v->params.wiper1Angles, sign * v->wiperAngle);
  TurnWiper(v->wiperNode2, v->params.wiper2Angles, sign * second);
}

void InCar_SetGearDigit(TextureSurface* texture, int gear, int view) {
  if (view < 0 || view >= kCockpitViews) return;
  CockpitView& v = gaCockpitViews[view];
  // Values outside 0 to 9 take row 10, the dash. Gear 7 lights the middle (key 128) and the bottom
  // left (key 160).
  const uint8_t* lit = kDigitSegments[gear >= 0 && gear <= 9 ? gear : 10];
  for (int i = 0; i < 7; ++i) v.digitSegments[i] = static_cast<int16_t>(lit[i] ? 255 : 0);
  if (std::memcmp(v.digitSegments, v.digitCache, sizeof v.digitCache) == 0) return;
  if (texture) {
    // A remap replaces the very alpha keys it looks for, so the keyed original has to come back
    // first or the next digit would find nothing to match. The last segment has a single key,
    // which fills all three places of its row.
    texture->RestoreBackup(kDigitBackupBase + view);
    static constexpr uint8_t kKeys[3][3] = {{128, 224, 208}, {192, 176, 160}, {144, 144, 144}};
    const int16_t* s = v.digitSegments;
    const int16_t values[3][3] = {{s[0], s[1], s[2]}, {s[3], s[4], s[5]}, {s[6], s[6], s[6]}};
    for (int r = 0; r < 3; ++r) Remap(texture, kKeys[r], values[r], kDigitBackupBase + view);
  }
  std::memcpy(v.digitCache, v.digitSegments, sizeof v.digitCache);
}

void InCar_StepDashboard(CockpitView* v, int view, int gear) {
  // Scales the revs to eleven lights in 16.16: a fraction of 0.5 gives 5.5 and lights the first
  // five, 0.9 gives 9.9 and lights nine. The eleventh comes on only at a full 1.0.
  const int32_t level = Math_FxMul(view >= 0 && view < 2 ? gsRenderCars.revFraction[view] : 0, 11 << 16);
  const int32_t whole = level >> 16;
  for (int i = 0; i < 8; ++i) v->revLights[i] = static_cast<int16_t>(i < whole ? 255 : 0);
  for (int i = 0; i < 3; ++i) v->revLights[8 + i] = static_cast<int16_t>(level >= ((9 + i) << 16) ? 255 : 0);
  v->revLights[11] = 108;
  // Must come before the return below, or a gear change at steady revs would not show.
  if (v->digitTexture) InCar_SetGearDigit(v->digitTexture, gear, view);
  if (!v->revTexture || std::memcmp(v->revLights, v->revCache, sizeof v->revCache) == 0) return;
  v->revTexture->RestoreBackup(kRevBackupBase + view);
  static constexpr uint8_t kKeys[4][3] = {{224, 208, 192}, {176, 160, 144}, {128, 112, 96}, {80, 64, 48}};
  const int16_t* l = v->revLights;
  // The first key is always given 255, so its area stays lit even with no revs, whatever
  // revLights[0] holds.
  const int16_t values[4][3] = {{255, l[1], l[2]}, {l[3], l[4], l[5]}, {l[6], l[7], l[8]}, {l[9], l[10], l[11]}};
  for (int r = 0; r < 4; ++r) Remap(v->revTexture, kKeys[r], values[r], kRevBackupBase + view);
  std::memcpy(v->revCache, v->revLights, sizeof v->revCache);
}

// Forces both gauges to be painted at the next step even if revs and gear have not moved, as is
// needed when the texture contents were changed behind the caches.
void InCar_ResetGaugeCache() {
  for (CockpitView& v : gaCockpitViews) {
    for (int16_t& c : v.revCache) c = -1;
    for (int16_t& c : v.digitCache) c = -1;
  }
}

// ---- the camera's mode-3 operations ----

SceneNode* InCar_GetCockpitRoot(int car) {
  return car >= 0 && car < kRenderCars ? gaInCarCockpitRoots[car] : nullptr;
}
SceneNode* InCar_GetCarInteriorNode(int car, int which) {
  return car >= 0 && car < kRenderCars && (which == 0 || which == 1) ? gaCockpitNodes[car][which] : nullptr;
}
int InCar_HasCockpit(int view) { return InCar_GetCockpitRoot(view) != nullptr; }

void InCar_Setup(int slot, const FxMatrix* base, int) {
  int car = 0;
  CockpitView* v = ViewOfSlot(slot, &car);
  // The plain car orientation goes in first, as a fallback: InCar_Place replaces the matrix only
  // when the view has an eye node and a car.
  OrientFromCar(&Cam_Slot(slot)->matrix, base);
  InCar_Place(slot, base);
  if (v && v->cockpitRoot) Grid_UpdateNodeCell(v->cockpitRoot);
}

void InCar_Snap(int slot, const FxMatrix* base) {
  OrientFromCar(&Cam_Slot(slot)->matrix, base);
  InCar_Place(slot, base);
}

void InCar_Update(int slot, const FxMatrix* base, int) {
  int car = 0;
  CockpitView* v = ViewOfSlot(slot, &car);
  const RenderCar* state = CarOf(car);
  if (!v || !v->hasCockpit || !state) return;
  // The head moves before InCar_Place reads the eye node, otherwise the camera would trail the
  // head by one step. Wheel, hand and wipers hang in the same car and are moved in the same step.
  StepHead(v, state);
  StepWheelAndHand(v, state);
  InCar_StepWipers(v, car);
  InCar_StepDashboard(v, car, state->gear);
  InCar_Place(slot, base);
}

void InCar_Place(int slot, const FxMatrix*) {
  CameraSlot* s = Cam_Slot(slot);
  // These lens values are set even when there is no cockpit, because the test for one comes after
  // them.
  s->carLift = kFxOne;
  s->nearPlane = 6554;
  s->zoom = kCamZoom;
  s->tiltGain = 0;
  s->aimDistance = kFxOne;
  int car = 0;
  CockpitView* v = ViewOfSlot(slot, &car);
  const RenderCar* state = CarOf(car);
  if (!v || !v->eyeNode || !state) return;
  FxMatrix t;
  Math_SetIdentity(&t);
  // The same exchange of axes as in OrientFromCar, written as a matrix of its own so that it can
  // be chained: camera to eye node, eye node to car, car to world. The eye's local matrix is used,
  // so the result does not wait for the scene to refresh its world matrices.
  Math_SetMatrixRow(&t, 0, FxVector{0, 0, -kFxOne});
  Math_SetMatrixRow(&t, 1, FxVector{0, kFxOne, 0});
  Math_SetMatrixRow(&t, 2, FxVector{kFxOne, 0, 0});
  Math_RotateMatrixX(&t, kInCarPitch);
  Math_SetMatrixRow(&t, 3, v->eyeOffset);
  const FxMatrix eye = LocalOf(v->eyeNode);
  const FxMatrix drawn = Cam_CarSecondary(state);
  Math_MulMatrix(&t, &t, &eye);
  Math_MulMatrix(&s->matrix, &t, &drawn);
}

void InCar_MarkRefresh(int slot) {
  // The next StepHead then takes its targets at once, so a car that was put elsewhere does not
  // drag the old head movement along.
  if (CockpitView* v = ViewOfSlot(slot, nullptr)) v->refresh = 1;
}
