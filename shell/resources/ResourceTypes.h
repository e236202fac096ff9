#pragma once
// Registers what content needs from the resource classes: the asset kinds (templates, textures,
// audio clips, shaders, manifests), and the component types scenes and templates may name
// ("SceneLoading", "TrailRenderer", "ResetTrailRenderer"). Called once per engine at start.
void RegisterResourceTypes();
