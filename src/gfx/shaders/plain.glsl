// The same fragment program for draws whose stages each sample at most one plain 2D
// texture. A software rasteriser runs every side of a branch; this form leaves the other
// sampling kinds and the bump stage out, and gives the same result for those draws.
#define SKV_PLAIN 1
