// Setting the process environment the same way on every system.
#pragma once

// Sets `name` for the C runtime (std::getenv), which child processes inherit too, and
// for SDL's own copy of the environment.
// Returns false when the runtime refuses it.
bool Host_SetEnv(const char* name, const char* value);
