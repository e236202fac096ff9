#pragma once
// The rule every native-call wrapper follows: off Android no call is made and the default is
// returned; a failing call is reported with its context text (unless the build is the maker's
// house platform "moravy") and the default is returned.
#include <functional>
#include <string>

namespace native_call {

bool OnAndroid();

// Runs `call`; on an exception reports it under `context` and returns false.
bool Guarded(const std::string& context, const std::function<void()>& call);

template <class R>
R Call(const std::string& context, R fallback, const std::function<R()>& call) {
    if (!OnAndroid()) return fallback;
    R result = fallback;
    Guarded(context, [&] { result = call(); });
    return result;
}

inline void Call(const std::string& context, const std::function<void()>& call) {
    if (OnAndroid()) Guarded(context, call);
}

}  // namespace native_call
