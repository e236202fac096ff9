#pragma once
namespace orvel {

// Registers the navigation component types ("NavMeshAgent") with their fields.
void RegisterNavigationTypes();

}  // namespace orvel
