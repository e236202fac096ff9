#pragma once
// What the channel SDK bridges share: one live instance per class, the Android activity taken
// when the bridge first becomes active, and the SDK's answers ("OnSdkMessage", one string sent
// by the native side to the bridge's object) handed to the scripts unchanged.
#include <any>
#include <string>
#include <string_view>

#include "orvel/native/JavaBridge.h"
#include "shell/platform/NativeCall.h"
#include "shell/platform/PlatformHooks.h"
#include "shell/platform/SingleInstance.h"

namespace sdk_bridge {
inline constexpr const char* kOnSdkMessage = "OnSdkMessage";
inline constexpr const char* kGameOnSdkMsg = "Game.OnSdkMsg";
}  // namespace sdk_bridge

template <class T, bool kTakesActivity = true>
class SdkBridge : public SingleInstance<T> {
public:
    // The current Android activity; empty off Android.
    orvel::native::JavaObjectPtr activity;

    void OnStart() override {
        if (kTakesActivity) activity = native_call::CurrentActivity();
    }

    // The SDK's answer, passed to "Game.OnSdkMsg" unparsed.
    void OnSdkMessage(const std::string& message) { PlatformHooks::CallScript(sdk_bridge::kGameOnSdkMsg, {message}); }

    bool ReceiveMessage(std::string_view message, const std::any& arg) override {
        if (message != sdk_bridge::kOnSdkMessage) return false;
        if (auto* text = std::any_cast<std::string>(&arg)) OnSdkMessage(*text);
        else OnSdkMessage("");
        return true;
    }

protected:
    // An instance method of the activity: nothing without an activity; a failure is reported
    // under `context` and swallowed.
    void CallActivity(std::string_view context, const char* method, orvel::native::JavaArgs args = {}) {
        if (!activity) return;
        native_call::Guarded(context, [&] { activity->Call(method, std::move(args)); });
    }
    template <class R>
    R CallActivity(std::string_view context, R fallback, const char* method, orvel::native::JavaArgs args = {}) {
        if (!activity) return fallback;
        return native_call::Guarded(context, fallback,
                                    [&] { return activity->Call<R>(method, std::move(args)); });
    }
};
