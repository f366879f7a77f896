// The race's files: the stage's path names, the race-wide archives opened at session
// start, the stage archive and the stage's entries loaded in their fixed order, with the
// loading bar between them, and the release of all of it.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "car/car.h"
#include "car/ground.h"
#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "core/records.h"
#include "core/session.h"
#include "core/weather.h"
#include "gfx/device/device.h"
#include "host/host.h"
#include "race/ai.h"
#include "race/imports.h"
#include "race/race.h"
#include "race/race_internal.h"
#include "race/replay.h"
#include "race/route.h"
#include "race/stage_entries.h"
#include "render/render.h"

namespace {

constexpr int kPathSize = 260;
constexpr int kHorizonDeviceBytes = 72;  // six bytes of each palette set the device

struct StagePaths {
  char rallyFolder[kPathSize];
  char base[kPathSize];
  char fileBase[kPathSize];
  char demoBase[kPathSize];
  char replayBase[kPathSize];
  char textureArchive[kPathSize];
};
StagePaths gsStagePaths{};

// common, resolution, speech, text, surface, firework, stage, stage textures
Archive gaRaceArchives[8]{};
enum { kCommon, kResolution, kSpeech, kText, kSurface, kFirework, kStage, kStageTextures };

int gbStageLoaded = 0;
uint8_t gabSurfaceClassFlags[31]{};
int gnSurfaceCount = 0;

StageLoadObserver gpLoadObserver = nullptr;
void* gpLoadObserverUser = nullptr;
int gnTraceToLog = -1;

const char* const kRallyFolders[9] = {"FINLAND", "GREECE", "FRANCE", "SWEDEN", "AUS", "KENYA", "ITALY", "UK", "JAPAN"};
const char* const kRallyCodes[9] = {"FIN", "GRE", "FRA", "SWE", "AUS", "KEN", "ITA", "UK", "JAP"};
const int kChallengeRallies[8] = {6, 3, 1, 4, 0, 2, 5, 7};

void FreeArchive(Archive* a) {
  Util_Free(a->data);
  *a = Archive{};
}

// A formatted path that does not fit is cut; the file layer then reports it missing.
void Format(char* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(out, kPathSize, format, args);
  va_end(args);
}

// An archive file is required: the file layer holds the program in its retry box while
// it is missing, so a failure here means the archive stays unloaded and its lookups miss.
void OpenArchive(int which, const char* path) {
  FreeArchive(&gaRaceArchives[which]);
  RaceTrace_Line("open %s", path);
  Archive_Load(&gaRaceArchives[which], path);
}

int ResolutionOfDisplay() {
  return GameInfo_GetScreenWidth() >= 1024 && gsRaceImports.textureSizeFits(1024) ? 1024 : 640;
}

}  // namespace

// ---- Trace ----

void Stage_SetLoadObserver(StageLoadObserver observer, void* user) {
  gpLoadObserver = observer;
  gpLoadObserverUser = user;
}

void RaceTrace_Line(const char* format, ...) {
  if (gnTraceToLog < 0) {
    const char* v = std::getenv("SKARVOLD_TRACE_RACE");
    gnTraceToLog = v && *v && *v != '0' ? 1 : 0;
  }
  if (!gpLoadObserver && !gnTraceToLog) return;
  char line[320];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (gpLoadObserver) gpLoadObserver(line, gpLoadObserverUser);
  if (gnTraceToLog) Log_Print("race: %s", line);
}

void Race_ShowLoadingBar(int percent) {
  RaceTrace_Line("bar %d", percent);
  gsRaceImports.showLoadingBar(percent);
}

// ---- Paths ----

void Stage_BuildPaths() {
  StagePaths& p = gsStagePaths;
  const char* detail = GameInfo_GetLowDetail() ? "lo" : "hi";
  const char replayLetter = GameInfo_GetLowDetail() ? 'L' : 'H';
  const char* tracks = Config_GetTracksDir();
  // Game paths under "." resolve in the user directory, where recordings are written.
  const char* user = ".";
  if (!Race_IsNotChallenge()) {
    int k = Session_GetChallengeGroup() * 3 + Session_GetChallengeNumber();
    if (k < 0 || k > 7) k = 0;  // the table has eight challenges; anything else takes the first
    const int rally = kChallengeRallies[k];
    const char* code = kRallyCodes[rally];
    Format(p.rallyFolder, "%s\\chall", tracks);
    Format(p.base, "%s\\cha%.2d%s", p.rallyFolder, k + 1, detail);
    Format(p.fileBase, "%s\\%s-ch", p.rallyFolder, k == 7 ? "UKi" : code);
    Format(p.demoBase, "%s\\Game\\DemoRuns\\%s-ch", user, code);
    Format(p.replayBase, "%s\\replays\\%s-ch%c", user, code, replayLetter);
    Format(p.textureArchive, "%s\\%s\\%s%st.bfl", tracks, kRallyFolders[rally], code, detail);
    return;
  }
  int rally = Session_GetRally();
  if (rally < 0 || rally > 8) rally = 0;
  const char* code = kRallyCodes[rally];
  const int stage = Session_GetStage() + 1;
  Format(p.rallyFolder, "%s\\%s", tracks, kRallyFolders[rally]);
  Format(p.base, "%s\\%s%.2d%s", p.rallyFolder, code, stage, detail);
  Format(p.fileBase, "%s\\%s%.2d", p.rallyFolder, code, stage);
  Format(p.demoBase, "%s\\Game\\DemoRuns\\%s%.2d", user, code, stage);
  Format(p.replayBase, "%s\\replays\\%s%.2d%c", user, code, stage, replayLetter);
  Format(p.textureArchive, "%s\\%s%st.bfl", p.rallyFolder, code, detail);
}

const char* Stage_GetBasePath() { return gsStagePaths.base; }
const char* Stage_GetFileBase() { return gsStagePaths.fileBase; }
const char* Stage_GetDemoBase() { return gsStagePaths.demoBase; }
const char* Stage_GetRallyFolder() { return gsStagePaths.rallyFolder; }
const char* Stage_GetReplayBase() { return gsStagePaths.replayBase; }
const char* Stage_GetTextureArchivePath() { return gsStagePaths.textureArchive; }

// ---- Race archives ----

Archive* Race_GetCommonArchive() { return &gaRaceArchives[kCommon]; }
Archive* Race_GetResolutionArchive() { return &gaRaceArchives[kResolution]; }
Archive* Speech_GetArchive() { return &gaRaceArchives[kSpeech]; }
Archive* Text_GetArchive() { return &gaRaceArchives[kText]; }
Archive* Surface_GetArchive() { return &gaRaceArchives[kSurface]; }
Archive* Firework_GetArchive() { return &gaRaceArchives[kFirework]; }
Archive* Stage_GetArchive() { return &gaRaceArchives[kStage]; }
Archive* Stage_GetTextureArchive() {
  return gaRaceArchives[kStageTextures].loaded ? &gaRaceArchives[kStageTextures] : nullptr;
}
void Speech_FreeArchive() { FreeArchive(&gaRaceArchives[kSpeech]); }
void Surface_FreeArchive() { FreeArchive(&gaRaceArchives[kSurface]); }

int Race_CloseArchives() {
  for (int which : {kCommon, kResolution, kSpeech, kText, kStage, kFirework, kSurface})
    FreeArchive(&gaRaceArchives[which]);
  return 1;
}

void Race_OpenCommonArchives() {
  static const char* const kSpeechEurope[] = {"englishspeech", "frenchspeech", "spanishspeech", "italianspeech",
                                              "germanspeech"};
  static const char* const kTextEurope[] = {"englishtext", "frenchtext", "spanishtext", "italiantext",
                                            "germantext"};
  static const char* const kSpeechUsa[] = {"engusaspeech", "frenchspeech", "spanishspeech"};
  static const char* const kTextUsa[] = {"engusatext", "frenchtext", "spanishtext"};
  static const char* const kSpeechJapan[] = {"englishspeech"};
  static const char* const kTextJapan[] = {"englishtext"};
  static const char* const kSpeechPoland[] = {"polishspeech"};
  static const char* const kTextPoland[] = {"polishtext"};
  const char* const* speech = kSpeechEurope;
  const char* const* text = kTextEurope;
  int names = 5;
  switch (GameInfo_GetRegion()) {
    case 1: speech = kSpeechUsa, text = kTextUsa, names = 3; break;
    case 2: speech = kSpeechJapan, text = kTextJapan, names = 1; break;
    case 3: speech = kSpeechPoland, text = kTextPoland, names = 1; break;
    default: break;
  }
  // A language the region's row does not list reads the row's first name.
  int language = GameInfo_GetLanguage();
  if (language < 0 || language >= names) language = 0;

  char path[kPathSize];
  Format(path, "%s\\Com%d%s.bfl", Config_GetBigFilesDir(), ResolutionOfDisplay(),
         gsRaceImports.hasCompressedTextures() ? "C" : "");
  OpenArchive(kResolution, path);
  Format(path, "%s%s%s.bfl", Config_GetCountryDir(), GameInfo_GetRegionFolder(), speech[language]);
  OpenArchive(kSpeech, path);
  Format(path, "%s%s%s.bfl", Config_GetCountryDir(), GameInfo_GetRegionFolder(), text[language]);
  OpenArchive(kText, path);
  Format(path, "%s\\Common.bfl", Config_GetBigFilesDir());
  OpenArchive(kCommon, path);
  Format(path, "%s\\surface.bfl", Config_GetSoundsDir());
  OpenArchive(kSurface, path);
  if (Session_IsChampionshipEnd()) {
    Format(path, "%s\\FireWork.bfl", Config_GetBigFilesDir());
    OpenArchive(kFirework, path);
  }
  Cleanup_Push(Race_CloseArchives);
}

void Stage_OpenArchive() {
  char path[kPathSize];
  Format(path, "%s.bfl", gsStagePaths.base);
  OpenArchive(kStage, path);
}

// ---- Stage entries ----

uint8_t* Stage_FindEntry(const char* format, uint32_t* size) {
  char name[kPathSize];
  Format(name, format, gsStagePaths.fileBase);
  // Traced as it is compared: the base name in lower case.
  char base[64];
  Archive_BaseName(name, base, sizeof base);
  for (char* c = base; *c; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  uint8_t found = 0;
  uint32_t length = 0;
  uint8_t* data = Archive_Find(&gaRaceArchives[kStage], name, &found, &length, 0);
  RaceTrace_Line("find %s%s", base, data ? "" : " (absent)");
  if (size) *size = data ? length : 0;
  return data;
}

const uint8_t* Stage_GetPaceNotes(uint32_t* size) { return CoDriver_GetNotes(size); }

int Stage_ResetPaceNotes() { return CoDriver_ClearNotes(); }

int Stage_GetSurfaceCount() { return gnSurfaceCount; }
int Stage_IsSurfaceClassUsed(int surfaceClass) {
  return surfaceClass >= 0 && surfaceClass < 31 ? gabSurfaceClassFlags[surfaceClass] : 0;
}

void Stage_LoadHorizons() {
  static const char* const kTimes[12] = {"0500", "0600", "0800", "1000", "1200", "1500",
                                         "1700", "1800", "1900", "2000", "2200", "2400"};
  static const char* const kWeather[4] = {"", "CLO", "STO", "BLI"};
  RaceTrace_Line("step horizons");
  const uint8_t* images[48]{};
  uint32_t sizes[48]{};
  int i = 0;
  for (const char* weather : kWeather) {
    for (const char* time : kTimes) {
      char name[16];
      std::snprintf(name, sizeof name, "%s%s.hor", time, weather);
      images[i] = Stage_FindEntry(name, &sizes[i]);
      ++i;
    }
  }
  const uint8_t *start = nullptr, *end = nullptr;
  gsRaceImports.selectHorizons(Session_GetStageStartTime(), Session_GetStageEndTime(), images, sizes, &start, &end);
  gsRaceImports.settleHorizonWeather();
  if (!start || !end) return;
  uint8_t mean[6];
  for (int k = 0; k < 6; ++k)
    mean[k] = static_cast<uint8_t>((start[kHorizonDeviceBytes + k] + end[kHorizonDeviceBytes + k]) / 2);
  RaceTrace_Line("step horizon light %d %d %d %d %d %d", mean[0], mean[1], mean[2], mean[3], mean[4], mean[5]);
  // The scale and offset of each group set its texel lookups.
  Device_SetTexelByteA(mean[0]);
  Device_SetContrastA(mean[1]);
  Device_SetBrightnessA(mean[2]);
  Device_SetTexelByteB(mean[3]);
  Device_SetContrastB(mean[4]);
  Device_SetBrightnessB(mean[5]);
  Session_SetStageLoadFlag(Session_GetStageStartTime() >= 2100 ? 1 : 0);
  Race_CreateSceneLight();
}

void Stage_LoadSurfaceList() {
  RaceTrace_Line("step surfaces");
  uint32_t size = 0;
  const uint8_t* list = Stage_FindEntry("%s.srf", &size);
  std::memset(gabSurfaceClassFlags, 0, sizeof gabSurfaceClassFlags);
  gnSurfaceCount = 0;
  if (!list) return;
  gnSurfaceCount = static_cast<int>(size);
  for (uint32_t i = 0; i < size; ++i) {
    const uint16_t surfaceClass = Collide_GetSurfaceClass(list[i]);
    if (surfaceClass < 31) gabSurfaceClassFlags[surfaceClass] = 1;
  }
}

int Stage_Unload() {
  // The ground and the TV cameras point into the stage archive, which goes with the race.
  Stage_SetGroundMesh(nullptr, 0, nullptr);
  Trackside_Load(nullptr, 0, nullptr);
  Stage_SetRoute(nullptr, 0, nullptr);
  FreeArchive(&gaRaceArchives[kStageTextures]);
  Model_FreeStageMeshes();
  gbStageLoaded = 0;
  return 1;
}

namespace {

// The environment map: the rally folder, rally code and detail with ".tga".
void LoadEnvironmentMap() {
  char name[kPathSize];
  if (!Race_IsNotChallenge()) {
    std::snprintf(name, sizeof name, "%s", gsStagePaths.textureArchive);
    const size_t n = std::strlen(name);
    if (n >= 5) std::snprintf(name + n - 5, sizeof name - (n - 5), ".tga");
  } else {
    // The base ends in two stage digits and the detail: the digits go.
    std::snprintf(name, sizeof name, "%s", gsStagePaths.base);
    const size_t n = std::strlen(name);
    if (n >= 4) std::memmove(name + n - 4, name + n - 2, 3);
    std::strncat(name, ".tga", sizeof name - std::strlen(name) - 1);
  }
  const bool big = GameInfo_IsCheatOn(16) != 0;
  const int count = big ? Session_GetLocalRacerCount() + Session_GetOpponentCount() : 1;
  RaceTrace_Line("step environment %s", name);
  Texture_LoadEnvironmentMap(name, count, Stage_GetTextureArchive(), big ? 128 : 64);
}

uint8_t* gpStaticModel = nullptr;

// Runs after the race scene was freed (pushed before it): the model's records go with its image.
int FreeStaticModel() {
  Model_FreeStageMeshes();
  Model_ResetContainers();
  Util_Free(gpStaticModel);
  gpStaticModel = nullptr;
  return 1;
}

// The model is built in a copy: the builder changes its image and ties its records to it.
void LoadStaticModel() {
  uint32_t size = 0;
  const uint8_t* entry = Stage_FindEntry("TEMP.C3D", &size);
  if (!entry || gpStaticModel) return;
  RaceTrace_Line("step static model");
  gpStaticModel = static_cast<uint8_t*>(Util_Alloc(size ? size : 1));
  if (!gpStaticModel) return;
  std::memcpy(gpStaticModel, entry, size);
  Cleanup_Push(FreeStaticModel);
  if (!Model_LoadContainer(gpStaticModel, size, Race_GetSceneRoot(), Stage_GetTextureArchive()))
    Log_Print("race: the stage's static model was refused");
}

void LoadGround() {
  uint32_t size = 0;
  if (!Stage_FindEntry("%s.hpc", &size)) return;
  RaceTrace_Line("step ground");
  char base[64];
  Archive_BaseName(gsStagePaths.fileBase, base, sizeof base);
  Stage_LoadGround(&gaRaceArchives[kStage], base);
}

void LoadTvCameras() {
  uint32_t size = 0;
  const uint8_t* image = Stage_FindEntry("%s.tsc", &size);
  RaceTrace_Line("step tv cameras");
  Trackside_Load(image, size, "stage cameras");
  RaceTrace_Line("step grid");
  if (!Grid_Build()) Log_Print("race: the stage has no usable cell grid");
  Cleanup_Push(Grid_Clear);
}

// Before the grid is built, which files the nodes by cell; no knocked scenery carries over.
void LoadTrackNodes() {
  char base[64];
  Archive_BaseName(gsStagePaths.fileBase, base, sizeof base);
  Stage_LoadTrackNodes(&gaRaceArchives[kStage], base);
  Debris_Clear();
}

void LoadExtras() {
  if (GameInfo_GetDisplayFlag4()) Stage_FindEntry("%s.tre", nullptr);
  Stage_FindEntry("%s.xhi", nullptr);
  RaceTrace_Line("step extras");
  char base[64];
  Archive_BaseName(gsStagePaths.fileBase, base, sizeof base);
  Shadow_LoadStageExtras(&gaRaceArchives[kStage], base);
}

}  // namespace

namespace {

// Every entry is checked before any is loaded; a damaged one that refuses the stage holds
// the user in the load-error box naming it until the archive reads sound (Retry reads
// it again) or the user gives up, which ends the program.
void CheckStageEntries() {
  for (int refused = Stage_CheckEntries(); refused >= 0; refused = Stage_CheckEntries()) {
    char name[64];
    Stage_EntryName(gaStageEntries[refused], name, sizeof name);
    // The box names the entry inside its archive.
    char path[kPathSize + 80];
    std::snprintf(path, sizeof path, "%s.bfl\\%s", gsStagePaths.base, name);
    while (GameFile_ReportUnreadable(path) != 1) {
    }
    GameFile_ClearDirectoryCache();
    Stage_OpenArchive();
  }
}

}  // namespace

int Stage_Load() {
  CheckStageEntries();
  if (!gbStageLoaded) {
    Cleanup_Push(Stage_Unload);
    gbStageLoaded = 1;
  }
  gsRaceImports.fadeResetAll();
  FreeArchive(&gaRaceArchives[kStageTextures]);
  OpenArchive(kStageTextures, gsStagePaths.textureArchive);
  gsRaceImports.hudLoadTextures();
  LoadEnvironmentMap();
  Race_ShowLoadingBar(15);
  Stage_LoadHorizons();
  uint32_t gantrySize = 0;
  const uint8_t* gantry = Stage_FindEntry("%s.bsp", &gantrySize);
  StartLights_SetPlacement(gantry, gantrySize);
  Cleanup_Push(Stage_FreeTrackside);
  LoadStaticModel();
  LoadGround();
  Race_ShowLoadingBar(25);
  Stage_LoadSurfaceList();
  Stage_FindEntry("%sfin.dat", nullptr);
  LoadTrackNodes();
  uint32_t objectsSize = 0, sheetsSize = 0;
  const uint8_t* objects = Stage_FindEntry("TEMP.OBJ", &objectsSize);
  const uint8_t* sheets = Stage_FindEntry("TEMP.SHT", &sheetsSize);
  Stage_LoadTrackside(objects, objectsSize, sheets, sheetsSize);
  gsRaceImports.loadSkyModels();
  Race_ShowLoadingBar(40);
  char base[64];
  Archive_BaseName(gsStagePaths.fileBase, base, sizeof base);
  Stage_FindEntry("%s.csp", nullptr);
  RaceTrace_Line("step start positions");
  Stage_LoadStartPositions(&gaRaceArchives[kStage], base);
  Stage_FindEntry("%s.cat", nullptr);
  RaceTrace_Line("step route");
  Stage_LoadRoute(&gaRaceArchives[kStage], base);
  Weather_SetUpStage();
  CoDriver_LoadNotes();
  LoadTvCameras();
  {
    int first = 0, end = 0;
    Stage_GetTracksideObjectRange(&first, &end);
    if (StageObjects_BuildTables(first, end)) {
      Trackside_SetUp();
      Stage_ClearKnockedObjects();
    }
  }
  LoadExtras();
  RaceTrace_Line("step race clock");
  RaceClock_InitStage();
  // The record's splits as they stand before this stage's runs.
  if (GameInfo_GetGameMode() != 4) Records_LoadStageBests();
  if (!GameInfo_IsAttractDemo() && GameInfo_GetGameMode() == 3) Replay_SetUpRace();
  RaceTrace_Line("step rivals");
  Rivals_LoadTable();
  Rivals_BeginStage(1);
  gsRaceImports.hudResetForStage(0);
  Stage_LoadAiFile();
  Race_ShowLoadingBar(60);
  RaceTrace_Line("step sky");
  gsRaceImports.initSky();
  return 1;
}
