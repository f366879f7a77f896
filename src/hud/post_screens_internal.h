// The screens shown after a stage: their shared layout (a 640 by 480 authoring screen,
// colours, fonts, headings, rows and place boxes), the screens' Display callbacks, the
// scrolling of the long lists and the network stage-end menu's chat line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/menu.h"

struct TextureSurface;

inline constexpr uint32_t kPostWhite = 0xFAFAFAFFu;
inline constexpr uint32_t kPostBlueGrey = 0xA7ACDBFFu;
inline constexpr uint32_t kPostOrange = 0xF67228FFu;
inline constexpr uint32_t kPostPanel = 0x7280AEBFu;
inline constexpr uint32_t kPostSolidPanel = 0x7280AEFFu;
inline constexpr int kPostCentred = 2, kPostRight = 4, kPostRaised = 0x10, kPostLifted = 0x20;

// Every text and rectangle the screens queue also goes to this line sink when one is
// set, so a screen's layout can be read back as text.
using PostRecorder = void (*)(void* context, const char* line);
void Post_SetRecorder(PostRecorder recorder, void* context);

// Authoring units to pixels of the current screen, each truncated on its own.
int Post_X(int a);
int Post_Y(int b);
// Pixels; returns the end x as Font_DrawText does.
int Post_Text(int font, const char* text, int x, int y, uint32_t rgba, int flags);
void Post_Rect(int x, int y, int w, int h, uint32_t rgba, int list);
void Post_Sprite(const TextureSurface* texture, int x, int y, uint32_t rgba);
// Fills only the first "%s" or "%d" of a text from the game's files.
void Post_Format(char* out, size_t size, const char* format, const char* text, int number);
void Post_Copy(char* out, size_t size, const char* text);

// The layout vocabulary.
void StageMenu_DrawPanel();
void StageMenu_DrawHeading(int x, int y, const char* const* texts, int count);
void StageMenu_DrawChallengeHeading(Menu* menu);
void StageMenu_DrawPlaceFrame(int row, int yOffset, int compact);
void StageMenu_DrawHeatTimes();
void StageMenu_DrawCornerBadge();
// The row's box: orange for a human, framed otherwise; pixels added to every y.
void Post_PlaceBox(int row, int yOffset, bool human, bool compact);
void Post_PlaceNumber(int row, int yOffset, const char* text, bool compact);
void Post_PlaceText(int place, char* out, size_t size);
void Post_RallyText(char* out, size_t size);
void Post_StageText(char* out, size_t size);
void Post_LegText(char* out, size_t size);
void Post_TimeOrDashes(int32_t t, bool shown, char* out, size_t size);
// A player slot's stored name; "" for none.
const char* Post_PlayerName(int slot);
// A player's name, or the computer driver's surname for a slot a computer drives.
void Post_SlotName(int slot, char* out, size_t size);
TextureSurface* PauseMenu_GetCornerTexture();

// The sectors a stage's table shows for the clock's finish line: at least one, and no
// more than the ten lines the clock and the record keep give.
int Post_SectorCount(int finishIndex);

// Result screens.
void ReplayCaptionMenu_Display(Menu* menu);
void ReplayWaitMenu_Display(Menu* menu);
void StageResultsMenu_Display(Menu* menu);
void StageRecordMenu_Display(Menu* menu);
void CircuitResultsMenu_Display(Menu* menu);
void KnockoutHeatMenu_Display(Menu* menu);
void AwardsMenu_Display(Menu* menu);
void TakeTurnsResultsMenu_Display(Menu* menu);
void StageEndMenu_Display(Menu* menu);
// The stage-end entries from `first` on, as the stage-end menu draws them.
void Post_DrawEntries(Menu* menu, int first);

// Standings screens.
void StageStandingsMenu_Display(Menu* menu);
void RallyStandingsMenu_Display(Menu* menu);
void RallyPointsMenu_Display(Menu* menu);
void ChampionshipStandingsMenu_Display(Menu* menu);
void ArcadeStandingsMenu_Display(Menu* menu);
void ArcadeFinalMenu_Display(Menu* menu);
void RallySummaryMenu_Display(Menu* menu);
void ChampionshipResultMenu_Display(Menu* menu);
void NetworkStageResultsMenu_Display(Menu* menu);
void NetworkOverallResultsMenu_Display(Menu* menu);
void NetworkRallyStandingsMenu_Display(Menu* menu);
void NetworkCircuitResultsMenu_Display(Menu* menu);
void NetworkLobbyMenu_Display(Menu* menu);
void StageMenu_DrawChampionshipEnd();

// Scrolling of the four long lists and the championship end's reveal.
struct PostScroll {
  uint8_t tween;         // the scroll animation's tween handle
  uint8_t revealTween;   // the championship end's
  int32_t up, down;      // an animation runs upwards (an earlier row shows) or downwards
  int32_t offset;        // pixels taken off every row's y
  int32_t rowGap;        // pixels added to rows below the sixth place; 0 after every draw
};
extern PostScroll gsPostScroll;
extern uint8_t gaPointsTieTable[17];
bool Post_IsScrollingList(const Menu* menu);
// The step's presses on the current screen: a long list takes up and down as a slide
// and drops left and right. Returns what the navigator gets.
uint32_t StageMenu_ScrollInput(Menu* menu, uint32_t mask);
bool Post_ScrollRunning();
void StandingsListMenu_Enter(Menu* menu, int returning);
void NetworkResultsListMenu_Enter(Menu* menu, int returning);
void StageMenu_StartChampionshipEndTween();
bool Post_RevealRunning();

// The network stage-end menu's chat line.
struct ChatState {
  uint8_t active;      // the chat item is selected: keys type into the line
  char line[256];
  int32_t length;
};
extern ChatState gsChat;
inline constexpr int kChatLineMax = 255;
// One of the 88 characters a chat line takes.
bool Chat_IsAllowed(int32_t c);
// The character appended when the line has room for it (length and width); false when
// it was refused.
bool Chat_Append(char* line, int32_t* length, int32_t c);
// A text from another machine cut to what a typed line could hold and filtered the same
// way; `separator` also keeps '>', which joins a sender's name to the line.
void Chat_Sanitise(const char* in, char* out, size_t size, bool separator);
void NetworkStageEndMenu_Enter(Menu* menu, int returning);
void NetworkStageEndMenu_Update(Menu* menu);
void NetworkStageEndMenu_Display(Menu* menu);
