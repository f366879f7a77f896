// What other subsystems may call of the front end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/knockout.h"
#include "core/profile.h"
#include "core/records.h"
#include "core/session.h"
#include "frontend/race_menus.h"


// True when the text, first lowered in place for the game fonts, equals the full name
// of the profile bound to the slot byte for byte.
bool PlayerSlot_FullNameEquals(int slot, char* text);
// Toggles the cheat named by the slot's profile name; *state gets its new state.
bool Session_ApplyCheatWord(int slot, int* state);


// ---- Loading and running the front end ----
struct Archive;
struct SceneNode;
struct TextureSurface;

// With resetDisplay: the display mode from the game-info block, the maths tables and
// the 2D queues first. Then the cleanup mark, the archives, the scene and the boot
// screens' textures. False (with a "game data: " line naming the file) when a
// front-end file is missing.
int FrontEnd_LoadResources(int resetDisplay);
int FrontEnd_GetCleanupMark();  // where leaving the front end unwinds to
int FrontEnd_TextureWidthFits(uint32_t width);
int FrontEnd_TextureHeightFits(uint32_t height);
int FrontEnd_HasCompressedTextures();
int FrontEnd_Uses1024Art();  // the game-info width is 1024 or more and such textures fit
// The common, resolution and text archives by the rules above; pushes their release.
int FrontEnd_OpenArchives();
// Frees and opens again the two resolution archives (after a display-mode change).
int FrontEnd_OpenResolutionArchives();
int FrontEnd_CloseArchives();  // cleanup callback
// The empty backdrop scene: a root and a camera 20 units back; pushes its release.
void FrontEnd_CreateScene();
int FrontEnd_ReleaseScene();  // cleanup callback
Archive* FrontEnd_GetCommonArchive();
Archive* FrontEnd_GetLocalResArchive();
Archive* FrontEnd_GetTextArchive(int language);  // null outside 0-4
// Arrows, matrix cells, medals, rally banners and flags, then the car pictures.
void FrontEnd_LoadSharedTextures();
void FrontEnd_LoadCarPictures();  // the two pictures of each car and the three liveries
void FrontEnd_BuildMenus(int showLanguage, int programStart);
void FrontEnd_GetLastBuildArguments(int* showLanguage, int* programStart);  // -1 before the first
// One input step and one frame's drawing of the front end; they run as its screen.
void FrontEnd_Update();
void FrontEnd_Display();
void FrontEnd_RegisterScreens();  // the front end's screens on the screen stack; once at start-up
const Menu* FrontEnd_GetCurrentMenu();
Menu* FrontEnd_GetFirstMenu(int showLanguage);  // the language menu only in regions 0 and 1
uint32_t FrontEnd_GetFrameTime();  // host milliseconds at the start of the current step
uint32_t FrontEnd_GetIdleTime();   // milliseconds since the idle mark at that step
// While the boot shows a new championship's or rally's country movie.
int FrontEnd_IsRallyMovieShown();
int FrontEnd_GetFlowFlag();
void FrontEnd_SetFlowFlag(int flag);
void FrontEnd_SetUpAttractDemo();  // the next of the four demo races
int FrontEnd_GetAttractDemoIndex();  // which set-up comes next, 0-3

// Credits: pairs of texts cut in place from the language's credits file, which may be
// missing (no entries then).
struct CreditEntry {
  const char* left;
  const char* right;
};
void FrontEnd_LoadCredits(int pushCleanup);
int FrontEnd_FreeCredits();  // cleanup callback
const CreditEntry* FrontEnd_GetCreditEntries();
int FrontEnd_GetCreditCount();
int32_t* FrontEnd_GetCreditRows();
int FrontEnd_LoadTexts();  // false when the first language's text is missing
int FrontEnd_FreeTexts();  // cleanup callback: the text table and its language buffers
int FrontEnd_LoadFonts();
int FrontEnd_LoadMenuSounds();
void FrontEnd_SetUpMenuSounds();  // the cue volume and the five sample ids; cues on
void FrontEnd_LoadDotTextures();
// The stage dot maps out of the common archive (pointers into it, no copies).
void FrontEnd_FindStagePictures();
void FrontEnd_ResetTextPanels();
// The loaded pictures; null for one not found. Picture slots: 0-7 rally banners, 8-15
// small rally flags, 16 movie logo, 17 game logo, 18 on the legal pages.
TextureSurface* FrontEnd_GetPicture(int slot);
TextureSurface* FrontEnd_GetArrowTexture(int slot);  // 0 highlighted, 1 plain
TextureSurface* FrontEnd_GetMenuTexture(int slot);   // 0 large cell, 1-3 bronze, silver, gold, 4 small cell
inline constexpr int kFrontEndCarIds = 22;
TextureSurface* FrontEnd_GetCarPicture(int carId, int back);  // ids without art share another's
TextureSurface* FrontEnd_GetLiveryTexture(int slot);          // 0-2
TextureSurface* FrontEnd_GetDotTexture(int slot);             // 0-3
// Stage dot maps: rows 0-7 the rallies (entry s for stage s), row 8 the challenges.
inline constexpr int kStagePictureRows = 9, kStagePicturesPerRow = 11;
inline constexpr uint32_t kStageDotMapBytes = 324;  // 36 rows of 9 bytes, four 2-bit dots a byte
const uint8_t* FrontEnd_GetStagePicture(int row, int entry);
void FrontEnd_ClearKnockoutSetupIndex();
void FrontEnd_ClearNetworkSelection();
int FrontEnd_IsEditingProfile();  // while set, no profile is saved with the game-info block
void FrontEnd_SetEditingProfile(int on);  // set while a new profile is typed, until its date saves it
SceneNode* FrontEnd_GetSceneRoot();    // null until the scene exists
SceneNode* FrontEnd_GetSceneCamera();
// The boot screens' pictures; null when not loaded.
TextureSurface* FrontEnd_GetLogoTexture();
TextureSurface* FrontEnd_GetLegalTexture(int index);  // 0 to count - 1
int FrontEnd_GetLegalPageCount();
TextureSurface* FrontEnd_GetMovieLogoTexture();

// ---- The menu tree ----
// Every menu record in build order; names for the log and the tests. Rows that the later
// set-up screens fill are built with their links only.
int FrontEnd_GetMenuCount();
Menu* FrontEnd_GetMenuByRow(int row);      // 0-based build order; null outside
const char* FrontEnd_GetMenuName(const Menu* menu);  // "" for a menu outside the tree
Menu* FrontEnd_FindMenu(const char* name);           // null when no menu has the name
Menu* FrontEnd_GetMainMenu();
Menu* FrontEnd_GetLanguageMenu();
Menu* FrontEnd_GetExitMenu();
Menu* FrontEnd_GetRallyModeMenu();
Menu* FrontEnd_GetArcadeModeMenu();
Menu* FrontEnd_GetPlayerSetupMenu();
Menu* FrontEnd_GetProfilesMenu();
Menu* FrontEnd_GetProfileMenu();
Menu* FrontEnd_GetProfileDateMenu();
Menu* FrontEnd_GetOptionsMenu();
// Builds every record in its fixed order (the language menu's family only when asked).
void FrontEnd_BuildMenuTree(int showLanguage);
// The controller family (never shown), rebuilding the controller configurations.
void ControllerSelectMenu_Build();
// The text shown for the k-th language: the first of texts 6-10 that spells its own name,
// else 6 + k.
int LanguageMenu_TextIdFor(int k, int fallback);

// ---- Screen drawing ----
// Colours as RGBA words (red in the top byte): 0 selected, 1 normal, 2 dimmed, 3-5 their
// rule partners, 6 black, 7 list heading, 8 prompt.
extern uint32_t gaMenuColours[9];
inline constexpr int kMenuCarouselCount = 12;
struct MenuCarousel {
  int32_t offset;       // the strip's shift in pixels, 0 at rest
  int32_t startOffset;  // the shift when the slide began
  int32_t count;
  int32_t widths[22];   // each item's lower-cased text in font 2
  int32_t gap;
  int32_t cursor;       // the cursor last seen, -1 none
  int32_t previousCursor;
  uint32_t slideStart;  // step time of the last cursor change
  Menu* menu;           // null when it follows none
};
struct MainMenuHighlight {
  int current, previous;
  uint32_t changed;  // step time of the last change
};
void FrontEnd_InitCarousels();
void FrontEnd_MeasureCarousels();
MenuCarousel* FrontEnd_GetCarousels();
const MainMenuHighlight* FrontEnd_GetMainHighlight();
void FrontEnd_SetMainHighlight(int current, int previous);
void MenuCarousel_Start(MenuCarousel* record, Menu* menu);
void MenuCarousel_Update(MenuCarousel* record);
void FrontEnd_StepCarousel(Menu* menu);
void FrontEnd_DrawTitleBar();
int Menu_DrawBreadcrumb(const Menu* menu, int x, int y, int last, int depth, const char* const* labels, int labelIndex);
int FrontEnd_DrawCrumb(int x, int y, uint32_t colour, int last, const char* text);
void FrontEnd_DrawCrumbList(int x, int y, const char* const* texts, int count);
void FrontEnd_DrawPrompt(const char* text);
void Menu_DrawCarousel(const Menu* menu, int highlight, const char* prompt);
void MenuCarousel_Draw(const MenuCarousel* record, int highlight);
void Menu_DrawList(const Menu* menu, const char* heading, int centreY, int xOffset, int first, int highlight);
void FrontEnd_DisplaySimpleList(Menu* menu);
// Sees every text and rectangle the front end queues, in order (tests; null: none).
struct FrontEndDrawObserver {
  void (*text)(int font, const char* text, int x, int y, uint32_t colour, int flags);
  void (*rect)(int x, int y, int width, int height, uint32_t colour, int list);
};
void FrontEnd_SetDrawObserver(const FrontEndDrawObserver* observer);

// ---- Video options ----
// The settings-file page under the advanced graphics page, with its own labels in six
// languages: 0 title, 1 HUD size, 2 menu size, 3 vertical sync, 4 full screen.
inline constexpr int kVideoLabelLanguages = 6, kVideoLabelCount = 5;
extern const char* const gaVideoLabels[kVideoLabelLanguages][kVideoLabelCount];
int FrontEnd_GetLabelLanguage();           // 5 in region 3, else the text language (0 above 5)
const char* FrontEnd_GetVideoLabel(int label);  // in the label language
int VideoOptions_PercentToIndex(int percent);   // 50-150 % in steps of 10, nearest, halves up
int VideoOptions_MenuScaleSteps();              // the menu size's last index on this screen
void VideoOptionsMenu_Build();
Menu* FrontEnd_GetVideoOptionsMenu();
Menu* FrontEnd_GetAdvancedGraphicsMenu();

// ---- Options pages ----
// The options hub and its game-info pages; built by the menu tree in its order.
void OptionsMenu_Build();
void GraphicsMenu_Build();
void AdvancedGraphicsMenu_Build();
void RenderQualityMenu_Build();
void TextureOptionsMenu_Build();
void SoundMenu_Build();
void BonusOptionsMenu_Build();

// ---- Display mode and render device ----
// Both pages change the display at once and reload what depends on its size.
void DisplayModeMenu_Build();
void RenderDeviceMenu_Build();
extern int32_t gnDisplayModeTop;  // the first mode in the page's 10-row window
extern const char gaFrontEndFontNames[4][20];
void FrontEnd_ReloadFontGlyphs();  // the four slots' glyph files from the resolution archive

// ---- Controls screen ----
// The device page (one controls profile and its settings) and its bindings page; both
// built by InputDeviceMenu_Build. Labels in six languages, 8-bit text.
inline constexpr int kInputLabelLanguages = 6, kInputLabelCount = 19;
extern const char* const gaInputLabels[kInputLabelLanguages][kInputLabelCount];
const char* FrontEnd_GetInputLabel(int label);  // in the label language; "" outside 0-18
extern int32_t gnInputMenuProfile;        // the profile list position shown
extern int32_t gnInputMenuLoadedProfile;  // the position the option items hold, -1 none
extern uint8_t gbInputMenuSaved;          // left by the page's back item: save, not reload
extern uint8_t gbBindingCapture;          // a capture from the bindings page is running
void InputDeviceMenu_Build();
Menu* FrontEnd_GetInputDeviceMenu();
void InputDeviceMenu_Refresh(Menu* menu);        // the shown profile into the items, what is offered
void InputDeviceMenu_StoreSettings(Menu* menu);  // the items the player moved into the profile
const char* InputDeviceMenu_GetProfileLabel(int position);
void InputMenu_DrawList(Menu* menu, int pitch, int strip);

// ---- Record screens ----
// The records menus of the options menu and of the profile menu with their five kind
// screens each; the profile's show best-time codes.
extern int32_t gnRecordsDifficulty;  // shown by the championship, rally and arcade screens
void RecordsMenus_Build();
// ---- Stage and arcade-track tables ----
// Surface kinds 0-4 are named by the front-end texts 398 onwards; shares in percent.
struct StageSurface {
  int32_t kind;
  int32_t share;
};
struct StageInfo {
  uint8_t lengthKm;
  uint8_t lengthTenths;
  uint8_t surfaceCount;  // 1-4; entries past it are zero
  StageSurface surfaces[4];
};
// Rally 0-7, stage 0-10 (the eleventh row of an even rally is a placeholder), track 0-7.
// Outside those the record and name are null and the surface count 0 (*out null).
const StageInfo* StageInfo_Get(int rally, int stage);
const char* StageInfo_GetName(int rally, int stage);
int StageInfo_GetSurfaces(const StageSurface** out, int rally, int stage);
const StageInfo* ArcadeTrackInfo_Get(int track);
const char* ArcadeTrackInfo_GetName(int track);
int ArcadeTrackInfo_GetSurfaces(const StageSurface** out, int track);

// ---- Rally, stage and weather choice ----
void RallySelectMenu_Build();
void StageSelectMenu_Build();
void StageWeatherMenu_Build();
// The rallies the game mode and difficulty open, and both cursors on the remembered
// rally and stage.
void FrontEnd_OpenRallies();
// Opens the rallies and goes to their menu, whose way back is `from`.
void FrontEnd_GoToRallies(Menu* from);
// The open stages of the rally (gaStageOpen: 1 open, anything else closed), as a rally's
// confirm computes them.
void FrontEnd_ComputeStageOpen(int rally);
const uint8_t* FrontEnd_GetStageOpen();  // 11 bytes
// The dot map of the stage of the current rally (of the challenge set when asked).
void FrontEnd_DrawStagePicture(int stage, int challenge);
// Fills the stage-weather menu with the rally's kinds and goes to it, or fixes the
// weather of a night or super-special stage and goes to the start. menu and item are the
// confirming stage menu's; the items get the selectable flag given.
void Session_BuildWeatherMenu(Menu* menu, MenuItem* item, int selectable);

// ---- Menu records other modules reach ----
Menu* FrontEnd_GetChampionshipPlayersMenu();
Menu* FrontEnd_GetRallyPlayersMenu();
Menu* FrontEnd_GetStagePlayersMenu();
Menu* FrontEnd_GetTimeTrialPlayersMenu();
Menu* FrontEnd_GetKnockoutPlayersMenu();
Menu* FrontEnd_GetChampionshipTurnsMenu();
Menu* FrontEnd_GetRallyTurnsMenu();
Menu* FrontEnd_GetStageTurnsMenu();
Menu* FrontEnd_GetProfileLoadMenu();
Menu* FrontEnd_GetDriverCodeMenu();
Menu* FrontEnd_GetDriverNameMenu();
Menu* FrontEnd_GetCarSelectMenu();
Menu* FrontEnd_GetTransmissionMenu();
Menu* FrontEnd_GetRallySelectMenu();
Menu* FrontEnd_GetStageSelectMenu();
Menu* FrontEnd_GetKnockoutSetupMenu();
Menu* FrontEnd_GetKnockoutCarMenu();
Menu* FrontEnd_GetNetConnectionMenu();
Menu* FrontEnd_GetArcadeChampionshipDifficultyMenu();
Menu* FrontEnd_GetArcadeChampionshipCarMenu();
Menu* FrontEnd_GetArcadeSeriesMenu();
Menu* FrontEnd_GetArcadeRaceDifficultyMenu();
Menu* FrontEnd_GetArcadeRaceCarMenu();
Menu* FrontEnd_GetArcadeTrackMenu();
Menu* FrontEnd_GetArcadeRaceOptionsMenu();
Menu* FrontEnd_GetArcadeDuelOptionsMenu();
Menu* FrontEnd_GetArcadeTimeTrialCarMenu();
Menu* FrontEnd_GetArcadeTimeTrialTrackMenu();
Menu* FrontEnd_GetControllerBindingsMenu();
MenuCarousel* FrontEnd_GetPlayersCarousel();  // record 4
MenuCarousel* FrontEnd_GetCarCarousel();      // record 2

// ---- Network set-up, lobby and results ----
struct MenuItem;
// The set-up message (types 2 start and 3 update), little-endian, 452 bytes.
inline constexpr uint32_t kNetSetupMessageBytes = 452;
inline constexpr int kNetSetupStages = 20;
inline constexpr uint8_t kNetSetupStart = 2, kNetSetupUpdate = 3;
struct NetSetupMessage {
  uint8_t type;
  uint32_t gameWord;  // bits 0-7 mode; 8-11 rally, 12-15 stage; 16-17 group, 18-19 number, 20-23 laps
  uint8_t stageEnables[11];
  int32_t timeLimit;  // minutes, 0 none
  int32_t stageWeather[kNetSetupStages][2];
  uint32_t weatherKinds[kNetSetupStages];
  uint32_t rangeLow[kNetSetupStages];
  uint32_t rangeHigh[kNetSetupStages];
  int8_t temperatures[kNetSetupStages];
  int32_t fixedKind;
  int32_t fixedFlag;
};
void NetSetup_Write(const NetSetupMessage& m, uint8_t out[kNetSetupMessageBytes]);
// 0 (out untouched) when too short, of another type, of a game mode outside 8-12, or
// with a rally, stage, course, lap count, time limit or weather kind no game could use.
int NetSetup_Read(const uint8_t* bytes, uint32_t size, NetSetupMessage* out);
// The current settings and rally conditions as a message of the type.
void NetSetup_Capture(NetSetupMessage* m, uint8_t type);
uint32_t NetSetup_GameWord();
void NetSetup_Apply(const NetSetupMessage& m);  // what a receiver does with either type
// Rolls the rally conditions and sends them with the settings to every machine.
void NetSetup_RollAndSend(uint8_t type);
void NetSetup_LogAgreement();  // the session words and a digest of the set-up and weather
void FrontEnd_SendGameSetup();  // the update, from the host only
void FrontEnd_PumpNetMessages();
void FrontEnd_HandleNetMessage(uint32_t sender, const uint8_t* message, uint32_t size);
void FrontEnd_HandleNetSystemMessage(const uint8_t* message, uint32_t size);
// The local player's 16 bytes: id, car, gearbox, lobby ready, valid bit.
void NetPlayerData_Fill(uint8_t out[16]);
void FrontEnd_PublishPlayerData();
extern uint8_t gbNetLocalReady;  // this machine's player is ready in the lobby
// What the host may offer: rallies, regular stages of a rally (modes 9 and 10), whether an
// odd rally adds its super-special stage, the mode 8 stage count, the courses (8 at most).
int NetSetup_RallyCount();
int NetSetup_RegularStageCount(int rally);
int NetSetup_HasSuperSpecial(int rally);
int NetSetup_Mode8StageCount(int rally, int* regular);
int NetSetup_BuildCourseList(int32_t out[8]);
int NetSetup_StageOfValue(int value);  // of the stage option as last offered
const char* NetSetup_GetStageLabel(int value);
int NetSetup_FirstEnabledStage(const uint8_t* enables);  // -1 none
Menu* FrontEnd_GetNetSetupMenu(int mode);                // modes 8-12, else null
Menu* FrontEnd_GetNetLeaderboardMenu();
Menu* FrontEnd_GetNetMessageMenu();
// The lobby: the chat's characters, the host's start rule, the chat being typed.
int NetLobby_IsChatCharacter(int c);
int NetLobby_EveryoneReady();  // every active roster entry is ready in the lobby
const char* NetLobby_GetChatText();
int NetLobby_IsChatTyping();
void NetLobbyMenu_OnStart(Menu* menu, MenuItem* item);
// The results table: "mm:ss.hh" of hundredths (text 512 for -1); a row tied with the best.
void NetResults_FormatTime(int32_t time, char* out, size_t size);
int NetResults_IsBest(int row);
extern int32_t gnNetMessage;  // the message screen's message, 0-3
