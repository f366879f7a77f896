// What other subsystems may call of the input layer.
#pragma once

#include <cstdint>

// Sets the input-suspended flag to the flag's truth value; returns the old value.
// While set, every action value the input layer reports reads 0.
int Input_SetSuspended(int flag);
