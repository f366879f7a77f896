// The render half of the race machine: each slot draws its view of the stage, queues
// the HUD and the overlays (the fading loading screen, the screen divider, the frame
// statistics) and the last slot presents the frame. The loading screen with its
// eleven-segment bar is drawn here too.
#include <cstdio>

#include "car/car.h"
#include "core/gameinfo.h"
#include "core/knockout.h"
#include "core/sequence.h"
#include "core/session.h"
#include "fx/fx.h"
#include "gfx/device/device.h"
#include "host/clock.h"
#include "hud/hud.h"
#include "hud/hud_internal.h"
#include "race/imports.h"
#include "race/race.h"
#include "race/replay.h"
#include "race/route.h"
#include "render/render.h"
#include "ui/screens.h"
#include "ui/ui.h"

namespace {

// Both the clear colour of the loading screen and the colour that covers the first race frames, so
// the fade starts from the same backdrop.
constexpr uint8_t kLoadingRgb[3] = {156, 180, 172};
// Set with the full bar in RaceRender_LoadingBar; the next RaceRender_FinishView turns it into a
// running clock.
int gbLoadingFadePending = 0;
uint32_t gnLoadingFadeStart = 0;
int gbFadeClockStarted = 0;
int gbFadeMidwayTraced = 0;

// Frames presented and the clock when counting began, for the statistics' rate.
uint32_t gnFpsClock = 0;
int32_t gnFpsFrames = 0;
float gfFps = 0.0f;

uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return static_cast<uint32_t>(r) << 24 | static_cast<uint32_t>(g) << 16 | static_cast<uint32_t>(b) << 8 | a;
}

int ScreenWidth() {
  int w = 640;
  UiScale_GetScreenSize(&w, nullptr);
  return w;
}
int ScreenHeight() {
  int h = 480;
  UiScale_GetScreenSize(nullptr, &h);
  return h;
}

// The mode is the low byte of the slot's word. A null machine or a slot out of range reads as mode
// 0, so callers need no check of their own.
int SlotMode(const SequenceMachine* machine, int slot) {
  if (!machine || !machine->slots || slot < 0 || slot >= machine->slotCount) return 0;
  return static_cast<int>(machine->slots[slot].word & 0xFFu);
}

bool IsLastSlot(const SequenceMachine* machine, int slot) {
  // Without a machine or slots the call counts as the last one, so the frame is still presented.
  return !machine || machine->slotCount == 0 || slot == machine->slotCount - 1;
}

bool KnockoutOver() {
  if (GameInfo_GetGameMode() != 4) return false;
  const KnockoutBracket* bracket = Bracket_GetBracket();
  if (!bracket) return false;
  // The control word holds the size in bits 0-2 and the round in bits 3-5. With size 2 the
  // knockout is over from round 4 on, a word of 34. The signed comparison matters for sizes 6 and
  // 7, where 5 - size is below zero.
  const uint32_t word = bracket->control;
  const uint32_t round = (word >> 3) & 7u, size = word & 7u;
  return static_cast<int32_t>(round) > 5 - static_cast<int32_t>(size);
}

bool LaterTurnPlayer() { return GameInfo_GetTakeTurns() && Session_GetTurnPlayer() != 0; }

// View rectangles are 16-bit: 40000 becomes 32767 here instead of wrapping to a negative number.
int16_t Clip16(int v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

void DrawViewFromRect(SceneNode* camera, const ViewRect* r, int view, int world) {
  const int16_t rect[4] = {r->x, r->y, r->width, r->height};
  Render_DrawView(camera, rect, view, world);
}

void CountPresentedFrame() {
  const uint32_t now = Host_GetGameClock();
  // The first frame starts the clock and completes no interval, hence the minus one in the rate:
  // 61 frames over 100 clock units give 60.00. The unsigned subtraction also holds when the clock
  // wraps.
  if (gnFpsFrames == 0) gnFpsClock = now;
  ++gnFpsFrames;
  const uint32_t elapsed = now - gnFpsClock;
  if (elapsed >= 100) {
    gfFps = static_cast<float>(gnFpsFrames - 1) * 100.0f / static_cast<float>(elapsed);
    gnFpsFrames = 0;
  }
}

void Present() {
  Device_EndFrame();
  CountPresentedFrame();
}

bool ShowFrameStats() { return gpDisplaySettings && (gpDisplaySettings->flags & kDisplayShowFps) != 0; }

const char* TransformText() {
  return Device_GetTransformKind() == 2 ? "Using Hardware T&L" : "Using Software T&L";
}

}  // namespace

// ---- Loading screen ----

int RaceRender_IsLoadingSegmentLit(int percent, int segment) {
  // A segment lights once the percentage passes its own upper edge: segment 0 at 10, segment 4 at
  // 46. The edge of segment 10 is 100, which no percentage below 100 passes, so it depends on the
  // first test.
  return percent >= 100 || (100 * (segment + 1)) / 11 < percent ? 1 : 0;
}

int RaceRender_LoadingFadeAlpha(uint32_t elapsed) {
  // Full cover for the first 25 clock units, then a straight fall over 200: 128 at 125, 2 at 224.
  // From 225 on, -1 tells the caller to draw nothing.
  if (elapsed > 224) return -1;
  if (elapsed < 25) return 255;
  return 255 - static_cast<int>(255 * (elapsed - 25) / 200);
}

void RaceRender_QueueLoadingBar(int percent, int alpha) {
  const int w = ScreenWidth(), h = ScreenHeight();
  const uint8_t a = static_cast<uint8_t>(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
  const uint32_t lit = Rgba(255, 255, 255, a), unlit = Rgba(189, 182, 189, a);
  const int side = w / 80, gap = 3 * w / 640;
  const int y = 434 * h / 480;
  for (int c = 0; c < kLoadingSegments; ++c) {
    // The bar is laid out back from its right edge at 616/640 of the width. At 640 a square is 8
    // wide with a gap of 3: the first starts at 498 and the last ends at 616.
    const Draw2DRect r{616 * w / 640 + c * (side + gap) - 10 * gap - 11 * side, y, side, side};
    Draw2D_QueueRect(0, &r, RaceRender_IsLoadingSegmentLit(percent, c) ? lit : unlit, 1);
  }
}

void RaceRender_LoadingBar(int percent, int present, int alpha) {
  // The car-loading mode shows the full bar last: the race's first frames fade it out.
  if (present && percent >= 100) gbLoadingFadePending = 1;
  // The returns below come before UiScale_BeginMenu, so that call and UiScale_EndMenu stay paired.
  // The pending fade above is set even when nothing is drawn.
  if (KnockoutOver()) return;
  if (LaterTurnPlayer()) {
    Device_ClearTarget();
    return;
  }
  if (present) UiScale_BeginMenu();
  // With present at 0 the work ends here: the bar is queued and a later frame shows it.
  RaceRender_QueueLoadingBar(percent, alpha);
  if (present) {
    Device_SetClearColour(1, kLoadingRgb[0], kLoadingRgb[1], kLoadingRgb[2]);
    Device_ClearTarget();
    Device_ClearDepth();
    Hud_DrawStageTitle(255);
    const int16_t rect[4] = {0, 0, Clip16(gpDisplaySettings ? gpDisplaySettings->width : 640),
                             Clip16(gpDisplaySettings ? gpDisplaySettings->height : 480)};
    Render_DrawView(Race_GetSceneCamera(), rect, 0, 0);
    Present();
    UiScale_EndMenu();
  }
}

// Slot 0 draws the loading screen for all slots; the others just open and close the menu scale. On
// the turn of a player after the first, the target is cleared and nothing else is drawn.
void RaceRender_LoadingScreen(SequenceMachine*, int slot) {
  UiScale_BeginMenu();
  if (KnockoutOver()) {
    UiScale_EndMenu();
    return;
  }
  if (LaterTurnPlayer()) {
    Device_ClearTarget();
  } else if (slot == 0) {
    Device_SetClearColour(1, kLoadingRgb[0], kLoadingRgb[1], kLoadingRgb[2]);
    SceneNode* root = Race_GetSceneRoot();
    SceneNode* camera = Race_GetSceneCamera();
    // Once for each buffer a flipping display may show while the stage loads.
    for (int i = 0; i < 3; ++i) {
      Device_ClearTarget();
      Device_ClearDepth();
      if (root && camera) Scene_PrepareForDraw(root, camera, 0);
    }
    if (ShowFrameStats()) {
      char text[32];
      std::snprintf(text, sizeof text, "FPS: %.2f", static_cast<double>(gfFps));
      Font_DrawText(0, text, 0, 0, 0xFFFFFFFFu, 9);
      Font_DrawText(0, TransformText(), 0, 90, 0xFFFFFFFFu, 9);
    }
    Hud_DrawStageTitle(255);
    RaceRender_QueueLoadingBar(0, 255);
    const int16_t rect[4] = {0, 0, Clip16(gpDisplaySettings ? gpDisplaySettings->width : 640),
                             Clip16(gpDisplaySettings ? gpDisplaySettings->height : 480)};
    Render_DrawView(camera, rect, 0, 0);
    Present();
    // The empty bar waits in the queue for the stage loader's first frame.
    RaceRender_QueueLoadingBar(0, 255);
  }
  UiScale_EndMenu();
}

// ---- Views ----

void RaceRender_QueueFrameStats() {
  const uint32_t red = Rgba(255, 0, 0, 255);
  char lines[8][160];
  const int scene = Game_GetScenePolygonCount(), other = Game_GetOtherPolygonCount();
  const int bits = gpDisplaySettings ? gpDisplaySettings->bitsPerPixel : 32;
  const int w = gpDisplaySettings ? gpDisplaySettings->width : 640, h = gpDisplaySettings ? gpDisplaySettings->height : 480;
  const int textures = Device_GetTextureMemoryKb();
  // Size in bits, kept in 64 bits. Divided by 8192 it is in kilobytes, and the 3 counts three
  // buffers: 640 by 480 at 32 bits gives 3600 K, or 3.5 MB.
  const int64_t buffer = static_cast<int64_t>(w) * h * bits;
  std::snprintf(lines[0], sizeof lines[0], "FPS: %.2f", static_cast<double>(gfFps));
  std::snprintf(lines[1], sizeof lines[1], " Scene Polygons: %d  ", scene);
  std::snprintf(lines[2], sizeof lines[2], " Other Polygons: %d  ", other);
  std::snprintf(lines[3], sizeof lines[3], " Total Polygons: %d  ", scene + other);
  std::snprintf(lines[4], sizeof lines[4], "VRAM used: Textures = %d K (%0.1f MB)   Buffers = %d K (%0.1f MB)", textures,
                textures / 1024.0, static_cast<int>(buffer / 8192 * 3), static_cast<double>(buffer * 3) / 8388608.0);
  const int32_t vertexKb = Render_GetVertexBufferKBytes();
  std::snprintf(lines[5], sizeof lines[5], "VB mem used = %d K (%0.1f MB)", vertexKb, vertexKb / 1024.0);
  std::snprintf(lines[6], sizeof lines[6], "%s", TransformText());
  const int32_t far = gpDisplaySettings ? gpDisplaySettings->maximumDrawDistance : 0;
  const int32_t requested = gpDisplaySettings ? gpDisplaySettings->requestedDrawDistance : 0;
  const int32_t scaled = View_GetScaledDrawDistance();
  const int level = gpDisplaySettings ? gpDisplaySettings->drawDistanceLevel : 0;
  // Distances are 16.16 and shown as whole units. The actual one is the smaller of the requested
  // and the scaled distance, and the setting is shown counting from 1.
  std::snprintf(lines[7], sizeof lines[7],
                "Draw Distance, Actual(scaled) : %d  Requested : %d  Maximum : %d  FrontEnd Setting: %d",
                (requested < scaled ? requested : scaled) >> 16, requested >> 16, far >> 16, level + 1);
  for (int i = 0; i < 8; ++i) Font_DrawText(1, lines[i], 0, 15 * i, red, 9);
}

void RaceRender_QueueDivider(const ViewRect* second, int horizontal) {
  if (!second) return;
  // One pixel thick, on the edge where the second view begins.
  const Draw2DRect line = horizontal ? Draw2DRect{0, second->y, second->width, 1}
                                     : Draw2DRect{second->x, second->y, 1, second->height};
  Draw2D_QueueRect(0, &line, Rgba(0, 0, 0, 255), 2);
}

void RaceRender_PrepareView(SequenceMachine*, int view, int drawHud) {
  // In a split-screen replay view 0 is skipped, here and in RaceRender_FinishView, and view 1 does
  // the work of the first view, including the one clear of the target.
  if (view == 0 && Race_IsSplitScreenReplay()) return;
  if (view == 0 || Race_IsSplitScreenReplay()) {
    Fx_SyncStartLights();
    Device_ClearTarget();  // the frame starts from the clear colour
  }
  // Depth is cleared for each view, the target once a frame; clearing the target again would wipe
  // the view already drawn.
  Device_ClearDepth();
  const ViewRect* rect = Hud_LayoutPlayerViewport(view);
  SceneNode* root = Race_GetSceneRoot();
  SceneNode* camera = Cam_GetViewCamera(view);
  if (Session_GetLocalRacerCount() == 2) Stage_ShowObjectsForPlayer(view);
  Trackside_UpdateNodes();
  Cam_SetupProjection(view);
  // The cars' detail and placement depend on this view's camera.
  Render_SelectCarDetail(view, rect);
  CarLights_UpdateAuto(Cam_GetTargetCar(view));  // headlights by this view's light
  Render_PlaceCarsForView(view);
  Render_OffsetCarPartsForView(view);
  Replay_HideInvisibleCars();  // after the detail masks, which would show them again
  // The sky's meshes are shared by the views: coloured and moved to this view's camera.
  Sky_DrawFrame(view);
  Sky_PlaceForView(view);
  // Comes after the steps that place cars, parts and sky for this view, since the next view moves
  // them again.
  if (root && camera) Scene_PrepareForDraw(root, camera, 0);
  Fx_ShadeViewCars(view);
  Fx_DrawView(Car_GetActiveList(), Car_GetActiveCount(), rect, view);
  // While the pause menu is open no new wheel points or skid marks are made, although the view is
  // still drawn.
  if (!PauseMenu_IsOpen()) {
    Car_UpdateWheelPoints(view);
    Skid_LayMarks(view);
    Skid_DrawView(view);
  }
  if (ShowFrameStats()) RaceRender_QueueFrameStats();
  // The pause menu hides the HUD, except in the view for which its display menu is open.
  if (drawHud && (!PauseMenu_IsOpen() || PauseMenu_IsDisplayMenuOpenFor(view))) {
    UiScale_BeginHud(view, Hud_LayoutPlayerViewport);
    Hud_ClearMessageFlag();
    Hud_DrawPlayer(view, rect);
    UiScale_ApplyHud();
    CoDriver_DrawNotes(view, rect);
    UiScale_ApplyHud();
    Dash_Draw(view);
    UiScale_ApplyHud();
    if (GameInfo_IsNetworkGame()) {
      Hud_DrawNetworkCarLabels();
      UiScale_ApplyHud();
    }
    UiScale_EndHud();
  }
  if (Session_IsTimeTrial() && GameInfo_GetGhostEnabled()) Hud_FadeGhostCar(view);
}

namespace {

constexpr uint8_t kWhiteBytes[4] = {255, 255, 255, 255};

// A name out of a shared buffer, lower-cased for the game fonts.
void CopyFontLower(char* to, size_t size, const char* from) {
  // Copied first, because the conversion works in place and must not change the source. It also
  // frees the shared buffer for the next name.
  std::snprintf(to, size, "%s", from ? from : "");
  Text_ToFontLower(to);
}

// A player's name in the finish-wait message: the knockout heat's entrant code, else the
// name of the player's profile ("" without one).
void FinishWaitName(int player, char* to, size_t size) {
  const char* name = GameInfo_GetGameMode() == 4 ? Bracket_GetPairCode(Bracket_GetCurrentHeatIndex(), player)
                                                 : PlayerSlot_GetName(Hud_SlotOfPlayer(player));
  std::snprintf(to, size, "%s", name ? name : "");
}

// A knockout entrant shown by its code: one of the eight named entrants.
bool IsNamedEntrant(int entrant) {
  const KnockoutEntrant* e = FrontEnd_GetKnockoutEntrant(entrant);
  return e && e->name[0] != '\0';
}

}  // namespace

void RaceRender_QueueFinishWait(const SequenceMachine* machine, int player) {
  // Both players must be local, and the message is for the one in mode 9 while the other is still
  // in mode 8. The count of 100 is an exact match. The range check on player keeps 1 - player at 0
  // or 1.
  if (player < 0 || player > 1 || Session_GetLocalRacerCount() != 2 || PauseMenu_IsOpen() ||
      Race_GetFinishedTicks() != 100 || SlotMode(machine, player) != 9 || SlotMode(machine, 1 - player) != 8) {
    return;
  }
  char name[64], text[256];
  if (Session_IsArcadeRace()) {
    if (!Session_AreRaceRulesOn() || Session_GetRaceRule() != 0) return;
    FinishWaitName(1 - player, name, sizeof name);
    std::snprintf(text, sizeof text, "%s %s %s", Text_Get(133), Text_Get(135), name);
  } else if (Race_GetCaughtCar() == player) {
    // The caught player reads their own name; in the other two cases the message names the
    // opponent.
    FinishWaitName(player, name, sizeof name);
    std::snprintf(text, sizeof text, "%s %s", Text_Get(148), name);
  } else {
    FinishWaitName(1 - player, name, sizeof name);
    std::snprintf(text, sizeof text, "%s %s %s", Text_Get(134), Text_Get(135), name);
  }
  if (const ViewRect* r = Cam_GetPlayerRect(player)) {
    const Draw2DRect cover{r->x, r->y, r->width, r->height};
    Draw2D_QueueRect(0, &cover, Rgba(114, 128, 174, 191), 2);
  }
  RaceTrace_Line("finish wait %d %s", player, text);
  Hud_DrawMessage(text, kWhiteBytes, player, 0, -1, 0);
}

void RaceRender_HeadToHeadLabel(int direct, int view) {
  const bool knockout = GameInfo_GetGameMode() == 4;
  // With one local racer, or players taking turns, the bracket decides. With two racing at once it
  // is asked in a knockout only; other modes count as two humans.
  const bool twoHumans = Session_GetLocalRacerCount() < 2 || GameInfo_GetTakeTurns()
                             ? Bracket_IsTwoHumanHeat() != 0
                             : !knockout || Bracket_IsTwoHumanHeat() != 0;
  // One label serves both views of a shared screen.
  if (twoHumans && view != 0) return;
  char names[2][64];
  if (knockout) {
    const int heat = Bracket_GetCurrentHeatIndex();
    for (int side = 0; side < 2; ++side) {
      // Entrants with a name of their own are shown by the pair's code, the rest by the pair's
      // name.
      const bool named = IsNamedEntrant(Bracket_GetCurrentEntrant(side));
      CopyFontLower(names[side], sizeof names[side],
                    named ? Bracket_GetPairCode(heat, side) : Bracket_GetPairName(heat, side));
    }
  } else {
    // Outside a knockout the names come from the results, so without a stage time table there is
    // no label.
    if (!Results_HasStageTimeTable()) return;
    const int heat = Session_GetTurnPlayer();
    for (int side = 0; side < 2; ++side) {
      CopyFontLower(names[side], sizeof names[side], PlayerSlot_FormatDriverName(Results_GetHeatDriver(heat, side)));
    }
  }
  char label[256];
  std::snprintf(label, sizeof label, "%s %s %s", names[0], Text_Get(117), names[1]);
  const int w = gpDisplaySettings ? gpDisplaySettings->width : 640;
  const int h = gpDisplaySettings ? gpDisplaySettings->height : 480;
  const int x = 24 * w / 640, y = 24 * h / 480;
  RaceTrace_Line("head-to-head %d %d %s", x, y, label);
  if (direct) {
    Font_DrawText(2, label, x, y, 0xFFFFFFFFu, 17);
  } else {
    Hud_DrawMessage(label, kWhiteBytes, view, 1, x, y);
  }
}

int RaceRender_TwoHumansOnScreen() {
  // A knockout or a turn-taking race counts here only if Bracket_IsTwoHumanHeat says so.
  const bool shared = Session_GetLocalRacerCount() == 2 && !GameInfo_GetTakeTurns() && GameInfo_GetGameMode() != 4;
  return shared || Bracket_IsTwoHumanHeat() ? 1 : 0;
}

int RaceRender_ShowsDivider(const SequenceMachine* machine) {
  if (!RaceRender_TwoHumansOnScreen() || Race_IsSplitScreenReplay() || PauseMenu_IsOpen()) return 0;
  // With slot 1 in mode 10 the divider goes, unless the end menu is up.
  return SlotMode(machine, 1) != 10 || StageMenu_IsEndMenu() ? 1 : 0;
}

void RaceRender_QueueFinishNotice() {
  const int text = Race_GetFinishNoticeText();
  if (text == 0) return;
  const int w = gpDisplaySettings ? gpDisplaySettings->width : 640;
  const int h = gpDisplaySettings ? gpDisplaySettings->height : 480;
  RaceTrace_Line("finish notice %s", Text_Get(text));
  Font_DrawText(2, Text_Get(text), w / 2, h / 2, 0xFFFFFFFFu, 18);
}

void RaceRender_FinishView(SequenceMachine* machine, int view) {
  if (view == 0 && Race_IsSplitScreenReplay()) return;
  if (gbLoadingFadePending) {
    // The clock starts with the first race frame and not with the last loading frame, so time
    // spent between the two does not shorten the fade.
    gnLoadingFadeStart = Host_GetGameClock();
    gbLoadingFadePending = 0;
    gbFadeClockStarted = 1;
  }
  const bool last = IsLastSlot(machine, view);
  const int racers = Session_GetLocalRacerCount();
  // Queued by the last slot, so that it lies over both views.
  if (last) {
    for (int i = 0; i < racers && i < 2; ++i) {
      Fade_Draw(i, Cam_GetPlayerRect(i), PauseMenu_IsOpen());
      RaceRender_QueueFinishWait(machine, i);
    }
  }
  if (last && view == 1 && RaceRender_ShowsDivider(machine)) {
    // The layout is refreshed before its rectangle is read: entry 2 is used for a horizontal split
    // and entry 4 for a vertical one.
    Cam_LayoutViews();
    const bool horizontal = GameInfo_GetSplitHorizontal() != 0;
    RaceRender_QueueDivider(Cam_GetLayoutRect(horizontal ? 2 : 4), horizontal);
  }
  if (gbFadeClockStarted && SlotMode(machine, view) < 8 && GameInfo_GetGameMode() != 4) {
    UiScale_BeginMenuOverlay();
    const uint32_t t = Host_GetGameClock() - gnLoadingFadeStart;
    const int alpha = RaceRender_LoadingFadeAlpha(t);
    int w = 640, h = 480;
    if (gpDisplaySettings) w = gpDisplaySettings->width, h = gpDisplaySettings->height;
    // Once the fade is over alpha is -1 and this byte would read 255; the test below keeps such a
    // colour off the screen.
    const uint32_t colour = Rgba(kLoadingRgb[0], kLoadingRgb[1], kLoadingRgb[2], static_cast<uint8_t>(alpha));
    if (alpha >= 0) {
      const Draw2DRect screen{0, 0, w, h};
      Draw2D_QueueRect(0, &screen, colour, 1);
      Hud_DrawStageTitle(alpha);
      RaceRender_QueueLoadingBar(100, alpha);
    }
    // One sample of the fade for the race trace: it runs on the clock, not on race steps,
    // so a test cannot ask for its frame by step. A slow first frame may pass it by.
    if (!gbFadeMidwayTraced && t >= 125) {
      gbFadeMidwayTraced = 1;
      if (alpha >= 0) {
        RaceTrace_Line("loading fade %u rect 0 0 %d %d colour %08x", t, w, h, colour);
      } else {
        RaceTrace_Line("loading fade %u over", t);
      }
    }
    UiScale_EndMenuOverlay();
  }
  const ViewRect* rect = Hud_LayoutPlayerViewport(view);
  SceneNode* camera = Cam_GetViewCamera(view);
  // Drawn after everything for this view has been queued. Presenting is left to the last slot, so
  // both views reach the screen in one frame.
  if (rect && camera) DrawViewFromRect(camera, rect, view, 1);
  if (last) Present();
}

// ---- Mode handlers ----

void Race_ModePreRaceMenuDraw(SequenceMachine*, int) {
  SceneNode* root = Race_GetSceneRoot();
  SceneNode* camera = Race_GetSceneCamera();
  Device_ClearTarget();
  Device_ClearDepth();
  if (!root || !camera) return;
  Scene_PrepareForDraw(root, camera, 0);
  const int16_t rect[4] = {0, 0, Clip16(gpDisplaySettings ? gpDisplaySettings->width : 640),
                           Clip16(gpDisplaySettings ? gpDisplaySettings->height : 480)};
  Render_DrawView(camera, rect, 0, 1);
  Present();
}

void Race_ModePrepareDraw(SequenceMachine* machine, int slot) { RaceRender_LoadingScreen(machine, slot); }

void RaceRender_Init(SequenceMachine* machine, int slot) {
  Font_SetLayer(2);
  if (GameInfo_GetGameMode() == 4) return;
  RaceRender_PrepareView(machine, slot, 1);
  RaceRender_FinishView(machine, slot);
}

void RaceRender_Countdown(SequenceMachine* machine, int slot) {
  RaceRender_PrepareView(machine, slot, 1);
  // Queued between the two halves, because RaceRender_FinishView draws the view and may present
  // the frame.
  if (Session_IsSuperSpecialRace() && !GameInfo_IsNetworkGame()) RaceRender_HeadToHeadLabel(0, slot);
  RaceRender_FinishView(machine, slot);
}

void RaceRender_Running(SequenceMachine* machine, int slot) {
  RaceRender_PrepareView(machine, slot, 1);
  RaceRender_FinishView(machine, slot);
}

void RaceRender_Finished(SequenceMachine* machine, int slot) {
  // With two local racers the HUD goes at 100 ticks, the count at which RaceRender_QueueFinishWait
  // can show its message. A single racer keeps it.
  const int hud = Session_GetLocalRacerCount() == 1 || Race_GetFinishedTicks() < 100;
  RaceRender_PrepareView(machine, slot, hud);
  RaceRender_QueueFinishNotice();
  RaceRender_FinishView(machine, slot);
}

void RaceRender_ActionReplay(SequenceMachine* machine, int slot) {
  RaceRender_PrepareView(machine, slot, 0);
  if (IsLastSlot(machine, slot)) Screens_Draw(machine, slot);
  RaceRender_FinishView(machine, slot);
}

void RaceRender_Demo(SequenceMachine* machine, int slot) {
  RaceRender_PrepareView(machine, slot, 0);
  const int w = gpDisplaySettings ? gpDisplaySettings->width : 640;
  const int h = gpDisplaySettings ? gpDisplaySettings->height : 480;
  Font_DrawText(2, Text_Get(113), 30 * w / 640, 67 * h / 480, 0xFFFFFFFFu, 17);
  RaceRender_FinishView(machine, slot);
}

void RaceRender_ResetLoadingFade() {
  // All of the fade's state is cleared together: a clock left running would let an old fade go on,
  // and a set trace flag would keep the next sample out of the trace.
  gbLoadingFadePending = 0;
  gbFadeClockStarted = 0;
  gbFadeMidwayTraced = 0;
  gnLoadingFadeStart = 0;
}
