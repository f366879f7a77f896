// Core ground's import table with its default: no mixer to tell.
#include "core/imports.h"

namespace {
void NoVolume(int) {}
}  // namespace

constexpr CoreImports kCoreImportsDefault = {
    .setMusicVolume = NoVolume,
};

CoreImports gsCoreImports = kCoreImportsDefault;
