// The in-race pause menu: its pages, built once per race, and the paused frame that
// replaces the race machine's step while it is open. The option pages edit live: the
// HUD, the chase camera and the music follow every change, and backing out puts the
// values from before the page back.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "car/car.h"
#include "core/gameinfo.h"
#include "core/sequence.h"
#include "core/session.h"
#include "gfx/device/device.h"
#include "host/archive.h"
#include "host/gamefile.h"
#include "host/install.h"
#include "hud/hud.h"
#include "hud/pause_internal.h"
#include "hud/stage_menu_internal.h"
#include "input/input.h"
#include "race/imports.h"
#include "race/car_sound.h"
#include "race/race.h"
#include "render/render.h"
#include "ui/screens.h"
#include "ui/ui.h"

// The pages live here for good and link to each other by address, so a page may be named as a
// target or parent before it has been built.
PausePages gsPausePages;
// current is the page navigation has chosen and shown is the one being drawn and updated;
// PauseMenu_RunFrame copies the first into the second once per frame.
PauseState gsPause;

namespace {

// An item id, not a position: the entries before it vary with the game mode and network role.
constexpr int kRootResume = 7;

PausePages& P() { return gsPausePages; }

int TurnPlayer() { return Session_GetTurnPlayer(); }
// Slots are counted across the turn order and views only on this screen. With turn player 1 and
// options player 0 the slot is 1 while the view is 0.
int OptionsSlot() { return TurnPlayer() + gsPause.optionsPlayer; }
int OptionsView() { return gsPause.optionsPlayer; }

void InitPage(Menu* menu, Menu* parent) {
  Menu_Init(menu, nullptr, -1, 0, parent, nullptr, 1, 0, 1);
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// (count - 1) x value / range, rounded to nearest, kept inside the option's values.
int IndexFrom(const MenuItem* item, double value, double range) {
  if (!item || item->optionCount == 0) return 0;
  const int last = item->optionCount - 1;
  return Clamp(static_cast<int>(std::lround(last * value / range)), 0, last);
}

// A missing item is passed over, so callers can set entries that some game modes leave out. The
// index is clamped to the item's values.
void SetIndex(Menu* menu, int16_t itemId, int index) {
  if (MenuItem* item = Menu_FindItem(menu, itemId)) {
    item->optionIndex = static_cast<uint8_t>(item->optionCount ? Clamp(index, 0, item->optionCount - 1) : 0);
  }
}

// Zero also means that the item is missing. Where that would matter, callers test Menu_FindItem
// first.
int IndexOf(Menu* menu, int16_t itemId) {
  const MenuItem* item = Menu_FindItem(menu, itemId);
  return item ? item->optionIndex : 0;
}

bool IsChallenge() { return Session_IsChallengeMode() != 0; }

// Taking it off the screen stack closes it through its leave call; opened straight (as
// the tests do) it closes here.
void EndPause() {
  if (!Screens_Remove(kScreenPause)) PauseMenu_Leave();
}

// ---- Root ----

void PauseMenu_Enter(Menu* menu, int returning) {
  // Coming back from a subpage keeps the cursor on the entry that led there; only a fresh opening
  // moves it to resume.
  if (!returning) Menu_SelectItemById(menu, kRootResume);
  gsPause.rootCursor = menu->cursor;
}

// The third entry is never shown: the cursor jumps over it in the direction it came from.
void PauseMenu_Update(Menu* menu) {
  // Moving down from 1 lands on 2 and goes on to 3; moving up from 3 lands on 2 and goes on to 1.
  // The remembered position must be refreshed after this jump, as the next direction is judged
  // from it.
  if (menu->cursor == 2) menu->cursor = gsPause.rootCursor < 2 ? 3 : 1;
  gsPause.rootCursor = menu->cursor;
}

// BuildConfirm adds the back entry last, so a hasty confirm returns to the root instead of
// carrying out the action.
void PauseConfirmMenu_Enter(Menu* menu, int) { Menu_SetCursor(menu, menu->itemCount - 1); }

// The choice steers both OptionsSlot and OptionsView, and so decides whose display and camera
// settings the later pages edit. With one local racer this page is not linked from the root and
// the value stays 0.
void PausePlayerMenu_OnChoose(Menu* menu, MenuItem*) {
  gsPause.optionsPlayer = static_cast<uint8_t>(menu->cursor == 1 ? 1 : 0);
}

// ---- Options ----

void PauseOptionsMenu_Enter(Menu* menu, int returning) {
  // Changes on this page reach the game info only in PauseOptionsMenu_OnApply. Reloading after a
  // visit to the display or camera page would drop those not yet applied.
  if (returning) return;
  SetIndex(menu, 2, GameInfo_GetSplitHorizontal() ? 1 : 0);
  SetIndex(menu, 4, GameInfo_GetImperialUnits() ? 1 : 0);
}

void PauseOptionsMenu_OnApply(Menu*, MenuItem*) {
  Menu* options = &P().options;
  GameInfo_SetSplitHorizontal(IndexOf(options, 2));
  const int imperial = IndexOf(options, 4);
  // Compared before the setter below overwrites the old unit.
  const bool changed = (GameInfo_GetImperialUnits() != 0) != (imperial != 0);
  GameInfo_SetImperialUnits(imperial);
  // The dashboard shows the new unit at once, not at the race's next step.
  if (changed) Dash_Update(gsPause.optionsPlayer);
}

// ---- Display ----

int DisplayModeIndex(int bits) {
  const int mode = bits & 3;
  return PauseMenu_SharedScreen() ? 2 - mode : (mode != 2 ? 1 : 0);
}

// Items 0 to 3 map to bits 2 to 5. A value of 0x3C therefore switches all four on and leaves mode
// 0.
void SetDisplayIndices(Menu* menu, int bits) {
  for (int id = 0; id < 4; ++id) SetIndex(menu, static_cast<int16_t>(id), (bits >> (id + 2)) & 1);
  SetIndex(menu, 4, DisplayModeIndex(bits));
}

void PauseDisplayMenu_Enter(Menu* menu, int) {
  const int bits = PlayerSlot_GetOptionBits(OptionsSlot()) & 0xFF;
  // The saved copy is what backing out restores; the working copy follows the edits.
  gsPause.optionSaved = gsPause.optionWorking = static_cast<uint8_t>(bits);
  SetDisplayIndices(menu, bits);
}

void PauseDisplayMenu_Update(Menu* menu) {
  // Only the low six bits are rebuilt from the items; the top two pass through untouched. With
  // items 0, 2 and 3 on and mode 0 they come to 4 + 16 + 32 = 0x34.
  int bits = gsPause.optionWorking & ~0x3F;
  for (int id = 0; id < 4; ++id) bits |= (IndexOf(menu, static_cast<int16_t>(id)) & 1) << (id + 2);
  if (Menu_FindItem(menu, 4)) {
    const int index = IndexOf(menu, 4);
    bits |= PauseMenu_SharedScreen() ? Clamp(2 - index, 0, 2) : (index == 1 ? 0 : 2);
  } else {
    // Without the mode entry, as in a challenge, IndexOf would report 0 and change the mode, so
    // the existing bits are kept.
    bits |= gsPause.optionWorking & 3;
  }
  gsPause.optionWorking = static_cast<uint8_t>(bits);
  PlayerSlot_SetOptionBits(OptionsSlot(), bits);
}

void PauseDisplayMenu_OnDefaults(Menu* menu, MenuItem*) {
  const int bits = (gsPause.optionWorking & 0xC0) | 0x3C;
  gsPause.optionWorking = static_cast<uint8_t>(bits);
  PlayerSlot_SetOptionBits(OptionsSlot(), bits);
  // The indices have to follow the bits, because the next update rebuilds the bits from the
  // indices and would otherwise undo the defaults.
  SetDisplayIndices(menu, bits);
  SetIndex(menu, 4, PauseMenu_SharedScreen() ? 2 : 1);
}

// The slot already holds the edits, since each update writes them. Backing out has to overwrite
// them; accepting also records them in the game info.
void PauseDisplayMenu_Leave(Menu*, int backing) {
  if (backing) {
    PlayerSlot_SetOptionBits(OptionsSlot(), gsPause.optionSaved);
    return;
  }
  PlayerSlot_SetOptionBits(OptionsSlot(), gsPause.optionWorking);
  // The six option bits go to bits 24 to 29 of the word: 0x3C becomes 0x3C000000. That field is
  // cleared first so that options switched off do not linger, and the top two working bits are not
  // copied.
  gsGameInfo.optionsWord = (gsGameInfo.optionsWord & ~(0x3Fu << 24)) | (gsPause.optionWorking & 0x3Fu) << 24;
  PlayerSlot_MarkChanged(OptionsSlot());
}

// ---- Camera ----

constexpr int32_t kCamYBase = 78643, kCamYSpan = 52429;
// Base and span are used in both directions, by CameraIndicesFromTargets and ApplyCameraIndices,
// and must stay the same for both. In units of 0x10000, z runs from 2.5 to 10 in steps of a
// quarter.
constexpr int32_t kCamZBase = 0x28000, kCamZSpan = 0x78000;
constexpr int32_t kCamDistBase = 0x40000, kCamDistSpan = 0xC0000;
constexpr int32_t kCamPitchSpan = 284;

// Sliders are coarser than the targets, so values snap to the nearest step. A pitch of 45 gives 20
// * 45 / 284 = 3.17, index 3, which ApplyCameraIndices turns back into 42.
void CameraIndicesFromTargets(Menu* menu) {
  const int dist = IndexFrom(Menu_FindItem(menu, 2), gsPause.targetDistance - kCamDistBase, kCamDistSpan);
  SetIndex(menu, 2, dist);
  SetIndex(menu, 3, IndexFrom(Menu_FindItem(menu, 3), gsPause.targetPitch, kCamPitchSpan));
  SetIndex(menu, 0, IndexFrom(Menu_FindItem(menu, 0), gsPause.targetOffset.y - kCamYBase, kCamYSpan));
  SetIndex(menu, 1, dist);
}

// The divisors 20 and 30 are the option counts from BuildCamera less one, so the last index lands
// on base plus span. Distance index 25 gives 0x40000 + 655360, which is 14 * 0x10000.
void ApplyCameraIndices(Menu* menu) {
  const int y = IndexOf(menu, 0), z = IndexOf(menu, 1), d = IndexOf(menu, 2), pitch = IndexOf(menu, 3);
  gsPause.targetOffset.x = 0;
  gsPause.targetOffset.y = kCamYBase + y * kCamYSpan / 20;
  gsPause.targetOffset.z = kCamZBase + z * kCamZSpan / 30;
  gsPause.targetDistance = kCamDistBase + d * kCamDistSpan / 30;
  gsPause.targetPitch = static_cast<int16_t>(pitch * kCamPitchSpan / 20);
}

// The chase camera takes its set-up from the player's slot whenever it is placed, so
// the slot follows the preview; backing out puts the slot's own set-up back.
void PutCamera(const FxVector& offset, int32_t distance, int16_t pitch) {
  const int view = OptionsView();
  Cam_SetChaseDistance(view, distance);
  Cam_SetChaseOffset(view, &offset);
  Cam_SetChasePitch(view, pitch);
  PlayerSlot_SetCameraSetupFrom(&offset, pitch, distance, OptionsSlot());
}

void PauseCameraMenu_Enter(Menu* menu, int) {
  const int view = OptionsView();
  Cam_GetChaseOffset(&gsPause.savedOffset, view);
  gsPause.savedDistance = Cam_GetChaseDistance(view);
  gsPause.savedPitch = Cam_GetChasePitch(view);
  gsPause.targetOffset = gsPause.savedOffset;
  gsPause.targetDistance = gsPause.savedDistance;
  gsPause.targetPitch = gsPause.savedPitch;
  const CameraSetup* own = PlayerSlot_GetCameraSettings(OptionsSlot());
  gsPause.hasSlotCamera = own != nullptr;
  // Copied by value now, because the preview writes its own set-up into the slot. A slot without
  // one leaves the old copy in place, and hasSlotCamera keeps that from being restored.
  if (own) gsPause.slotCamera = *own;
  // Must happen before the first update, which derives the targets from the indices and would
  // otherwise start from whatever the items held.
  CameraIndicesFromTargets(menu);
  gsPause.cameraPreview = 1;
}

void PauseCameraMenu_Update(Menu* menu) { ApplyCameraIndices(menu); }

void PauseCameraMenu_OnDefaults(Menu* menu, MenuItem*) {
  gsPause.targetDistance = 14 * 0x10000;
  gsPause.targetPitch = 45;
  gsPause.targetOffset = FxVector{0, 0x18000, 0x68000};
  // Without this the next update would overwrite the default targets with the old slider
  // positions.
  CameraIndicesFromTargets(menu);
}

void PauseCameraMenu_Leave(Menu*, int backing) {
  gsPause.cameraPreview = 0;
  if (backing) {
    PutCamera(gsPause.savedOffset, gsPause.savedDistance, gsPause.savedPitch);
    // Has to follow PutCamera, which writes the live camera's values into the slot as well.
    if (gsPause.hasSlotCamera) PlayerSlot_SetCameraSetup(OptionsSlot(), &gsPause.slotCamera);
    return;
  }
  // Jumps straight to the targets, so a preview still easing towards them ends on the chosen
  // values.
  PutCamera(gsPause.targetOffset, gsPause.targetDistance, gsPause.targetPitch);
  const int32_t record[3] = {gsPause.targetOffset.x, gsPause.targetOffset.y, gsPause.targetOffset.z};
  GameInfo_SetCameraDefaults(record, static_cast<uint16_t>(gsPause.targetPitch), gsPause.targetDistance);
  PlayerSlot_SetCameraSetupFrom(&gsPause.targetOffset, gsPause.targetPitch, gsPause.targetDistance, OptionsSlot());
}

// One 60 Hz step of the live camera: a tenth of the way to the targets.
int32_t Approach(int32_t from, int32_t to) {
  // The product needs 64 bits: a z difference of 0x78000 times 6553 is past the 32-bit range.
  // Division truncates, so 1000 moves by 99, and a gap of 10 or less no longer moves.
  return from + static_cast<int32_t>(static_cast<int64_t>(to - from) * 6553 / 65536);
}

void StepCameraPreview() {
  const int view = OptionsView();
  const int mode = Cam_GetMode(view);
  // Modes 5 and 8 are left as they are; from any other the view is switched to 5, and the slot is
  // told so that the two agree.
  if (mode != 5 && mode != 8) {
    Cam_SetMode(view, 5, 0, Cam_GetTargetCar(view), 1);
    PlayerSlot_SetCameraView(OptionsSlot(), 5);
  }
  const int32_t steps = Host_StepAccumulator(&gsPause.cameraClock, 60, 5);
  for (int32_t s = 0; s < steps; ++s) {
    FxVector offset;
    Cam_GetChaseOffset(&offset, view);
    // The eased values are kept in the targets themselves. The page's next update fills the
    // targets again from the sliders. The distance is not eased.
    gsPause.targetPitch = static_cast<int16_t>(Approach(Cam_GetChasePitch(view), gsPause.targetPitch));
    gsPause.targetOffset.y = Approach(offset.y, gsPause.targetOffset.y);
    gsPause.targetOffset.z = Approach(offset.z, gsPause.targetOffset.z);
    gsPause.targetOffset.x = 0;
    PutCamera(gsPause.targetOffset, gsPause.targetDistance, gsPause.targetPitch);
    // Leaving the page clears the flag, yet shown can still name this page when the next frame
    // begins; the view is then not refreshed from here.
    if (gsPause.cameraPreview) {
      Cam_RefreshView(view);
      Cam_Interpolate(view, Race_GetStepFraction());
      // Sway runs only while the cursor is on the third row, the distance slider.
      Cam_SetSway(view, P().camera.cursor == 2);
    }
  }
}

// ---- Sound ----

void PauseSoundMenu_Enter(Menu* menu, int) {
  // The exact volumes are saved, not the indices: 75 shows as index 7 and is written as 70 by the
  // update, but backing out returns 75.
  gsPause.savedMusic = GameInfo_GetMusicVolume();
  gsPause.savedEffects = GameInfo_GetEffectsVolume();
  gsPause.savedSpeech = GameInfo_GetSpeechVolume();
  SetIndex(menu, 0, gsPause.savedMusic / 10);
  SetIndex(menu, 1, gsPause.savedEffects / 10);
  if (Menu_FindItem(menu, 2)) SetIndex(menu, 2, gsPause.savedSpeech / 10);
}

void PauseSoundMenu_Update(Menu* menu) {
  GameInfo_SetMusicVolume(IndexOf(menu, 0) * 10);
  GameInfo_SetEffectsVolume(IndexOf(menu, 1) * 10);
  // The speech entry is missing in a challenge. Without the test IndexOf would return 0 and
  // silence speech.
  if (Menu_FindItem(menu, 2)) GameInfo_SetSpeechVolume(IndexOf(menu, 2) * 10);
  Sound_SetMusicVolume(GameInfo_GetMusicVolume());
  // A full volume of 100 becomes 100 * 65536 / 400 = 16384.
  Input_SetMenuSoundVolume(GameInfo_GetEffectsVolume() * 65536 / 400);
  // The cars are heard at the new effects volume once the race resumes.
  CarSound_ApplyVolumeSettings();
}

void PauseSoundMenu_Leave(Menu*, int backing) {
  // Accepting needs no work, since every update has already stored and applied the volumes.
  if (!backing) return;
  GameInfo_SetMusicVolume(gsPause.savedMusic);
  GameInfo_SetEffectsVolume(gsPause.savedEffects);
  GameInfo_SetSpeechVolume(gsPause.savedSpeech);
  Sound_SetMusicVolume(gsPause.savedMusic);
  Input_SetMenuSoundVolume(gsPause.savedEffects * 65536 / 400);
  CarSound_ApplyVolumeSettings();
}

// ---- Hidden page: back to the root at its first step ----

void PauseHiddenMenu_Update(Menu*) { Menu_GoTo(&gsPausePages.root); }
void PauseHiddenMenu_OnBack(Menu*, MenuItem*) { Menu_GoTo(&gsPausePages.root); }

void PauseMenu_OnResume(Menu*, MenuItem*) {
  if (Session_IsArcadeRace()) Sound_ReleaseMusicHold();
  PauseMenu_Close();
}

// ---- Building ----

void BuildConfirm(Menu* menu, int16_t text, MenuItemCallback action, int16_t backText) {
  InitPage(menu, &P().root);
  Menu_SetCallbacks(menu, PauseConfirmMenu_Enter, nullptr, PauseSubMenu_Display, nullptr);
  // Id 3 is how PauseMenu_BuildRoot finds this entry again to renew the leave page's text.
  Menu_AddActionItem(menu, nullptr, text, action, 3);
  if (menu == &P().leave) {
    const int mode = GameInfo_GetGameMode();
    if (mode == 2 || mode == 3 || mode == 9 || mode == 10) {
      Menu_AddActionItem(menu, nullptr, 139, StageMenu_QuitToMenus, 4);
    }
  }
  // Must stay the last item, because PauseConfirmMenu_Enter puts the cursor on the final entry.
  Menu_AddBackItem(menu, nullptr, backText, nullptr, -1);
}

void BuildOptions() {
  Menu* m = &P().options;
  const bool one = Session_GetLocalRacerCount() < 2;
  // With two local racers the player page comes in between, so backing out returns there.
  InitPage(m, one ? &P().root : &P().player);
  Menu_SetCallbacks(m, PauseOptionsMenu_Enter, nullptr, PauseOptionsMenu_Display, nullptr);
  Menu_AddSubmenuItem(m, nullptr, 51, &P().display, nullptr, 0);
  Menu_AddSubmenuItem(m, nullptr, 92, &P().camera, nullptr, 1);
  Menu_AddOptionItem(m, nullptr, 53, 2, 0, 1, 0, nullptr, 2);
  if (PauseMenu_SharedScreen()) {
    // Works on the item added just above. It stays in the page, but with both flags off
    // PauseOptionsMenu_Display leaves its row out.
    m->items[m->itemCount - 1].flags &= static_cast<uint8_t>(~(kMenuItemSelectable | kMenuItemReachable));
  }
  Menu_AddOptionItem(m, nullptr, 57, 2, 0, 1, 0, nullptr, 4);
  Menu_AddSubmenuItem(m, nullptr, 59, &P().root, PauseOptionsMenu_OnApply, -1);
}

void BuildPlayer() {
  Menu* m = &P().player;
  InitPage(m, &P().root);
  Menu_SetCallbacks(m, nullptr, nullptr, PauseMenu_Display, nullptr);
  // The order of these two items matters: the handler reads the player from the cursor position,
  // not from the id.
  Menu_AddSubmenuItem(m, nullptr, 88, &P().options, PausePlayerMenu_OnChoose, 0);
  Menu_AddSubmenuItem(m, nullptr, 90, &P().options, PausePlayerMenu_OnChoose, 1);
}

void BuildCamera() {
  Menu* m = &P().camera;
  InitPage(m, &P().options);
  Menu_SetCallbacks(m, PauseCameraMenu_Enter, PauseCameraMenu_Update, PauseCameraMenu_Display, PauseCameraMenu_Leave);
  // The counts 21 and 31 belong to the divisors 20 and 30 in ApplyCameraIndices; changing one
  // alone would shift the end of the slider's range.
  Menu_AddOptionItem(m, nullptr, 94, 21, 10, 0, 0, nullptr, 0);
  Menu_AddOptionItem(m, nullptr, 95, 31, 10, 0, 0, nullptr, 1);
  Menu_AddOptionItem(m, nullptr, 96, 31, 10, 0, 0, nullptr, 2);
  Menu_AddOptionItem(m, nullptr, 97, 21, 10, 0, 0, nullptr, 3);
  Menu_AddActionItem(m, nullptr, 98, PauseCameraMenu_OnDefaults, 4);
  Menu_AddSubmenuItem(m, nullptr, 59, &P().options, nullptr, 5);
}

void BuildDisplay() {
  Menu* m = &P().display;
  InitPage(m, &P().options);
  Menu_SetCallbacks(m, PauseDisplayMenu_Enter, PauseDisplayMenu_Update, PauseDisplayMenu_Display,
                    PauseDisplayMenu_Leave);
  const int16_t first = IsChallenge() || Session_IsTimeTrial() ? 48 : 100;
  Menu_AddOptionItem(m, nullptr, first, 2, 0, 1, 0, nullptr, 0);
  Menu_AddOptionItem(m, nullptr, 101, 2, 0, 1, 0, nullptr, 1);
  Menu_AddOptionItem(m, nullptr, 102, 2, 0, 1, 0, nullptr, 2);
  Menu_AddOptionItem(m, nullptr, 103, 2, 0, 1, 0, nullptr, 3);
  // Three values only on a shared screen. DisplayModeIndex and the page's update make the same
  // choice, so all three must change together.
  if (!IsChallenge()) Menu_AddOptionItem(m, nullptr, 104, PauseMenu_SharedScreen() ? 3 : 2, 0, 1, 0, nullptr, 4);
  Menu_AddActionItem(m, nullptr, 98, PauseDisplayMenu_OnDefaults, 5);
  Menu_AddSubmenuItem(m, nullptr, 59, &P().options, nullptr, 6);
}

void BuildSound() {
  Menu* m = &P().sound;
  InitPage(m, &P().root);
  Menu_SetCallbacks(m, PauseSoundMenu_Enter, PauseSoundMenu_Update, PauseSoundMenu_Display, PauseSoundMenu_Leave);
  // Eleven values stand for 0 to 100 in tens.
  Menu_AddOptionItem(m, nullptr, 25, 11, 10, 0, 0, nullptr, 0);
  Menu_AddOptionItem(m, nullptr, 26, 11, 10, 0, 0, nullptr, 1);
  if (!IsChallenge()) Menu_AddOptionItem(m, nullptr, 27, 11, 10, 0, 0, nullptr, 2);
  Menu_AddSubmenuItem(m, nullptr, 59, &P().root, nullptr, 4);
}

void BuildHidden() {
  Menu* m = &P().hidden;
  InitPage(m, &P().root);
  Menu_SetCallbacks(m, nullptr, PauseHiddenMenu_Update, PauseOptionMenu_Display, nullptr);
  Menu_AddOptionItem(m, nullptr, 60, 2, 0, 1, 0, nullptr, 0);
  Menu_AddActionItem(m, nullptr, 59, PauseHiddenMenu_OnBack, -1);
}

// Outside a network game the entry is present in every mode. In one, the host has it in all modes
// but 12, while the others have it only in mode 10.
bool ShowsLeave() {
  if (!GameInfo_IsNetworkGame()) return true;
  const int mode = GameInfo_GetGameMode();
  return gsPause.netHost ? mode != 12 : mode == 10;
}

// The network race goes on under the menu.
void RunNetworkRace(SequenceMachine* machine) {
  // Without a machine or a first slot the tick runs in state 8.
  const int mode = machine && machine->slotCount > 0 && machine->slots ? Seq_GetState(machine->slots[0]) : 8;
  Race_RunTick(mode, 0);
}

}  // namespace

// ---- Public ----

int PauseMenu_LeaveText(int gameMode) {
  // Indexed by game mode, 0 to 12: mode 4 gives 39 and mode 5 gives 43. A mode outside the table
  // gets 37.
  static constexpr int16_t kTexts[13] = {37, 37, 35, 35, 39, 43, 41, 41, 37, 35, 35, 41, 41};
  return gameMode >= 0 && gameMode < 13 ? kTexts[gameMode] : 37;
}

int PauseMenu_SharedScreen() { return Session_GetLocalRacerCount() == 2 && !GameInfo_GetTakeTurns(); }

// Only stores the role. The root's leave and host entries are chosen in PauseMenu_BuildRoot, so a
// change appears once the root is rebuilt.
void PauseMenu_SetNetworkHost(int host) { gsPause.netHost = host != 0; }

void PauseMenu_BuildRoot(int keepCursor) {
  Menu* root = &P().root;
  // Read before InitPage sets the root up afresh. The id is kept because positions shift when
  // optional entries come or go; -2 means nothing to keep, as -1 is itself used as an item id.
  const int16_t keptId =
      keepCursor && root->cursor >= 0 && root->cursor < root->itemCount ? root->items[root->cursor].itemId : -2;
  Menu* closed = &P().closed;
  InitPage(closed, nullptr);
  Menu_SetCallbacks(closed, nullptr, nullptr, PauseClosedMenu_Display, nullptr);
  Menu_AddActionItem(closed, nullptr, -1, nullptr, -1);

  InitPage(root, nullptr);
  Menu_SetCallbacks(root, PauseMenu_Enter, PauseMenu_Update, PauseMenu_Display, nullptr);
  Menu* first = Session_GetLocalRacerCount() < 2 ? &P().options : &P().player;
  Menu_AddSubmenuItem(root, nullptr, 9, first, nullptr, 0);
  Menu_AddSubmenuItem(root, nullptr, 11, &P().sound, nullptr, 1);
  // Has to be the third item: PauseMenu_Update and PauseMenu_Display both pass over index 2.
  Menu_AddSubmenuItem(root, nullptr, 13, &P().hidden, nullptr, 2);
  const int16_t leaveText = static_cast<int16_t>(PauseMenu_LeaveText(GameInfo_GetGameMode()));
  if (ShowsLeave()) Menu_AddSubmenuItem(root, nullptr, leaveText, &P().leave, nullptr, 3);
  if (GameInfo_IsNetworkGame() && gsPause.netHost) Menu_AddSubmenuItem(root, nullptr, 246, &P().host, nullptr, 5);
  Menu_AddSubmenuItem(root, nullptr, 17, &P().retire, nullptr, 6);
  Menu_AddActionItem(root, nullptr, 19, PauseMenu_OnResume, kRootResume);
  gsPause.closeMask = 0;
  if (MenuItem* leave = Menu_FindItem(&P().leave, 3)) leave->textId = leaveText;
  // The kept entry may be gone after the rebuild, and the cursor is then reset.
  if (keptId != -2 && Menu_FindItemIndex(root, keptId) >= 0) {
    Menu_SelectItemById(root, keptId);
  } else {
    Menu_ResetCursor(root);
  }
}

void PauseMenu_BuildAll() {
  PauseMenu_SetOpen(0);
  gsPause.pausingPlayer = 0;
  gsPause.optionsPlayer = 0;
  // The leave page is built ahead of the root, which looks up its entry to set the text.
  BuildConfirm(&P().leave, static_cast<int16_t>(PauseMenu_LeaveText(GameInfo_GetGameMode())), StageMenu_EndEvent,
               166);
  BuildConfirm(&P().host, 246, StageMenu_Continue, 166);
  // Retiring goes on without this run; in a knockout it marks the bracket the way the
  // results expect.
  BuildConfirm(&P().retire, 168, StageMenu_ContinueOffline, 170);
  PauseMenu_BuildRoot(0);
  BuildOptions();
  BuildPlayer();
  BuildCamera();
  BuildDisplay();
  BuildSound();
  BuildHidden();
}

void PauseMenu_Open(int player) {
  // The first press wins; a later one must not change the pausing player or restart the
  // navigation.
  if (PauseMenu_IsOpen()) return;  // a second racer's press in the same frame
  gsPause.pausingPlayer = static_cast<uint8_t>(player == 1 ? 1 : 0);
  PauseMenu_SetOpen(1);
  gsPause.cameraPreview = 0;
  GameInfo_SetMenuInputMode(1);
  // Nothing is shown until the first PauseMenu_RunFrame takes the root over from current.
  gsPause.shown = nullptr;
  gsPause.current = &P().root;
  gsPause.fadeClock = StepAccumulator{};
  Menu_ResetNavigator();
}

int PauseMenu_IsPausePressed(int row) {
  uint32_t padMask = 0;
  const int pressed = Input_IsPausePressed(row, &padMask);
  // Remembers the pad buttons that paused, so that PauseMenu_RunFrame can let the same ones close
  // the menu. A press without a pad mask leaves the earlier mask alone.
  if (padMask) gsPause.closeMask = static_cast<uint16_t>(padMask);
  return pressed;
}

void PauseMenu_Leave() {
  GameInfo_SetMenuInputMode(0);
  // The pause can end while the camera page's distance row is highlighted, and the sway would then
  // carry on into the race.
  Cam_SetSway(OptionsView(), 0);
  PauseMenu_SetOpen(0);
}

void PauseMenu_Close() { EndPause(); }
void PauseClosedMenu_Display(Menu*) { EndPause(); }

Menu* PauseMenu_GetShownPage() { return gsPause.shown; }
Menu* PauseMenu_GetPage(int page) {
  // Page numbers are positions in this table, so its order is part of the interface. A number
  // outside it returns null.
  Menu* pages[] = {&P().root,   &P().leave,   &P().host,    &P().retire, &P().player, &P().options,
                   &P().display, &P().camera, &P().sound,   &P().hidden, &P().closed};
  return page >= 0 && page < static_cast<int>(sizeof pages / sizeof pages[0]) ? pages[page] : nullptr;
}
int PauseMenu_GetPausingPlayer() { return gsPause.pausingPlayer; }

int PauseMenu_IsDisplayMenuOpenFor(int player) {
  // Compares with the player whose options are being edited, who need not be the one who paused.
  return PauseMenu_IsOpen() && player == gsPause.optionsPlayer && gsPause.shown == &P().display;
}

namespace {
// The menu's own fades go on over the paused race; the race's (held) stay where they
// are. A network race steps its fades itself.
void StepMenuFades() {
  if (GameInfo_IsNetworkGame()) return;
  const int cars = Car_GetActiveCount() < 8 ? Car_GetActiveCount() : 8;
  const int32_t steps = Host_StepAccumulator(&gsPause.fadeClock, 25, 5);
  for (int32_t s = 0; s < steps; ++s)
    for (int i = 0; i < cars; ++i) Fade_Advance(i, 1);
  // Runs every frame, even when no whole step was due, so the fades move smoothly between steps.
  for (int i = 0; i < cars; ++i) Fade_Interpolate(i, Race_GetStepFraction(), 1);
}
}  // namespace

void PauseMenu_RunFrame(SequenceMachine* machine) {
  Ffb_Mute();  // no forces while the race stands still
  // Tests the page shown in the last frame, before the next line moves on to the newly chosen one.
  if (gsPause.shown == &P().camera) StepCameraPreview();
  if (gsPause.current) gsPause.shown = gsPause.current;

  // A network race steps on under the menu and runs the script itself.
  if (!GameInfo_IsNetworkGame()) Input_RunScriptPausedFrame();
  Input_PollAll();
  ControllerSlot* slot = Input_GetSlot(gsPause.pausingPlayer);
  if (slot) Input_MergeRowIntoSlot(gsPause.pausingPlayer, slot);
  // A chosen entry's fade runs: nothing else can be chosen until it has acted.
  const uint32_t presses = slot && slot->type != -1 && !(Fade_IsActive(0) && !Fade_IsHeld(0)) ? slot->newPress : 0;
  Menu* shown = gsPause.shown;
  if (gsPause.closeMask && (presses & gsPause.closeMask)) {
    gsPause.closeMask = 0;
    // This way out bypasses Menu_Navigate, so the page's leave callback has to be called by hand
    // before the pause ends.
    Menu_CallLeave(shown);
    gsPause.cameraPreview = 0;
    EndPause();
  } else if (shown) {
    Menu_SetInputs(shown, 1, 1, 1, 1);
    // The new page only becomes current here; it is shown from the next frame on.
    if (Menu* next = Menu_Navigate(shown, presses)) gsPause.current = next;
  }

  StepMenuFades();
  if (GameInfo_IsNetworkGame()) RunNetworkRace(machine);
}

void PauseMenu_RenderViews(SequenceMachine* machine) {
  // At least one view is drawn, even without a machine.
  const int slots = machine && machine->slotCount > 0 ? machine->slotCount : 1;
  for (int i = 0; i < slots; ++i) {
    RaceRender_PrepareView(machine, i, 1);
    // The screens are drawn once, inside the last view, after the earlier views are finished.
    if (i == slots - 1) Screens_Draw(machine, i);
    RaceRender_FinishView(machine, i);
  }
}

void PauseMenu_DrawOverlay() {
  if (!PauseMenu_IsOpen()) return;
  UiScale_BeginMenuOverlay();
  Menu_CallDisplay(gsPause.shown);
  UiScale_EndMenuOverlay();
}

// A frame whose step closed the pause is still drawn, without the menu.
void Race_PausedDraw(SequenceMachine* machine) { PauseMenu_RenderViews(machine); }

// ---- Textures ----

namespace {
// The loader treats a texture found nowhere as a damaged installation; without these
// the rows simply have no background, so an absent one is passed over.
bool MenuTextureExists(const Archive* archive, const char* path, const char* name) {
  const char* dot = std::strrchr(name, '.');
  const int stem = dot ? static_cast<int>(dot - name) : static_cast<int>(std::strlen(name));
  // Length of the path without its extension; the path must end in the name. For Ar_640A.tga, 11
  // characters with a stem of 7, a path of 30 characters gives 26.
  const int pathStem = static_cast<int>(std::strlen(path)) - static_cast<int>(std::strlen(name)) + stem;
  for (const char* extension : {".dds", ".tga"}) {
    char entry[64];
    std::snprintf(entry, sizeof entry, "%.*s%s", stem, name, extension);
    uint32_t size = 0;
    // The archive is searched by bare name and the disk by full path. With no archive loaded the
    // file on disk alone decides.
    if (archive && archive->loaded && Archive_FindExact(archive, entry, &size)) return true;
    char file[320];
    std::snprintf(file, sizeof file, "%.*s%s", pathStem, path, extension[1] == 'd' ? ".DDS" : ".TGA");
    if (GameFile_Exists(file)) return true;
  }
  return false;
}

TextureSurface* LoadMenuTexture(Archive* archive, const char* name) {
  const char* root = Config_GetCdPath();
  char path[300];
  std::snprintf(path, sizeof path, "%s\\game\\menus\\%s", root ? root : "", name);
  // A null result is an ordinary outcome; RowBase then draws its row without an arrow.
  if (!MenuTextureExists(archive, path, name)) return nullptr;
  return Texture_Load(archive, path, nullptr, nullptr, 0, 0);
}
}  // namespace

TextureSurface* PauseMenu_LoadTextures() {
  gsPause.arrow = LoadMenuTexture(Race_GetResolutionArchive(), "Ar_640A.tga");
  gsPause.dimArrow = LoadMenuTexture(Race_GetResolutionArchive(), "Ar_640D.tga");
  // Set to null outside mode 4, so no pointer from an earlier race is kept.
  gsPause.knockout = GameInfo_GetGameMode() == 4 ? LoadMenuTexture(Race_GetCommonArchive(), "RoCx_640.tga") : nullptr;
  gsPause.crtna = LoadMenuTexture(Race_GetResolutionArchive(), "crtna640.tga");
  // Only this texture is reported; the others may be null without the caller learning of it here.
  return gsPause.crtna;
}

TextureSurface* PauseMenu_GetArrowTexture() { return gsPause.arrow; }
TextureSurface* PauseMenu_GetDimArrowTexture() { return gsPause.dimArrow; }
TextureSurface* PauseMenu_GetKnockoutTexture() { return gsPause.knockout; }
TextureSurface* PauseMenu_GetCrtnaTexture() { return gsPause.crtna; }
