#pragma once
// Components that exist once per app: the first one becomes `inst` and keeps its object across
// scene loads; a later one (a bridge placed again by a later scene) removes its own object.
#include "orvel/Component.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Object.h"

template <class T>
class SingleInstance : public orvel::Component {
public:
    // The live instance, or null.
    static T* inst() { return Slot().ref.Get(); }

    void OnCreate() override {
        auto& slot = Slot();
        if (slot.ref) {
            orvel::DestroyImmediate(&gameObject());
            return;
        }
        slot.ref = static_cast<T*>(this);
        orvel::DontDestroyOnLoad(&gameObject());
        OnBecameInstance();
    }
    void OnDestroy() override {
        if (Slot().ref.Get() == this) Slot().ref.Reset();
    }

protected:
    // Once, on the instance that became `inst`.
    virtual void OnBecameInstance() {}

private:
    struct Holder {
        orvel::Ref<T> ref;
    };
    static Holder& Slot() { return orvel::Engine::Current().Statics<Holder>(); }
};
