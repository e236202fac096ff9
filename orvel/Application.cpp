/*
 * Keeps the current values that describe the app, screen, device, quality and layers, and reads
 * the clock of the current world. The first group lives in one state object obtained through the
 * current engine, seeded from the engine's options when it is built. Setters change that object,
 * so later getters see the new value while the options stay as given. Most setters just store;
 * pausing also broadcasts to the world, and a resolution change also calls the registered
 * listeners. Time holds nothing here and goes to the world on each call.
 */
#include "orvel/Application.h"

#include <algorithm>
#include <thread>

#include "orvel/Engine.h"
#include "orvel/Time.h"
#include "orvel/World.h"

namespace orvel {
namespace {

// The mutable side of the app's facts, per app.
struct AppState {
    // A copy of the start options. Reachability and device orientation are changed in here, not in
    // the engine's own options.
    AppInfo info;
    int targetFrameRate = 30;
    bool runInBackground = false;
    bool paused = false;
    Resolution resolution;
    bool fullScreen = true;
    int sleepTimeout = -2;  // the system setting
    ScreenOrientation orientation = ScreenOrientation::LandscapeLeft;
    Screen::Autorotation autorotation;
    int qualityLevel = 3;
    // Id and callback pairs in the order they were added, which is also the order they are called.
    std::vector<std::pair<uint64_t, std::function<void(Resolution)>>> resolutionListeners;
    // Ids start at 1 and count up, so removing a listener does not free its id for a later one.
    uint64_t nextListener = 1;

    // The starting resolution is taken from info once. SetResolution later changes only the
    // resolution field, so info keeps the size given at start.
    AppState() : info(Engine::Current().options().app) {
        resolution = {info.screenWidth, info.screenHeight};
        // One slot for each bit of a 32-bit mask, and the loop below can index the first six
        // without a check. A longer list is left as it is.
        if (info.layerNames.size() < 32) info.layerNames.resize(32);
        // Names given by the app win, since a built-in name goes only into an empty slot. With
        // "Fx" given for layer 1, layer 1 stays "Fx" while an unnamed layer 4 becomes "Water".
        const char* builtin[] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI"};
        for (int i = 0; i < 6; ++i)
            if (info.layerNames[i].empty()) info.layerNames[i] = builtin[i];
    }
};

// One state per engine, so values set under one engine do not show under another.
AppState& State() { return Engine::Current().Statics<AppState>(); }

}  // namespace

RuntimePlatform Application::platform() { return State().info.platform; }
bool Application::isMobilePlatform() {
    auto p = platform();
    return p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer;
}
// The string getters return references into the state object, not copies, so a caller that
// outlives the engine must copy the string.
const std::string& Application::persistentDataPath() { return State().info.persistentDataPath; }
const std::string& Application::dataPath() { return State().info.dataPath; }
const std::string& Application::streamingAssetsPath() { return State().info.streamingAssetsPath; }
const std::string& Application::temporaryCachePath() { return State().info.temporaryCachePath; }
const std::string& Application::version() { return State().info.version; }
const std::string& Application::productName() { return State().info.productName; }
const std::string& Application::companyName() { return State().info.companyName; }
NetworkReachability Application::internetReachability() { return State().info.reachability; }
void Application::SetInternetReachability(NetworkReachability r) { State().info.reachability = r; }
int Application::targetFrameRate() { return State().targetFrameRate; }
void Application::SetTargetFrameRate(int fps) { State().targetFrameRate = fps; }
bool Application::runInBackground() { return State().runInBackground; }
void Application::SetRunInBackground(bool run) { State().runInBackground = run; }
void Application::Quit(int exitCode) { Engine::Current().RequestQuit(exitCode); }
bool Application::isQuitting() { return Engine::Current().quitRequested(); }
// Setting the value already held returns early, so components hear only real changes. The flag is
// stored before the broadcast, so a handler that sets the same value again returns at once instead
// of recursing.
void Application::SetPaused(bool paused) {
    auto& s = State();
    if (s.paused == paused) return;
    s.paused = paused;
    CurrentWorld().BroadcastPause(paused);
}

int Screen::width() { return State().resolution.width; }
int Screen::height() { return State().resolution.height; }
float Screen::dpi() { return State().info.screenDpi; }
Resolution Screen::currentResolution() { return State().resolution; }
// The new size is not compared with the old one, so setting the same resolution again still calls
// the listeners.
void Screen::SetResolution(int width, int height, bool fullScreen) {
    auto& s = State();
    s.resolution = {width, height};
    s.fullScreen = fullScreen;
    // The loop runs over a copy because a callback may add or remove listeners, which would
    // invalidate iterators of the live list. One removed during the round is still called in it;
    // one added waits for the next.
    auto listeners = s.resolutionListeners;
    for (auto& [id, fn] : listeners) fn(s.resolution);
}
bool Screen::fullScreen() { return State().fullScreen; }
int Screen::sleepTimeout() { return State().sleepTimeout; }
void Screen::SetSleepTimeout(int value) { State().sleepTimeout = value; }
ScreenOrientation Screen::orientation() { return State().orientation; }
void Screen::SetOrientation(ScreenOrientation o) { State().orientation = o; }
Screen::Autorotation Screen::autorotation() { return State().autorotation; }
void Screen::SetAutorotation(const Autorotation& allowed) { State().autorotation = allowed; }
uint64_t Screen::AddResolutionListener(std::function<void(Resolution)> fn) {
    auto& s = State();
    // The id is stored first and incremented in the return, so the caller gets the same number
    // that is in the list.
    s.resolutionListeners.emplace_back(s.nextListener, std::move(fn));
    return s.nextListener++;
}
void Screen::RemoveResolutionListener(uint64_t id) {
    // An unknown or already removed id matches nothing and is harmless.
    std::erase_if(State().resolutionListeners, [id](auto& l) { return l.first == id; });
}

int QualitySettings::GetQualityLevel() { return State().qualityLevel; }
void QualitySettings::SetQualityLevel(int index, bool) {
    auto& s = State();
    // With six names, 9 becomes 5 and -1 becomes 0. The inner max keeps the upper bound at 0 for
    // an empty list, as clamp needs a bound not below the lower one.
    s.qualityLevel = std::clamp(index, 0, std::max(0, int(s.info.qualityNames.size()) - 1));
}
const std::vector<std::string>& QualitySettings::names() { return State().info.qualityNames; }

int SystemInfo::systemMemorySize() { return State().info.systemMemoryMB; }
const std::string& SystemInfo::deviceModel() { return State().info.deviceModel; }
const std::string& SystemInfo::deviceName() { return State().info.deviceName; }
const std::string& SystemInfo::deviceUniqueIdentifier() { return State().info.deviceUniqueIdentifier; }
const std::string& SystemInfo::operatingSystem() { return State().info.operatingSystem; }
bool SystemInfo::supportsImageEffects() { return State().info.supportsImageEffects; }
// The standard library may report 0 when the count is unknown; callers get at least 1.
int SystemInfo::processorCount() { return int(std::max(1u, std::thread::hardware_concurrency())); }
DeviceType SystemInfo::deviceType() {
    return Application::isMobilePlatform() ? DeviceType::Handheld : DeviceType::Desktop;
}
std::string_view SystemInfo::DeviceTypeName(DeviceType type) {
    switch (type) {
        case DeviceType::Handheld: return "Handheld";
        case DeviceType::Console: return "Console";
        case DeviceType::Desktop: return "Desktop";
        case DeviceType::Unknown: break;
    }
    // Reached for Unknown and for values outside the enum. With no default label, compilers can
    // warn when a new enumerator is not handled.
    return "Unknown";
}
int SystemInfo::graphicsDeviceID() { return State().info.graphicsDeviceID; }
const std::string& SystemInfo::graphicsDeviceName() { return State().info.graphicsDeviceName; }
const std::string& SystemInfo::graphicsDeviceVendor() { return State().info.graphicsDeviceVendor; }
int SystemInfo::graphicsDeviceVendorID() { return State().info.graphicsDeviceVendorID; }
const std::string& SystemInfo::graphicsDeviceVersion() { return State().info.graphicsDeviceVersion; }
const std::string& SystemInfo::graphicsDeviceType() { return State().info.graphicsDeviceType; }
const std::string& SystemInfo::processorType() { return State().info.processorType; }
int SystemInfo::graphicsMemorySize() { return State().info.graphicsMemoryMB; }

DeviceOrientation Device::orientation() { return State().info.deviceOrientation; }
void Device::SetOrientation(DeviceOrientation o) { State().info.deviceOrientation = o; }

int LayerMask::NameToLayer(const std::string& name) {
    auto& names = State().info.layerNames;
    // The lowest index wins when a name occurs twice. An empty name is refused because unnamed
    // slots hold empty strings and would match it.
    for (size_t i = 0; i < names.size(); ++i)
        if (!name.empty() && names[i] == name) return int(i);
    return -1;
}
std::string LayerMask::LayerToName(int layer) {
    auto& names = State().info.layerNames;
    return layer >= 0 && layer < int(names.size()) ? names[layer] : "";
}
// Unknown names add no bit and repeated names change nothing. With the built-in names, "Default"
// and "UI" are layers 0 and 5, giving 1 | 32 = 33.
int LayerMask::GetMask(const std::vector<std::string>& names) {
    int mask = 0;
    for (auto& n : names)
        if (int l = NameToLayer(n); l >= 0) mask |= 1 << l;
    return mask;
}

double Time::time() { return CurrentWorld().time.time; }
double Time::deltaTime() { return CurrentWorld().time.deltaTime; }
double Time::unscaledTime() { return CurrentWorld().time.unscaledTime; }
double Time::unscaledDeltaTime() { return CurrentWorld().time.unscaledDeltaTime; }
double Time::realtimeSinceStartup() { return CurrentWorld().time.realtime; }
uint64_t Time::frameCount() { return CurrentWorld().time.frameCount; }
double Time::timeScale() { return CurrentWorld().time.timeScale; }
// Negative scales become 0, which keeps time from running backwards.
void Time::SetTimeScale(double scale) { CurrentWorld().time.timeScale = std::max(0.0, scale); }
double Time::fixedDeltaTime() { return CurrentWorld().time.fixedDeltaTime; }
void Time::SetFixedDeltaTime(double seconds) {
    // Zero or a negative step is ignored and the previous step stays in force.
    if (seconds > 0) CurrentWorld().time.fixedDeltaTime = seconds;
}

}  // namespace orvel
