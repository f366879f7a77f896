// Draws the sample folder's stage through the view renderer, one camera pose per frame:
//   skarvold-view --data DIR [--api opengl|sdl_gpu|null] [--frames N] [--camera fixed|all|MODE]
//                 [--fog] [--car] [--cockpit]
// The back end is OpenGL unless --api names another; the window is 640 by 480.
// --fog gives the stage a linear fog in the sky's colour, from 40 to 260 units.
// --car puts the sample folder's first car, read through the game's car loader at the
// finest detail, on the stage with its shadow and looks at it from fixed poses; the car
// takes a step between frames and is drawn half-way between its last two steps.
// --cockpit loads that car with its cockpit and looks through the in-car camera (mode 3)
// in the rain: each frame the wipers sweep on, the revs rise and the car changes gear.
// "fixed" (the default) walks a fixed list of poses over the stage; a mode number
// (1, 2, 4, 5, 6, 7 or 10) follows the sample car along a scripted path through that
// camera mode; "all" cuts to the next of those modes every frame. Frame dumps, hashes and
// the draw trace come from the diagnostics variables (SKARVOLD_FRAME_DUMP,
// SKARVOLD_FRAME_HASH, SKARVOLD_GFX_TRACE); dumps come with the hash file, and here every
// frame is dumped unless SKARVOLD_FRAME_DUMP_EVERY says otherwise. The null back end
// hashes and dumps nothing. Exit code 1 when the stage cannot be loaded or no device
// opens, 2 for wrong arguments.
#include <SDL3/SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "car/car.h"
#include "car/car_lists.h"
#include "car/car_records.h"
#include "top/game.h"
#include "core/cleanup.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "core/weather.h"
#include "fx/fx.h"
#include "gfx/device/device.h"
#include "gfx/frontend/gfx_api.h"
#include "host/env.h"
#include "host/host.h"
#include "host/install.h"
#include "host/log.h"
#include "host/main_loop.h"
#include "render/camera_internal.h"
#include "render/imports.h"
#include "render/model_internal.h"
#include "render/render.h"
#include "render/scene_internal.h"
#include "ui/ui.h"

namespace {

constexpr int32_t kOne = kFxOne;
constexpr int kWidth = 640, kHeight = 480;
constexpr int kAllModes[] = {1, 2, 4, 5, 6, 7, 10};
constexpr uint8_t kSky[3] = {96, 128, 176};  // the clear colour

constexpr const char kUsage[] =
    "usage: skarvold-view --data DIR [--api opengl|sdl_gpu|null] [--frames N] "
    "[--camera fixed|all|MODE] [--fog] [--car] [--cockpit]\n"
    "  MODE is a camera mode: 1, 2, 4, 5, 6, 7 or 10; every option also as --name=VALUE\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

bool ParseCount(const char* text, long lowest, long highest, long* out) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || v < lowest || v > highest) return false;
  *out = v;
  return true;
}

bool IsDrawnMode(int mode) {
  for (int m : kAllModes)
    if (m == mode) return true;
  return false;
}

struct Options {
  const char* data = nullptr;
  const char* api = "opengl";
  long frames = -1;  // -1: one pass over the poses or modes
  int mode = 0;      // 0 fixed poses, -1 every mode in turn
  bool fog = false;
  bool car = false;
  bool cockpit = false;
};

// Options as "--name VALUE" or "--name=VALUE", as the program takes them. False with
// *error naming the argument that is wrong.
bool ParseOptions(int argc, char** argv, Options* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const size_t equals = word.compare(0, 2, "--") == 0 ? word.find('=') : std::string::npos;
    const std::string name = word.substr(0, equals);
    const bool takesValue = name == "--data" || name == "--api" || name == "--frames" || name == "--camera";
    if (name == "--fog" && equals == std::string::npos) {
      o->fog = true;
      continue;
    }
    if (name == "--car" && equals == std::string::npos) {
      o->car = true;
      continue;
    }
    if (name == "--cockpit" && equals == std::string::npos) {
      o->cockpit = true;
      continue;
    }
    if (!takesValue) {
      *error = "unknown argument " + word;
      return false;
    }
    const char* value = nullptr;
    if (equals != std::string::npos) {
      value = argv[i] + equals + 1;
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      *error = name + " needs a value";
      return false;
    }
    long number = 0;
    if (name == "--data") {
      o->data = value;
    } else if (name == "--api") {
      if (std::strcmp(value, "opengl") != 0 && std::strcmp(value, "sdl_gpu") != 0 && std::strcmp(value, "null") != 0) {
        *error = std::string("--api takes opengl, sdl_gpu or null, not \"") + value + "\"";
        return false;
      }
      o->api = value;
    } else if (name == "--frames") {
      if (!ParseCount(value, 1, 100000, &o->frames)) {
        *error = std::string("--frames takes a count from 1 to 100000, not \"") + value + "\"";
        return false;
      }
    } else if (std::strcmp(value, "fixed") == 0) {
      o->mode = 0;
    } else if (std::strcmp(value, "all") == 0) {
      o->mode = -1;
    } else if (ParseCount(value, 1, 10, &number) && IsDrawnMode(static_cast<int>(number))) {
      o->mode = static_cast<int>(number);
    } else {
      *error = std::string("--camera takes fixed, all or a mode, not \"") + value + "\"";
      return false;
    }
  }
  if (!o->data || !*o->data) {
    *error = "--data DIR is required";
    return false;
  }
  return true;
}

// ---- The stage ----

struct Stage {
  uint8_t* archiveData = nullptr;
  uint8_t* stageImage = nullptr;
  uint8_t* carImage = nullptr;
  Archive textures{};
  Archive carTextures{};
  SceneNode* root = nullptr;
  SceneNode* car = nullptr;
};

uint8_t* LoadOptional(const char* gamePath, uint32_t* size) {
  auto* data = static_cast<uint8_t*>(GameFile_LoadWhole(gamePath, 1));
  *size = data ? GameFile_GetLastLoadSize() : 0;
  return data;
}

bool LoadArchive(const char* gamePath, Archive* out) {
  uint32_t size = 0;
  uint8_t* data = LoadOptional(gamePath, &size);
  if (!data || size > INT32_MAX || !Archive_Check(data, size, gamePath)) {
    Util_Free(data);
    return false;
  }
  *out = Archive{data, static_cast<int32_t>(size), 1};
  return true;
}

// A copy in the game allocator: the container builder changes the image and keeps it.
uint8_t* CopyEntry(const Archive* archive, const char* name, uint32_t* size) {
  std::string entry = name;
  const uint8_t* data = Archive_FindExact(archive, entry.data(), size);
  if (!data) return nullptr;
  auto* copy = static_cast<uint8_t*>(Util_Alloc(*size ? *size : 1));
  if (copy) std::memcpy(copy, data, *size);
  return copy;
}

bool LoadStage(Stage* s, bool withSampleCar) {
  Archive stage{};
  if (!LoadArchive("Game/Tracks/Stage01.bfl", &stage)) {
    std::fprintf(stderr, "skarvold-view: no readable stage archive Game/Tracks/Stage01.bfl\n");
    return false;
  }
  s->archiveData = stage.data;
  uint32_t size = 0;
  s->stageImage = CopyEntry(&stage, "temp.c3d", &size);
  if (!s->stageImage) {
    std::fprintf(stderr, "skarvold-view: the stage archive holds no temp.c3d\n");
    return false;
  }
  // Without its texture archive the stage still draws, untextured.
  if (!LoadArchive("Game/Tracks/Stage01t.bfl", &s->textures))
    std::fprintf(stderr, "skarvold-view: no stage textures: drawn without\n");
  s->root = Scene_CreateRoot();
  if (!s->root || !Model_LoadContainer(s->stageImage, size, s->root, s->textures.loaded ? &s->textures : nullptr)) {
    std::fprintf(stderr, "skarvold-view: the stage model was refused (see the log)\n");
    return false;
  }
  uint32_t tscSize = 0;
  std::string tscName = "temp.tsc";
  if (const uint8_t* tsc = Archive_FindExact(&stage, tscName.data(), &tscSize))
    Trackside_Load(tsc, tscSize, "Game/Tracks/Stage01.bfl:temp.tsc");

  uint32_t carSize = 0;
  s->carImage = withSampleCar ? LoadOptional("Game/Cars/SmpC1.c3d", &carSize) : nullptr;
  if (s->carImage) {
    if (!LoadArchive("Game/Cars/SmpC1.bfl", &s->carTextures))
      std::fprintf(stderr, "skarvold-view: no car textures: drawn without\n");
    s->car = Model_LoadContainer(s->carImage, carSize, s->root, s->carTextures.loaded ? &s->carTextures : nullptr);
  }
  if (!s->car && withSampleCar)
    std::fprintf(stderr, "skarvold-view: no sample car: the car cameras follow an empty place\n");
  if (!Grid_Build()) {
    std::fprintf(stderr, "skarvold-view: the stage has no usable cell grid\n");
    return false;
  }
  // The stage's shadows, as with the shadow display option on.
  GameInfo_SetDisplayFlag4(1);
  Shadow_LoadStageExtras(&stage, "stage01");
  return true;
}

void FreeStage(Stage* s) {
  Model_ResetContainers();
  Grid_Clear();
  Model_FreeMeshClones();
  Model_FreeStageMeshes();
  Scene_ResetGraph();
  Device_ReleaseTextures();
  Device_FreeTextureRecords();
  Trackside_Load(nullptr, 0, nullptr);
  for (uint8_t* p : {s->stageImage, s->carImage, s->archiveData, s->textures.data, s->carTextures.data}) Util_Free(p);
  *s = Stage{};
}

FxVector Vec(double x, double y, double z);

void SetUpLights(SceneNode* root) {
  Scene_SetAmbient(72, 72, 80, 255, 0);
  Scene_SetLightColour(235 * kOne, 228 * kOne, 210 * kOne, 0);
  // A sun high in the south-west: directional lights shine away from their position.
  const FxVector sun = Vec(-40, 100, 30);
  Scene_CreateLight(2, kOne * 9 / 10, kOne * 9 / 10, kOne * 8 / 10, &sun, nullptr, root);
}

// ---- Camera poses ----

FxVector Vec(double x, double y, double z) {
  return FxVector{static_cast<int32_t>(x * 65536), static_cast<int32_t>(y * 65536), static_cast<int32_t>(z * 65536)};
}

// Rows: right, up, viewing axis, position.
void LookAt(SceneNode* camera, const FxVector& eye, const FxVector& target) {
  FxMatrix m;
  Math_SetIdentity(&m);
  const FxVector forward = Math_UnitVector(Math_SubVectors(target, eye));
  const FxVector right = Math_UnitVector(Math_CrossProduct(FxVector{0, kOne, 0}, forward));
  Math_SetMatrixRow(&m, 0, right);
  Math_SetMatrixRow(&m, 1, Math_CrossProduct(forward, right));
  Math_SetMatrixRow(&m, 2, forward);
  Math_SetMatrixRow(&m, 3, eye);
  std::memcpy(camera->localMatrix, m.m, sizeof m.m);
  Scene_TouchNode(camera);
}

struct Pose {
  FxVector eye, target;
};

// Over the whole stage, down onto its objects, low along the ground and from outside.
const std::vector<Pose>& FixedPoses() {
  static const std::vector<Pose> poses = {
      {Vec(-40, 60, 40), Vec(96, 0, -96)},  {Vec(96, 140, 60), Vec(96, 0, -96)},
      {Vec(-4, 8, 4), Vec(10, 1, -10)},     {Vec(60, 10, -50), Vec(70, 2, -70)},
      {Vec(150, 6, -120), Vec(140, 2, -140)}, {Vec(230, 20, -230), Vec(100, 0, -60)},
      {Vec(20, 3, -96), Vec(200, 0, -96)},  {Vec(96, 220, 20), Vec(96, 0, -96)},
  };
  return poses;
}

// ---- The car and its cameras ----

struct CarRig {
  uint8_t mounts[60]{};
  int yaw = 512;
  FxVector position = Vec(8, 0, -8);
};

void PutMount(CarRig* rig, int kind, const FxVector& v) {
  const int32_t values[3] = {v.x, v.y, v.z};
  for (int k = 0; k < 3; ++k)
    for (int b = 0; b < 4; ++b)
      rig->mounts[kind * 12 + k * 4 + b] = static_cast<uint8_t>(static_cast<uint32_t>(values[k]) >> (8 * b));
}

// The car's pose: forward along row 0, heading `yaw` steps from +x towards -z. The
// renderer is handed the moved car, as the race does after every step.
void PlaceCar(CarRig* rig, SceneNode* carNode) {
  FxMatrix m;
  Math_SetIdentity(&m);
  const int32_t c = gaSineTable[(rig->yaw + 1024) & 4095], s = gaSineTable[rig->yaw & 4095];
  Math_SetMatrixRow(&m, 0, FxVector{c, 0, -s});
  Math_SetMatrixRow(&m, 2, FxVector{s, 0, c});
  Math_SetMatrixRow(&m, 3, rig->position);
  if (carNode) {
    std::memcpy(carNode->localMatrix, m.m, sizeof m.m);
    Scene_TouchNode(carNode);
  }
  if (Car_GetStateCount() < 1) return;
  CarState* car = Car_Get(0);
  std::memcpy(car->frameMatrix, m.m, sizeof m.m);
  std::memcpy(car->drawnBodyMatrix, m.m, sizeof m.m);
  Car_HandToRenderer();
}

// One step along the scripted path: across the stage with a bend each way.
void DriveStep(CarRig* rig, int step) {
  const int phase = step % 60;
  if (phase >= 10 && phase < 20) rig->yaw += 24;
  if (phase >= 30 && phase < 50) rig->yaw -= 24;
  if (phase >= 50) rig->yaw += 24;
  rig->position.x += Math_FxMul(gaSineTable[(rig->yaw + 1024) & 4095], kOne * 5 / 2);
  rig->position.z -= Math_FxMul(gaSineTable[rig->yaw & 4095], kOne * 5 / 2);
  // Back to the start before the car leaves the stage.
  if (rig->position.x > 200 * kOne || rig->position.z < -200 * kOne || rig->position.x < -20 * kOne ||
      rig->position.z > 20 * kOne) {
    rig->position = Vec(8, 0, -8);
    rig->yaw = 512;
  }
}

// What the race hands the renderer once its cars are set up: each car's drawing facts
// and the in-car views' car file stems.
void HandCarToRenderer() {
  Car_HandToRenderer();
  for (int view = 0; view < 2; ++view)
    InCar_SetFileStem(view, Car_GetFilePrefix(PlayerSlot_GetCar(Session_GetTurnPlayer() + view)));
}

bool SetUpCar(CarRig* rig, SceneNode* carNode) {
  Math_BuildTables();
  gsSimConstants.stepDt = kOne;
  Render_SetStepLength(kOne);
  Session_SetLocalRacerCount(1);
  Session_ResetTurnPlayer();
  PlayerSlot_ResetCamera(0);
  if (!Car_AllocateAll(1)) return false;
  CarState* car = Car_Get(0);
  car->bodyMatrix = car->frameMatrix;
  car->drawMatrix = car->drawnBodyMatrix;
  car->cameraSurfaceRate = kOne;
  car->primaryNode = carNode;
  PlaceCar(rig, carNode);
  HandCarToRenderer();
  Cam_Init();
  // Mounts: kind 0 at the driver's head, 1 on the bonnet, 2 on the boot looking back.
  PutMount(rig, 0, Vec(0, 1.1, 0.2));
  PutMount(rig, 1, Vec(0, 0.8, 1.6));
  PutMount(rig, 2, Vec(0, 0.9, -1.8));
  gaMountOffsets[0] = rig->mounts;
  return true;
}

// ---- Drawing ----

void DrawFrame(SceneNode* root, SceneNode* camera, long frame) {
  SDL_PumpEvents();
  // A frame counter in the front 2D layer, one notch per frame of eight.
  const Draw2DRect counter{8, 8, 10 + 8 * static_cast<int32_t>(frame % 8), 6};
  Draw2D_QueueRect(0, &counter, 0xF0D040FFu, 1);
  Device_SetClearColour(0, kSky[0], kSky[1], kSky[2]);
  Device_ClearTarget();
  Device_ClearDepth();
  Scene_PrepareForDraw(root, camera, 0);
  const int16_t rect[4] = {0, 0, static_cast<int16_t>(gpDisplaySettings->width),
                           static_cast<int16_t>(gpDisplaySettings->height)};
  Render_DrawView(camera, rect, 0, 1);
  Device_EndFrame();
}

// ---- The game's car on the stage ----

// Around the car standing at (20, 0.3, -20) facing +x: from the front left, from above,
// from behind and low beside its right side.
const std::vector<Pose>& CarPoses() {
  static const std::vector<Pose> poses = {
      {Vec(25, 3, -25), Vec(20, 0.3, -20)},
      {Vec(20.5, 9, -19), Vec(20, 0, -20)},
      {Vec(13, 2.5, -20), Vec(20, 0.5, -20)},
      {Vec(21, 1.2, -14), Vec(20, 0.4, -20)},
  };
  return poses;
}

// The game's first car through its loader, created at the start with its shadow.
bool LoadGameCar(SceneNode* root) {
  Math_BuildTables();
  gsSimConstants.stepDt = kOne / 25;
  Render_SetStepLength(kOne / 25);
  Session_SetLocalRacerCount(1);
  // The install folders of the data directory name the cars folder.
  if (!Config_LoadInstallPaths()) Log_Print("view: no install paths; the cars folder is the data folder's");
  if (!Car_AllocateAll(1)) {
    std::fprintf(stderr, "skarvold-view: no memory for the car\n");
    return false;
  }
  Car_SetDetailLetters();
  if (!Car_LoadModel(0, 0, 'A', 1, root)) {
    std::fprintf(stderr, "skarvold-view: the sample car's files were refused (see the log)\n");
    return false;
  }
  Car_InitLists(1);
  const int16_t angles[3] = {0, 0, 0};
  const FxVector start = Vec(20, 0.3, -20);
  CarState* car = Car_Get(0);
  Car_Create(car->primaryNode, car->secondaryNode, 0, 0, angles, &start, 1);
  Car_EnterGrid(0);
  HandCarToRenderer();
  Render_RequestPoseSnapRange(0, 1);
  const int16_t list[1] = {0};
  Car_CaptureRenderPoses(list, 1);
  if (!Shadow_InitRace(1)) {
    std::fprintf(stderr, "skarvold-view: no memory for the shadows\n");
    return false;
  }
  // The sun of SetUpLights: high in the south-west.
  FxVector sun = Vec(-40, 100, 30), unit;
  Math_NormalizeVector(&unit, &sun);
  Shadow_SetLightDirection(&unit);
  return true;
}

int RunCar(SceneNode* root, long frames) {
  if (!LoadGameCar(root)) return 1;
  CarState* car = Car_Get(0);
  const int16_t list[1] = {0};
  SceneNode* camera = Scene_CreateCamera(nullptr, nullptr, nullptr, root);
  gaCameraViews[0].cameraNode = camera;
  Device_SetProjection(153155, 209581, 500 * kOne, kOne / 2);
  const std::vector<Pose>& poses = CarPoses();
  for (long f = 0; f < frames; ++f) {
    // One step forward with the front wheels turned, drawn half-way there.
    car->frameMatrix[12] += kOne / 10;
    car->drawnBodyMatrix[12] += kOne / 10;
    car->steerAngleDrawn = 60;
    gaWheelSpinAngles[0][0] = gaWheelSpinAngles[0][1] = static_cast<int16_t>(200 * (f + 1));
    Car_CaptureRenderPoses(list, 1);
    car->renderFraction = kOne / 2;
    Car_HandToRenderer();
    Render_InterpolateCars();
    CarDetail_UpdateAll();
    Car_HandToRenderer();
    Shadow_UpdateCars();
    const Pose& p = poses[static_cast<size_t>(f) % poses.size()];
    LookAt(camera, p.eye, p.target);
    const ViewRect rect{0, 0, static_cast<int16_t>(kWidth), static_cast<int16_t>(kHeight)};
    Render_SelectCarDetail(0, &rect);
    Render_PlaceCarsForView(0);
    Render_OffsetCarPartsForView(0);
    Shadow_DrawCars(list, 1, 0, -1);
    std::printf("frame %ld car\n", f);
    DrawFrame(root, camera, f);
  }
  gaCameraViews[0].cameraNode = nullptr;
  return 0;
}

// ---- The in-car view ----

// Per frame: the revs as a share of the counter, the gear shown and the steering.
struct CockpitFrame {
  int32_t revs;
  int gear;
  int16_t steer;
};
constexpr CockpitFrame kCockpitFrames[] = {
    {kOne / 5, 1, 0}, {kOne / 2, 2, 150}, {55706, 3, -150}, {kOne, 7, 0}};

int RunCockpit(SceneNode* root, long frames) {
  if (!LoadGameCar(root)) return 1;
  CarState* car = Car_Get(0);
  const int16_t list[1] = {0};
  // Steady rain of intensity 0.6 (fast wipers) and the frame's revs.
  for (ViewWeather& w : gaViewWeather) {
    w.kind = 1;
    w.intensity = 39322;
  }
  Session_ResetTurnPlayer();
  PlayerSlot_ResetCamera(0);
  HandCarToRenderer();
  Cam_Init();
  SceneNode* camera = gaCameraViews[0].cameraNode;
  if (camera && !camera->parent) Scene_AttachChild(camera, root);
  if (!Cam_IsModeAvailable(0, 3)) {
    std::fprintf(stderr, "skarvold-view: the sample car has no cockpit (see the log)\n");
    return 1;
  }
  // The cockpit is filed in the grid cell under it when the mode starts: world matrices first.
  Scene_UpdateWorld(root);
  Cam_SetMode(0, 3, 0xffff, 0, 0);
  // The car settles on the ground before the first frame.
  for (int i = 0; i < 6; ++i) Cam_UpdateView(0);
  Car_CaptureRenderPoses(list, 1);
  Render_InterpolateCars();
  Render_PlaceCarsForView(0);
  Cam_Interpolate(0, kOne);
  Scene_PrepareForDraw(root, camera, 0);
  const long count = static_cast<long>(sizeof kCockpitFrames / sizeof kCockpitFrames[0]);
  for (long f = 0; f < frames; ++f) {
    const CockpitFrame& s = kCockpitFrames[f % count];
    InCar_SetRevFraction(0, s.revs);
    car->gear = static_cast<int8_t>(s.gear);
    car->gearTarget = static_cast<int8_t>(s.gear);
    car->steerAngle = s.steer;
    Car_HandToRenderer();
    // Six steps per frame: the wipers sweep on and the hand moves towards the lever.
    for (int i = 0; i < 6; ++i) Cam_UpdateView(0);
    Car_CaptureRenderPoses(list, 1);
    car->renderFraction = kOne;
    Car_HandToRenderer();
    Render_InterpolateCars();
    CarDetail_UpdateAll();
    Car_HandToRenderer();
    Shadow_UpdateCars();
    const ViewRect rect{0, 0, static_cast<int16_t>(kWidth), static_cast<int16_t>(kHeight)};
    Render_SelectCarDetail(0, &rect);
    Render_PlaceCarsForView(0);
    Render_OffsetCarPartsForView(0);
    // The in-car camera keeps its ground clearance by lifting the car with it, after placing.
    Cam_Interpolate(0, kOne);
    Cam_ResetProjectionEase(0);
    Cam_SetupProjection(0);
    Shadow_DrawCars(list, 1, 0, -1);
    std::printf("frame %ld cockpit mode %d\n", f, Cam_GetMode(0));
    DrawFrame(root, camera, f);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Host_Utf8Arguments(&argc, &argv);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Options o;
  std::string error;
  if (!ParseOptions(argc, argv, &o, &error)) {
    std::fprintf(stderr, "skarvold-view: %s\n", error.c_str());
    return Usage();
  }

  const bool headless = std::strcmp(o.api, "null") == 0;
  // The command line decides the back end, whatever the environment says.
  Host_SetEnv("SKARVOLD_HEADLESS", headless ? "1" : "0");
  if (std::getenv("SKARVOLD_FRAME_DUMP") && !std::getenv("SKARVOLD_FRAME_DUMP_EVERY"))
    Host_SetEnv("SKARVOLD_FRAME_DUMP_EVERY", "1");
  const std::string settings = std::string("[video]\nfullscreen = 0\nvsync = 0\nwindow_scale = 1\ngraphics_api = ") +
                               (headless ? "auto" : o.api) + "\n";
  Config_ParseText(settings.c_str(), settings.size());
  Host_SetUserDir("");
  std::string data = o.data;
  if (data.back() != '/') data += '/';
  Host_SetDataDir(data.c_str());

  if (!headless && !SDL_Init(SDL_INIT_VIDEO)) {
    std::fprintf(stderr, "skarvold-view: SDL_Init failed: %s\n", SDL_GetError());
    return 1;
  }
  const int depth = Cleanup_GetDepth();
  // The program's own way to a device: its window, then the display-mode change.
  if (!headless && !Host_OpenWindow("skarvold-view")) {
    std::fprintf(stderr, "skarvold-view: no window: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  const int windowDepth = Cleanup_GetDepth();
  Device_ChangeMode(kWidth, kHeight, 32, 0, 0);
  if (!Device_HasDisplayMode()) {
    std::fprintf(stderr, "skarvold-view: no graphics device for %s\n", o.api);
    Cleanup_Unwind(depth);
    SDL_Quit();
    return 1;
  }
  Math_BuildTables();
  Draw2D_InitSprites();
  Draw2D_InitTriangles();

  int code = 0;
  Stage stage;
  CarRig rig;
  if (!LoadStage(&stage, !o.car && !o.cockpit)) {
    code = 1;
  } else {
    SetUpLights(stage.root);
    if (o.fog) {
      // As the environment sets it: the far ground fades into the sky.
      Game_SetStageFog(1);
      Scene_SetFog(40 * kOne, 260 * kOne, 40 * kOne, 260 * kOne,
                   kSky[0] | static_cast<uint32_t>(kSky[1]) << 8 | static_cast<uint32_t>(kSky[2]) << 16);
    }
    if (o.cockpit) {
      code = RunCockpit(stage.root, o.frames > 0 ? o.frames : 4);
    } else if (o.car) {
      code = RunCar(stage.root, o.frames > 0 ? o.frames : static_cast<long>(CarPoses().size()));
    } else if (o.mode == 0) {
      SceneNode* camera = Scene_CreateCamera(nullptr, nullptr, nullptr, stage.root);
      // The car waits at the start, facing down the stage.
      PlaceCar(&rig, stage.car);
      const std::vector<Pose>& poses = FixedPoses();
      const long frames = o.frames > 0 ? o.frames : static_cast<long>(poses.size());
      Device_SetProjection(153155, 209581, 500 * kOne, kOne / 2);
      for (long f = 0; f < frames; ++f) {
        const Pose& p = poses[static_cast<size_t>(f) % poses.size()];
        LookAt(camera, p.eye, p.target);
        DrawFrame(stage.root, camera, f);
      }
    } else if (o.mode == 7 && Trackside_GetCount() == 0) {
      std::fprintf(stderr, "skarvold-view: the stage has no TV cameras for mode 7\n");
      code = 1;
    } else if (!SetUpCar(&rig, stage.car)) {
      std::fprintf(stderr, "skarvold-view: no memory for the car\n");
      code = 1;
    } else {
      SceneNode* camera = gaCameraViews[0].cameraNode;
      // The race keeps no scene root yet: the camera joins the stage's, for the world update.
      if (camera && !camera->parent) Scene_AttachChild(camera, stage.root);
      std::vector<int> modes;
      for (int m : kAllModes)
        if ((o.mode == -1 || o.mode == m) && Cam_IsModeAvailable(0, m)) modes.push_back(m);
      const long frames = o.frames > 0 ? o.frames : static_cast<long>(o.mode == -1 ? modes.size() : 8);
      Cam_SetMode(0, modes[0], 0xffff, 0, 0);
      for (long f = 0; f < frames; ++f) {
        // Four steps per frame: the chase cameras show their lag.
        for (int i = 0; i < 4; ++i) {
          DriveStep(&rig, static_cast<int>(f * 4 + i));
          PlaceCar(&rig, stage.car);
          Cam_UpdateView(0);
        }
        if (o.mode == -1) {
          Cam_SetMode(0, modes[static_cast<size_t>(f) % modes.size()], 0xffff, 0, 0);
          Cam_Reset(0);
          Cam_UpdateView(0);
        }
        Cam_Interpolate(0, kOne);
        // The far distance eases with host time; drawn at once it stays the same each run.
        Cam_ResetProjectionEase(0);
        Cam_SetupProjection(0);
        std::printf("frame %ld mode %d\n", f, Cam_GetMode(0));
        DrawFrame(stage.root, camera, f);
      }
    }
  }
  std::fflush(stdout);
  // Everything of the scene goes before the back end, and the back end before its window.
  Cleanup_Unwind(windowDepth);
  FreeStage(&stage);
  Gfx_Shutdown();
  Cleanup_Unwind(depth);
  if (!headless) SDL_Quit();
  return code;
}
