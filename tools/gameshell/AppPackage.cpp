/*
 * Turns an app package folder and the runner's options into the engine's start options.
 * LoadAppPackage reads app.json, checks each value it takes over, maps the platform and network
 * names, and finally creates the data folders and derives the paths. The first problem ends the
 * load with a message, and `out` may then be partly filled, so it should be used only after a true
 * result. Folders are created after the checks, so a package or option that is refused leaves no
 * data folder behind.
 */
#include "tools/gameshell/AppPackage.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "orvel/OutsideJson.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

// A variable that is set but empty counts as unset, since it would otherwise give a path relative
// to the working directory. With only HOME=/home/u, the product "Game" gets
// /home/u/.local/share/gameshell/Game; with neither variable the temporary folder is used.
std::string DefaultDataFolder(const std::string& productName) {
    fs::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) base = fs::path(home) / ".local" / "share";
    else base = fs::temp_directory_path();
    return (base / "gameshell" / productName).string();
}

namespace {

template <class T>
bool Read(const json& j, const char* key, T& out, std::string& error) {
    // An absent key is a success that leaves `out` alone, so the default already held there stays
    // in force. Only a value that cannot be converted is an error.
    auto it = j.find(key);
    if (it == j.end()) return true;
    try {
        out = it->get<T>();
        return true;
    } catch (const std::exception&) {
        error = std::string("app.json: \"") + key + "\" has the wrong type";
        return false;
    }
}

// A screen of 16384 pixels a side is past any device; its pictures would take gigabytes.
constexpr double kMaxScreenSide = 16384;
constexpr double kMaxDpi = 2000;

// A number in [low, high]; a screen of -5 or 2e9 pixels is a typing error, not a device.
template <class T>
bool ReadBounded(const json& j, const char* key, double low, double high, T& out, std::string& error) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    // is_number comes first because get<double> throws on other types. Both ends are allowed, so a
    // width of 1 or 16384 passes. The comparison is made on the double, so a value out of range is
    // refused before the cast to T, where it might not fit.
    if (!it->is_number() || it->get<double>() < low || it->get<double>() > high) {
        char range[64];
        std::snprintf(range, sizeof range, "%g to %g", low, high);
        error = std::string("app.json: screen \"") + key + "\" takes a number from " + range + " (not " + it->dump() + ")";
        return false;
    }
    out = static_cast<T>(it->get<double>());
    return true;
}

}  // namespace

bool LoadAppPackage(const RunnerOptions& options, orvel::EngineOptions& out, std::string& error) {
    std::error_code ec;
    // Made absolute so that the paths stored in `out` still hold if the working directory changes
    // later.
    fs::path app = fs::absolute(options.app, ec);
    if (!fs::is_directory(app, ec)) {
        error = "app package " + options.app + " is not a folder";
        return false;
    }
    std::ifstream in(app / "app.json");
    if (!in) {
        error = "app package " + app.string() + " has no app.json";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string why;
    json j = orvel::ParseOutsideJson<json>(text.str(), why);
    // A parse that failed gives a discarded value; valid JSON of another kind, such as a list, is
    // refused as well because the lookups below need an object.
    if (j.is_discarded() || !j.is_object()) {
        error = (app / "app.json").string() + " is not a JSON object" + (why.empty() ? "" : " (" + why + ")");
        return false;
    }

    orvel::AppInfo& info = out.app;
    if (!Read(j, "productName", info.productName, error) || !Read(j, "companyName", info.companyName, error) ||
        !Read(j, "version", info.version, error) || !Read(j, "scenes", out.buildScenes, error))
        return false;
    if (auto s = j.find("screen"); s != j.end() && s->is_object()) {
        if (!ReadBounded(*s, "width", 1, kMaxScreenSide, info.screenWidth, error) ||
            !ReadBounded(*s, "height", 1, kMaxScreenSide, info.screenHeight, error) ||
            !ReadBounded(*s, "dpi", 1, kMaxDpi, info.screenDpi, error))
            return false;
    }
    for (const std::string& scene : out.buildScenes) {
        std::error_code missing;
        // A scene is named without folder or extension: "Main" stands for scenes/Main.scene.
        // Refusing '/' and ".." keeps the lookup inside the scenes folder.
        bool plain = !scene.empty() && scene.find('/') == std::string::npos && scene.find("..") == std::string::npos;
        if (!plain || !fs::is_regular_file(app / "scenes" / (scene + ".scene"), missing)) {
            error = "app.json lists the scene \"" + scene + "\" but " + app.string() + " has no scenes/" + scene + ".scene";
            return false;
        }
    }
    if (auto d = j.find("device"); d != j.end() && d->is_object()) {
        if (!Read(*d, "model", info.deviceModel, error) || !Read(*d, "name", info.deviceName, error) ||
            !Read(*d, "memoryMB", info.systemMemoryMB, error) || !Read(*d, "uniqueIdentifier", info.deviceUniqueIdentifier, error))
            return false;
    }
    if (auto l = j.find("layers"); l != j.end() && l->is_object()) {
        // All 32 slots exist before the loop, so an index that passes the 0..31 check can be
        // written directly, whatever order the keys come in.
        info.layerNames.resize(32);
        for (auto& [index, name] : l->items()) {
            // The whole key is the number: "12x", " 13" and "4294967304" are no layers.
            int i = -1;
            auto [end, ec] = std::from_chars(index.data(), index.data() + index.size(), i);
            // from_chars stops at the first character it cannot use, so the end pointer shows
            // whether the whole key was read: "12x" stops after "12" and becomes -1. "-1" is read
            // in full, and the range check below refuses it.
            if (ec != std::errc() || end != index.data() + index.size()) i = -1;
            if (i < 0 || i > 31 || !name.is_string()) {
                error = "app.json: layer \"" + index + "\" must be a whole number 0..31 (digits only) with a text name";
                return false;
            }
            info.layerNames[i] = name.get<std::string>();
        }
    }

    if (options.platform == "android") info.platform = orvel::RuntimePlatform::Android;
    else if (options.platform == "ios") info.platform = orvel::RuntimePlatform::IPhonePlayer;
    else if (options.platform == "linux") info.platform = orvel::RuntimePlatform::LinuxPlayer;
    else {
        error = "--platform must be android, ios or linux (not " + options.platform + ")";
        return false;
    }
    if (options.network == "wifi") info.reachability = orvel::NetworkReachability::ReachableViaLocalAreaNetwork;
    else if (options.network == "carrier") info.reachability = orvel::NetworkReachability::ReachableViaCarrierDataNetwork;
    else if (options.network == "none") info.reachability = orvel::NetworkReachability::NotReachable;
    else {
        error = "--network must be wifi, carrier or none (not " + options.network + ")";
        return false;
    }
    // The last case can only be linux, because other platform names have returned above.
    info.operatingSystem = options.platform == "android" ? "Android OS 12 / API-31" : options.platform == "ios" ? "iOS 16" : "Linux";

    // The default folder depends on productName, so this has to come after app.json has been read.
    fs::path data = options.data.empty() ? fs::path(DefaultDataFolder(info.productName)) : fs::absolute(options.data, ec);
    // A folder that exists already is not an error, so later runs with the same product name find
    // their earlier data again.
    fs::create_directories(data, ec);
    if (ec) {
        error = "cannot create the data folder " + data.string() + ": " + ec.message();
        return false;
    }
    info.persistentDataPath = data.lexically_normal().string();
    if (!info.persistentDataPath.empty() && info.persistentDataPath.back() == '/') info.persistentDataPath.pop_back();
    info.temporaryCachePath = (data / "cache").string();
    fs::create_directories(info.temporaryCachePath, ec);
    info.dataPath = app.lexically_normal().string();
    // Normalising "/srv/App/" keeps the final slash; it is dropped so that the suffixes added
    // below do not double it.
    if (!info.dataPath.empty() && info.dataPath.back() == '/') info.dataPath.pop_back();
    info.streamingAssetsPath = info.platform == orvel::RuntimePlatform::Android
                                   ? "jar:file://" + info.dataPath + "!/assets"
                                   : info.dataPath + "/content";
    out.appPackagePath = info.dataPath;
    out.fixedDelta = options.fixedDt;
    return true;
}
