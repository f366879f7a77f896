// The one implementation unit of stb_truetype.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
