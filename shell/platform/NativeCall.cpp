#include "shell/platform/NativeCall.h"

#include "orvel/Application.h"
#include "shell/config/AppConst.h"
#include "shell/platform/BugReportAgent.h"

namespace native_call {

bool OnAndroid() { return orvel::Application::platform() == orvel::RuntimePlatform::Android; }

bool Guarded(const std::string& context, const std::function<void()>& call) {
    try {
        call();
        return true;
    } catch (const std::exception& e) {
        if (AppConst::Current().plantform != "moravy") BugReportAgent::ReportException(e, context);
        return false;
    }
}

}  // namespace native_call
