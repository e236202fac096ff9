#pragma once
// Registers what content needs from the resource classes: the asset kinds (templates, textures,
// audio clips, shaders, manifests), and the component types scenes and templates may name
// ("SceneLoading", "TrailRenderer", "ResetTrailRenderer", "AudioSource"), and the script reader's bundle opener
// (script bundles are asset bundles of text assets). Called once per engine at start.
void RegisterResourceTypes();
