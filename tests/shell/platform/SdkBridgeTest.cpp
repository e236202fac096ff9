/*
 * Checks the SDK bridge components and static wrappers in both directions: arguments, failures and
 * defaults on the way to Java, and messages, pause and quit events on the way back. Each scenario
 * builds an App, adds its bridges with AddBridge, which runs one frame so that they hold the
 * activity, and then calls them. Results are read from the recorded Java calls, the script calls
 * and the bug reports. Anything that changes the activity has to come before AddBridge, while
 * throwing methods are planted after it.
 */
#include <functional>

#include "PlatformTestApp.h"
#include "orvel/Application.h"
#include "shell/platform/AppUtils.h"
#include "shell/platform/GameLib.h"
#include "shell/platform/JuHeSDK.h"
#include "shell/platform/MTAProxy.h"
#include "shell/platform/QuentaSdkProxy.h"
#include "shell/platform/SdkProxyScript.h"

namespace {

using namespace platformtest;
using orvel::RuntimePlatform;

// Returns a pointer that belongs to the new game object, so it is valid only while that object
// lives. The object name matters because Java addresses its messages by it.
template <class T>
T* AddBridge(App& app, const char* objectName = "SdkProxy") {
    auto* bridge = orvel::GameObject::Create(objectName)->AddComponent<T>();
    app.engine->Step();  // the bridge takes the activity when it first becomes active
    return bridge;
}

// Off mobile platforms, on iOS, and on Android without an activity, every wrapper gives its
// default and no Java method runs.
class WrapperDefaults : public ::testing::TestWithParam<int> {};

TEST_P(WrapperDefaults, EveryWrapperGivesItsDefaultWithoutCallingJava) {
    // The parameter picks the platform: 0 is Linux, 1 is iOS and 2 is Android, whose activity is
    // then removed.
    RuntimePlatform platform = GetParam() == 0 ? RuntimePlatform::LinuxPlayer
                             : GetParam() == 1 ? RuntimePlatform::IPhonePlayer
                                               : RuntimePlatform::Android;
    App app(platform);
    // Must come before the bridges are added, because they would otherwise pick up the simulated
    // activity in their first frame.
    if (platform == RuntimePlatform::Android) app.java().SetCurrentActivity(nullptr);
    auto* sdk = AddBridge<SdkProxyScript>(app);
    auto* juhe = AddBridge<JuHeSDK>(app, "JuHe");
    auto* quenta = AddBridge<QuentaSdkProxy>(app, "Quenta");
    // Drops the calls made while the bridges started. The simulated device is installed on Android
    // only, so the call log is left alone elsewhere.
    if (platform == RuntimePlatform::Android) app.java().ClearCalls();

    EXPECT_FALSE(sdk->checkApp("com.x"));
    EXPECT_EQ(sdk->checkSIM(), "");
    sdk->Pay("gem", "p1", 1, "o1", 600, "http://n", "");
    EXPECT_FALSE(juhe->IsFromOPPOGameCenter());
    // The default here is a present but empty string, while the optional AppUtils getters below
    // give nullopt.
    EXPECT_EQ(JuHeSDK::GetAppInfo(), std::optional<std::string>(""));
    EXPECT_NO_THROW(quenta->pay("p", "", "", "", "", "", "", "", "", 1));
    EXPECT_EQ(AppUtils::GetAndroidId(), std::nullopt);
    EXPECT_EQ(AppUtils::GetStringById("app_name"), std::nullopt);
    EXPECT_EQ(AppUtils::GetIDFA(), std::nullopt);
    EXPECT_EQ(AppUtils::GetAvailMemory(), 0);
    // Matches the systemMemoryMB that App gives the engine.
    EXPECT_EQ(AppUtils::GetTotalMemory(), 3000);
    EXPECT_EQ(AppUtils::GetBrightness(), -1.0f);
    EXPECT_EQ(AppUtils::CheckSIM(), "");
    EXPECT_FALSE(AppUtils::CheckApp("com.x"));
    EXPECT_FALSE(AppUtils::CopyAssetsFile("a.txt", "/tmp/b.txt", true));
    // Reading /proc/meminfo needs no activity, so Android still gets the simulated device's
    // figure, and the other platforms get the engine's 3000.
    EXPECT_EQ(GameLib::GetSystemMemorySize(), platform == RuntimePlatform::Android ? 3072 : 3000);
    // Analytics needs no activity: only off Android is it silent.
    if (platform != RuntimePlatform::Android) {
        EXPECT_EQ(MTAProxy::GetUmid(), "");
    }

    if (platform == RuntimePlatform::Android) {
        for (const auto& call : app.java().calls()) {
            // Helper instances and the /proc/meminfo readers need no activity; nothing else runs.
            bool reader = call.className.rfind("java.io.", 0) == 0;
            // rfind with position 0 tests for a prefix, so what may pass is a constructor or a
            // call on a java.io class.
            EXPECT_TRUE(call.method == "<init>" || reader) << call.className << "." << call.method;
        }
    }
    EXPECT_EQ(app.reportCount(), 0u);
}

// Replaces the numeric suffix in the test names. Google Test accepts only letters, digits and
// underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(Platforms, WrapperDefaults, ::testing::Values(0, 1, 2), [](const auto& info) {
    return std::string(info.param == 0 ? "Linux" : info.param == 1 ? "IOS" : "AndroidWithoutActivity");
});

// Pairs the Java method that is made to throw with the wrapper that calls it. The context is the
// exact report message expected, and it can differ from the Java name, as with "step" and
// "SdkProxyScript.Step".
struct Failing {
    const char* javaClass;  // "activity" for the activity's own methods
    const char* method;
    const char* context;
    std::function<void(SdkProxyScript&, JuHeSDK&)> call;
};

// A throwing native call is reported with its context and gives the default; "moravy" builds
// neither report nor raise.
TEST(SdkBridges, ThrowingCallsAreReportedWithTheirContextExceptOnMoravy) {
    const char* utils = java::AppUtils;
    // Two cases share the Java method upgradeApk: the overload with three arguments reports
    // "upgradeApp3" and the one without reports "upgradeApp", which tells them apart. Where a
    // wrapper returns a value, its lambda checks the default as well.
    const std::vector<Failing> cases = {
        {"activity", "login", "SdkProxyScript.login", [](auto& s, auto&) { s.login(); }},
        {"activity", "step", "SdkProxyScript.Step", [](auto& s, auto&) { s.Step(3, 1); }},
        {"activity", "CreateRole", "SdkProxyScript.OnCreateRole", [](auto& s, auto&) { s.OnCreateRole("s1", "Ann"); }},
        {"activity", "upgradeApk", "SdkProxyScript.upgradeApp3", [](auto& s, auto&) { s.upgradeApp("a", "b", "c"); }},
        {"activity", "upgradeApk", "SdkProxyScript.upgradeApp", [](auto& s, auto&) { s.upgradeApp(); }},
        {"activity", "checkApp", "SdkProxyScript.checkApp", [](auto& s, auto&) { EXPECT_FALSE(s.checkApp("x")); }},
        {"activity", "CheckSIM", "SdkProxyScript.checkSIM", [](auto& s, auto&) { EXPECT_EQ(s.checkSIM(), ""); }},
        {"activity", "Pay", "JuHeSDK.Pay", [](auto&, auto& j) { j.Pay("gem", "p1", 1, 600, "", "", "{}"); }},
        {"activity", "startOppoGameCenter", "JuHeSDK.StartOppoGameCenter", [](auto&, auto& j) { j.StartOPPOGameCenter(); }},
        {"activity", "IsFromOPPOGameCenter", "JuHeSDK.IsFromOPPOGameCenter",
         [](auto&, auto& j) { EXPECT_FALSE(j.IsFromOPPOGameCenter()); }},
        {utils, "getMac", "AppUtils.GetMac", [](auto&, auto&) { EXPECT_EQ(AppUtils::GetMac(), std::nullopt); }},
        {utils, "getSerialNumber", "AppUtils.GetSN", [](auto&, auto&) { EXPECT_EQ(AppUtils::GetSN(), std::nullopt); }},
        {utils, "getTotalMemory", "AppUtils.GetTotalMemory", [](auto&, auto&) { EXPECT_EQ(AppUtils::GetTotalMemory(), 3000); }},
        {utils, "getBrightness", "AppUtils.GetBrightness", [](auto&, auto&) { EXPECT_EQ(AppUtils::GetBrightness(), -1.0f); }},
        {utils, "restartApp", "AppUtils.RestartApp", [](auto&, auto&) { AppUtils::RestartApp(2); }},
        {utils, "CopyAssetsFile", "AppUtils.CopyAssetsFile",
         [](auto&, auto&) { EXPECT_FALSE(AppUtils::CopyAssetsFile("a", "b", true)); }},
    };
    for (const char* plantform : {"android", "moravy"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(plantform) + " " + c.context);
            // A new App for each of the 16 cases on both values of plantform keeps reports and
            // planted failures from leaking into the next case.
            App app(RuntimePlatform::Android);
            // Has to follow the App constructor, which sets plantform to "android".
            AppConst::Current().plantform = plantform;
            auto* sdk = AddBridge<SdkProxyScript>(app);
            auto* juhe = AddBridge<JuHeSDK>(app, "JuHe");
            // Planted once both bridges are running, so that only the call under test meets the
            // failure.
            app.Throw(c.javaClass, c.method);
            EXPECT_NO_THROW(c.call(*sdk, *juhe));
            if (std::string(plantform) == "moravy") {
                EXPECT_EQ(app.reportCount(), 0u);
            } else {
                ASSERT_EQ(app.reportCount(), 1u);
                EXPECT_EQ(BugReportAgent::Reports().back().message, c.context);
                // App::Throw builds the exception text from the method name, so a failing login
                // must leave "login failed" in the detail.
                EXPECT_NE(BugReportAgent::Reports().back().detail.find(std::string(c.method) + " failed"), std::string::npos);
            }
        }
    }
}

TEST(SdkBridges, ArgumentsReachJavaInOrderWithTheirJavaTypes) {
    App app(RuntimePlatform::Android);
    // The upgradeApp overload without arguments takes its three Java arguments from these
    // settings, in this order.
    AppConst::Current().packageName = "com.tidewell.demo";
    AppConst::Current().marketPackageName = "com.market";
    AppConst::Current().marketWeburl = "https://market/demo";
    auto* sdk = AddBridge<SdkProxyScript>(app);
    auto* juhe = AddBridge<JuHeSDK>(app, "JuHe");
    // Clears what the bridges called at start-up, so the lookup below finds only the calls made by
    // this test.
    app.java().ClearCalls();

    sdk->Pay("gem", "p1", 2, "o1", 600, "http://n", "x");
    sdk->PaySuc("o1", "iap", 6, "CNY", 60.5f, "wx", 1, "s1", 9);
    sdk->Purchase("sword", 1, 12.5, "s1", 9);
    sdk->Reward(5, "quest", "s1", 9);
    sdk->upgradeApp();
    juhe->OPPO_doReportUserGameInfoData("g", "r", 3, "realm", "svc", "ch", "ext");
    AppUtils::CopyAssetsFile("missing.txt", "/tmp/never", false);

    auto calls = app.java().calls();
    // Finds the first recorded call by method name alone, without the class. That is unambiguous
    // here because each method looked up is called once. If it was not called, the test is marked
    // as failed and an empty list comes back.
    auto args = [&](const std::string& method) {
        for (const auto& c : calls)
            if (c.method == method) return c.args;
        ADD_FAILURE() << method << " was not called";
        return JavaArgs{};
    };
    EXPECT_EQ(args("Pay"), (JavaArgs{std::string("gem"), std::string("p1"), int32_t(2), std::string("o1"), int32_t(600),
                                     std::string("http://n"), std::string("x")}));
    // The Java types are part of the contract: the PaySuc amount travels as a float, the Purchase
    // price as a double and the counts as 32-bit integers.
    EXPECT_EQ(args("PaySuc")[4], JavaValue(60.5f));
    EXPECT_EQ(args("PaySuc")[8], JavaValue(int32_t(9)));
    EXPECT_EQ(args("Purchase")[2], JavaValue(12.5));
    EXPECT_EQ(args("Reward")[0], JavaValue(int32_t(5)));
    EXPECT_EQ(args("upgradeApk"), (JavaArgs{std::string("com.tidewell.demo"), std::string("com.market"),
                                            std::string("https://market/demo")}));
    EXPECT_EQ(args("OPPO_doReportUserGameInfoData")[2], JavaValue(int32_t(3)));
    // The caller passes three arguments and Java receives four, because the wrapper puts the
    // activity in front.
    JavaArgs copy = args("CopyAssetsFile");
    ASSERT_EQ(copy.size(), 4u);
    EXPECT_EQ(JavaCast<JavaObjectPtr>(copy[0]), app.java().CurrentActivity());
    EXPECT_EQ(copy[3], JavaValue(false));
}

TEST(QuentaSdkProxy, JavaFailuresReachTheCaller) {
    App app(RuntimePlatform::Android);
    auto* quenta = AddBridge<QuentaSdkProxy>(app);
    // Only productPay is replaced. The later login shows that a failure passed to the caller
    // leaves the bridge usable.
    app.Throw("activity", "productPay");
    EXPECT_THROW(quenta->productPay("p", "", "s", "S", "r", "R", 6, "CNY", "gem"), JavaException);
    EXPECT_EQ(app.reportCount(), 0u);
    quenta->login();
    EXPECT_EQ(app.JavaCalls().back(), "activity.login");
}

TEST(QuentaSdkProxy, PauseAndResumeSendBackgroundAndForegroundWithAnEmptyPayload) {
    App app(RuntimePlatform::Android);
    AddBridge<QuentaSdkProxy>(app);
    orvel::Application::SetPaused(true);
    orvel::Application::SetPaused(false);
    using Event = std::pair<int32_t, std::string>;
    // No frame runs between the pause changes and this check, so both events must be sent within
    // SetPaused, 25 on pause and 26 on resume.
    EXPECT_EQ(app.device().analyticsEvents, (std::vector<Event>{{25, ""}, {26, ""}}));
}

TEST(SdkBridges, MessagesReachTheScriptsUnchangedAndALaterBridgeRemovesItself) {
    App app(RuntimePlatform::Android);
    auto* first = AddBridge<SdkProxyScript>(app);
    auto* later = orvel::GameObject::Create("SdkProxy2");
    // Added without AddBridge, whose returned pointer would already be dangling: the second
    // bridge's object is gone once the step has run.
    later->AddComponent<SdkProxyScript>();
    app.engine->Step();
    EXPECT_EQ(SdkProxyScript::inst(), first);
    EXPECT_EQ(orvel::GameObject::Find("SdkProxy2"), nullptr);

    first->login();  // the simulated SDK answers on a later frame
    // The text goes to the object by name and is deliberately not JSON, to show that the bridge
    // forwards it without parsing. It is sent after login, so it is expected as the second script
    // call.
    app.java().SendToObject("SdkProxy", "OnSdkMessage", "not json | as is");
    app.engine->RunFrames(2);
    ASSERT_EQ(app.scriptCalls.size(), 2u);
    EXPECT_EQ(app.scriptCalls[0].function, "Game.OnSdkMsg");
    EXPECT_NE(app.scriptCalls[0].args.at(0).find("\"type\":\"login\""), std::string::npos);
    EXPECT_EQ(app.scriptCalls[1], (ScriptCall{"Game.OnSdkMsg", {"not json | as is"}}));
}

TEST(SdkBridges, QuittingCallsGameOnQuit) {
    App app(RuntimePlatform::LinuxPlayer);
    AddBridge<SdkProxyScript>(app);
    orvel::Application::Quit();
    app.engine->Step();
    // The recorded calls are held by App rather than by the engine, so they can still be read
    // after the engine is gone.
    app.engine.reset();  // quit hooks and app-quit callbacks have run by now
    ASSERT_FALSE(app.scriptCalls.empty());
    EXPECT_EQ(app.scriptCalls.back().function, "Game.OnQuit");
}

}  // namespace
