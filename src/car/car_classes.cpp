// Car ids: each id's file-name code and class, and what each class has.
#include "car/car.h"
#include "car/car_records.h"
#include "car/car_stages.h"
#include "core/gameinfo.h"

namespace {
// Looks up fixed per-car data: a car id gives its three-letter code and its class, and the class
// then picks the column in the parameter table and the two equipment flags. Indexes are
// range-checked, and a bad one yields a fallback value instead of a read outside the table. The -1
// that an unknown id gives as its class therefore turns into 0 in the class lookups. The last two
// functions answer yes or no about a car's tyres from its tyre choice and model slot record.
struct CarIdRow {
  char code[4];
  int8_t carClass;
};
// The row number is the car id, so the order matters. Too few rows for kCarIdCount would still
// compile, the rest being zero-filled and so in class 0.
constexpr CarIdRow kCarIds[kCarIdCount] = {
    {"Foc", 0},  {"F99", 0}, {"FA1", 0},  {"FA2", 0}, {"Mit", 1}, {"MA1", 1}, {"MA2", 1}, {"MA3", 1},
    {"Cor", 2},  {"Sub", 3}, {"206", 4},  {"Sea", 5}, {"Int", 6}, {"IA1", 6}, {"IA2", 6}, {"Sie", 7},
    {"Min", 8},  {"6R4", 9}, {"Str", 10}, {"205", 11}, {"Pum", 12}, {"Esc", 13},
};
constexpr int kClassCount = kCarClassCount;
// Per class: body length, height and width, engine power, rev limit, the roof points'
// insets (front, rear, side), the wheel lifts (front, rear) and the mass before the
// 120.0 every car adds; all 16.16.
constexpr int32_t kModelParams[11][kClassCount] = {
    {272105, 279838, 266076, 279904, 262930, 269352, 254935, 292290, 196739, 244056, 242483, 250675, 257097, 267911},
    {93061, 88473, 91095, 89784, 85196, 87228, 89784, 87818, 81985, 89522, 67239, 88473, 83623, 90439},
    {115998, 120586, 115998, 118751, 115998, 119930, 115343, 115343, 98304, 122945, 118620, 115474, 115343, 113442},
    {22282, 22282, 22151, 22282, 22282, 23592, 25559, 19005, 15073, 26214, 22282, 30146, 22282, 15073},
    {625410, 625410, 625410, 625410, 625410, 625410, 625410, 559874, 559874, 625410, 625410, 625410, 625410, 559874},
    {117964, 117964, 117964, 117964, 114688, 114688, 110100, 123207, 78643, 108134, 108134, 108134, 108134, 110100},
    {32768, 63569, 17694, 85196, 52428, 65536, 39976, 66191, 19660, 39321, 78643, 39321, 78643, 64880},
    {15728, 22282, 19660, 19660, 19660, 19660, 19660, 19660, 9830, 19660, 19660, 19660, 19660, 17039},
    {53084, 53084, 53084, 45219, 58327, 58327, 53084, 53084, 46530, 58327, 51773, 58327, 51773, 55050},
    {68812, 70778, 70778, 64159, 77266, 77266, 64225, 64225, 64159, 57606, 57606, 57606, 57606, 62849},
    {65536000, 67108864, 65536000, 65536000, 65536000, 65536000, 61210624, 63373312, 29294592, 54853632, 47972352,
     50069504, 55443456, 29294592},
};
constexpr int8_t kHasDifferential[kClassCount] = {1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 1, 1, 0};
constexpr int8_t kHasTurbo[kClassCount] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 0};
constexpr int8_t kRandomPick[6] = {0, 4, 8, 9, 10, 11};

bool ValidId(int car) { return car >= 0 && car < kCarIdCount; }
bool ValidClass(int c) { return c >= 0 && c < kClassCount; }
}  // namespace

const char* Car_GetShortCode(int car) { return ValidId(car) ? kCarIds[car].code : ""; }
int Car_GetClass(int car) { return ValidId(car) ? kCarIds[car].carClass : -1; }
int Car_ClassHasDifferential(int carClass) { return ValidClass(carClass) ? kHasDifferential[carClass] : 0; }
int Car_ClassHasTurbo(int carClass) { return ValidClass(carClass) ? kHasTurbo[carClass] : 0; }
// Rows run in the order listed above the table. Row 10 of class 8 holds 29294592, which is 447.0.
int32_t Car_GetModelParam(int row, int carClass) {
  return row >= 0 && row < 11 && ValidClass(carClass) ? kModelParams[row][carClass] : 0;
}
int Car_GetClassValue(int n) { return n >= 0 && n < 6 ? kRandomPick[n] : -1; }

// The bonus, the tyre choice and the four refused types are tested first, so force cannot override
// them; it only overrules the detail letter 'A'.
int Car_HasNarrowTyres(const CarState* car, int force) {
  if (GameInfo_IsBonusActive(6) || car->tyreChoice != 6) return 0;
  const CarModelSlot* slot = Car_GetModelSlot(car->slot);
  // Without a slot record the type counts as 0, which passes the test below, and the answer is
  // then 1.
  const int type = slot ? slot->type : 0;
  if (type == 8 || type == 10 || type == 11 || type == 13) return 0;
  return force != 0 || !slot || slot->detailLetter != 'A' ? 1 : 0;
}

int Car_UsesLargeTyreModel(const CarState* car) {
  if (car->tyreChoice > 1) return 0;
  const CarModelSlot* slot = Car_GetModelSlot(car->slot);
  const int type = slot ? slot->type : 0;
  if (type < 8 || type > 13) return 1;
  constexpr int8_t kLarge[6] = {0, 1, 0, 0, 1, 0};
  // Only types 9 and 12 give 1 here: type 9 reads kLarge[1].
  return kLarge[type - 8];
}
