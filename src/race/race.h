// What other subsystems may call of the race session.
#pragma once

struct SequenceMachine;

// Update handlers of the race machine's states, each (machine, slot index).
void Race_ModeBegin(SequenceMachine* machine, int slotIndex);
void Race_ModePreRaceMenu(SequenceMachine* machine, int slotIndex);
void Race_ModePrepare(SequenceMachine* machine, int slotIndex);
void Race_ModeLoadStage(SequenceMachine* machine, int slotIndex);
void Race_ModeLoadCars(SequenceMachine* machine, int slotIndex);
void Race_ModeInit(SequenceMachine* machine, int slotIndex);
void Race_ModeKnockoutBracket(SequenceMachine* machine, int slotIndex);
void Race_ModeCountdown(SequenceMachine* machine, int slotIndex);
void Race_ModeRunning(SequenceMachine* machine, int slotIndex);
void Race_ModeFinished(SequenceMachine* machine, int slotIndex);
void Race_ModeActionReplay(SequenceMachine* machine, int slotIndex);
void Race_ModeResults(SequenceMachine* machine, int slotIndex);
void Race_ModeQuit(SequenceMachine* machine, int slotIndex);
void Race_ModeDemoReplay(SequenceMachine* machine, int slotIndex);
// Render handler of the knockout bracket state.
void Race_ModeKnockoutBracketDraw(SequenceMachine* machine, int slotIndex);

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
