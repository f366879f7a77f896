// Start-up: the folders and the game command line it settles for the run.
#pragma once

// SDL, the user directory, the host log and the settings file; false ends the program.
bool Host_StartUp(int argc, char** argv);
bool Host_WasSetupExited();  // the setup wizard was left with its exit button

const char* Host_GetDataDir();   // the game data folder, ending in "/" once found
const char* Host_GetUserDir();   // the per-user directory everything is written to
const char* Host_GetGameCommandLine();
void Host_SetUserDir(const char* dir);  // test seam: replaces the user directory (null gives "")
void Host_SetDataDir(const char* dir);  // test seam: replaces the data folder (null gives "")
