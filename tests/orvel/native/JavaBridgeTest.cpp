#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/native/JavaBridge.h"
#include "orvel/native/SimulatedDevice.h"

using namespace orvel::native;
namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

// Also turns console logging off for the whole process, as many of these tests cause errors on
// purpose. The memory size set here is what the device tests later expect to read back.
orvel::EngineOptions FixedStep(const std::string& appPackage = "") {
    orvel::Log::SetConsoleEnabled(false);
    orvel::EngineOptions options;
    options.fixedDelta = 1.0 / 30;
    options.appPackagePath = appPackage;
    options.app.platform = orvel::RuntimePlatform::Android;
    options.app.systemMemoryMB = 3000;
    return options;
}

// Records the messages it receives, with the frame and thread they arrived on.
struct Receiver : orvel::Component {
    Strings got;
    std::thread::id thread;
    // Makes the receiver fail after it has recorded the message, so a test can check both the
    // delivery and what the failure does to others.
    bool throws = false;
    // Set by the first update. A message arriving after that gets the suffix ":late", which proves
    // that delivery comes before the frame's updates.
    bool updated = false;
    bool ReceiveMessage(std::string_view method, const std::any& arg) override {
        // Names outside these two are refused, and the argument must be a std::string or the cast
        // throws.
        if (method != "OnSdkMessage" && method != "OnScreenAdapation") return false;
        got.push_back(std::string(method) + ":" + std::any_cast<std::string>(arg) + (updated ? ":late" : ""));
        thread = std::this_thread::get_id();
        if (throws) throw std::runtime_error("receiver failed");
        return true;
    }
    void OnUpdate() override { updated = true; }
};

TEST(JavaBridge, HandlersCanBeReplacedAndThrowJavaExceptions) {
    orvel::Engine engine(FixedStep());
    JavaBridge& java = JavaBridge::Current();
    java.SetStaticMethod("a.B", "twice", [](const JavaArgs& args) -> JavaValue { return Arg<int32_t>(args, 0) * 2; });
    EXPECT_EQ(java.CallStatic<int32_t>("a.B", "twice", {int32_t(21)}), 42);

    // Registering the same class and method again replaces the earlier handler.
    java.SetStaticMethod("a.B", "twice", [](const JavaArgs&) -> JavaValue {
        throw JavaException("java.lang.SecurityException", "denied");
    });
    try {
        java.CallStatic("a.B", "twice", {int32_t(1)});
        FAIL() << "no exception";
    } catch (const JavaException& e) {
        EXPECT_EQ(e.javaClass(), "java.lang.SecurityException");
        EXPECT_STREQ(e.what(), "java.lang.SecurityException: denied");
    }
    // Both calls are recorded, including the one whose handler threw.
    ASSERT_EQ(java.calls().size(), 2u);
    EXPECT_EQ(java.calls()[1].method, "twice");
    EXPECT_TRUE(java.calls()[1].isStatic);
}

TEST(JavaBridge, LookUpAndConversionFailuresAreJavaExceptions) {
    orvel::Engine engine(FixedStep());
    JavaBridge& java = JavaBridge::Current();
    // Registering a method or a field is enough to make the class known. No constructor is
    // registered, which the "no public constructor" case relies on.
    java.SetMethod("a.Obj", "name", [](JavaObject&, const JavaArgs&) -> JavaValue { return std::string("x"); });
    java.SetStaticField("a.Obj", "count", int32_t(3));
    // Built directly and not through the bridge, because creating it by class name would fail for
    // want of a constructor.
    auto object = std::make_shared<JavaObject>("a.Obj");

    // One failing action and the Java exception class it must produce; the first text names the
    // case in failure output.
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* javaClass;
    };
    const Case cases[] = {
        {"unknown class", [&] { java.CallStatic("no.Such", "f"); }, "java.lang.ClassNotFoundException"},
        {"unknown method", [&] { object->Call("missing"); }, "java.lang.NoSuchMethodError"},
        {"no public constructor", [&] { java.New("a.Obj"); }, "java.lang.NoSuchMethodError"},
        {"unknown field", [&] { java.GetStatic("a.Obj", "other"); }, "java.lang.NoSuchFieldError"},
        {"wrong result type", [&] { object->Call<int32_t>("name"); }, "java.lang.ClassCastException"},
        {"narrowing", [] { JavaCast<int32_t>(JavaValue(int64_t(5))); }, "java.lang.ClassCastException"},
        {"missing argument", [] { Arg<std::string>(JavaArgs{}, 0); }, "java.lang.IllegalArgumentException"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            // Records the failure without stopping, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const JavaException& e) {
            EXPECT_EQ(e.javaClass(), c.javaClass) << c.what;
        }
    }
    EXPECT_EQ(JavaCast<int32_t>(java.GetStatic("a.Obj", "count")), 3);
    // An int may widen to a double or a 64-bit integer, but a 64-bit 5 is refused as an int
    // although it would fit: the stored type decides, not the value.
    EXPECT_EQ(JavaCast<double>(JavaValue(int32_t(2))), 2.0);  // widening
    EXPECT_EQ(JavaCast<int64_t>(JavaValue(int32_t(-7))), -7);
    EXPECT_EQ(JavaCast<std::string>(JavaValue{}), "");       // a null String
    EXPECT_EQ(JavaValueText(JavaValue(JavaStringArray{"a", "b"})), "[a, b]");
}

TEST(JavaBridge, MessagesReachTheNamedObjectOnTheMainThreadNextFrame) {
    orvel::Engine engine(FixedStep());
    JavaBridge& java = JavaBridge::Current();
    auto* first = orvel::GameObject::Create("SdkProxy")->AddComponent<Receiver>();
    auto* second = orvel::GameObject::Create("Notchfit")->AddComponent<Receiver>();
    // Its message comes first in the queue, so the later ones arrive only if the exception is
    // contained.
    first->throws = true;  // one failing receiver loses no other message

    std::thread native([&] {
        java.SendToObject("SdkProxy", "OnSdkMessage", "one");
        // No object has this name, so the message is dropped without holding up the one after it.
        java.SendToObject("Nobody", "OnSdkMessage", "lost");
        java.SendToObject("Notchfit", "OnScreenAdapation", "true|80|0");
    });
    // Joining first makes sure that all three messages are queued and that reading the receivers
    // does not race with the sender.
    native.join();
    EXPECT_TRUE(first->got.empty());  // nothing runs until the next frame
    engine.Step();
    EXPECT_EQ(first->got, Strings{"OnSdkMessage:one"});      // before the frame's updates
    EXPECT_EQ(second->got, Strings{"OnScreenAdapation:true|80|0"});
    // Sent from another thread but handled on the one that steps the engine, so receivers may
    // touch game objects.
    EXPECT_EQ(first->thread, std::this_thread::get_id());
    engine.Step();
    // Delivered once and then gone from the queue.
    EXPECT_EQ(first->got.size(), 1u);
}

TEST(JavaBridge, UiThreadTasksRunAtTheNextFrame) {
    orvel::Engine engine(FixedStep());
    JavaBridge& java = JavaBridge::Current();
    int ran = 0;
    auto activity = std::make_shared<JavaObject>("a.Activity");
    activity->RunOnUiThread([&] {
        ++ran;
        // A frame runs only the tasks that were waiting when it began. The first frame gives 1 and
        // the second 1 + 10 = 11, so a task that posts itself again cannot hold a frame forever.
        activity->RunOnUiThread([&] { ran += 10; });  // posted while running: the frame after
    });
    EXPECT_EQ(ran, 0);
    engine.Step();
    EXPECT_EQ(ran, 1);
    engine.Step();
    EXPECT_EQ(ran, 11);
    EXPECT_EQ(java.calls().front().method, "runOnUiThread");
}

TEST(JavaBridge, EachAppHasItsOwnNativeSide) {
    {
        // The inner block ends this engine before the next one starts, so whatever the second
        // finds would have leaked from the first.
        orvel::Engine engine(FixedStep());
        InstallSimulatedDevice(engine);
        EXPECT_TRUE(JavaBridge::Current().HasClass(java::AppUtils));
    }
    orvel::Engine engine(FixedStep());
    EXPECT_FALSE(JavaBridge::Current().HasClass(java::AppUtils));
    EXPECT_EQ(JavaBridge::Current().CurrentActivity(), nullptr);
    EXPECT_EQ(SimulatedDevice::Current(), nullptr);
}

// ---- the simulated device --------------------------------------------------------------------

// An app package in a temp folder whose shipped content holds lua/main.bytes.
fs::path MakeAppPackage() {
    // A random name keeps runs at the same time out of each other's folder.
    std::random_device rd;
    fs::path root = fs::temp_directory_path() / ("gameshell-native-" + std::to_string(rd()));
    fs::create_directories(root / "content" / "lua");
    std::ofstream(root / "content" / "lua" / "main.bytes") << "bytes";
    return root;
}

// The members are built in the order declared, and each needs the one before: the folder, an
// engine pointed at it, then the device installed in that engine. The bridge is taken last, once
// an engine exists.
class Device : public ::testing::Test {
protected:
    ~Device() override {
        std::error_code ec;
        // The overload with an error code does not throw for a failed removal, which matters in a
        // destructor.
        fs::remove_all(root, ec);
    }
    JavaValue Utils(const std::string& method, JavaArgs more = {}) {
        // The helper methods take the activity as their first argument, so it goes in front of
        // what the test passes.
        JavaArgs args{java.CurrentActivity()};
        args.insert(args.end(), more.begin(), more.end());
        return java.New(java::AppUtils)->CallStatic(method, args);
    }
    std::string Read(const fs::path& path) {
        std::ifstream in(path);
        // A file that cannot be opened reads as an empty string, so a missing copy shows up as a
        // wrong value.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path root = MakeAppPackage();
    orvel::Engine engine{FixedStep(root.string())};
    // The lambda is called on the spot to build the options, because a member initialiser has no
    // room for separate statements.
    SimulatedDevice& device = InstallSimulatedDevice(engine, [] {
        SimulatedDeviceOptions o;
        o.installedApps = {"com.market"};
        return o;
    }());
    JavaBridge& java = JavaBridge::Current();
};

TEST_F(Device, AnswersTheHelperClasses) {
    auto activity = java.CurrentActivity();
    ASSERT_NE(activity, nullptr);
    EXPECT_EQ(JavaCast<std::string>(Utils("getMac")), "02:00:00:00:00:00");
    EXPECT_EQ(JavaCast<std::string>(Utils("getIMEI")).size(), 15u);
    // The 3000 MB from the engine options, handed to Java callers as a double.
    EXPECT_EQ(JavaCast<double>(Utils("getTotalMemory")), 3000.0);
    EXPECT_TRUE(JavaCast<bool>(Utils("checkApp", {std::string("com.market")})));
    EXPECT_FALSE(JavaCast<bool>(Utils("checkApp", {std::string("com.other")})));
    EXPECT_EQ(JavaCast<std::string>(Utils("getStringById", {std::string("app_name")})), "GameShell");
    Utils("setBrightness", {0.8f});
    EXPECT_FLOAT_EQ(JavaCast<float>(Utils("getBrightness")), 0.8f);
    EXPECT_EQ(activity->Call<std::string>("CheckSIM"), "46000");
    EXPECT_FALSE(activity->Call<bool>("IsFromOPPOGameCenter"));
    EXPECT_NE(activity->Call<std::string>("GetAppInfo").find("CurrChannel"), std::string::npos);

    java.CallStatic(java::MTAProxy, "SubmitMTAEvent", {int32_t(1), std::string("{}")});
    EXPECT_EQ(device.state().analyticsEvents, (std::vector<std::pair<int32_t, std::string>>{{1, "{}"}}));
    EXPECT_EQ(java.CallStatic<std::string>(java::MTAProxy, "getUmid"), "sim-umid-0001");

    java.CallStatic(java::Clipboard, "copyTextToClipboard", {activity, std::string("copied")});
    EXPECT_EQ(device.state().clipboard, "copied");

    try {  // the maker's helpers need the activity
        // A null value in the activity's place. The call goes straight to the bridge because the
        // fixture's helper would add a real activity.
        java.CallStatic(java::AppUtils, "getMac", {JavaValue{}});
        ADD_FAILURE() << "no exception";
    } catch (const JavaException& e) {
        EXPECT_EQ(e.javaClass(), "java.lang.NullPointerException");
    }
}

TEST_F(Device, ReadersGiveTheMemoryLine) {
    auto reader = java.New(java::BufferedReader, {java.New(java::FileReader, {std::string("/proc/meminfo")}), int32_t(2048)});
    std::string first = reader->Call<std::string>("readLine");
    EXPECT_EQ(first.rfind("MemTotal:", 0), 0u) << first;
    // The line is in kilobytes, so 3000 MB appears as 3000 * 1024 = 3072000.
    EXPECT_NE(first.find(std::to_string(3000 * 1024)), std::string::npos) << first;
    reader->Call("close");
    EXPECT_THROW(reader->Call("readLine"), JavaException);
    // The simulated reader serves chosen paths only; a file that exists on the host machine is
    // still refused.
    EXPECT_THROW(java.New(java::FileReader, {std::string("/etc/passwd")}), JavaException);
}

TEST_F(Device, WindowBrightnessIsSetOnTheUiThread) {
    auto activity = java.CurrentActivity();
    activity->RunOnUiThread([activity] {
        auto attributes = activity->Call<JavaObjectPtr>("getWindow")->Call<JavaObjectPtr>("getAttributes");
        attributes->Set("screenBrightness", 0.3f);
        // The changed attributes are handed back to the window, as an Android app does to apply
        // them.
        activity->Call<JavaObjectPtr>("getWindow")->Call("setAttributes", {attributes});
    });
    // Still the starting value: the task is queued and has not touched the window yet.
    EXPECT_FLOAT_EQ(device.state().windowBrightness, -1.0f);
    engine.Step();
    EXPECT_FLOAT_EQ(device.state().windowBrightness, 0.3f);
}

TEST_F(Device, SdkAndNotchAnswersArriveAsMessages) {
    // Answers are addressed by object name, so objects with exactly these names must exist when
    // the frame delivers them.
    auto* sdk = orvel::GameObject::Create("SdkProxy")->AddComponent<Receiver>();
    auto* notch = orvel::GameObject::Create("Notchfit")->AddComponent<Receiver>();
    java.CurrentActivity()->Call("login");
    java.CallStatic(java::NotchfitUtils, "obtainNotch", {java.CurrentActivity()});
    EXPECT_TRUE(sdk->got.empty());
    engine.Step();
    ASSERT_EQ(sdk->got.size(), 1u);
    // Only the type field is checked, so other fields of the answer may change freely.
    EXPECT_NE(sdk->got[0].find("\"type\":\"login\""), std::string::npos) << sdk->got[0];
    EXPECT_EQ(notch->got, Strings{"OnScreenAdapation:false|0|0"});
}

TEST_F(Device, CopiesAssetsOutOfTheAppPackage) {
    // The folders data and lua do not exist under the root yet, so the copy has to create them.
    const fs::path target = root / "data" / "lua" / "main.bytes";
    auto copy = [&](const std::string& source, bool overwrite) {
        return JavaCast<bool>(Utils("CopyAssetsFile", {source, target.string(), overwrite}));
    };
    EXPECT_TRUE(copy("lua/main.bytes", false));
    EXPECT_EQ(Read(target), "bytes");
    // An existing target is an ordinary false and leaves the file alone, unlike a bad source,
    // which throws.
    EXPECT_FALSE(copy("lua/main.bytes", false));  // exists, not overwritten
    // Overwriting is allowed here, so the existing target cannot be the reason for the refusal.
    // The sources climb out of the assets folder, are absolute, or name no asset.
    for (const char* bad : {"../outside", "/etc/hostname", "lua/missing.bytes", ""})
        EXPECT_THROW(copy(bad, true), JavaException) << bad;

    // A second install replaces the first device, here with assets elsewhere.
    fs::create_directories(root / "other" / "lua");
    std::ofstream(root / "other" / "lua" / "main.bytes") << "other";
    SimulatedDeviceOptions options;
    options.assetsFolder = (root / "other").string();
    InstallSimulatedDevice(engine, options);
    // The target still holds "bytes" from the first copy, so overwriting is needed for the new
    // content to show.
    EXPECT_TRUE(copy("lua/main.bytes", true));
    EXPECT_EQ(Read(target), "other");
}

}  // namespace
