// What other subsystems may call of the front end.
#pragma once

#include <cstdint>

#include "core/knockout.h"
#include "core/profile.h"
#include "core/records.h"
#include "core/session.h"
#include "frontend/race_menus.h"


// True when the text, first lowered in place for the game fonts, equals the full name
// of the profile bound to the slot byte for byte.
bool PlayerSlot_NameEquals(int slot, char* text);
// Toggles the cheat named by the slot's profile name; *state gets its new state.
bool Session_ApplyCheatWord(int slot, int* state);

// The rally's weather kinds offered in the stage-weather menu.
void Session_BuildWeatherMenu(int flag);

// ---- Loading and running the front end (least forms: archives and texts are read;
// one small menu starts a stage in a game mode that races at once, when a race can run,
// or quits; the back button or Escape quits too) ----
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
int FrontEnd_CloseArchives();  // cleanup callback
Archive* FrontEnd_GetCommonArchive();
Archive* FrontEnd_GetLocalResArchive();
Archive* FrontEnd_GetTextArchive(int language);  // null outside 0-4
void FrontEnd_LoadSharedTextures();
void FrontEnd_BuildMenus(int showLanguage, int programStart);
void FrontEnd_GetLastBuildArguments(int* showLanguage, int* programStart);  // -1 before the first
// One input step and one frame's drawing of the front end; they run as its screen.
void FrontEnd_Update();
void FrontEnd_Display();
void FrontEnd_RegisterScreens();  // the front end's screens on the screen stack; once at start-up
int FrontEnd_GetLeastMenuCursor();  // 0 "start a stage", 1 "quit"
const Menu* FrontEnd_GetCurrentMenu();
void FrontEnd_LoadCredits(int pushCleanup);
int FrontEnd_LoadTexts();  // false when the first language's text is missing
int FrontEnd_LoadFonts();
int FrontEnd_LoadMenuSounds();
void FrontEnd_InitMenuSounds();
void FrontEnd_LoadDotTextures();
void FrontEnd_ResetTextPanels();
void FrontEnd_LoadDmdFiles();
void FrontEnd_ClearKnockoutSetupIndex();
void FrontEnd_ClearNetworkSelection();
int FrontEnd_IsEditingProfile();  // while set, no profile is saved with the game-info block
SceneNode* FrontEnd_GetSceneRoot();    // null until the scene exists
SceneNode* FrontEnd_GetSceneCamera();
// The boot screens' pictures; null when not loaded.
TextureSurface* FrontEnd_GetLogoTexture();
TextureSurface* FrontEnd_GetLegalTexture(int index);  // 0 to count - 1
int FrontEnd_GetLegalPageCount();
TextureSurface* FrontEnd_GetMovieLogoTexture();
void NetGame_PublishPlayerData();
