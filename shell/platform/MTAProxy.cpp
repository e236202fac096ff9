/*
 * Sends analytics calls to a static Java class once Inst has found it. The result of that search
 * is kept in the current engine's ProxyState, and HasInstance is the gate that the three public
 * calls pass before they touch Java.
 */
#include "shell/platform/MTAProxy.h"

#include "orvel/Application.h"
#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/native/JavaBridge.h"

namespace {

constexpr const char* kClass = "com.tidewell.MTAProxy";

struct ProxyState {
    bool created = false;
    bool classOpen = false;
    orvel::native::JavaObjectPtr activity;  // kept, never passed to the SDK
};

// The proxy is created on first use on a mobile platform; elsewhere it stays empty.
ProxyState* Inst() {
    auto& s = orvel::Engine::Current().Statics<ProxyState>();
    if (!s.created && orvel::Application::isMobilePlatform()) {
        // Set before the Java lookups, so they are tried once and a missing class is not searched
        // for again.
        s.created = true;
        if (orvel::Application::platform() == orvel::RuntimePlatform::Android) {
            auto& java = orvel::native::JavaBridge::Current();
            s.activity = java.CurrentActivity();
            s.classOpen = java.HasClass(kClass);
        }
    }
    // On a mobile platform other than Android the state exists but classOpen stays false, so
    // HasInstance still answers no.
    return s.created ? &s : nullptr;
}

}  // namespace

bool MTAProxy::HasInstance() {
    ProxyState* s = Inst();
    return s && s->classOpen;
}

void MTAProxy::SubmitMTAEvent(int mtaEventType, const std::string& jsonData) {
    // Logged ahead of the gate, so the event shows up even where nothing is sent.
    orvel::Log::Info("MTA event " + std::to_string(mtaEventType) + " " + jsonData);
    if (!HasInstance()) return;
    orvel::native::JavaBridge::Current().CallStatic(kClass, "SubmitMTAEvent", {int32_t(mtaEventType), jsonData});
}

void MTAProxy::SetUserExtraData(const std::string& jsonData) {
    if (!HasInstance()) return;
    orvel::native::JavaBridge::Current().CallStatic(kClass, "SetUserExtraData", {jsonData});
}

std::string MTAProxy::GetUmid() {
    if (!HasInstance()) return "";
    return orvel::native::JavaBridge::Current().CallStatic<std::string>(kClass, "getUmid");
}
