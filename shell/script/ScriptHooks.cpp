#include "shell/script/ScriptHooks.h"

#include <exception>
#include <string>

#include "orvel/Log.h"
#include "shell/platform/PlatformHooks.h"
#include "shell/script/ScriptUtil.h"
#include "shell/update/DownloadManager.h"

namespace {

// A script error in one callback is logged with its traceback; the download queue goes on.
template <class F>
void Guarded(const char* name, F&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        orvel::Log::Error(std::string(name) + ": " + e.what());
    }
}

}  // namespace

void InstallScriptHooks() {
    // SDK messages, notch data and orientation turns; script errors reach the caller's guard.
    PlatformHooks::Get().callScript = [](std::string_view function, std::span<const lua::Arg> args) {
        ScriptUtil::CallMethod2(function, args);
    };
    auto& downloads = DownloadManager::Hooks();
    downloads.onDownload = [](bool ok) {
        Guarded("ResMgr.OnDownload", [&] { ScriptUtil::CallMethod("ResMgr", "OnDownload", {ok}); });
    };
    downloads.onProgress = [](int64_t loaded, int64_t total, int done, int count) {
        Guarded("ResMgr.OnProgress", [&] { ScriptUtil::CallMethod("ResMgr", "OnProgress", {loaded, total, done, count}); });
    };
}
