// Core ground's import table with its default: no mixer to tell.
#include "core/imports.h"

namespace {
void NoVolume(int) {}
}  // namespace

CoreImports gsCoreImports = {
    .setMusicVolume = NoVolume,
};
