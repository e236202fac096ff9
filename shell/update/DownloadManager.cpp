#include "shell/update/DownloadManager.h"

#include <filesystem>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/Prefs.h"
#include "shell/update/FileList.h"
#include "shell/update/Util.h"

namespace fs = std::filesystem;

namespace {
struct AssetsHooksHolder {
    DownloadManager::AssetsHooks hooks;
};

DownloadManager::FailKind KindOf(orvel::web::FileError e) {
    using orvel::web::FileError;
    switch (e) {
        case FileError::None: return DownloadManager::FailKind::None;
        case FileError::Network: return DownloadManager::FailKind::Network;
        case FileError::Http: return DownloadManager::FailKind::Http;
        case FileError::NoSpace: return DownloadManager::FailKind::NoSpace;
        case FileError::Write: return DownloadManager::FailKind::Write;
    }
    return DownloadManager::FailKind::Network;
}
}  // namespace

DownloadManager::AssetsHooks& DownloadManager::Hooks() { return orvel::Engine::Current().Statics<AssetsHooksHolder>().hooks; }

DownloadManager::DownloadManager() : client(std::make_unique<orvel::web::FileClient>()) {}

DownloadManager::~DownloadManager() { client->Shutdown(); }

// Waits until no event of the client runs.
void DownloadManager::OnDestroy() { client->Shutdown(); }

bool DownloadManager::Enqueue(const ResFileInfo& file) {
    if (!file.name.empty()) {
        std::string why;
        if (!IsSafeContentName(file.name, &why)) {
            orvel::Log::Error("DownloadManager: skipped \"" + file.name + "\": " + why);
            return false;
        }
    }
    if (file.fileUrl.empty() || file.localfile.empty()) {
        orvel::Log::Error("DownloadManager: skipped \"" + file.name + "\": it has no download address or local path");
        return false;
    }
    if (Util::CheckFileMd5(file.localfile, file.md5)) return false;
    std::lock_guard lock(m_lockObject);
    fileList.push_back(file);
    return true;
}

void DownloadManager::DownloadFile(const ResFileInfo& fileInfo, CompleteFunc onComplete, ProgressFunc onProgress) {
    DownloadFile(std::vector<ResFileInfo>{fileInfo}, std::move(onComplete), std::move(onProgress));
}

void DownloadManager::DownloadFile(const std::vector<ResFileInfo>& _fileList, CompleteFunc onComplete, ProgressFunc onProgress) {
    {
        std::lock_guard lock(m_lockNotiObject);
        onCompleteFunc = std::move(onComplete);
        onProgressFunc = std::move(onProgress);
    }
    for (auto& file : _fileList) Enqueue(file);
    bool idle;
    {
        std::lock_guard lock(m_lockObject);
        idle = fileList.empty() && !currDown_;
    }
    // Nothing to fetch and nothing running: the batch is done, and says so.
    if (idle) LeaveOutcome(true);
    else Next();
}

void DownloadManager::Next() { StartNext(); }

DownloadManager::NextResult DownloadManager::StartNext() {
    ResFileInfo file;
    {
        std::lock_guard lock(m_lockObject);
        if (currDown_ || client->busy()) return NextResult::Busy;
        if (fileList.empty()) return NextResult::Empty;
        int64_t queued = 0, completed = 0;
        for (auto& f : fileList) queued += f.size;
        for (auto& f : completedList) completed += f.size;
        totalSize_ = queued + completed;
        completedSize_ = completed;
        completedNum_ = int(completedList.size());
        totalNum_ = int(completedList.size() + fileList.size());
        currDown_ = fileList.front();
        fileList.pop_front();
        file = *currDown_;
    }
    std::error_code ec;
    fs::create_directories(fs::path(file.localfile).parent_path(), ec);
    orvel::web::FileEvents events;
    events.progress = [this](uint64_t received, int64_t) { OnFileProgress(received); };
    events.completed = [this](const orvel::web::FileResult& r) { OnFileCompleted(r); };
    orvel::web::FileOptions options;
    options.md5 = !file.md5.empty();
    if (!client->Start(file.fileUrl, file.localfile + kPartSuffix, std::move(events), options)) {
        std::lock_guard lock(m_lockObject);
        fileList.push_front(file);
        currDown_.reset();
        return NextResult::Busy;
    }
    return NextResult::Started;
}

void DownloadManager::OnFileProgress(uint64_t received) {
    try {
        std::lock_guard noti(m_lockNotiObject);
        if (!onProgressFunc) return;
        if (!notiProgressData) {
            std::lock_guard lock(m_lockObject);
            DownloadNotiData d;
            d.completedNum = completedNum_;
            d.completedSize = completedSize_;
            d.totalNum = totalNum_;
            d.totalSize = totalSize_;
            notiProgressData = d;
        }
        notiProgressData->currBytesReceived = int64_t(received);
    } catch (...) {
    }
}

void DownloadManager::OnFileCompleted(const orvel::web::FileResult& r) {
    try {
        std::optional<ResFileInfo> file;
        {
            std::lock_guard lock(m_lockObject);
            file = currDown_;
        }
        if (!file) return;
        std::string part = file->localfile + kPartSuffix;
        FailKind kind = KindOf(r.error);
        std::string text = r.message;
        if (r.ok() && !file->md5.empty() && r.md5 != file->md5) {
            kind = FailKind::Md5Mismatch;
            text = "MD5 " + r.md5 + " of the downloaded bytes differs from the list's " + file->md5;
        }
        std::error_code ec;
        if (kind == FailKind::None) {
            fs::rename(part, file->localfile, ec);
            if (ec) {
                kind = FailKind::Write;
                text = "cannot move " + part + " into place: " + ec.message();
            }
        }
        if (kind == FailKind::None) {
            retryNum = 3;
            {
                std::lock_guard lock(m_lockObject);
                completedList.push_back(*file);
                currDown_.reset();
                if (!file->md5.empty()) verified_.emplace_back(file->localfile, file->md5);
            }
            if (StartNext() == NextResult::Empty) LeaveOutcome(true);
            return;
        }

        fs::remove(part, ec);
        orvel::Log::Error("DownloadManager: " + file->fileUrl + " failed: " +
                          (kind == FailKind::NoSpace ? "not enough space on the device: " : "") + text);
        {
            std::lock_guard lock(m_lockObject);
            fileList.push_back(*file);
            currDown_.reset();
            failKind_ = kind;
            failText_ = text;
        }
        if (--retryNum <= 0) LeaveOutcome(false);
        else StartNext();
    } catch (...) {
    }
}

void DownloadManager::LeaveOutcome(bool isSucc) {
    std::lock_guard noti(m_lockNotiObject);
    if (!onCompleteFunc) return;
    DownloadNotiData d;
    d.isSucc = isSucc;
    notiStatusData = d;
    notiStatusFunc = onCompleteFunc;
}

void DownloadManager::OnUpdate() {
    std::vector<std::pair<std::string, std::string>> verified;
    {
        std::lock_guard lock(m_lockObject);
        verified.swap(verified_);
    }
    // The bytes were hashed as they arrived: the next check need not read them again.
    for (auto& [file, md5] : verified) orvel::Prefs::SetString(file, md5);

    std::optional<DownloadNotiData> progress, status;
    ProgressFunc progressFunc;
    CompleteFunc statusFunc;
    {
        std::lock_guard noti(m_lockNotiObject);
        progress = std::exchange(notiProgressData, std::nullopt);
        status = std::exchange(notiStatusData, std::nullopt);
        if (progress) progressFunc = onProgressFunc;
        if (status) statusFunc = std::exchange(notiStatusFunc, nullptr);
    }
    if (progress) {
        currBytesReceived = progress->currBytesReceived;
        if (progressFunc)
            progressFunc(progress->completedSize + progress->currBytesReceived, progress->totalSize, progress->completedNum,
                         progress->totalNum);
    }
    if (status && statusFunc) statusFunc(status->isSucc);
}

bool DownloadManager::Pause() {
    {
        std::lock_guard lock(m_lockObject);
        if (!currDown_) return false;
    }
    client->Cancel();  // no event of the transfer runs after this
    std::lock_guard lock(m_lockObject);
    if (!currDown_) return false;
    std::error_code ec;
    fs::remove(currDown_->localfile + kPartSuffix, ec);
    fileList.push_back(*currDown_);
    currDown_.reset();
    return true;
}

void DownloadManager::ReTry() {
    retryNum = 3;
    Next();
}

bool DownloadManager::IsDownloading() const {
    std::lock_guard lock(m_lockObject);
    return currDown_.has_value();
}

void DownloadManager::DownloadAssets(int) {
    auto& hooks = Hooks();
    std::vector<ResFileInfo> files = hooks.secondPackage ? hooks.secondPackage() : std::vector<ResFileInfo>{};
    DownloadFile(
        files,
        [](bool isSucc) {
            auto& h = Hooks();
            if (h.onDownload) h.onDownload(isSucc);
        },
        [](int64_t loaded, int64_t total, int done, int count) {
            auto& h = Hooks();
            if (h.onProgress) h.onProgress(loaded, total, done, count);
        });
}

int64_t DownloadManager::totalSize() const {
    std::lock_guard lock(m_lockObject);
    return totalSize_;
}
int64_t DownloadManager::completedSize() const {
    std::lock_guard lock(m_lockObject);
    return completedSize_;
}
int DownloadManager::totalNum() const {
    std::lock_guard lock(m_lockObject);
    return totalNum_;
}
int DownloadManager::completedNum() const {
    std::lock_guard lock(m_lockObject);
    return completedNum_;
}
std::optional<ResFileInfo> DownloadManager::currDown() const {
    std::lock_guard lock(m_lockObject);
    return currDown_;
}
size_t DownloadManager::queuedCount() const {
    std::lock_guard lock(m_lockObject);
    return fileList.size();
}
std::vector<ResFileInfo> DownloadManager::completedFiles() const {
    std::lock_guard lock(m_lockObject);
    return {completedList.begin(), completedList.end()};
}
DownloadManager::FailKind DownloadManager::lastFailKind() const {
    std::lock_guard lock(m_lockObject);
    return failKind_;
}
std::string DownloadManager::lastFailText() const {
    std::lock_guard lock(m_lockObject);
    return failText_;
}
