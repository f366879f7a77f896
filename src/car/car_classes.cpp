// Car ids: each id's file-name code and class, and what each class has.
#include "car/car.h"
#include "car/car_records.h"
#include "core/gameinfo.h"

namespace {
struct CarIdRow {
  char code[4];
  int8_t carClass;
};
constexpr CarIdRow kCarIds[kCarIdCount] = {
    {"Foc", 0},  {"F99", 0}, {"FA1", 0},  {"FA2", 0}, {"Mit", 1}, {"MA1", 1}, {"MA2", 1}, {"MA3", 1},
    {"Cor", 2},  {"Sub", 3}, {"206", 4},  {"Sea", 5}, {"Int", 6}, {"IA1", 6}, {"IA2", 6}, {"Sie", 7},
    {"Min", 8},  {"6R4", 9}, {"Str", 10}, {"205", 11}, {"Pum", 12}, {"Esc", 13},
};
constexpr int kClassCount = 14;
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
int Car_GetClassValue(int n) { return n >= 0 && n < 6 ? kRandomPick[n] : -1; }

int Car_HasNarrowTyres(const CarState* car, int force) {
  if (GameInfo_IsBonusActive(6) || car->tyreChoice != 6) return 0;
  const CarModelSlot* slot = Car_GetModelSlot(car->slot);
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
  return kLarge[type - 8];
}
