#include "shell/platform/SdkProxyScript.h"

#include "orvel/ComponentTypes.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "shell/platform/NativeCall.h"

namespace {
struct Singleton {
    orvel::Ref<SdkProxyScript> inst;
};
Singleton& State() { return orvel::Engine::Current().Statics<Singleton>(); }
}  // namespace

SdkProxyScript* SdkProxyScript::inst() { return State().inst.Get(); }

void SdkProxyScript::RegisterType() {
    orvel::ComponentTypes::Register<SdkProxyScript>("SdkProxyScript")
        .Field("latitude", &SdkProxyScript::latitude)
        .Field("longitude", &SdkProxyScript::longitude);
}

void SdkProxyScript::OnCreate() {
    // The first bridge stays for the whole run; a later one removes its own object.
    if (State().inst) {
        orvel::DestroyImmediate(&gameObject());
        return;
    }
    State().inst = this;
    orvel::DontDestroyOnLoad(&gameObject());
    if (native_call::OnAndroid()) activity = orvel::native::JavaBridge::Current().CurrentActivity();
}

void SdkProxyScript::OnDestroy() {
    if (State().inst.Get() == this) State().inst.Reset();
}

void SdkProxyScript::Step(int step) {
    orvel::Log::Info("SDK step " + std::to_string(step));
    native_call::Call("SdkProxyScript.Step", [&] {
        if (activity) activity->Call("step", {int32_t(step)});
    });
}

void SdkProxyScript::Step(int step, int substep) {
    orvel::Log::Info("SDK step " + std::to_string(step) + "." + std::to_string(substep));
    native_call::Call("SdkProxyScript.Step", [&] {
        if (activity) activity->Call("step", {int32_t(step), int32_t(substep)});
    });
}
