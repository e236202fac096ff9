#pragma once
// Resumable single-file downloads for the scripts: one web request per address, written to
// "<target>.temp" and resumed from its length with a Range request.
//
//   auto handler = DownloadFile::inst().StartDownload(url, savePath);
//   if (handler) handler->RegisteCompleteBack([](const std::string& path) { ... });
#include <map>
#include <memory>
#include <string>

#include "orvel/Component.h"
#include "shell/update/MyDownloadHandler.h"

namespace orvel::web {
class WebRequest;
}

class DownloadFile : public orvel::Component {
public:
    // The one instance: created on first use on a new scene object "Download".
    static DownloadFile& inst();
    static bool HasInstance();

    // The handler to register callbacks on, or null when `url` is already downloading.
    std::shared_ptr<MyDownloadHandler> StartDownload(const std::string& url, const std::string& savePath);
    void StopDownload(const std::string& url);
    bool IsListed(const std::string& url) const { return listRequest.count(url) != 0; }

    void OnAppQuit() override;
    void OnDestroy() override;

private:
    struct Entry {
        std::shared_ptr<orvel::web::WebRequest> request;
        std::shared_ptr<MyDownloadHandler> handler;
    };
    orvel::Sequence Run(std::string url, Entry entry);
    void CloseAll();

    std::map<std::string, Entry> listRequest;
};
