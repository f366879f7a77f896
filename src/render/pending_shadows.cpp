/*
 * Extra lights always read as on, with no state behind them.
 */
#include "render/render.h"
int Render_GetExtraLights() { return 1; }
