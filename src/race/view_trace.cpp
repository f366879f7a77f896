// What the race trace tells of each local view and of its racer's lamps: a line when a
// view's camera, the in-car flag or the way its followed car is drawn changes, and when
// a lamp comes fully on or goes fully out. Tests of the running program read these where
// no pixels are drawn.
#include <algorithm>

#include "car/car.h"
#include "core/session.h"
#include "race/race.h"
#include "race/race_internal.h"
#include "render/cockpit.h"
#include "render/render.h"

namespace {

constexpr int kViews = 2, kLamps = 5;
constexpr const char* kLampNames[kLamps] = {"head", "brake", "hazard", "reverse", "night"};

struct ViewSeen {
  int camera = -1, cockpitFlag = -1, renderType = -1, cockpitShown = -1;
};
ViewSeen gaViewsSeen[kViews];
int gaLampsSeen[kViews][kLamps];  // 0 out (as every lamp starts), 1 lit

// Masks are kept on the meshes: the cockpit shows where its first mesh does.
const SceneNode* FirstMesh(const SceneNode* node) {
  for (; node; node = node->nextSibling) {
    if (node->type == kSceneNodeMesh) return node;
    if (const SceneNode* inner = FirstMesh(node->firstChild)) return inner;
  }
  return nullptr;
}

int LocalViews() {
  const int n = Session_GetLocalRacerCount();
  return n < kViews ? n : kViews;
}

void TraceView(int view) {
  const int car = Cam_GetTargetCar(view);
  const SceneNode* root = InCar_GetCockpitRoot(car);
  const SceneNode* cockpit = root && root->type == kSceneNodeMesh ? root : root ? FirstMesh(root->firstChild) : nullptr;
  ViewSeen now;
  now.camera = Cam_GetMode(view);
  now.cockpitFlag = Game_IsCockpitView();
  now.renderType = Car_GetRenderType(car, view);
  now.cockpitShown = cockpit && (cockpit->viewMask >> view & 1) ? 1 : 0;
  ViewSeen& seen = gaViewsSeen[view];
  if (now.camera == seen.camera && now.cockpitFlag == seen.cockpitFlag && now.renderType == seen.renderType &&
      now.cockpitShown == seen.cockpitShown)
    return;
  seen = now;
  RaceTrace_Line("view %d camera %d in-car %d car %d drawn as %d cockpit %s", view, now.camera, now.cockpitFlag, car,
                 now.renderType, now.cockpitShown ? "shown" : "hidden");
}

void TraceLamps(int view) {
  const int car = Cam_GetTargetCar(view);
  for (int n = 0; n < kLamps; ++n) {
    const int level = std::max(CarLights_GetLevel(car, 0, n), CarLights_GetLevel(car, 1, n));
    const int state = level >= 255 ? 1 : level == 0 ? 0 : -1;
    int& seen = gaLampsSeen[view][n];
    if (state < 0 || state == seen) continue;
    seen = state;
    RaceTrace_Line("lamps car %d %s %s", car, kLampNames[n], state ? "lit" : "out");
  }
}

}  // namespace

void RaceTrace_Views() {
  for (int v = 0; v < LocalViews(); ++v) {
    TraceView(v);
    TraceLamps(v);
  }
}

void RaceTrace_ResetViews() {
  for (ViewSeen& v : gaViewsSeen) v = ViewSeen{};
  for (auto& lamps : gaLampsSeen)
    for (int& s : lamps) s = 0;
}
