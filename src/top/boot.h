// The boot machine's states and the flags and saves around them.
#pragma once

#include <cstdint>

struct SequenceMachine;

// ---- State handlers (update, render), each (machine, slot index) ----
void Game_InitState(SequenceMachine* machine, int slotIndex);
void Game_LegalScreenUpdate(SequenceMachine* machine, int slotIndex);
void Game_LegalScreen1Draw(SequenceMachine* machine, int slotIndex);
void Game_LegalScreen2Draw(SequenceMachine* machine, int slotIndex);
void Game_PlayLogoMovie(SequenceMachine* machine, int slotIndex);
void Game_PlayIntroMovie(SequenceMachine* machine, int slotIndex);
void Game_TitleUpdate(SequenceMachine* machine, int slotIndex);
void Game_TitleDraw(SequenceMachine* machine, int slotIndex);
void Game_FrontEndUpdate(SequenceMachine* machine, int slotIndex);
void Game_FrontEndDraw(SequenceMachine* machine, int slotIndex);
void Game_RallyMovieUpdate(SequenceMachine* machine, int slotIndex);
void Game_RallyMovieDraw(SequenceMachine* machine, int slotIndex);
void Game_BootWaitUpdate(SequenceMachine* machine, int slotIndex);
void Game_LeaveBoot(SequenceMachine* machine, int slotIndex);

// ---- Saving the game-info block ----
// Writes GameInfo.rcf (and dirty, named, lasting profiles) only while the front end
// allows it, no attract demo runs and the block differs from what was last written.
void Game_SaveGameInfoIfChanged();
void Game_SaveGameInfo();    // unconditionally, then remembered as written
void Game_CommitGameInfo();  // only remembers the block as written
// Allowing also saves when the front end's current menu changed since the last call.
void Game_AllowGameInfoSave();
void Game_ForbidGameInfoSave();
int Game_IsGameInfoSaveAllowed();
int Game_InitControllers();  // first start: slots and SDL devices; the slots created
void Game_OnQuit();  // host quit request: controls, then saves when allowed
// The front end's resources with the text layer and shared textures; the loader's result.
int Game_ReloadFrontEnd(int resetDisplay);

// ---- Flags ----
int Game_IsFirstStart();
void Game_SetFirstStart(int value);
void Game_SetReturnToMenus(int value);
int Game_GetReturnToMenus();
void Game_SetQuitToMenuFlag();
// The host started the network race from the lobby.
void Game_SetNetStartFlag(int flag);
int Game_GetNetStartFlag();
int Game_TakeQuitToMenuFlag();  // 1 when it was set; clears it
void Game_SetFrontEndReturnFlag(int value);
int Game_GetFrontEndReturnFlag();
int Game_IsRallyIntroShown();
int Game_IsNewGame();
uint32_t Game_GetFrontEndClock();  // ms at the current front-end step
// Leaving the front end: the flags the boot sequence's last state reads, and event 7
// (nothing chosen) or 0 to slot 0 of the boot machine.
void Game_EndFrontEnd(int newGame, int loadedGame, int demo);
// How the front end was left (Game_EndFrontEnd stores them; the leave state reads them).
void Game_StoreFrontEndExit(int newGame, int savedGame, int demoStart);
void Game_GetFrontEndExit(int* newGame, int* savedGame, int* demoStart);
// Every flag back to its program-start value. For tests.
void Game_ResetBootState();

// Brightness of the rally intro's text: 255 up to 2500 ms after the idle mark, fading
// to 0 at 4000 ms. Draws the text (with its bar unless noBar) and returns the x after it.
int Game_FadingTextBrightness(uint32_t msSinceIdleMark);
int Game_DrawFadingText(int x, int y, const char* text, int noBar);

// With SKARVOLD_TRACE_BOOT set (not "0") logs "boot: state N" each time the boot
// machine enters a state.
void Game_TraceBootState(int state);

// Which player's controller drives the menus: 1-3 while that player's set-up is edited,
// 0 when the players take turns, in a knockout, or otherwise.
void Game_SetMenuPlayer(int player);
int Game_GetMenuPlayer();
