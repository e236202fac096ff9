#pragma once
// Registers the component types of the cameras and screen effects (and the engine's rendering
// types) so that rigs and effects come from prefabs and scenes. Called once per engine at start.
void RegisterCameraTypes();
