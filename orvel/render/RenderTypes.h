#pragma once
// Registers the rendering component types content may name: "Camera", "Renderer",
// "MeshRenderer", "SkinnedMeshRenderer", "BlurEffect", "TrailRenderer".
namespace orvel {
void RegisterRenderTypes();
}
