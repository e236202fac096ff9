#include "shell/update/GameManager.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "orvel/Application.h"
#include "orvel/Assets.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/OutsideWork.h"
#include "orvel/Prefs.h"
#include "orvel/web/Dns.h"
#include "orvel/web/WebRequest.h"
#include "shell/config/AppConst.h"
#include "shell/config/LaunchOptions.h"
#include "shell/config/Util.h"
#include "shell/core/AppFacade.h"
#include "shell/core/NotiConst.h"
#include "shell/net/NetworkManager.h"
#include "shell/platform/AppUtils.h"
#include "shell/platform/BugReportAgent.h"
#include "shell/platform/MTAProxy.h"
#include "shell/platform/MTAType.h"
#include "shell/platform/SdkProxyScript.h"
#include "shell/resources/ResourceManager.h"
#include "shell/script/LuaManager.h"
#include "shell/script/ScriptUtil.h"
#include "shell/update/ContentCheck.h"
#include "shell/update/DataFolder.h"
#include "shell/update/DownloadManager.h"
#include "shell/update/FileList.h"
#include "shell/widgets/DialogWindow.h"

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;

namespace {

// "Quit" on an error dialog: the run ends as failed, so a runner (CI) tells it from a clean quit.
void QuitFromErrorDialog() { orvel::Engine::Current().RequestQuit(0, orvel::QuitCause::ErrorDialog); }

// Beyond the flow's own waits, the unpack and the check yield a frame once one frame's work has
// held the main thread for most of a 30 fps frame, so a large or slow batch never freezes the screen.
class FrameBudget {
public:
    using Clock = std::chrono::steady_clock;
    bool Spent() const { return Clock::now() > Deadline(); }
    Clock::time_point Deadline() const { return start_ + kWork; }
    void Restart() { start_ = Clock::now(); }

private:
    static constexpr std::chrono::milliseconds kWork{15};
    Clock::time_point start_ = Clock::now();
};

// A shipped file at least this large is copied on a thread of its own while the frames go on:
// copying it would hold one frame for longer than a frame lasts. The copy touches nothing but the
// two files. No future (copy here) for a smaller file, or when no thread is to be had.
std::future<data_folder::WriteResult> CopyOffTheFrame(const std::string& from, const std::string& to, int64_t size) {
    constexpr int64_t kLarge = 2 * 1024 * 1024;
    if (size < kLarge) return {};
    try {
        return std::async(std::launch::async, [from, to] { return data_folder::CopyFile(from, to); });
    } catch (const std::system_error&) {
        return {};
    }
}

struct GameManagerStatics {
    std::vector<ResFileInfo> secoundList;
};

void Analytics(int type, const ordered_json& data) { MTAProxy::SubmitMTAEvent(type, data.dump()); }

ordered_json UpdateStart() { return ordered_json{{"resourceId", "resource update start"}}; }
ordered_json UpdateFinish() { return ordered_json{{"resourceId", "resource update finish"}, {"status", "succ"}}; }

// The host of an address: "http://a.b:8080/x" -> "a.b".
std::string HostOf(const std::string& url) {
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    size_t end = url.find_first_of("/?#", start);
    std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (size_t at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
    if (!host.empty() && host.front() == '[') {
        size_t close = host.find(']');
        return host.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    if (size_t colon = host.find(':'); colon != std::string::npos) host = host.substr(0, colon);
    return host;
}

std::string Fixed2(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Rounded to one decimal with halves to the even digit, written in shortest form ("5", "5.5").
std::string OneDecimal(double v) {
    double r = std::nearbyint(v * 10) / 10;  // the default rounding mode takes halves to even
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", r);
    std::string s = buf;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    return s;
}

// Scripts arrive with the content, and are run only when their bytes match the file list; over
// plain HTTP nothing vouches for the list itself, so say so (loopback development excepted).
void WarnIfUnprotected(const std::string& url) {
    if (url.rfind("http://", 0) != 0) return;
    std::string host = HostOf(url);
    if (host == "127.0.0.1" || host == "localhost" || host == "::1") return;
    orvel::Log::Warning("content is fetched over plain HTTP from " + host +
                        ": nothing protects the file list and the scripts it vouches for on the way; use https://");
}

// Creates the folder of a file of the data folder, unless the file's path leaves the folder.
bool PrepareInside(data_folder::Guard& guard, const std::string& file) {
    std::string why;
    if (guard.Prepare(file, &why)) return true;
    orvel::Log::Error("refused to write " + file + ": " + why);
    return false;
}

}  // namespace

std::vector<ResFileInfo>& GameManager::secoundList() {
    return orvel::Engine::Current().Statics<GameManagerStatics>().secoundList;
}

// ---- small helpers ---------------------------------------------------------------------

void GameManager::Step(int step) {
    if (auto* sdk = SdkProxyScript::inst()) sdk->Step(step);
}

void GameManager::Step(int step, int substep) {
    if (auto* sdk = SdkProxyScript::inst()) sdk->Step(step, substep);
}

void GameManager::SendUpdateMessage(const std::string& text) {
    if (isShowExtractProcess) facade().SendMessageCommand(NotiConst::UPDATE_MESSAGE, text);
}

void GameManager::SendProgress(int done, int total) {
    if (isShowExtractProcess) facade().SendMessageCommand(NotiConst::UPDATE_PROGRESS, std::pair<int, int>(done, total));
}

void GameManager::ShowNetworkError(std::function<void()> retry) {
    DialogWindow::Open("Prompt", "Network error, please check your network!", "Try again", std::move(retry), "Quit",
                       QuitFromErrorDialog);
}

void GameManager::ShowUnpackNoSpace() {
    // The unpack stops here: nothing short was taken, and "Try again" unpacks what is missing.
    DialogWindow::Open("Prompt", "Not enough storage space to unpack the game's content. Free some space and try again.",
                       "Try again", [this] { StartSequence(OnExtractResource()); }, "Quit", QuitFromErrorDialog);
}

std::tm GameManager::LocalNow() const {
    const std::string& clock = LaunchOptions::Get().clock;
    std::tm tm{};
    if (!clock.empty() && std::sscanf(clock.c_str(), "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                                      &tm.tm_min, &tm.tm_sec) == 6) {
        tm.tm_year -= 1900;
        tm.tm_mon -= 1;
        return tm;
    }
    std::time_t now = std::time(nullptr);
    localtime_r(&now, &tm);
    return tm;
}

std::string GameManager::Stamp(const std::tm& t) {
    // "yyyymmddhhmmss" as the build has always written it: the second field is the minute and
    // the hour is on the 12-hour clock. It only defeats caches.
    int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_min, t.tm_mday, hour12, t.tm_min, t.tm_sec);
    return buf;
}

std::string GameManager::VersionQueryUrl(const std::string& stamp) {
    auto& c = AppConst::Current();
    return c.versionUrl + "?pkgId=" + c.pkgId + "&pf=" + c.plantform + "&channel=" + c.channel + "?v=" + stamp;
}

std::string GameManager::UpdateQuestion(int64_t s) {
    std::string amount;
    if (s > 1048576) amount = Fixed2(double(s) / 1048576) + "M";
    else if (s > 1024) amount = Fixed2(double(s) / 1024) + "K";
    else amount = std::to_string(s) + "B";
    return "The game has new content(" + amount + "), update now?";
}

std::string GameManager::DownloadProgressText(int64_t loaded, int64_t total) {
    std::string text = "Downloading resource files ";
    if (total > 1048576) text += OneDecimal(loaded / mUnit) + "M/" + OneDecimal(total / mUnit) + "M";
    else if (total > 1024) text += OneDecimal(loaded / kUnit) + "K/" + OneDecimal(total / kUnit) + "K";
    else text += std::to_string(loaded) + "/" + std::to_string(total) + "Byte";
    return text;
}

// ---- lifecycle -------------------------------------------------------------------------

void GameManager::OnCreate() {
    orvel::DontDestroyOnLoad(&gameObject());
    // The second package is the list this manager holds back.
    DownloadManager::Hooks().secondPackage = [] { return GameManager::secoundList(); };
    isAll = AppConst::ReadPlantformConfig().isAll;
    Step(2);
    Analytics(MTAType::MTA_TYPE_SPLASH_START_REQUESTED, ordered_json{{"status", "succ"}});
}

void GameManager::OnStart() { CheckExtractResource(); }

void GameManager::Init() { CheckExtractResource(); }

void GameManager::OnDestroy() {
    if (auto* net = NetMgr()) net->Unload();
    if (auto* lua = LuaMgr()) lua->Close();
    orvel::Log::Info("~GameManager was destroyed");
}

void GameManager::CheckExtractResource() {
    if (AppConst::Current().DebugMode) {
        StartUpdate();
        return;
    }
    auto builtIn = orvel::Resources::Load<orvel::TextAsset>("appVersion");
    std::string shipped = builtIn ? builtIn->text() : "";
    std::string stored = orvel::Prefs::GetString("appVersion", "");
    std::string data = Util::DataPath();
    std::error_code ec;
    // Content built for 64-bit clients only has lua64/ and no lua/: it is complete all the same.
    bool scripts = fs::is_directory(data + "lua/", ec) || (sizeof(void*) == 8 && fs::is_directory(data + "lua64/", ec));
    bool complete = fs::is_directory(data, ec) && scripts && fs::exists(data + "files.txt", ec);
    if (stored != shipped || !complete) StartSequence(OnExtractResource());
    else StartUpdate();
}

void GameManager::StartUpdate() { StartSequence(OnUpdateResource()); }

void GameManager::StartDownload() { StartSequence(OnDownloadResource()); }

// ---- unpack ----------------------------------------------------------------------------

orvel::Sequence GameManager::OnExtractResource() {
    Step(2, 1);
    co_await orvel::WaitRealSeconds{0.2};

    std::string D = Util::DataPath();
    std::string P = Util::AppContentPath();
    std::error_code ec;
    fs::create_directories(D, ec);
    fs::remove_all(D + "1", ec);
    fs::remove_all(D + "2", ec);

    std::string source = P + "files.txt";
    std::string target = D + "files.txt";
    fs::remove(target, ec);
    orvel::Log::Info(source);
    orvel::Log::Info(target);

    bool android = orvel::Application::platform() == orvel::RuntimePlatform::Android;
    data_folder::WriteResult written;
    if (android) {
        auto req = orvel::web::WebRequest::Get(source);
        req->Send();
        co_await orvel::WaitDone(req);
        if (!req->failed()) written = data_folder::WriteFile(target, req->bytes());
        co_await orvel::NextFrame{};
        co_await orvel::NextFrame{};
        if (!req->isDone()) {
            StartUpdate();
            co_return;
        }
    } else {
        if (!fs::exists(source, ec)) {
            StartUpdate();
            co_return;
        }
        written = data_folder::CopyFile(source, target);
        co_await orvel::NextFrame{};
    }
    if (!written.ok) {
        orvel::Log::Error(written.error);
        if (written.noSpace) {
            ShowUnpackNoSpace();
            co_return;
        }
    }

    FileList list = ParseFileList(Util::GetFileText(target), FileListForm::Shipped);
    for (auto& e : list.errors) orvel::Log::Error("shipped " + e);
    auto& c = AppConst::Current();
    c.appVersion = list.appVersion;
    c.scriptVersion = list.scriptVersion;
    c.resVersion = list.resVersion;

    std::vector<ResFileInfo> taken;
    for (auto& f : list.files)
        if (isAll || f.priority <= 1) taken.push_back(f);

    int64_t copied = 0;
    FrameBudget budget;
    data_folder::Guard guard(D);
    for (size_t i = 0; i < taken.size(); ++i) {
        const ResFileInfo& f = taken[i];
        std::string S = P + f.name;
        std::string F = D + f.name;
        orvel::Log::Info("Decompressing files:>" + S);
        SendUpdateMessage("Loading resources files (No mobile data consumed) ...");
        SendProgress(int(i), int(taken.size()));
        if (!PrepareInside(guard, F)) continue;
        if (!fs::exists(F, ec) || !Util::CheckFileMd5(F, f.md5)) {
            copied = AddSizes(copied, f.size);
            fs::remove(F, ec);
            if (android) {
                written = {};
                if (!AppUtils::CopyAssetsFile(f.name, F, true)) {
                    written.ok = false;
                    written.error = "cannot copy " + f.name + " out of the app package to " + F;
                    auto space = fs::space(D, ec);
                    written.noSpace = !ec && space.available < uint64_t(AddSizes(f.size, kFreeSpaceMargin));
                } else if (std::error_code sizeEc; int64_t(fs::file_size(F, sizeEc)) != f.size || sizeEc) {
                    // The native copy says nothing of a short write: a file of the wrong size is not taken.
                    written.ok = false;
                    written.error = F + " is not " + std::to_string(f.size) + " bytes after the copy";
                    auto space = fs::space(D, ec);
                    written.noSpace = !ec && space.available < uint64_t(AddSizes(f.size, kFreeSpaceMargin));
                    fs::remove(F, ec);
                }
            } else if (std::future<data_folder::WriteResult> copy = CopyOffTheFrame(S, F, f.size); copy.valid()) {
                // The frame loop waits for it as for a download; quitting meanwhile waits for it in
                // the future's destructor.
                orvel::OutsideWork work = orvel::OutsideWork::Begin();
                orvel::WaitUntil copiedOff{[&copy] { return copy.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }};
                co_await copiedOff;
                written = copy.get();
                budget.Restart();
            } else {
                written = data_folder::CopyFile(S, F);
            }
            if (!written.ok) {
                orvel::Log::Error(written.error);
                if (written.noSpace) {
                    ShowUnpackNoSpace();
                    co_return;
                }
            }
            if (fs::exists(F, ec)) Util::CacheFileMd5(F, f.md5);
            if (copied > 524288) {
                co_await orvel::NextFrame{};
                budget.Restart();
            }
        }
        if (budget.Spent()) {
            co_await orvel::NextFrame{};
            budget.Restart();
        }
    }
    SendUpdateMessage("Loading completed");
    co_await orvel::NextFrame{};
    if (auto v = orvel::Resources::Load<orvel::TextAsset>("appVersion")) orvel::Prefs::SetString("appVersion", v->text());
    Step(2, 2);
    StartUpdate();
}

// ---- update ----------------------------------------------------------------------------

orvel::Sequence GameManager::OnUpdateResource() {
    co_await orvel::WaitRealSeconds{0.2};
    auto& c = AppConst::Current();

    std::tm now = LocalNow();
    std::tm cutoff{};
    cutoff.tm_year = 2019 - 1900, cutoff.tm_mon = 8, cutoff.tm_mday = 23, cutoff.tm_hour = 23, cutoff.tm_min = 59, cutoff.tm_sec = 59;
    auto key = [](const std::tm& t) {
        return std::make_tuple(t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    };
    if (key(now) < key(cutoff)) c.UpdateMode = false;

    Step(3);
    if (!c.UpdateMode) {
        OnResourceInited();
        co_return;
    }

    WarnIfUnprotected(c.versionUrl);
    WarnIfUnprotected(c.updateUrl);
    std::string versionAddress = VersionQueryUrl(Stamp(now));
    auto versionReq = orvel::web::WebRequest::Get(versionAddress);
    versionReq->SetMaxBytes(kMaxVersionBytes);
    versionReq->Send();
    co_await orvel::WaitDone(versionReq);
    if (versionReq->failed()) {
        orvel::Log::Error("version query " + versionAddress + " failed: " + versionReq->errorText());
        ShowNetworkError([this] { StartUpdate(); });
        co_return;
    }

    std::vector<std::string> addresses = orvel::web::ResolveHost(HostOf(c.versionUrl));
    if (!addresses.empty())
        Analytics(MTAType::MTA_TYPE_RESOURCE_SERVER_VISIT_REQUESTED, ordered_json{{"ip", addresses.front()}, {"resourceId", "version.txt"}});

    Step(3, 1);
    std::string V(TrimSpace(versionReq->text()));
    c.versionStr = V;
    std::string B = c.updateUrl;
    for (size_t at = B.find("$version"); at != std::string::npos; at = B.find("$version", at + V.size())) B.replace(at, 8, V);
    SendUpdateMessage("Check the resources version...");

    std::string R = Stamp(LocalNow());
    orvel::Log::Warning("LoadUpdate---->>>" + B + "files.txt?v=" + R);
    auto listReq = orvel::web::WebRequest::Get(B + "files.txt?v=" + R);
    listReq->SetMaxBytes(kMaxFileListBytes);
    listReq->Send();
    co_await orvel::WaitDone(listReq);
    if (listReq->failed()) {
        orvel::Log::Error("file list " + B + "files.txt failed: " + listReq->errorText());
        ShowNetworkError([this] { StartUpdate(); });
        co_return;
    }

    Step(3, 2);
    std::string D = Util::DataPath();
    std::error_code ec;
    fs::create_directories(D, ec);
    FileList list = ParseFileList(listReq->text(), FileListForm::Server);
    if (!list.ok()) {
        // A name that would leave the data folder (or a broken line) means the list cannot be
        // trusted to describe the content: nothing of it is written, and the update fails.
        for (auto& e : list.errors) orvel::Log::Error("server " + e);
        if (!list.hasHeader) orvel::Log::Error("server files.txt has no version line");
        ShowNetworkError([this] { StartUpdate(); });
        co_return;
    }
    if (auto w = data_folder::WriteFile(D + "files.txt", listReq->bytes()); !w.ok) orvel::Log::Error(w.error);
    c.appVersion = list.appVersion;
    c.scriptVersion = list.scriptVersion;
    c.resVersion = list.resVersion;
    int secoundPak = orvel::Prefs::GetInt("secoundPak", 99);

    data_folder::Guard guard(D);
    std::vector<ResFileInfo> checkList;
    checkList.reserve(list.files.size());
    for (auto& f : list.files) {
        if (secoundPak == 0 && f.priority >= 2) {
            ResFileInfo held = f;
            held.fileUrl = B + f.name + "?v=" + R;
            held.localfile = D + f.name;
            if (PrepareInside(guard, held.localfile)) secoundList().push_back(held);
        } else {
            checkList.push_back(std::move(f));
        }
    }
    list.files = {};
    co_await orvel::NextFrame{};
    Step(3, 3);

    // The files are hashed ahead on worker threads; the check takes them in list order, so its
    // messages, progress pairs, waits and outcome are those of a check of one file after another.
    PathList locals;
    std::string joined;
    for (auto& f : checkList) {
        joined.assign(D).append(f.name);
        locals.Add(TrimSpace(joined));
    }
    ContentCheck check(guard, std::move(locals));
    int counter = 0;
    FrameBudget budget;
    bool refused = false;
    for (size_t i = 0; i < checkList.size(); ++i) {
        ResFileInfo& f = checkList[i];
        SendUpdateMessage("Check the resources");
        SendProgress(int(i), int(checkList.size()));
        // A file that takes longer to hash than is left of the frame does not hold the frame.
        while (!check.WaitNext(budget.Deadline())) {
            co_await orvel::NextFrame{};
            budget.Restart();
        }
        std::string_view L = check.path(i);
        ContentCheck::Outcome checked = check.FinishNext(f.md5);
        if (!checked.inside) {
            // Not current, and never written: the update cannot complete.
            orvel::Log::Error("refused to write " + std::string(L) + ": " + checked.why);
            refused = true;
            continue;
        }
        if (!checked.current) {
            if (checked.exists) fs::remove(L, ec);
            f.fileUrl = B + f.name + "?v=" + R;
            f.localfile = L;
            updateList.push_back(f);
        }
        if (++counter > 256) {
            counter = 0;
            co_await orvel::NextFrame{};
            budget.Restart();
        } else if (budget.Spent()) {
            co_await orvel::NextFrame{};
            budget.Restart();
        }
    }
    co_await orvel::NextFrame{};
    if (refused) {
        ShowNetworkError([this] { StartUpdate(); });
        co_return;
    }
    Step(3, 4);
    Analytics(MTAType::MTA_TYPE_VERSION_CHECKED, ordered_json{{"version", V}});

    if (updateList.empty()) {
        Analytics(MTAType::MTA_TYPE_RESOURCE_UPDATE_START, UpdateStart());
        Analytics(MTAType::MTA_TYPE_RESOURCE_DOWNLOAD_START, UpdateStart());
        Analytics(MTAType::MTA_TYPE_RESOURCE_UPDATE_FINISH, UpdateFinish());
        Analytics(MTAType::MTA_TYPE_RESOURCE_DOWNLOAD_END, UpdateFinish());
        OnResourceInited();
        co_return;
    }

    int64_t total = 0;
    for (auto& f : updateList) total = AddSizes(total, f.size);
    if (orvel::Application::internetReachability() != orvel::NetworkReachability::ReachableViaLocalAreaNetwork &&
        isShowExtractProcess && total >= kAskThreshold) {
        DialogWindow::Open("Update", UpdateQuestion(total), "Confirm", [this] { StartDownload(); }, "Cancel", [this] {
            Step(3, 9);
            orvel::Application::Quit();
        });
        co_return;
    }
    StartDownload();
}

// ---- download --------------------------------------------------------------------------

bool GameManager::CheckFreeSpace(int64_t bytes) {
    std::error_code ec;
    auto space = fs::space(Util::DataPath(), ec);
    int64_t need = AddSizes(bytes, kFreeSpaceMargin);
    if (ec || space.available >= uint64_t(need)) return true;
    int64_t needMB = (need - int64_t(space.available) - 1) / 1048576 + 1;  // rounded up
    orvel::Log::Error("not enough free space for the update: " + std::to_string(bytes) + " bytes to download, " +
                      std::to_string(space.available) + " bytes free in " + Util::DataPath());
    DialogWindow::Open("Prompt",
                       "Not enough storage space: the update needs " + std::to_string(needMB) +
                           " MB more. Free some space and try again.",
                       "Try again", [this] { StartDownload(); }, "Quit", QuitFromErrorDialog);
    return false;
}

orvel::Sequence GameManager::OnDownloadResource() {
    int64_t total = 0;
    for (auto& f : updateList) total = AddSizes(total, f.size);
    if (!CheckFreeSpace(total)) co_return;
    Step(3, 5);
    co_await orvel::NextFrame{};
    SendUpdateMessage(" Download the resources");
    DownloadMgr()->DownloadFile(
        updateList, [this](bool ok) { OnDownloadCompleted(ok); },
        [this](int64_t loaded, int64_t totalSize, int done, int count) { OnDownloadProgress(loaded, totalSize, done, count); });
    Analytics(MTAType::MTA_TYPE_RESOURCE_UPDATE_START, UpdateStart());
    Analytics(MTAType::MTA_TYPE_RESOURCE_DOWNLOAD_START, UpdateStart());
}

void GameManager::OnDownloadProgress(int64_t loadedSize, int64_t totalSize, int completedNum, int totalFileNum) {
    SendUpdateMessage(DownloadProgressText(loadedSize, totalSize));
    if (isShowExtractProcess)
        facade().SendMessageCommand(NotiConst::UPDATE_PROGRESS, double(loadedSize) / (double(totalSize) + 0.1));
}

void GameManager::OnDownloadCompleted(bool isSucc) {
    if (isSucc) {
        Analytics(MTAType::MTA_TYPE_RESOURCE_UPDATE_FINISH, UpdateFinish());
        Analytics(MTAType::MTA_TYPE_RESOURCE_DOWNLOAD_END, UpdateFinish());
        OnResourceInited();
        SendUpdateMessage(" Update completed!");
        return;
    }
    DownloadManager* dm = DownloadMgr();
    if (dm && dm->lastFailKind() == DownloadManager::FailKind::NoSpace) {
        // A full disk is not a network error: ask for space, then resume the queue.
        DialogWindow::Open("Prompt", "Not enough storage space to save the update. Free some space and try again.", "Try again",
                           [this] {
                               if (auto* m = DownloadMgr()) {
                                   m->retryNum = 3;
                                   m->Next();
                               }
                           },
                           "Quit", QuitFromErrorDialog);
    } else {
        DialogWindow::Open("Prompt", "Network error, please check your network!", "Try again",
                           [this] {
                               if (auto* m = DownloadMgr()) {
                                   m->retryNum = 3;
                                   m->Next();
                               }
                           },
                           "Quit", QuitFromErrorDialog);
    }
    Step(3, 6);
    Analytics(MTAType::MTA_TYPE_RESOURCE_UPDATE_FINISH, ordered_json{{"resourceId", "resource update fail"}, {"status", "fail"}});
    SendUpdateMessage("Update failed!");
}

// ---- start of the game ---------------------------------------------------------------

void GameManager::OnResourceInited() {
    Step(4);
    try {
        if (auto* res = ResMgr()) res->Initialize();
    } catch (const std::exception& e) {
        BugReportAgent::ReportException(e, "ResManager.Initialize");
    }
    try {
        OnInitialize();
    } catch (const std::exception& e) {
        BugReportAgent::ReportException(e, "GameManager.OnInitialize");
    }
}

void GameManager::OnInitialize() {
    orvel::Application::SetTargetFrameRate(30);
    LuaManager* lua = LuaMgr();
    if (!lua) throw std::runtime_error("no LuaManager is registered");
    lua->InitStart();
    lua->DoFile("Logic/Game");
    lua->DoFile("Logic/Network");
    if (auto* net = NetMgr()) net->OnInit();
    ScriptUtil::CallMethod("Game", "OnInitOK");
    facade().SendMessageCommand(NotiConst::INIT_FINISH);
}
