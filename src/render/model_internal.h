// Shared by the renderer's own files and its tests; not for other subsystems.
#pragma once

// Frees the batches of every container mesh built since the last call and forgets the
// containers: the module state of a fresh start (tests). The images must still be live.
void Model_ResetContainers();
