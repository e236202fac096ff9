/*
 * Sends the resource classes' outside calls to the app's hook when one is set, and to the shell's
 * own function otherwise. The hooks are looked up at each call, so a change takes effect at once.
 */
#include "shell/resources/ResourceHooks.h"

#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "shell/script/LuaBehaviour.h"
#include "shell/script/ScriptFunctions.h"
#include "shell/script/ScriptUtil.h"
#include "shell/config/Util.h"

ResourceHooks& ResourceHooks::Get() { return orvel::Engine::Current().Statics<ResourceHooks>(); }

std::string ResourceHooks::DataPath() {
    auto& hooks = Get();
    std::string path = hooks.dataPath ? hooks.dataPath() : Util::DataPath();
    // Callers append file names directly. An empty path becomes "/".
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

void ResourceHooks::OnSceneProgress(const std::string& sceneName, double progress) {
    auto& hooks = Get();
    // An exception from a set hook reaches the caller; only the script call below is guarded.
    if (hooks.onSceneProgress) {
        hooks.onSceneProgress(sceneName, progress);
        return;
    }
    try {
        ScriptUtil::CallMethod2(ScriptFunctions::OnSceneProgress, {sceneName, progress});
    } catch (const std::exception& e) {
        // A failing progress handler must not stop the load itself.
        orvel::Log::Error(std::string(ScriptFunctions::OnSceneProgress) + ": " + e.what());
    }
}

void ResourceHooks::AddPanelBehaviour(orvel::GameObject& panel) {
    auto& hooks = Get();
    if (hooks.addPanelBehaviour)
        hooks.addPanelBehaviour(panel);
    else
        panel.AddComponent<LuaBehaviour>();
}
