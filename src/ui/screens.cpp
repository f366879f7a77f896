// The screen stack: a fixed array of entries over a table of registered kinds.
#include "ui/screens.h"

#include "host/log.h"

namespace {

// Keeps the open screens in a fixed array, bottom at index 0, and reaches each one's callbacks by
// id through a table that registration fills. A push or replace checks the id, writes the entry
// and then calls enter; a removal closes the gap and then calls leave. Callbacks can therefore
// call back into the stack and find it already updated. Stack and table are plain globals with no
// lock, so calls must not overlap on different threads.
struct ScreenStack {
  ScreenEntry entries[kScreenStackDepth];
  int depth;
};

const ScreenKind* gapScreenKinds[kScreenKindCount] = {};
ScreenStack gsScreenStack{};

const char* KindName(int id) {
  const ScreenKind* kind = Screens_GetKind(id);
  return kind && kind->name ? kind->name : "?";
}

// The entry is off the stack before its leave runs, so a leave that asks the stack
// (or removes itself again) sees it gone.
void RemoveAt(int index) {
  ScreenStack& s = gsScreenStack;
  // Read before the shift below, which may overwrite this slot.
  const int id = s.entries[index].id;
  // Keeps the order of the rest: removing index 1 of ids 0, 2, 1 copies entry 2 down and leaves 0,
  // 1.
  for (int i = index; i + 1 < s.depth; ++i) s.entries[i] = s.entries[i + 1];
  --s.depth;
  const ScreenKind* kind = gapScreenKinds[id];
  if (kind && kind->leave) kind->leave();
}

// Searches downwards because a push does not refuse an id that is already open; of two such
// entries the upper one is found.
int FindTopmost(int id) {
  for (int i = gsScreenStack.depth - 1; i >= 0; --i)
    if (gsScreenStack.entries[i].id == id) return i;
  return -1;
}

bool CanEnter(int id, const char* action) {
  if (id < 0 || id >= kScreenKindCount) {
    Log_Print("screens: %s refused: no screen %d", action, id);
    return false;
  }
  if (!gapScreenKinds[id]) {
    Log_Print("screens: %s refused: screen %d is not registered", action, id);
    return false;
  }
  return true;
}

// Checks nothing itself: the id must have passed CanEnter and depth must be below
// kScreenStackDepth, or the write runs past the array.
void EnterOnTop(int id, int argument) {
  ScreenStack& s = gsScreenStack;
  // On the stack before enter runs, so an enter that pushes puts its screen above this one.
  s.entries[s.depth++] = ScreenEntry{static_cast<uint8_t>(id), argument, 0};
  const ScreenKind* kind = gapScreenKinds[id];
  if (kind->enter) kind->enter(argument);
}

}  // namespace

int Screens_Register(int id, const ScreenKind* kind) {
  if (id < 0 || id >= kScreenKindCount) return 0;
  gapScreenKinds[id] = kind;
  return 1;
}

const ScreenKind* Screens_GetKind(int id) { return id >= 0 && id < kScreenKindCount ? gapScreenKinds[id] : nullptr; }

int Screens_Load(int id) {
  const ScreenKind* kind = Screens_GetKind(id);
  if (!kind) return 0;
  if (kind->load) kind->load();
  return 1;
}

int Screens_Push(int id, int argument) {
  if (!CanEnter(id, "push")) return 0;
  if (gsScreenStack.depth >= kScreenStackDepth) {
    Log_Print("screens: push of %s refused: the stack is full (%d)", KindName(id), kScreenStackDepth);
    return 0;
  }
  EnterOnTop(id, argument);
  return 1;
}

int Screens_Pop() {
  if (gsScreenStack.depth == 0) {
    Log_Print("screens: pop refused: the stack is empty");
    return 0;
  }
  RemoveAt(gsScreenStack.depth - 1);
  return 1;
}

int Screens_Replace(int id, int argument) {
  // Checked before the old top leaves, so a bad id costs no screen.
  if (!CanEnter(id, "replace")) return 0;
  if (gsScreenStack.depth == 0) {
    Log_Print("screens: replace by %s refused: the stack is empty", KindName(id));
    return 0;
  }
  RemoveAt(gsScreenStack.depth - 1);
  // A leave that pushed fills the slot just freed: the new screen still goes on top.
  if (gsScreenStack.depth >= kScreenStackDepth) {
    Log_Print("screens: replace by %s refused: the stack is full (%d)", KindName(id), kScreenStackDepth);
    return 0;
  }
  EnterOnTop(id, argument);
  return 1;
}

int Screens_Remove(int id) {
  const int index = FindTopmost(id);
  if (index < 0) return 0;
  RemoveAt(index);
  return 1;
}

int Screens_Show(int id, int shown, int argument) {
  const bool open = FindTopmost(id) >= 0;
  // A screen already open keeps its entry and its old argument; the new argument is ignored.
  if (shown && !open) return Screens_Push(id, argument);
  if (!shown && open) return Screens_Remove(id);
  return 1;
}

int Screens_IsOpen(int id) { return FindTopmost(id) >= 0; }

int Screens_Top() { return gsScreenStack.depth > 0 ? gsScreenStack.entries[gsScreenStack.depth - 1].id : -1; }

int Screens_Depth() { return gsScreenStack.depth; }

const ScreenEntry* Screens_GetEntry(int index) {
  return index >= 0 && index < gsScreenStack.depth ? &gsScreenStack.entries[index] : nullptr;
}

int Screens_Input(SequenceMachine* machine) {
  ScreenStack& s = gsScreenStack;
  if (s.depth == 0) return 0;
  ScreenEntry& top = s.entries[s.depth - 1];
  ++top.inputSteps;
  // Copied first: the screen may leave (or push another) during its own step.
  const ScreenKind* kind = gapScreenKinds[top.id];
  return kind && kind->input ? kind->input(machine) : 0;
}

int Screens_TopHolds() {
  // An empty stack gives id -1, for which the lookup returns null, so the result is 0.
  const ScreenKind* kind = Screens_GetKind(Screens_Top());
  return kind && (kind->flags & kScreenHolds) ? 1 : 0;
}

void Screens_Draw(SequenceMachine* machine, int view) {
  ScreenStack& s = gsScreenStack;
  // Stays 0 when no kind is opaque, so the whole stack draws. With three entries and the topmost
  // opaque one at index 1, first is 1, count is 2, and entries 1 and 2 draw.
  int first = 0;
  for (int i = s.depth - 1; i >= 0; --i) {
    const ScreenKind* kind = gapScreenKinds[s.entries[i].id];
    if (kind && (kind->flags & kScreenOpaque)) {
      first = i;
      break;
    }
  }
  // Ids first: a draw that changes the stack does not shift what the others draw.
  uint8_t ids[kScreenStackDepth];
  const int count = s.depth - first;
  for (int i = 0; i < count; ++i) ids[i] = s.entries[first + i].id;
  for (int i = 0; i < count; ++i) {
    const ScreenKind* kind = gapScreenKinds[ids[i]];
    if (kind && kind->draw) kind->draw(machine, view);
  }
}

void Screens_Reset() { gsScreenStack = ScreenStack{}; }
