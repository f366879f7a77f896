// The in-car view's cockpits as the race and the car drawing see them.
#pragma once

struct SceneNode;

// Per race: both views' cockpit state back to its start (hand idle, wipers off, caches
// empty, no nodes) and the files of the last race freed. The nodes are not touched:
// they went with the car trees they hung in.
void InCar_ResetViews();
// The race's cleanup: deletes the cockpit and eye nodes, frees the files and the archive; 1.
int InCar_Release();
// The car's cockpit model and the two nodes of its own tree seen from inside (which 0
// or 1); null when none, or for a car outside the table.
SceneNode* InCar_GetCockpitRoot(int car);
SceneNode* InCar_GetCarInteriorNode(int car, int which);
