// The car record's stored image, field by field: what the car tool prints and the
// tests check every offset against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class CarFieldType : uint8_t { kU8, kI8, kU16, kI16, kI32, kF32, kSlot };

// One field: a scalar, an array of up to two dimensions, or one member of an array of
// structs (the member name after the index).
struct CarImageField {
  const char* name;
  const char* member;  // null for a plain field
  CarFieldType type;
  uint16_t diskOffset;  // of element 0
  uint8_t rows;         // first index count (1 for a scalar)
  uint8_t columns;      // second index count (1 for none)
  uint16_t stride;      // bytes between first-index elements (struct arrays)
};

const std::vector<CarImageField>& Car_GetImageFields();
// Byte width of one element.
size_t Car_FieldTypeSize(CarFieldType type);
// "name value" per element, in disk order, of a whole stored image.
// withSlots false leaves the pointer slots out.
std::vector<std::string> Car_DumpImage(const uint8_t* image, bool withSlots = true);

// "name value" per element, in disk order, of a whole stored damage record
// (kCarDamageImageSize bytes); pointer slots print as numbers.
std::vector<std::string> Damage_DumpImage(const uint8_t* image, bool withSlots = true);
