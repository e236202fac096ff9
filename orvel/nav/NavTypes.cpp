/*
 * Registers the navigation component types by forwarding to NavMeshAgent.
 */
#include "orvel/nav/NavTypes.h"

#include "orvel/nav/NavMeshAgent.h"

namespace orvel {

void RegisterNavigationTypes() { NavMeshAgent::RegisterType(); }

}  // namespace orvel
