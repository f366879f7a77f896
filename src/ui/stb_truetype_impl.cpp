// The one implementation unit of stb_truetype. Font loading waits on its rasteriser at
// start-up: optimised even in debug builds.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O2")
#endif
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
