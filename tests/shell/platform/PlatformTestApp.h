#pragma once
// A fresh app per test on a chosen platform, with the simulated device on Android and the
// script calls of the platform classes recorded instead of run.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lua/Value.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/native/JavaBridge.h"
#include "orvel/native/SimulatedDevice.h"
#include "shell/config/AppConst.h"
#include "shell/platform/BugReportAgent.h"
#include "shell/platform/PlatformHooks.h"

namespace platformtest {

using namespace orvel::native;

// One script call: the function and its arguments as text.
struct ScriptCall {
    std::string function;
    std::vector<std::string> args;
    bool operator==(const ScriptCall&) const = default;
};

inline std::string ArgText(const lua::Arg& a) {
    switch (a.kind) {
        case lua::Arg::Kind::String: return std::string(a.s.data, a.s.size);
        case lua::Arg::Kind::Number: return std::to_string(int64_t(a.n));
        case lua::Arg::Kind::Int64: return std::to_string(a.i);
        case lua::Arg::Kind::Bool: return a.b ? "true" : "false";
        default: return "?";
    }
}

class App {
public:
    explicit App(orvel::RuntimePlatform platform, SimulatedDeviceOptions device = {}) {
        orvel::Log::SetConsoleEnabled(false);
        orvel::EngineOptions options;
        options.fixedDelta = 1.0 / 30;
        options.app.platform = platform;
        options.app.systemMemoryMB = 3000;
        engine = std::make_unique<orvel::Engine>(options);
        if (platform == orvel::RuntimePlatform::Android) InstallSimulatedDevice(*engine, std::move(device));
        AppConst::Current().plantform = "android";
        // As the start-up configures it; no data folder: reports stay in memory.
        BugReportAgent::ConfigAutoReportLogLevel(LogSeverity::LogError);
        BugReportAgent::InitWithAppId("0a1b2c3d4e");
        PlatformHooks::Get().callScript = [this](std::string_view function, std::span<const lua::Arg> args) {
            ScriptCall call{std::string(function), {}};
            for (const auto& a : args) call.args.push_back(ArgText(a));
            scriptCalls.push_back(std::move(call));
        };
    }

    // The app quits first: its quit callbacks still record.
    ~App() { engine.reset(); }

    JavaBridge& java() { return JavaBridge::Current(); }
    SimulatedDeviceState& device() { return SimulatedDevice::Current()->state(); }

    // The calls that reached the Java side, as "Class.method" (the activity's class as "activity").
    std::vector<std::string> JavaCalls() {
        std::vector<std::string> out;
        std::string activity = java().CurrentActivity() ? java().CurrentActivity()->className() : "";
        for (const auto& c : java().calls())
            out.push_back((c.className == activity ? std::string("activity") : c.className) + "." + c.method);
        return out;
    }
    // Makes one Java method throw: a static method of `javaClass`, or an activity method.
    void Throw(const std::string& javaClass, const std::string& method) {
        auto fail = [method]() -> JavaValue { throw JavaException("java.lang.IllegalStateException", method + " failed"); };
        if (javaClass == "activity")
            java().SetMethod(java().CurrentActivity()->className(), method, [fail](JavaObject&, const JavaArgs&) { return fail(); });
        else
            java().SetStaticMethod(javaClass, method, [fail](const JavaArgs&) { return fail(); });
    }
    size_t reportCount() const { return BugReportAgent::Reports().size(); }

    std::unique_ptr<orvel::Engine> engine;
    std::vector<ScriptCall> scriptCalls;
};

}  // namespace platformtest
