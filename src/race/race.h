// What other subsystems may call of the race session.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/fxmath.h"

#include "core/progression.h"
#include "core/weather.h"

struct SceneNode;
struct SequenceMachine;

// Update handlers of the race machine's states, each (machine, slot index).
void Race_ModeBegin(SequenceMachine* machine, int slotIndex);
void Race_ModePreRaceMenu(SequenceMachine* machine, int slotIndex);
void Race_ModePrepare(SequenceMachine* machine, int slotIndex);
void Race_ModeLoadStage(SequenceMachine* machine, int slotIndex);
void Race_ModeLoadCars(SequenceMachine* machine, int slotIndex);
void Race_ModeInit(SequenceMachine* machine, int slotIndex);
void Race_ModeCountdown(SequenceMachine* machine, int slotIndex);
void Race_ModeRunning(SequenceMachine* machine, int slotIndex);
void Race_ModeFinished(SequenceMachine* machine, int slotIndex);
void Race_ModeActionReplay(SequenceMachine* machine, int slotIndex);
void Race_ModeResults(SequenceMachine* machine, int slotIndex);
void Race_ModeQuit(SequenceMachine* machine, int slotIndex);
void Race_ModeDemoReplay(SequenceMachine* machine, int slotIndex);
// Mode 6, the knockout bracket: its update and render handlers run the bracket screen
// through the screen stack.
void Race_ModeKnockoutBracket(SequenceMachine* machine, int slotIndex);
void Race_ModeKnockoutBracketDraw(SequenceMachine* machine, int slotIndex);
// Before each frame's step (the race's owner calls it): the screens bound to the race's
// modes follow slot 0. The bracket stands in mode 6; the stage-end screens stand in
// mode 10 (pushed set up at the stage's end, or as they stand when the race comes to
// the replay another way) and go once the race has left modes 9 and 10.
void Race_FollowScreens(const SequenceMachine* machine);
// The bracket starts from its first state (a new draw) when it next stands.
void Race_RequestBracketNewDraw();
// The fade's callback that starts a player's action replay.
void Race_StartActionReplay(int player);
// The loaded stage and its cars back to the start for another run, the rivals with the
// kept seed; with `post` every slot goes to mode 5.
void Race_RestartStage(SequenceMachine* machine, int ghostOwnerBase, int post);
// Whether a started race can load and run a stage; the front end offers no start until
// it can (tests may clear it).
extern int gbRacePlayable;
int Race_IsPlayable();
SequenceMachine* Race_GetMachine();  // the machine mode 0 last ran for; null before

// ---- Session flow ----
// The requests set nothing in motion: their callers post event 1 to every slot, and the
// results mode acts on them.
void Race_RequestLeave();
void Race_RequestMainMenu();
void Race_RequestContinue();
// The local player's finish wait counts from now (the host called time).
void Race_StampLocalFinish();
int Race_IsContinueRequested();
// The championship's closing run plays again from its start when the race comes back to
// the replay.
void Race_ClearEndReplayStarted();
void Race_ResetCountdown();
// The race trace's "slot S mode M" line once per mode a slot enters.
void RaceMode_TraceMode(const SequenceMachine* machine, int slotIndex);
// One line of the race trace ("bar 15", "find ita-ch.hpc", "step route"): to the
// observer when one is set, and to the log when SKARVOLD_TRACE_RACE is set.
void RaceTrace_Line(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void Race_SetKnockoutLeave();  // the knockout's quit mark: ending the replay leaves the tournament
void Race_ClearKnockoutLeave();
int Race_IsKnockoutLeave();
int Race_GetCaughtCar();      // 255 none
int Race_GetFinishedTicks();  // 0-100
// The network notice over a finished racer's view: the text number of the finish wait
// having run out, else of the time limit reached; 0 for none.
int Race_GetFinishNoticeText();
int Race_IsNotChallenge();    // not game mode 5, 6, 7, 11 or 12
int Race_TakeDemoStart();     // 1 once after the demo's playback started
// Stops every sound and, once per loaded session, releases all the race pushed on the
// cleanup stack since its start and every texture.
void Race_UnloadResources();
int Race_IsUnloaded();
// The race's cars: the local racers' cars at their start places; 0 when they cannot be
// made. The loader is a pointer so that tests can put a failing one in.
extern int (*gpfnRaceLoadCars)();
int Race_LoadCars();
// The race scene: a root and a camera made at session start, released by Race_FreeScene.
void Race_InitScene();
int Race_FreeScene();  // cleanup callback
void Race_LightScene();  // a daylight ambient and sun over a stage the horizons left unlit
SceneNode* Race_GetSceneCamera();

// ---- Stage files ----
// The stage's paths from the session (game mode, rally and stage or challenge, detail).
void Stage_BuildPaths();
const char* Stage_GetBasePath();    // the stage archive without ".bfl"
const char* Stage_GetFileBase();    // the stage's entries are named after its base name
const char* Stage_GetDemoBase();
const char* Stage_GetReplayBase();
const char* Stage_GetRallyFolder();  // the folder that holds "CPU_Runs"
const char* Stage_GetTextureArchivePath();
// The race-wide archives (resolution, speech, text, common, surface and, in the
// championship-end run, firework), with their release pushed on the cleanup stack.
void Race_OpenCommonArchives();
int Race_CloseArchives();  // cleanup callback; also releases the stage archive
void Stage_OpenArchive();
// The stage's entries in their fixed order, the loading bar at 15, 25, 40 and 60 between
// them. Every entry is optional; always 1.
int Stage_Load();
int Stage_Unload();  // cleanup callback
void Stage_LoadHorizons();
void Stage_LoadSurfaceList();
int Stage_GetSurfaceCount();
int Stage_IsSurfaceClassUsed(int surfaceClass);  // 0-30
const uint8_t* Stage_GetPaceNotes(uint32_t* size);  // null when the stage has none
int Stage_ResetPaceNotes();                          // cleanup callback
struct Archive;
Archive* Race_GetCommonArchive();
int Race_LoadMenuSounds();  // true when all five menu cues loaded
Archive* Race_GetResolutionArchive();
Archive* Speech_GetArchive();
Archive* Text_GetArchive();
Archive* Surface_GetArchive();
Archive* Firework_GetArchive();
Archive* Stage_GetArchive();
Archive* Stage_GetTextureArchive();  // null until loaded
void Speech_FreeArchive();
void Surface_FreeArchive();
// ---- Co-driver pace notes and speech ----
// The stage's ".cod" entry: little-endian 32-bit note words, indexed by the route points'
// pace-note byte. Loading pushes CoDriver_ClearNotes and resets the co-driver.
void CoDriver_LoadNotes();
int CoDriver_ClearNotes();  // cleanup callback
void CoDriver_SetNotes(const uint8_t* data, uint32_t size);  // null: none
const uint8_t* CoDriver_GetNotes(uint32_t* size);
int CoDriver_GetNoteCount();  // whole words only
// 1 with the word; 0 without notes or for an index outside them (such a note is ignored).
int CoDriver_GetNote(int index, uint32_t* word);
// The samples a note speaks, in order, as offsets from the first speech sample (ONE);
// mirrored swaps left and right. Returns how many.
inline constexpr int kCoDriverMaxNoteWords = 16;
int CoDriver_NoteWords(uint32_t word, int mirrored, int out[kCoDriverMaxNoteWords]);
void CoDriver_SpeakNote(uint32_t word);  // queues its words
// The 59 speech samples from the speech archive, which is freed after them.
inline constexpr int kCoDriverSpeechSamples = 59;
void CoDriver_LoadSpeech();
int CoDriver_GetFirstSample();  // the id of ONE; -1 before loading
int32_t CoDriver_GetSpeechVolume();  // 16.16
void CoDriver_SetSpeechVolume(int32_t volume);
// One queue of 20 samples for the race, played one after another at 11025 Hz while car 0
// is upright; a full queue drops the sample.
void CoDriver_QueueSpeech(int sampleId);
void CoDriver_UpdateSpeech();  // once a step
void CoDriver_ResetSpeechQueue();
int CoDriver_GetQueuedSample(int entry);  // -1 when the entry holds none
void CoDriver_Reset();
// The race's co-driver: five display slots per local player (0-1), each a note word, a
// linked second word and a flag word (bits 0-7 timer, 8 in use, 9 spoken).
struct CoDriverSlot {
  uint32_t word, second, flags;
};
inline constexpr int kCoDriverSlots = 5;
void CoDriver_ResetRace();  // slots, cursors, wrong way, countdown calls, go
void CoDriver_ResetAfterRecovery(int car);
void CoDriver_CountdownTick(int player);    // each step of the countdown
void CoDriver_UpdatePaceNotes(int player);  // each step while racing or finished
// Note indices into the ".cod" words; b -1 for none.
void CoDriver_ShowNote(int player, int a, int b);
// The arrow cell (0-7) of a note, its mirror flag and its RGBA colour; 0 when the note
// draws no arrow.
int CoDriver_GetArrowCell(uint32_t word, int* cell, int* mirror, uint32_t* colour);
const CoDriverSlot* CoDriver_GetSlot(int player, int slot);  // null outside
void CoDriver_MarkSpoken(int player, int slot);
int CoDriver_GetCursor(int player);
int CoDriver_IsWrongWay(int player);
int CoDriver_GetBoardFrame();  // the arcade start board's frame, -1 none
// Watches the race's loading: each opened file, entry lookup, loader step, mode entry
// and loading-bar value as one line of text ("bar 15"). Null stops watching.
using StageLoadObserver = void (*)(const char* line, void* user);
void Stage_SetLoadObserver(StageLoadObserver observer, void* user);

// ---- Texts and fonts of the race ----
// The race's language file by region and language (a language the region does not
// list reads its first file).
const char* Text_GetRaceLanguageFile(int region, int language);
// The race's 260 texts from the text archive, cut in place; 0 (and the table left as it
// was) when the file is missing.
int Text_LoadRaceLanguage();
int Text_FreeRaceLanguage();  // cleanup callback
// Seven font slots from the resolution archive; a missing font leaves its slot unloaded.
void Font_LoadGameFonts();

// ---- Standings (16 drivers; the human players take driver ids 15, 14, ... down) ----
int Standings_GetDriverPoints(int driver);  // whole championship points; 0 outside 0-15
int Standings_GetDriverTime(int driver);    // accumulated rally time in hundredths
int Standings_GetDriverWins(int driver);    // stage wins
void Standings_SetDriverPoints(int driver, int points);
void Standings_SetDriverTime(int driver, int time);
void Standings_SetDriverWins(int driver, int wins);
int Results_GetPlayerDriver(int player);  // driver id of a human player
const char* Results_GetDriverSurname(int driver);
// Car id of challenge opponent n (0-5) of the current challenge roster.
int Race_GetChallengeOpponentCar(int n);

// ---- Places, race clock and route timing read by the records and progression code ----
int Standings_GetDriverPointsPlace(int driver);  // 0 first; 15 outside 0-15
int Standings_GetDriverTimePlace(int driver);
void Standings_SetDriverPlaces(int driver, int pointsPlace, int timePlace);
int RaceClock_GetLineTime(int car, int line);  // hundredths; 0 outside car 0-15, line 0-9
int RaceClock_GetLapValue(int car, int n);     // n 0-5
void RaceClock_SetLineTime(int car, int line, int time);
void RaceClock_SetLapValue(int car, int n, int value);
int Stage_GetTimingLineCount();
void Stage_SetTimingLineCount(int count);  // 0-10
// Route position of a timing line: the route point index in the high 16 bits.
int32_t Stage_GetTimingLinePosition(int line);
void Stage_SetTimingLinePosition(int line, int32_t position);
// Flag bytes the race sets for a new challenge record.
int Race_GetChallengeRecordFlag(int player);
int Race_GetSharedChallengeRecordFlag();
void Race_SetChallengeRecordFlags(int player, int flag, int sharedFlag);
// The stage's new records into the record bits, with the challenge flags above.
void Race_MarkStageRecords();

// ---- Award tables of the results screens, per human player (0-3) ----
PlayerAwards* Results_GetPlayerAwards(int player);  // null outside 0-3
// What the award screens read; 0 outside 0-3. The word: 0x80 a car won (its id from
// Race_GetPlayerAwardId), 0x2000 a bonus option opened (Race_GetPlayerUnlock, text 173 + n),
// 0x100-0x1000 the course and rally openings of a challenge.
uint32_t Race_GetPlayerAwards(int player);
int Race_GetPlayerAwardId(int player);
int Race_GetPlayerUnlock(int player);
// The same two as the awards screen asks: the car won, and the opened option's number n.
int Race_GetAwardCar(int player);
int Race_GetAwardItem(int player);
// After a stage, for each human player: medals, opened rallies and super-special
// stages, unlocked items and bonus options, noted in the results' award tables.
void Champ_UpdateAfterStage();

// ---- The session's answers from the results and standings ----
const char* PlayerSlot_FormatDriverName(int driver);  // in the shared format buffer
void Session_OrderSlotsByStandings();  // each slot's points and time, humans first
void Session_PickRivalCars();
int Session_PickRivalCarOfOtherClass(int a, int b);
int Session_PickBonusRivalCar(int a, int b);
int Session_GetOpponentCar(int n);
// The session's next stage (Session_AdvanceStage) with the championship's podium.
bool Race_AdvanceStage();
void Results_ClearAwards();
// Place and whole points in the 8-player challenge table; 7 and 0 outside 0-7.
int Standings_GetPlayerPlace(int player);
void Standings_SetPlayerPlace(int player, int place);
// Finishing place counted from 1; 0 while the car has not finished.
int RaceClock_GetFinishPlace(int car);
void RaceClock_SetFinishPlace(int car, int place);
// 1 when the two-player race rules have decided the race.
int RaceClock_IsRaceDecided();
void RaceClock_SetRaceDecided(int decided);
// ---- Services the car simulation calls ----
struct CarState;
struct FxVector;
struct ReplayFileHeader;
struct SceneNode;


// Recording slots 0-7: the buffer (null when none) and whether its car is driven by it.
ReplayFileHeader* Replay_GetSlot(int slot);
int Replay_IsActive(int slot);
int Replay_IsRecording(int slot);
// Recording and playback of a buffer (null does nothing); 1 when started or ended.
int Replay_StartRecording(ReplayFileHeader* buffer, int reserved, int car);
int Replay_StopRecording(ReplayFileHeader* buffer);
int Replay_StartPlayback(ReplayFileHeader* buffer, int entry, int leadTicks, int car);
int Replay_StopPlayback(ReplayFileHeader* buffer);
// Recorders and players around the physics of one step.
void Replay_RecordControls();
void Replay_PlayControls();
void Replay_PlayPositions();
void Replay_RecordPositions();

// 1 once after demo playback started (the simulation clock drops the interval), else 0.
int Race_ConsumeClockResync();
void Race_RequestClockResync();

void Stage_GetStartPosition(FxVector* out, int car);
const int16_t* Stage_GetStartAngles();  // three angles
void Stage_ResetCarRouteProgress(int car);
// Re-creates cars first..first+count-1 at their start places (Car_ResetRange), then,
// outside arcade and super special races, sends them back to the route's start.
void Race_ResetCars(int first, int count, int damageMode);

// ---- The race step ----
// One fixed step of every car with a step due: the car's stages with the race's
// network and recording services between them, in the one fixed order.
void Race_StepCars();
// In the network modes that list their cars each step (8, 9, 11, 12): the active list
// from the roster, car 0 first, then each entry's car that a recording plays or that
// is connected.
void Race_BuildNetworkActiveList();
// Scripted runs' controls in place of the recordings' in each step; null: the recordings'.
void Race_SetControlsPlayer(void (*play)());
// The clock's count of steps due this frame (SimClock_CountSteps), dropping the time
// since the last count once after the pause menu opened or a resync was asked.
int32_t Race_CountSteps(int32_t* fraction);
// Racing controls of the car at the active list's position: a human's slot or, in an
// arcade race, the computer driver.
void Race_DriveByController(int listPosition);
// Before a step's controls: tells the car which slots a recording drives.
void Race_NoteReplayedCars();
// Cars of network players who left the game (bit per car); 0 outside a network game.
uint8_t Race_GetLeftNetworkCars();

// One frame of the race: the due fixed steps (at most five) of every car, each in the
// race step's fixed order, then the placement of what is drawn between the last two
// steps, which runs even when no step was due. mode: slot 0's race mode; viewerInput:
// the players may work the replay viewer. Returns the steps run.
int Race_RunTick(int mode, int viewerInput);
void Race_InterpolateFrame(int32_t fraction);
int32_t Race_GetStepFraction();  // 16.16, of the last tick; 1.0 while the view is frozen
uint32_t Race_GetTickCount();    // shared steps since the countdown began
uint32_t Race_GetStepCount();    // the same: its low 16 bits number the car states sent
uint32_t Race_GetTickTime();     // the same in hundredths (4 a step)
// Per-player race time in hundredths (players 0-3; 0 outside).
int32_t Race_GetPlayerTime(int player);
void Race_ResetPlayerTime(int player);
void Race_AddPlayerSeconds(int player, int seconds);
void Race_MarkPlayerStart(int player);   // the tick time becomes the player's start mark
void Race_UpdatePlayerTime(int player);  // tick time - start mark

// Whether cars collide with each other in the running game: not in modes 8-10, always in
// 4-7, 11 and 12, in 0-3 only on a super-special race.
int Race_AreCarCollisionsOn();
void Race_NoteCarPlaced(int car);  // a car was put back on the route
// Notes each car the recovery put back since the last call; run after anything that
// may reach a recovery fade's midpoint.
void Race_NotePlacedCars();

// ---- Services the cameras call ----
// Section n of the car's information file; null while none is loaded.
const void* Car_GetInfoSection(const CarState* car, int section);
int Race_IsSplitScreenReplay();  // two local players watching a replay in one view
SceneNode* Race_GetSceneRoot();
void Race_ResetCarViewState();
// Both players' in-car state back to its race start; the cockpits go at the race's end.
void InCar_ResetRaceState();
// The view's far distance for the route section; views beyond the local racers are skipped.
void Race_SetViewDrawDistance(int view, int section, int direction);

// ---- Per-car side tables (cars 0-7; a car above 7 changes nothing) ----
void Car_SetExhaustPoint(const void* point, int n, int car);  // outlet n 0-1
void Car_SetExhaustLight(SceneNode* light, int n, int car);
const void* Car_GetExhaustPoint(int car, int n);
SceneNode* Car_GetExhaustLight(int car, int n);
// The engine sound raises a backfire of `count` flames; the exhaust effect takes it
// once: the low byte of the count, 0 when none is pending.
void Car_TriggerBackfire(int car, int count);
int Car_TakeBackfire(int car);
// Element 36 + n of the statistics block of player slot car + turn player; 0 without one.
int Race_GetPlayerCarOption(int car, int n);
void CarSound_SetSplitScreenFlag(int value);
int CarSound_GetSplitScreenFlag();
// The car id recorded for a car slot when the cars were set up.
void Race_SetSlotCarId(int slot, int car);
int Race_GetSlotCarId(int slot);
int Race_NoCleanup();  // cleanup entry with nothing to undo; 1
// The node, its siblings and everything below: each mesh translucent at the alpha,
// grey (128, 128, 128) when asked; other nodes untouched.
void Scene_SetTreeAlpha(SceneNode* node, int alpha, int grey);
// The node's own mesh alone made translucent at the alpha; other nodes untouched.
void Scene_SetNodeAlpha(SceneNode* node, int alpha);
// The three corners (vertex indices) and the material of a triangle of the stage's
// ground mesh; d is always 0. 0 without a mesh or outside it.
int Stage_GetCollisionTriangle(int index, int* a, int* b, int* c, int* d, int* kind);
// The three vertices a collision triangle record (three u16 indices first) names; 0
// without a mesh or when an index is outside its vertex table.
int Stage_GetTriangleCorners(FxVector out[3], const uint8_t* record);

// ---- Race clock, results and finishing order ----
// Times are hundredths from the shown clock; cars are the timed cars (at most 8).
int32_t Time_HundredthsToFixed(int32_t hundredths);  // 16.16 seconds
int32_t Time_FixedToHundredths(int32_t seconds);     // to the nearest hundredth
void RaceClock_Reset();  // the clock to 0 when the countdown ends
// One simulation step: the clock (capped at 59:59.99 unless uncapped), then the results.
void RaceClock_Tick();
int32_t RaceClock_GetTime();  // the shown clock
int RaceClock_IsExpired();
// A time as the capped clock can show it: at most 59:59.99.
int32_t RaceClock_CapTime(int32_t hundredths);
int RaceClock_GetCarCount();
void RaceClock_SetCarCount(int count);
void RaceClock_SetUncapped(int uncapped);
// Every timed car's record from its route point (or, without, from the saved positions).
void RaceClock_InitCars(int useNearestPoint);
void Race_ApplyStartRoutePoints();  // each timed car's route point from its start place
// At race start and restart: places, passages and finish flags back to the start order
// (the last car leads, car 0 is last).
void Results_ResetAll();
void Results_UpdateCar(int car);
void RaceClock_FinishCar(int car);
void RaceClock_RetireCar(int car);      // caught: 3 minutes added
void RaceClock_FinishByDistance();      // car 0, from its share of the route
void RaceClock_ClassifyUnfinished();    // places every car not yet in the finishing order
int32_t RaceClock_GetFinishTime(int car);  // -1 for car -1
int RaceClock_GetCarAtFinishPlace(int place);  // -1 outside 0-7
int RaceClock_GetFinishingPlace(int car);      // 0 first
int RaceClock_GetFinishedCount();
int RaceClock_HasResult(int car);              // the car's result is final
int RaceClock_GetLapCount(int car);            // laps led under the second race rule
int RaceClock_GetLeadTimer();
int RaceClock_GetLeaderCar();
int RaceClock_IsLeadTimerRunning();
int Results_GetRunningPlace(int car);
int Results_GetCarAtRunningPlace(int place);
int Results_GetCheckpointPlace(int car);
int Results_GetCarBehind(int car);
int Results_CarBehindCrossedNow(int car);
int32_t Results_GetLapTime(int car, int lap);
int32_t Results_GetLastLapSplit(int car, int n);
int32_t Results_GetCurrentLapTime(int car);
int Results_GetLapRecordFlag(int car);
int Results_IsNewPersonalBest(int localRacer);
int Results_IsNewChallengeRecord();
// Car b's clock at the line car a passed last; the same for the first car there.
int32_t RaceClock_GetLineTimeOfCar(int a, int b);
int32_t Results_GetLeaderLineTime(int car);
// Text "M:SS.hh" of a time in hundredths, into a caller's buffer of at least 12 bytes.
const char* Race_FormatTime(int32_t hundredths, char* out, int size);

// ---- Cars of the race ----
int Race_GetCarCount();  // timed cars: local racers, arcade opponents or the two-lane pair
int Race_CountCars();    // with the ghost and the remote players' cars
void Race_SetupCarControllers();
int Race_IsSideBySide();
// The car id car i drives and the player slot it belongs to.
int Race_ChooseCarModel(int car, int* playerSlot);
// The detail letter and file number of car i's model, and its far letter (0 without one).
void Race_ChooseCarDetail(int car, char* letter, int* number, char* farLetter);
// The whole set-up of the cars: 1, or 0 when a car's model could not be loaded.
int Race_AllocateCars();
int Car_LoadFiles(int car);  // one car's model, information and textures; false when refused
int Race_LoadCarFiles();     // race mode 4's loader: the cars from the car files
void Race_StartSequence();   // once per car load, before the countdown
// A network stage's start (and every restart): car 1, 2, 3 ... to the active roster
// entries in entry order, their car-in-race bits, each remote car's proxy and stored
// state from its start pose with sequence 0, and the car sync's per-stage reset.
void Race_PlaceNetworkCars();
// ---- Rival drivers' stage times (16 driver ids; with h human players the computer
// drivers are 0 to 15 - h and player i is 15 - i) ----
// The stage's rival table as read: five rating bytes per driver, then dry and wet
// section times (16.16 seconds) per section row and time slot.
struct RivalDriverRecord {
  int8_t base, spreadA, spreadB, dry, wet;  // whole units
};
struct RivalTable {
  RivalDriverRecord drivers[16];
  int32_t dry[10][16];
  int32_t wet[10][16];
  int32_t reference[2];  // recorded runs' times on lanes 0 and 1 (16.16), two-lane stage only
};
inline constexpr size_t kRivalTableSize = 1424;
// Longest section time a table may hold: a stage of nine sections stays well inside
// 32-bit 16.16 seconds.
inline constexpr int32_t kRivalMaxSectionTime = 3000 * 65536;
// Decodes a table for a route whose finish is timing line finishIndex. False with a
// reason when the image is short, a section time read for that route is negative or
// above the limit, or the finish lies outside the nine sections the table holds.
bool Rivals_ParseTable(const uint8_t* data, size_t size, int finishIndex, RivalTable* out, char* error,
                       size_t errorSize);
// At stage load: the table of the session's difficulty among the stage's "%s.tm0" to
// "%s.tm2" (".tm0" when the chosen one is absent), outside stage-based games none.
void Rivals_LoadTable();
// The table from an image for the loaded route; 1 when taken, else 0 with the reason
// logged under the name. Null clears it.
int Rivals_SetTable(const uint8_t* data, size_t size, const char* name);
// Makes the rivals' ratings, section and split times and places for the stage; with a
// new seed the frame time seeds the generator, else the kept seed does, so that a
// restarted stage gets the same board. Nothing without a table.
void Rivals_BeginStage(int newSeed);
void Rivals_SetSeed(int32_t seed);  // the kept seed
int32_t Rivals_GetSeed();
// A local car's line crossings and finish go into the split tables (once per step).
void Rivals_RegisterSplits(int turn);
// A real time (hundredths) at split 0-9; a time equal to a table time goes ahead of it.
void Rivals_EnterTime(int driver, int clock, int split);
void Race_SetKnockoutHeat(int heat);
float Rivals_GetOpponentPace();  // steps per second of the heat's recorded computer car
// What the stage start made, for the tools: a driver's rating and a slot's varied
// section time (16.16); 0 outside the tables.
int32_t Rivals_GetRating(int driver);
int32_t Rivals_GetSectionTime(int section, int slot);
// Entry `place` of split s's arrival order, whether filled or not (0 outside), and a
// driver's finish time in hundredths from the tables.
int Rivals_GetArrivalEntry(int place, int split);
int32_t Rivals_GetDriverFinishTime(int driver);
// Reference time in hundredths of the recorded run on lane 0 or 1.
int32_t Rivals_GetReferenceTime(int lane);
float Rivals_GetHeatPace(int heat, int lane);
int Results_HasStageTimeTable();
int Results_GetHeatDriver(int heat, int side);
int Rivals_GetHeatOpponent(int heat);
int Rivals_GetOpponentSlot(int heat);  // the time slot the heat's opponent held
int Results_GetSplitArrival(int n, int split);  // -1 past the split's arrivals
int Results_GetDriverCountAtSplit(int split);
int Results_GetDriverPlaceAtSplit(int player, int split);
int Results_GetDriverPlaceAtFinish(int player);
int Results_GetSplitTimeByPlace(int place, int split);  // hundredths; 0 outside
// The finish line's order: the driver and time (hundredths) at a place; -1 outside 0-15.
int Rivals_GetFinishDriver(int place);
int Rivals_GetFinishTimeByPlace(int place);
// The same order as the result screens ask for it.
int Results_GetDriverAtLinePlace(int place);
int Results_GetTimeAtLinePlace(int place);
void Rivals_GetCpuFinishTimes(int entrantA, int entrantB, int* outA, int* outB);
int Results_GetRivalIndex(int opponent);
// Entry 0-15 of the three-letter code table ("" for 15 and outside).
const char* Rivals_GetDriverCode(int index);
// In game modes 0, 1 and 8 the finish split's times go into the rally standings.
void Standings_AddStageTimes();

// ---- Rally and player standings ----
// The resets the race's start makes by game mode.
void Standings_PrepareRace();
void Standings_ResetDriverPoints();
void Standings_ResetDriverTimes();
void Standings_ResetPlayers();
void Standings_MarkPlayerStartPlaces();
void Standings_ScoreRally();  // 12, 8, 6, 4, 2, 1 by rally-time tier; equal times share
void Standings_TakeBackLastPoints();
void Standings_ResortDrivers();
// Arcade points 6, 4, 3, 2, 1 by finishing place; times (hundredths) indexed by player.
void Standings_ScorePlayers(const int8_t finishingOrder[8], const int32_t finishTimes[8]);
// The arcade race just ended scored from its finishing order and finish times.
void Standings_ScoreRaceResults();
int Standings_GetPlayerPointsForPlace(int place);  // 6, 4, 3, 2, 1 for places 0-4; 0 otherwise
int Standings_GetPlacePoints(int place);           // the same, as the points screen asks
// Orders by place: the driver (player) there, or the rally time in hundredths; -1 for a
// place outside 0-15 (0-7 for the challenge table).
int Standings_GetDriverByTime(int place);
int Standings_GetTimeOfDriverAtPlace(int place);
int Standings_GetDriverByPoints(int place);
int Standings_GetDriverLastPoints(int driver);  // what this rally's time order scored
int Standings_GetPlayerAtPlace(int place);
// The same three as the standings screens ask for them.
int Standings_GetDriverTimeAtPlace(int place);
int Standings_GetDriverRallyPoints(int driver);
int Standings_GetPlayerByPoints(int place);
int Standings_GetPlayerStartPlace(int player);
int Standings_GetPlayerPoints(int player);
int Standings_GetPlayerTime(int player);
int Standings_GetPlayerWins(int player);

// ---- Stage weather ----
// The race steps the weather records of core/weather.h along the route.
// Road wetness (16.16) at the stage's start and end and the route positions (16.16)
// where the change between them begins and ends.
void Weather_GetStageParams(int32_t* startWetness, int32_t* endWetness, int32_t* startPoint, int32_t* endPoint);
// Value at a route point: the start value up to the start point, the end value from the end.
int32_t Weather_RampValue(const WeatherRamp* ramp, int point);
void Weather_SetRamp(WeatherRamp* ramp, int32_t startPoint, int32_t endPoint, int32_t startValue, int32_t endValue);
void Weather_SetUpStage();  // stage load: kind, intensities, wetness, change points
void Weather_InitRace();    // race start: ramps, views, wind and the precipitation
void Weather_SetUpRace();
void Weather_SetUpCarLevels(int32_t startWetness, int32_t endWetness, int32_t startPoint, int32_t endPoint);
void Weather_InitParticles();
void Weather_UpdateCarLevels();  // every simulation step
void Weather_UpdateFrame();      // every frame after the steps
void Weather_UpdateWind();
void Weather_ResetViews();  // replay start and restart

// ---- Wheel dust, spray and exhaust (cars 0-7, once per frame) ----
void Car_UpdateEffects(int car);  // nothing for the ghost or with the effects off
void Car_EmitWheelDust(int car);
void Car_EmitExhaust(int car);
int Car_GetFlamesToShow(int car);  // backfire flames still to come, one a frame
void Car_ClearFlames();

// ---- Rain and snow around each view's camera ----
// Once a frame after the fall is known: the view's drops and flakes fall in world space
// inside a box that follows the camera (24 wide, 12 high, 14 ahead), wrapping at its
// sides; a drop through the bottom goes back to the top and is marked as splashing, with
// the ground height under it. No random draws.
void Weather_MoveParticles(int view);

// The finish countdown of a network race: started by the first finish the race sees,
// cleared as each run's countdown begins. Game-clock hundredths.
void Race_StartFinishCountdown(uint32_t gameClock);  // keeps the first start
void Race_ClearFinishCountdown();
int Race_GetFinishCountdown(uint32_t* start);  // 1 once started, with its start
