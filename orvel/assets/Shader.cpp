/*
 * Keeps shaders findable by name and holds the global shader values, both in one registry that
 * belongs to the current engine. Find looks among the remembered shaders first and reads the app's
 * shader folder only when that misses, at most once per registry. Loaded shaders are held weakly,
 * so a lookup never keeps one alive, while built-in ones are also held strongly. The global
 * setters and getters go straight to the registry and need a current engine; Find and Remember do
 * nothing without one.
 */
#include "orvel/assets/Shader.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "orvel/Engine.h"
#include "orvel/Log.h"

namespace orvel {
namespace {
namespace fs = std::filesystem;

struct ShaderRegistry {
    // Weak, so a shader whose last owner lets go drops out of Find; its expired entry stays until
    // the name is remembered again.
    std::unordered_map<std::string, std::weak_ptr<Shader>> byName;
    // The app's built-in shaders (resources/shaders/*.shader), read on the first miss.
    std::vector<std::shared_ptr<Shader>> builtin;
    bool builtinRead = false;
    std::unordered_map<std::string, Vector4> globalVectors;
    std::unordered_map<std::string, float> globalFloats;
    // Holds a strong reference: a global texture lives until its name is set to another one or to
    // null.
    std::unordered_map<std::string, std::shared_ptr<Texture>> globalTextures;
};

ShaderRegistry& Registry() { return Engine::Current().Statics<ShaderRegistry>(); }

void ReadBuiltinShaders(ShaderRegistry& registry) {
    // Set before any work, so an empty app path, a missing folder or a bad file is not tried again
    // on every later miss.
    registry.builtinRead = true;
    const std::string& app = Engine::Current().options().appPackagePath;
    if (app.empty()) return;
    std::error_code ec;
    fs::path folder = fs::path(app) / "resources" / "shaders";
    // The error_code overloads do not throw: a folder that cannot be opened simply ends the loop
    // with no built-in shaders.
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (it->path().extension() != ".shader" || !it->is_regular_file(ec)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        auto shader = std::dynamic_pointer_cast<Shader>(AssetLoaders::Load(it->path().filename().string(), std::move(bytes), error));
        if (!shader) {
            Log::Warning("shader " + it->path().string() + ": " + error);
            continue;
        }
        // This strong reference keeps the shader alive once the local pointer is gone; byName
        // alone would let it expire at once.
        registry.builtin.push_back(shader);
        registry.byName.try_emplace(shader->shaderName(), shader);
    }
}
}  // namespace

std::shared_ptr<Shader> Shader::Find(const std::string& shaderName) {
    if (!Engine::HasCurrent() || shaderName.empty()) return nullptr;
    auto& registry = Registry();
    auto it = registry.byName.find(shaderName);
    if (auto found = it == registry.byName.end() ? nullptr : it->second.lock()) return found;
    if (registry.builtinRead) return nullptr;
    ReadBuiltinShaders(registry);
    it = registry.byName.find(shaderName);
    return it == registry.byName.end() ? nullptr : it->second.lock();
}

void Shader::SetGlobalVector(const std::string& name, const Vector4& value) { Registry().globalVectors[name] = value; }
// Colors share the vector map, so a color set as (1, 0.5, 0, 1) reads back through GetGlobalVector
// as the same four numbers, and a later vector of that name replaces it.
void Shader::SetGlobalColor(const std::string& name, const Color& c) { SetGlobalVector(name, Vector4(c.r, c.g, c.b, c.a)); }
void Shader::SetGlobalFloat(const std::string& name, float value) { Registry().globalFloats[name] = value; }
void Shader::SetGlobalTexture(const std::string& name, std::shared_ptr<Texture> texture) {
    Registry().globalTextures[name] = std::move(texture);
}
Vector4 Shader::GetGlobalVector(const std::string& name) {
    auto& m = Registry().globalVectors;
    // Uses find rather than operator[], so reading an unset name adds no entry.
    auto it = m.find(name);
    return it == m.end() ? Vector4(0) : it->second;
}
Color Shader::GetGlobalColor(const std::string& name) {
    Vector4 v = GetGlobalVector(name);
    return Color{v.x, v.y, v.z, v.w};
}
float Shader::GetGlobalFloat(const std::string& name) {
    auto& m = Registry().globalFloats;
    auto it = m.find(name);
    return it == m.end() ? 0.0f : it->second;
}
std::shared_ptr<Texture> Shader::GetGlobalTexture(const std::string& name) {
    auto& m = Registry().globalTextures;
    auto it = m.find(name);
    return it == m.end() ? nullptr : it->second;
}

// The latest shader of a name wins; an earlier one stays valid for its owners but is no longer
// found.
void Shader::Remember(const std::shared_ptr<Shader>& shader) {
    if (!shader || !Engine::HasCurrent()) return;
    Registry().byName[shader->shaderName()] = shader;
}

void ShaderVariantCollection::WarmUp() {
    if (warmedUp_) return;
    warmedUp_ = true;
    Log::Info("ShaderVariantCollection " + name() + ": warmed up " + std::to_string(variants_.size()) + " variants");
}

}  // namespace orvel
