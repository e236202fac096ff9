// The download, platform, UI and tween exports, driven from script chunks.
#include "ScriptHostFixture.h"

#include "orvel/GameObject.h"
#include "shell/platform/BugReportAgent.h"
#include "shell/platform/SdkProxyScript.h"
#include "shell/update/DownloadFile.h"
#include "shell/update/MyDownloadHandler.h"
#include "ui/Button.h"
#include "ui/Component.h"
#include "ui/TextField.h"

namespace scripttest {
namespace {

using MoreExports = ScriptHost;

// Checks only that each name is a function, without calling it. The class must be a global that
// can be indexed, since indexing nil is a Lua error and not a mere mismatch.
void ExpectFunctions(ScriptHost& host, const char* cls, std::initializer_list<const char*> members) {
    for (const char* m : members)
        EXPECT_EQ(host.Eval(std::string("return type(") + cls + "." + m + ")"), "function") << cls << "." << m;
}

TEST_F(MoreExports, DownloadHandlerCallbacksAndFacts) {
    ExpectFunctions(*this, "DownloadFile", {"StartDownload", "StopDownload"});
    ExpectFunctions(*this, "MyDownloadHandler",
                    {"New", "RegisteReceiveTotalLengthBack", "RegisteProgressBack", "RegisteCompleteBack",
                     "RegisteHttpErrorBack", "RegisteNetwrokErrorBack", "OnDispose"});
    // Nothing is downloaded into this folder, which is why the handler below reports a downloaded
    // length of 0.
    std::string dir = (data / "dl").string();
    struct Case {
        std::string code;
        std::string result;
    } cases[] = {
        {"return type(DownloadFile.inst.listRequest)", "table"},
        {"return #DownloadFile.inst.listRequest", "0"},
        {"return DownloadFile.inst.gameObject.name", "Download"},
        {"h = MyDownloadHandler.New('" + dir + "/a.zip') return h.FileName", "a.zip"},
        {"return h.FileNameTemp", "a.zip.temp"},
        {"return h.DirectoryPath", dir},
        {"return h.FullFilePath", dir + "/a.zip"},
        {"return h.DownedLength", "0"},
        {"return type(h.speed)", "number"},
    };
    // The rows must run in this order: the fourth stores the handler in the global h, and the
    // later ones read its properties.
    for (auto& c : cases) EXPECT_EQ(Eval(c.code), c.result) << c.code;
    // The file name can be read from scripts but not assigned.
    EXPECT_THROW(Eval("h.FileName = 'b'"), lua::Error);

    // A script callback that fails is logged; the ones after it still run.
    auto handler = std::make_shared<MyDownloadHandler>(dir + "/b.zip");
    // The failing callback is registered first on purpose. If its error stopped the others,
    // netErrors would stay nil instead of reaching 1.
    manager->lua()->DoString(R"(
        function Hook(h)
            h:RegisteNetwrokErrorBack(function() error("boom") end)
            h:RegisteNetwrokErrorBack(function() netErrors = (netErrors or 0) + 1 end)
            h:RegisteHttpErrorBack(function(status) lastStatus = status end)
        end)");
    // The script gets the same shared handler that the lines below fire, so its callbacks are
    // attached to this very object.
    manager->CallFunction("Hook", {handler});
    EXPECT_NO_THROW(handler->TellNetworkError());
    // The HTTP error callback receives the status, and the script keeps it in a global for the
    // check below.
    EXPECT_NO_THROW(handler->TellHttpError(404));
    EXPECT_TRUE(Logged("boom"));
    EXPECT_EQ(Eval("return netErrors"), "1");
    EXPECT_EQ(Eval("return lastStatus"), "404");
}

TEST_F(MoreExports, PlatformStandIns) {
    ExpectFunctions(*this, "MTAProxy", {"New", "SubmitMTAEvent", "SetUserExtraData", "GetUmid"});
    ExpectFunctions(*this, "BugReportAgent", {"New", "ReportException"});
    ExpectFunctions(*this, "SdkProxyScript",
                    {"GetGPS", "checkApp", "upgradeApp", "checkSIM", "login", "reLogin", "Step", "OnLoaded", "ShiMing",
                     "Pay", "PaySuc", "PayPage", "OnCreateRole", "OnSelectRole", "OnStartGame", "GameMission",
                     "SubmitExtraData", "Saved", "Purchase", "Use", "Reward"});
    ExpectFunctions(*this, "QuentaSdkProxy", {"login", "pay", "productPay", "switchAccount", "openPersonalCenter", "share"});
    ExpectFunctions(*this, "JuHeSDK",
                    {"Pay", "GetAppInfo", "login", "logout", "SubmitExtraData", "StartOPPOGameCenter",
                     "IsFromOPPOGameCenter", "OPPO_doGetForumUrl", "OPPO_doReportUserGameInfoData", "GetRealnameInfo"});
    ExpectFunctions(*this, "IOSSDK",
                    {"OnFinishLoaded", "OnSelectRole", "OnEnterLoginPage", "OnEnterChargePage", "OnLoginSuccess",
                     "OnChargeCallBack", "Saved", "OnPurchase", "OnBeginPlay", "OnUse", "OnEvent", "OnMissionCallBack",
                     "OnReward", "login", "pay"});
    ExpectFunctions(*this, "AppUtils",
                    {"New", "GetIDFA", "GetIDFV", "GetKeyChainIDFA", "GetKeyChainIDFV", "GetStringById",
                     "GetStepDeviceId", "GetAndroidId", "GetMac", "GetIMEI", "GetIMSI", "GetSN", "GetAvailMemory",
                     "GetTotalMemory", "SetBrightness", "GetBrightness", "RestartApp", "CheckApp", "UpgradeApp",
                     "CallThirdApp", "CheckSIM", "CopyAssetsFile"});
    ExpectFunctions(*this, "GameLib", {"New", "CopyTextToClipboard", "GetSystemMemorySize"});
    ExpectFunctions(*this, "Notchfit", {"obtainNotch", "applyNotch"});
    ExpectFunctions(*this, "GPS", {"GetGPS"});
    // The report list is static and may already hold entries, so the check further down compares
    // against this count and not against 1.
    size_t reports = BugReportAgent::Reports().size();
    // In the first row, the keys are spelled as the export spells them. A missing key would give
    // nil and make the addition raise, so the sum 56 checks that the five names exist as well as
    // their total. Rows that join conditions with "and" return the last operand when the earlier
    // ones hold, so a row can test an object and read a value from it in one go.
    struct Case {
        const char* code;
        const char* result;
    } cases[] = {
        {"local n = 0 for k, v in pairs({'MTA_TYPE_START_GAME', 'MTA_TYPE_REGISERT', 'MTA_TYPE_FINISHI_TASK',"
         " 'MTA_TYPE_COSTUM_EVENT', 'MTA_TYPE_VIP_LEVELUP'}) do n = n + MTAType[v] end return n",
         "56"},
        {"return MTAType.New().MTA_TYPE_SERVER_LOGIN", "21"},
        {"MTAProxy.SubmitMTAEvent(MTAType.MTA_TYPE_LEVELUP, '{\"lv\":3}') return MTAProxy.GetUmid()", ""},
        {"return BugReportAgent.InitWithAppId('0a1b2c3d4e') and BugReportAgent.IsInitialized", "true"},
        {"BugReportAgent.ReportException('LuaError', 'Bag.OnClick', 'stack') return true", "true"},
        {"return SdkProxyScript.inst == nil", "true"},
        {"return AppUtils.CopyAssetsFile('a.txt', 'b.txt', true)", "false"},
        {"return tostring(AppUtils.GetAndroidId()) .. ' ' .. AppUtils.GetBrightness() .. ' ' .. AppUtils.CheckSIM()", "nil -1 "},
        {"AppUtils.RestartApp() AppUtils.RestartApp(2) AppUtils.UpgradeApp() return true", "true"},
        {"return Notchfit.inst.notchDataStr == '' and GPS.inst ~= nil and GPS.latitude", ""},
        {"return QuentaSdkProxy.inst == nil and JuHeSDK.inst == nil and IOSSDK.inst == nil", "true"},
    };
    // These rows expect SdkProxyScript.inst to be nil, so they must run before the component is
    // added below.
    for (auto& c : cases) EXPECT_EQ(Eval(c.code), c.result) << c.code;
    // The event is logged by number: MTA_TYPE_LEVELUP appears as 10, followed by its JSON text
    // unchanged.
    EXPECT_TRUE(Logged("MTA event 10 {\"lv\":3}"));
    // An ASSERT, because back() on an empty list would be undefined behaviour.
    ASSERT_EQ(BugReportAgent::Reports().size(), reports + 1);
    EXPECT_EQ(BugReportAgent::Reports().back().name, "LuaError");
    // The detail is the third argument of ReportException, the name is the first.
    EXPECT_EQ(BugReportAgent::Reports().back().detail, "stack");
    EXPECT_THROW(Eval("MTAType.MTA_TYPE_LEVELUP = 3"), lua::Error);

    // Adding the component is what gives SdkProxyScript.inst a value, for scripts and for C++
    // alike.
    orvel::GameObject::Create("Sdk")->AddComponent<SdkProxyScript>();
    // Step takes one or two numbers: (3) is logged as step 3 and (3, 1) as step 3.1. The latitude
    // set here is read back from C++ below, to show that the script wrote to the component itself.
    EXPECT_EQ(Eval("local s = SdkProxyScript.inst s:Step(3) s:Step(3, 1) s.latitude = '31.2' return s.latitude"),
              "31.2");
    EXPECT_TRUE(Logged("SDK step 3"));
    EXPECT_TRUE(Logged("SDK step 3.1"));
    EXPECT_EQ(SdkProxyScript::inst()->latitude, "31.2");

    // The native side's answer reaches Game.OnSdkMsg through the script host.
    manager->lua()->DoString("Game = Game or {} function Game.OnSdkMsg(m) sdkMessage = m end");
    // std::any keeps the exact type it is given, so the text is made a std::string first; a bare
    // literal would be stored as a const char pointer.
    orvel::GameObject::Find("Sdk")->SendMessage("OnSdkMessage", std::any(std::string(R"({"code":0})")));
    EXPECT_EQ(Eval("return sdkMessage"), R"({"code":0})");

    // A script turns the simulated device; Notchfit reports the landscape side.
    manager->lua()->DoString("function Game.OnDeviceOrientation(o) turned = o end "
                             "OrvelEngine.Device.orientation = OrvelEngine.DeviceOrientation.LandscapeRight");
    // Setting the orientation calls nothing by itself here; the callback's value is checked after
    // this frame has run.
    engine->Step();
    EXPECT_EQ(Eval("return turned"), "4");
}

TEST_F(MoreExports, UiElementsFromScripts) {
    // The elements are built directly and the panel is not added to the root, so no package or
    // stage layout is involved. That is also why UI.Root() has 0 children at the end of the test.
    auto panel = std::make_shared<ui::Component>();
    panel->SetName("panel");
    auto title = std::make_shared<ui::TextField>();
    title->SetName("title");
    auto ok = std::make_shared<ui::Button>();
    ok->SetName("ok");
    panel->AddChild(title);
    panel->AddChild(ok);
    // The second click listener fails on purpose, to show that its error stays inside the
    // dispatch. The results come back in order: the look-up of a missing child is nil, the panel
    // has 2 children, and the title's text reads back.
    manager->lua()->DoString(R"(
        function Bind(panel)
            local t = panel:GetChild("title")
            t.text = "Hello"
            t.visible = false
            t.alpha = 0.5
            t.position = {x = 10, y = 20}
            clicks = 0
            panel:GetChild("ok"):AddClickListener(function(b) clicks = clicks + 1 lastClicked = b.name end)
            panel:GetChild("ok"):AddClickListener(function() error("handler failed") end)
            return panel:GetChild("missing") == nil, panel.numChildren, t.text
        end)");
    // The panel is passed as a pointer to the base element, yet the script can still use GetChild
    // and numChildren on it.
    auto r = manager->CallFunction("Bind", {std::static_pointer_cast<ui::Element>(panel)});
    ASSERT_TRUE(r);
    EXPECT_TRUE((*r)[0].toBool());
    EXPECT_EQ((*r)[1].toNumber(), 2);
    EXPECT_EQ((*r)[2].toString(), "Hello");
    // From here on, the script's writes are read from the C++ element itself, the position table
    // arriving as separate x and y.
    EXPECT_EQ(title->text(), "Hello");
    EXPECT_FALSE(title->visible());
    EXPECT_FLOAT_EQ(title->alpha(), 0.5f);
    EXPECT_FLOAT_EQ(title->x(), 10);
    EXPECT_FLOAT_EQ(title->y(), 20);

    // One click reaches both listeners: the first counts it and notes the button's name, the
    // second fails. The error must end up in the log and not leave DispatchEvent.
    EXPECT_NO_THROW(ok->DispatchEvent(ui::events::Click));
    EXPECT_EQ(Eval("return clicks"), "1");
    EXPECT_EQ(Eval("return lastClicked"), "ok");
    EXPECT_TRUE(Logged("handler failed"));

    // A disposed element raises a clear error instead of acting.
    manager->lua()->DoString("function Keep(e) kept = e end");
    // The global keeps the script's reference alive past Dispose, which is the situation under
    // test.
    manager->CallFunction("Keep", {std::static_pointer_cast<ui::Element>(title)});
    title->Dispose();
    // isDisposed stays readable after disposal, so a script can ask before it touches anything
    // else; the write to text below raises.
    EXPECT_EQ(Eval("return kept.isDisposed"), "true");
    try {
        Eval("kept.text = 'x'");
        ADD_FAILURE() << "no error";
    } catch (const lua::Error& e) {
        EXPECT_NE(std::string(e.what()).find("the UI element 'title' has been disposed"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Eval("return UI.Root() ~= nil and UI.Root().numChildren"), "0");
}

TEST_F(MoreExports, TweensOnTheFrameClock) {
    ExpectFunctions(*this, "Tween", {"Float", "Vector3", "Kill"});
    // Four tweens run side by side: a delayed float, a vector that goes there and back, a 5 s
    // float that shares the first one's target, and one whose update fails. The ease is set to
    // linear because the value checked below assumes it.
    manager->lua()->DoString(R"(
        target = {}
        Tween.Float(0, 10, 1, function(v) f = v end)
            :SetEase(Tween.Ease.Linear):SetDelay(0.5):SetTarget(target)
            :OnComplete(function() floatDone = (floatDone or 0) + 1 end)
        Tween.Vector3({x = 0, y = 0, z = 0}, {x = 1, y = 2, z = 3}, 0.5, function(v) vec = v end)
            :SetLoops(2, Tween.LoopType.Yoyo)
            :OnComplete(function() error("complete failed") end)
        killed = Tween.Float(0, 1, 5, function(v) k = v end):SetTarget(target)
        Tween.Float(0, 1, 1, function(v) error("update failed") end)
    )");
    engine->RunFrames(7);  // 0.7 s: the delayed float is at 0.2 of its way
    // The delay uses up 0.5 s of the 0.7 s, leaving 0.2 s of a 1 s tween from 0 to 10, so the
    // value is 2. Eval returns text, hence the conversion.
    EXPECT_NEAR(std::stod(Eval("return f")), 2.0, 1e-4);
    // Now 17 frames or 1.7 s have passed. The delayed float ended at 0.5 + 1 = 1.5 s, the vector's
    // two legs at 2 * 0.5 = 1 s, and the 5 s float is still running.
    engine->RunFrames(10);
    // The order matters around Kill. Both floats carry the same target, but the finished one no
    // longer counts, so the first Kill returns 1 and the second finds nothing and returns 0.
    struct Case {
        const char* code;
        const char* result;
    } cases[] = {
        {"return f", "10"},
        {"return floatDone", "1"},
        {"return vec.x + vec.y + vec.z", "0"},  // yoyo: back at the start
        {"return killed.isActive", "true"},
        {"return Tween.Kill(target)", "1"},
        {"return killed.isActive", "false"},
        {"return Tween.Kill(target)", "0"},
    };
    for (auto& c : cases) EXPECT_EQ(Eval(c.code), c.result) << c.code;
    EXPECT_TRUE(Logged("complete failed"));
    int updateFailures = 0;
    // Each captured line that contains the text adds one, so a tween that went on failing every
    // frame would push the count above 1.
    for (auto& l : log.Lines()) updateFailures += l.find("update failed") != std::string::npos;
    EXPECT_EQ(updateFailures, 1);  // a failing onUpdate is not called again
    // Leaving out the update callback raises an error in the script.
    EXPECT_THROW(Eval("Tween.Float(0, 1, 1)"), lua::Error);
}

}  // namespace
}  // namespace scripttest
