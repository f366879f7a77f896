// The stage archive's entries, each with what its reader needs and what the stage does
// when one is absent or damaged: the loader checks them all first, so that a damaged
// entry is named in the log (archive and entry) and either gives way to its reader's
// fallback or refuses the stage before anything of it is loaded.
#include "race/stage_entries.h"

#include <cstdio>
#include <memory>

#include "car/car.h"
#include "car/ground.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "host/host.h"
#include "race/ai.h"
#include "race/race.h"
#include "race/route.h"
#include "render/render.h"
#include "render/stage_objects.h"

namespace {

constexpr uint32_t kHorizonSize = 78;  // one palette; the loader reads bytes 72 to 77
constexpr uint32_t kGantrySize = 48;   // orientation rows and the translation

// Writes the message and hands the fault back, so a check can do both in one return. Text too long
// for the buffer is cut. A format may use none, one or both numbers, as surplus arguments are
// ignored. The message continues a log line that already names the entry, so it starts with a
// verb.
StageEntryFault Fault(StageEntryFault fault, char* why, size_t whySize, const char* format, uint32_t a = 0,
                      uint32_t b = 0) {
  std::snprintf(why, whySize, format, a, b);
  return fault;
}

// Only the length is tested, and a longer entry passes. With 77 bytes the message reads "is cut
// short (77 of 78 bytes)", because the loader's last read is at byte 77.
StageEntryFault CheckHorizon(const uint8_t*, uint32_t size, char* why, size_t whySize) {
  if (size >= kHorizonSize) return StageEntryFault::kNone;
  return Fault(StageEntryFault::kDamaged, why, whySize, "is cut short (%u of %u bytes)", size, kHorizonSize);
}

StageEntryFault CheckGantry(const uint8_t*, uint32_t size, char* why, size_t whySize) {
  if (size >= kGantrySize) return StageEntryFault::kNone;
  return Fault(StageEntryFault::kDamaged, why, whySize, "is cut short (%u of %u bytes)", size, kGantrySize);
}

// Shared by the static model, the trackside models and the trackside sheets, so a change here
// alters what is accepted for all three.
StageEntryFault CheckContainer(const uint8_t* data, uint32_t size, char* why, size_t whySize) {
  if (Model_CheckContainer(data, size, true)) return StageEntryFault::kNone;
  return Fault(StageEntryFault::kDamaged, why, whySize, "is no model container the race can build (%u bytes)", size);
}

// The parse is run for its verdict alone, with null in place of a result; the loader reads the
// ground again later. The reason buffer is not initialised and is read only after a failure, so
// the parser must fill it whenever it returns false.
StageEntryFault CheckGround(const uint8_t* data, uint32_t size, char* why, size_t whySize) {
  char reason[120];
  if (Ground_Parse(data, size, nullptr, reason, sizeof reason)) return StageEntryFault::kNone;
  std::snprintf(why, whySize, "is damaged: %s", reason);
  return StageEntryFault::kDamaged;
}

StageEntryFault CheckSurfaces(const uint8_t*, uint32_t size, char* why, size_t whySize) {
  if (size > 0) return StageEntryFault::kNone;
  return Fault(StageEntryFault::kDamaged, why, whySize, "is empty");
}

// A failed parse is damage and refuses the stage by this entry's row, while a missing or cut
// record is only a partial fault, which is logged and lets the stage load.
StageEntryFault CheckWalls(const uint8_t* data, uint32_t size, char* why, size_t whySize) {
  TrackNodeShape shape{};
  char reason[120];
  if (!TrackNodes_Parse(data, size, &shape, reason, sizeof reason)) {
    std::snprintf(why, whySize, "is damaged: %s", reason);
    return StageEntryFault::kDamaged;
  }
  // Tested before the trailing bytes, because an entry with no whole record can have those too,
  // and the later message would speak of whole records being read.
  if (shape.count == 0)
    return Fault(StageEntryFault::kPartly, why, whySize, "holds no whole %u-byte record (%u bytes); the stage has no walls",
                 kTrackNodeRecordSize, size);
  if (shape.trailingBytes != 0)
    return Fault(StageEntryFault::kPartly, why, whySize, "ends in %u bytes of a cut record; only its whole records are read",
                 shape.trailingBytes);
  return StageEntryFault::kNone;
}

// The parsed positions are dropped on return; the stage load reads the entry again once all checks
// have passed.
StageEntryFault CheckStart(const uint8_t* data, uint32_t size, char* why, size_t whySize) {
  StartPositions start{};
  char reason[120];
  if (StartPositions_Parse(data, size, &start, reason, sizeof reason)) return StageEntryFault::kNone;
  std::snprintf(why, whySize, "is damaged: %s", reason);
  return StageEntryFault::kDamaged;
}

// A failed parse is reported as damage, but this entry's row has the fallback rule, so the stage
// still loads, without a route. A cut last point costs only that point.
StageEntryFault CheckRoute(const uint8_t* data, uint32_t size, char* why, size_t whySize) {
  RouteShape shape{};
  char reason[120];
  if (!Route_Parse(data, size, &shape, reason, sizeof reason)) {
    std::snprintf(why, whySize, "is damaged: %s", reason);
    return StageEntryFault::kDamaged;
  }
  if (shape.trailingBytes != 0)
    return Fault(StageEntryFault::kPartly, why, whySize, "ends in %u bytes of a cut point; only its whole points are read",
                 shape.trailingBytes);
  return StageEntryFault::kNone;
}

StageEntryFault CheckPaceNotes(const uint8_t*, uint32_t size, char* why, size_t whySize) {
  // The empty case needs its own test, since 0 % 4 is 0 and would pass as sound below.
  if (size == 0) return Fault(StageEntryFault::kDamaged, why, whySize, "is empty");
  // Notes are four bytes each: an entry of 10 bytes holds two whole notes and is logged as ending
  // in 2 bytes of a cut one.
  if (size % 4 != 0)
    return Fault(StageEntryFault::kPartly, why, whySize, "ends in %u bytes of a cut note; only its whole notes are read",
                 size % 4);
  return StageEntryFault::kNone;
}

// Null and a capacity of 0 ask for no camera records to be stored. The count is received but not
// used, as only the verdict matters here.
StageEntryFault CheckCameras(const uint8_t* data, uint32_t size, char* why, size_t whySize) {
  int32_t count = 0;
  if (Trackside_Parse(data, size, "stage cameras", nullptr, 0, &count)) return StageEntryFault::kNone;
  return Fault(StageEntryFault::kDamaged, why, whySize, "is damaged: its camera records run past its %u bytes", size);
}

StageEntryFault CheckShadows(const uint8_t* data, uint32_t size, char* why, size_t whySize) {
  if (Shadow_CheckStageFile(data, size, "the stage's shadow file")) return StageEntryFault::kNone;
  return Fault(StageEntryFault::kDamaged, why, whySize, "is damaged (%u bytes)", size);
}

StageEntryFault CheckRivals(const uint8_t*, uint32_t size, char* why, size_t whySize) {
  if (size >= kRivalTableSize) return StageEntryFault::kNone;
  return Fault(StageEntryFault::kDamaged, why, whySize, "is cut short (%u of %u bytes)", size,
               static_cast<uint32_t>(kRivalTableSize));
}

// The parse target is held on the heap rather than in this stack frame, and is freed on both
// return paths.
StageEntryFault CheckDrivers(const uint8_t* data, uint32_t size, char* why, size_t whySize) {
  const auto file = std::make_unique<AiFile>();
  char reason[120];
  if (AiFile_Parse(data, size, file.get(), reason, sizeof reason)) return StageEntryFault::kNone;
  std::snprintf(why, whySize, "is damaged: %s", reason);
  return StageEntryFault::kDamaged;
}

// These three conditions are called through the table on each check, so they follow the display
// setting and game mode of the moment instead of values fixed when the table was built.
bool ShadowsShown() { return GameInfo_GetDisplayFlag4() != 0; }
bool RivalsRace() { return Session_IsStageBasedMode() != 0; }
bool DriversRace() { return Session_IsChallengeMode() != 0; }

constexpr StageEntryRule kFallback = StageEntryRule::kFallback;
constexpr StageEntryRule kRefuse = StageEntryRule::kRefuse;

const char* const kNoHorizon = nullptr;  // a stage has the few times of day it is raced at
// Expands to twelve rows, one per time of day, by joining string literals: "0500" "CLO" ".hor"
// gives "0500CLO.hor". The last row has no comma, so the place of use supplies it. The times and
// the four weather suffixes must match the lists in Stage_LoadHorizons, or a horizon would be
// loaded without having been checked.
#define SKV_HORIZONS(weather)                                                                              \
  {"0500" weather ".hor", nullptr, CheckHorizon, kNoHorizon, kRefuse, nullptr},                            \
      {"0600" weather ".hor", nullptr, CheckHorizon, kNoHorizon, kRefuse, nullptr},                        \
      {"0800" weather ".hor", nullptr, CheckHorizon, kNoHorizon, kRefuse, nullptr},                        \
      {"1000" weather ".hor", nullptr, CheckHorizon, kNoHorizon, kRefuse, nullptr},                        \
      {"1200" weather ".hor", nullptr, CheckHorizon, kNoHorizon, kRefuse, nullptr},                        \
      {"1500" weather ".hor", nullptr, CheckHorizon, kNoHorizon, kRefuse, nullptr},                        \
      {"1700" weather ".hor", nullptr, CheckHorizon, kNoHorizon, kRefuse, nullptr},                        \
      {"1800" weather ".hor", nullptr, CheckHorizon, kNoHorizon, kRefuse, nullptr},                        \
      {"1900" weather ".hor", nullptr, CheckHorizon, kNoHorizon, kRefuse, nullptr},                        \
      {"2000" weather ".hor", nullptr, CheckHorizon, kNoHorizon, kRefuse, nullptr},                        \
      {"2200" weather ".hor", nullptr, CheckHorizon, kNoHorizon, kRefuse, nullptr},                        \
      {"2400" weather ".hor", nullptr, CheckHorizon, kNoHorizon, kRefuse, nullptr}

}  // namespace

// Absent, every entry is optional: its reader gets null and leaves its part out. A
// damaged one falls back only where its reader is given a fallback (a route too short
// for a point is no route; a surface list of no byte is no list; notes without a whole
// word are no notes); any other stops the stage. Array entries use their whole records.
const StageEntry gaStageEntries[] = {
    SKV_HORIZONS(""),
    SKV_HORIZONS("CLO"),
    SKV_HORIZONS("STO"),
    SKV_HORIZONS("BLI"),
    {"%s.bsp", nullptr, CheckGantry, "the start has no gantry", kRefuse, nullptr},
    {"TEMP.C3D", nullptr, CheckContainer, "the stage has no static model", kRefuse, nullptr},
    {"%s.hpc", nullptr, CheckGround, "the cars find no ground under them", kRefuse, nullptr},
    {"%s.srf", nullptr, CheckSurfaces, "the stage has no surface sounds", kFallback,
     "the stage has no surface sounds"},
    {"%sfin.dat", nullptr, CheckWalls, "the stage has no walls", kRefuse, nullptr},
    {"TEMP.OBJ", nullptr, CheckContainer, "the stage has no trackside models", kRefuse, nullptr},
    {"TEMP.SHT", nullptr, CheckContainer, "the stage has no trackside sheets", kRefuse, nullptr},
    {"%s.csp", nullptr, CheckStart, "the cars start at the origin", kRefuse, nullptr},
    {"%s.cat", nullptr, CheckRoute, "the stage has no route", kFallback, "the stage has no route"},
    {"%s.cod", nullptr, CheckPaceNotes, "the stage has no pace notes", kFallback, "the stage has no pace notes"},
    {"%s.tsc", nullptr, CheckCameras, "the stage has no TV cameras", kRefuse, nullptr},
    {"%s.tre", ShadowsShown, CheckShadows, "the stage has no shadows", kRefuse, nullptr},
    {"%s.xhi", nullptr, nullptr, nullptr, kRefuse, nullptr},  // kept for the scene, never read
    {"%s.tm0", RivalsRace, CheckRivals, "the stage has no rival times", kRefuse, nullptr},
    {"%s.tm1", RivalsRace, CheckRivals, "the .tm0 table stands in for it", kRefuse, nullptr},
    {"%s.tm2", RivalsRace, CheckRivals, "the .tm0 table stands in for it", kRefuse, nullptr},
    {"%s.ai0", DriversRace, CheckDrivers, "the computer cars of difficulty 0 stay undriven", kRefuse, nullptr},
    {"%s.ai1", DriversRace, CheckDrivers, "the computer cars of difficulty 1 stay undriven", kRefuse, nullptr},
    {"%s.ai2", DriversRace, CheckDrivers, "the computer cars of difficulty 2 stay undriven", kRefuse, nullptr},
};
// Counted here because the header declares the array without a length, so other files cannot take
// its size. The four horizon groups fill rows 0 to 47, which puts the gantry at row 48.
const int gnStageEntryCount = static_cast<int>(sizeof gaStageEntries / sizeof gaStageEntries[0]);

#undef SKV_HORIZONS

// The file base carries a folder, which is stripped after formatting. A row's name is itself the
// format string, so it may hold one %s at most and no other conversion; names without it, such as
// TEMP.OBJ, ignore the argument.
void Stage_EntryName(const StageEntry& entry, char* out, size_t outSize) {
  char name[300];
  std::snprintf(name, sizeof name, entry.name, Stage_GetFileBase());
  Archive_BaseName(name, out, outSize);
}

// Needs the stage paths built and the stage archive open. It keeps nothing it finds, so the loader
// can reopen the archive and call it again until it returns -1.
int Stage_CheckEntries() {
  int refused = -1;
  for (int i = 0; i < gnStageEntryCount; ++i) {
    const StageEntry& entry = gaStageEntries[i];
    // Skipped before the lookup, so an entry this game does not use is neither reported as absent
    // nor able to refuse the stage.
    if (entry.read && !entry.read()) continue;
    char path[300];
    std::snprintf(path, sizeof path, entry.name, Stage_GetFileBase());
    char name[64];
    Archive_BaseName(path, name, sizeof name);
    uint8_t found = 0;
    uint32_t size = 0;
    const uint8_t* data = Archive_Find(Stage_GetArchive(), path, &found, &size, 0);
    // Absent means neither data nor the found mark came back. An entry marked as found but without
    // data goes on to its check, which must therefore cope with a null pointer.
    if (!data && !found) {
      if (entry.withoutIt) Log_Print("stage: %s.bfl has no entry %s; %s", Stage_GetBasePath(), name, entry.withoutIt);
      continue;
    }
    if (!entry.check) continue;
    char why[200] = "";
    const StageEntryFault fault = entry.check(data, size, why, sizeof why);
    if (fault == StageEntryFault::kNone) continue;
    // A partly usable entry says in `why` what is read of it.
    if (fault == StageEntryFault::kPartly) {
      // Logged without looking at the row's rule, so a partly usable entry loads even where the
      // row says refuse, as with the walls.
      Log_Print("stage: %s.bfl entry %s %s", Stage_GetBasePath(), name, why);
      continue;
    }
    // The fallback text is printed only under the fallback rule, so a row with that rule must have
    // one, while refusing rows can leave it null.
    const bool refuses = entry.rule == StageEntryRule::kRefuse;
    Log_Print("stage: %s.bfl entry %s %s; %s", Stage_GetBasePath(), name, why,
              refuses ? "the stage is refused" : entry.fallback);
    // The loop goes on after a refusal so that one pass logs the other faults too; only the first
    // row is kept. If the ground (row 50) and the walls (row 52) are both damaged, both are logged
    // and 50 is returned. Once the ground reads well, the next call returns 52.
    if (refuses && refused < 0) refused = i;
  }
  return refused;
}
