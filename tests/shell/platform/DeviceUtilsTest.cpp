/*
 * Runs the notch, memory, device-query and location wrappers against a fresh App for each scenario
 * and compares what they return, what they send to the scripts and how many reports they raise.
 * Device answers go in through SimulatedDeviceOptions, which must be filled before App is built
 * because its constructor hands them to the simulated device. Java methods are replaced
 * afterwards, on the running bridge. Notchfit works from engine frames, so its script calls are
 * read only after some frames have run, while the static wrappers answer within the call.
 */
#include "PlatformTestApp.h"
#include "orvel/Application.h"
#include "shell/platform/AppUtils.h"
#include "shell/platform/GPS.h"
#include "shell/platform/GameLib.h"
#include "shell/platform/Notchfit.h"

namespace {

using namespace platformtest;
using orvel::DeviceOrientation;
using orvel::RuntimePlatform;

// Keeps the recorded order, so a test can compare the result with an expected sequence while calls
// to other script functions are ignored.
std::vector<ScriptCall> CallsOf(const App& app, const std::string& function) {
    std::vector<ScriptCall> out;
    for (const auto& c : app.scriptCalls)
        if (c.function == function) out.push_back(c);
    return out;
}

// One device answer and the script calls it should cause. An empty expected list means that no
// call is made at all, which differs from a call that says there is no notch.
struct NotchCase {
    const char* plantform;
    const char* appInfo;  // null: the SDK answers null
    std::vector<std::string> expected;
};

TEST(Notchfit, NotchDataReachesTheScriptsWithTheAggregateChannelRule) {
    // The device reports "true|80|0" in each case, so a difference comes from plantform and
    // channel alone. Under "juhe", channel 411 turns the answer into "false|0|0" whether the JSON
    // holds it as text or as a number. Channel 7, unreadable JSON and a throwing call leave it as
    // it was.
    const std::vector<NotchCase> cases = {
        {"android", R"({"CurrChannel":"411"})", {"true|80|0"}},
        {"juhe", R"({"CurrChannel":"411"})", {"false|0|0"}},
        {"juhe", R"({"CurrChannel":411})", {"false|0|0"}},
        {"juhe", R"({"CurrChannel":"7"})", {"true|80|0"}},
        {"juhe", R"(no json)", {"true|80|0"}},
        {"juhe", nullptr, {}},
        {"juhe", "throws", {"true|80|0"}},  // logged, not reported; the general path
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.plantform) + " " + (c.appInfo ? c.appInfo : "null"));
        SimulatedDeviceOptions device;
        device.notchData = "true|80|0";
        // The option is a string and cannot hold null, so a null case starts as empty text and is
        // replaced on the bridge below.
        device.appInfo = c.appInfo ? c.appInfo : "";
        App app(RuntimePlatform::Android, device);
        AppConst::Current().plantform = c.plantform;
        // An empty JavaValue plays the Java null. It has to be in place before the frames run,
        // since they trigger the query.
        if (!c.appInfo)
            app.java().SetMethod(app.java().CurrentActivity()->className(), "GetAppInfo",
                                 [](JavaObject&, const JavaArgs&) { return JavaValue{}; });
        if (c.appInfo && std::string(c.appInfo) == "throws") app.Throw("activity", "GetAppInfo");
        Notchfit* notch = Notchfit::inst();
        ASSERT_NE(notch, nullptr);
        EXPECT_EQ(notch->gameObject().name(), "Notchfit");
        EXPECT_EQ(notch->transform().position().x, -9999);
        app.engine->RunFrames(3);  // obtainNotch when it first became active; the answer a frame later
        std::vector<std::string> got;
        for (const auto& call : CallsOf(app, "Game.OnScreenAdapation")) got.push_back(call.args.at(0));
        EXPECT_EQ(got, c.expected);
        // The component keeps the same text that it sent, and keeps it empty when nothing was
        // sent.
        EXPECT_EQ(notch->notchDataStr, c.expected.empty() ? "" : c.expected[0]);
        EXPECT_EQ(Notchfit::inst(), notch);
        EXPECT_EQ(app.reportCount(), 0u);
    }
}

TEST(Notchfit, OnlyTurnsBetweenTheLandscapeSidesAreReported) {
    using D = DeviceOrientation;
    // In the third case the start is LandscapeLeft: the turn right sends "4", Portrait sends
    // nothing, and the turn left sends "3" because the last landscape side was the right one.
    const std::vector<std::pair<std::vector<D>, std::vector<std::string>>> cases = {
        {{D::Portrait, D::LandscapeLeft}, {}},  // back where it started
        {{D::LandscapeRight}, {"4"}},
        {{D::LandscapeRight, D::Portrait, D::LandscapeLeft}, {"4", "3"}},
        {{D::FaceUp, D::PortraitUpsideDown}, {}},
    };
    for (const auto& [turns, expected] : cases) {
        App app(RuntimePlatform::LinuxPlayer);
        // Set before the component's first frame, so LandscapeLeft is the side that later turns
        // are compared with.
        orvel::Device::SetOrientation(D::LandscapeLeft);
        Notchfit::inst();
        app.engine->Step();
        for (D turn : turns) {
            orvel::Device::SetOrientation(turn);
            // One frame per turn lets the component see each orientation before the next replaces
            // it.
            app.engine->Step();
        }
        std::vector<std::string> got;
        for (const auto& call : CallsOf(app, "Game.OnDeviceOrientation")) got.push_back(call.args.at(0));
        EXPECT_EQ(got, expected) << "after " << turns.size() << " turns";
    }
}

TEST(Notchfit, JavaFailuresOfTheNotchHelperAndTheClipboardReachTheCaller) {
    App app(RuntimePlatform::Android);
    Notchfit* notch = Notchfit::inst();
    // These two wrappers let the JavaException through to the caller and raise no report, unlike
    // the AppUtils calls tested below.
    app.Throw(java::NotchfitUtils, "applyNotch");
    app.Throw(java::Clipboard, "copyTextToClipboard");
    EXPECT_THROW(notch->applyNotch(true), JavaException);
    EXPECT_THROW(GameLib::CopyTextToClipboard("hi"), JavaException);
    EXPECT_EQ(app.reportCount(), 0u);
}

TEST(GameLib, SystemMemoryComesFromTheFirstMeminfoLine) {
    // 3915724 kB divided by 1000 gives 3915. 99999999999 is above 2147483647, so it falls back to
    // 3000 just as a missing first line does.
    const std::vector<std::pair<const char*, int>> cases = {
        {"MemTotal:        3915724 kB\nMemFree: 1 kB\n", 3915},
        {"MemTotal:     999 kB\n", 0},               // kilobytes over 1000, truncated
        {"MemFree: 1000 kB\nMemTotal: 5000000 kB\n", 3000},  // only the first line counts
        {"MemTotal: 99999999999 kB\n", 3000},         // not a 32-bit number
        {"", 3000},
    };
    for (const auto& [meminfo, mb] : cases) {
        SimulatedDeviceOptions device;
        device.files["/proc/meminfo"] = meminfo;
        App app(RuntimePlatform::Android, device);
        EXPECT_EQ(GameLib::GetSystemMemorySize(), mb) << meminfo;
        for (const auto& call : app.java().calls()) {
            if (call.method == "<init>" && call.className == java::BufferedReader) {
                EXPECT_EQ(call.args.at(1), JavaValue(2048));
            }
        }
        // The reader has to be closed on the fallback paths too, so close is the last Java call
        // even for empty or unparsable text.
        EXPECT_EQ(app.JavaCalls().back(), "java.io.BufferedReader.close") << meminfo;
    }
    App linux(RuntimePlatform::LinuxPlayer);
    EXPECT_EQ(GameLib::GetSystemMemorySize(), 3000);
}

TEST(AppUtils, DeviceAnswersReachTheScriptsAndActionsReachTheDevice) {
    SimulatedDeviceOptions device;
    device.installedApps = {"com.tidewell.other"};
    device.strings = {{"greeting", "hello"}};
    device.androidId = "a1b2c3";
    device.totalMemoryMB = 5800;
    App app(RuntimePlatform::Android, device);
    EXPECT_EQ(AppUtils::GetStringById("greeting"), std::optional<std::string>("hello"));
    EXPECT_EQ(AppUtils::GetAndroidId(), std::optional<std::string>("a1b2c3"));
    EXPECT_EQ(AppUtils::GetTotalMemory(), 5800);
    // The options above set neither the available memory nor a SIM code, so both expectations rest
    // on the simulated device's own answers.
    EXPECT_EQ(AppUtils::GetAvailMemory(), 2610);
    EXPECT_TRUE(AppUtils::CheckApp("com.tidewell.other"));
    EXPECT_EQ(AppUtils::CheckSIM(), "46000");
    AppUtils::SetBrightness(0.8f);
    EXPECT_FLOAT_EQ(AppUtils::GetBrightness(), 0.8f);
    AppUtils::RestartApp(3);
    AppUtils::CallThirdApp("com.tidewell.other");
    GameLib::CopyTextToClipboard("copied");
    // The device counts restart calls, so an argument of 3 still gives 1.
    EXPECT_EQ(app.device().restarts, 1);
    EXPECT_EQ(app.device().launchedApps, std::vector<std::string>{"com.tidewell.other"});
    EXPECT_EQ(app.device().clipboard, "copied");
    // Checked before the failing calls, so that the two reports at the end can only come from
    // them.
    EXPECT_EQ(app.reportCount(), 0u);
    // A missing string resource and a missing app are the SDK's exceptions: reported, defaults.
    EXPECT_EQ(AppUtils::GetStringById("nope"), std::nullopt);
    AppUtils::CallThirdApp("com.absent");
    EXPECT_EQ(app.reportCount(), 2u);
}

TEST(GPS, TheStubIsCreatedOnFirstReadAndKnowsNoLocation) {
    App app(RuntimePlatform::Android);
    GPS* gps = GPS::inst();
    ASSERT_NE(gps, nullptr);
    EXPECT_EQ(gps->gameObject().name(), "GPS");
    EXPECT_EQ(GPS::inst(), gps);
    EXPECT_EQ(GPS::latitude(), "");
    EXPECT_EQ(GPS::longitude(), "");
}

}  // namespace
