// Inside the HUD: the split timing state the tick keeps and the drawing reads, shared by
// the HUD folder's files and its tests.
#pragma once

#include <cstddef>
#include <cstdint>

struct ViewRect;
struct TextureSurface;
struct Archive;

inline constexpr int kHudSplitSlots = 13;  // splits 0-12; a thirteenth split keeps its time
inline constexpr int kHudPlayers = 2;
inline constexpr int kHudFlashTicks = 125;
inline constexpr int kHudSplitShowTicks = 75;

struct SplitPoint {
  int32_t routePoint;
  int32_t distance;  // 16.16 length / 100
};

struct HudPlayerTiming {
  int32_t placeAtSplit;
  int32_t splitIndex;
  int32_t timeAtSplit;
  int32_t referenceAtSplit;
  int32_t displayedTime;
  int32_t splitTimes[kHudSplitSlots];
};

enum HudMessage { kMsgRule2Lap, kMsgNewRecord, kMsgOwnBest, kMsgSessionBest, kMsgLastLap, kMsgCount };

struct HudPlayerSplitState {
  int32_t message[kMsgCount];
  uint8_t flash;
  uint8_t rule2Laps;
  uint8_t splitShow;
  uint8_t flashAlpha;
  int32_t duelGap, duelWaiting, duelLeads, duelShown;
};

struct HudSplitState {
  HudPlayerSplitState player[kHudPlayers];
  int32_t setUpDone;
  int32_t referenceTotal;
  int32_t timerLimit;
  int32_t ownBest;
  int32_t rule1Remaining;
  int32_t ruleDecidedPlayed;
  int32_t netPending, netPendingSplit, netNoBest;
  int32_t sessionBest;
  char sessionBestName[4];
  int32_t upSample, downSample, blipSample;  // -1 before loading
  int32_t layoutWidth, layoutHeight, layoutHorizontal;
};

struct SplitBarBox {
  int16_t x, y, w, h;
};
struct SplitBarState {
  SplitBarBox boxes[20];
  uint32_t sectorColours[kHudSplitSlots + 1];
  SplitBarBox filled, remaining;
};

// A network car's place along the bar: the timing-line sector it is in and how far into
// it (16.16).
struct HudNetProgress {
  int32_t sector;
  int32_t fraction;
};
inline constexpr int kHudNetCars = 8;

extern HudSplitState gsSplitTiming;
extern HudNetProgress gaNetProgress[kHudNetCars];
extern HudPlayerTiming gaHudPlayerTiming[kHudPlayers];
extern int32_t gaReferenceSplits[kHudSplitSlots];
extern int32_t gaBoardRows[kHudPlayers][3];
extern SplitPoint gaSplitPoints[kHudSplitSlots];
extern int32_t gnSplitCount;
extern SplitBarState gaSplitBars[kHudPlayers];

// Sounds go through this so that tests can hear them; (sample, volume, frequency) ->
// handle.
extern int (*gpfnHudPlaySound)(int sample, int32_t volume, int frequency);

inline constexpr uint32_t HudRgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return static_cast<uint32_t>(r) << 24 | static_cast<uint32_t>(g) << 16 | static_cast<uint32_t>(b) << 8 | a;
}
inline constexpr uint32_t kSectorDefault = HudRgba(188, 189, 221, 150);
inline constexpr uint32_t kSectorFaster = HudRgba(46, 250, 164, 255);
inline constexpr uint32_t kSectorSlower = HudRgba(138, 0, 0, 255);

int Hud_HasReference();
int Hud_GetScreenWidth();
int Hud_GetScreenHeight();
int Hud_IsTopAndBottom();
int Hud_SlotOfPlayer(int player);

// The whole route length, 16.16 / 100; fills the split points and count.
int32_t Hud_ComputeSplitPositions();
void SplitBar_UpdateFill(int player);
void SplitBar_Draw(int player);
// The bar with every network player's mark on it, this machine's on top.
void SplitBar_DrawNet(int player);
void SplitBar_DrawNetMarker(const SplitBarBox* boxes, int car);
// The timing-line sector at a route point plus hundredths of a point.
HudNetProgress Stage_GetSectorProgress(int point, int hundredths);
// Every step of a network race: each network car's place along the bar.
void Hud_UpdateNetProgress();
// The network marks above and below the bar (modes 8 and 9); null when not loaded.
extern const TextureSurface* gpNetMarkA;
extern const TextureSurface* gpNetMarkB;
// A player's marker colour from the roster as the 2D queue's colour word.
uint32_t Hud_NetPlayerColour(uint32_t id);

// The stage map's fit of the route: centre and scale.
struct StageMapFrame {
  int32_t centreX, centreZ;
  uint32_t scale;
};
extern StageMapFrame gsStageMapFrame;
extern const TextureSurface* gpStageMapImage;
extern const TextureSurface* gpStageMapMarker;
// A route point's place on a map rectangle.
void StageMap_PointToScreen(int32_t x, int32_t z, int mx, int my, int mw, int mh, int* sx, int* sy);
void StageMap_Draw(int player, const ViewRect* rect);

void Hud_DrawRecordBoard(int player, const ViewRect* rect);
void Hud_DrawRivalBoard(int player, const ViewRect* rect);
// Network modes 8, 9 and 11: the roster's live standings, this machine's row in blue.
void Hud_DrawNetStandings(const ViewRect* rect);
void Hud_DrawChallengePanel(int player);
void Hud_DrawStagePanel(int player, const ViewRect* rect);
void Hud_DrawSplitDelta(int player);
// Row colour while a flagged row flashes at flash counter c (unchanged below 120).
uint32_t Hud_FlashColour(uint32_t colour, int counter);
// A board row's driver name, upper-cased for the game fonts; "" when nobody holds the
// place.
void Hud_FormatDriverName(char* out, size_t size, int place, int split, int shortForm, int atSplit);

// The text's first "%d" or "%i" replaced by the number; other conversions stay as written.
void Hud_FormatNumber(char* out, size_t size, const char* format, int number);

// The screens drawn in 640 x 480 layout units (pause, stage-end and knockout screens): the
// size those units scale to, the menu scaling's virtual screen while it is active, taken
// at the start of each draw.
extern int gnHudScreenW, gnHudScreenH;
void Hud_TakeScreenSize();
inline int Hud_ScaleX(int n) { return gnHudScreenW * n / 640; }
inline int Hud_ScaleY(int n) { return gnHudScreenH * n / 480; }
// A picture of the archive (".dds" or ".tga"); null when it holds neither, instead of the
// missing-file box.
TextureSurface* Hud_LoadArchiveTexture(Archive* archive, const char* path);
const TextureSurface* CodriverArrows_GetTexture();  // null when not loaded
