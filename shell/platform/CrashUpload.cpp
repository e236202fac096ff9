/*
 * Sends the report files of a folder to a server, one request at a time. PostPending fills a queue
 * with the files' paths and starts PostNext, which sends the first usable one; the request's
 * completion callback then either removes the file and calls PostNext again or gives up the whole
 * queue. The queue, the address and the running request live in one state object kept by the
 * engine, which also tells whether a run is in progress.
 */
#include "shell/platform/CrashUpload.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/web/WebRequest.h"

namespace fs = std::filesystem;

namespace {

// 1,048,576 bytes; a report of exactly this size is still posted.
constexpr uintmax_t kMaxReportBytes = 1 << 20;
// The server's answer is only looked at for its status: a longer one fails the post.
constexpr uint64_t kMaxAnswerBytes = 64 << 10;

struct UploadState {
    // The front entry is the report being sent; it leaves the queue only once the server has
    // answered with success.
    std::deque<fs::path> queue;
    std::string url, appId;
    std::shared_ptr<orvel::web::WebRequest> current;
};

UploadState& State() { return orvel::Engine::Current().Statics<UploadState>(); }

void PostNext() {
    auto& s = State();
    s.current.reset();
    // Skips unusable files until one can be sent, then returns; the callback continues from there.
    while (!s.queue.empty()) {
        fs::path path = s.queue.front();
        std::error_code ec;
        uintmax_t size = fs::file_size(path, ec);
        if (ec) {
            s.queue.pop_front();  // gone meanwhile
            continue;
        }
        if (size > kMaxReportBytes) {
            orvel::Log::Warning("crash reporter: " + path.string() + " is larger than 1 MiB and is not posted");
            s.queue.pop_front();
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        auto request = orvel::web::WebRequest::PostForm(
            s.url, {{"appId", s.appId, "", ""}, {"report", text.str(), path.filename().string(), "text/plain"}});
        request->SetTimeout(30);
        request->SetMaxBytes(kMaxAnswerBytes);
        request->OnDone([path](orvel::web::WebRequest& done) {
            auto& state = State();
            // Any 2xx counts, so 204 deletes the report, while 302 or 500 keeps it.
            if (!done.failed() && done.status() >= 200 && done.status() < 300) {
                std::error_code removeError;
                // A failed removal is ignored: the file stays in the folder and is posted again on
                // a later start.
                fs::remove(path, removeError);
                orvel::Log::Info("crash reporter: posted " + path.filename().string() + " to " + state.url);
                if (!state.queue.empty()) state.queue.pop_front();
                PostNext();
            } else {
                std::string why = done.errorText().empty() ? "HTTP " + std::to_string(done.status()) : done.errorText();
                // The count includes the report that just failed, as it is still at the front: if
                // the first of three fails, it says 3.
                orvel::Log::Warning("crash reporter: could not post " + path.filename().string() + " to " + state.url +
                                    " (" + why + "); " + std::to_string(state.queue.size()) +
                                    " report(s) stay for the next start");
                // Only the paths are dropped, not the files. Empty queue and no request together
                // let PostPending start again.
                state.queue.clear();
                state.current.reset();
            }
        });
        // Stored before Send, so that a callback finishing early could not have its reset
        // overwritten by this assignment.
        s.current = request;
        request->Send();
        return;
    }
}

}  // namespace

void CrashUpload::PostPending(const std::string& folder, const std::string& url, const std::string& appId) {
    auto& s = State();
    if (s.current || !s.queue.empty()) return;  // already posting
    std::vector<fs::path> files;
    std::error_code ec;
    // The error-code forms keep a missing or unreadable folder from throwing; the loop just ends.
    // Subfolders are not searched.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == ".txt") files.push_back(it->path());
    if (files.empty()) return;
    std::sort(files.begin(), files.end());  // oldest first: names start with their time
    s.queue.assign(files.begin(), files.end());
    s.url = url;
    s.appId = appId;
    orvel::Log::Info("crash reporter: posting " + std::to_string(files.size()) + " report(s) of earlier runs to " + url);
    PostNext();
}
