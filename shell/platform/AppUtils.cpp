#include "shell/platform/AppUtils.h"

#include "orvel/Application.h"
#include "orvel/native/JavaBridge.h"
#include "shell/config/AppConst.h"
#include "shell/platform/NativeCall.h"

namespace {

// The Java class is looked up by this string at run time, so it has to match the full class name,
// package included.
constexpr const char* kClass = "com.tidewell.gamelib.AppUtils";

using orvel::native::JavaArgs;
using orvel::native::JavaValue;

// A Java String that may be null.
std::optional<std::string> Text(const char* method, const char* context, JavaArgs args = {}) {
    // Asks for the raw JavaValue, with an empty one as the default, so that null can be tested
    // before the cast to a string.
    JavaValue value = native_call::CallHelper<JavaValue>(kClass, method, context, JavaValue{}, std::move(args));
    if (orvel::native::IsNull(value)) return std::nullopt;
    // A cast that throws ends as none here, which keeps the promise that no operation throws.
    return native_call::Guarded(context, std::optional<std::string>(),
                                [&] { return std::optional(orvel::native::JavaCast<std::string>(value)); });
}

}  // namespace

std::optional<std::string> AppUtils::GetStringById(const std::string& stringId) {
    return Text("getStringById", "AppUtils.GetStringById", {stringId});
}
std::optional<std::string> AppUtils::GetStepDeviceId() { return Text("getStepDeviceId", "AppUtils.GetStepDeviceId"); }
std::optional<std::string> AppUtils::GetAndroidId() { return Text("getAndroidId", "AppUtils.GetAndroidId"); }
std::optional<std::string> AppUtils::GetMac() { return Text("getMac", "AppUtils.GetMac"); }
std::optional<std::string> AppUtils::GetIMEI() { return Text("getIMEI", "AppUtils.GetIMEI"); }
std::optional<std::string> AppUtils::GetIMSI() { return Text("getIMSI", "AppUtils.GetIMSI"); }
// The Java method is named getSerialNumber; GetSN appears only in the context label.
std::optional<std::string> AppUtils::GetSN() { return Text("getSerialNumber", "AppUtils.GetSN"); }

double AppUtils::GetAvailMemory() {
    return native_call::CallHelper<double>(kClass, "getAvailMemory", "AppUtils.GetAvailMemory", 0.0);
}

double AppUtils::GetTotalMemory() {
    // The fallback is an argument of the call below, so the engine is asked even when Java then
    // answers.
    double engineFigure = orvel::SystemInfo::systemMemorySize();
    return native_call::CallHelper<double>(kClass, "getTotalMemory", "AppUtils.GetTotalMemory", engineFigure);
}

void AppUtils::SetBrightness(float brightness) {
    native_call::CallHelper(kClass, "setBrightness", "AppUtils.SetBrightness", {brightness});
}

float AppUtils::GetBrightness() {
    return native_call::CallHelper<float>(kClass, "getBrightness", "AppUtils.GetBrightness", -1.0f);
}

void AppUtils::RestartApp(int delay) {
    // The cast fixes the argument as a 32-bit integer, the width of a Java int. The argument list
    // tells this call from the one below, which uses the same Java name without arguments.
    native_call::CallHelper(kClass, "restartApp", "AppUtils.RestartApp", {int32_t(delay)});
}

void AppUtils::RestartApp() { native_call::CallHelper(kClass, "restartApp", "AppUtils.RestartApp"); }

bool AppUtils::CheckApp(const std::string& packName) {
    return native_call::CallHelper<bool>(kClass, "checkApp", "AppUtils.CheckApp", false, {packName});
}

void AppUtils::UpgradeApp(const std::string& packageName, const std::string& marketPackageName,
                          const std::string& marketWeburl) {
    native_call::CallHelper(kClass, "upgradeApk", "AppUtils.UpgradeApp", {packageName, marketPackageName, marketWeburl});
}

void AppUtils::UpgradeApp() {
    const AppConst& app = AppConst::Current();
    UpgradeApp(app.packageName, app.marketPackageName, app.marketWeburl);
}

void AppUtils::CallThirdApp(const std::string& packageName) {
    // Java method names are case-sensitive: this one, CheckSIM and CopyAssetsFile start with a
    // capital, unlike the others here.
    native_call::CallHelper(kClass, "CallThirdApp", "AppUtils.CallThirdApp", {packageName});
}

std::string AppUtils::CheckSIM() {
    // Failure gives an empty string rather than none, so a caller cannot tell it from an empty
    // answer.
    return native_call::CallHelper<std::string>(kClass, "CheckSIM", "AppUtils.CheckSIM", std::string());
}

bool AppUtils::CopyAssetsFile(const std::string& sourceFilePath, const std::string& toFilePath, bool overwrite) {
    return native_call::CallHelper<bool>(kClass, "CopyAssetsFile", "AppUtils.CopyAssetsFile", false,
                                         {sourceFilePath, toFilePath, overwrite});
}

bool AppUtils::CopyAssetsFileTellingWhy(const std::string& sourceFilePath, const std::string& toFilePath, bool overwrite,
                                        std::string& failure) {
    failure.clear();
    if (!native_call::OnAndroid()) return false;
    try {
        return native_call::CallHelperOrThrow<bool>(kClass, "CopyAssetsFile", false, {sourceFilePath, toFilePath, overwrite});
    } catch (const std::exception& e) {
        native_call::ReportFailure(e, "AppUtils.CopyAssetsFile");
        failure = e.what();
        return false;
    }
}
