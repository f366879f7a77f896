// What core ground calls above itself: only the mixer, when the stored music volume
// changes. The game's top fills the table at start-up; the default does nothing, so
// core's own tests and the lower layers' tests run without the game.
#pragma once

struct CoreImports {
  void (*setMusicVolume)(int level);  // 0..100: the music's mixer volume follows the setting
};

extern CoreImports gsCoreImports;
extern const CoreImports kCoreImportsDefault;  // what the table holds until the top fills it
