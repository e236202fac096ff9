/*
 * Keeps a map from address to running download and drives each one with a coroutine. StartDownload
 * pairs a handler with a request, lists both and starts Run, which waits for the request, tells
 * the handler how it ended and drops the entry. StopDownload and CloseAll take entries off the map
 * before aborting them, and Run reads a missing or replaced entry as a sign that its download was
 * stopped.
 */
#include "shell/update/DownloadFile.h"

#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/web/WebRequest.h"

namespace {
struct DownloadFileStatics {
    orvel::Ref<DownloadFile> instance;
};
}  // namespace

DownloadFile& DownloadFile::inst() {
    auto& statics = orvel::Engine::Current().Statics<DownloadFileStatics>();
    if (DownloadFile* existing = statics.instance.Get()) return *existing;
    auto* go = orvel::GameObject::Create("Download");
    orvel::DontDestroyOnLoad(go);
    auto* component = go->AddComponent<DownloadFile>();
    statics.instance = component;
    return *component;
}

// Creates nothing, unlike inst(), and can be asked when no engine is current.
bool DownloadFile::HasInstance() {
    return orvel::Engine::HasCurrent() && orvel::Engine::Current().Statics<DownloadFileStatics>().instance.Get() != nullptr;
}

// The addresses come in the map's sorted order, not in the order the downloads began.
std::vector<std::string> DownloadFile::ListedUrls() const {
    std::vector<std::string> urls;
    urls.reserve(listRequest.size());
    for (auto& [url, entry] : listRequest) urls.push_back(url);
    return urls;
}

std::shared_ptr<MyDownloadHandler> DownloadFile::StartDownload(const std::string& url, const std::string& savePath) {
    if (listRequest.count(url)) {
        orvel::Log::Info("下载列表已经存在路径=>" + url);
        return nullptr;
    }
    Entry entry;
    entry.handler = std::make_shared<MyDownloadHandler>(savePath);
    entry.request = orvel::web::WebRequest::Get(url);
    entry.request->SetReceiver(entry.handler);
    entry.request->SetHeader("Range", entry.handler->RangeHeader());
    // Listed before Run starts, since Run looks itself up under this address.
    listRequest[url] = entry;
    StartSequence(Run(url, entry));
    return entry.handler;
}

// Both parameters are taken by value: the coroutine outlives the caller's variables across its
// wait.
orvel::Sequence DownloadFile::Run(std::string url, Entry entry) {
    auto request = entry.request;
    request->Send();
    // A named wait: GCC 12 destroys a capturing temporary in a co_await operand twice.
    orvel::WaitUntil finished{[request] { return request->isDone(); }};
    co_await finished;
    auto it = listRequest.find(url);
    // The same address may have been stopped and started again during the wait. The entry then
    // belongs to a newer request, which this run must leave alone.
    bool listed = it != listRequest.end() && it->second.request == request;
    // A temporary file that already holds the whole file is answered 416: then it is complete.
    if (request->httpError() && request->status() == 416 &&
        entry.handler->OnRangeNotSatisfiable(request->ResponseHeader("Content-Range")))
        entry.handler->TellComplete();
    else if (request->httpError()) entry.handler->TellHttpError(request->status());
    else if (request->networkError()) {
        if (listed) entry.handler->TellNetworkError();
    } else {
        entry.handler->TellComplete();
    }
    entry.handler->OnDispose();
    if (listed) listRequest.erase(it);
}

void DownloadFile::StopDownload(const std::string& url) {
    auto it = listRequest.find(url);
    if (it == listRequest.end()) {
        orvel::Log::Info("不存在下载的请求=>" + url);
        return;
    }
    // The copy keeps handler and request alive past the erase.
    Entry entry = it->second;
    listRequest.erase(it);
    entry.handler->OnDispose();
    entry.request->Abort();
}

void DownloadFile::CloseAll() {
    // Moved out first, so the loop walks a list nothing else can change.
    auto list = std::move(listRequest);
    listRequest.clear();
    for (auto& [url, entry] : list) {
        entry.handler->OnDispose();
        entry.request->Abort();
    }
}

void DownloadFile::OnAppQuit() { CloseAll(); }
void DownloadFile::OnDestroy() { CloseAll(); }
