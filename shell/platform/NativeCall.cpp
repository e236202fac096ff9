/*
 * Supplies the platform test, the activity lookup and the failure report on which the templates in
 * the header rely.
 */
#include "shell/platform/NativeCall.h"

#include <string>

#include "orvel/Application.h"
#include "shell/config/AppConst.h"
#include "shell/platform/BugReportAgent.h"

namespace native_call {

bool OnAndroid() { return orvel::Application::platform() == orvel::RuntimePlatform::Android; }

orvel::native::JavaObjectPtr CurrentActivity() {
    // Returns before the Java bridge is touched, which keeps the call usable on other platforms.
    if (!OnAndroid()) return nullptr;
    return orvel::native::JavaBridge::Current().CurrentActivity();
}

void ReportFailure(const std::exception& e, std::string_view context) {
    if (AppConst::Current().plantform == "moravy") return;
    BugReportAgent::ReportException(e, std::string(context));
}

void CallHelper(const char* javaClass, const char* method, std::string_view context, orvel::native::JavaArgs args) {
    // The explicit type argument picks the template, so this does not call itself; the result is
    // dropped.
    CallHelper<orvel::native::JavaValue>(javaClass, method, context, {}, std::move(args));
}

}  // namespace native_call
