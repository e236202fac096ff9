#pragma once
// Where the resource classes reach parts of the shell that land separately: the data folder
// (Util.DataPath), script calls (Util.CallMethod) and the panels' script component
// (LuaBehaviour). Each has a working default; the shell's start-up points them at the real
// ones. Per app (a fresh Engine starts from the defaults).
#include <functional>
#include <string>

namespace orvel {
class GameObject;
}

struct ResourceHooks {
    // The data folder, ending with "/". Default: persistent data path + "/gameshell/".
    std::function<std::string()> dataPath;
    // Calls the global script function "OnSceneProgress"(sceneName, progress). Default: none.
    std::function<void(const std::string& sceneName, double progress)> onSceneProgress;
    // Adds the script behaviour component to a new panel. Default: a placeholder component.
    std::function<void(orvel::GameObject& panel)> addPanelBehaviour;

    // This app's hooks.
    static ResourceHooks& Get();
    // The data folder, always ending with "/".
    static std::string DataPath();
};
