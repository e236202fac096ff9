#pragma once
// Facts about the application, the screen and the device, as the runner (or a test) set them.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

enum class RuntimePlatform { Android, IPhonePlayer, LinuxPlayer };
enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };
enum class ScreenOrientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation };
// How the device is held; the numbers are the ones scripts see (3 landscape left, 4 right).
enum class DeviceOrientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, FaceUp, FaceDown };
enum class DeviceType { Unknown, Handheld, Console, Desktop };

struct Resolution {
    int width = 0;
    int height = 0;
};

// Everything the engine is told about the app and the device when it starts.
struct AppInfo {
    RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
    std::string productName = "GameShell";
    std::string companyName = "Tidewell";
    std::string version = "1.0.0";
    std::string persistentDataPath;   // writable, kept between runs
    std::string dataPath;             // the app's own asset data folder (read-only content)
    std::string streamingAssetsPath;  // shipped content as an address ("jar:file://...!/assets" on Android)
    std::string temporaryCachePath;
    int screenWidth = 1280;
    int screenHeight = 720;
    float screenDpi = 160;
    NetworkReachability reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
    int systemMemoryMB = 4096;
    std::string deviceModel = "GameShell Headless";
    std::string deviceName = "headless";
    std::string deviceUniqueIdentifier = "0000-headless";
    std::string operatingSystem = "Linux";
    DeviceOrientation deviceOrientation = DeviceOrientation::LandscapeLeft;
    // The graphics device the headless renderer stands for.
    int graphicsDeviceID = 0;
    std::string graphicsDeviceName = "Orvel Software Renderer";
    std::string graphicsDeviceVendor = "Tidewell";
    int graphicsDeviceVendorID = 0;
    std::string graphicsDeviceVersion = "OpenGL ES 3.0 (headless)";
    std::string graphicsDeviceType = "OpenGLES3";
    std::string processorType = "Headless CPU";
    int graphicsMemoryMB = 1024;
    std::vector<std::string> qualityNames = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
    std::vector<std::string> layerNames;  // index = layer; defaults fill the built-in ones
    bool supportsImageEffects = true;
};

class Application {
public:
    static RuntimePlatform platform();
    static bool isMobilePlatform();
    static const std::string& persistentDataPath();
    static const std::string& dataPath();
    static const std::string& streamingAssetsPath();
    static const std::string& temporaryCachePath();
    static const std::string& version();
    static const std::string& productName();
    static const std::string& companyName();
    static NetworkReachability internetReachability();
    static void SetInternetReachability(NetworkReachability reachability);
    static int targetFrameRate();
    static void SetTargetFrameRate(int fps);
    static bool runInBackground();
    static void SetRunInBackground(bool run);
    // Asks the engine to quit at the end of this frame (quit hooks run then).
    static void Quit(int exitCode = 0);
    static bool isQuitting();
    // The engine's own name and version ("Orvel", "1.0"), as crash reports name them.
    static const char* engineName() { return "Orvel"; }
    static const char* engineVersion() { return "1.0"; }
    // Pauses or resumes the app (the runner and tests); components get OnAppPause.
    static void SetPaused(bool paused);
};

class Screen {
public:
    static int width();
    static int height();
    static float dpi();
    static Resolution currentResolution();
    static void SetResolution(int width, int height, bool fullScreen);
    static bool fullScreen();
    static int sleepTimeout();  // kNeverSleep or seconds
    static void SetSleepTimeout(int value);
    static constexpr int kNeverSleep = -1;
    static ScreenOrientation orientation();
    static void SetOrientation(ScreenOrientation orientation);
    struct Autorotation {
        bool landscapeLeft = true, landscapeRight = true, portrait = true, portraitUpsideDown = true;
    };
    static Autorotation autorotation();
    static void SetAutorotation(const Autorotation& allowed);
    // Called after the resolution changes (the runner's log, UI roots).
    static uint64_t AddResolutionListener(std::function<void(Resolution)> fn);
    static void RemoveResolutionListener(uint64_t id);
};

class QualitySettings {
public:
    static int GetQualityLevel();
    static void SetQualityLevel(int index, bool applyExpensiveChanges = true);
    static const std::vector<std::string>& names();
};

class SystemInfo {
public:
    static int systemMemorySize();  // MB
    static const std::string& deviceModel();
    static const std::string& deviceName();
    static const std::string& deviceUniqueIdentifier();
    static const std::string& operatingSystem();
    static int processorCount();
    // Handheld on mobile platforms, Desktop elsewhere.
    static DeviceType deviceType();
    static std::string_view DeviceTypeName(DeviceType type);
    static int graphicsDeviceID();
    static const std::string& graphicsDeviceName();
    static const std::string& graphicsDeviceVendor();
    static int graphicsDeviceVendorID();
    static const std::string& graphicsDeviceVersion();
    static const std::string& graphicsDeviceType();  // the graphics API
    static const std::string& processorType();
    static int graphicsMemorySize();  // MB
    static bool supportsImageEffects();
};

// Sensors of the device.
class Device {
public:
    static DeviceOrientation orientation();
    // The simulated device is turned (tests, the runner).
    static void SetOrientation(DeviceOrientation orientation);
};

class LayerMask {
public:
    static int NameToLayer(const std::string& name);  // -1 when unknown
    static std::string LayerToName(int layer);        // "" when unnamed
    static int GetMask(const std::vector<std::string>& names);
};

}  // namespace orvel
