// The front end's loading steps (the display mode, archives, pictures, fonts, texts,
// credits and menu sounds; a missing archive or text ends the boot), the menus' build
// and placing of cursors, and the per-frame step that drives the shown menu.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "audio/audio.h"
#include "core/cleanup.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/progression.h"
#include "frontend/frontend.h"
#include "frontend/frontend_internal.h"
#include "frontend/player_setup.h"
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

// Test aids, read when the start menu ends the front end: each turns the game the menus
// set up into another, so that a whole-program test walks one road and races what it
// needs to see. Without them the menus' game stands.
//
// SKARVOLD_ARCADE_RACE=N (1-5): an arcade race of three laps on the first course against
// N computer cars.
int ArcadeOpponentsAsked() {
  const char* v = std::getenv("SKARVOLD_ARCADE_RACE");
  if (!v || v[0] < '1' || v[0] > '5' || v[1] != '\0') return 0;
  return v[0] - '0';
}

// SKARVOLD_KNOCKOUT=N (2, 4, 8 or 16): a knockout of N entrants, one human ("YOU") and
// N - 1 computer drivers of the easiest difficulty, on the first course, with the same
// draw every run.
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

// SKARVOLD_TIME_TRIAL=1: a time trial of the chosen stage with the ghost on.
bool TimeTrialAsked() {
  const char* v = std::getenv("SKARVOLD_TIME_TRIAL");
  return v && v[0] == '1' && v[1] == '\0';
}

// SKARVOLD_CHAMPIONSHIP=1, 2 or 3: a championship at the chosen stage, at the easiest,
// middle or hardest difficulty; -1 when not asked.
int ChampionshipDifficultyAsked() {
  const char* v = std::getenv("SKARVOLD_CHAMPIONSHIP");
  return v && v[0] >= '1' && v[0] <= '3' && v[1] == '\0' ? v[0] - '1' : -1;
}

// SKARVOLD_FIRST_PROFILE=1: the first stored profile drives in slot 0 whatever the set-up
// chose, else a temporary "YOU", so runs that only pass through the set-up keep one driver.
bool FirstProfileAsked() {
  const char* v = std::getenv("SKARVOLD_FIRST_PROFILE");
  return v && v[0] == '1' && v[1] == '\0';
}

void UseFirstProfile() {
  Profile_ScanFiles();
  if (Profile_GetListCount() > 0 && Profile_LoadIntoSlot(0, 0)) return;
  PlayerSlot_AssignProfile(0, -1);
  Profile_ResetForSlot(0);
  PlayerProfile* p = PlayerSlot_GetProfile(0);
  if (!p) return;
  std::memcpy(p->name, "YOU", 4);
  p->idWord |= kProfileTemporaryBit;
}

// The entrants as the knockout road leaves them: automatic gearbox, default camera,
// the option bits of a reset; entrant 0 is the only named (human) one.
void ResetKnockoutEntrants() {
  KnockoutEntrants_Reset();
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
}

}  // namespace

void FrontEnd_ApplyTestAids() {
  if (const int size = KnockoutSizeAsked(); size > 0) return StartKnockout(size);
  if (FirstProfileAsked()) UseFirstProfile();
  if (const int opponents = ArcadeOpponentsAsked(); opponents > 0) {
    constexpr int kArcadeRace = 6;
    GameInfo_SetGameMode(kArcadeRace);
    Session_SetChallengeGroup(0);
    Session_SetChallengeNumber(0);
    Session_SetLocalRacerCount(1);
    Session_SetOpponentCount(opponents);
    Session_SetLapCount(3);
    Log_Print("front end: arcade race against %d computer cars", opponents);
    return;
  }
  if (const int difficulty = ChampionshipDifficultyAsked(); difficulty >= 0) {
    constexpr int kChampionship = 0;
    GameInfo_SetGameMode(kChampionship);
    GameInfo_SetDifficulty(difficulty);
    if (difficulty == 0) Log_Print("front end: championship");
    else Log_Print("front end: championship at difficulty %d", difficulty);
  } else if (TimeTrialAsked()) {
    constexpr int kTimeTrial = 3;
    GameInfo_SetGameMode(kTimeTrial);
    GameInfo_SetGhostEnabled(1);
    Log_Print("front end: time trial with the ghost");
  } else {
    return;
  }
  Session_SetStage(Session_GetStage());  // the mode flags follow the new mode
}

namespace {

Menu* gpShownMenu = nullptr;
Menu* gpPendingMenu = nullptr;
uint32_t gnFrameTime = 0;
uint32_t gnIdleTime = 0;

// Credits: the file's buffer, cut in place into pairs of quoted texts.
struct Credits {
  char* buffer = nullptr;
  CreditEntry* entries = nullptr;
  int32_t* rows = nullptr;
  int count = 0;
};
Credits gsCredits;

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

}  // namespace

int FrontEnd_OpenResolutionArchives() {
  const bool large = FrontEnd_Uses1024Art();
  const char* compressed = FrontEnd_HasCompressedTextures() ? "C" : "";
  char path[300];
  std::snprintf(path, sizeof path, "%s\\Res%s%s.bfl", Config_GetFrontEndDir(), large ? "1024" : "640", compressed);
  if (!OpenRequired(Archive_GetFrontEndRes(), path)) return false;
  const char letter = GameInfo_GetRegion() == 3 ? 'P' : 'E';
  std::snprintf(path, sizeof path, "%s%sFERes%s%c%s.bfl", Config_GetCountryDir(), GameInfo_GetRegionFolder(),
                large ? "1024" : "640", letter, compressed);
  return OpenRequired(&gsFrontEnd.localRes, path) ? 1 : 0;
}

int FrontEnd_OpenArchives() {
  char path[300];
  std::snprintf(path, sizeof path, "%s\\Common.bfl", Config_GetFrontEndDir());
  if (!OpenRequired(&gsFrontEnd.common, path) || !FrontEnd_OpenResolutionArchives()) return 0;
  const TextArchiveName* names = nullptr;
  const int count = TextArchivesOfRegion(GameInfo_GetRegion(), &names);
  for (int i = 0; i < count; ++i) {
    std::snprintf(path, sizeof path, "%s%s%s.bfl", Config_GetCountryDir(), GameInfo_GetRegionFolder(), names[i].file);
    if (!OpenRequired(&gsFrontEnd.text[names[i].slot], path)) return 0;
  }
  Cleanup_Push(FrontEnd_CloseArchives);
  return 1;
}

int FrontEnd_ReleaseScene() {
  if (gpSceneRoot) Scene_DeleteNode(gpSceneRoot);
  gpSceneRoot = gpSceneCamera = nullptr;
  return 1;
}

// An empty backdrop: the boot screens clear to their colour and draw this view.
void FrontEnd_CreateScene() {
  gpSceneRoot = Scene_CreateRoot();
  const FxVector position{0, 0, -20 * 0x10000};
  const int16_t angles[3] = {0, 0, 0};
  gpSceneCamera = Scene_CreateCamera(&position, angles, nullptr, gpSceneRoot);
  for (SceneNode* n = gpSceneRoot; n; n = n->nextSibling) n->flags |= 0x10;
  Device_SetProjection(153157, 275054, 0xFA0000, 0x10000);
  Cleanup_Push(FrontEnd_ReleaseScene);
  Render_SetDefaultCullMode(3);
}

namespace {

// The game logo and movie logo from the resolution archive, the legal pages from the
// localised one; a picture that is not there stays null and is not drawn.
void LoadBootTextures() {
  const char* cd = Config_GetCdPath() ? Config_GetCdPath() : ".";
  char path[300];
  std::snprintf(path, sizeof path, "%s\\FrontEnd\\Textures\\zeph.tga", cd);
  gsFrontEnd.logo = FrontEnd_LoadArchivePicture(Archive_GetFrontEndRes(), path);
  for (TextureSurface*& page : gsFrontEnd.legal) page = nullptr;
  for (int i = 0; i < gsFrontEnd.legalPages; ++i) {
    std::snprintf(path, sizeof path, "%s\\FrontEnd\\Textures\\Copyright%d.tga", cd, i + 1);
    gsFrontEnd.legal[i] = FrontEnd_LoadArchivePicture(FrontEnd_GetLocalResArchive(), path);
  }
  std::snprintf(path, sizeof path, "%s\\FrontEnd\\bink.tga", cd);
  gsFrontEnd.movieLogo = FrontEnd_LoadArchivePicture(Archive_GetFrontEndRes(), path);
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
  if (!FrontEnd_OpenArchives()) return 0;
  gsFrontEnd.legalPages = FrontEnd_Uses1024Art() ? 4 : 3;
  FrontEnd_CreateScene();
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


void FrontEnd_BuildMenus(int showLanguage, int programStart) {
  gsFrontEnd.buildShowLanguage = showLanguage;
  gsFrontEnd.buildProgramStart = programStart;
  if (GameInfo_IsNetworkGame()) {
    // Back from a network race: the records stand as they were left. The host's lobby
    // leads back to its mode's set-up, a joiner's to the session list.
    Menu* lobby = FrontEnd_GetNetLobbyMenu();
    if (!gsFrontEndImports.netIsHost()) {
      lobby->parent = FrontEnd_GetNetSessionsMenu();
    } else if (const int mode = GameInfo_GetGameMode(); mode >= 8 && mode <= 12) {
      char name[32];
      std::snprintf(name, sizeof name, "NetMode%dSetupMenu", mode);
      if (Menu* setup = FrontEnd_FindMenu(name)) lobby->parent = setup;
    }
    gpShownMenu = nullptr;
    if (gsFrontEndImports.networkResultsFirst()) {
      gpPendingMenu = FrontEnd_GetNetResultsMenu();
    } else {
      gpPendingMenu = FrontEnd_GetNetLobbyMenu();
      if (MenuItem* item = Menu_FindItem(gpPendingMenu, 3)) item->optionIndex = 1;
    }
    Input_ClearCharQueue();
    Text_SelectLanguage(GameInfo_GetLanguage());
    return;
  }
  gpShownMenu = nullptr;
  gpPendingMenu = FrontEnd_GetFirstMenu(showLanguage);
  Menu_ResetNavigator();
  Menu_EnableSounds(0);
  Input_SetMenuSounds(-1, -1, -1, -1, -1);
  FrontEnd_BuildMenuTree(showLanguage);
  Menu* mainMenu = FrontEnd_GetMainMenu();
  Menu* rallyModes = FrontEnd_GetRallyModeMenu();
  Menu* arcadeModes = FrontEnd_GetArcadeModeMenu();
  const int mode = GameInfo_GetGameMode();
  int main = -1, rally = -1, arcade = -1;
  if (programStart) main = 1, rally = 2, arcade = 1;
  else if (mode >= 0 && mode <= 4) main = 1, rally = mode, arcade = 1;
  else if (mode >= 5 && mode <= 7) main = 2, rally = 2, arcade = mode - 5;
  else if (mode >= 8 && mode <= 12) main = 3;
  if (main >= 0) {
    Menu_SetCursor(mainMenu, main);
    FrontEnd_SetMainHighlight(main, main);
  }
  if (rally >= 0) Menu_SetCursor(rallyModes, rally);
  if (arcade >= 0) Menu_SetCursor(arcadeModes, arcade);
  Text_CacheFixedStrings();
}

void FrontEnd_GetLastBuildArguments(int* showLanguage, int* programStart) {
  if (showLanguage) *showLanguage = gsFrontEnd.buildShowLanguage;
  if (programStart) *programStart = gsFrontEnd.buildProgramStart;
}

void FrontEnd_Update() {
  const int player = gsFrontEndImports.menuPlayer();
  ControllerSlot* slot = Input_GetSlot(player);
  gnFrameTime = static_cast<uint32_t>(Host_GetTicks());
  gnIdleTime = gnFrameTime - GameInfo_GetIdleMark();
  if (gpShownMenu != gpPendingMenu && gpPendingMenu)
    Log_Print("front end: menu %s", FrontEnd_GetMenuName(gpPendingMenu));
  gpShownMenu = gpPendingMenu;
  Input_PollAll();
  Input_PostPoll();
  Sound_UpdateMusic();
  const Menu* shown = gpShownMenu;
  if (shown != FrontEnd_GetControllerBindingsMenu() && shown != FrontEnd_FindMenu("BindingCaptureMenu"))
    Input_MergeRowIntoSlot(player, slot);
  constexpr uint32_t kNavigation = kMenuLeft | kMenuRight | kMenuUp | kMenuDown | kMenuConfirm | kMenuBackButton;
  uint32_t mask = slot ? slot->newPress & kNavigation : 0;
  // The first controller can always back out of the second player's set-up.
  if (player == 1) {
    if (const ControllerSlot* first = Input_GetSlot(Input_GetRowDevice(0))) mask |= first->newPress & kMenuBackButton;
  }
  if (Menu* next = Menu_Navigate(gpShownMenu, mask)) gpPendingMenu = next;
}

void FrontEnd_Display() { Menu_CallDisplay(gpShownMenu); }
const Menu* FrontEnd_GetCurrentMenu() { return gpShownMenu; }
uint32_t FrontEnd_GetFrameTime() { return gnFrameTime; }
uint32_t FrontEnd_GetIdleTime() { return gnIdleTime; }
int FrontEnd_IsRallyMovieShown() { return gsFrontEndImports.rallyMovieShown(); }

// "credits_<language>.txt" beside the region's archives; a missing file gives no entries.
void FrontEnd_LoadCredits(int pushCleanup) {
  static const char* const kEurope[] = {"credits_english", "credits_french", "credits_spanish", "credits_italian",
                                        "credits_german"};
  static const char* const kUsa[] = {"credits_usa", "credits_frenchusa", "credits_spanishusa"};
  const int language = GameInfo_GetLanguage() & 7;
  const char* name = nullptr;
  switch (GameInfo_GetRegion()) {
    case 0: name = language < 5 ? kEurope[language] : nullptr; break;
    case 1: name = language < 3 ? kUsa[language] : nullptr; break;
    case 2: name = "credits_japanese"; break;
    case 3: name = "credits_polish"; break;
    default: break;
  }
  FrontEnd_FreeCredits();  // a second load replaces the first
  if (name) {
    char path[300];
    std::snprintf(path, sizeof path, "%s%s%s.txt", Config_GetCountryDir(), GameInfo_GetRegionFolder(), name);
    gsCredits.buffer = static_cast<char*>(GameFile_LoadWhole(path, 1));
  }
  if (gsCredits.buffer) {
    const uint32_t size = GameFile_GetLastLoadSize();
    uint32_t quotes = 0;
    for (uint32_t i = 0; i < size; ++i) quotes += gsCredits.buffer[i] == '"' ? 1 : 0;
    const int count = static_cast<int>(quotes / 4);
    if (count > 0) {
      gsCredits.entries = static_cast<CreditEntry*>(Util_Alloc(sizeof(CreditEntry) * static_cast<uint64_t>(count)));
      gsCredits.rows = static_cast<int32_t*>(Util_Alloc(sizeof(int32_t) * static_cast<uint64_t>(count)));
    }
    if (gsCredits.entries && gsCredits.rows) {
      gsCredits.count = count;
      std::memset(gsCredits.rows, 0, sizeof(int32_t) * static_cast<size_t>(count));
      char* at = gsCredits.buffer;
      char* const end = gsCredits.buffer + size;
      // The next quoted text from at on, cut in place; the quotes counted above are there.
      auto nextQuoted = [&]() -> const char* {
        char* open = static_cast<char*>(std::memchr(at, '"', static_cast<size_t>(end - at)));
        char* close = static_cast<char*>(std::memchr(open + 1, '"', static_cast<size_t>(end - open - 1)));
        *close = '\0';
        at = close + 1;
        return open + 1;
      };
      for (int i = 0; i < count; ++i) {
        gsCredits.entries[i].left = nextQuoted();
        gsCredits.entries[i].right = nextQuoted();
      }
    }
  }
  if (pushCleanup) Cleanup_Push(FrontEnd_FreeCredits);
}

int FrontEnd_FreeCredits() {
  Util_Free(gsCredits.buffer);
  Util_Free(gsCredits.entries);
  Util_Free(gsCredits.rows);
  gsCredits = Credits{};
  return 1;
}
const CreditEntry* FrontEnd_GetCreditEntries() { return gsCredits.entries; }
int FrontEnd_GetCreditCount() { return gsCredits.count; }
int32_t* FrontEnd_GetCreditRows() { return gsCredits.rows; }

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
    buffers[i] = Archive_Find(FrontEnd_GetTextArchive(i), name, &found, &sizes[i], 0);
    if (!found && i == 0) {
      Log_Print("game data: the front end's text \"%s\" is missing", name);
      return 0;
    }
  }
  if (!Text_BuildTable(count, kFrontEndTexts, buffers, sizes)) return 0;
  Cleanup_Push(FrontEnd_FreeTexts);
  return 1;
}

// The language buffers are archive entries: only the table is ours to free.
int FrontEnd_FreeTexts() { return Text_FreeTable(); }

// Slots 0-3 from the resolution archive; a font that is missing stays unloaded.
int FrontEnd_LoadFonts() {
  static const char* const kFonts[4] = {"general\\hel_12pt", "general\\hel_15pt", "general\\hel_36pt",
                                        "general\\dot"};
  if (Font_CreateTable(4) == -1) return 0;
  for (int i = 0; i < 4; ++i) Font_Load(kFonts[i], Archive_GetFrontEndRes(), i);
  return 1;
}
// The five cues are the first samples after the sound layer starts: ids 0 to 4.
int FrontEnd_LoadMenuSounds() {
  const char* cd = Config_GetCdPath() ? Config_GetCdPath() : ".";
  int loaded = 0;
  for (const char* name : {"move", "select", "back", "error", "toggle"}) {
    char path[300];
    std::snprintf(path, sizeof path, "%s\\Sounds\\menu\\%s.wav", cd, name);
    loaded += Sound_LoadSample(path, 0, &gsFrontEnd.common) ? 1 : 0;
  }
  return loaded == 5;
}
void FrontEnd_SetUpMenuSounds() { Sound_SetupMenuCues(0); }
void FrontEnd_ResetTextPanels() {}
void FrontEnd_ClearKnockoutSetupIndex() { gsFrontEnd.knockoutSetupIndex = 0; }
void FrontEnd_ClearNetworkSelection() { gsFrontEnd.networkSelection = 0; }
int FrontEnd_IsEditingProfile() { return gsFrontEnd.editingProfile; }
void FrontEnd_SetEditingProfile(int on) { gsFrontEnd.editingProfile = static_cast<uint8_t>(on != 0); }

SceneNode* FrontEnd_GetSceneRoot() { return gpSceneRoot; }
SceneNode* FrontEnd_GetSceneCamera() { return gpSceneCamera; }
TextureSurface* FrontEnd_GetLogoTexture() { return gsFrontEnd.logo; }
TextureSurface* FrontEnd_GetLegalTexture(int index) {
  return index >= 0 && index < gsFrontEnd.legalPages ? gsFrontEnd.legal[index] : nullptr;
}
int FrontEnd_GetLegalPageCount() { return gsFrontEnd.legalPages; }
TextureSurface* FrontEnd_GetMovieLogoTexture() { return gsFrontEnd.movieLogo; }

