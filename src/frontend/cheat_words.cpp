// Cheat words: a profile whose full name is one of them toggles that cheat.
#include <cstdio>

#include "core/gameinfo.h"
#include "frontend/frontend.h"

namespace {
// Compares a profile's full name with a fixed word list; a word's position is the number of the
// cheat it toggles, so reordering the list changes what each word does.
const char* const kCheatWords[20] = {
    "rustpan",      "oxbowl",        "quietmoorlands", "fernquartzy",         "lowtide",
    "copperkettles", "drumlindrumlins", "ambersand",    "tickletackle",        "violetbay",
    "pebbleshoe",   "climbhighlander", "sorrelmeadows", "plinkydot",           "maple dusk the crow",
    "frostlantern", "quenchbats",    "grimtale vortex", "zabroke",             "plumcartwigs",
};
}  // namespace

// The state is written only on a match and may be null.
bool Session_ApplyCheatWord(int slot, int* state) {
  for (int n = 0; n < 20; ++n) {
    char word[48];
    std::snprintf(word, sizeof word, "%s", kCheatWords[n]);
    if (!PlayerSlot_FullNameEquals(slot, word)) continue;
    const int on = GameInfo_ToggleCheat(n);
    if (state) *state = on;
    return true;
  }
  return false;
}
