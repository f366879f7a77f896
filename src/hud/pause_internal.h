// The in-race pause menu's pages and state, shared by its update and drawing halves.
#pragma once

#include <cstdint>

#include "core/fxmath.h"
#include "core/session.h"
#include "host/clock.h"
#include "ui/menu.h"

struct TextureSurface;

struct PausePages {
  Menu root, leave, host, retire, player, options, display, camera, sound, hidden, closed;
};

struct PauseState {
  int open;
  int justOpened;
  uint8_t pausingPlayer;
  uint8_t optionsPlayer;
  Menu* current;
  Menu* shown;
  int8_t rootCursor;
  uint16_t closeMask;
  int cameraPreview;
  int16_t targetPitch;
  FxVector targetOffset;
  int32_t targetDistance;
  FxVector savedOffset;
  int32_t savedDistance;
  int16_t savedPitch;
  CameraSetup slotCamera;  // the player's own camera set-up when the camera page was entered
  int hasSlotCamera;
  int savedMusic, savedEffects, savedSpeech;
  uint8_t optionWorking, optionSaved;
  int netHost;
  StepAccumulator cameraClock;
  StepAccumulator fadeClock;  // the menu's fades step at the race's rate
  TextureSurface* arrow;
  TextureSurface* dimArrow;
  TextureSurface* knockout;
  TextureSurface* crtna;
};

extern PausePages gsPausePages;
extern PauseState gsPause;

inline constexpr uint32_t kPauseHighlight = 0xFAFAFAFFu;
inline constexpr uint32_t kPauseDim = 0xA7ACDBFFu;
inline constexpr uint32_t kPauseSeparator = 0xFAFAFA80u;
inline constexpr uint32_t kPauseBackdrop = 0x7280AEBFu;
inline constexpr uint32_t kPauseCameraBackdrop = 0x7280AE73u;
inline constexpr uint32_t kPauseGreyed = 0xA7ACDB80u;

// Leave text of the root and the leave page by game mode (0-12).
int PauseMenu_LeaveText(int gameMode);
int PauseMenu_SharedScreen();  // two local racers share the screen
void PauseMenu_Leave();         // the pause screen's leave: input back to driving, menu closed

// Display callbacks.
void PauseMenu_Display(Menu* menu);
void PauseSubMenu_Display(Menu* menu);
void PauseOptionsMenu_Display(Menu* menu);
void PauseDisplayMenu_Display(Menu* menu);
void PauseCameraMenu_Display(Menu* menu);
void PauseSoundMenu_Display(Menu* menu);
void PauseOptionMenu_Display(Menu* menu);
void PauseClosedMenu_Display(Menu* menu);
void PauseMenu_DrawHeader(Menu* menu);
