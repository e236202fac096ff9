// Script glue of DownloadFile and MyDownloadHandler. Script callbacks are held as function
// references; an error inside one is logged and the download goes on.
#include <cstdint>
#include <string>
#include <vector>

#include "lua/Class.h"
#include "lua/State.h"
#include "orvel/Log.h"
#include "shell/update/DownloadFile.h"
#include "shell/update/MyDownloadHandler.h"

namespace {

// Packs the arguments of one event into the list handed to the script function. `what` serves only
// as the label in the log, so an error can be traced to the callback that raised it.
template <class... A>
void Notify(const lua::FunctionRef& fn, const char* what, A... args) {
    try {
        lua::Invoke(fn, {args...});
    } catch (const std::exception& e) {
        orvel::Log::Error(std::string("MyDownloadHandler ") + what + ": " + e.what());
    }
}

// Asking for the property creates the instance if there is none yet, so a script needs no setup
// call.
DownloadFile* Inst() { return &DownloadFile::inst(); }
std::shared_ptr<MyDownloadHandler> StartDownload(DownloadFile& d, const std::string& url, const std::string& savePath) {
    return d.StartDownload(url, savePath);
}
void StopDownload(DownloadFile& d, const std::string& url) { d.StopDownload(url); }
std::vector<std::string> ListRequest(const DownloadFile& d) { return d.ListedUrls(); }

// The function reference is captured by value: the handler keeps the closure after this call
// returns, and the copy in it keeps the script function reachable until an event comes. The
// registrations below do the same.
void OnTotalLength(MyDownloadHandler& h, lua::FunctionRef fn) {
    // The script function receives two numbers, the total first and the announced length second.
    h.RegisteReceiveTotalLengthBack(
        [fn](int64_t total, int64_t announced) { Notify(fn, "ReceiveTotalLength", total, announced); });
}
void OnProgress(MyDownloadHandler& h, lua::FunctionRef fn) {
    h.RegisteProgressBack([fn](float fraction) { Notify(fn, "Progress", fraction); });
}
void OnComplete(MyDownloadHandler& h, lua::FunctionRef fn) {
    h.RegisteCompleteBack([fn](const std::string& path) { Notify(fn, "Complete", path); });
}
void OnHttpError(MyDownloadHandler& h, lua::FunctionRef fn) {
    h.RegisteHttpErrorBack([fn](int64_t status) { Notify(fn, "HttpError", status); });
}
void OnNetworkError(MyDownloadHandler& h, lua::FunctionRef fn) {
    h.RegisteNetwrokErrorBack([fn] { Notify(fn, "NetworkError"); });
}
void OnDispose(MyDownloadHandler& h) { h.OnDispose(); }
float Speed(const MyDownloadHandler& h) { return h.speed(); }
int64_t DownedLength(const MyDownloadHandler& h) { return h.DownedLength(); }
std::string FileName(const MyDownloadHandler& h) { return h.FileName(); }
std::string FileNameTemp(const MyDownloadHandler& h) { return h.FileNameTemp(); }
std::string DirectoryPath(const MyDownloadHandler& h) { return h.DirectoryPath(); }
std::string FullFilePath(const MyDownloadHandler& h) { return h.FullFilePath(); }

}  // namespace

// The strings are the names scripts look up, so they stay as they are spelled, "Netwrok" included.
// Scripts may construct a handler themselves, from one string; its properties are registered with
// getters only.
void LuaExport_DownloadFile(lua_State* L) {
    lua::Class<MyDownloadHandler>(L, "MyDownloadHandler")
        .New<std::string>()
        .Method<&OnTotalLength>("RegisteReceiveTotalLengthBack")
        .Method<&OnProgress>("RegisteProgressBack")
        .Method<&OnComplete>("RegisteCompleteBack")
        .Method<&OnHttpError>("RegisteHttpErrorBack")
        .Method<&OnNetworkError>("RegisteNetwrokErrorBack")
        .Method<&OnDispose>("OnDispose")
        .Property<&Speed>("speed")
        .Property<&DownedLength>("DownedLength")
        .Property<&FileName>("FileName")
        .Property<&FileNameTemp>("FileNameTemp")
        .Property<&DirectoryPath>("DirectoryPath")
        .Property<&FullFilePath>("FullFilePath")
        .Register();

    // No constructor is registered: scripts reach the object through the static property "inst".
    // The Component base makes the base's registered members available on it too.
    lua::Class<DownloadFile>(L, "DownloadFile")
        .Base<orvel::Component>()
        .Method<&StartDownload>("StartDownload")
        .Method<&StopDownload>("StopDownload")
        .Property<&ListRequest>("listRequest")
        .StaticProperty<&Inst>("inst")
        .Register();
}
