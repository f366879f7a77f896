// The service-area machine. Its screens are not built yet: state 0 stands in for them and
// sends the event on to its stage at once; no row leads anywhere.
#include "service/service.h"

namespace {
void ServiceStandIn(SequenceMachine*, int) { Game_SetTopLevelMode(3); }
}  // namespace

const SequenceState gaServiceStates[kServiceStateCount] = {{ServiceStandIn, Seq_NoOp}};
const SequenceTransition gaServiceTransitions[] = {
    {255, 255, 255, 255},
};
