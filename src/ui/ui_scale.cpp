// Menu scaling state: how deep the game is inside menu scaling, and whether a screen
// has asked for the real screen size for a while.
#include "gfx/device/device.h"
#include "ui/ui.h"

namespace {
int gnMenuScaleDepth = 0;
int gnMenuScaleSuspended = 0;
}  // namespace

void UiScale_BeginMenu() { ++gnMenuScaleDepth; }
void UiScale_EndMenu() {
  if (gnMenuScaleDepth > 0) --gnMenuScaleDepth;
}
void UiScale_SuspendMenu() { ++gnMenuScaleSuspended; }
void UiScale_ResumeMenu() {
  if (gnMenuScaleSuspended > 0) --gnMenuScaleSuspended;
}
int UiScale_GetMenuDepth() { return gnMenuScaleDepth; }
int UiScale_IsMenuActive() { return gnMenuScaleDepth > 0 && gnMenuScaleSuspended == 0; }

float UiScale_GetMenuPixelScale() {
  if (!UiScale_IsMenuActive() || !gpDisplaySettings || gpDisplaySettings->height <= 0) return 1.0f;
  return static_cast<float>(gpDisplaySettings->height) / 480.0f;
}

void UiScale_GetScreenSize(int* width, int* height) {
  const bool menu = UiScale_IsMenuActive() || !gpDisplaySettings;
  if (width) *width = menu ? 640 : gpDisplaySettings->width;
  if (height) *height = menu ? 480 : gpDisplaySettings->height;
}
