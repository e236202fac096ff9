#pragma once
// A simulated Android device behind the Java bridge: the game's activity with its channel SDK,
// the maker's helper classes, the analytics class, java.io readers and the window API. Every
// handler gives a plausible answer; SDK answers arrive later as messages to scene objects, as
// they would from the real SDK. The runner installs it when the platform is Android.
//
// Tests change single handlers after installing it:
//   auto& device = orvel::native::InstallSimulatedDevice(engine);
//   JavaBridge::Current().SetStaticMethod(java::AppUtils, "getMac", [](const JavaArgs&) -> JavaValue {
//       throw JavaException("java.lang.SecurityException", "no permission");
//   });
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "orvel/native/JavaBridge.h"

namespace orvel {
class Engine;
}

namespace orvel::native {

// The Java classes the shell calls.
namespace java {
inline constexpr const char* MTAProxy = "com.tidewell.MTAProxy";
inline constexpr const char* AppUtils = "com.tidewell.gamelib.AppUtils";
inline constexpr const char* Clipboard = "com.tidewell.gamelib.Clipboard";
inline constexpr const char* NotchfitUtils = "com.tidewell.gamelib.NotchfitUtils";
inline constexpr const char* FileReader = "java.io.FileReader";
inline constexpr const char* BufferedReader = "java.io.BufferedReader";
inline constexpr const char* Window = "android.view.Window";
inline constexpr const char* LayoutParams = "android.view.WindowManager$LayoutParams";
}  // namespace java

struct SimulatedDeviceOptions {
    std::string activityClass = "com.tidewell.game.GameActivity";
    // The scene object of the SDK bridge, which receives "OnSdkMessage" answers.
    std::string sdkObjectName = "SdkProxy";
    // The object that receives "OnScreenAdapation" after obtainNotch.
    std::string notchObjectName = "Notchfit";
    std::string notchData = "false|0|0";
    std::string appInfo = R"({"CurrChannel":"0"})";  // GetAppInfo
    std::string simOperator = "46000";                // CheckSIM
    std::string umid = "sim-umid-0001";               // analytics identifier
    std::vector<std::string> installedApps;           // checkApp, CallThirdApp
    std::map<std::string, std::string> strings;       // getStringById; "app_name" defaults to the product name
    // The helper's identifiers (AppUtils.getStepDeviceId, getAndroidId, ...).
    std::string stepDeviceId = "sim-step-device-0001";
    std::string androidId = "5f3c9a1e7b2d4c60";
    std::string mac = "02:00:00:00:00:00";
    std::string imei = "860000000000001";
    std::string imsi = "460000000000001";
    std::string serialNumber = "SIM0000001";
    // getTotalMemory and getAvailMemory in MB; < 0: the app's memory size and 45 % of it.
    double totalMemoryMB = -1;
    double availMemoryMB = -1;
    float brightness = 0.5f;                          // AppUtils.getBrightness, 0..1
    // Files the java.io readers can open. "/proc/meminfo" is added from the app's memory size
    // unless given here.
    std::map<std::string, std::string> files;
    // Where CopyAssetsFile reads the app package's assets; empty: <app package>/content.
    std::string assetsFolder;
};

// What the device was asked to do, for tests and the runner's log.
struct SimulatedDeviceState {
    std::string clipboard;
    float brightness = 0.5f;
    float windowBrightness = -1.0f;  // the activity window's screenBrightness (-1: system setting)
    bool notchApplied = false;
    int restarts = 0;
    std::vector<std::pair<int32_t, std::string>> analyticsEvents;  // SubmitMTAEvent
    std::string analyticsUserData;                                   // SetUserExtraData
    std::vector<std::string> launchedApps;                           // CallThirdApp
};

class SimulatedDevice {
public:
    const SimulatedDeviceOptions& options() const { return options_; }
    SimulatedDeviceState& state() { return state_; }
    // The installed device of the running app, or null.
    static SimulatedDevice* Current();

    explicit SimulatedDevice(SimulatedDeviceOptions options) : options_(std::move(options)) {}

private:
    SimulatedDeviceOptions options_;
    SimulatedDeviceState state_;
};

// Creates the device for this engine, registers its classes with the Java bridge and makes its
// activity the current one. Installing again replaces the device and its handlers.
SimulatedDevice& InstallSimulatedDevice(Engine& engine, SimulatedDeviceOptions options = {});

}  // namespace orvel::native
