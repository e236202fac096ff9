#pragma once
// Registers the rendering component types content may name: "Camera", "Renderer",
// "MeshRenderer", "SkinnedMeshRenderer", "BlurEffect", "TrailRenderer",
// "LineRenderer", "ParticleSystem", "Animator".
namespace orvel {
void RegisterRenderTypes();
}
