#pragma once
// The game manager brings the content of the data folder up to date and then starts the game:
// unpack the shipped content on first run (or after the app itself was updated), ask the
// version server for the content version, compare the server's file list with the data folder
// by MD5, ask before large downloads away from Wi-Fi, download what changed, then initialise
// resources, start the scripts and open the network. All of it runs as sequences of steps on the
// main thread.
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "orvel/Sequence.h"
#include "shell/core/Manager.h"
#include "shell/update/ResFileInfo.h"

#include <memory>

class ContentRollback;
namespace data_folder {
class Guard;
}

class GameManager : public Manager {
public:
    std::vector<ResFileInfo> updateList;  // files to download in this run, in file-list order
    bool isAll = false;                   // unpack every shipped file, not only priority 0 and 1
    bool isShowExtractProcess = true;
    // Fetch patches for changed files (the configuration's "patches"; off: whole files, as always).
    bool usePatches = false;

    // Files of priority 2 and above held back for the second package (per app).
    static std::vector<ResFileInfo>& secoundList();
    static constexpr double mUnit = 1048576;
    static constexpr double kUnit = 1024;

    GameManager();
    ~GameManager() override;
    void OnCreate() override;
    void OnStart() override;
    void OnDestroy() override;

    void Init();
    void CheckExtractResource();
    void OnResourceInited();
    void OnDownloadCompleted(bool isSucc);
    void OnDownloadProgress(int64_t loadedSize, int64_t totalSize, int completedNum, int totalFileNum);
    // The scripts say the content started well, before its settling time is over (with
    // "contentRollback"; otherwise nothing happens). Reaches this app's game manager.
    static void NotifyContentReady();

    // The address of the version query for a stamp (exposed for tests).
    static std::string VersionQueryUrl(const std::string& stamp);
    // The cache-defeating stamp of a local time, "yyyy" + minute + day + 12-hour hour + minute + second.
    static std::string Stamp(const std::tm& local);
    // The question asked before a large download, for a total size in bytes.
    static std::string UpdateQuestion(int64_t bytes);
    // The progress text of a download.
    static std::string DownloadProgressText(int64_t loadedSize, int64_t totalSize);
    // Downloads of at least this many bytes away from Wi-Fi are asked first.
    static constexpr int64_t kAskThreshold = 12582912;
    // Kept free on the data folder's file system beyond the bytes of a download.
    static constexpr int64_t kFreeSpaceMargin = 16 * 1024 * 1024;

    // True when a local clock is earlier than the day the update flow began (taken as unset).
    static bool BeforeUpdateCutOff(const std::tm& local);

private:
    struct UnpackRun;
    struct UpdateRun;
    // The unpack of the shipped content, step by step.
    orvel::Sequence OnExtractResource();
    orvel::Sequence CopyShippedList(UnpackRun& run);
    orvel::Sequence RecordShippedRelease(UnpackRun& run);
    std::vector<ResFileInfo> ReadShippedList(const std::string& path);
    orvel::Sequence UnpackFiles(UnpackRun& run);
    orvel::Sequence UnpackFile(UnpackRun& run, const ResFileInfo& file, const std::string& source, const std::string& target);
    // The update check, step by step.
    orvel::Sequence OnUpdateResource();
    orvel::Sequence QueryContentVersion(UpdateRun& run, const std::tm& now);
    orvel::Sequence FetchFileList(UpdateRun& run);
    void HoldBackSecondPackage(UpdateRun& run, data_folder::Guard& guard);
    orvel::Sequence CheckLocalFiles(UpdateRun& run, data_folder::Guard& guard);
    orvel::Sequence CheckReleaseSignature(UpdateRun& run, const std::string& list);
    // With usePatches: the patch list, and a patch for each changed file whose local copy is its base.
    orvel::Sequence FetchPatches(UpdateRun& run);
    void OfferDownload();
    // The content the update check vouched for is all in the data folder.
    void ContentInstalled();

    // The setting holding the signed content version installed last.
    static constexpr const char* kSignedVersionSetting = "gameshell.signedContentVersion";
    std::vector<std::string> contentKeys_;  // public keys of signed releases; none: lists are not signed
    std::string signedVersion_;             // the signed version this run's check verified

    // Rollback after a broken start ("contentRollback"; null when off).
    void ReportLaunch();
    orvel::Sequence SettleContent();
    void ContentStartedWell(const std::string& how);
    std::unique_ptr<ContentRollback> rollback_;
    double settleSeconds_ = 10;
    orvel::Sequence OnDownloadResource();
    void StartUpdate();
    void StartDownload();
    void OnInitialize();
    void Step(int step);
    void Step(int step, int substep);
    void SendUpdateMessage(const std::string& text);
    void SendProgress(int done, int total);
    void ShowNetworkError(std::function<void()> retry);
    void ShowUnpackNoSpace();
    void ShowUnpackFailed();  // a copy failed for another reason than space
    // True when the download fits the data folder's file system; otherwise asks to free space.
    bool CheckFreeSpace(int64_t bytes);
    std::tm LocalNow() const;
};
