// What other subsystems may call of the in-race display and menus.
#pragma once

#include <cstddef>
#include <cstdint>

struct SequenceMachine;
struct RaceSession;

int PauseMenu_IsOpen();
// Opening sets the was-opened flag, which stays until cleared.
void PauseMenu_SetOpen(int open);
int PauseMenu_WasOpened();
void PauseMenu_ClearWasOpened();
// One step of the pause menu over the paused race; may post events to its machine.
void Race_PausedStep(SequenceMachine* raceMachine);
void Race_PausedDraw(SequenceMachine* raceMachine);

// ---- In-race pause menu ----
struct Menu;
struct TextureSurface;
// Builds every page (closed); once per race. The root alone again, with keep the cursor
// stays on the same entry (after a change of network host).
void PauseMenu_BuildAll();
void PauseMenu_BuildRoot(int keepCursor);
void PauseMenu_SetNetworkHost(int host);  // this machine hosts the network game
// The player's newly pressed pause button (keyboard or pad) for the control row 0 or 1.
int PauseMenu_IsPausePressed(int row);
void PauseMenu_Open(int player);  // the root, cursor on resume
void PauseMenu_Close();
// The paused frame's update and drawing over the race machine.
void PauseMenu_RunFrame(SequenceMachine* raceMachine);
void PauseMenu_RenderViews(SequenceMachine* raceMachine);
void PauseMenu_DrawOverlay();
// The display page is open and edits this player's HUD: the HUD is drawn under it.
int PauseMenu_IsDisplayMenuOpenFor(int player);
Menu* PauseMenu_GetShownPage();  // null until the first paused frame
// 0 root, 1 leave, 2 host, 3 retire, 4 player choice, 5 options, 6 display, 7 camera,
// 8 sound, 9 hidden, 10 closed.
Menu* PauseMenu_GetPage(int page);
int PauseMenu_GetPausingPlayer();
TextureSurface* PauseMenu_LoadTextures();  // the last one loaded
TextureSurface* PauseMenu_GetArrowTexture();
TextureSurface* PauseMenu_GetDimArrowTexture();
TextureSurface* PauseMenu_GetKnockoutTexture();
TextureSurface* PauseMenu_GetCrtnaTexture();

// Render handlers of the race machine's states, each (machine, slot index).
void Race_ModePreRaceMenuDraw(SequenceMachine* machine, int slotIndex);
void Race_ModePrepareDraw(SequenceMachine* machine, int slotIndex);
void Race_ModeInitDraw(SequenceMachine* machine, int slotIndex);
void Race_ModeCountdownDraw(SequenceMachine* machine, int slotIndex);
void Race_ModeRunningDraw(SequenceMachine* machine, int slotIndex);
void Race_ModeFinishedDraw(SequenceMachine* machine, int slotIndex);
void Race_ModeActionReplayDraw(SequenceMachine* machine, int slotIndex);
void Race_ModeDemoReplayDraw(SequenceMachine* machine, int slotIndex);

// The loading screen's eleven-segment bar at `percent`; with `present` the whole
// loading screen is drawn and presented at once. The full bar presented marks the end
// of loading: the race's first frames fade the loading screen out.
void RaceRender_LoadingBar(int percent, int present, int alpha);

// Resets the dashboard and HUD interpolation values (a restarted race).
void Hud_ResetRaceDisplays();
// The dashboard's rev-counter position 0..1.0 (16.16) for players 0 and 1, else 0.
int32_t Hud_GetRevFraction(int player);

// For the slot's profile raises the challenge medal of the current difficulty (the
// flag picks the higher of its two fields) to 3 - place and counts a new medal.
void PlayerSlot_AwardChallengeMedal(int slot, int groupFlag, int place);
// One text line in a player's viewport; x -1 centres it.
void Hud_DrawMessage(const char* text, const void* colour, int player, int shadow, int x, int y);
// Fade-out-then-in of a player's view; the callback runs with the slot when fully dark.
// A fade already running on the slot is kept.
using FadeCallback = void (*)(int slot);
void Fade_StartOutIn(int slot, FadeCallback midpoint, int drawList, int hold, uint32_t colour, int restart);

// ---- Post-stage screens over the action replay ----
// Stores the stage's results and builds the chain of screens (rebuild: this machine
// just became the network host). Once per step during the replay: 1 when a stage-end
// entry was chosen and the replay ends. Once per frame over the replay's last view.
void StageMenu_SetupPostStage(int rebuild);
int StageMenu_Input();
void StageMenu_Draw();
int StageMenu_IsReplayCaption();

// ---- Stage object tables ----
struct StageObjectCollision;
// Per cell lists of fixed and knockable objects, one entry per shape, published to the
// race; then the knocked-object pool. Pushes StageObjects_FreeTables.
void StageObjects_BuildTables();
int StageObjects_FreeTables();  // cleanup callback; 1
const StageObjectCollision* StageObjects_GetCollisions(int* count);

// ---- Race frame composition ----
struct ViewRect;
inline constexpr int kLoadingSegments = 11;
void RaceRender_LoadingScreen(SequenceMachine* machine, int slot);
int RaceRender_IsLoadingSegmentLit(int percent, int segment);
void RaceRender_QueueLoadingBar(int percent, int alpha);  // triangle list 1
// The loading screen's alpha `elapsed` hundredths after the race's first frame; -1 once
// it is gone.
int RaceRender_LoadingFadeAlpha(uint32_t elapsed);
void RaceRender_ResetLoadingFade();
// One view's scene and HUD; then its overlays, its draw and, after the last slot, the
// present.
void RaceRender_PrepareView(SequenceMachine* machine, int view, int drawHud);
void RaceRender_FinishView(SequenceMachine* machine, int view);
void RaceRender_QueueFrameStats();  // eight red lines at the top left
// The one-pixel black line along the second view's edge (triangle list 2).
void RaceRender_QueueDivider(const ViewRect* second, int horizontal);
void Hud_DrawPlayer(int view, const ViewRect* rect);

// ---- Per-player HUD and split timing ----
// The stage's splits, the players' timing, the boards and the split bar back to the
// start; keep leaves the session's best finisher.
void Hud_ResetForStage(int keep);
// One race step of a local player (0-1); frozen before the start shows no time.
void Hud_UpdatePlayer(int player, int frozen);
void Hud_LayoutSplitBar();  // for the current screen size and split orientation
void Hud_LoadSounds();      // up, down, blip, cross and timeout from the common archive
void Hud_LoadTextures();    // the stage map's picture and marker where the mode shows a map
void StageMap_Init();       // fits the loaded route into the map
// The pause menu's display page is open for the player: the HUD shows its previews.
int PauseMenu_IsDisplayMenuOpenFor(int player);

// ---- HUD resources ----
// The view rectangle of a player: full screen for one local racer or a shared replay,
// else the top/bottom or left/right half. Stored as the player's view rectangle.
const ViewRect* Hud_LayoutPlayerViewport(int player);
// "prefix" + "mm:ss.hh" of hundredths; -1 reads "--:--.--".
void RaceTime_Format(char* out, size_t size, int32_t time, const char* prefix);
// x and y are 16.16 shares of the screen; the box is drawn behind the text when asked.
void RaceTime_Draw(int32_t time, int font, uint32_t x, uint32_t y, uint32_t boxColour, int flags,
                   const char* prefix, int box);
void RaceTime_DrawSigned(int32_t time, int font, uint32_t x, uint32_t y, uint32_t boxColour, int flags, int minus,
                         int box);
// The stage card: what is raced, rally and stage, separated by bars.
void Hud_DrawStageTitle(int alpha);
// A cell of the start board: 0 dark, 1 amber, 2 green; frame 0 go, 1-5 the digits, 6 all amber.
int Hud_GetCountdownCell(int frame, int row, int column);
void Hud_DrawCountdownBoard(int frame);
