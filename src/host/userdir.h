// The user directory's two rules: one running program per directory, and never a
// folder inside the game's data folder. Host-internal.
#pragma once

#include <string>

enum class UserDirLock { kTaken, kHeldElsewhere, kUnavailable };

// Takes the exclusive lock of the user directory (ending in a separator) through its
// "skarvold.lock" file, held until Host_UnlockUserDir or the end of the process.
// kUnavailable (SDL's error text set) when the file cannot be made, as in a read-only
// folder.
UserDirLock Host_LockUserDir(const std::string& userDir);
void Host_UnlockUserDir();

// True when `inner` is the folder `outer` or lies inside it, links resolved as far as
// the folders exist.
bool Host_IsSameOrInside(const std::string& inner, const std::string& outer);
