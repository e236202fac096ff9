#pragma once
// The shell's build switches, fixed names and the values that describe this build of the app.
//
//   AppConst::ExtName                    a constant of the build
//   AppConst::Current().plantform        a value of this app (per app: a new engine starts fresh)
//   AppConst::WebUrl()                   a build setting (BuildSettings)
//
// The script export binds the values field by field through ForEachValue and the constants
// through ForEachConstant, so a value added here is exported by adding one line there.
#include <string>
#include <string_view>
#include <vector>

#include "orvel/Engine.h"

// The platform configuration could not be read: it names the resource and what is wrong. Fatal:
// the frame loop logs it and the app quits with a non-zero exit code.
struct ConfigError : orvel::FatalError {
    using orvel::FatalError::FatalError;
};

// What reading "plantformConfig" yields beyond AppConst's own values.
struct PlantformConfig {
    bool found = false;  // the resource exists (else every value kept its default)
    bool isAll = false;  // unpack every shipped file, not only those of priority 0 and 1
    // "patches": true: the update asks for the patch list beside files.txt and fetches patches
    // for changed files whose local copy is a patch's base (docs/update.md). Off by default.
    bool patches = false;
    // Public keys of signed releases ("contentKeys"): when any is given, a file list is taken only
    // with a valid signature by one of them (docs/update.md, "Signed releases").
    std::vector<std::string> contentKeys;
    // Keep the last content that started well and go back to it after failed starts ("contentRollback").
    bool contentRollback = false;
    // How long new content runs after Game.OnInitOK before it counts as started well
    // ("contentSettleSeconds", app time).
    double contentSettleSeconds = 10;
};

class AppConst {
public:
    static constexpr int TimerInterval = 1;
    static constexpr int GameFrameRate = 30;
    static constexpr const char* AppName = "GameShell";
    static constexpr const char* LuaTempDir = "Lua/";
    static constexpr const char* AppPrefix = "GameShell_";
    static constexpr const char* ExtName = ".orvel3d";
    static constexpr const char* AssetDir = "StreamingAssets";
    static const std::string& WebUrl();
    static const std::string& REYUN_APPID();

    // This app's values, created with their defaults on first use.
    static AppConst& Current();

    bool DebugMode = false;
    bool UpdateMode = true;
    bool LuaByteMode = !DebugMode;
    bool LuaBundleMode = !DebugMode;
    std::string UserId;
    int SocketPort = 0;
    std::string SocketAddress;
    std::string pkgId;
    std::string plantform;
    std::string channel;
    std::string versionCode;
    std::string bundleVersion;
    std::string packageName;
    std::string updateUrl;
    std::string versionUrl;
    std::string versionStr;
    std::string createTime;
    std::string marketPackageName;
    std::string marketWeburl;
    bool isAuditing = false;
    std::vector<std::string> buildInScenes;
    std::string assetVersion;
    std::string appVersion;
    std::string scriptVersion;
    std::string resVersion;
    int screenWidth = 0;
    int screenHeight = 0;
    float screenDpi = 0;

    // The app's asset data path + "/GameShell" (development mode only).
    static std::string FrameworkRoot();

    // Reads the built-in resource "plantformConfig" into the values above. A missing resource
    // leaves every value as it is. Throws ConfigError when the text is not a JSON object or a
    // key has a value of the wrong kind.
    static PlantformConfig ReadPlantformConfig();
    // The same for the resource's text.
    static PlantformConfig ApplyPlantformConfig(std::string_view json);

    // f(name, &AppConst::member) for every value, in the order above.
    template <class F>
    static void ForEachValue(F&& f) {
        f("DebugMode", &AppConst::DebugMode);
        f("UpdateMode", &AppConst::UpdateMode);
        f("LuaByteMode", &AppConst::LuaByteMode);
        f("LuaBundleMode", &AppConst::LuaBundleMode);
        f("UserId", &AppConst::UserId);
        f("SocketPort", &AppConst::SocketPort);
        f("SocketAddress", &AppConst::SocketAddress);
        f("pkgId", &AppConst::pkgId);
        f("plantform", &AppConst::plantform);
        f("channel", &AppConst::channel);
        f("versionCode", &AppConst::versionCode);
        f("bundleVersion", &AppConst::bundleVersion);
        f("packageName", &AppConst::packageName);
        f("updateUrl", &AppConst::updateUrl);
        f("versionUrl", &AppConst::versionUrl);
        f("versionStr", &AppConst::versionStr);
        f("createTime", &AppConst::createTime);
        f("marketPackageName", &AppConst::marketPackageName);
        f("marketWeburl", &AppConst::marketWeburl);
        f("isAuditing", &AppConst::isAuditing);
        f("buildInScenes", &AppConst::buildInScenes);
        f("assetVersion", &AppConst::assetVersion);
        f("appVersion", &AppConst::appVersion);
        f("scriptVersion", &AppConst::scriptVersion);
        f("resVersion", &AppConst::resVersion);
        f("screenWidth", &AppConst::screenWidth);
        f("screenHeight", &AppConst::screenHeight);
        f("screenDpi", &AppConst::screenDpi);
    }

    // f(name, getter) for every read-only value: the constants, the settings and FrameworkRoot.
    // Each getter is called when the value is read.
    template <class F>
    static void ForEachConstant(F&& f) {
        f("TimerInterval", [] { return TimerInterval; });
        f("GameFrameRate", [] { return GameFrameRate; });
        f("AppName", [] { return std::string(AppName); });
        f("LuaTempDir", [] { return std::string(LuaTempDir); });
        f("AppPrefix", [] { return std::string(AppPrefix); });
        f("ExtName", [] { return std::string(ExtName); });
        f("AssetDir", [] { return std::string(AssetDir); });
        f("WebUrl", [] { return WebUrl(); });
        f("REYUN_APPID", [] { return REYUN_APPID(); });
        f("FrameworkRoot", [] { return FrameworkRoot(); });
    }
};
