// Core ground's import table with its defaults: no race has run, no car is known.
#include "core/imports.h"

namespace {
bool NoName(int, char*) { return false; }
int Zero(int) { return 0; }
int ZeroNone() { return 0; }
int ZeroTwo(int, int) { return 0; }
int NoPlace(int) { return 15; }
int NoClass(int) { return -1; }
const char* NoSurname(int) { return ""; }
PlayerAwards* NoAwards(int) { return nullptr; }
void NoMedal(int, int, int) {}
void NoVolume(int) {}
}  // namespace

CoreImports gsCoreImports = {
    NoName, Zero,   NoSurname, NoAwards, Zero,     Zero,     NoPlace, NoPlace, Zero, Zero,
    Zero,   Zero,   ZeroNone,  ZeroTwo,  ZeroTwo,  ZeroNone, NoClass, NoMedal, NoVolume,
};
