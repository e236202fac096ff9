#pragma once
// Where the resource classes reach the rest of the shell: the data folder, the runtime
// configuration, script calls, the facade's manager registry and the panels' script component.
// Each has a working default; the shell's start-up points them at Util, AppConst, the script
// bridge and the facade. Per app (a fresh Engine starts from the defaults).
#include <functional>
#include <string>
#include <vector>

namespace orvel {
class GameObject;
}
class ResourceManager;

struct ResourceHooks {
    // The data folder, ending with "/" (Util.DataPath). Default: persistent data path + "/gameshell/".
    std::function<std::string()> dataPath;
    // AppConst.DebugMode: scenes are then taken as built into the app. Default false.
    std::function<bool()> debugMode;
    // AppConst.buildInScenes. Default: the build's scene list.
    std::function<std::vector<std::string>()> buildInScenes;
    // Calls the global script function "OnSceneProgress"(sceneName, progress). Default: none.
    std::function<void(const std::string& sceneName, double progress)> onSceneProgress;
    // The manager registered as "ResourceManager". Default: ResourceManager::inst().
    std::function<ResourceManager*()> resourceManager;
    // Adds the script behaviour component to a new panel. Default: a placeholder component.
    std::function<void(orvel::GameObject& panel)> addPanelBehaviour;

    // This app's hooks.
    static ResourceHooks& Get();
    // The hooks' values with their defaults applied.
    static std::string DataPath();
    static bool DebugMode();
    static std::vector<std::string> BuildInScenes();
    static ResourceManager* Manager();
};
