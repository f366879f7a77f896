// The service-area machine. Its screens are not built yet: the seven states hold no
// handlers and no row leads anywhere, so the machine waits in state 0.
#include "service/service.h"

const SequenceState gaServiceStates[kServiceStateCount] = {};
const SequenceTransition gaServiceTransitions[] = {
    {255, 255, 255, 255},
};
