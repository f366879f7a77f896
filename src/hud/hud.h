// What other subsystems may call of the in-race display and menus.
#pragma once

#include <cstddef>
#include <cstdint>

struct SequenceMachine;
struct RaceSession;

int PauseMenu_IsOpen();
// Opening notes it for the race clock (Session_ConsumePauseOpened).
void PauseMenu_SetOpen(int open);
// The paused race's views with the screens over them; the pause menu's own step runs
// through the screen stack and may post events to the race machine.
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
void RaceRender_Init(SequenceMachine* machine, int slotIndex);
void RaceRender_Countdown(SequenceMachine* machine, int slotIndex);
void RaceRender_Running(SequenceMachine* machine, int slotIndex);
void RaceRender_Finished(SequenceMachine* machine, int slotIndex);
void RaceRender_ActionReplay(SequenceMachine* machine, int slotIndex);
void RaceRender_Demo(SequenceMachine* machine, int slotIndex);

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
// One text line in a player's viewport; x -1 centres it.
void Hud_DrawMessage(const char* text, const void* colour, int player, int shadow, int x, int y);
void Hud_ClearMessageFlag();  // each view's first message of a frame is the one drawn
// ---- Screen fades ----
// Eight slots, one per car; time in 16.16 simulation steps. Kinds: 1 out (stays covered),
// 2 in (callback at once), 3 out then in (callback at full cover). Colour bytes 0-2 are
// red, green, blue. A busy slot keeps its fade unless `restart`, which first runs the
// running fade's callback. Hold: the fade belongs to the race and stops while paused.
using FadeCallback = void (*)(int slot);
inline constexpr int32_t kFadeHalfLength = 819200;  // 12.5 steps
void Fade_Start(int slot, int32_t duration, FadeCallback callback, int kind, int drawList, int hold, uint32_t colour,
                int restart);
void Fade_StartOutIn(int slot, FadeCallback midpoint, int drawList, int hold, uint32_t colour, int restart);
void Fade_Advance(int slot, int respectHold);                       // one simulation step
void Fade_Interpolate(int slot, int32_t fraction, int respectHold);  // the drawn alpha
struct ViewRect;
void Fade_Draw(int player, const ViewRect* rect, int paused);
void Fade_ResetAll();
int Fade_IsActive(int slot);
int Fade_IsCovering(int slot);
int32_t Fade_GetAlpha(int slot);  // 16.16
uint32_t Fade_GetColour(int slot);  // bytes 0-2 red, green, blue
int Fade_IsHeld(int slot);  // the fade belongs to the race and stands still while paused
// The cars' recoveries asked for in their events: a black fade of the car's view, held
// by the pause, with the car put back on the road when dark.
struct CarEvent;
void Fade_ReadCarEvents(const CarEvent* events, int count);

// The hud's screens (pause, stage end, bracket) on the screen stack; once at start-up.
void Hud_RegisterScreens();

// ---- Post-stage screens over the action replay ----
// Stores the stage's results and builds the chain of screens (rebuild: this machine
// just became the network host). Once per step during the replay: 1 when a stage-end
// entry was chosen and the replay ends. Once per frame over the replay's last view.
void StageMenu_SetupPostStage(int rebuild);
int StageMenu_Input();
void StageMenu_Draw();
int StageMenu_IsReplayCaption();
int StageMenu_IsEndMenu();  // the stage-end menu (of a network game or not) is the current one
// Once the championship end's replay has played: its last screen, the championship end,
// stands with the caption revealed over it until confirm restarts, which leaves the
// championship. Called every frame after the replay; the first call logs
// "race: championship end menu".
void StageMenu_StartEndMenu();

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
// Two local racers taking no turns outside a knockout, or a knockout heat between two
// humans: the screen is split and gets its divider.
int RaceRender_TwoHumansOnScreen();
// Whether the last slot draws that divider: not over a split-screen replay or the pause
// menu, nor while slot 1 shows the action replay unless its stage-end menu is up.
int RaceRender_ShowsDivider(const SequenceMachine* machine);
// A finished view's network notice (finish wait over, time limit reached), centred.
void RaceRender_QueueFinishNotice();
// With two local racers, once player's slot has finished (mode 9) for 100 frames while
// the other still runs (mode 8): player's view dimmed and the wait named. Last slot only.
void RaceRender_QueueFinishWait(const SequenceMachine* machine, int player);
// "first vs second" at the top left: the super-special heat's two drivers, or the
// knockout heat's entrants. With `direct` plain text, else a view's HUD message.
void RaceRender_HeadToHeadLabel(int direct, int view);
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

// ---- Knockout tournament: the bracket screen of race mode 6 ----
struct Menu;
struct Draw2DRect;
struct KnockoutHeat;
// The bracket screen's input step and its frame (slot 0 draws it whole).
void Knockout_StepBracket();
void Race_RenderKnockout(SequenceMachine* machine, int slotIndex);
void Knockout_SetUpHeat();          // local racers and controllers of the current heat
void Knockout_RecordHeatResult();   // its times and winner; next heat; winners move on
KnockoutHeat* Knockout_GetFinishedHeat();  // the heat last recorded; null before the first
int Knockout_LeaveIfOver();         // 1 when the game went back to the front end
void Knockout_ResetScreen();
int Knockout_GetScreenState();      // 0-7
void Knockout_SetScreenState(int state);
void Knockout_RequestAdvance();
int32_t Knockout_GetSharedValue();     // 16.16
int32_t Knockout_GetHeatTweenValue();  // 16.16, 0 when the heat tween is not running
int Knockout_IsIntroRunning();
int Knockout_IsRoundTransitionRunning();
int Knockout_IsSecondTransition();
void Knockout_StartHeatAfterFade(int slot);
void Knockout_EndTournamentAfterFade(int slot);
int Bracket_IsHumanStillIn();
int Bracket_HasHumanWinner();
int Bracket_DidHumanWinHeat(int heat);
int Bracket_IsHeatBye(int heat);
int Bracket_IsComputerHeat();
int Bracket_IsSideHuman(int heat, int side);
int Bracket_TestFirstHuman(int heat, int flag);
int Bracket_GetCurrentEntrant(int side);
// The same questions of one heat record (null answers as an empty heat): its entrants,
// its stored winner (kBracketEmpty before it is run), whether a human won or holds a
// side, and the side that car 0 or 1 of the heat's race drove.
int Bracket_GetHeatEntrant(const KnockoutHeat* heat, int side);
int Bracket_GetHeatWinner(const KnockoutHeat* heat);
int Bracket_DidHumanWin(const KnockoutHeat* heat);
int Bracket_IsHumanSide(const KnockoutHeat* heat, int side);
int Bracket_SideForView(const KnockoutHeat* heat, int car);
int Bracket_GetCurrentHeatIndex();  // the heat of the current round being run
// Texts in a shared buffer ("" for an empty side); times as "%02d:%02d.%02d", counting
// up 39 hundredths a call with countUp (both reached: the screen is asked to advance).
const char* Bracket_GetPairName(int heat, int side);
const char* Bracket_GetPairCode(int heat, int side);
const char* Bracket_FormatPairTime(int heat, int side, int countUp);
void KnockoutMenu_Build();
Menu* KnockoutMenu_GetCurrent();
Menu* KnockoutMenu_GetContinueMenu();
Menu* KnockoutMenu_GetQuitMenu();
void KnockoutMenu_RunInput();
void KnockoutMenu_Display(Menu* menu);
void KnockoutQuitMenu_Display(Menu* menu);
void Knockout_DrawHeader();
void Bracket_DrawRound();
void Bracket_DrawEntrantBox(int side, int heat, const Draw2DRect* box, const uint32_t* fill, uint32_t frame, int alpha,
                            int countUp, uint32_t textColour, int plain);
void Bracket_DrawMovingEntrant(int round, int heat, int side, int32_t value);
// Fill and frame may be null; with `sprite` the knockout box picture (game mode 4) is
// stretched over the box, its size scaled by the box's width / 85 and height / 38.
void Screen_DrawFramedBox(const Draw2DRect* rect, const uint32_t* fill, const uint32_t* frame, int sprite);
// The first fraction x length characters (spaces free) and the one arriving after them.
void Text_DrawReveal(const char* text, int32_t fraction, int font, int x, int y, uint32_t rgba, int flags);
void Draw2D_QueueBar(int32_t fraction, int layer, const Draw2DRect* rect, uint32_t rgba, int list);
// ---- Co-driver display ----
void CodriverArrows_Load();  // the arrow picture and its cell layout for the screen size
// The player's start board, wrong-way line and pace-note arrow; a note is spoken the
// first time it is drawn.
void CoDriver_DrawNotes(int player, const ViewRect* rect);

// ---- Dashboard instruments (players 0 and 1) ----
// Textures and layout once per race scene; Reset when the race machine starts and with
// the scene. Update is one simulation step of a player's gauges, Interpolate once per
// frame for the local players, Draw once per viewport inside the HUD pass (nothing
// unless the slot's option bit 0x10 is set).
void Dash_LoadTextures();
void Dash_Reset();
void Dash_InitStyles();
void Dash_Update(int player);
void Dash_Interpolate(int32_t fraction);
void Dash_Draw(int player);
void Dash_DrawDigital(int player);
void Dash_DrawAnalogue(int player);
// Three triangles (list 2) of a needle at pivot (16.16 pixels); lengths in 16.16 units.
void Dash_DrawNeedle(const int32_t pivot[2], int32_t base, int32_t middle, int32_t tail, int32_t middleLength,
                     int32_t tip, int32_t angle, uint32_t colour);
// Both gear indicators unset (they jump to their targets) and the idle counts back to 0.
void Dash_ResetGearIndicators();

// ---- Network race read-outs ----
// Once per race view in network games: the finish countdown (game modes 8, 9, 11) or the
// session's time limit (10, 12) at the top right; nothing from race mode 10 on.
void Hud_DrawRemainingTime();
int Hud_IsCountdownShown();  // the last read-out showed something
void Hud_ResetCarFades();    // every car's opacity unset; with the race scene
struct FxVector;
// out = origin + 10.0 along the unit vector towards the target (16.16).
void Hud_PointTowards(const FxVector* target, const FxVector* origin, FxVector* out);
// A car's name label in a view and, in game modes 8 to 10, its opacity: a network car
// fades out as it nears the camera and goes transparent behind it.
void Hud_DrawCarLabel(int car, int view);
// The race view's network read-outs: the labels of the roster's cars (and of car 0 in
// the action replay) outside game mode 10, then the remaining time.
void Hud_DrawNetworkCarLabels();
// The time-trial ghost (car 1) fades out as it nears the view's camera.
void Hud_FadeGhostCar(int view);
