// The front end's loading steps and its per-frame step in their least form: the
// archives, the texts and the fonts are read (a missing file ends the boot), the
// display mode is set, and a two-line menu starts a stage (once races can run) or quits.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/cleanup.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/progression.h"
#include "frontend/frontend.h"
#include "frontend/imports.h"
#include "fx/fx.h"
#include "gfx/device/device.h"
#include "host/host.h"
#include "input/input.h"
#include "race/race.h"
#include "render/render.h"
#include "ui/ui.h"

namespace {

constexpr int kTextArchives = 5;
constexpr int kMaxLegalPages = 4;
constexpr int kFrontEndTexts = 533;

struct FrontEndResources {
  int cleanupMark = 0;
  Archive common{};
  Archive localRes{};
  Archive text[kTextArchives]{};
  int legalPages = 3;
  TextureSurface* logo = nullptr;
  TextureSurface* movieLogo = nullptr;
  TextureSurface* legal[kMaxLegalPages] = {};
  int buildShowLanguage = -1;
  int buildProgramStart = -1;
  uint8_t knockoutSetupIndex = 0;
  uint8_t networkSelection = 0;
  uint8_t editingProfile = 0;
};
FrontEndResources gsFrontEnd;

SceneNode* gpSceneRoot = nullptr;
SceneNode* gpSceneCamera = nullptr;

// The least form's menu: "start a stage" and "quit", the cursor on the first.
constexpr int kStartItem = 0, kQuitItem = 1;
int gnLeastMenuCursor = kStartItem;
// A game mode whose new game goes straight to the race: a single stage, timed against the rivals.
constexpr int kStartGameMode = 2;

// Left alone this long on the menu, the front end plays the demo run of the first stage.
constexpr uint32_t kDemoIdleMs = 60000;

uint32_t DemoIdleMs() {
  static uint32_t ms = 0;
  if (ms == 0) {
    const char* v = std::getenv("SKARVOLD_DEMO_IDLE_MS");
    const long parsed = v ? std::strtol(v, nullptr, 10) : 0;
    ms = parsed > 0 ? static_cast<uint32_t>(parsed) : kDemoIdleMs;
  }
  return ms;
}

void StartDemo() {
  GameInfo_SaveBeforeDemo();
  GameInfo_SetAttractDemo(1);
  GameInfo_SetGameMode(kStartGameMode);
  Session_SetRally(0);
  Session_SetStage(0);
  gsFrontEndImports.endFrontEnd(0, 0, 1);
}

// Test aid: SKARVOLD_ARCADE_RACE=N (1-5) makes "start a stage" an arcade race of three
// laps on the first course against N computer cars, since no arcade set-up screen leads
// there yet. Anything else, or nothing, leaves the stage.
int ArcadeOpponentsAsked() {
  const char* v = std::getenv("SKARVOLD_ARCADE_RACE");
  if (!v || v[0] < '1' || v[0] > '5' || v[1] != '\0') return 0;
  return v[0] - '0';
}

// Test aid: SKARVOLD_KNOCKOUT=N (2, 4, 8 or 16) makes "start a stage" a knockout of N
// entrants, one human ("YOU") and N - 1 computer drivers of the easiest difficulty, on the
// first course, since the knockout set-up menus do not exist yet. Anything else, or
// nothing, leaves the stage.
int KnockoutSizeAsked() {
  const char* v = std::getenv("SKARVOLD_KNOCKOUT");
  if (!v) return 0;
  const std::string_view s(v);
  if (s == "2") return 1;
  if (s == "4") return 2;
  if (s == "8") return 3;
  if (s == "16") return 4;
  return 0;
}

// Test aid: SKARVOLD_TIME_TRIAL=1 makes "start a stage" a time trial of the first stage
// with the ghost on, since no time-trial set-up screen leads there yet.
bool TimeTrialAsked() {
  const char* v = std::getenv("SKARVOLD_TIME_TRIAL");
  return v && v[0] == '1' && v[1] == '\0';
}

// The entrants as the knockout road leaves them: automatic gearbox, default camera,
// the option bits of a reset; entrant 0 is the only named (human) one.
void ResetKnockoutEntrants() {
  for (int i = 0; i < kKnockoutEntrantCount; ++i) {
    KnockoutEntrant* e = FrontEnd_GetKnockoutEntrant(i);
    *e = KnockoutEntrant{};
    e->flags = 1;
    e->cameraView = GameInfo_GetDefaultCameraView();
    e->optionBits = 0x3c;
  }
  for (int i = 0; i < kKnockoutEntrantCount; ++i) PlayerSlot_ResetCamera(i);
  std::memcpy(FrontEnd_GetKnockoutEntrant(0)->name, "YOU", 4);
  FrontEnd_GetKnockoutEntrant(0)->flags |= kEntrantChanged;
}

void StartKnockout(int sizeCode) {
  constexpr int kKnockout = 4;
  constexpr int kFirstCourse = 1;  // the first rally with a super-special stage
  GameInfo_SetGameMode(kKnockout);
  ResetKnockoutEntrants();
  GameInfo_SetTakeTurns(0);
  GameInfo_SetPlayerCount(1);
  PlayerSlot_SetCpuDriver(0, 255);
  // Computer drivers of the easiest difficulty.
  GameInfo_SetKnockoutCpuLevel(1);
  Bracket_SetSizeCode(sizeCode);
  Bracket_SetOption6(1);
  Bracket_SetCourse(kFirstCourse);
  // The same draw every run, so that a test can compare the bracket screen.
  Util_SetRandomSeed(5);
  Bracket_Draw();
  Session_SetKnockoutCourse();
  Log_Print("front end: knockout of %d entrants", 1 << sizeCode);
  gsFrontEndImports.endFrontEnd(1, 0, 0);
}

// Without a saved profile the driver gets a new player's profile for this run: the HUD a
// new player starts with and a name for the boards. It is temporary, so nothing is
// written for it.
void UseStandInProfile() {
  PlayerSlot_AssignProfile(0, -1);
  Profile_ResetForSlot(0);
  PlayerProfile* p = PlayerSlot_GetProfile(0);
  if (!p) return;
  std::memcpy(p->name, "YOU", 4);
  p->idWord |= kProfileTemporaryBit;
}

void StartStage() {
  if (const int size = KnockoutSizeAsked(); size > 0) return StartKnockout(size);
  // There is no profile menu yet: the first saved profile, when there is one, drives, so
  // the stage's time is kept in it.
  Profile_ScanFiles();
  if (Profile_GetListCount() > 0) Profile_LoadIntoSlot(0, 0);
  else if (!PlayerSlot_GetProfile(0)) UseStandInProfile();
  const int opponents = ArcadeOpponentsAsked();
  if (opponents > 0) {
    constexpr int kArcadeRace = 6;
    GameInfo_SetGameMode(kArcadeRace);
    Session_SetChallengeGroup(0);
    Session_SetChallengeNumber(0);
    Session_SetLocalRacerCount(1);
    Session_SetOpponentCount(opponents);
    Session_SetLapCount(3);
    Log_Print("front end: arcade race against %d computer cars", opponents);
    gsFrontEndImports.endFrontEnd(1, 0, 0);
    return;
  }
  if (TimeTrialAsked()) {
    constexpr int kTimeTrial = 3;
    GameInfo_SetGameMode(kTimeTrial);
    GameInfo_SetGhostEnabled(1);
    Log_Print("front end: time trial with the ghost");
  } else {
    GameInfo_SetGameMode(kStartGameMode);
  }
  Session_SetRally(0);
  Session_SetStage(0);
  gsFrontEndImports.endFrontEnd(1, 0, 0);
}

Menu gsMainMenu{};
const Menu* gpShownMenu = nullptr;
Menu* gpPendingMenu = nullptr;

void FreeArchive(Archive* a) {
  Util_Free(a->data);
  *a = Archive{};
}

// A missing file is reported here by name; the caller ends the boot.
bool OpenRequired(Archive* archive, const char* path) {
  if (!GameFile_Exists(path)) {
    Log_Print("game data: a front-end file is missing: %s", path);
    return false;
  }
  FreeArchive(archive);
  return Archive_Load(archive, path);
}

struct TextArchiveName {
  const char* file;
  int slot;
};

// Load order and archive slot by region.
int TextArchivesOfRegion(int region, const TextArchiveName** out) {
  static const TextArchiveName kEurope[] = {
      {"EnglishText", 0}, {"FrenchText", 1}, {"GermanText", 4}, {"SpanishText", 2}, {"ItalianText", 3}};
  static const TextArchiveName kUsa[] = {{"EngUSAText", 0}, {"FrenchText", 1}, {"SpanishText", 2}};
  static const TextArchiveName kJapan[] = {{"EnglishText", 0}};
  static const TextArchiveName kPoland[] = {{"PolishText", 0}};
  switch (region) {
    case 1: *out = kUsa; return 3;
    case 2: *out = kJapan; return 1;
    case 3: *out = kPoland; return 1;
    default: *out = kEurope; return 5;
  }
}

bool OpenResolutionArchives() {
  const bool large = FrontEnd_Uses1024Art();
  const char* compressed = FrontEnd_HasCompressedTextures() ? "C" : "";
  char path[300];
  std::snprintf(path, sizeof path, "%s\\Res%s%s.bfl", Config_GetFrontEndDir(), large ? "1024" : "640", compressed);
  if (!OpenRequired(Archive_GetFrontEndRes(), path)) return false;
  const char letter = GameInfo_GetRegion() == 3 ? 'P' : 'E';
  std::snprintf(path, sizeof path, "%s%sFERes%s%c%s.bfl", Config_GetCountryDir(), GameInfo_GetRegionFolder(),
                large ? "1024" : "640", letter, compressed);
  return OpenRequired(&gsFrontEnd.localRes, path);
}

bool OpenArchives() {
  char path[300];
  std::snprintf(path, sizeof path, "%s\\Common.bfl", Config_GetFrontEndDir());
  if (!OpenRequired(&gsFrontEnd.common, path) || !OpenResolutionArchives()) return false;
  const TextArchiveName* names = nullptr;
  const int count = TextArchivesOfRegion(GameInfo_GetRegion(), &names);
  for (int i = 0; i < count; ++i) {
    std::snprintf(path, sizeof path, "%s%s%s.bfl", Config_GetCountryDir(), GameInfo_GetRegionFolder(), names[i].file);
    if (!OpenRequired(&gsFrontEnd.text[names[i].slot], path)) return false;
  }
  Cleanup_Push(FrontEnd_CloseArchives);
  return true;
}

int ReleaseScene() {
  if (gpSceneRoot) Scene_DeleteNode(gpSceneRoot);
  gpSceneRoot = gpSceneCamera = nullptr;
  return 1;
}

// An empty backdrop: the boot screens clear to their colour and draw this view.
void CreateScene() {
  gpSceneRoot = Scene_CreateRoot();
  const FxVector position{0, 0, -20 * 0x10000};
  const int16_t angles[3] = {0, 0, 0};
  gpSceneCamera = Scene_CreateCamera(&position, angles, nullptr, gpSceneRoot);
  for (SceneNode* n = gpSceneRoot; n; n = n->nextSibling) n->flags |= 0x10;
  Device_SetProjection(153157, 275054, 0xFA0000, 0x10000);
  Cleanup_Push(ReleaseScene);
  Render_SetDefaultCullMode(3);
}

// The game logo and movie logo from the resolution archive, the legal pages from the
// localised one; a picture that is not there stays null and is not drawn.
void LoadBootTextures() {
  const char* cd = Config_GetCdPath() ? Config_GetCdPath() : ".";
  char path[300];
  std::snprintf(path, sizeof path, "%s\\FrontEnd\\Textures\\zeph.tga", cd);
  gsFrontEnd.logo = Texture_Load(Archive_GetFrontEndRes(), path, nullptr, nullptr, 0, 0);
  for (TextureSurface*& page : gsFrontEnd.legal) page = nullptr;
  for (int i = 0; i < gsFrontEnd.legalPages; ++i) {
    std::snprintf(path, sizeof path, "%s\\FrontEnd\\Textures\\Copyright%d.tga", cd, i + 1);
    gsFrontEnd.legal[i] = Texture_Load(&gsFrontEnd.localRes, path, nullptr, nullptr, 0, 0);
  }
  std::snprintf(path, sizeof path, "%s\\FrontEnd\\bink.tga", cd);
  gsFrontEnd.movieLogo = Texture_Load(Archive_GetFrontEndRes(), path, nullptr, nullptr, 0, 0);
}

}  // namespace

int FrontEnd_TextureWidthFits(uint32_t width) {
  int32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  Device_GetTextureSizeLimits(&minWidth, &minHeight, &maxWidth, &maxHeight);
  return static_cast<uint32_t>(minWidth) <= width && static_cast<uint32_t>(maxWidth) >= width ? 1 : 0;
}
int FrontEnd_TextureHeightFits(uint32_t height) {
  int32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  Device_GetTextureSizeLimits(&minWidth, &minHeight, &maxWidth, &maxHeight);
  return static_cast<uint32_t>(minHeight) <= height && static_cast<uint32_t>(maxHeight) >= height ? 1 : 0;
}
int FrontEnd_HasCompressedTextures() { return gsDeviceResources.formatDxt1 ? 1 : 0; }
int FrontEnd_Uses1024Art() {
  return GameInfo_GetScreenWidth() >= 1024 && FrontEnd_TextureWidthFits(1024) && FrontEnd_TextureHeightFits(1024);
}

int FrontEnd_LoadResources(int resetDisplay) {
  if (resetDisplay) {
    Device_ChangeMode(GameInfo_GetScreenWidth(), GameInfo_GetScreenHeight(), GameInfo_GetScreenDepth(),
                      GameInfo_GetDisplayDevice(), GameInfo_GetDisplayDriver());
    Math_BuildTables();
    Draw2D_InitSprites();
    Render_InitLines3D();
    Draw2D_InitTriangles();
  }
  Fx_ClearLightGlows();
  gsFrontEnd.cleanupMark = Cleanup_GetDepth();
  if (!OpenArchives()) return 0;
  gsFrontEnd.legalPages = FrontEnd_Uses1024Art() ? 4 : 3;
  CreateScene();
  Render_InitSpriteBatch();
  LoadBootTextures();
  return 1;
}

int FrontEnd_GetCleanupMark() { return gsFrontEnd.cleanupMark; }

int FrontEnd_CloseArchives() {
  FreeArchive(&gsFrontEnd.common);
  FreeArchive(Archive_GetFrontEndRes());
  FreeArchive(&gsFrontEnd.localRes);
  for (Archive& a : gsFrontEnd.text) FreeArchive(&a);
  return 1;
}

Archive* FrontEnd_GetCommonArchive() { return &gsFrontEnd.common; }
Archive* FrontEnd_GetLocalResArchive() { return &gsFrontEnd.localRes; }
Archive* FrontEnd_GetTextArchive(int language) {
  return language >= 0 && language < kTextArchives ? &gsFrontEnd.text[language] : nullptr;
}

void FrontEnd_LoadSharedTextures() {}

void FrontEnd_BuildMenus(int showLanguage, int programStart) {
  gsFrontEnd.buildShowLanguage = showLanguage;
  gsFrontEnd.buildProgramStart = programStart;
  gpShownMenu = nullptr;
  gpPendingMenu = &gsMainMenu;
  gnLeastMenuCursor = kStartItem;
}

void FrontEnd_GetLastBuildArguments(int* showLanguage, int* programStart) {
  if (showLanguage) *showLanguage = gsFrontEnd.buildShowLanguage;
  if (programStart) *programStart = gsFrontEnd.buildProgramStart;
}

void FrontEnd_Update() {
  ControllerSlot* slot = Input_GetSlot(0);
  gpShownMenu = gpPendingMenu;
  Input_PollAll();
  Input_PostPoll();
  Input_MergeRowIntoSlot(0, slot);
  if (!slot) return;
  const uint32_t pressed = slot->newPress;
  if (pressed || Input_AnyButtonHeld()) {
    GameInfo_MarkIdleTime();
  } else if (Race_IsPlayable() && static_cast<uint32_t>(Host_GetTicks()) - GameInfo_GetIdleMark() > DemoIdleMs()) {
    StartDemo();
    return;
  }
  if (pressed & kButtonBack) {
    gsFrontEndImports.endFrontEnd(0, 0, 0);
    return;
  }
  // An item that cannot be chosen is passed over, as menus pass over dimmed actions.
  if (!Race_IsPlayable()) {
    gnLeastMenuCursor = kQuitItem;
  } else if (pressed & (kMenuButtonUp | kMenuButtonDown)) {
    gnLeastMenuCursor = gnLeastMenuCursor == kStartItem ? kQuitItem : kStartItem;
  }
  if (!(pressed & kButtonConfirm)) return;
  if (gnLeastMenuCursor == kQuitItem) {
    gsFrontEndImports.endFrontEnd(0, 0, 0);
  } else {
    StartStage();
  }
}

int FrontEnd_GetLeastMenuCursor() { return gnLeastMenuCursor; }

void FrontEnd_Display() {
  constexpr uint32_t kChosen = 0xFFFFFFFFu, kOther = 0x909090FFu, kUnavailable = 0x505050FFu;
  const uint32_t start = !Race_IsPlayable() ? kUnavailable : gnLeastMenuCursor == kStartItem ? kChosen : kOther;
  const uint32_t quit = gnLeastMenuCursor == kQuitItem ? kChosen : kOther;
  Font_DrawText(1, "Start a stage", 320, 220, start, 2);
  Font_DrawText(1, "Quit", 320, 250, quit, 2);
}
const Menu* FrontEnd_GetCurrentMenu() { return gpShownMenu; }

void FrontEnd_LoadCredits(int) {}

// One file per language of the region, language i in text archive i; the entries are
// cut in place, so the table lives as long as the archives.
int FrontEnd_LoadTexts() {
  static const char* const kEurope[] = {"fenglish", "ffrench", "fspanish", "fitalian", "fgerman"};
  static const char* const kUsa[] = {"fengusa", "ffrench", "fspanish"};
  static const char* const kJapan[] = {"fenglish"};
  static const char* const kPoland[] = {"fpolish"};
  const char* const* names = kEurope;
  int count = 5;
  switch (GameInfo_GetRegion()) {
    case 1: names = kUsa, count = 3; break;
    case 2: names = kJapan, count = 1; break;
    case 3: names = kPoland, count = 1; break;
    default: break;
  }
  uint8_t* buffers[kTextArchives] = {};
  uint32_t sizes[kTextArchives] = {};
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%s.txt", names[i]);
    uint8_t found = 0;
    buffers[i] = Archive_Find(&gsFrontEnd.text[i], name, &found, &sizes[i], 0);
    if (!found && i == 0) {
      Log_Print("game data: the front end's text \"%s\" is missing", name);
      return 0;
    }
  }
  if (!Text_BuildTable(count, kFrontEndTexts, buffers, sizes)) return 0;
  Cleanup_Push(Text_FreeTable);
  return 1;
}

// Slots 0-3 from the resolution archive; a font that is missing stays unloaded.
int FrontEnd_LoadFonts() {
  static const char* const kFonts[4] = {"general\\hel_12pt", "general\\hel_15pt", "general\\hel_36pt",
                                        "general\\dot"};
  if (Font_CreateTable(4) == -1) return 0;
  for (int i = 0; i < 4; ++i) Font_Load(kFonts[i], Archive_GetFrontEndRes(), i);
  return 1;
}
int FrontEnd_LoadMenuSounds() { return 0; }
void FrontEnd_InitMenuSounds() {}
void FrontEnd_LoadDotTextures() {}
void FrontEnd_ResetTextPanels() {}
void FrontEnd_LoadDmdFiles() {}
void FrontEnd_ClearKnockoutSetupIndex() { gsFrontEnd.knockoutSetupIndex = 0; }
void FrontEnd_ClearNetworkSelection() { gsFrontEnd.networkSelection = 0; }
int FrontEnd_IsEditingProfile() { return gsFrontEnd.editingProfile; }

SceneNode* FrontEnd_GetSceneRoot() { return gpSceneRoot; }
SceneNode* FrontEnd_GetSceneCamera() { return gpSceneCamera; }
TextureSurface* FrontEnd_GetLogoTexture() { return gsFrontEnd.logo; }
TextureSurface* FrontEnd_GetLegalTexture(int index) {
  return index >= 0 && index < gsFrontEnd.legalPages ? gsFrontEnd.legal[index] : nullptr;
}
int FrontEnd_GetLegalPageCount() { return gsFrontEnd.legalPages; }
TextureSurface* FrontEnd_GetMovieLogoTexture() { return gsFrontEnd.movieLogo; }

void NetGame_PublishPlayerData() {}
