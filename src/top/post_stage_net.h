// The stand-in the top gives the post-stage screens for the network game's side.
#pragma once

struct HudImports;

inline constexpr int kPostStageChatLines = 5;
struct PostStageNetRecord {
  char lines[kPostStageChatLines][300];
  int newest;  // index of the newest line in the ring
  int count;   // lines kept, up to five
  int sent;    // chat lines sent
  int refreshes;
};
extern PostStageNetRecord gsPostStageNet;
void PostStageNet_Reset();
void PostStageNet_Install(HudImports* h);
