#pragma once
// Downloads a queue of content files, one at a time, into the data folder. Files whose MD5
// already matches are skipped; failures are retried; progress and the outcome reach one pair of
// callbacks on the main thread, from the per-frame update (the client's events only leave notes).
//
// A file is written to "<localfile>.download" and renamed into place only once it is complete and
// its MD5 equals the list's, so a file under its final name is always whole and current.
//
// A transfer cut off (a network error, a full disk, a pause, a killed process) keeps its partial
// ".download", and the next attempt asks only for the rest, guarded by If-Range with the ETag (or
// Last-Modified) the server sent first: a file changed on the server meanwhile comes whole and
// starts over. That validator is kept in the settings under the partial file's path.
//
// An entry with a patch fetches the patch to "<localfile>.patch" and rebuilds the file from its
// local copy (PatchApply); when anything about it fails (the download, the base, the patch, the
// result's MD5) the entry goes back to the front of the queue without it and is fetched whole,
// which costs none of the attempts. The sizes and progress count the bytes fetched: a patch's
// own, and the whole file's once it falls back. While a patch is being applied, the file cannot
// be paused.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "orvel/web/FileClient.h"
#include "shell/update/ResFileInfo.h"

#include "shell/core/Manager.h"

struct DownloadNotiData {
    bool isSucc = false;
    int64_t totalSize = 0;
    int64_t completedSize = 0;
    int totalNum = 0;
    int completedNum = 0;
    int64_t currBytesReceived = 0;
};

class DownloadManager : public Manager {
public:
    using CompleteFunc = std::function<void(bool isSucc)>;
    using ProgressFunc = std::function<void(int64_t loadedSize, int64_t totalSize, int completedNum, int totalFileNum)>;

    // The suffix of the file a download is written to before it is verified.
    static constexpr const char* kPartSuffix = ".download";
    // The suffix of a downloaded patch, removed once it is applied or given up.
    static constexpr const char* kPatchSuffix = ".patch";

    DownloadManager();
    ~DownloadManager() override;

    void OnUpdate() override;
    void OnDestroy() override;

    // Queues the file unless it already passes the MD5 check. Every batch ends with exactly one
    // call of onCompleteFunc; a batch with nothing to download succeeds on the next frame (a list
    // while an earlier batch is running takes over that batch's callbacks instead; a single
    // current file leaves the running batch's callbacks alone).
    void DownloadFile(const ResFileInfo& fileInfo, CompleteFunc onCompleteFunc, ProgressFunc onProgressFunc);
    void DownloadFile(const std::vector<ResFileInfo>& _fileList, CompleteFunc onCompleteFunc, ProgressFunc onProgressFunc);
    // Starts the next download when none is running.
    void Next();
    // Cancels the running download and puts its file back at the end of the queue.
    bool Pause();
    // kRetries new attempts, then Next().
    void ReTry();
    bool IsDownloading() const;
    // The second package (the update flow's held-back list) with the script callbacks
    // "ResMgr.OnDownload" and "ResMgr.OnProgress". `priority` is not used.
    void DownloadAssets(int priority);

    // How DownloadAssets reaches the update flow's held-back list (set per app by the update
    // flow). The two script callbacks default to the script functions "ResMgr.OnDownload" and
    // "ResMgr.OnProgress"; setting them replaces those calls.
    struct AssetsHooks {
        std::function<std::vector<ResFileInfo>()> secondPackage;
        std::function<void(bool isSucc)> onDownload;
        std::function<void(int64_t, int64_t, int, int)> onProgress;
    };
    static AssetsHooks& Hooks();

    // Failures in a row after which the queue stops.
    static constexpr int kRetries = 3;
    // Failures still allowed before the queue stops; kRetries at creation and after every success.
    std::atomic<int> retryNum{kRetries};
    // Exported to the scripts; the received count itself travels in the progress note.
    int64_t currBytesReceived = 0;

    // The totals as of the last started download (read under the lock).
    int64_t totalSize() const;
    int64_t completedSize() const;
    int totalNum() const;
    int completedNum() const;
    std::optional<ResFileInfo> currDown() const;
    size_t queuedCount() const;
    std::vector<ResFileInfo> completedFiles() const;

    // Why the last attempt failed: a network error, an HTTP status, a full disk, a bad digest.
    enum class FailKind { None, Network, Http, NoSpace, Write, Md5Mismatch };
    FailKind lastFailKind() const;
    std::string lastFailText() const;

private:
    enum class NextResult { Started, Empty, Busy };
    NextResult StartNext();
    void OnFileProgress(uint64_t received);
    void OnFileCompleted(const orvel::web::FileResult& result);
    void OnPatchCompleted(const ResFileInfo& file, const orvel::web::FileResult& result);
    // The patch is applied (or not, `why`): the file is complete, or next whole.
    void PatchFinished(const ResFileInfo& file, const std::string& why);
    void WaitForPatches();
    // The current file is in place and verified: on to the next one (with m_lockObject not held).
    void Completed(const ResFileInfo& file);
    void LeaveOutcome(bool isSucc);
    void LeaveOutcome(bool isSucc, CompleteFunc to);
    enum class EnqueueResult { Queued, Current, Refused };
    EnqueueResult Enqueue(const ResFileInfo& file);

    CompleteFunc onCompleteFunc;
    ProgressFunc onProgressFunc;
    std::deque<ResFileInfo> fileList;
    std::deque<ResFileInfo> completedList;
    std::unique_ptr<orvel::web::FileClient> client;
    std::optional<DownloadNotiData> notiProgressData;
    // Outcome notes, each with the callback of the batch it belongs to, so that no batch is told
    // twice or lost when batches follow each other within a frame.
    std::vector<std::pair<DownloadNotiData, CompleteFunc>> notiStatusData;
    // Sums of sizes in 128 bits: sizes come from outside, and many large ones must not overflow
    // (the totals handed out are held at INT64_MAX).
    __int128 queuedBytes_ = 0;     // sum of the sizes in fileList
    __int128 completedBytes_ = 0;  // sum of the sizes in completedList
    int64_t totalSize_ = 0;
    int64_t completedSize_ = 0;
    int totalNum_ = 0;
    int completedNum_ = 0;
    std::optional<ResFileInfo> currDown_;
    FailKind failKind_ = FailKind::None;
    std::string failText_;
    // An entry of the queued batches was refused: the queue's outcome is a failure, since the
    // content it stands for is not all there.
    bool refusedInQueue_ = false;
    // Digests of verified downloads, recorded in the MD5 cache on the main thread.
    std::vector<std::pair<std::string, std::string>> verified_;
    // The validator of each queued file's partial download, by local path.
    std::map<std::string, std::string> validators_;
    // Validators to store in the settings on the main thread, by partial path ("": delete).
    std::vector<std::pair<std::string, std::string>> validatorNotes_;
    void ForgetPart(const std::string& localfile);  // with m_lockObject held

    // A patch of a file this large is applied on a thread of its own: on the transfer thread it
    // would hold every download of the process (a swarm's clients share it) for as long.
    static constexpr int64_t kApplyOffThread = 2 * 1024 * 1024;
    bool applying_ = false;  // the current file's patch is being applied (it cannot be paused)
    std::mutex applyMutex_;
    std::vector<std::future<void>> applies_;  // reaped on the main thread, waited for at the end

    // Guards the queue, the totals, currDown and the failure record.
    mutable std::mutex m_lockObject;
    // Guards the two notes and the callbacks.
    mutable std::mutex m_lockNotiObject;
};
