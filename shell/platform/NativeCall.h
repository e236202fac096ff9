#pragma once
// The rule every native-call wrapper follows: off Android no Java call is made and the default
// is returned; a failing call is reported with its context text ("AppUtils.GetMac"), unless the
// build is the maker's house platform "moravy", and the default is returned.
#include <exception>
#include <string_view>
#include <utility>

#include "orvel/native/JavaBridge.h"

namespace native_call {

bool OnAndroid();
// The current Android activity; null off Android or when there is none.
orvel::native::JavaObjectPtr CurrentActivity();

// Reports a failed call to the crash reporter under `context`, unless the build is "moravy".
void ReportFailure(const std::exception& e, std::string_view context);

// Runs `call`; when it throws, reports the failure and returns `fallback`.
template <class R, class F>
R Guarded(std::string_view context, R fallback, F&& call) {
    try {
        return std::forward<F>(call)();
    } catch (const std::exception& e) {
        ReportFailure(e, context);
        return fallback;
    }
}

template <class F>
void Guarded(std::string_view context, F&& call) {
    try {
        std::forward<F>(call)();
    } catch (const std::exception& e) {
        ReportFailure(e, context);
    }
}

// The call of CallHelper below, without its guard: a failing call throws. Android only.
template <class R>
R CallHelperOrThrow(const char* javaClass, const char* method, R fallback, orvel::native::JavaArgs args) {
    auto& java = orvel::native::JavaBridge::Current();
    auto helper = java.New(javaClass);
    auto activity = java.CurrentActivity();
    if (!activity) return fallback;
    args.insert(args.begin(), activity);
    return orvel::native::JavaCast<R>(helper->CallStatic(method, std::move(args)));
}

// A static helper of the maker's `gamelib` classes, invoked through an instance made with its
// public no-argument constructor, with the current activity first. The default off Android,
// without an activity, and when the call throws.
template <class R>
R CallHelper(const char* javaClass, const char* method, std::string_view context, R fallback,
             orvel::native::JavaArgs args = {}) {
    if (!OnAndroid()) return fallback;
    return Guarded(context, fallback, [&]() -> R { return CallHelperOrThrow<R>(javaClass, method, fallback, std::move(args)); });
}

// The same for a helper without a result.
void CallHelper(const char* javaClass, const char* method, std::string_view context, orvel::native::JavaArgs args = {});

}  // namespace native_call
