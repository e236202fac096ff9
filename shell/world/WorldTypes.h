#pragma once
// Registers the component types of the world (and the engine's physics and navigation types
// they stand on), so that content may name them.
void RegisterWorldTypes();
