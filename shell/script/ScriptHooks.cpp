#include "shell/script/ScriptHooks.h"

#include <exception>
#include <string>

#include "orvel/Log.h"
#include "shell/net/NetworkManager.h"
#include "shell/script/ScriptUtil.h"
#include "shell/update/DownloadManager.h"

namespace {

// A script error in one callback is logged with its traceback; the caller's other work (the
// rest of the frame's network events, the download queue) goes on.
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
    NetworkManager::ScriptHooks net;
    net.call = [](const std::string& name) { Guarded(name.c_str(), [&] { ScriptUtil::CallMethod2(name); }); };
    net.callWithEvent = [](const std::string& name, int id, const std::shared_ptr<ByteBuffer>& buffer) {
        Guarded(name.c_str(), [&] { ScriptUtil::CallMethod2(name, {id, buffer}); });
    };
    NetworkManager::SetScriptHooks(std::move(net));

    auto& downloads = DownloadManager::Hooks();
    downloads.onDownload = [](bool ok) {
        Guarded("ResMgr.OnDownload", [&] { ScriptUtil::CallMethod("ResMgr", "OnDownload", {ok}); });
    };
    downloads.onProgress = [](int64_t loaded, int64_t total, int done, int count) {
        Guarded("ResMgr.OnProgress", [&] { ScriptUtil::CallMethod("ResMgr", "OnProgress", {loaded, total, done, count}); });
    };
}
