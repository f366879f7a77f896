// The service screen's 2D panels and the rally map, drawn over the park in 640 by 480
// authoring units; shared by the service area's own files and its tests.
#pragma once

#include <cstddef>
#include <cstdint>

struct TextureSurface;

// ---- Text slots: each reveals what it controls (mode 0 hidden, 1 the fraction, 2 all) ----
inline constexpr int kServiceTextSlots = 8;
struct ServiceTextSlot {
  int32_t fraction;  // 16.16 after the curve, read in mode 1
  int32_t duration;  // hundredths
  int32_t start;     // game clock
  int32_t mode;      // 0 idle, 1 running, 2 done
  int32_t curve;     // 0 linear, 1 square (slow start), 2 square root (quick start)
};
static_assert(sizeof(ServiceTextSlot) == 20);
extern ServiceTextSlot gaServiceTextSlots[kServiceTextSlots];
void ServiceSlots_ShowAll();
// Starts the idle slots on their fixed schedule (slots 1 and 3 wait for slot 0), every loop frame.
void ServiceText_StartSlots();
// Advances the running slots, then the pulsing highlight.
void ServiceText_UpdateSlots();
int ServiceText_GetMode(int slot);
void ServiceText_CompleteAll();  // every text shown whole
void ServiceText_ResetSlot(int slot);
void ServiceText_ResetAll();

// ---- The refusal flash: on, off, on over 0.3 s ----
void Service_StartFlash();
void Service_StopFlash();
void Service_UpdateFlash();
int Service_GetFlashPhase();
// Hundredths left of a network player's turn: 6101 at its start, 0 once it is over.
int32_t Service_GetNetTurnTimeLeft();

// ---- Colours (RGBA, red in the top byte) ----
inline constexpr uint32_t kServiceTextGrey = 0x4F4F4FFFu;
inline constexpr uint32_t kServiceWhite = 0xFFFFFFFFu;
inline constexpr uint32_t kServiceHalfWhite = 0xFFFFFF80u;
inline constexpr uint32_t kServiceFlashRed = 0xC65454FFu;
inline constexpr uint32_t kServiceSliderFrame = 0xC7C7D4FFu;
inline constexpr uint32_t kServiceComponentBox = 0xE7EBC6FFu;
inline constexpr uint32_t kServiceCostBox = 0xC9D6D8FFu;
inline constexpr uint32_t kServiceMapFrame = 0x575757FFu;

extern uint32_t gnServiceHighlight;  // the pulsing grey
void Service_UpdateHighlightColour();

// Authoring units to screen pixels, truncated.
int Service_X(int x);
int Service_Y(int y);

// Slot-revealed texts; both return the end x in pixels (the start when nothing is drawn).
int Service_DrawTwoToneText(int slot, int fontA, int fontB, const char* text, int x, int y, uint32_t colourA,
                            uint32_t colourB, int flags);
int Service_DrawAnimatedText(int slot, int fontA, int fontB, const char* text, int x, int y, uint32_t colourA,
                             uint32_t colourB, int flags);
// The same at a screen position in pixels.
int Service_DrawAnimatedTextAt(int slot, int fontA, int fontB, const char* text, int x, int y, uint32_t colourA,
                               uint32_t colourB, int flags);
// A text drawn whole at a screen position in pixels; returns the end x.
int Service_DrawPlainText(int font, const char* text, int x, int y, uint32_t rgba, int flags);
// Every text the two calls above draw, whole, at its pixel position (null: none).
using ServiceTextRecorder = void (*)(void* context, int font, const char* text, int x, int y, int flags);
void Service_SetTextRecorder(ServiceTextRecorder recorder, void* context);
// A text file's line with up to two numbers put in: only "%d"-like conversions take a
// value, "%%" is a percent sign, any other '%' is copied as it stands.
void Service_FormatNumbers(char* out, size_t size, const char* format, int first, int second);
// A rectangle (authoring units) scaled by a slot's fraction: both sides, or the width only.
void Service_ScaleBySlot(int slot, int32_t rect[4]);
void Service_ScaleWidthBySlot(int slot, int32_t rect[4]);

// The shown service time after one frame of following the remaining time.
int32_t Service_FollowTime(int32_t shown, int32_t remaining);
// A bar of `strips` strips over a rectangle (authoring units) blending from a through b
// to c (RGBA, the alpha not used); fewer than one strip draws nothing.
void Service_DrawGradientBar(int x, int y, int width, int height, int strips, uint32_t a, uint32_t b, uint32_t c);
// Left edge of the set-up slider's marker for value v of n positions.
int Service_SliderMarkerX(int v, int n);
// Screen pixels a list icon sits above its row's middle: the large texture set's icons are taller.
enum ServiceRowIcon { kServiceIconArrow, kServiceIconMark, kServiceIconDamage };  // mark: tick, cross, box
int Service_RowIconLift(ServiceRowIcon icon, int largeTextures);

void Service_DrawTopBar(int whiteFlag, int current, const int16_t* labels, int count);
void Service_DrawTimeBox();
void Service_DrawClassBox();
void Service_DrawSetupSlider(int adjusting, int row, int value);
void Service_DrawDamageBar(int startPercent, int percent);
void Service_DrawItemList(int rows, int highlighted, int kind, int x0, int y0, int whiteFlag);
void Service_AnimateBanner(int x, int y, int width, int height);
void Service_DrawStagesPanel(int value, int valueCount);
// Item 0's value count: 1 for the rally's last stage and the single-stage modes, else 2.
// The rally-map sections shown, 1 or 2: also the map item's value count.
int RallyMap_GetSectionCount();
void Service_DrawComponentBox(int repair);
void Service_DrawCallouts(int player);
void Service_DrawSavePanel(int saveValue);

// The menus' pictures: damage levels, arrows, icons, components (the Common archive) and
// the rally's banner (the Day archive).
struct ServicePanelTextures {
  TextureSurface* damage[3];  // red, orange, yellow
  TextureSurface* arrows[2];  // highlighted, plain
  TextureSurface* tick;
  TextureSurface* cross;
  TextureSurface* box;
  TextureSurface* circle;
  TextureSurface* parts[12];
  TextureSurface* banner;
};
extern ServicePanelTextures gsServicePanelTextures;

// ---- The rally map ----
inline constexpr int kRallyMapPanel[4] = {28, 114, 256, 246};
inline constexpr int kRallyMapMaxSections = 2;

struct RallyMapSection {
  TextureSurface* texture;
  int16_t marker[4];   // x, y, width, height
  int16_t current[4];
  int32_t zoomStart, zoomTarget, zoom, zoomDuration;  // 16.16; the duration in hundredths
  int32_t overlayFade, insetFade;
  int32_t mapRect[4];  // left, right, top, bottom in the main map (16.16)
  int32_t zoomStartTime, fullZoomTime, fadeDoneTime;
  uint8_t stage;
  int32_t animating;
  uint8_t shown;  // 0: a stage of the next day, with neither map nor marker loaded
};
struct RallyMapState {
  RallyMapSection sections[kRallyMapMaxSections];
  int8_t selected;
  int32_t selectionTime;
  int32_t ripple;  // 16 bits: one turn every 0.75 s
  int32_t sectionCount;
  int dayFirst, dayCount;  // the current day's first stage and its number of sections
  int stageOfSection[4];
  TextureSurface* mainMap;
  TextureSurface* sectionMaps[4];
  TextureSurface* symbols[9];
  TextureSurface* arrow;
  int legend[6];
};
extern RallyMapState gsRallyMap;

// The weather kinds of the stages ahead (100: unknown), built with the service world.
inline constexpr int kServiceForecastMax = 20;
struct ServiceForecast {
  uint8_t kinds[kServiceForecastMax];
  int count;
};
extern ServiceForecast gaServiceForecast;
void Service_BuildForecastList();

extern const uint8_t gaRallyMapMarkers[8][11][2];
// Sections of the day of `stage` (4, or 3 or 2 on the last day by the rally).
int RallyMap_DaySectionCount(int stage, int rally);
void RallyMap_SetDay();  // the day of the next stage: its first stage and its sections
void RallyMap_Load();     // the day, then the maps, symbols and arrow
void RallyMap_InitSections(int sectionCount, int32_t now);
void RallyMap_ToggleZoom(int32_t now);
void RallyMap_ZoomOut(int32_t now);
// Makes `section` (-1: none) the selected one at game clock `now`; the zoom state goes
// with it from the section selected before.
void RallyMap_ExchangeSelection(int section, int32_t now);
// Returns 0 while the selected section animates: the selection stays, the zoom runs on.
int RallyMap_SelectSection(int value, int32_t now);
int RallyMap_IsAnimating();  // the selected section zooms: the menu's inputs are off
void RallyMap_Animate(int32_t now);
int32_t RallyMap_TemperatureFraction(int degrees);  // 16.16 along the bar
void Service_DrawRallyMap();
void RallyMap_DrawMarkers();
void RallyMap_DrawLegend();
void RallyMap_DrawStageInfo(int stage);
// The rally's four description lines, typed out by slot 5.
void RallyMap_DrawRallyText(int rally);
void RallyMap_DrawTemperature(int stage);
