/*
 * Runs the game world one frame at a time and owns its scenes, components, coroutines, timed calls
 * and frame hooks. Step advances the clocks, then starts new components, runs physics steps and
 * update passes, resumes coroutines, and last carries out queued destruction and scene loads. User
 * code called along the way may add or remove nearly anything, so removal marks an entry dead or
 * nulls its slot, and the lists are cleaned once the walk is over. Walks by index up to a count
 * taken beforehand leave additions for a later pass, while Ref handles reveal objects that were
 * deleted meanwhile.
 */
#include "orvel/World.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "orvel/ComponentTypes.h"
#include "orvel/Log.h"

namespace orvel {

World& CurrentWorld() { return Engine::Current().world(); }

World::World(Engine& engine)
    : engine_(engine), active_(std::make_unique<Scene>()), persistent_(std::make_unique<Scene>()) {
    persistent_->name_ = "DontDestroyOnLoad";
    start_ = lastFrame_ = std::chrono::steady_clock::now();
    Log::SetThreadFrame(0);
}

// Destroys the objects in the body, while the world's members still exist, because their OnDisable
// and OnDestroy hooks may call back into the world.
World::~World() {
    DestroyAll();
    Log::SetThreadFrame(-1);
}

template <class Fn>
void World::Guarded(const char* what, const Component* c, Fn&& fn) {
    // Exceptions outside the std::exception family aren't caught here and travel on to the caller.
    try {
        fn();
    } catch (const std::exception&) {
        ReportFailure(what, c, "engine", true);
    }
}

// Call this from inside a catch block: the bare throw below rethrows the exception being handled,
// and with none active it would end the process. `nobody` names the culprit when `c` is null.
void World::ReportFailure(const char* what, const Component* c, const char* nobody, bool asException) {
    try {
        throw;
    } catch (const FatalError& e) {
        Log::Error(e.what());
        engine_.RequestQuit(1, QuitCause::Fatal);
    } catch (const std::exception& e) {
        std::string who = c ? c->gameObject().name() + "." + std::string(c->typeName()) : nobody;
        std::string line = std::string(what) + " of " + who + " failed: " + e.what();
        if (asException) Log::Exception(line);
        else Log::Error(line);
    }
}

// ---- scenes and objects ----------------------------------------------------------------

void World::Adopt(std::unique_ptr<GameObject> object, Scene& scene) {
    object->scene_ = &scene;
    // An object remembers its position in the scene's list, so TakeFromScene can remove it without
    // a search. Code that moves entries has to update this index.
    object->sceneIndex_ = scene.objects_.size();
    scene.objects_.push_back(std::move(object));
}

std::unique_ptr<GameObject> World::TakeFromScene(GameObject& object) {
    auto& list = object.scene_->objects_;
    size_t index = object.sceneIndex_;
    std::unique_ptr<GameObject> owned = std::move(list[index]);
    // Fills the gap with the last object, so removal takes constant time but doesn't keep the
    // order: taking A from [A, B, C] leaves [C, B], with C's index changed from 2 to 0. When the
    // object is itself last, popping is enough.
    if (index + 1 < list.size()) {
        list[index] = std::move(list.back());
        list[index]->sceneIndex_ = index;
    }
    list.pop_back();
    return owned;
}

void World::DestroyEveryObject(Scene& scene) {
    // Roots first, each with its children; an object whose parent is elsewhere goes as it comes.
    while (!scene.objects_.empty()) {
        // The search starts over each round, because destroying a root also removes its children
        // and shifts others into their slots. Objects that a hook adds to this scene meanwhile are
        // destroyed as well.
        GameObject* root = nullptr;
        for (auto& o : scene.objects_)
            if (!o->transform().parent()) { root = o.get(); break; }
        DestroyObjectNow(root ? *root : *scene.objects_.front());
    }
}

void World::MoveToScene(GameObject& object, Scene& scene) {
    // Ends the recursion at an object already in the target scene; its children aren't visited
    // then.
    if (object.scene_ == &scene) return;
    Adopt(TakeFromScene(object), scene);
    for (auto* child : object.transform().children()) MoveToScene(child->gameObject(), scene);
}

uint64_t World::AddSceneSource(SceneSource source) {
    // Scene sources, sequences, calls and frame hooks draw from the same counter, so an id isn't
    // shared between kinds.
    uint64_t id = nextId_++;
    sceneSources_.emplace_back(id, std::move(source));
    return id;
}

void World::RemoveSceneSource(uint64_t id) {
    std::erase_if(sceneSources_, [id](auto& s) { return s.first == id; });
}

// `error` must be empty on entry. A source that returns nothing and leaves it empty passes the
// search on to the next older one; one that sets it ends the search, so text left from before
// would look like a failure.
bool World::ReadScene(const std::string& name, SceneDesc& scene, std::string& error) {
    for (auto it = sceneSources_.rbegin(); it != sceneSources_.rend(); ++it) {
        if (auto found = it->second(name, error)) {
            scene = std::move(*found);
            return true;
        }
        if (!error.empty()) return false;
    }
    // Built-in scenes of the app package.
    const auto& app = engine_.options().appPackagePath;
    // The name has to be a single file name. One like "a/b" skips the package folder and ends in
    // the general error at the bottom.
    if (!app.empty() && name.find("..") == std::string::npos && name.find('/') == std::string::npos) {
        auto folder = std::filesystem::path(app) / "scenes";
        std::ifstream in(folder / (name + ".scene"), std::ios::binary);
        if (in) {
            std::stringstream text;
            text << in.rdbuf();
            if (!ParseScene(text.str(), scene.objects, error)) {
                error = "scene \"" + name + "\": " + error;
                engine_.ReportBrokenPackage();
                return false;
            }
            // A built navigation mesh beside the scene comes with it.
            if (std::ifstream nav(folder / (name + ".navmesh"), std::ios::binary); nav) {
                std::stringstream bytes;
                bytes << nav.rdbuf();
                scene.navMesh = bytes.str();
            }
            return true;
        }
        // A scene that is listed but has no file means a broken package, while an unlisted name is
        // merely unknown and falls through.
        const auto& listed = engine_.options().buildScenes;
        if (std::find(listed.begin(), listed.end(), name) != listed.end()) {
            error = "scene \"" + name + "\" is in the scene list but the app package has no scenes/" + name + ".scene";
            engine_.ReportBrokenPackage();
            return false;
        }
    }
    error = "Scene '" + name + "' couldn't be loaded: it is not in the build and no loaded scene bundle has it";
    return false;
}

// With `op` given this always returns true, and a failed read is reported through the operation.
// Without it, the read happens here and its result is the return value; the scene is still
// replaced later, in ProcessSceneLoads.
bool World::RequestSceneLoad(const std::string& name, std::shared_ptr<AsyncOperation> op) {
    SceneLoad load{name, std::move(op), {}, false, time.frameCount};
    std::string error;
    if (!load.op) {
        // Synchronous: read now so that an unknown scene is reported to the caller.
        if (!ReadScene(name, load.scene, error)) {
            Log::Error(error);
            return false;
        }
        load.read = true;
        // Gives a synchronous load its own operation, so the later steps can use load.op without a
        // null check.
        load.op = std::make_shared<AsyncOperation>();
    }
    loads_.push_back(std::move(load));
    return true;
}

void World::ProcessSceneLoads() {
    // The index moves on just for loads that stay queued; after an erase the next load has slid
    // into this position. The size is read anew each round, so a synchronous load requested by a
    // callback is activated in the same pass.
    for (size_t i = 0; i < loads_.size();) {
        SceneLoad& load = loads_[i];
        if (!load.read) {
            // Reading takes the frame after the request, like a background load.
            if (load.requestedFrame == time.frameCount) {
                ++i;
                continue;
            }
            std::string error;
            if (!ReadScene(load.name, load.scene, error)) {
                Log::Error(error);
                load.op->error_ = error;
                load.op->progress_ = 1;
                load.op->done_ = true;
                // `load` is a reference into loads_ and dies with the erase. The copy keeps the
                // operation alive for its callback, which runs after the erase since it may
                // request another load.
                auto op = load.op;
                loads_.erase(loads_.begin() + i);
                if (op->completed_) op->completed_();
                continue;
            }
            load.read = true;
            load.op->progress_ = 0.9f;
        }
        if (!load.op->allowActivation_) {
            ++i;
            continue;
        }
        // Moved out of the queue before activation, because the hooks and callbacks run there may
        // queue further loads and reallocate loads_.
        SceneLoad ready = std::move(load);
        loads_.erase(loads_.begin() + i);
        ActivateScene(ready);
    }
}

void World::ActivateScene(SceneLoad& load) {
    // Everything not kept across loads goes with the old scene.
    auto old = std::move(active_);
    // The new empty scene is put in place before the old objects go, so active_ isn't null while
    // their hooks run.
    active_ = std::make_unique<Scene>();
    active_->name_ = load.name;
    const auto& list = engine_.options().buildScenes;
    auto it = std::find(list.begin(), list.end(), load.name);
    // The position in the build's scene list: the second entry gets 1, and a scene that isn't
    // listed, such as one from a bundle, gets -1.
    active_->buildIndex_ = it == list.end() ? -1 : int(it - list.begin());
    DestroyEveryObject(*old);
    // What the modules keep per scene (its navigation mesh) is in place before its objects wake.
    for (SceneActivationHook hook : SceneActivationHooks()) hook(load.name, load.scene);
    for (const NodeDesc& node : load.scene.objects) {
        // One object that fails to build is logged and the others still follow. A FatalError is
        // passed on and leaves the load unfinished.
        try {
            BuildNode(node, nullptr);
        } catch (const FatalError&) {
            throw;
        } catch (const std::exception& e) {
            Log::Error("scene \"" + load.name + "\": building \"" + node.name + "\" failed: " + e.what());
        }
    }
    load.op->progress_ = 1;
    load.op->done_ = true;
    if (load.op->completed_) load.op->completed_();
}

// ---- components -------------------------------------------------------------------------

void World::Register(Component& c) {
    static_assert(HookBit(Hook::FixedUpdate) == Component::kFixedUpdate && HookBit(Hook::Update) == Component::kUpdate &&
                  HookBit(Hook::LateUpdate) == Component::kLateUpdate && HookBit(Hook::PostRender) == Component::kPostRender &&
                  (1u << kHookCount) - 1 == Component::kAllHooks, "one frame pass per hook bit, in order");
    // worldIndex_ is the component's slot in components_. It grows with each registration, so the
    // index lists below stay in ascending order, which Unlist needs for its binary search. The two
    // arrays of a hook list run in parallel.
    c.worldIndex_ = components_.size();
    components_.push_back(&c);
    for (int h = 0; h < kHookCount; ++h)
        if (c.hooks_ & HookBit(Hook(h))) {
            hookLists_[h].components.push_back(&c);
            hookLists_[h].indices.push_back(uint32_t(c.worldIndex_));
        }
}

// Brings a component to life in order: OnCreate once, OnEnable if it is enabled, then a place in
// the queue for OnStart. Exceptions from these two hooks aren't caught here, so they reach whoever
// activated the object.
void World::OnActivated(Component& c) {
    if (c.destroying_) return;
    // A hook may destroy its own object at once (a second singleton does): check through a Ref.
    Ref<Component> self(&c);
    if (!c.created_) {
        c.created_ = true;
        c.OnCreate();
        // `self` has to be tested first: if OnCreate deleted the component, reading its fields
        // through `c` would touch freed memory.
        if (!self || c.destroying_ || !c.gameObject_->activeInHierarchy_) return;
    }
    // A sibling's hook may have deactivated the object while this activation was under way.
    if (c.destroying_ || !c.gameObject_->activeInHierarchy_) return;
    if (c.enabled_ && !c.enabledCalled_) {
        // Set before the hook runs, so if OnEnable deactivates its own object, OnDeactivated sees
        // the flag and calls the matching OnDisable.
        c.enabledCalled_ = true;
        c.UpdateTicking();
        c.OnEnable();
        if (!self || c.destroying_) return;
    }
    if (!c.started_) pendingStart_.emplace_back(&c);
}

void World::OnDeactivated(Component& c) {
    if (c.enabledCalled_) {
        // Cleared before the hook, so a nested deactivation doesn't call OnDisable a second time.
        c.enabledCalled_ = false;
        c.UpdateTicking();
        Guarded("OnDisable", &c, [&] { c.OnDisable(); });
    }
    StopSequences(c);
}

void World::RunStarts() {
    // Starting may add components that start in the same pass.
    for (size_t i = 0; i < pendingStart_.size(); ++i) {
        Component* c = pendingStart_[i].Get();
        if (!c || c->started_ || c->destroying_) continue;
        if (!c->isActiveAndEnabled()) continue;  // stays pending; re-queued on activation
        // Set before OnStart, so a component queued twice, by being deactivated and activated
        // again before it started, still starts once.
        c->started_ = true;
        c->UpdateTicking();
        Guarded("OnStart", c, [&] { c->OnStart(); });
    }
    pendingStart_.clear();
}

void World::CallHooks(Hook hook) {
    switch (hook) {
        case Hook::FixedUpdate: return RunPass(hook, "OnFixedUpdate", [](Component& c) { c.OnFixedUpdate(); });
        case Hook::Update: return RunPass(hook, "OnUpdate", [](Component& c) { c.OnUpdate(); });
        case Hook::LateUpdate: return RunPass(hook, "OnLateUpdate", [](Component& c) { c.OnLateUpdate(); });
        case Hook::PostRender: return RunPass(hook, "OnPostRender", [](Component& c) { c.OnPostRender(); });
    }
}

// Positions in the list stay fixed during the pass: a component destroyed meanwhile leaves a null
// slot, and the gaps are closed by Compact at the end of the frame. That lets the pass resume at i
// + 1 after an exception.
template <class Call>
void World::RunPass(Hook hook, const char* what, Call call) {
    const auto& list = hookLists_[int(hook)].components;
    size_t count = list.size();  // components added during the pass run next frame
    size_t i = 0;
    // One guard around the whole pass keeps the loop tight; a hook that throws is logged and
    // the pass goes on with the next component.
    while (i < count) {
        try {
            for (; i < count; ++i) {
                Component* c = list[i];
                // One flag kept in the component (started, enabled, in the active hierarchy, not
                // being destroyed) spares the pass a visit to every object.
                if (c && c->ticking_) call(*c);
            }
        } catch (const std::exception&) {
            ReportFailure(what, list[i], "a destroyed component", true);  // null when the hook destroyed it
            ++i;
        }
    }
}

// Closes the null slots left by Unlist, keeping the order of the components. It moves slots and
// indices, so it must not run while a pass is walking a list. Rebuilding the hook lists from
// components_ keeps their indices ascending.
void World::Compact() {
    if (!needsCompaction_) return;
    size_t out = 0;
    for (Component* c : components_) {
        if (!c) continue;
        c->worldIndex_ = out;
        components_[out++] = c;
    }
    components_.resize(out);
    for (int h = 0; h < kHookCount; ++h) {
        auto& list = hookLists_[h];
        list.components.clear();
        list.indices.clear();
        for (Component* c : components_)
            if (c->hooks_ & HookBit(Hook(h))) {
                list.components.push_back(c);
                list.indices.push_back(uint32_t(c->worldIndex_));
            }
    }
    needsCompaction_ = false;
}

void World::Unlist(Component& c) {
    // A component that is no longer in its slot was unlisted before, so a repeated call does
    // nothing.
    if (c.worldIndex_ >= components_.size() || components_[c.worldIndex_] != &c) return;
    components_[c.worldIndex_] = nullptr;
    for (int h = 0; h < 4; ++h) {
        if (!(c.hooks_ & (1u << h))) continue;
        auto& list = hookLists_[h];
        // With indices [2, 5, 9] and worldIndex_ 5 the search lands on position 1, and that slot
        // of the parallel pointer array is nulled. The index itself stays, so the list remains
        // sorted.
        auto it = std::lower_bound(list.indices.begin(), list.indices.end(), uint32_t(c.worldIndex_));
        if (it != list.indices.end() && *it == c.worldIndex_) list.components[size_t(it - list.indices.begin())] = nullptr;
    }
    needsCompaction_ = true;
}

// ---- destruction -------------------------------------------------------------------------

void World::MarkDestroying(GameObject& go) {
    go.destroying_ = true;
    for (auto& c : go.components_) {
        c->destroying_ = true;
        c->UpdateTicking();
    }
    for (auto* child : go.transform().children()) MarkDestroying(child->gameObject());
}

void World::Destroy(Object& object, double delay) {
    // Without a delay the object counts as destroyed from now on but is deleted at the end of the
    // frame. With one it lives on unmarked: a delay of 2 at time 10 makes it due at 12. An earlier
    // destruction is harmless, since the queued Ref then finds nothing.
    if (delay <= 0) {
        if (auto* go = dynamic_cast<GameObject*>(&object)) {
            if (go->destroying_) return;
            MarkDestroying(*go);
        } else if (auto* c = dynamic_cast<Component*>(&object)) {
            if (c->destroying_) return;
            c->destroying_ = true;
            c->UpdateTicking();
        }
    }
    destroys_.push_back({Ref<Object>(&object), time.time + std::max(0.0, delay)});
}

void World::DestroyNow(Object& object) {
    if (auto* go = dynamic_cast<GameObject*>(&object)) DestroyObjectNow(*go);
    else if (auto* c = dynamic_cast<Component*>(&object)) DestroyComponentNow(*c);
    else Log::Warning("Destroy: assets are released when their last holder lets go of them");
}

// Deletes `c` before returning. OnDestroy is called just for a component that had its OnCreate,
// and the lists are cleared of it first because that needs its id, flags and index.
void World::DestroyComponentNow(Component& c) {
    c.destroying_ = true;
    c.UpdateTicking();
    if (c.enabledCalled_) {
        c.enabledCalled_ = false;
        Guarded("OnDisable", &c, [&] { c.OnDisable(); });
    }
    if (c.created_) Guarded("OnDestroy", &c, [&] { c.OnDestroy(); });
    StopSequences(c);
    CancelCalls(c);
    Unlist(c);
    auto& list = c.gameObject_->components_;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &c; });
    if (it != list.end()) list.erase(it);  // deletes the component
}

void World::DestroyObjectNow(GameObject& go) {
    Ref<GameObject> self(&go);
    MarkDestroying(go);
    // Children first, so that a parent's OnDestroy still finds itself whole.
    while (!go.transform().children().empty()) DestroyObjectNow(go.transform().children().back()->gameObject());
    // Works on a copy, because the hooks may change the object's component list.
    std::vector<Component*> comps;
    for (auto& c : go.components_) comps.push_back(c.get());
    // All OnDisable calls come before the first OnDestroy, so no OnDestroy runs while a sibling in
    // this list is still enabled.
    for (Component* c : comps) {
        if (c->enabledCalled_) {
            c->enabledCalled_ = false;
            Guarded("OnDisable", c, [&] { c->OnDisable(); });
        }
    }
    for (Component* c : comps)
        if (c->created_) Guarded("OnDestroy", c, [&] { c->OnDestroy(); });
    if (!self) return;  // a hook destroyed it already
    for (Component* c : comps) {
        StopSequences(*c);
        CancelCalls(*c);
        Unlist(*c);
    }
    go.components_.clear();
    go.transform().SetParent(nullptr, false);
    // Deletes the object; `go` must not be used after this.
    TakeFromScene(go).reset();
}

void World::ProcessDestroys() {
    if (destroys_.empty()) return;
    std::vector<PendingDestroy> due;
    // The queue is split before anything is destroyed, because the hooks may call Destroy and
    // append to destroys_. What they add waits for the next frame's pass, even without a delay.
    std::vector<PendingDestroy> later;
    for (auto& d : destroys_) (d.due <= time.time ? due : later).push_back(d);
    destroys_ = std::move(later);
    for (auto& d : due)
        if (Object* o = d.object.Get()) DestroyNow(*o);
}

void World::DestroyAll() {
    tearingDown_ = true;
    // Objects go first, since their hooks may still use sequences and calls. Stopping a sequence
    // just marks it, so the coroutine frames are freed separately below.
    for (Scene* s : {active_.get(), persistent_.get()}) DestroyEveryObject(*s);
    for (auto& e : sequences_)
        for (auto h : e->stack) h.destroy();
    sequences_.clear();
    calls_.clear();
    components_.clear();
    for (auto& list : hookLists_) {
        list.components.clear();
        list.indices.clear();
    }
}

// ---- sequences ---------------------------------------------------------------------------

uint64_t World::StartSequence(Component& owner, Sequence sequence) {
    if (!sequence.valid()) return 0;
    owner.hadSequence_ = true;
    uint64_t id = nextId_++;
    // Release passes ownership of the coroutine frame to the entry, which from then on must
    // destroy it. The current frame number keeps a frame wait from ending within the frame it
    // began in.
    auto entry = std::make_unique<SequenceEntry>(SequenceEntry{id, Ref<Component>(&owner), {sequence.Release()}, time.frameCount, false});
    // Stays valid if the sequence starts others while it runs: sequences_ may reallocate, but the
    // entries are held by pointer.
    SequenceEntry* raw = entry.get();
    sequences_.push_back(std::move(entry));
    // Run up to the first wait now.
    if (!Drive(*raw)) raw->dead = true;
    return id;
}

// Only marks the entry. A sequence may stop itself while it is running, and destroying a running
// coroutine is undefined behaviour, so ResumeSequences frees it later.
void World::StopSequence(uint64_t id) {
    for (auto& e : sequences_)
        if (e->id == id) e->dead = true;
}

void World::StopSequences(const Component& owner) {
    // Most components never start one; deactivating many at once must not scan the list for each.
    if (!owner.hadSequence_) return;
    for (auto& e : sequences_)
        if (e->owner.id() == owner.id()) e->dead = true;
}

// Runs a sequence until it waits (true) or has ended, failed or been stopped (false; the caller
// then marks it dead). The stack holds nested sequences with the innermost last. If an outer one
// awaits an inner one that waits 0.1 s, the stack is [outer, inner] and just the inner wait is
// tested from then on.
bool World::Drive(SequenceEntry& entry) {
    while (!entry.stack.empty()) {
        Sequence::Handle h = entry.stack.back();
        h.resume();
        // The resumed code may have stopped its own sequence, directly or by destroying its owner;
        // nothing further is run then.
        if (entry.dead) return false;
        auto& p = h.promise();
        if (h.done()) {
            if (p.error) {
                try {
                    std::rethrow_exception(p.error);
                } catch (const std::exception&) {
                    ReportFailure("sequence", entry.owner.Get(), "?", false);
                }
                // The error ends the whole sequence, as an uncaught error ends a thread.
                return false;
            }
            entry.stack.pop_back();
            if (!entry.stack.empty()) {
                // The parent owns its child's frame.
                entry.stack.back().promise().child = {};
                // Clears the Child wait that has just ended, or the parent's old state would be
                // mistaken for a new nested sequence.
                entry.stack.back().promise().wait = Sequence::WaitKind::None;
            }
            h.destroy();
            continue;  // the parent goes on in the same step
        }
        if (p.wait == Sequence::WaitKind::Child) {
            // The child is suspended at its very beginning, so the next round of the loop starts
            // it without waiting for a frame.
            entry.stack.push_back(p.child);
            continue;
        }
        entry.yieldFrame = time.frameCount;
        return true;
    }
    return false;
}

void World::ResumeSequences(Sequence::WaitKind phase) {
    // Sequences started during this pass have already run to their first wait and aren't looked at
    // until the next one.
    size_t count = sequences_.size();
    for (size_t i = 0; i < count; ++i) {
        SequenceEntry* e = sequences_[i].get();
        if (e->dead) continue;
        Component* owner = e->owner.Get();
        // An inactive owner ends the sequence for good; it isn't paused until the object becomes
        // active again.
        if (!owner || owner->destroying_ || !owner->gameObject_->activeInHierarchy_) {
            e->dead = true;
            continue;
        }
        auto& p = e->stack.back().promise();
        bool ready = false;
        // Timed, frame and condition waits need a later frame than the one they began in: a wait
        // begun in frame 7 is first tested in frame 8, even if it began before this pass.
        bool frame = phase == Sequence::WaitKind::Frame && time.frameCount > e->yieldFrame;
        switch (p.wait) {
            // Ten steps of 0.1 add up to 0.9999999999999999, so without the tolerance a wait until
            // 1.0 would last one frame longer.
            case Sequence::WaitKind::Seconds: ready = frame && time.time >= p.until - 1e-9; break;  // sums of frame times drift
            case Sequence::WaitKind::RealSeconds: ready = frame && time.realtime >= p.until - 1e-9; break;
            case Sequence::WaitKind::Frame: ready = frame; break;
            case Sequence::WaitKind::Until:
                if (frame) {
                    try {
                        ready = p.predicate();
                    } catch (const std::exception& ex) {
                        Log::Error(std::string("sequence wait condition failed: ") + ex.what());
                        e->dead = true;
                    }
                }
                break;
            // This wait and the next have no frame check: a wait begun during Update ends in the
            // same frame, and FixedStep can resume several times in a frame with several physics
            // steps.
            case Sequence::WaitKind::EndOfFrame: ready = phase == Sequence::WaitKind::EndOfFrame; break;
            case Sequence::WaitKind::FixedStep: ready = phase == Sequence::WaitKind::FixedStep; break;
            default: ready = true; break;
        }
        if (ready && !e->dead && !Drive(*e)) e->dead = true;
    }
    // Reap finished and stopped sequences.
    for (auto& e : sequences_)
        if (e->dead) {
            for (auto h : e->stack) h.destroy();
            e->stack.clear();
        }
    std::erase_if(sequences_, [](auto& e) { return e->dead; });
}

// ---- scheduled calls ---------------------------------------------------------------------

uint64_t World::AddCall(Component& owner, double delay, double interval, std::function<void()> fn, bool evenInactive) {
    uint64_t id = nextId_++;
    calls_.push_back({id, Ref<Component>(&owner), time.time + std::max(0.0, delay), interval, std::move(fn), false, evenInactive});
    return id;
}

void World::CancelCall(uint64_t id) {
    for (auto& c : calls_)
        if (c.id == id) c.dead = true;
}

void World::CancelCalls(const Component& owner) {
    for (auto& c : calls_)
        if (c.owner.id() == owner.id()) c.dead = true;
}

bool World::IsCallPending(uint64_t id) const {
    return std::any_of(calls_.begin(), calls_.end(), [id](auto& c) { return c.id == id && !c.dead; });
}

// Runs a call at most once per frame, even when it is several intervals behind. Due at 1.0 with
// interval 0.5, it runs in a frame at time 1.7 and becomes due at 1.5, so it runs again in the
// next frame and is then due at 2.0.
void World::RunCalls() {
    size_t count = calls_.size();
    for (size_t i = 0; i < count; ++i) {
        if (calls_[i].dead || calls_[i].due > time.time + 1e-9) continue;
        Component* owner = calls_[i].owner.Get();
        if (!owner || owner->destroying_) {
            calls_[i].dead = true;
            continue;
        }
        // A skipped call keeps its due time, so it runs in the first pass after its owner is
        // active again.
        if (!owner->gameObject_->activeInHierarchy_ && !calls_[i].evenInactive) continue;
        auto fn = calls_[i].fn;  // the call may add calls and move the list
        // Updated before the call, so a callback that cancels itself isn't overruled afterwards,
        // and a one-time call no longer counts as pending while it runs.
        if (calls_[i].interval > 0) calls_[i].due += calls_[i].interval;
        else calls_[i].dead = true;
        Guarded("scheduled call", owner, fn);
    }
    std::erase_if(calls_, [](auto& c) { return c.dead; });
}

// ---- frame -------------------------------------------------------------------------------

uint64_t World::AddFrameHook(FramePhase phase, std::function<void()> fn) {
    uint64_t id = nextId_++;
    hooks_.push_back({id, phase, std::move(fn)});
    return id;
}

void World::RemoveFrameHook(uint64_t id) {
    for (auto& h : hooks_)
        if (h.id == id) h.dead = true;
}

void World::RunFrameHooks(FramePhase phase) {
    size_t count = hooks_.size();
    for (size_t i = 0; i < count; ++i) {
        if (hooks_[i].dead || hooks_[i].phase != phase) continue;
        // Copied because the hook may add others, which can reallocate hooks_ and move the
        // function while it runs.
        auto fn = hooks_[i].fn;
        Guarded("frame hook", nullptr, fn);
    }
    std::erase_if(hooks_, [](auto& h) { return h.dead; });
}

// Advances the world by one frame. The order below is what components can rely on: physics before
// OnUpdate, timed calls and sequences between OnUpdate and OnLateUpdate, and deletion and scene
// changes after the last hooks.
void World::Step() {
    // Time
    double fixed = engine_.options().fixedDelta;
    double realDelta;
    if (fixed > 0) {
        realDelta = fixed;
    } else {
        auto now = std::chrono::steady_clock::now();
        realDelta = std::chrono::duration<double>(now - lastFrame_).count();
        lastFrame_ = now;
    }
    // The first frame has no predecessor to measure from, so it takes the fixed step or zero;
    // start-up time doesn't count as a frame.
    if (time.frameCount == 0) realDelta = fixed > 0 ? fixed : 0;
    time.realtime += realDelta;
    // The limit shields game time from a long stall: with a maximum of 0.1, a stall of 3 s adds 3
    // to realtime but 0.1 to unscaledTime.
    time.unscaledDeltaTime = std::min(realDelta, time.maximumDeltaTime);
    time.unscaledTime += time.unscaledDeltaTime;
    time.deltaTime = time.unscaledDeltaTime * time.timeScale;
    time.time += time.deltaTime;
    time.frameCount++;
    Log::SetThreadFrame(int64_t(time.frameCount));

    RunFrameHooks(FramePhase::BeforeUpdate);
    RunStarts();

    time.fixedAccumulator += time.deltaTime;
    // With a step of 0.02 and a frame of 0.05 this runs twice and carries 0.01 over to the next
    // frame. At most 8 steps run per frame, so slow physics can't make each frame demand more
    // steps than the last.
    for (int steps = 0; time.fixedAccumulator >= time.fixedDeltaTime && steps < 8; ++steps) {
        time.fixedAccumulator -= time.fixedDeltaTime;
        CallHooks(Hook::FixedUpdate);
        RunFrameHooks(FramePhase::FixedUpdate);
        ResumeSequences(Sequence::WaitKind::FixedStep);
    }
    if (time.fixedAccumulator > time.fixedDeltaTime) time.fixedAccumulator = 0;  // too far behind

    // A second round, so components activated during the physics steps have their OnStart before
    // OnUpdate.
    RunStarts();
    CallHooks(Hook::Update);
    RunCalls();
    ResumeSequences(Sequence::WaitKind::Frame);
    RunFrameHooks(FramePhase::Update);
    CallHooks(Hook::LateUpdate);
    RunFrameHooks(FramePhase::LateUpdate);
    CallHooks(Hook::PostRender);
    ResumeSequences(Sequence::WaitKind::EndOfFrame);
    RunFrameHooks(FramePhase::EndOfFrame);
    // From here on no pass walks the component lists. Due objects go first, then scenes are
    // replaced, and Compact comes last to close the gaps both have left.
    ProcessDestroys();
    ProcessSceneLoads();
    Compact();
}

// Reaches disabled and inactive components too, as long as they had their OnCreate. Slots may be
// null here, since a destroyed component leaves one until the next Compact.
void World::BroadcastPause(bool paused) {
    size_t count = components_.size();
    for (size_t i = 0; i < count; ++i)
        if (Component* c = components_[i]; c && !c->destroying_ && c->created_)
            Guarded("OnAppPause", c, [&] { c->OnAppPause(paused); });
}

void World::BroadcastQuit() {
    size_t count = components_.size();
    for (size_t i = 0; i < count; ++i)
        if (Component* c = components_[i]; c && !c->destroying_ && c->created_)
            Guarded("OnAppQuit", c, [&] { c->OnAppQuit(); });
}

}  // namespace orvel
