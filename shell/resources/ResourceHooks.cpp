#include "shell/resources/ResourceHooks.h"

#include "orvel/Application.h"
#include "orvel/Engine.h"

ResourceHooks& ResourceHooks::Get() { return orvel::Engine::Current().Statics<ResourceHooks>(); }

std::string ResourceHooks::DataPath() {
    auto& hooks = Get();
    std::string path = hooks.dataPath ? hooks.dataPath() : orvel::Application::persistentDataPath() + "/gameshell/";
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}
