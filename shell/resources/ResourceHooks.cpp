#include "shell/resources/ResourceHooks.h"

#include "orvel/Application.h"
#include "orvel/Engine.h"
#include "orvel/Scene.h"
#include "shell/resources/ResourceManager.h"

ResourceHooks& ResourceHooks::Get() { return orvel::Engine::Current().Statics<ResourceHooks>(); }

std::string ResourceHooks::DataPath() {
    auto& hooks = Get();
    std::string path = hooks.dataPath ? hooks.dataPath() : orvel::Application::persistentDataPath() + "/gameshell/";
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

bool ResourceHooks::DebugMode() {
    auto& hooks = Get();
    return hooks.debugMode && hooks.debugMode();
}

std::vector<std::string> ResourceHooks::BuildInScenes() {
    auto& hooks = Get();
    return hooks.buildInScenes ? hooks.buildInScenes() : orvel::SceneManager::buildScenes();
}

ResourceManager* ResourceHooks::Manager() {
    auto& hooks = Get();
    return hooks.resourceManager ? hooks.resourceManager() : ResourceManager::inst();
}
