#include "orvel/assets/Shader.h"

#include <unordered_map>

#include "orvel/Engine.h"
#include "orvel/Log.h"

namespace orvel {
namespace {
struct ShaderRegistry {
    std::unordered_map<std::string, std::weak_ptr<Shader>> byName;
};
}  // namespace

std::shared_ptr<Shader> Shader::Find(const std::string& shaderName) {
    if (!Engine::HasCurrent()) return nullptr;
    auto& registry = Engine::Current().Statics<ShaderRegistry>();
    auto it = registry.byName.find(shaderName);
    return it == registry.byName.end() ? nullptr : it->second.lock();
}

void Shader::Remember(const std::shared_ptr<Shader>& shader) {
    if (!shader || !Engine::HasCurrent()) return;
    Engine::Current().Statics<ShaderRegistry>().byName[shader->shaderName()] = shader;
}

void ShaderVariantCollection::WarmUp() {
    if (warmedUp_) return;
    warmedUp_ = true;
    Log::Info("ShaderVariantCollection " + name() + ": warmed up " + std::to_string(variants_.size()) + " variants");
}

}  // namespace orvel
