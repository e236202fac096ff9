#pragma once
// The resource classes' ways out to the rest of the shell, replaceable per app (tests point the
// data folder at a scratch directory). Unset hooks use the shell's own: Util::DataPath, the
// script call bridge and the script behaviour component.
#include <functional>
#include <string>

namespace orvel {
class GameObject;
}

struct ResourceHooks {
    // The data folder, ending with "/". Default: Util::DataPath().
    std::function<std::string()> dataPath;
    // Calls the global script function "OnSceneProgress"(sceneName, progress).
    // Default: ScriptUtil::CallMethod2.
    std::function<void(const std::string& sceneName, double progress)> onSceneProgress;
    // Adds the script behaviour component to a new panel. Default: a LuaBehaviour.
    std::function<void(orvel::GameObject& panel)> addPanelBehaviour;

    // This app's hooks.
    static ResourceHooks& Get();
    // The data folder, always ending with "/".
    static std::string DataPath();
    static void OnSceneProgress(const std::string& sceneName, double progress);
    static void AddPanelBehaviour(orvel::GameObject& panel);
};
