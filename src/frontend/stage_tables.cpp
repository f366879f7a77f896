// The constant descriptions of the 88 rally stages (eight rallies of eleven rows) and the
// eight arcade tracks: name, length and surface shares. The stage screens, the arcade
// track screens and the service area's map read them through the accessors below, which
// refuse an index outside the tables instead of reading past them.
#include "frontend/frontend.h"

namespace {

// Keeps the constants in parallel arrays, descriptions in one and names in another, and hands out
// read-only pointers into them. The rally tables are flat, so a rally and stage pair becomes one
// row number that picks both the description and the name. Each lookup checks its range first and
// answers null, or a surface count of 0, when the check fails. Nothing here is written at run
// time, so the accessors need no set-up and may be called in any order.
constexpr int kRallies = 8;
// The row stride of both rally tables. A rally with ten stages still fills eleven rows, because
// rally * 11 must land on the first row of its block.
constexpr int kStagesPerRally = 11;
constexpr int kArcadeTracks = 8;

// Rallies 0, 2, 4, 6 have ten stages: their eleventh row is never shown.
const StageInfo gaStageInfo[kRallies * kStagesPerRally] = {
    // Finland
    {5, 0, 2, {{1, 80}, {4, 20}}},
    {4, 9, 2, {{1, 70}, {4, 30}}},
    {2, 0, 2, {{1, 75}, {4, 25}}},
    {5, 0, 2, {{1, 86}, {4, 14}}},
    {5, 0, 2, {{1, 80}, {4, 20}}},
    {5, 0, 2, {{1, 90}, {4, 10}}},
    {5, 0, 2, {{1, 90}, {4, 10}}},
    {5, 0, 2, {{1, 80}, {4, 20}}},
    {5, 1, 2, {{1, 40}, {4, 60}}},
    {1, 9, 2, {{1, 50}, {4, 50}}},
    {2, 1, 1, {{1, 100}}},
    // Greece
    {5, 3, 1, {{1, 100}}},
    {5, 1, 1, {{1, 100}}},
    {5, 1, 1, {{1, 100}}},
    {5, 0, 1, {{1, 100}}},
    {5, 0, 1, {{1, 100}}},
    {2, 1, 1, {{1, 100}}},
    {4, 8, 1, {{1, 100}}},
    {5, 0, 1, {{1, 100}}},
    {5, 0, 1, {{1, 100}}},
    {5, 0, 1, {{1, 100}}},
    {2, 0, 1, {{1, 100}}},
    // France
    {5, 0, 1, {{0, 100}}},
    {4, 8, 1, {{0, 100}}},
    {4, 8, 1, {{0, 100}}},
    {5, 0, 1, {{0, 100}}},
    {5, 0, 1, {{0, 100}}},
    {4, 9, 1, {{0, 100}}},
    {5, 0, 1, {{0, 100}}},
    {2, 0, 1, {{0, 100}}},
    {2, 2, 1, {{0, 100}}},
    {4, 7, 1, {{0, 100}}},
    {2, 6, 1, {{0, 100}}},
    // Sweden
    {4, 9, 1, {{2, 100}}},
    {4, 7, 2, {{2, 80}, {3, 20}}},
    {2, 0, 1, {{2, 100}}},
    {4, 8, 1, {{2, 100}}},
    {5, 2, 1, {{2, 100}}},
    {4, 9, 1, {{2, 100}}},
    {4, 3, 1, {{2, 100}}},
    {4, 9, 1, {{2, 100}}},
    {2, 0, 1, {{2, 100}}},
    {4, 8, 1, {{2, 100}}},
    {2, 6, 1, {{2, 100}}},
    // Australia
    {5, 1, 1, {{1, 100}}},
    {4, 4, 1, {{1, 100}}},
    {5, 0, 1, {{1, 100}}},
    {5, 3, 2, {{0, 5}, {1, 95}}},
    {5, 3, 2, {{1, 70}, {0, 30}}},
    {2, 1, 2, {{1, 99}, {0, 1}}},
    {5, 3, 2, {{0, 5}, {1, 95}}},
    {5, 3, 2, {{1, 70}, {0, 30}}},
    {4, 9, 1, {{1, 100}}},
    {2, 1, 1, {{1, 100}}},
    {2, 3, 1, {{1, 100}}},
    // Kenya
    {4, 3, 2, {{0, 35}, {1, 65}}},
    {4, 9, 1, {{1, 100}}},
    {1, 9, 2, {{1, 90}, {0, 10}}},
    {4, 3, 2, {{0, 35}, {1, 65}}},
    {5, 4, 2, {{1, 90}, {0, 10}}},
    {5, 3, 3, {{4, 40}, {1, 30}, {0, 30}}},
    {2, 9, 1, {{1, 100}}},
    {5, 4, 2, {{1, 90}, {0, 10}}},
    {4, 7, 2, {{4, 60}, {1, 40}}},
    {5, 1, 2, {{4, 80}, {1, 20}}},
    {2, 8, 1, {{1, 100}}},
    // Italy
    {4, 2, 1, {{0, 100}}},
    {4, 8, 1, {{0, 100}}},
    {4, 9, 1, {{0, 100}}},
    {4, 9, 1, {{0, 100}}},
    {4, 6, 1, {{0, 100}}},
    {2, 3, 1, {{0, 100}}},
    {5, 0, 1, {{0, 100}}},
    {1, 9, 1, {{0, 100}}},
    {5, 3, 1, {{0, 100}}},
    {4, 9, 1, {{0, 100}}},
    {1, 7, 1, {{0, 100}}},
    // United Kingdom
    {4, 0, 2, {{0, 20}, {4, 80}}},
    {2, 8, 2, {{4, 80}, {0, 20}}},
    {4, 9, 2, {{4, 55}, {0, 45}}},
    {4, 0, 2, {{0, 20}, {4, 80}}},
    {5, 0, 1, {{1, 100}}},
    {4, 6, 2, {{4, 25}, {1, 75}}},
    {5, 0, 1, {{1, 100}}},
    {2, 2, 2, {{4, 50}, {1, 50}}},
    {5, 1, 1, {{1, 100}}},
    {5, 1, 1, {{1, 100}}},
    {3, 2, 1, {{4, 100}}},
};

// Row for row parallel to gaStageInfo, so a change of order in one table must be made in the
// other. Rally 3, stage 4 is row 3 * 11 + 4 = 37, "Karlstad". A missing name would still compile:
// the later ones would move up and the last entry would be null.
const char* const gaStageNames[kRallies * kStagesPerRally] = {
    "Mikkeli", "Kupio", "Joensuu", "Mikkeli", "Kemijarvi", "Rovaniemi",
    "Kittila", "Kemijarvi", "Jamsa", "Tampere", "Nowhere",
    "Kivotos", "Kalabaka", "Dodona", "Kilkis", "Smolikas", "Grammos",
    "Siatista", "Kozani", "Kilkis", "Kozani", "Veroia",
    "Ballon", "Authon", "Livarot", "Falaise", "Falaise", "Livarot",
    "Dreux", "Damville", "Chauny", "Laon", "Nowhere",
    "Mora", "Hoting", "Bispfors", "Ange", "Karlstad", "Arvika",
    "Falun", "Mora", "Tranas", "Skara", "Ljungby",
    "Wongawol", "Earaheady", "Wiluna", "Ellendale", "Billiluna", "Mornington",
    "Ellendale", "Billiluna", "Warrie", "Kooline", "Nowhere",
    "Lokichar", "Kapuitr", "Kalossia", "Lokichar", "Buna", "Holta",
    "Choba", "Buna", "Lodwar", "Pelekech", "Mirwani",
    "Modena", "Carpi", "Vignola", "Lodi", "Castel", "Voghera",
    "Lodi", "Valenza", "Celano", "Rieti", "Nowhere",
    "Richmond", "Dalton", "Melsonby", "Richmond", "Darton", "Ripley",
    "Darton", "Ripley", "Caersw", "Penybont", "Kington",
};

const StageInfo gaArcadeTrackInfo[kArcadeTracks] = {
    {1, 7, 1, {{0, 100}}},
    {2, 3, 1, {{2, 100}}},
    {2, 0, 1, {{1, 100}}},
    {2, 3, 1, {{1, 100}}},
    {2, 1, 1, {{1, 100}}},
    {2, 6, 1, {{0, 100}}},
    {2, 8, 1, {{1, 100}}},
    {3, 2, 2, {{4, 60}, {0, 40}}},
};

// Parallel to gaArcadeTrackInfo: track 2 is "Tomaros" here and the third row there.
const char* const gaArcadeTrackNames[kArcadeTracks] = {
    "Berceto", "Lysvik", "Tomaros", "Cables",
    "Ivalo", "Zonza", "Lokichokio", "Redmire",
};

// Rally and stage are checked separately, not just the finished row number: rally 0, stage 11
// would give row 11, which is inside the table but is the first stage of rally 1.
const StageInfo* StageRow(int rally, int stage) {
  if (rally < 0 || rally >= kRallies || stage < 0 || stage >= kStagesPerRally) return nullptr;
  return &gaStageInfo[rally * kStagesPerRally + stage];
}

int SurfacesOf(const StageInfo* info, const StageSurface** out) {
  // The pointer is written on a refused index too, so the caller is not left with an old one. A
  // null out is accepted when only the count is wanted.
  if (out) *out = info ? info->surfaces : nullptr;
  return info ? info->surfaceCount : 0;
}

}  // namespace

const StageInfo* StageInfo_Get(int rally, int stage) { return StageRow(rally, stage); }

// StageRow serves only as the range check here. The unused eleventh rows pass it, so rally 0,
// stage 10 answers "Nowhere" and not null.
const char* StageInfo_GetName(int rally, int stage) {
  return StageRow(rally, stage) ? gaStageNames[rally * kStagesPerRally + stage] : nullptr;
}

// Returns how many entries of *out are valid. Their percentages add up to 100 in every row of the
// tables.
int StageInfo_GetSurfaces(const StageSurface** out, int rally, int stage) {
  return SurfacesOf(StageRow(rally, stage), out);
}

// The range test comes first in the condition, so the element's address is formed only for tracks
// 0 to 7.
const StageInfo* ArcadeTrackInfo_Get(int track) {
  return track >= 0 && track < kArcadeTracks ? &gaArcadeTrackInfo[track] : nullptr;
}

const char* ArcadeTrackInfo_GetName(int track) {
  return track >= 0 && track < kArcadeTracks ? gaArcadeTrackNames[track] : nullptr;
}

// Needs no check of its own: a bad track arrives in SurfacesOf as null and comes out as a count of
// 0 with a null list.
int ArcadeTrackInfo_GetSurfaces(const StageSurface** out, int track) {
  return SurfacesOf(ArcadeTrackInfo_Get(track), out);
}
