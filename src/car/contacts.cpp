// Contact points and ground contact: without ground queries every point keeps what
// the record holds; the ground and the suspension are modelled with the stage ground.
#include "car/car_stages.h"

void Phys_ComputePointVelocities() {}
void Phys_CountWheelsOnGround() {}
void Phys_DrivingContact() {}
void Phys_TumblingContact() {}
void Phys_ComputeContactPoints() {}
void Phys_UpdateContactFlags() {}
void Phys_ComputeGroundNormal() {}
void Phys_SettleAllPoints(int32_t) {}
void Phys_UpdateSuspension() {}
