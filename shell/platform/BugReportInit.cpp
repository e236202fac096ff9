/*
 * Reads the crash reporter's settings from a built-in JSON resource and sets the client up with
 * them once, at start-up. OnStart takes the settings from Read, configures the client, initialises
 * it if there is an application id, and hands it a static function that collects device data for
 * the reports. Missing or malformed settings end up as empty strings, so start-up carries on
 * without an id.
 */
#include "shell/platform/BugReportInit.h"

#include <nlohmann/json.hpp>

#include "orvel/Application.h"
#include "orvel/Assets.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "shell/config/AppConst.h"
#include "shell/platform/BugReportAgent.h"

namespace {
constexpr const char* kResource = "bugReportConfig";
}

BugReportSettings BugReportSettings::Read() {
    BugReportSettings settings;
    auto asset = orvel::Resources::Load<orvel::TextAsset>(kResource);
    if (!asset) return settings;
    // With exceptions turned off, broken JSON gives a discarded value, which is not an object and
    // so ends in the warning below.
    auto json = nlohmann::json::parse(asset->text(), nullptr, false);
    // A key that is absent or holds something other than a string, such as a number, reads as "".
    auto text = [&](const char* key) -> std::string {
        auto it = json.find(key);
        return it != json.end() && it->is_string() ? it->get<std::string>() : "";
    };
    if (!json.is_object()) {
        orvel::Log::Warning(std::string("crash reporter: the resource ") + kResource +
                            " is not a JSON object; crash reports stay off");
        return settings;
    }
    settings.appId = text("appId");
    settings.uploadUrl = text("uploadUrl");
    return settings;
}

CrashKeyValues BugReportInit::MyLogCallbackExtrasHandler() {
    using orvel::SystemInfo;
    BugReportAgent::PrintLog(LogSeverity::Log, "extra handler");
    CrashKeyValues extras = {
        {"ScreenSolution", std::to_string(orvel::Screen::width()) + "x" + std::to_string(orvel::Screen::height())},
        {"deviceModel", SystemInfo::deviceModel()},
        {"deviceName", SystemInfo::deviceName()},
        {"deviceType", std::string(SystemInfo::DeviceTypeName(SystemInfo::deviceType()))},
        {"deviceUId", SystemInfo::deviceUniqueIdentifier()},
        {"gDId", std::to_string(SystemInfo::graphicsDeviceID())},
        {"gDName", SystemInfo::graphicsDeviceName()},
        {"gDVdr", SystemInfo::graphicsDeviceVendor()},
        {"gDVer", SystemInfo::graphicsDeviceVersion()},
        {"gDVdrID", std::to_string(SystemInfo::graphicsDeviceVendorID())},
        {"graphicsMemorySize", std::to_string(SystemInfo::graphicsMemorySize())},
        {"systemMemorySize", std::to_string(SystemInfo::systemMemorySize())},
        {std::string(orvel::Application::engineName()) + "Version", orvel::Application::engineVersion()},
    };
    BugReportAgent::PrintLog(LogSeverity::LogInfo, "Package extra data");
    return extras;
}

// The channel, report level and upload address are set before InitWithAppId, because initialising
// the client is what posts the reports of earlier runs.
void BugReportInit::OnStart() {
    const AppConst& app = AppConst::Current();
    BugReportSettings settings = BugReportSettings::Read();
    BugReportAgent::ConfigDebugMode(true);
    // Platform and channel are joined into one name: "android" and "demo" give "android_demo". The
    // user is still empty here.
    BugReportAgent::ConfigDefault(app.plantform + "_" + app.channel, app.bundleVersion, "", 0);
    BugReportAgent::ConfigAutoReportLogLevel(LogSeverity::LogError);
    BugReportAgent::ConfigAutoQuitApplication(false);
    BugReportAgent::SetUploadUrl(settings.uploadUrl);
    if (settings.appId.empty())
        orvel::Log::Info(std::string("crash reporter: no application id in the resource ") + kResource +
                         "; crash reports stay off (a fatal fault is still written to the device and explained on stderr)");
    else
        BugReportAgent::InitWithAppId(settings.appId);
    // Installed with or without an application id, which is what the message above promises for
    // fatal faults.
    BugReportAgent::EnableExceptionHandler();
    BugReportAgent::SetLogCallbackExtrasHandler(&BugReportInit::MyLogCallbackExtrasHandler);
    // The provider is a static function, so the client can go on calling it after this object is
    // gone.
    orvel::Destroy(this);
}
