/*
 * Hands the static scene calls on to the current engine's world, which owns the scenes and carries
 * out the loads, and keeps the process-wide list of activation hooks.
 */
#include "orvel/Scene.h"

#include "orvel/World.h"

namespace orvel {

// The scene's list is flat, so roots are picked out by having no parent; those already marked for
// destruction are left out.
std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> roots;
    for (auto& o : objects_)
        if (!o->transform().parent() && !o->IsDestroying()) roots.push_back(o.get());
    return roots;
}

Scene& SceneManager::GetActiveScene() { return CurrentWorld().activeScene(); }

Scene& SceneManager::GetPersistentScene() { return CurrentWorld().persistentScene(); }

bool SceneManager::LoadScene(const std::string& name) { return CurrentWorld().RequestSceneLoad(name, nullptr); }

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
    auto op = std::make_shared<AsyncOperation>();
    // The result can be ignored: with an operation given, the request is just queued, and a failed
    // read is reported later through the operation.
    CurrentWorld().RequestSceneLoad(name, op);
    return op;
}

const std::vector<std::string>& SceneManager::buildScenes() { return Engine::Current().options().buildScenes; }

int SceneManager::sceneCountInBuildSettings() { return int(buildScenes().size()); }

uint64_t SceneManager::AddSceneSource(SceneSource source) { return CurrentWorld().AddSceneSource(std::move(source)); }

void SceneManager::RemoveSceneSource(uint64_t id) { CurrentWorld().RemoveSceneSource(id); }

// Filled while the process starts, before any engine runs; read-only afterwards.
std::vector<SceneActivationHook>& SceneActivationHooks() {
    // Being local to the function, the list is built on first use, so static initializers of other
    // files can register in whatever order they run.
    static std::vector<SceneActivationHook> hooks;
    return hooks;
}

bool AddSceneActivationHook(SceneActivationHook hook) {
    SceneActivationHooks().push_back(hook);
    return true;
}

}  // namespace orvel
