// The in-race display's entry points: the pause menu over a paused race and the
// race states' drawing. The loading screen is a bar; the race states draw the local
// racers' views of the stage and nothing over them yet.
#include "hud/hud.h"

#include "core/sequence.h"
#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/session.h"
#include "gfx/device/device.h"
#include "race/race.h"
#include "render/render.h"
#include "ui/ui.h"

namespace {

// The views of the stage, each through its camera into its rectangle.
void DrawStageViews(int slotIndex) {
  if (slotIndex != 0) return;  // one frame holds every view
  SceneNode* root = Race_GetSceneRoot();
  if (!root) return;
  Device_ClearTarget();
  Device_ClearDepth();
  const int views = Session_GetLocalRacerCount() >= 2 ? 2 : 1;
  for (int v = 0; v < views; ++v) {
    SceneNode* camera = Cam_GetViewCamera(v);
    if (!camera) continue;
    const ViewRect* r = Cam_GetPlayerRect(v);
    const int16_t rect[4] = {r->x, r->y, r->width, r->height};
    Cam_SetupProjection(v);
    Render_SelectCarDetail(v, r);
    Render_PlaceCarsForView(v);
    Render_OffsetCarPartsForView(v);
    Scene_PrepareForDraw(root, camera, 0);
    Render_DrawView(camera, rect, v, 1);
  }
  Device_EndFrame();
}

}  // namespace

void RaceRender_LoadingBar(int percent, int, int) {
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  SceneNode* camera = Race_GetSceneCamera();
  const int32_t w = gpDisplaySettings ? gpDisplaySettings->width : 640;
  const int32_t h = gpDisplaySettings ? gpDisplaySettings->height : 480;
  Device_SetClearColour(1, 0, 0, 0);
  Device_ClearTarget();
  Device_ClearDepth();
  const int32_t frameWidth = w / 2, barHeight = h / 24 > 4 ? h / 24 : 4;
  const Draw2DRect frame{(w - frameWidth) / 2 - 2, h * 3 / 4 - 2, frameWidth + 4, barHeight + 4};
  const Draw2DRect bar{(w - frameWidth) / 2, h * 3 / 4, frameWidth * percent / 100, barHeight};
  Draw2D_QueueRect(0, &frame, 0x606060FFu, 1);
  if (bar.width > 0) Draw2D_QueueRect(0, &bar, 0xE0C040FFu, 1);
  if (Font_IsLoaded(1)) Font_DrawText(1, "Loading", w / 2, h * 3 / 4 - 30, 0xFFFFFFFFu, 2);
  const int16_t rect[4] = {0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h)};
  Render_DrawView(camera, rect, 0, 0);
  Device_EndFrame();
}
namespace {
int gbPauseMenuOpen = 0;
int gbPauseMenuWasOpened = 0;
}

int PauseMenu_IsOpen() { return gbPauseMenuOpen; }
void PauseMenu_SetOpen(int open) {
  if (open && !gbPauseMenuOpen) gbPauseMenuWasOpened = 1;
  gbPauseMenuOpen = open != 0;
}
int PauseMenu_WasOpened() { return gbPauseMenuWasOpened; }
void PauseMenu_ClearWasOpened() { gbPauseMenuWasOpened = 0; }
void Race_PausedStep(SequenceMachine*) {}
void Race_PausedDraw(SequenceMachine*) {}

void Race_ModePreRaceMenuDraw(SequenceMachine*, int) {}
void Race_ModePrepareDraw(SequenceMachine*, int) {}
void Race_ModeInitDraw(SequenceMachine*, int slotIndex) { DrawStageViews(slotIndex); }
void Race_ModeCountdownDraw(SequenceMachine*, int slotIndex) { DrawStageViews(slotIndex); }
void Race_ModeRunningDraw(SequenceMachine*, int slotIndex) { DrawStageViews(slotIndex); }
void Race_ModeFinishedDraw(SequenceMachine*, int slotIndex) { DrawStageViews(slotIndex); }
void Race_ModeActionReplayDraw(SequenceMachine*, int slotIndex) { DrawStageViews(slotIndex); }
void Race_ModeDemoReplayDraw(SequenceMachine*, int slotIndex) { DrawStageViews(slotIndex); }

void Hud_ResetRaceDisplays() {}

void PlayerSlot_AwardChallengeMedal(int slot, int groupFlag, int place) {
  PlayerProfile* p = PlayerSlot_GetProfile(slot);
  if (!p || place < 0 || place > 2) return;
  const int difficulty = GameInfo_GetDifficulty();
  const int shift = difficulty == 1 ? (groupFlag ? 12 : 8) : difficulty == 2 ? (groupFlag ? 14 : 10) : 6;
  const uint32_t value = static_cast<uint32_t>(3 - place);
  if (((p->medalWordA >> shift) & 3u) >= value) return;
  p->medalWordA = (p->medalWordA & ~(3u << shift)) | value << shift;
  ++p->medalCount;
  Profile_MarkDirty(p);
}

// Nothing is drawn until the 2D layer has fonts.
void Hud_DrawMessage(const char*, const void*, int, int, int, int) {}
// No view fades are drawn yet, so none reaches its midpoint.
void Fade_StartOutIn(int, FadeCallback, int, int, uint32_t, int) {}
