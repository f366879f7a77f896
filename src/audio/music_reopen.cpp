// Reopening the music after a display-mode change. No music stream can be opened yet,
// so no path is ever kept and there is nothing to reopen.
#include "audio/audio.h"

void Sound_ReopenMusic() {}
