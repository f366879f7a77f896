// The stored damage record, field by field, for the car tool.
#include <cinttypes>
#include <cstdio>

#include "car/car.h"
#include "car/car_image.h"
#include "car/car_records.h"

namespace {

// Turns a raw damage record into text, one value per line, driven by a table of field rows.
// Damage_DumpImage walks the rows in order, works out each value's byte position from offset,
// element and column, reads it through ReadLe and prints it signed or unsigned by type. The rows
// follow one another without gaps, so resizing a field moves the offsets of those after it, and
// the image must hold 1232 bytes.
struct DamageField {
  const char* name;
  CarFieldType type;
  uint16_t diskOffset;
  uint8_t count;
  uint8_t columns;  // 3 for vectors, else 1
};

constexpr DamageField kDamageFields[] = {
    {"partMesh", CarFieldType::kSlot, 0, 15, 1},
    {"partNode", CarFieldType::kSlot, 60, 15, 1},
    {"partVertexInfo", CarFieldType::kSlot, 120, 15, 1},
    {"partCentre", CarFieldType::kI32, 180, 15, 3},
    {"partHalfExtent", CarFieldType::kI32, 360, 15, 3},
    {"zoneImpact", CarFieldType::kI32, 540, 9, 1},
    {"value", CarFieldType::kI32, 576, 34, 1},
    {"strength", CarFieldType::kI32, 712, 34, 1},
    {"carried", CarFieldType::kI32, 848, 34, 1},
    {"steerPull", CarFieldType::kI32, 984, 1, 1},
    {"cornerHeight", CarFieldType::kI32, 988, 4, 1},
    {"wheelDrag", CarFieldType::kI32, 1004, 4, 1},
    {"brakeFactor", CarFieldType::kI32, 1020, 2, 1},
    {"engineFactor", CarFieldType::kI32, 1028, 1, 1},
    {"dragAdd", CarFieldType::kI32, 1032, 1, 1},
    {"lightFlickerTimer", CarFieldType::kI32, 1036, 1, 1},
    {"bodyMaxX", CarFieldType::kI32, 1040, 1, 1},
    {"bodyMinX", CarFieldType::kI32, 1044, 1, 1},
    {"bodyMaxZ", CarFieldType::kI32, 1048, 1, 1},
    {"bodyMinZ", CarFieldType::kI32, 1052, 1, 1},
    {"partVertexCount", CarFieldType::kI32, 1056, 15, 1},
    {"partCount", CarFieldType::kI32, 1116, 1, 1},
    {"glassEffectId", CarFieldType::kU8, 1120, 8, 1},
    {"gearChangeDelay", CarFieldType::kU8, 1128, 1, 1},
    {"sparkHeat", CarFieldType::kU8, 1129, 1, 1},
    {"reserved1130", CarFieldType::kU8, 1130, 2, 1},
    {"sparkedThisStep", CarFieldType::kI32, 1132, 1, 1},
    {"glassCracked", CarFieldType::kI32, 1136, 8, 1},
    {"glassBroken", CarFieldType::kI32, 1168, 8, 1},
    {"detached", CarFieldType::kI32, 1200, 4, 1},
    {"panelLost", CarFieldType::kI32, 1216, 3, 1},
    {"lightFlickerState", CarFieldType::kI32, 1228, 1, 1},
};

// Builds the value from the lowest byte up, so the host's byte order does not matter: 0x10 0x27 0
// 0 gives 10000. size may be at most 4, or the shift would pass the width of uint32_t.
uint32_t ReadLe(const uint8_t* p, size_t size) {
  uint32_t v = 0;
  for (size_t k = 0; k < size; ++k) v |= static_cast<uint32_t>(p[k]) << (8 * k);
  return v;
}

}  // namespace

std::vector<std::string> Damage_DumpImage(const uint8_t* image, bool withSlots) {
  std::vector<std::string> lines;
  for (const DamageField& f : kDamageFields) {
    if (!withSlots && f.type == CarFieldType::kSlot) continue;
    const size_t size = Car_FieldTypeSize(f.type);
    for (int i = 0; i < f.count; ++i) {
      for (int c = 0; c < f.columns; ++c) {
        // An element's columns lie side by side, so partHalfExtent[2][1] is at 360 + (2 * 3 + 1) *
        // 4 = 388.
        const uint8_t* p = image + f.diskOffset + (i * f.columns + c) * size;
        const uint32_t raw = ReadLe(p, size);
        char index[16] = "", column[16] = "", line[96];
        if (f.count > 1) std::snprintf(index, sizeof index, "[%d]", i);
        if (f.columns > 1) std::snprintf(column, sizeof column, "[%d]", c);
        // The cast gives the raw word its sign back, so four 0xFF bytes print as -1; slots and
        // single bytes print unsigned.
        if (f.type == CarFieldType::kI32)
          std::snprintf(line, sizeof line, "%s%s%s %" PRId32, f.name, index, column, static_cast<int32_t>(raw));
        else
          std::snprintf(line, sizeof line, "%s%s%s %" PRIu32, f.name, index, column, raw);
        lines.emplace_back(line);
      }
    }
  }
  return lines;
}
