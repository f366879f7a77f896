// The service area's working records, shared by its own files and its tests.
#pragma once

#include <cstdint>

#include "core/fxmath.h"
#include "core/sequence.h"
#include "core/session.h"
#include "host/archive.h"

struct Mesh;
struct SceneNode;

inline constexpr int kServicePlayers = 4;
inline constexpr int kServiceCarSlots = 16;
inline constexpr int kServiceParts = 15;
inline constexpr int kServiceFirstPartId = 5;  // part ids run 5-19
inline constexpr int kServiceDents = 20;
inline constexpr int kServiceDentBytes = 13;
inline constexpr int kServiceDentEnd = 255;
inline constexpr int kServiceFadeHundredths = 51;
inline constexpr int kServiceTurnHundredths = 20;
inline constexpr int kServiceNetTurnHundredths = 6100;
inline constexpr int kServiceSetupBytes = kPlayerSetupSize;
inline constexpr int kServiceTimeLeft = 360000;  // 60 minutes in hundredths

// Player-row offsets of the carried damage.
inline constexpr int kRowDentCount = 260;
inline constexpr int kRowFirstDent = 261;
inline constexpr int kRowPanels = 264;
inline constexpr int kRowDetached = 300;

struct ServiceState {
  int32_t entryCleanupDepth;
  uint8_t firstFrame;
  int32_t playersLeft;
  uint8_t abort;
  int32_t flash, flashStart;
  int32_t turnStart;
  int32_t itemPanels[6];
  int32_t frameTime;
  int32_t shownServiceTime;
  int32_t cursorChangeTime;
  int32_t serviceMinutes[kServicePlayers];
  int32_t serviceTimeLeft[kServicePlayers];
  int32_t slotCount;
  uint8_t quit;
  int32_t fadeStart;
  int32_t playerCount;  // the game word's count, at most four
};
extern ServiceState gsServiceState;

struct ServiceSetups {
  uint8_t working[kServicePlayers][kServiceSetupBytes];
  uint8_t start[kServicePlayers][kServiceSetupBytes];
  uint8_t paid[kServicePlayers][kServiceSetupBytes];
};
static_assert(sizeof(ServiceSetups) == 84);
extern ServiceSetups gaServiceSetups;
extern uint8_t gaServicePlayerRows[kServicePlayers][kPlayerRowSize];
extern uint8_t gaServiceRepairMarks[kServicePlayers][12];
int Service_GetRepairMark(int player, int component);  // 1: repaired in this service; 0 outside the table

// ---- The scene ----
extern SceneNode* gpServiceRoot;
extern SceneNode* gpServiceCamera;
struct ServiceArchives {
  Archive common, day, texts;
};
extern ServiceArchives gsServiceArchives;

// ---- The cars ----
struct ServiceCarVertex {
  int32_t position[3];  // 16.16
  int32_t second[3];    // 16.16, the three floats after the position
  int8_t push[3];       // unit direction scaled by 127
  int8_t limit[3];      // in steps of 64/65536
  uint8_t spare[2];
};
static_assert(sizeof(ServiceCarVertex) == 32);

struct ServiceCarModel {
  int32_t carClass;
  SceneNode* body;
  SceneNode* main;
  SceneNode* lModel;
  SceneNode* sModel;
  SceneNode* wheels[4];
  Mesh* mainWheels[4];
  Mesh* lWheels[4];
  Mesh* sWheels[4];
  uint8_t* images[3];  // main, L, S
};
extern ServiceCarModel gaServiceCars[kServiceCarSlots];

struct ServiceCarParts {
  Mesh* meshes[kServiceParts];
  SceneNode* nodes[kServiceParts];
  ServiceCarVertex* copies[kServiceParts];
  FxVector centres[kServiceParts];
  FxVector halfSizes[kServiceParts];
  int32_t extent[4];      // largest x, smallest x, largest z, smallest z
  int32_t suspension[4];  // front pair, then rear pair
  uint16_t vertexCounts[kServiceParts];
  uint8_t count;
  int32_t present[kServiceParts];
  int32_t built;
};
extern ServiceCarParts gaServiceCarParts[kServiceCarSlots];

struct ServiceCarGeometry {
  FxVector corners[4];
  FxVector hull[12];
};
extern ServiceCarGeometry gaServiceCarGeometry[kServicePlayers];

struct ServiceCarTurn {
  int16_t current[3], start[3], target[3], delta[3];
  int32_t turnStart;
  uint8_t turning;
  int32_t anchors[4][4][2];  // current, start, target, delta; four points (x, y)
};
extern ServiceCarTurn gaServiceCarTurns[kServicePlayers];
extern int32_t gnServiceTurnDuration;
extern int32_t gaServiceAppliedTyres[kServiceCarSlots];
extern int32_t gaServiceCalloutAnchors[12][4][2];

struct ServiceDent {
  FxVector point, direction, second;
  int32_t depth;
  uint8_t kind;
  int32_t coreRadius;
  int32_t radii[3];
};
extern ServiceDent gsServiceDent;

extern const int16_t gaServiceCarViews[12][3];
extern const int32_t gaServiceClassBody[14][8];  // f, h, g, c, d, e, a, b

// Classes whose L and S wheel models are missing: their main wheels serve every tyre.
bool ServiceCar_HasOneWheelModel(int carClass);

void Service_PrepareRally();
void Service_CopySetupsIn();
void Service_WriteSetupsBack();
void Service_MenuInput();
void Service_CreateWorld();
void Service_CreateScene();
void Service_LoadArchives();
void Service_SetProjection();
void Service_ProjectPoint(int32_t out[2], const FxVector* p);
void Service_DrawScene(int drawWorld);

int ServiceCar_Load(int player);
int ServiceCar_Unload();
void ServiceCar_BuildParts(int player);
void ServiceCar_MeasurePart(int player, SceneNode* node);
void ServiceCar_CopyVertices(int player);
void ServiceCar_InitGeometry(int player);
void ServiceCar_ShowDamage(int player);
void ServiceCar_ShowDamageFrom(int player, const uint8_t* row);
void ServiceCar_ResetBody(int player);
void ServiceCar_SetPartVariant(int player, int level, int kind);
void ServiceCar_ReadDent(const uint8_t* dent);
void ServiceCar_ApplyDent(int player);
void ServiceCar_PressDent(int player);
// The damage layer's side of a service car: the wider dents (kinds other than 0) pressed
// from outside, each vertex move held to its push limit, the panel textures by wear.
void Damage_DeformParts(int player);
// Keeps of the move from the vertex copy only whole steps of 64 the way the vertex's limit
// points, at most the limit's size; writes the result back and into the mesh.
void Damage_ApplyVertexPush(int32_t position[3], int slot, int vertex, ServiceCarParts* parts);
void Damage_ShowPanelDamage(int player);  // from the player's rally row
void ServiceCar_ApplyTyres(int player);
void ServiceCar_TurnTo(int player, const int16_t angles[3], int atOnce);
void ServiceCar_SetCallouts(int player, const int32_t anchors[4][2], int atOnce);
void ServiceCar_ProjectCallouts(int carClass);
void ServiceCar_Animate();
void ServiceCar_EaseTurn(int player, int32_t now);
void ServiceCar_ResetWheels(int player);
void ServiceCar_PlaceBody(int player);

// ---- Repairs, set-up and the service time ----
inline constexpr int kServiceComponents = 12;  // tyres, gearbox, turbo, ... axles
inline constexpr int kServiceComponentBody = 6;
extern const int32_t gaServiceRepairTimes[kServiceComponents];  // hundredths
extern const int32_t gaServiceSetupCosts[kServiceSetupBytes];   // hundredths
extern const int32_t gaServiceSetupMinutes[kServiceSetupBytes];  // as the panels show them
extern const int8_t gaServiceSetupComponent[kServiceSetupBytes];  // picture and camera

// 0-100 from the working row, or from the player's rally row (the state at entry).
int ServiceRepair_GetDamagePercent(int player, int component, int fromStart);
// Repairs when the time left pays for it; false when refused (a damaged component then flashes).
bool ServiceRepair_TryRepair(int player, int component);
void ServiceRepair_Apply(int player, int component);  // no budget check
void ServiceRepair_Undo(int player, int component);
bool ServiceRepair_IsRepaired(int player, int component);
// The component exists on cars of the class (a differential, a turbo).
bool Service_IsEntryAvailable(int component, int carClass);
int Service_GetPlayerCarClass(int player);
// Set-up byte b of a player to value v (0-10, tyres 0-6, gear ratios 0-4): true when the
// adjuster may close, false when the change cannot be paid.
bool ServiceSetup_Change(int player, int b, int v);
void ServiceSetup_Revert(int player, int b);
bool ServiceSetup_CanAdjust(int player, int b);  // the time pays for it, or it was paid already

// ---- The service menus ----
struct Menu;
struct MenuItem;
inline constexpr int kServiceSaveRowsShown = 13;
struct ServiceMenuState {
  int32_t rememberedCursor, rememberedSetupRow, rememberedRepairRow, rememberedMapValue;
  int32_t finishCountdown, quitCountdown;
  uint8_t returning, overwriteList, armed;
  int32_t selectedSave, firstVisible, visibleCount, saveCount;
  int32_t carComponent;  // the component the car is turned to
  char name[32];
  char message[264];
};
extern ServiceMenuState gsServiceMenu;
struct ServiceMenus {
  Menu* main;
  Menu* adjust;
  Menu* message;
  Menu* confirm;
};
extern const ServiceMenus gsServiceMenus;
extern Menu* gpServiceMenu;       // the navigator's current menu
extern Menu* gpServiceMenuShown;  // the one drawn this frame

// The four menus rebuilt at every entry: the bar (which also loads the panels' pictures
// and every player's car), then its three sub-menus.
void Service_BuildMenus();
void ServiceMenu_Build();
void ServiceAdjustMenu_Build();
void ServiceMessageMenu_Build();
void ServiceSaveConfirmMenu_Build();
void ServiceMenu_LoadTextures();
// The five menu cues (move, select, back, error, toggle) as the next sample ids from the
// Common archive; true when all five loaded.
int Service_LoadMenuSounds();
// Starts the sound layer if it is not running, loads the cues and hands them to the navigator.
void Service_StartMenuSounds();
void ServiceMenu_ResetForTurn();
void ServiceMenu_OpenItem(int id);  // the turn opens on the item of that id
int ServiceMenu_GetCurrentPanel();  // 0 stages ... 5 quit
int ServiceMenu_SetupRow();
int ServiceMenu_RepairRow();
// Whether the game has a save item (championships only): the quit item's position follows.
bool ServiceMenu_HasSaveItem();
void ServiceMenu_Enter(Menu* menu, int returning);
void ServiceMenu_Update(Menu* menu);
void ServiceMenu_Display(Menu* menu);
void ServiceMenu_Leave(Menu* menu, int backing);  // backing: the previous player's turn
void ServiceMenu_HandleUndo();        // Back undoes the shown change
void ServiceMenu_SyncAdjustOption();  // the adjuster follows the set-up row
void ServiceMenu_UpdateSaveItem();    // the overwrite list or the typed name
void ServiceMenu_OnMap(Menu* menu, MenuItem* item);
void ServiceMenu_OnSetup(Menu* menu, MenuItem* item);
void ServiceMenu_OnRepair(Menu* menu, MenuItem* item);
void ServiceMenu_OnFinish(Menu* menu, MenuItem* item);
void ServiceMenu_OnSave(Menu* menu, MenuItem* item);
void ServiceMenu_OnQuit(Menu* menu, MenuItem* item);
void ServiceAdjustMenu_OnValue(Menu* menu, MenuItem* item);
void ServiceSaveConfirmMenu_OnOverwrite(Menu* menu, MenuItem* item);
void ServiceAdjustMenu_Display(Menu* menu);
void ServiceMessageMenu_Enter(Menu* menu, int returning);
void ServiceMessageMenu_Display(Menu* menu);
void ServiceSaveConfirmMenu_Enter(Menu* menu, int returning);
void ServiceSaveConfirmMenu_Display(Menu* menu);
// The controller slot of the player in turn: 1 for the second player sharing the screen.
int Service_InputSlot();
// Shows the car of the player in turn (its present parts and tyres), or no car at all.
void Service_ShowCarInTurn(bool show);
// Posts the return to the previous player's turn; false when no machine runs.
bool Service_BackToPreviousPlayer();
inline constexpr int kServiceTextCount = 326;
void Service_LoadFonts();  // the four service fonts from the Common archive
void Service_LoadTexts();  // the service's text table from the texts archive
int Service_FreeTexts();   // cleanup callback: the text table goes with the service
// The standings' points and times into the 16 player slots: human slot i takes driver
// 15 - i, the other slots drivers 0, 1, ... in order.
void Standings_CopyToSlots();
