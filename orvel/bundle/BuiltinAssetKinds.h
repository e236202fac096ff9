#pragma once
// The asset kinds of the content, each read from its source form by file extension:
//   .prefab          object template (JSON node tree)     -> Prefab ("GameObject")
//   .png             texture                              -> Texture2D
//   .wav             audio clip                           -> AudioClip
//   .shader          shader (JSON: name, supported)       -> Shader
//   .shadervariants  shader variant collection (JSON)     -> ShaderVariantCollection
//   .manifest        bundle build manifest (JSON)         -> AssetBundleManifest
//   anything else    text asset (.lua, .json, .txt, .bytes, ...)
// See docs/content-formats.md.
#include <string_view>

namespace orvel {

// Registers the loaders of these kinds with AssetLoaders. The engine calls it at start; calling
// it again is harmless.
void RegisterBuiltinAssetKinds();

// The kind name a file of this name decodes to ("GameObject", "Texture2D", ..., "TextAsset").
std::string_view AssetKindForFile(std::string_view fileName);

}  // namespace orvel
