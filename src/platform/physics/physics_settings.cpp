/*
 * Holds the gravity both physics worlds use and registers a reset that restores the same starting
 * values.
 */
#include "platform/physics/physics_settings.h"

#include "platform/process_reset.h"

namespace tilehaven {

Vector3 Physics::gravity{0, -9.81f, 0};
Vector2 Physics2D::gravity{0, -9.81f};

namespace {

// The comma expression turns the call into an initialiser, so the reset is registered during
// static initialisation.
const bool registered = (RegisterProcessReset([] {
                           Physics::gravity = {0, -9.81f, 0};
                           Physics2D::gravity = {0, -9.81f};
                         }),
                         true);

}  // namespace
}  // namespace tilehaven
