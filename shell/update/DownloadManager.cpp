/*
 * Queues content files, fetches them one at a time and reports to one pair of callbacks.
 * DownloadFile checks and queues entries, and StartNext hands the front one to the client; the end
 * of a transfer arrives in OnFileCompleted, which settles the file (a patch goes through
 * OnPatchCompleted and PatchFinished) and starts the next, so the queue advances without the main
 * thread. currDown_ marks the single slot as taken from the start of a transfer until its file is
 * settled, patching included. Events only leave notes under the mutexes; OnUpdate turns them into
 * settings, digest records and callback calls, so it has to run for anything to be reported.
 */
#include "shell/update/DownloadManager.h"

#include <filesystem>
#include <utility>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/OutsideWork.h"
#include "orvel/Prefs.h"
#include "shell/config/Util.h"
#include "shell/core/ManagerName.h"
#include "shell/script/ScriptUtil.h"
#include "shell/update/DataFolder.h"
#include "shell/update/FileList.h"
#include "shell/update/PatchApply.h"

namespace fs = std::filesystem;

namespace {
struct AssetsHooksHolder {
    DownloadManager::AssetsHooks hooks;
};

// Caps only the upper end: two files of INT64_MAX bytes sum to more than 64 bits can hold and are
// reported as INT64_MAX.
int64_t Clamped(__int128 bytes) { return bytes > INT64_MAX ? INT64_MAX : int64_t(bytes); }

DownloadManager::FailKind KindOf(orvel::web::FileError e) {
    using orvel::web::FileError;
    switch (e) {
        case FileError::None: return DownloadManager::FailKind::None;
        case FileError::Network: return DownloadManager::FailKind::Network;
        case FileError::Http: return DownloadManager::FailKind::Http;
        case FileError::NoSpace: return DownloadManager::FailKind::NoSpace;
        case FileError::Write: return DownloadManager::FailKind::Write;
    }
    // Reached only by a value outside the enumerators. It counts as a network failure, which keeps
    // the partial file.
    return DownloadManager::FailKind::Network;
}

// A script error in one progress callback is logged with its traceback; the queue goes on.
template <class F>
void Guarded(const char* name, F&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        orvel::Log::Error(std::string(name) + ": " + e.what());
    }
}
// An error on a transfer's thread, which must not reach the client, is logged and dropped.
void LogSwallowed(const char* during) {
    std::string what = "an unknown error";
    try {
        // Rethrows the exception being handled to learn its type, so this may be called only from
        // inside a catch block; elsewhere a bare throw ends the process.
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    orvel::Log::Error(std::string("DownloadManager: ") + during + " failed: " + what);
}
}  // namespace

// The hooks live with the current engine rather than in a global, so each engine has its own set.
DownloadManager::AssetsHooks& DownloadManager::Hooks() { return orvel::Engine::Current().Statics<AssetsHooksHolder>().hooks; }

DownloadManager::DownloadManager() : client(std::make_unique<orvel::web::FileClient>()) {}

DownloadManager::~DownloadManager() {
    // The client goes first: while its events can still run, one of them could add a patch job
    // behind the wait. The jobs use `this`, so they must be over before the members go.
    client->Shutdown();
    WaitForPatches();
}

// Waits until no event of the client runs.
void DownloadManager::OnDestroy() {
    client->Shutdown();
    WaitForPatches();
}

void DownloadManager::WaitForPatches() {
    std::vector<std::future<void>> applies;
    {
        std::lock_guard lock(applyMutex_);
        // The list is taken out under the lock but waited for without it: a job being waited for
        // starts the next transfer, and the end of that one may need applyMutex_ to add a job of
        // its own.
        applies.swap(applies_);
    }
    for (auto& a : applies) a.wait();
}

DownloadManager::EnqueueResult DownloadManager::Enqueue(const ResFileInfo& file) {
    // An entry without a name skips only the name check; its local path is still checked for links
    // below.
    if (!file.name.empty()) {
        std::string why;
        if (!IsSafeContentName(file.name, &why)) {
            orvel::Log::Error("DownloadManager: skipped \"" + file.name + "\": " + why);
            return EnqueueResult::Refused;
        }
    }
    if (file.fileUrl.empty() || file.localfile.empty()) {
        orvel::Log::Error("DownloadManager: skipped \"" + file.name + "\": it has no download address or local path");
        return EnqueueResult::Refused;
    }
    if (std::string why; data_folder::EscapesThroughLink(Util::DataPath(), file.localfile, &why)) {
        orvel::Log::Error("DownloadManager: skipped \"" + file.name + "\": " + why);
        return EnqueueResult::Refused;
    }
    // A patched entry's local copy is its base, known not to be current (and not hashed again here).
    if (!file.patch && Util::CheckFileMd5(file.localfile, file.md5)) return EnqueueResult::Current;
    // The settings are read, and the file hashed above, before the lock is taken, so a running
    // transfer's events are not held up by disk work.
    std::string validator = orvel::Prefs::GetString(file.localfile + kPartSuffix);
    std::lock_guard lock(m_lockObject);
    // emplace leaves an existing entry alone: the one in memory may be newer than the settings,
    // which get their copy only at the next OnUpdate.
    if (!validator.empty()) validators_.emplace(file.localfile, validator);
    fileList.push_back(file);
    queuedBytes_ += file.fetchSize();
    return EnqueueResult::Queued;
}

void DownloadManager::DownloadFile(const ResFileInfo& fileInfo, CompleteFunc onComplete, ProgressFunc onProgress) {
    // Queued before the callbacks are replaced, because only a file that really joins the queue
    // may take over the running batch's callbacks.
    if (EnqueueResult r = Enqueue(fileInfo); r != EnqueueResult::Queued) {
        // Already current (or refused): this caller is told, a running batch keeps its callbacks.
        LeaveOutcome(r == EnqueueResult::Current, std::move(onComplete));
        return;
    }
    {
        std::lock_guard lock(m_lockNotiObject);
        onCompleteFunc = std::move(onComplete);
        onProgressFunc = std::move(onProgress);
    }
    Next();
}

void DownloadManager::DownloadFile(const std::vector<ResFileInfo>& _fileList, CompleteFunc onComplete, ProgressFunc onProgress) {
    {
        std::lock_guard lock(m_lockNotiObject);
        onCompleteFunc = std::move(onComplete);
        onProgressFunc = std::move(onProgress);
    }
    bool refused = false;
    // `|=` does not short-circuit, so the entries after a refused one are still queued.
    for (auto& file : _fileList) refused |= Enqueue(file) == EnqueueResult::Refused;
    bool idle;
    {
        std::lock_guard lock(m_lockObject);
        // Added to what is there, not assigned: a refusal from an earlier list still counts until
        // an outcome has been reported.
        refusedInQueue_ |= refused;
        idle = fileList.empty() && !currDown_;
    }
    // Nothing to fetch and nothing running: the batch is done, and says so (a failure when an entry was refused).
    if (idle) LeaveOutcome(true);
    else Next();
}

// Drops the result, so calling this on an empty queue reports nothing; outcomes come from the
// callers that look at it.
void DownloadManager::Next() { StartNext(); }

DownloadManager::NextResult DownloadManager::StartNext() {
    ResFileInfo file;
    std::string ifRange;
    {
        std::lock_guard lock(m_lockObject);
        // The slot is tested and taken under one lock, so two threads calling at once cannot both
        // start a file.
        if (currDown_ || client->busy()) return NextResult::Busy;
        if (fileList.empty()) return NextResult::Empty;
        // Counted before the front entry leaves the queue, so the totals include the file about to
        // start. With 30 bytes completed in 2 files and entries of 50 and 20 bytes queued, this
        // gives a total of 100 bytes in 4 files, of which 30 bytes in 2 files are done.
        totalSize_ = Clamped(queuedBytes_ + completedBytes_);
        completedSize_ = Clamped(completedBytes_);
        completedNum_ = int(completedList.size());
        totalNum_ = int(completedList.size() + fileList.size());
        currDown_ = fileList.front();
        fileList.pop_front();
        file = *currDown_;
        queuedBytes_ -= file.fetchSize();
        // The validator is copied while the lock is held, since events change the map from the
        // transfer's thread.
        if (auto it = validators_.find(file.localfile); it != validators_.end()) ifRange = it->second;
    }
    data_folder::CreateFolderOf(file.localfile);
    std::string why;
    if (data_folder::EscapesThroughLink(Util::DataPath(), file.localfile, &why) ||
        data_folder::EscapesThroughLink(Util::DataPath(), file.localfile + kPartSuffix, &why)) {
        // A link appeared in the data folder since the file was queued (under its final or its
        // temporary name): this attempt fails.
        orvel::web::FileResult refused;
        refused.error = orvel::web::FileError::Write;
        refused.message = "refused to write: " + why;
        // Called with no lock held, as it takes m_lockObject itself. It may come straight back
        // here for the next file, but each refusal uses up an attempt, so the recursion ends when
        // retryNum runs out.
        OnFileCompleted(refused);
        return NextResult::Started;
    }
    orvel::web::FileEvents events;
    events.progress = [this](uint64_t received, int64_t) { OnFileProgress(received); };
    events.completed = [this](const orvel::web::FileResult& r) { OnFileCompleted(r); };
    if (file.patch) {
        // A patch starts over on every attempt: it is small, and a failed one is not tried again.
        if (!client->Start(file.patch->url, file.localfile + kPatchSuffix, std::move(events))) {
            // The client did not take the file: the entry returns to the front and its bytes to
            // the sum, exactly undoing the step above. Leaving currDown_ set would block the queue
            // for good.
            std::lock_guard lock(m_lockObject);
            fileList.push_front(file);
            queuedBytes_ += file.fetchSize();
            currDown_.reset();
            return NextResult::Busy;
        }
        return NextResult::Started;
    }
    // The path is captured by value because `file` is gone when the event comes. The map serves a
    // retry in this run, the note a later run, once OnUpdate has stored it.
    events.validated = [this, local = file.localfile](const std::string& validator) {
        std::lock_guard lock(m_lockObject);
        validators_[local] = validator;
        validatorNotes_.emplace_back(local + kPartSuffix, validator);
    };
    orvel::web::FileOptions options;
    // The digest is requested only when the list has one to compare with.
    options.md5 = !file.md5.empty();
    options.resume = true;
    options.ifRange = ifRange;
    if (!client->Start(file.fileUrl, file.localfile + kPartSuffix, std::move(events), options)) {
        std::lock_guard lock(m_lockObject);
        fileList.push_front(file);
        queuedBytes_ += file.fetchSize();
        currDown_.reset();
        return NextResult::Busy;
    }
    return NextResult::Started;
}

void DownloadManager::OnFileProgress(uint64_t received) {
    try {
        // m_lockNotiObject is taken first and m_lockObject inside it, the only place where both
        // are held; nesting them the other way round elsewhere could deadlock.
        std::lock_guard noti(m_lockNotiObject);
        if (!onProgressFunc) return;
        // The first event after a frame took the note fills in the totals; later ones only
        // overwrite the byte count, so a frame sees the latest value and not a backlog.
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
        // On the transfer's thread: nothing above may throw into the client.
        LogSwallowed("a progress note");
    }
}

void DownloadManager::OnFileCompleted(const orvel::web::FileResult& r) {
    try {
        std::optional<ResFileInfo> file;
        {
            std::lock_guard lock(m_lockObject);
            // A copy, since the slot is emptied below while the file's fields are still needed. An
            // empty slot means there is nothing to settle.
            file = currDown_;
        }
        if (!file) return;
        if (file->patch) {
            OnPatchCompleted(*file, r);
            return;
        }
        std::string part = file->localfile + kPartSuffix;
        FailKind kind = KindOf(r.error);
        std::string text = r.message;
        // An entry without an MD5 in the list is accepted on the transfer's success alone.
        if (r.ok() && !file->md5.empty() && r.md5 != file->md5) {
            kind = FailKind::Md5Mismatch;
            text = "MD5 " + r.md5 + " of the downloaded bytes differs from the list's " + file->md5;
        }
        std::error_code ec;
        if (kind == FailKind::None) {
            // Within one folder, the rename replaces an older copy in one step. When it fails, the
            // downloaded file is dropped below and fetched again.
            fs::rename(part, file->localfile, ec);
            if (ec) {
                kind = FailKind::Write;
                text = "cannot move " + part + " into place: " + ec.message();
            }
        }
        if (kind == FailKind::None) {
            {
                std::lock_guard lock(m_lockObject);
                // The validator described the partial file, which is now gone under that name; a
                // later download of this path must not resume against it.
                ForgetPart(file->localfile);
            }
            Completed(*file);
            return;
        }

        // Bytes cut off on the way are good to resume from; bytes that failed their check are not.
        bool keepPart = kind == FailKind::Network || kind == FailKind::NoSpace;
        if (!keepPart) fs::remove(part, ec);
        // Only the failure that stops the queue is an error; one the queue tries again is a warning
        // naming the attempt, so that a strict run fails on what the player would see.
        int left = --retryNum;
        std::string line = "DownloadManager: " + file->fileUrl + " failed: " +
                           (kind == FailKind::NoSpace ? "not enough space on the device: " : "") + text;
        if (left <= 0)
            orvel::Log::Error(line);
        else
            orvel::Log::Warning(line + " (attempt " + std::to_string(kRetries - left) + " of " + std::to_string(kRetries) +
                                "; trying again)");
        {
            std::lock_guard lock(m_lockObject);
            // The file goes to the back, so other queued files get their turn first. The attempts
            // belong to the queue, not to a file: three different files failing in a row stop it
            // as well.
            fileList.push_back(*file);
            queuedBytes_ += file->fetchSize();
            currDown_.reset();
            if (!keepPart) ForgetPart(file->localfile);
            failKind_ = kind;
            failText_ = text;
        }
        // The stopped queue keeps its entries, this file included, so ReTry can carry on from
        // here.
        if (left <= 0) LeaveOutcome(false);
        else StartNext();
    } catch (...) {
        LogSwallowed("the end of a transfer");
    }
}

void DownloadManager::Completed(const ResFileInfo& file) {
    retryNum = kRetries;
    {
        std::lock_guard lock(m_lockObject);
        completedList.push_back(file);
        completedBytes_ += file.fetchSize();
        // The slot must be free before StartNext below, which would otherwise answer Busy and
        // leave the queue standing.
        currDown_.reset();
        applying_ = false;  // a patched file is done with the rest
        if (!file.md5.empty()) verified_.emplace_back(file.localfile, file.md5);
    }
    // Only an empty queue ends the batch. Busy means another caller has already started something,
    // whose end will come through here again.
    if (StartNext() == NextResult::Empty) LeaveOutcome(true);
}

void DownloadManager::OnPatchCompleted(const ResFileInfo& file, const orvel::web::FileResult& r) {
    const FilePatch& patch = *file.patch;
    std::string patchFile = file.localfile + kPatchSuffix;
    std::string why;
    if (!r.ok()) why = "its download failed: " + r.message;
    else if (int64_t(r.bytes) != patch.size)
        why = "it is " + std::to_string(r.bytes) + " bytes, the patch list says " + std::to_string(patch.size);
    // Captures copies, because the job may run on another thread after this function and its
    // arguments are gone.
    auto apply = [this, file, patchFile] {
        const FilePatch& patch = *file.patch;
        PatchOutcome applied = ApplyPatch(file.localfile, patchFile, patch.baseMd5, file.md5, file.size);
        PatchFinished(file, applied.ok() ? std::string() : applied.message);
    };
    if (!why.empty()) {
        PatchFinished(file, why);
    } else if (file.size < kApplyOffThread) {
        apply();
    } else {
        {
            std::lock_guard lock(m_lockObject);
            // Set before the thread exists, so that Pause cannot put the file back in the queue
            // while it is being rebuilt.
            applying_ = true;
        }
        orvel::Engine* engine = &orvel::Engine::Current();
        try {
            std::lock_guard lock(applyMutex_);
            // The future has to be kept: one returned by std::async blocks in its destructor until
            // the job ends, which would stall this thread after all.
            applies_.push_back(std::async(std::launch::async, [engine, apply, work = orvel::OutsideWork(engine->outsideWork())] {
                // The new thread has no current engine of its own, and code reached from the job
                // asks for one.
                orvel::Engine::Scope scope(*engine);
                apply();
            }));
        } catch (const std::system_error&) {
            // The lock was released when the exception left the try block, so the patch is not
            // applied under applyMutex_.
            apply();  // no thread to be had: here, then
        }
    }
}

void DownloadManager::PatchFinished(const ResFileInfo& file, const std::string& why) {
    const FilePatch& patch = *file.patch;
    std::error_code ec;
    // Removed whether the patch was used or not; a patch file that never arrived is no error here.
    fs::remove(file.localfile + kPatchSuffix, ec);
    if (why.empty()) {
        orvel::Log::Info("DownloadManager: patched " + file.name + " (" + std::to_string(patch.size) + " bytes instead of " +
                         std::to_string(file.size) + ")");
        Completed(file);
        return;
    }
    // The whole file is next, and the patch is not tried again: the queue goes on as without it.
    orvel::Log::Warning("DownloadManager: the patch " + patch.url + " for " + file.name + " was not used (" + why +
                        "); downloading the whole file");
    ResFileInfo whole = file;
    // Done before the entry is queued, as fetchSize then counts the whole file: where a patch of 1
    // MB had been taken out of queuedBytes_, a file of 10 MB is added.
    whole.patch.reset();
    {
        std::lock_guard lock(m_lockObject);
        fileList.push_front(whole);
        queuedBytes_ += whole.fetchSize();
        currDown_.reset();
        applying_ = false;
    }
    StartNext();
}

void DownloadManager::ForgetPart(const std::string& localfile) {
    validators_.erase(localfile);
    validatorNotes_.emplace_back(localfile + kPartSuffix, "");
}

void DownloadManager::LeaveOutcome(bool isSucc) {
    {
        std::lock_guard lock(m_lockObject);
        // Reading the flag also clears it, so a refusal spoils one outcome and not those of later
        // batches.
        if (std::exchange(refusedInQueue_, false)) isSucc = false;
    }
    CompleteFunc to;
    {
        std::lock_guard noti(m_lockNotiObject);
        // Copied, not moved: after a failure and a ReTry the same callback is told the next
        // outcome.
        to = onCompleteFunc;
    }
    LeaveOutcome(isSucc, std::move(to));
}

void DownloadManager::LeaveOutcome(bool isSucc, CompleteFunc to) {
    if (!to) return;
    DownloadNotiData d;
    d.isSucc = isSucc;
    std::lock_guard noti(m_lockNotiObject);
    notiStatusData.emplace_back(d, std::move(to));
}

void DownloadManager::OnUpdate() {
    {
        std::lock_guard lock(applyMutex_);
        // A zero wait only asks whether the job is over. Futures of running jobs stay, since
        // destroying one would block the frame.
        std::erase_if(applies_, [](std::future<void>& a) { return a.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    }
    std::vector<std::pair<std::string, std::string>> verified, validators;
    {
        std::lock_guard lock(m_lockObject);
        verified.swap(verified_);
        validators.swap(validatorNotes_);
    }
    // The notes are applied in the order they were left, so a validator both noted and forgotten
    // within one frame ends up deleted.
    for (auto& [part, validator] : validators) {
        if (!validator.empty()) orvel::Prefs::SetString(part, validator);
        else if (orvel::Prefs::HasKey(part)) orvel::Prefs::DeleteKey(part);
    }
    // The bytes were hashed as they arrived: the next check need not read them again.
    for (auto& [file, md5] : verified) Util::RecordFileMd5(file, md5);

    std::optional<DownloadNotiData> progress;
    std::vector<std::pair<DownloadNotiData, CompleteFunc>> status;
    ProgressFunc progressFunc;
    {
        // The notes are taken out under the lock and delivered without it: a callback may call
        // DownloadFile, which locks the same mutex. An outcome left during a callback waits for
        // the next frame.
        std::lock_guard noti(m_lockNotiObject);
        progress = std::exchange(notiProgressData, std::nullopt);
        status.swap(notiStatusData);
        if (progress) progressFunc = onProgressFunc;
    }
    // A callback that throws (a script error) is logged; the other notes are still delivered.
    auto guarded = [](const char* what, const std::function<void()>& call) {
        try {
            call();
        } catch (const std::exception& e) {
            orvel::Log::Error(std::string("DownloadManager: the ") + what + " callback failed: " + e.what());
        }
    };
    // Progress goes before the outcomes, so a batch's last progress call does not follow its
    // completion call.
    if (progress) {
        currBytesReceived = progress->currBytesReceived;
        if (progressFunc)
            guarded("progress", [&] {
                // The loaded size is the finished files plus the running one: 30 bytes completed
                // and 20 received of a total of 100 are reported as 50 of 100.
                progressFunc(AddSizes(progress->completedSize, progress->currBytesReceived), progress->totalSize,
                             progress->completedNum, progress->totalNum);
            });
    }
    for (auto& entry : status) guarded("completion", [&] { entry.second(entry.first.isSucc); });
}

bool DownloadManager::Pause() {
    {
        std::lock_guard lock(m_lockObject);
        if (!currDown_ || applying_) return false;
    }
    // Called without the lock, because an event still running may need m_lockObject to finish.
    client->Cancel();  // no event of the transfer runs after this
    std::lock_guard lock(m_lockObject);
    // Checked again, as the transfer may have ended between the first check and the cancel; then
    // there is nothing to put back and the answer is false.
    if (!currDown_) return false;
    // The partial download stays: the next attempt resumes it.
    fileList.push_back(*currDown_);
    queuedBytes_ += currDown_->fetchSize();
    currDown_.reset();
    return true;
}

void DownloadManager::ReTry() {
    // Reset before starting: from 0, the first new failure would count as the last one and stop
    // the queue at once.
    retryNum = kRetries;
    Next();
}

bool DownloadManager::IsDownloading() const {
    std::lock_guard lock(m_lockObject);
    // Also true while a downloaded patch is being applied, since the slot stays taken until then.
    return currDown_.has_value();
}

void DownloadManager::DownloadAssets(int) {
    auto& hooks = Hooks();
    // Without the hook the list is empty, which on an idle manager reports success at the next
    // OnUpdate.
    std::vector<ResFileInfo> files = hooks.secondPackage ? hooks.secondPackage() : std::vector<ResFileInfo>{};
    DownloadFile(
        files,
        [](bool isSucc) {
            // The hooks are looked up when the callback runs, so ones set after the download began
            // are used.
            auto& h = Hooks();
            if (h.onDownload) h.onDownload(isSucc);
            else Guarded("ResMgr.OnDownload", [&] { ScriptUtil::CallMethod("ResMgr", "OnDownload", {isSucc}); });
        },
        [](int64_t loaded, int64_t total, int done, int count) {
            auto& h = Hooks();
            if (h.onProgress) h.onProgress(loaded, total, done, count);
            else Guarded("ResMgr.OnProgress", [&] { ScriptUtil::CallMethod("ResMgr", "OnProgress", {loaded, total, done, count}); });
        });
}

int64_t DownloadManager::totalSize() const {
    // The totals are those StartNext took; queueing more files does not change them until the next
    // start.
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
    // The file being downloaded is not counted, as it has already left the queue.
    return fileList.size();
}
std::vector<ResFileInfo> DownloadManager::completedFiles() const {
    std::lock_guard lock(m_lockObject);
    return {completedList.begin(), completedList.end()};
}
DownloadManager::FailKind DownloadManager::lastFailKind() const {
    std::lock_guard lock(m_lockObject);
    // Keeps its value after later successes, and a patch that fell back to the whole file does not
    // set it.
    return failKind_;
}
std::string DownloadManager::lastFailText() const {
    std::lock_guard lock(m_lockObject);
    return failText_;
}

// Base's typed accessor, defined where the manager's type is complete.
DownloadManager* Base::DownloadMgr() { return Cached(m_DownloadMgr, ManagerName::DownloadMgr); }
