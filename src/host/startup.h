// Start-up: the folders and the game command line it settles for the run.
#pragma once

#include <string>

// SDL, arguments, the user directory, the host log, the settings file, the game data
// folder (asking with the setup wizard when none is found) and the menu entry.
// False ends the program: with exit code 0 when the wizard was left or a signal ended
// one of its dialogs, else 1. Nothing is written to the user directory before the data
// folder is known: a user directory inside the game folder is refused untouched.
bool Host_StartUp(int argc, char** argv);
bool Host_WasSetupExited();  // the setup wizard was left with its exit button

// "\n- " and the path of every required item missing under the folder (ending in "/"),
// folders with a "/" after the name; empty for a complete installation.
std::string Host_FindMissingGameFiles(const char* folder);

const char* Host_GetDataDir();   // the game data folder, ending in "/" once found
const char* Host_GetUserDir();   // the per-user directory everything is written to
const char* Host_GetGameCommandLine();
void Host_SetUserDir(const char* dir);  // test seam: replaces the user directory (null gives "")
// Replaces the data folder (null gives ""): the setup wizard's way in, and a test seam.
void Host_SetDataDir(const char* dir);
