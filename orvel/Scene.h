#pragma once
// Scenes: the set of root objects in play. One scene is active; loading another replaces it,
// except for objects kept with DontDestroyOnLoad.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvel/Prefab.h"

namespace orvel {

class GameObject;

class Scene {
public:
    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }
    std::vector<GameObject*> GetRootGameObjects() const;

private:
    friend class World;
    friend class GameObject;
    std::string name_;
    int buildIndex_ = -1;
    std::vector<std::unique_ptr<GameObject>> objects_;  // every object of the scene, flat
};

// A load in progress. Progress runs to 0.9 while loading; with allowSceneActivation false it
// waits there; activation takes it to 1 and isDone.
class AsyncOperation {
public:
    float progress() const { return progress_; }
    bool isDone() const { return done_; }
    bool allowSceneActivation() const { return allowActivation_; }
    void SetAllowSceneActivation(bool allow) { allowActivation_ = allow; }
    // Called once when done.
    void OnCompleted(std::function<void()> fn) { completed_ = std::move(fn); }
    const std::string& error() const { return error_; }

private:
    friend class World;
    float progress_ = 0;
    bool done_ = false;
    bool allowActivation_ = true;
    std::string error_;
    std::function<void()> completed_;
};

// A scene as read: its root objects and, when it has one, its navigation mesh in the shipped
// form (orvel/nav/NavMeshData.h), which becomes the mesh when the scene is activated.
struct SceneDesc {
    std::vector<NodeDesc> objects;
    std::string navMesh;
};

// Where scene descriptions come from: the app's built-in scenes, and scene bundles once loaded.
// Returns the description, or nullopt when this source does not have the scene.
using SceneSource = std::function<std::optional<SceneDesc>(const std::string& name, std::string& error)>;

// What a module above the core keeps per scene (the navigation mesh) is put in place when a scene
// is activated, before its objects are built: the module registers its hook once, while the
// process starts (a static in its own file), so the core needs to know nothing of it.
using SceneActivationHook = void (*)(const std::string& sceneName, const SceneDesc& scene);
bool AddSceneActivationHook(SceneActivationHook hook);

class SceneManager {
public:
    static Scene& GetActiveScene();
    // The scene of the objects kept across scene loads (DontDestroyOnLoad).
    static Scene& GetPersistentScene();
    // Replaces the active scene at the end of this frame. False (with an error) if unknown.
    static bool LoadScene(const std::string& name);
    // Reads the scene over the next frames; activation replaces the active scene.
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
    // The build's scene list, in order.
    static const std::vector<std::string>& buildScenes();
    static int sceneCountInBuildSettings();
    // Sources are asked newest first.
    static uint64_t AddSceneSource(SceneSource source);
    static void RemoveSceneSource(uint64_t id);
};

}  // namespace orvel
