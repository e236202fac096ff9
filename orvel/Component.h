#pragma once
// Components are the behaviour of scene objects. The engine calls their hooks in this order:
//   OnCreate   once, when added to an active object (else at its first activation)
//   OnEnable   when it becomes enabled and active; OnDisable on the way back
//   OnStart    once, when it first becomes active, before its first frame
//   OnFixedUpdate per physics step; OnUpdate per frame; OnLateUpdate after every OnUpdate;
//   OnPostRender after the frame is drawn
//   OnTriggerEnter/Stay/Exit after each physics step (orvel/physics)
//   OnDestroy  once, when destroyed (deferred to the end of the frame, or immediately)
//   OnAppPause / OnAppQuit for the application's pause, resume and quit
#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <string_view>
#include <type_traits>

#include "orvel/Object.h"
#include "orvel/Sequence.h"

namespace orvel {

class GameObject;
class Transform;
class Collider;
struct ComponentType;

class Component : public Object {
public:
    Component();
    ~Component() override;
    // Components come from slabs of one size each, so that components added one after another
    // lie side by side and a frame pass walks memory in order.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);
    static void* operator new(std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
    static void operator delete(void* p, std::size_t size, std::align_val_t align) { ::operator delete(p, size, align); }

    GameObject& gameObject() const { return *gameObject_; }
    Transform& transform() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const;
    bool IsDestroying() const { return destroying_; }

    // The registered type (null for types never registered), and its name.
    const ComponentType* type() const;
    std::string_view typeName() const;

    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnStart() {}
    virtual void OnFixedUpdate() {}
    virtual void OnUpdate() {}
    virtual void OnLateUpdate() {}
    virtual void OnPostRender() {}
    virtual void OnDestroy() {}
    virtual void OnAppPause(bool paused) {}
    virtual void OnAppQuit() {}
    // Trigger volumes, after each physics step: a collider began, went on or stopped touching
    // a trigger (one of the two is a trigger). Both objects' components hear it.
    virtual void OnTriggerEnter(Collider& other) {}
    virtual void OnTriggerStay(Collider& other) {}
    virtual void OnTriggerExit(Collider& other) {}

    // A message sent by name to the object (GameObject::SendMessage). Return true when this
    // component answers the message.
    virtual bool ReceiveMessage(std::string_view message, const std::any& arg) { return false; }

    // Sequences of steps across frames; runs at once up to its first wait. Returns an id.
    uint64_t StartSequence(Sequence sequence);
    void StopSequence(uint64_t id);
    void StopAllSequences();

    // Scheduled calls in game time; interval > 0 repeats. Cancelled with the component.
    uint64_t CallAfter(double seconds, std::function<void()> fn);
    // A call that also runs while the object is inactive (one that shows its own object).
    uint64_t CallAfterEvenInactive(double seconds, std::function<void()> fn);
    uint64_t CallRepeating(double delay, double interval, std::function<void()> fn);
    void CancelCall(uint64_t id);
    void CancelAllCalls();
    bool IsCallPending(uint64_t id) const;

    // The per-frame hooks a type overrides (bits of FrameHooks): a frame pass visits only the
    // components that override its hook. A hook the compiler cannot see (a non-public override)
    // counts as overridden.
    enum FrameHooks : uint8_t { kFixedUpdate = 1, kUpdate = 2, kLateUpdate = 4, kPostRender = 8, kAllHooks = kFixedUpdate | kUpdate | kLateUpdate | kPostRender };
    template <class T>
    static constexpr uint8_t HooksOf() {
        constexpr auto base = [](auto hook) { return std::is_same_v<decltype(hook), void (Component::*)()>; };
        uint8_t hooks = kAllHooks;
        if constexpr (requires { &T::OnFixedUpdate; }) if (base(&T::OnFixedUpdate)) hooks &= ~kFixedUpdate;
        if constexpr (requires { &T::OnUpdate; }) if (base(&T::OnUpdate)) hooks &= ~kUpdate;
        if constexpr (requires { &T::OnLateUpdate; }) if (base(&T::OnLateUpdate)) hooks &= ~kLateUpdate;
        if constexpr (requires { &T::OnPostRender; }) if (base(&T::OnPostRender)) hooks &= ~kPostRender;
        return hooks;
    }

private:
    friend class GameObject;
    friend class World;
    GameObject* gameObject_ = nullptr;
    const ComponentType* type_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnable ran and OnDisable has not
    bool destroying_ = false;
    bool ticking_ = false;  // started, enabled and active, not destroying: frame passes call it
    bool hadSequence_ = false;  // it started a sequence once (stopping them needs a look)
    uint8_t hooks_ = kAllHooks;
    void UpdateTicking() { ticking_ = started_ && enabledCalled_ && !destroying_; }
    size_t worldIndex_ = 0;
};

}  // namespace orvel
