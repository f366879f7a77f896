// The profile screens: the profiles menu, a profile's identity and medal grid, and the
// sliding strip of saved profiles to load, reached from the main menu (flow flag set) or
// from a game's player set-up.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/session.h"
#include "frontend/frontend.h"
#include "frontend/imports.h"
#include "frontend/setup_internal.h"
#include "gfx/device/device.h"
#include "render/draw2d.h"
#include "ui/ui.h"

namespace {

// Fills player slots with new or stored profiles and shows what slot 0 holds. The main menu's
// route works on slot 0, with player count and counter both at 1; the game's route takes the slot
// from the player count minus gnSetupPlayer, which ProfileLoadMenu_Enter lowers and
// ProfileLoadMenu_OnLoad raises only while it works. On the load screen, Update turns a change of
// list index into a slide offset kept in gsStrip, and Display draws the codes around the screen's
// middle with it. The info and progress pages only read the slot.
constexpr int kWraps = 1;
constexpr int kVertical = 1;
constexpr int kCentre = 2, kRight = 4, kLift = 0x10, kLiftLine = 0x20;
constexpr uint32_t kSlideMs = 250;
// Bits left out when two ids are compared: the temporary mark and the top four bits. Ids that
// differ only there count as the same profile.
constexpr uint32_t kIdMatchMask = ~(kProfileTemporaryBit | 0xF0000000u);

enum : int { kSelected = 0, kNormal = 1, kDimmed = 2, kNormalRule = 4 };

Menu* Find(const char* name) { return FrontEnd_FindMenu(name); }


// Alpha is the lowest byte of a colour: 0xFFFFFFFF with alpha 205 becomes 0xFFFFFFCD. The clamp to
// 0-255 keeps an out-of-range value from spilling into the colour bytes.
uint32_t WithAlpha(uint32_t colour, int alpha) {
  return (colour & 0xFFFFFF00u) | static_cast<uint32_t>(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
}

// A slot without a name yields an empty string, so the callers can pass the result on as text
// without a null check.
const char* Code(int slot) {
  const char* code = PlayerSlot_GetName(slot);
  return code ? code : "";
}

// The bottom and right lines sit at y + h - 1 and x + w - 1, which keeps the frame inside the w by
// h area.
void Outline(int x, int y, int w, int h, uint32_t colour) {
  FrontEnd_QueueRect(x, y, w, 1, colour, 1);
  FrontEnd_QueueRect(x, y + h - 1, w, 1, colour, 1);
  FrontEnd_QueueRect(x, y, 1, h, colour, 1);
  FrontEnd_QueueRect(x + w - 1, y, 1, h, colour, 1);
}

// A texture at its full size (or the given one), its top centre at (x, y).
void DrawPicture(const TextureSurface* t, int x, int y, int w, int h) {
  if (!t) return;
  const Draw2DRect source{0, 0, t->width, t->height};
  const Draw2DRect dest{x - w / 2, y, w, h};
  Draw2D_QueueSprite(&source, &dest, t, 1, 0, nullptr, nullptr, gaMenuColours[kSelected], 0);
}

// ---- ProfilesMenu ----

char gaProfileLabels[4][64];

void ProfilesMenu_Enter(Menu* menu, int returning) {
  // Slot 0 is wiped only if a new profile was being entered; a stored one is merely detached by
  // the next step. The flag has to be tested before it is cleared below.
  if (returning && gbSetupNewProfile) {
    PlayerSlot_SetTemporary(0, 0);
    Profile_ResetForSlot(0);
  }
  if (returning) PlayerSlot_ClearProfile(0);
  gbSetupNewProfile = 0;
  FrontEnd_SetEditingProfile(0);
  gnSetupPlayerNumber = 1;
  GameInfo_SetPlayerCount(1);
  gnSetupPlayer = 1;
  // PlayerSetupMenu_Leave also serves this menu. It goes to this return menu when the counter
  // equals the player count, which holds here because both were just set to 1.
  gpSetupReturnMenu = menu->parent;
  const int unassigned = Profile_CountUnassigned();
  // Rows 0 and 1 are the load and new items, so the profiles sit in rows 2 to 5. The itemCount
  // test keeps the loop inside the menu's rows.
  for (int k = 0; k < 4 && 2 + k < menu->itemCount; ++k) {
    MenuItem& item = menu->items[2 + k];
    if (unassigned > k) {
      std::snprintf(gaProfileLabels[k], sizeof gaProfileLabels[k], Text_Get(383), Profile_GetUnassignedName(k));
      item.label = gaProfileLabels[k];
      item.flags |= kMenuItemSelectable | kMenuItemReachable;
    } else {
      gaProfileLabels[k][0] = 0;
      item.label = gaProfileLabels[k];
      item.flags &= static_cast<uint8_t>(~(kMenuItemSelectable | kMenuItemReachable));
    }
  }
  Menu_SetCursor(menu, unassigned > 0 ? 2 : 0);
}

void ProfilesMenu_Display(Menu* menu) {
  FrontEnd_DrawTitleBar();
  Menu_DrawBreadcrumb(menu, FrontEnd_ScaleX(24), FrontEnd_ScaleY(38), 1, 1, nullptr, 0);
  Menu_DrawList(menu, nullptr, -1, -1, 0, 1);
  Menu_DrawCarousel(FrontEnd_GetMainMenu(), 0, Text_Get(87));
}

void ProfilesMenu_OnNewProfile(Menu*, MenuItem*) {
  gbSetupNewProfile = 1;
  FrontEnd_SetEditingProfile(1);  // nothing is written before the date is confirmed
  gnSetupSlot = 0;
  PlayerSlot_AssignProfile(0, -1);
  Profile_ResetForSlot(0);
  PlayerSlot_SetTemporary(0, 0);
  Menu* code = FrontEnd_GetDriverCodeMenu();
  Menu_SetParent(code, FrontEnd_GetProfilesMenu());
  // The entry runs from code to name and then back to this menu, whereas the game's set-up goes on
  // to a car menu or the network connection.
  gpDriverCodeNextMenu = FrontEnd_GetDriverNameMenu();
  gpDriverNameNextMenu = FrontEnd_GetProfilesMenu();
  std::snprintf(gsSetupLabel, sizeof gsSetupLabel, "%s", Text_Get(11));
  --gnSetupPlayer;
  Menu_GoTo(code);
}

void ProfilesMenu_OnProfile(Menu* menu, MenuItem*) {
  // The choice is taken from the row, not the item id: cursor 3 is the second unassigned profile.
  // The profile rows must therefore stay directly behind the first two.
  const int p = Profile_GetUnassignedIndex(menu->cursor - 2);
  if (p < 0) {
    Menu_PlayCue(kMenuCueError);
    return;
  }
  gnSetupSlot = 0;
  // With the values set by ProfilesMenu_Enter this is 1 - 1 = 0. The counter is lowered only at
  // the end, after the slot has been worked out.
  const int slot = GameInfo_GetPlayerCount() - gnSetupPlayer;
  PlayerSlot_ClearProfile(slot);
  PlayerSlot_AssignProfile(slot, p);
  PlayerSlot_SetTemporary(slot, 0);
  Menu_GoTo(FrontEnd_GetProfileMenu());
  --gnSetupPlayer;
}

// ---- ProfileMenu and its pages ----

void ProfileMenu_Enter(Menu* menu, int returning) {
  // Coming back from one of the pages keeps the cursor on the row that opened it.
  if (!returning) Menu_SetCursor(menu, 0);
}

void ProfileMenu_Display(Menu* menu) {
  FrontEnd_DrawTitleBar();
  const char* crumbs[3] = {Text_Get(11), Text_Get(menu->title), Code(0)};
  FrontEnd_DrawCrumbList(FrontEnd_ScaleX(24), FrontEnd_ScaleY(38), crumbs, 3);
  Menu_DrawList(menu, Code(0), -1, -1, 0, 1);
  Menu_DrawCarousel(FrontEnd_GetMainMenu(), 0, nullptr);
}

void PageCrumbs(const Menu* menu) {
  const char* crumbs[4] = {Text_Get(11), Text_Get(89), Code(0), Text_Get(menu->title)};
  FrontEnd_DrawCrumbList(FrontEnd_ScaleX(24), FrontEnd_ScaleY(38), crumbs, 4);
  FrontEnd_DrawTitleBar();
}

void ProfileInfoMenu_Display(Menu* menu) {
  PageCrumbs(menu);
  const uint32_t normal = gaMenuColours[kNormal], white = gaMenuColours[kSelected];
  // Only the block positions are scaled. The 20 pixels from a heading to its value and the extra
  // 30 between blocks are fixed, so y2 carries a 30 of its own to keep the third block as far from
  // the second as the second is from the first.
  const int y0 = FrontEnd_ScaleY(120);
  FrontEnd_DrawText(1, Text_Get(126), FrontEnd_ScaleX(50), y0, normal, 0);
  FrontEnd_DrawText(1, Code(0), FrontEnd_ScaleX(60), y0 + 20, white, 0);
  const int y1 = y0 + FrontEnd_ScaleY(36);
  FrontEnd_DrawText(1, Text_Get(127), FrontEnd_ScaleX(50), y1 + 30, normal, 0);
  const char* full = PlayerSlot_GetFullName(0);
  FrontEnd_DrawText(1, full ? full : "", FrontEnd_ScaleX(60), y1 + 50, white, 0);
  const int y2 = y1 + FrontEnd_ScaleY(36) + 30;
  FrontEnd_DrawText(1, Text_Get(128), FrontEnd_ScaleX(50), y2 + 30, normal, 0);
  int day = 0, month = 0, year = 0;
  PlayerSlot_GetDate(0, &day, &month, &year);
  char date[32];
  // The year is stored as an offset from 1850: 120 is printed as 1970.
  std::snprintf(date, sizeof date, "%.2d.%.2d.%.4d", day, month, 1850 + year);
  FrontEnd_DrawText(1, date, FrontEnd_ScaleX(60), y2 + 50, white, 0);
  Menu_DrawCarousel(FrontEnd_GetMainMenu(), 0, nullptr);
}

// A medal box centred on x with its top at y, and the medal in it.
void MedalBox(int centreX, int top, int medal, bool filled) {
  const int w = FrontEnd_ScreenWidth(), h = FrontEnd_ScreenHeight();
  const int boxW = w * 48 / 640, boxH = h * 28 / 480;
  // 48 / 1280 is half the box width of 48 / 640. A screen 640 wide gives a box of 48 starting 24
  // left of the centre.
  const int left = centreX - w * 48 / 1280;
  if (filled) FrontEnd_QueueRect(left, top, boxW, boxH, gaMenuColours[kDimmed], 4);
  Outline(left, top, boxW, boxH, gaMenuColours[kNormal]);
  // Medals 1 to 3 double as menu texture numbers. Other values, 0 among them, leave the box empty,
  // as does a texture that is not there.
  if (medal >= 1 && medal <= 3) {
    if (const TextureSurface* t = FrontEnd_GetMenuTexture(medal)) DrawPicture(t, centreX, top, t->width, t->height);
  }
}

void ProfileProgressMenu_Display(Menu* menu) {
  PageCrumbs(menu);
  const int w = FrontEnd_ScreenWidth(), h = FrontEnd_ScreenHeight();
  const uint32_t normal = gaMenuColours[kNormal], white = gaMenuColours[kSelected];
  // Championship: one box per difficulty.
  FrontEnd_DrawText(1, Text_Get(12), w / 2, h * 70 / 480, white, kCentre | kLift);
  // Positions are given for a 640 by 480 screen and scaled by integer division term by term. At
  // that size the boxes start at 70 + 25 = 95, with centres at 160, 320 and 480.
  const int champTop = h * 70 / 480 + h * 25 / 480;
  for (int d = 0; d < 3; ++d) {
    const int x = (d + 1) * (w / 4);
    FrontEnd_DrawText(1, Text_Get(208 + d), x, champTop - h * 4 / 480, normal, kCentre | kLiftLine);
    MedalBox(x, champTop, PlayerSlot_GetChampMedal(0, d), false);
  }
  // Rallies: a flag over each column, one row per difficulty.
  FrontEnd_DrawText(1, Text_Get(13), w / 2, h * 160 / 480, white, kCentre | kLift);
  const bool large = w > 1023 && FrontEnd_TextureWidthFits(1024);
  for (int d = 0; d < 3; ++d) {
    // The same expression places the medal boxes in the loop below, so both must change together
    // or the labels leave their rows. At 480 lines the rows start at 194, 224 and 254.
    const int top = h * 160 / 480 + h * 24 / 480 + h * 10 / 480 + d * (h * 30 / 480);
    FrontEnd_DrawText(1, Text_Get(208 + d), w * 180 / 640 - w / 20, top, normal, kRight);
  }
  for (int r = 0; r < 8; ++r) {
    const int x = w * 180 / 640 + r * (w * 50 / 640);
    // At 480 lines the flag starts at 170 and is 12 high in the small size, so it ends at 182,
    // above the first box at 194.
    DrawPicture(FrontEnd_GetPicture(8 + r), x, h * 160 / 480 + h * 10 / 480, large ? 28 : 18, large ? 18 : 12);
    for (int d = 0; d < 3; ++d) {
      const int top = h * 160 / 480 + h * 24 / 480 + h * 10 / 480 + d * (h * 30 / 480);
      MedalBox(x, top, PlayerSlot_GetRallyMedal(0, r, d), false);
    }
  }
  // Arcade: two series; the first series has no medal at the easiest difficulty.
  FrontEnd_DrawText(1, Text_Get(214), w / 2, h * 325 / 480, white, kCentre | kLift);
  const int firstRow = h * 325 / 480 + h * 24 / 480 + h * 5 / 480;
  FrontEnd_DrawText(1, Text_Get(233), w * 300 / 640, firstRow - h * 4 / 480, normal, kCentre | kLiftLine);
  FrontEnd_DrawText(1, Text_Get(232), w * 380 / 640, firstRow - h * 4 / 480, normal, kCentre | kLiftLine);
  for (int d = 0; d < 3; ++d) {
    const int top = firstRow + d * (h * 30 / 480);
    FrontEnd_DrawText(1, Text_Get(208 + d), w * 300 / 640 - w / 20, top, normal, kRight);
    MedalBox(w * 300 / 640, top, PlayerSlot_GetChallengeMedal(0, 0, d), false);
    // The column at 380 reads series index 1. At difficulty 0 it gets a dimmed box with no medal,
    // and the slot is not asked for one.
    if (d == 0) MedalBox(w * 380 / 640, top, 0, true);
    else MedalBox(w * 380 / 640, top, PlayerSlot_GetChallengeMedal(0, 1, d), false);
  }
}

// ---- ProfileLoadMenu ----

struct ProfileStrip {
  // Pixels added to the x of each drawn code; 0 puts the selected one in the middle.
  int32_t offset;
  // The offset at the moment the slide began. Each frame is worked out from this value, so the
  // speed does not depend on the frame rate.
  int32_t startOffset;
  uint32_t slideStart;
  // List index seen by the last update. With -1 there is none yet, so the first update after entry
  // starts no slide.
  int32_t lastSeen;
};
ProfileStrip gsStrip{0, 0, 0, -1};
char gsDetailLabels[128], gsDetailValues[160], gsDetailStatus[128];

MenuItem* ListItem(Menu* menu) { return menu && menu->itemCount > 0 ? &menu->items[0] : nullptr; }

// Some player slot already holds a profile with this code and id word.
bool IsHeld(const ProfileListEntry* e) {
  if (!e) return false;
  for (int s = 0; s < kPlayerSlotCount; ++s) {
    const PlayerProfile* p = PlayerSlot_GetProfile(s);
    // XOR leaves a 1 wherever the two id words differ, and the mask drops the bits that do not
    // count. Code and id must both match, so two profiles with the same code but different dates
    // stay apart.
    if (p && std::strncmp(p->name, e->name, 4) == 0 && ((p->idWord ^ e->idWord) & kIdMatchMask) == 0) return true;
  }
  return false;
}

void ProfileLoadMenu_Enter(Menu* menu, int returning) {
  // The controller is taken from the counter before it is lowered below: two players with the
  // counter at 2 give controller 0.
  gsFrontEndImports.setMenuPlayer(GameInfo_GetPlayerCount() - gnSetupPlayer);
  Profile_ScanFiles();
  const int count = Profile_GetListCount();
  if (MenuItem* list = ListItem(menu)) {
    list->optionIndex = 0;
    // The item keeps its count in a byte, so a longer list is cut to 255 entries. An empty list is
    // made unselectable.
    list->optionCount = static_cast<uint8_t>(count > 255 ? 255 : count);
    list->flags = static_cast<uint8_t>(count > 0 ? list->flags | kMenuItemSelectable
                                                 : list->flags & ~kMenuItemSelectable);
  }
  gsStrip = ProfileStrip{0, 0, FrontEnd_GetFrameTime(), -1};
  if (!returning) {
    Menu_SetCursor(menu, 0);
    // Lowered on the way in, as for the other profile choices, so that PlayerSetupMenu_Enter can
    // raise it again when the user backs out. Returning to this screen must not lower it twice.
    --gnSetupPlayer;
  }
}

void ProfileLoadMenu_Update(Menu* menu) {
  const MenuItem* list = ListItem(menu);
  const int n = Profile_GetListCount();
  const uint32_t now = FrontEnd_GetFrameTime();
  const int q = FrontEnd_ScaleX(80);
  if (list && n > 0) {
    const int i = list->optionIndex;
    const int a = gsStrip.lastSeen;
    if (a != -1 && i != a) {
      // Steps from the old entry to the new one in each direction round the list. The remainder of
      // a negative number is negative in C++, hence the added n. With five entries, going from 4
      // to 0 gives back 4 and fwd 1, so the wrap counts as one step forward.
      const int back = ((a - i) % n + n) % n;
      const int fwd = ((i - a) % n + n) % n;
      // The new entry starts where it stood before the move, to the right for a forward step, and
      // slides to the middle. Adding to the offset still left over keeps quick moves from jumping.
      // On a tie, as with two entries, the last menu action decides the side.
      if (back < fwd) gsStrip.offset -= back * q;
      else if (fwd < back) gsStrip.offset += fwd * q;
      else gsStrip.offset += (menu->lastAction & 0x02) ? q : -q;
      gsStrip.startOffset = gsStrip.offset;
      gsStrip.slideStart = now;
    }
    if (a != i) gsStrip.lastSeen = i;
  }
  const uint32_t e = now - gsStrip.slideStart;
  // The offset falls in a straight line to 0: a start of 80 is 48 after 100 ms. The 64-bit factor
  // keeps a negative start signed; multiplied as 32-bit values with the unsigned time, it would
  // turn into a huge positive number.
  gsStrip.offset = e > kSlideMs ? 0 : static_cast<int32_t>(int64_t{gsStrip.startOffset} * (kSlideMs - e) / kSlideMs);
}

void ProfileLoadMenu_Display(Menu* menu) {
  FrontEnd_DrawTitleBar();
  if (FrontEnd_GetFlowFlag()) {
    const char* labels[1] = {Text_Get(11)};
    Menu_DrawBreadcrumb(menu, FrontEnd_ScaleX(24), FrontEnd_ScaleY(38), 1, 2, labels, 1);
  } else if (GameInfo_IsNetworkGame()) {
    const char* crumbs[2] = {Text_Get(18), Text_Get(378)};
    FrontEnd_DrawCrumbList(FrontEnd_ScaleX(24), FrontEnd_ScaleY(38), crumbs, 2);
  } else {
    static const int kModeText[8] = {12, 13, 15, 16, 14, 12, 226, 16};
    const int mode = GameInfo_GetGameMode();
    char player[64];
    std::snprintf(player, sizeof player, Text_Get(220), gnSetupPlayerNumber);
    const char* crumbs[4] = {Text_Get(mode >= 5 && mode <= 7 ? 148 : 231),
                             Text_Get(mode >= 0 && mode < 8 ? kModeText[mode] : 12), player, Text_Get(378)};
    FrontEnd_DrawCrumbList(FrontEnd_ScaleX(24), FrontEnd_ScaleY(38), crumbs, 4);
  }
  const int count = Profile_GetListCount();
  const MenuItem* list = ListItem(menu);
  if (count <= 0 || !list) {
    FrontEnd_DrawText(2, Text_Get(446), FrontEnd_ScreenWidth() / 2, FrontEnd_ScaleY(280), gaMenuColours[kNormal], kCentre);
  } else {
    const int s = list->optionIndex;
    // The drawing happens in the loop condition. The first loop goes right from the selected entry
    // and the second goes left from its neighbour, each until DrawEntry returns false.
    for (int k = 0; ProfileLoadMenu_DrawEntry(s, k); ++k) {
    }
    for (int k = -1; ProfileLoadMenu_DrawEntry(s, k); --k) {
    }
  }
  Menu_DrawList(menu, nullptr, FrontEnd_ScaleY(388), -1, 1, 1);
  // Cleared each frame, so the panel shows no old details while the cursor is on the back item or
  // the list is empty.
  gsDetailLabels[0] = gsDetailValues[0] = gsDetailStatus[0] = 0;
  if (count > 0 && list && menu->cursor == 0) {
    const ProfileListEntry* e = Profile_GetListEntry(list->optionIndex);
    if (e) {
      std::snprintf(gsDetailLabels, sizeof gsDetailLabels, "%s:\n%s:\n%s:", Text_Get(313), Text_Get(126),
                    Text_Get(128));
      char code[4];
      std::memcpy(code, e->name, 3);
      code[3] = 0;
      // The id word holds the date: day in bits 16-20, month in bits 8-11 and years since 1850 in
      // the low byte. 0x000F0678 prints as 15.06.1970. The three lines match the three labels
      // above.
      std::snprintf(gsDetailValues, sizeof gsDetailValues, "%s\n%s\n%.2d.%.2d.%.4d", Text_Get(314), code,
                    static_cast<int>((e->idWord >> 16) & 31u), static_cast<int>((e->idWord >> 8) & 15u),
                    1850 + static_cast<int>(e->idWord & 0xFFu));
      std::snprintf(gsDetailStatus, sizeof gsDetailStatus, "%s", Text_Get(IsHeld(e) ? 223 : 315));
    }
  }
  ProfileLoadMenu_DrawDetails();
  FrontEnd_DrawPrompt(Text_Get(249));
}

void ProfileLoadMenu_OnLoad(Menu* menu, MenuItem* item) {
  if (FrontEnd_GetFlowFlag()) {
    ProfileLoadMenu_LoadForProfiles(menu, item);
    return;
  }
  // Undoes the decrement made on entry so that the slot comes out right: two players with the
  // counter at 1 go to 2 and slot 0. Every path from here has to reach the decrement at the end.
  ++gnSetupPlayer;
  const int mode = GameInfo_GetGameMode();
  const char* next = mode == 4   ? "KnockoutCarMenu"
                     : mode == 5 ? "ArcadeChampionshipCarMenu"
                     : mode == 6 ? "ArcadeRaceCarMenu"
                     : mode == 7 ? "ArcadeTimeTrialCarMenu"
                                 : "CarSelectMenu";
  const int index = item->optionIndex;
  const ProfileListEntry* e = Profile_GetListEntry(index);
  if (!e) {
    Menu_PlayCue(kMenuCueError);
  } else if (IsHeld(e)) {
    // A profile can serve only one player at a time, so one already in a slot is refused before
    // the load.
    Menu_PlayCue(kMenuCueError);
  } else {
    const int slot = GameInfo_GetPlayerCount() - gnSetupPlayer;
    const bool loaded = Profile_LoadIntoSlot(slot, index);
    PlayerSlot_SetTemporary(slot, 0);
    if (loaded) {
      if (GameInfo_IsNetworkGame()) {
        Menu_GoTo(FrontEnd_GetNetConnectionMenu());
      } else {
        // The car menu's way back skips this strip and leads to the profile step, where
        // PlayerSetupMenu_Enter clears the slot.
        Menu_SetParent(Find(next), FrontEnd_GetPlayerSetupMenu());
        Menu_GoTo(Find(next));
      }
    } else {
      Menu_PlayCue(kMenuCueError);
    }
  }
  --gnSetupPlayer;
}

void ProfileLoadMenu_Leave(Menu*, int) {
  gsFrontEndImports.setMenuPlayer(0);
  Menu_EnableSounds(1);
}

}  // namespace

// Fades by 50 a step on both sides: 255, 205, 155, 105, 55, then 0 from the fifth step on.
int ProfileLoadMenu_EntryAlpha(int step) {
  const int k = std::abs(step);
  return k >= 5 ? 0 : 255 - 50 * k;
}

int32_t ProfileLoadMenu_GetStripOffset() { return gsStrip.offset; }

bool ProfileLoadMenu_DrawEntry(int selected, int step) {
  const int count = Profile_GetListCount();
  const int w = FrontEnd_ScreenWidth();
  const int q = FrontEnd_ScaleX(80);
  if (count <= 0) return false;
  // Wraps in both directions: with three entries, selected 0 and step -4 give index 2. A list
  // shorter than the strip is therefore repeated.
  const int index = ((selected + step) % count + count) % count;
  const ProfileListEntry* e = Profile_GetListEntry(index);
  // A profile someone already holds is drawn in the dim rule colour, fading like the rest.
  uint32_t colour = IsHeld(e) ? gaMenuColours[kNormalRule] : gaMenuColours[step == 0 ? kSelected : kNormal];
  // The selected entry keeps its own colour unless it is held; at step 0 the fade sets alpha 255.
  if (step != 0 || IsHeld(e)) colour = WithAlpha(colour, ProfileLoadMenu_EntryAlpha(step));
  const int x = gsStrip.offset + w / 2 + step * q;
  if (e && (colour & 0xFFu) != 0) {
    char code[4];
    std::memcpy(code, e->name, 3);
    code[3] = 0;
    FrontEnd_DrawText(2, code, x, FrontEnd_ScaleY(280), colour, kCentre | kLift);
  }
  const int centre = step * q + w / 2;
  // Tells the caller whether to go on, judged by the resting place without the slide offset. The
  // text is already drawn by then: with a width of 640 and steps of 80, step 4 sits at 640, is
  // drawn and ends the loop. The step limit bounds the loop on wider screens.
  return centre > 0 && centre < w && (step < 5 && step > -5);
}

void ProfileLoadMenu_DrawDetails() {
  const int w = FrontEnd_ScreenWidth();
  const uint32_t normal = gaMenuColours[kNormal], white = gaMenuColours[kSelected];
  Outline(FrontEnd_ScaleX(60), FrontEnd_ScaleY(76), w - 2 * FrontEnd_ScaleX(60), FrontEnd_ScaleY(100), normal);
  FrontEnd_DrawText(0, Text_Get(228), FrontEnd_ScaleX(60) + 2, FrontEnd_ScaleY(76) + 1, normal, 0);
  FrontEnd_DrawText(1, gsDetailLabels, FrontEnd_ScaleX(220) - FrontEnd_ScaleX(10), FrontEnd_ScaleY(76) + FrontEnd_ScaleY(35), normal, kRight);
  FrontEnd_DrawText(1, gsDetailValues, FrontEnd_ScaleX(220), FrontEnd_ScaleY(76) + FrontEnd_ScaleY(35), white, kLift);
  FrontEnd_DrawText(1, gsDetailStatus, w - FrontEnd_ScaleX(60) - 6, FrontEnd_ScaleY(76) + FrontEnd_ScaleY(100) - 4, white, kRight | kLiftLine);
}

// Slot 0 is emptied before the index is checked, so after a bad index it holds a reset profile and
// not the earlier one. No held check is made on this route, and gnSetupPlayer is left alone.
void ProfileLoadMenu_LoadForProfiles(Menu* menu, MenuItem* item) {
  (void)menu;
  gnSetupSlot = 0;
  PlayerSlot_ClearProfile(0);
  PlayerSlot_AssignProfile(0, -1);
  Profile_ResetForSlot(0);
  PlayerSlot_SetTemporary(0, 0);
  const int index = item ? item->optionIndex : -1;
  if (index < 0 || index >= Profile_GetListCount()) {
    Menu_PlayCue(kMenuCueError);
    return;
  }
  if (Profile_LoadIntoSlot(0, index)) Menu_GoTo(FrontEnd_GetProfileMenu());
  else Menu_PlayCue(kMenuCueError);
}

// The load menu is shared, so its way back is set to whichever menu opened it. The submenu item
// itself names the target, so there is no Menu_GoTo here.
void PlayerSetupMenu_OnLoadProfile(Menu* menu, MenuItem*) { Menu_SetParent(FrontEnd_GetProfileLoadMenu(), menu); }

// Counter equal to player count means no player has been set up, so backing out leaves the set-up
// for the return menu. Moving forward only gives the menus back to controller 0.
void PlayerSetupMenu_Leave(Menu*, int backing) {
  gsFrontEndImports.setMenuPlayer(0);
  if (backing && gnSetupPlayer == GameInfo_GetPlayerCount() && gpSetupReturnMenu) Menu_GoTo(gpSetupReturnMenu);
}

void ProfilesMenu_Build() {
  Menu* menu = FrontEnd_GetProfilesMenu();
  Menu_Init(menu, nullptr, 11, 0, FrontEnd_GetMainMenu(), nullptr, kWraps, 0, kVertical);
  Menu_AddSubmenuItem(menu, nullptr, 258, FrontEnd_GetProfileLoadMenu(), PlayerSetupMenu_OnLoadProfile, 0);
  Menu_AddActionItem(menu, nullptr, 230, ProfilesMenu_OnNewProfile, 1);
  // The order of adding matters: ProfilesMenu_Enter and ProfilesMenu_OnProfile find the profiles
  // by row, from row 2 on.
  for (int k = 0; k < 4; ++k) {
    gaProfileLabels[k][0] = 0;
    Menu_AddActionItem(menu, gaProfileLabels[k], -1, ProfilesMenu_OnProfile, static_cast<int16_t>(2 + k));
  }
  Menu_SetCallbacks(menu, ProfilesMenu_Enter, FrontEnd_StepCarousel, ProfilesMenu_Display, PlayerSetupMenu_Leave);
  Menu_ResetCursor(menu);
}

void ProfileMenu_Build() {
  Menu* menu = FrontEnd_GetProfileMenu();
  Menu_Init(menu, nullptr, 89, 0, FrontEnd_GetProfilesMenu(), nullptr, kWraps, 0, kVertical);
  Menu_AddSubmenuItem(menu, nullptr, 90, Find("ProfileInfoMenu"), nullptr, 0);
  Menu_AddSubmenuItem(menu, nullptr, 130, Find("ProfileRecordsMenu"), nullptr, 1);
  Menu_AddSubmenuItem(menu, nullptr, 132, Find("ProfileProgressMenu"), nullptr, 2);
  Menu_SetCallbacks(menu, ProfileMenu_Enter, nullptr, ProfileMenu_Display, nullptr);
  Menu_ResetCursor(menu);
}

void ProfileInfoMenu_Build() {
  Menu* menu = Find("ProfileInfoMenu");
  Menu_Init(menu, nullptr, 90, 0, FrontEnd_GetProfileMenu(), nullptr, kWraps, 0, kVertical);
  // The page needs no choice, so its one item has neither text nor handler; the display callback
  // draws the content itself.
  Menu_AddActionItem(menu, nullptr, -1, nullptr, 0);
  Menu_SetCallbacks(menu, nullptr, nullptr, ProfileInfoMenu_Display, nullptr);
  Menu_ResetCursor(menu);
}

void ProfileProgressMenu_Build() {
  Menu* menu = Find("ProfileProgressMenu");
  Menu_Init(menu, nullptr, 132, 0, FrontEnd_GetProfileMenu(), nullptr, kWraps, 0, kVertical);
  Menu_AddActionItem(menu, nullptr, 130, nullptr, 0);
  Menu_SetCallbacks(menu, nullptr, nullptr, ProfileProgressMenu_Display, nullptr);
  Menu_ResetCursor(menu);
}

void ProfileLoadMenu_Build() {
  Menu* menu = FrontEnd_GetProfileLoadMenu();
  Menu_Init(menu, nullptr, 378, 0, FrontEnd_GetPlayerSetupMenu(), nullptr, kWraps, 0, kVertical);
  // The list has to be added first: ListItem takes row 0, and Display shows details only while the
  // cursor is there. Its option count is filled in on entry, after the files are scanned.
  Menu_AddColumnOptionItem(menu, nullptr, -1, 1, 0, 1, 0, ProfileLoadMenu_OnLoad, 1);
  Menu_AddBackItem(menu, nullptr, 282, nullptr, 0);
  Menu_SetCallbacks(menu, ProfileLoadMenu_Enter, ProfileLoadMenu_Update, ProfileLoadMenu_Display,
                    ProfileLoadMenu_Leave);
  Menu_ResetCursor(menu);
  gsStrip = ProfileStrip{0, 0, 0, -1};
}

// Gets no items here, only a title, the profiles menu as its way back and the shared simple
// display.
void SpareProfileMenu_Build() {
  Menu* menu = Find("SpareProfileMenu");
  Menu_Init(menu, nullptr, 26, 0, FrontEnd_GetProfilesMenu(), nullptr, kWraps, 0, kVertical);
  Menu_SetCallbacks(menu, nullptr, nullptr, FrontEnd_DisplaySimpleList, nullptr);
}
