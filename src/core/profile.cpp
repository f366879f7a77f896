// Player profiles: the four in memory, binding them to slots, their .pps files, the
// listing of the pps folder, unlocks, medals and the cheat words.
#include "core/profile.h"

#include <cstdio>
#include <cstring>

#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/session.h"
#include "core/stored_form.h"
#include "host/clock.h"
#include "host/gamefile.h"
#include "host/host.h"
#include "host/install.h"
#include "host/util.h"

// Keeps player profiles in a fixed array and carries them between player slots and .pps files. A
// slot refers to its profile by an index in bits 18-21 of its word0, so binding rewrites only that
// field. A folder scan builds a list of the valid files, and loading takes an index into that
// list, so the scan has to come first. Medal awards, item unlocks and use counting set a dirty
// flag, which a save clears only after the write has succeeded.
PlayerProfile gaPlayerProfiles[kProfileCount];
// Indexed like gaPlayerProfiles; 1 means memory holds changes that have not been written yet.
uint8_t gabProfileDirty[kProfileCount];
// Game clock at the moment a profile was picked automatically; it decides which one is replaced
// when the use counters tie.
uint32_t ganProfileBoundTime[kProfileCount];

namespace {

// One heap block, grown by ScanCallback and freed by Profile_ClearList; null exactly when the list
// has been cleared or nothing was added.
ProfileListEntry* gpProfileList;
int gnProfileListCount;
// Keeps repeated scans from pushing the cleanup callback more than once.
bool gbProfileListCleanupPushed;

constexpr uint32_t kIdMatchMask = 0x0FDFFFFFu;  // bits 0-20 and 22-27: all but the temporary bit

// The width must stay below 32, because shifting 1u by 32 is undefined.
uint32_t GetBits(uint32_t word, int shift, int width) { return (word >> shift) & ((1u << width) - 1u); }

// The value is masked to its field, so excess high bits are cut off and cannot spill into
// neighbouring fields.
void SetBits(uint32_t* word, int shift, int width, int value) {
  const uint32_t mask = ((1u << width) - 1u) << shift;
  *word = (*word & ~mask) | ((static_cast<uint32_t>(value) << shift) & mask);
}

template <typename Io>
void VisitBest(Io& io, ProfileBestEntry& e) {
  io.U32(e.flags);
  io.U32(e.word);
  io.U32(e.value);
}

template <typename Io>
void VisitStageBest(Io& io, ProfileStageBest& e) {
  io.U32(e.flags);
  io.U32(e.time);
}

// The same walk serves the writer and the reader, so both use one field order. That order is the
// file format: moving, adding or resizing a field changes the offsets of everything after it,
// including bytes 16-27, which Profile_ReadListEntry reads directly.
template <typename Io>
void VisitProfile(Io& io, PlayerProfile& p) {
  io.Bytes(p.reserved0, sizeof p.reserved0);
  io.Bytes(p.name, sizeof p.name);
  io.U32(p.idWord);
  io.U8(p.unlockCount);
  io.U8(p.medalCount);
  io.U8(p.awardCount);
  io.U8(p.summaryReserved);
  io.Bytes(p.fullName, sizeof p.fullName);
  io.U32(p.unlockWord);
  io.U32(p.reserved80);
  io.U32(p.carWord);
  io.I32(p.cameraView);
  io.U32(p.optionFields);
  ProfileGameResults& r = p.results;
  io.U32(r.champWord);
  io.U32(r.champPoints);
  io.U8(r.rallyWins);
  io.U8(r.secondPlaces);
  io.U8(r.thirdPlaces);
  io.U8(r.reserved);
  io.U32(r.rallyWord);
  io.U32(r.rallyTime);
  io.U32(r.lastStageTime);
  io.U32(r.challengeWord);
  io.U32(r.challengeTime);
  io.U32(r.challengeStageTime);
  ProfileRecords& rec = p.records;
  for (ProfileBestEntry& e : rec.championship) VisitBest(io, e);
  for (uint32_t& v : rec.reserved) io.U32(v);
  for (auto& byRally : rec.rally)
    for (ProfileBestEntry& e : byRally) VisitBest(io, e);
  for (auto& byRally : rec.stage)
    for (ProfileStageBest& e : byRally) VisitStageBest(io, e);
  for (auto& byGroup : rec.challenge)
    for (ProfileBestEntry& e : byGroup) VisitBest(io, e);
  for (auto& byGroup : rec.challengeStage)
    for (ProfileStageBest& e : byGroup) VisitStageBest(io, e);
  io.U8(p.optionByte);
  io.Bytes(p.reserved1417, sizeof p.reserved1417);
  for (int32_t& v : p.stats.values) io.I32(v);
  io.U32(p.medalWordA);
  io.U32(p.medalWordB);
  io.I32(p.camera.first);
  io.I32(p.camera.offsetY);
  io.I32(p.camera.offsetZ);
  io.I16(p.camera.angle);
  io.I16(p.camera.reserved);
  io.I32(p.camera.lag);
  io.Bytes(p.reserved1608, sizeof p.reserved1608);
}

// Looks only at slots below slotLimit. A slot word of zero counts as bound to profile 0.
bool IsBoundToAnySlot(int index, int slotLimit) {
  for (int s = 0; s < slotLimit; ++s) {
    if (GetBits(gaPlayerSlots[s].word0, 18, 4) == static_cast<uint32_t>(index)) return true;
  }
  return false;
}

void BindSlot(int slot, int index) { SetBits(&gaPlayerSlots[slot].word0, 18, 4, index); }

void ResetToSlotDefaults(PlayerProfile* p) {
  Profile_SetDefaults(p);
  // 0x3c sets bits 2-5, which includes the dashboard bit; Profile_SetDefaults alone leaves this
  // byte 0.
  p->optionByte = 0x3c;
  const int index = Profile_GetIndex(p);
  // Fresh defaults are nothing worth saving, so a flag left by the previous content must not cause
  // a write.
  if (index >= 0) gabProfileDirty[index] = 0;
}

// A name typed by the player becomes part of a file name: anything that could leave
// the pps folder or is not allowed in a Windows file name turns into '_'.
void SafeFileNamePart(const char* name, char out[4]) {
  size_t i = 0;
  for (; i < 3 && name[i]; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // The loop condition has already excluded the zero byte, which strchr would otherwise match at
    // the end of its string. As an example, "A:B" becomes "A_B".
    const bool bad = c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|", c) != nullptr;
    out[i] = bad ? '_' : static_cast<char>(c);
  }
  out[i] = 0;
}

// Adds one file to the list. A file that is skipped returns 1 just as a listed one does, so one
// bad profile is not reported differently from a good one.
int ScanCallback(const char* fileName, void* folder) {
  char path[600];
  const int n = std::snprintf(path, sizeof path, "%s%s", static_cast<const char*>(folder), fileName);
  if (n < 0 || static_cast<size_t>(n) >= sizeof path) return 1;
  ProfileListEntry entry;
  if (!Profile_ReadListEntry(&entry, path)) return 1;
  // The result goes into its own variable first, so a failed allocation does not overwrite the
  // pointer to the entries already collected.
  void* grown = Util_Realloc(gpProfileList, sizeof(ProfileListEntry) * static_cast<uint64_t>(gnProfileListCount + 1));
  if (!grown) return 1;
  gpProfileList = static_cast<ProfileListEntry*>(grown);
  gpProfileList[gnProfileListCount++] = entry;
  return 1;
}

// Unassigned means named, not temporary and not bound to any of the slots 0-3.
bool IsUnassigned(int i) {
  const PlayerProfile& p = gaPlayerProfiles[i];
  return p.name[0] != 0 && !Profile_IsTemporary(&p) && !IsBoundToAnySlot(i, 4);
}

// The medal field of a rally at a difficulty: the word and the shift; null when outside.
uint32_t* RallyMedalField(PlayerProfile* p, int rally, int difficulty, int* shift) {
  // Eight rallies of two bits fill 16 bits per difficulty. Difficulty 0 uses the upper half of
  // medalWordA, whose lower half holds the championship and challenge medals; 1 and 2 share
  // medalWordB. Rally 3 at difficulty 2 therefore sits in bits 22-23 of medalWordB.
  if (!p || rally < 0 || rally > 7) return nullptr;
  switch (difficulty) {
    case 0: *shift = 16 + 2 * rally; return &p->medalWordA;
    case 1: *shift = 2 * rally; return &p->medalWordB;
    case 2: *shift = 16 + 2 * rally; return &p->medalWordB;
    default: return nullptr;
  }
}

// Raises a medal field to 3 - place; counts the medal when it changed.
void RaiseMedal(PlayerProfile* p, uint32_t* word, int shift, int place) {
  if (place < 0 || place > 2) return;
  // Place 0 gives 3, place 1 gives 2 and place 2 gives 1, leaving 0 for no medal.
  const int value = 3 - place;
  // An equal or better medal stays, so repeating a result neither lowers it nor counts twice.
  // Improving from 1 to 3 adds one to the count.
  if (static_cast<int>(GetBits(*word, shift, 2)) >= value) return;
  SetBits(word, shift, 2, value);
  ++p->medalCount;
  Profile_MarkDirty(p);
}

}  // namespace

// ---- stored form ----

void Profile_Serialize(const PlayerProfile* profile, uint8_t out[kProfileFileSize]) {
  // The shared visitor takes non-const references, so it works on a copy and the caller's profile
  // stays const.
  PlayerProfile copy = *profile;
  stored::Writer w{out};
  VisitProfile(w, copy);
}

bool Profile_Parse(const uint8_t* data, size_t size, PlayerProfile* out) {
  if (!data || size != kProfileFileSize) return false;
  // Filled and terminated locally first, so *out only ever receives a finished profile.
  PlayerProfile loaded;
  stored::Reader r{data};
  VisitProfile(r, loaded);
  // Readers take both as C strings.
  loaded.name[sizeof loaded.name - 1] = 0;
  loaded.fullName[sizeof loaded.fullName - 1] = 0;
  *out = loaded;
  return true;
}

// ---- in memory ----

void Profile_SetDefaults(PlayerProfile* p) {
  // Clearing everything also empties the name, which is how PlayerSlot_AssignProfile recognises a
  // free profile.
  std::memset(p, 0, sizeof *p);
  p->idWord = kProfileDefaultIdWord;
  // Sets only bit 5, the gearbox bit; car and use counter start at 0.
  p->carWord = 0x20;
  p->cameraView = 4;
  // 0xF11 opens items 0, 4 and 8 to 11.
  p->unlockWord = 0xF11;
  p->camera = gsBuiltInCameraSetup;
}

// Compares addresses, not content: a copy of a profile yields -1, and Profile_MarkDirty on such a
// copy does nothing.
int Profile_GetIndex(const PlayerProfile* profile) {
  for (int i = 0; i < kProfileCount; ++i) {
    if (profile == &gaPlayerProfiles[i]) return i;
  }
  return -1;
}

void Profile_MarkDirty(PlayerProfile* profile) {
  const int index = Profile_GetIndex(profile);
  if (index >= 0) gabProfileDirty[index] = 1;
}

int Profile_IsTemporary(const PlayerProfile* profile) {
  return profile && (profile->idWord & kProfileTemporaryBit) ? 1 : 0;
}

void Profile_ResetAll() {
  std::memset(gaPlayerSlots, 0, sizeof gaPlayerSlots);
  Profile_ClearList();
  for (int i = 0; i < kProfileCount; ++i) {
    Profile_SetDefaults(&gaPlayerProfiles[i]);
    ganProfileBoundTime[i] = 0;
    gabProfileDirty[i] = 0;
  }
  // Has to follow the memset, since a zeroed slot word would read as bound to profile 0.
  PlayerSlot_DetachAll();
}

void Profile_ResetForSlot(int slot) {
  if (PlayerProfile* p = PlayerSlot_GetProfile(slot)) ResetToSlotDefaults(p);
}

// A slot that already has a profile is left alone, so changing one means detaching first, as
// Profile_LoadIntoSlot does. An index of 0 or more binds exactly that profile; -1 picks a free or
// little used one; other negative values do nothing.
void PlayerSlot_AssignProfile(int slot, int index) {
  if (slot < 0 || slot >= kPlayerSlotCount || PlayerSlot_GetProfile(slot)) return;
  if (index >= 0) {
    if (index >= kProfileCount) return;
    const uint32_t car = gaPlayerProfiles[index].carWord;
    uint32_t& w = gaPlayerSlots[slot].word0;
    BindSlot(slot, index);
    // Six bits are written but only the five car bits are read, so slot bit 5 becomes 0.
    SetBits(&w, 0, 6, static_cast<int>(GetBits(car, 0, 5)));
    SetBits(&w, 25, 1, static_cast<int>(GetBits(car, 6, 1)));
    return;
  }
  if (index != -1) return;

  int chosen = -1;
  int first = -1;
  // Stops at the first blank or temporary profile. If a lower slot already holds it, the choice
  // moves on to the unbound profiles below instead of looking for another blank one.
  for (int i = 0; i < kProfileCount && first < 0; ++i) {
    if (gaPlayerProfiles[i].name[0] == 0 || Profile_IsTemporary(&gaPlayerProfiles[i])) first = i;
  }
  if (first >= 0 && !IsBoundToAnySlot(first, slot)) chosen = first;

  if (chosen < 0) {
    bool candidate[kProfileCount];
    int count = 0;
    for (int i = 0; i < kProfileCount; ++i) {
      candidate[i] = !IsBoundToAnySlot(i, kPlayerSlotCount);
      count += candidate[i] ? 1 : 0;
    }
    // With every profile taken, a human slot shares the one with its own index.
    if (count == 0) {
      // Only the human slots 0-3 have a profile of their own index.
      if (slot < kProfileCount) {
        ganProfileBoundTime[slot] = Host_GetGameClock();
        BindSlot(slot, slot);
      }
      return;
    }
    // Comparing each candidate with the one before is enough to detect a difference: counters 5,
    // 5, 2 clear the flag at the third.
    bool allEqual = true;
    int counter = -1;
    for (int i = 0; i < kProfileCount; ++i) {
      if (!candidate[i]) continue;
      const int c = static_cast<int>(GetBits(gaPlayerProfiles[i].carWord, 7, 8));
      if (counter >= 0 && c != counter) allEqual = false;
      counter = c;
    }
    const uint32_t now = Host_GetGameClock();
    uint32_t bestAge = 0;
    // One above the largest 8-bit counter, so the first candidate is always accepted.
    int bestCounter = 256;
    for (int i = 0; i < kProfileCount; ++i) {
      if (!candidate[i]) continue;
      if (allEqual) {
        // Unsigned subtraction still gives the right age after the clock has wrapped around once.
        const uint32_t age = now - ganProfileBoundTime[i];
        // With equal counters the profile bound longest ago wins; on equal ages the higher index
        // does.
        if (chosen < 0 || age >= bestAge) {
          chosen = i;
          bestAge = age;
        }
      } else {
        const int c = static_cast<int>(GetBits(gaPlayerProfiles[i].carWord, 7, 8));
        // Otherwise the lowest use counter wins, again with ties going to the higher index:
        // counters 3, 1, 1 choose the third.
        if (c <= bestCounter) {
          chosen = i;
          bestCounter = c;
        }
      }
    }
  }
  // At least one candidate exists here, so chosen is a valid index.
  ganProfileBoundTime[chosen] = Host_GetGameClock();
  BindSlot(slot, chosen);
}

// Reads and parses the whole file before touching the slot, so an unreadable or invalid file
// leaves the binding as it was.
bool Profile_LoadIntoSlot(int slot, int listIndex) {
  // Profiles belong to the human slots 0-3.
  if (slot < 0 || slot >= kProfileCount) return false;
  const ProfileListEntry* entry = Profile_GetListEntry(listIndex);
  if (!entry) return false;
  const char* path = Profile_BuildPath(entry);
  if (!*path) return false;
  uint8_t* data = static_cast<uint8_t*>(Profile_ReadFile(path));
  if (!data) {
    if (GameFile_WasLastLoadRefused()) GameFile_SetAside(path, "cannot be read");
    return false;
  }
  PlayerProfile loaded;
  // The size belongs to the most recent load, so it has to be read before another file is loaded.
  const bool ok = Profile_Parse(data, GameFile_GetLastLoadSize(), &loaded);
  Util_Free(data);
  if (!ok) {
    Log_Print("save: ignoring invalid profile %s", path);
    GameFile_SetAside(path, "is no valid profile");
    return false;
  }
  // The use counter restarts at 0 with each load, whatever the file holds.
  SetBits(&loaded.carWord, 7, 8, 0);

  int found = -1;
  for (int i = 0; i < kProfileCount && found < 0; ++i) {
    const PlayerProfile& p = gaPlayerProfiles[i];
    // The same name and id mean the profile is already in memory. Its place is reused, which
    // avoids two copies that would save to the same file; the temporary bit is ignored in the
    // comparison.
    if (std::strncmp(p.name, loaded.name, sizeof p.name) == 0 && ((p.idWord ^ loaded.idWord) & kIdMatchMask) == 0)
      found = i;
  }
  PlayerProfile* bound = nullptr;
  if (found >= 0) {
    BindSlot(slot, found);
    bound = &gaPlayerProfiles[found];
  } else {
    // Needed because PlayerSlot_AssignProfile refuses a slot that still has a profile.
    PlayerSlot_DetachProfile(slot);
    PlayerSlot_AssignProfile(slot, -1);
    bound = PlayerSlot_GetProfile(slot);
    if (!bound) return false;  // not reached: a human slot always gets one
    // The content is replaced just below; what lasts from this call is the cleared dirty flag,
    // which belonged to the profile previously held here.
    ResetToSlotDefaults(bound);
  }
  *bound = loaded;
  // In memory these count what was gained since the load, so the stored values are dropped.
  bound->unlockCount = bound->medalCount = bound->awardCount = 0;

  uint32_t& w = gaPlayerSlots[slot].word0;
  // Clears bits 0-13 and 22-25 while keeping the profile index in bits 18-21 that was just bound.
  w &= ~(0x3FFFu | (0xFu << 22));
  SetBits(&w, 0, 5, static_cast<int>(GetBits(bound->carWord, 0, 5)));
  SetBits(&w, 25, 1, static_cast<int>(GetBits(bound->carWord, 6, 1)));
  // Profile_AgeActive counts a use only for slots with this bit.
  SetBits(&w, 13, 1, 1);
  gaPlayerSlots[slot].word1 = 0;
  return true;
}

// ---- files ----

bool Profile_MakePath(const char* name, uint32_t idWord, char* out, size_t size) {
  const char* hd = Config_GetHdPath();
  if (!hd || !name || !out || size == 0) return false;
  char safe[4];
  SafeFileNamePart(name, safe);
  const int n = std::snprintf(out, size, "%s\\pps\\%s%.2d%.2d%.2d%.2d.pps", hd, safe,
                              static_cast<int>(GetBits(idWord, 16, 5)), static_cast<int>(GetBits(idWord, 8, 4)),
                              static_cast<int>(GetBits(idWord, 0, 8)), static_cast<int>(GetBits(idWord, 12, 4)));
  if (n < 0 || static_cast<size_t>(n) >= size) {
    // A truncated path could point at a different file, so the buffer is emptied.
    out[0] = 0;
    return false;
  }
  return true;
}

// Temporary profiles live in memory only and are refused here, which returns false just as a
// failed write does.
bool Profile_Save(const PlayerProfile* profile) {
  if (!profile || Profile_IsTemporary(profile)) return false;
  char path[600];
  if (!Profile_MakePath(profile->name, profile->idWord, path, sizeof path)) return false;
  uint8_t bytes[kProfileFileSize];
  Profile_Serialize(profile, bytes);
  if (GameFile_Save(path, 0, bytes, static_cast<uint32_t>(sizeof bytes)) == 1) return true;
  Log_Print("save: could not write profile %s", path);
  return false;
}

// True means nothing is left to save, which includes an empty slot, a temporary profile and an
// unchanged one; only a failed write gives false.
bool Profile_SaveSlotIfChanged(int slot) {
  PlayerProfile* p = PlayerSlot_GetProfile(slot);
  if (!p || Profile_IsTemporary(p)) return true;
  const int index = Profile_GetIndex(p);
  // The index is used unchecked, which relies on the slot's profile being an element of
  // gaPlayerProfiles.
  if (!gabProfileDirty[index]) return true;
  if (!Profile_Save(p)) return false;
  gabProfileDirty[index] = 0;
  return true;
}

namespace {
// A profile whose write failed stays dirty, so the next save tries again.
void SaveDirtyProfiles(bool needName) {
  for (int i = 0; i < kProfileCount; ++i) {
    const PlayerProfile& p = gaPlayerProfiles[i];
    if (!gabProfileDirty[i] || Profile_IsTemporary(&p) || (needName && p.name[0] == 0)) continue;
    if (Profile_Save(&p)) gabProfileDirty[i] = 0;
  }
}
}  // namespace

// Skips nameless profiles, whereas Profile_SaveAllDirty writes them too, under a file name made of
// the id digits alone.
void Profile_SaveDirty() { SaveDirtyProfiles(true); }
void Profile_SaveAllDirty() { SaveDirtyProfiles(false); }

void Profile_ScanFiles() {
  if (!gbProfileListCleanupPushed) {
    Cleanup_Push(Profile_ClearList);
    gbProfileListCleanupPushed = true;
  }
  // Emptying the list first keeps a second scan from listing files twice.
  Profile_ClearList();
  const char* hd = Config_GetHdPath();
  if (!hd) return;
  char folder[300];
  const int n = std::snprintf(folder, sizeof folder, "%s\\pps\\", hd);
  if (n < 0 || static_cast<size_t>(n) >= sizeof folder) return;
  // The folder is passed a second time as the callback's context, because ScanCallback joins it
  // with the file name.
  GameFile_ForEachMatch(folder, "*.pps", ScanCallback, folder);
}

// Resetting pointer and count makes a repeated call harmless and lets the next scan grow from
// null.
int Profile_ClearList() {
  Util_Free(gpProfileList);
  gpProfileList = nullptr;
  gnProfileListCount = 0;
  return 1;
}

int Profile_GetListCount() { return gnProfileListCount; }

// The pointer lasts only until the next scan or clear, which frees or moves the block.
const ProfileListEntry* Profile_GetListEntry(int n) {
  return n >= 0 && n < gnProfileListCount ? &gpProfileList[n] : nullptr;
}

// Each call overwrites the previous result, so a path needed for longer has to be copied.
const char* Profile_BuildPath(const ProfileListEntry* entry) {
  static char path[600];
  path[0] = 0;
  if (entry) {
    char name[4];
    std::memcpy(name, entry->name, sizeof name);
    name[3] = 0;
    Profile_MakePath(name, entry->idWord, path, sizeof path);
  }
  return path;
}

void* Profile_ReadFile(const char* path) { return path ? GameFile_LoadWhole(path, 1) : nullptr; }

// Fills *out only on success and decodes just the 12 listed bytes, not the whole profile. A file
// that is refused or has the wrong size is set aside.
bool Profile_ReadListEntry(ProfileListEntry* out, const char* path) {
  uint8_t* data = static_cast<uint8_t*>(Profile_ReadFile(path));
  if (!data) {
    // A profile of the same name made later would write over a refused one: it is kept.
    if (GameFile_WasLastLoadRefused()) GameFile_SetAside(path, "cannot be read");
    return false;
  }
  // Only a whole profile is listed: the loader would refuse anything else anyway.
  const bool whole = GameFile_GetLastLoadSize() == kProfileFileSize;
  if (whole) {
    std::memcpy(out->name, data + 16, sizeof out->name);
    out->name[3] = 0;
    out->idWord = stored::LoadU32(data + 20);
    out->summary = stored::LoadU32(data + 24);
  } else {
    Log_Print("save: ignoring invalid profile %s", path);
    GameFile_SetAside(path, "is no valid profile");
  }
  Util_Free(data);
  return whole;
}

// ---- the profiles without a slot ----

int Profile_CountUnassigned() {
  int n = 0;
  for (int i = 0; i < kProfileCount; ++i) n += IsUnassigned(i) ? 1 : 0;
  return n;
}

int Profile_GetUnassignedIndex(int n) {
  for (int i = 0; i < kProfileCount; ++i) {
    // n drops only at unassigned profiles. If 1 and 3 are unassigned, n = 1 skips the first and
    // returns 3; a negative n never reaches 0 and gives -1.
    if (IsUnassigned(i) && n-- == 0) return i;
  }
  return -1;
}

const char* Profile_GetUnassignedName(int n) {
  const int i = Profile_GetUnassignedIndex(n);
  return i >= 0 ? gaPlayerProfiles[i].name : nullptr;
}

// Raises the use counter that PlayerSlot_AssignProfile weighs when it needs a profile to replace.
void Profile_AgeActive() {
  for (int s = 0; s < kPlayerSlotCount; ++s) {
    PlayerProfile* p = PlayerSlot_GetProfile(s);
    if (!p || !(gaPlayerSlots[s].word0 & (1u << 13))) continue;
    const int counter = static_cast<int>(GetBits(p->carWord, 7, 8));
    // Stops at 255, since wrapping to 0 would make the most used profile look unused.
    if (counter < 255) {
      SetBits(&p->carWord, 7, 8, counter + 1);
      Profile_MarkDirty(p);
    }
  }
}

// ---- unlocks, medals, cheats ----

bool PlayerSlot_UnlockItem(int slot, int n) {
  PlayerProfile* p = PlayerSlot_GetProfile(slot);
  if (!p || n < 0 || n > 31 || (p->unlockWord >> n) & 1u) return false;
  p->unlockWord |= 1u << n;
  Profile_MarkDirty(p);
  ++p->unlockCount;
  return true;
}

// Cheats open cars only for this answer and leave the stored word alone. Cheat 12 opens every
// number, but a slot without a profile gets 0 even then.
int PlayerSlot_IsCarUnlocked(int slot, int n, int cheatsAllowed) {
  const PlayerProfile* p = PlayerSlot_GetProfile(slot);
  if (!p) return 0;
  if (cheatsAllowed) {
    if (GameInfo_IsCheatOn(12)) return 1;
    if (n == 7 && (GameInfo_IsCheatOn(0) || GameInfo_IsCheatOn(18))) return 1;
    if (n == 15 && GameInfo_IsCheatOn(2)) return 1;
    if (n == 16 && GameInfo_IsCheatOn(1)) return 1;
    if (n == 20 && GameInfo_IsCheatOn(3)) return 1;
  }
  return n >= 0 && n <= 31 ? static_cast<int>((p->unlockWord >> n) & 1u) : 0;
}

void PlayerSlot_AwardChampMedal(int slot, int place) {
  PlayerProfile* p = PlayerSlot_GetProfile(slot);
  const int difficulty = GameInfo_GetDifficulty();
  if (!p || difficulty > 2) return;
  // Championship medals take bits 0-5 of medalWordA, two per difficulty.
  RaiseMedal(p, &p->medalWordA, 2 * difficulty, place);
}

void PlayerSlot_AwardRallyMedal(int slot, int rally, int place) {
  PlayerProfile* p = PlayerSlot_GetProfile(slot);
  int shift = 0;
  // A missing profile, rally or difficulty yields a null field, and RaiseMedal rejects places
  // outside 0-2.
  if (uint32_t* word = RallyMedalField(p, rally, GameInfo_GetDifficulty(), &shift)) RaiseMedal(p, word, shift, place);
}

int PlayerSlot_GetChampMedal(int slot, int difficulty) {
  const PlayerProfile* p = PlayerSlot_GetProfile(slot);
  if (!p || difficulty < 0 || difficulty > 2) return 0;
  return static_cast<int>(GetBits(p->medalWordA, 2 * difficulty, 2));
}

int PlayerSlot_GetRallyMedal(int slot, int rally, int difficulty) {
  int shift = 0;
  const uint32_t* word = RallyMedalField(PlayerSlot_GetProfile(slot), rally, difficulty, &shift);
  return word ? static_cast<int>(GetBits(*word, shift, 2)) : 0;
}

// Challenge medals fill bits 6-15 of medalWordA. Kind 0 has one field for both flags, while kinds
// 1 and 2 have one for each.
int PlayerSlot_GetChallengeMedal(int slot, int secondFlag, int kind) {
  const PlayerProfile* p = PlayerSlot_GetProfile(slot);
  if (!p) return 0;
  switch (kind) {
    case 0: return static_cast<int>(GetBits(p->medalWordA, 6, 2));
    case 1: return static_cast<int>(GetBits(p->medalWordA, secondFlag ? 12 : 8, 2));
    case 2: return static_cast<int>(GetBits(p->medalWordA, secondFlag ? 14 : 10, 2));
    default: return 0;
  }
}

void PlayerSlot_AwardChallengeMedal(int slot, int groupFlag, int place) {
  PlayerProfile* p = PlayerSlot_GetProfile(slot);
  if (!p || place < 0 || place > 2) return;
  const int difficulty = GameInfo_GetDifficulty();
  // Must match the fields read by PlayerSlot_GetChallengeMedal, with the difficulty as kind:
  // difficulty 2 with groupFlag set uses bits 14-15.
  const int shift = difficulty == 1 ? (groupFlag ? 12 : 8) : difficulty == 2 ? (groupFlag ? 14 : 10) : 6;
  const uint32_t value = static_cast<uint32_t>(3 - place);
  if (((p->medalWordA >> shift) & 3u) >= value) return;
  p->medalWordA = (p->medalWordA & ~(3u << shift)) | value << shift;
  ++p->medalCount;
  Profile_MarkDirty(p);
}

int PlayerSlot_HasAllSilver(int slot) {
  const PlayerProfile* p = PlayerSlot_GetProfile(slot);
  // 0xA is binary 1010, so each word must hold exactly 2, the value for place 1, in all sixteen
  // medal fields.
  return p && p->medalWordA == 0xAAAAAAAAu && p->medalWordB == 0xAAAAAAAAu ? 1 : 0;
}

void Profile_UnlockCar(PlayerProfile* profile, int car) {
  if (!profile || car < 0 || car > 31) return;
  // Touches neither the dirty flag nor unlockCount, unlike PlayerSlot_UnlockItem.
  profile->unlockWord |= 1u << car;
}
