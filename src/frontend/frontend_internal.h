// Shared between the front end's own files only.
#pragma once

#include <cstddef>
#include <cstdint>

struct Archive;
struct Menu;
struct MenuItem;
struct PlayerProfile;
struct ProfileStageBest;
struct RecordStageEntry;
struct StageInfo;
struct TextureSurface;

// What the test aids (environment variables) make of the game the menus set up; nothing
// without them. Called as the start menu ends the front end.
void FrontEnd_ApplyTestAids();
// A credits line in font 2, white.
void FrontEnd_DrawCreditText(const char* text, int x, int y, int flags);
Menu* FrontEnd_GetNetLobbyMenu();
Menu* FrontEnd_GetNetResultsMenu();
Menu* FrontEnd_GetNetSessionsMenu();
// The network set-up screens, the lobby, results, leaderboard and message screens.
void NetSetupMenus_Build();
void NetLobbyMenus_Build();
// The lobby's car and gearbox choices onto player slot 0.
void NetLobby_ApplyCarChoice();
// A chat message (type 0) from a player: bounded and filtered as typed text is.
void NetLobby_ReceiveChat(uint32_t sender, const uint8_t* message, uint32_t size);
// The picture when the archive holds it, else null (never a loose file).
TextureSurface* FrontEnd_LoadArchivePicture(Archive* archive, const char* path);

// The value labels (texts by index) after an option row's text, in the row layout of
// Menu_DrawList without a heading: the current one in the selected colour, all dimmed on
// a row that cannot be chosen.
void FrontEnd_DrawValueLabels(const Menu* menu, int16_t itemId, const int16_t* texts, int count);
// A text or a filled rectangle queued as the list drawing queues them (the test observer
// sees them too).
int FrontEnd_DrawMenuText(int font, const char* text, int x, int y, uint32_t colour, int flags);
void FrontEnd_QueueMenuRect(int x, int y, int width, int height, uint32_t colour);

// The details beside a stage's or track's dot map: name, length, the first two of its
// `surfaceCount` surfaces, the record holder and time (no record: none shown) and each
// stored profile's own best, which `own` finds in a profile by (a, b).
void FrontEnd_DrawStageDetails(const StageInfo* info, const char* name, const StageSurface* surfaces,
                               int surfaceCount, const RecordStageEntry* record,
                               const ProfileStageBest* (*own)(const PlayerProfile*, int, int), int a, int b);

// The controller pages no menu item leads to (controller_menus.cpp). They edit a working
// copy of the six controller configuration records; the build fills it afresh.
void ControllerMenus_LoadWorkingCopy();
const uint8_t* ControllerMenus_GetWorkingCopy();  // six records of kControllerConfigBytes
int ControllerMenus_GetRow();
// Hooks the pages' own callbacks onto the records the tree built; the bindings page gets
// its ten actions.
void ControllerMenus_Attach(Menu* select, Menu* setup, Menu* bindings);

// ---- Network connection, session list, password and host screens ----
// Typed session names and passwords hold at most 19 characters; the buffers one more.
inline constexpr int kNetTextBytes = 20;
inline constexpr size_t kNetTextLimit = 19;
extern uint8_t gbNetConnectionOpen;   // the connection screen opened the network interface
extern uint8_t gbNetSearching;        // the session list searches at every step
extern uint8_t gbNetListFocus;        // the cursor is in the list of found sessions
extern uint8_t gbNetSelectionKnown;   // gsNetSelectedGuid names the selected session
extern int32_t gnNetSelectedSession;  // row of the selected session, -1 none
extern int32_t gnNetListedCount;      // found count at the previous step, -1 none yet
extern int32_t gnNetFoundCount;
extern uint8_t gsNetSelectedGuid[16];
extern int32_t gnNetListTop;   // first row shown
extern int32_t gnNetListRows;  // rows shown, at most 5
extern char gsNetJoinPassword[kNetTextBytes];
extern char gsNetHostName[kNetTextBytes + 1];
extern char gsNetHostPassword[kNetTextBytes];
extern uint8_t gbNetLocalReady;  // this machine's lobby ready flag: 1 on hosting, 0 on joining
int NetMenu_RowTextY(const Menu* menu, int index, int centreY);  // a list row's text line
extern int32_t gnNetMessage;     // what the message screen shows: 1 joining failed, 3 no player
void NetConnectionMenu_Build();
void NetSessionsMenu_Build();
void NetPasswordMenu_Build();
void NetHostMenu_Build();
void NetConnectionMenu_Enter(Menu* menu, int returning);
void NetConnectionMenu_OnConnection(Menu* menu, MenuItem* item);
void NetConnectionMenu_Leave(Menu* menu, int backing);
void NetConnectionMenu_Display(Menu* menu);
void NetSessionsMenu_Enter(Menu* menu, int returning);
void NetSessionsMenu_Update(Menu* menu);
void NetSessionsMenu_OnJoin(Menu* menu, MenuItem* item);
void NetSessionsMenu_OnHost(Menu* menu, MenuItem* item);
void NetSessionsMenu_Display(Menu* menu);
void NetPasswordMenu_Enter(Menu* menu, int returning);
void NetPasswordMenu_Update(Menu* menu);
void NetPasswordMenu_OnJoin(Menu* menu, MenuItem* item);
void NetPasswordMenu_Display(Menu* menu);
void NetHostMenu_Enter(Menu* menu, int returning);
void NetHostMenu_Update(Menu* menu);
void NetHostMenu_OnCreate(Menu* menu, MenuItem* item);
void NetHostMenu_Leave(Menu* menu, int backing);
void NetHostMenu_Display(Menu* menu);
// One step of a typed session name or password: at most one queued character, the
// allowed set and the 19-character limit; on the host screen the text must also fit its
// row. 1 when the text changed.
int NetText_Edit(char* buffer, size_t size, int hostScreen);
// The game type's name: type 0-4 are network game modes 8-12.
const char* FrontEnd_GetNetGameTypeName(int type);
