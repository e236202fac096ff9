/*
 * Registers the engine's types first, then the four controllers that look up agents and receive
 * colliders.
 */
#include "shell/world/WorldTypes.h"

#include "orvel/nav/NavTypes.h"
#include "orvel/physics/Collider.h"
#include "shell/world/DoorCtrl.h"
#include "shell/world/MoveCtrl.h"
#include "shell/world/PlayerCtrl.h"
#include "shell/world/PlayerCtrl2.h"

void RegisterWorldTypes() {
    orvel::RegisterPhysicsTypes();
    orvel::RegisterNavigationTypes();
    MoveCtrl::RegisterType();
    PlayerCtrl::RegisterType();
    PlayerCtrl2::RegisterType();
    DoorCtrl::RegisterType();
}
