// The front end as a screen on the screen stack; its coming menus register beside it.
#include "frontend/frontend.h"
#include "ui/screens.h"

namespace {

int FrontEndInput(SequenceMachine*) {
  FrontEnd_Update();
  return 0;
}

void FrontEndDraw(SequenceMachine*, int) { FrontEnd_Display(); }

const ScreenKind kFrontEndScreen{"front end", kScreenOpaque, nullptr, nullptr, FrontEndInput, FrontEndDraw, nullptr};

}  // namespace

void FrontEnd_RegisterScreens() { Screens_Register(kScreenFrontEnd, &kFrontEndScreen); }
