#pragma once
// The engine's world: scenes and their objects, the components in update order, sequences,
// scheduled calls, deferred destruction, scene loads and time. Internal to the engine: code
// outside orvel/ uses GameObject, Component, SceneManager and Time.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Scene.h"
#include "orvel/Sequence.h"

namespace orvel {

// The hooks modules registered with AddSceneActivationHook.
std::vector<SceneActivationHook>& SceneActivationHooks();

struct TimeState {
    double time = 0, deltaTime = 0, unscaledTime = 0, unscaledDeltaTime = 0, realtime = 0;
    double timeScale = 1, fixedDeltaTime = 0.02, fixedAccumulator = 0;
    double maximumDeltaTime = 1.0 / 3;
    uint64_t frameCount = 0;
};

class World {
public:
    explicit World(Engine& engine);
    ~World();

    Engine& engine() { return engine_; }
    TimeState time;

    // Scenes
    Scene& activeScene() { return *active_; }
    Scene& persistentScene() { return *persistent_; }
    void Adopt(std::unique_ptr<GameObject> object, Scene& scene);
    void MoveToScene(GameObject& object, Scene& scene);
    bool RequestSceneLoad(const std::string& name, std::shared_ptr<AsyncOperation> op);
    uint64_t AddSceneSource(SceneSource source);
    void RemoveSceneSource(uint64_t id);
    template <class Fn>
    void ForEachObject(Fn&& fn) {
        for (Scene* s : {active_.get(), persistent_.get()})
            for (size_t i = 0; i < s->objects_.size(); ++i) fn(*s->objects_[i]);
    }

    // Components
    void Register(Component& c);
    void OnActivated(Component& c);    // object became active in hierarchy (or added to one)
    void OnDeactivated(Component& c);  // object left the active hierarchy

    // Destruction
    void Destroy(Object& object, double delay);
    void DestroyNow(Object& object);

    // Sequences and scheduled calls
    uint64_t StartSequence(Component& owner, Sequence sequence);
    void StopSequence(uint64_t id);
    void StopSequences(const Component& owner);
    uint64_t AddCall(Component& owner, double delay, double interval, std::function<void()> fn, bool evenInactive = false);
    void CancelCall(uint64_t id);
    void CancelCalls(const Component& owner);
    bool IsCallPending(uint64_t id) const;

    // Frame
    uint64_t AddFrameHook(FramePhase phase, std::function<void()> fn);
    void RemoveFrameHook(uint64_t id);
    void Step();
    void DestroyAll();
    void BroadcastPause(bool paused);
    void BroadcastQuit();

private:
    struct SequenceEntry {
        uint64_t id;
        Ref<Component> owner;
        std::vector<Sequence::Handle> stack;  // root first; the back one is running
        uint64_t yieldFrame = 0;
        bool dead = false;
    };
    struct CallEntry {
        uint64_t id;
        Ref<Component> owner;
        double due, interval;
        std::function<void()> fn;
        bool dead = false;
        bool evenInactive = false;
    };
    struct HookEntry {
        uint64_t id;
        FramePhase phase;
        std::function<void()> fn;
        bool dead = false;
    };
    struct PendingDestroy {
        Ref<Object> object;
        double due;
    };
    struct SceneLoad {
        std::string name;
        std::shared_ptr<AsyncOperation> op;
        SceneDesc scene;
        bool read = false;
        uint64_t requestedFrame;
    };

    // The frame passes, one per bit of Component::FrameHooks, in that order.
    enum class Hook { FixedUpdate, Update, LateUpdate, PostRender };
    static constexpr int kHookCount = 4;
    static constexpr uint8_t HookBit(Hook hook) { return uint8_t(1u << int(hook)); }
    void CallHooks(Hook hook);
    template <class Call>
    void RunPass(Hook hook, const char* what, Call call);
    void RunStarts();
    void RunFrameHooks(FramePhase phase);
    void ResumeSequences(Sequence::WaitKind phase);
    bool Drive(SequenceEntry& entry);  // false when finished
    void RunCalls();
    void ProcessDestroys();
    void ProcessSceneLoads();
    bool ReadScene(const std::string& name, SceneDesc& scene, std::string& error);
    void ActivateScene(SceneLoad& load);
    static void MarkDestroying(GameObject& go);
    void DestroyObjectNow(GameObject& go);
    void DestroyEveryObject(Scene& scene);
    std::unique_ptr<GameObject> TakeFromScene(GameObject& object);  // out of its scene's list
    void DestroyComponentNow(Component& c);
    void Compact();
    void Unlist(Component& c);  // takes a destroyed component out of the update order
    template <class Fn>
    void Guarded(const char* what, const Component* c, Fn&& fn);
    // Inside a catch: a fatal error quits the app (1); any other is logged as "WHAT of OBJECT.Type
    // failed: ..." (`nobody` when there is no component) and the frame goes on.
    void ReportFailure(const char* what, const Component* c, const char* nobody, bool asException);

    Engine& engine_;
    std::unique_ptr<Scene> active_, persistent_;
    std::vector<Component*> components_;  // update order; null where destroyed until compaction
    // Per hook, the components that override it in update order (null where destroyed until
    // compaction), beside their indices in components_, by which destruction finds them.
    struct HookList {
        std::vector<Component*> components;
        std::vector<uint32_t> indices;
    };
    HookList hookLists_[kHookCount];
    std::vector<Ref<Component>> pendingStart_;
    std::vector<std::unique_ptr<SequenceEntry>> sequences_;  // stable while sequences start others
    std::vector<CallEntry> calls_;
    std::vector<HookEntry> hooks_;
    std::vector<PendingDestroy> destroys_;
    std::vector<SceneLoad> loads_;
    std::vector<std::pair<uint64_t, SceneSource>> sceneSources_;
    uint64_t nextId_ = 1;
    bool needsCompaction_ = false;
    std::chrono::steady_clock::time_point start_, lastFrame_;
    bool tearingDown_ = false;

    friend class Engine;
};

World& CurrentWorld();

}  // namespace orvel
