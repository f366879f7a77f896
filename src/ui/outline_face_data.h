// The two built-in outline faces, stored whole in read-only data.
#pragma once

#include <cstdint>

extern const uint32_t gnOutlineFaceRegularSize;
extern const uint32_t gnOutlineFaceBoldSize;
extern const unsigned char gaOutlineFaceData[];  // regular, then bold
