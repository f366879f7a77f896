// The one implementation unit of stb_truetype.
#if defined(__GNUC__) && !defined(__clang__)
#endif
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
