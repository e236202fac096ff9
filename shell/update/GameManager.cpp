#include "shell/update/GameManager.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>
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
#include "shell/config/Md5Cache.h"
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
#include "shell/update/ContentRollback.h"
#include "shell/update/DataFolder.h"
#include "shell/update/DownloadManager.h"
#include "shell/update/FileList.h"
#include "shell/update/PatchList.h"
#include "shell/update/PackageAsset.h"
#include "shell/update/SignedRelease.h"
#include "shell/widgets/DialogWindow.h"

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;

namespace {

// "Quit" on an error dialog: the run ends as failed, so a runner (CI) tells it from a clean quit.
void QuitFromErrorDialog() { orvel::Engine::Current().RequestQuit(0, orvel::QuitCause::ErrorDialog); }

// A failure the player may retry or quit.
void OpenErrorPrompt(const std::string& text, std::function<void()> retry) {
    DialogWindow::OpenErrorPrompt(text, std::move(retry), QuitFromErrorDialog);
}

// Beyond the flow's own waits, the unpack and the check yield a frame once one frame's work has
// held the main thread for most of a 30 fps frame, so a large or slow batch never freezes the screen.
class FrameBudget {
public:
    using Clock = std::chrono::steady_clock;
    bool Spent() const { return Clock::now() > Deadline(); }
    Clock::time_point Deadline() const { return start_ + kWork; }
    // Must follow every co_await in a budgeted loop. Otherwise the time spent suspended counts as
    // work, and the loop would yield again after each file.
    void Restart() { start_ = Clock::now(); }

private:
    static constexpr std::chrono::milliseconds kWork{15};
    Clock::time_point start_ = Clock::now();
};

// A shipped file at least this large is copied on a thread of its own while the frames go on:
// copying it would hold one frame for longer than a frame lasts. The copy touches nothing but the
// two files. No future (copy here) for a smaller file, or when no thread is to be had.
std::future<data_folder::WriteResult> CopyOffTheFrame(const std::string& from, const std::string& to, int64_t size) {
    // 2 MiB, or 2097152 bytes. A future without a state is the signal to copy on the calling
    // thread, so callers test valid() first.
    constexpr int64_t kLarge = 2 * 1024 * 1024;
    if (size < kLarge) return {};
    try {
        // The explicit launch policy matters: a deferred task would not run until get(), and a
        // poll with wait_for would never find it ready. The paths are captured by value because
        // the thread does not share the caller's strings.
        return std::async(std::launch::async, [from, to] { return data_folder::CopyFile(from, to); });
    } catch (const std::system_error&) {
        return {};
    }
}

struct GameManagerStatics {
    std::vector<ResFileInfo> secoundList;
    GameManager* current = nullptr;  // for the scripts' GameManager.NotifyContentReady()
};

void Analytics(int type, const ordered_json& data) { MTAProxy::SubmitMTAEvent(type, data.dump()); }

ordered_json UpdateStart() { return ordered_json{{"resourceId", "resource update start"}}; }
ordered_json UpdateFinish() { return ordered_json{{"resourceId", "resource update finish"}, {"status", "succ"}}; }

// `text` with every `from` replaced by `to`, left to right.
std::string ReplaceEvery(std::string text, std::string_view from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
    return text;
}

// Free bytes on the file system of `folder`; none when that cannot be told.
std::optional<uint64_t> FreeBytes(const std::string& folder) {
    std::error_code ec;
    auto space = fs::space(folder, ec);
    if (ec) return std::nullopt;
    return space.available;
}

// True when `bytes` and the margin kept free fit in `free`, or when the free space is not known.
bool Fits(std::optional<uint64_t> free, int64_t bytes) {
    return !free || *free >= uint64_t(AddSizes(bytes, GameManager::kFreeSpaceMargin));
}

std::string Fixed2(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Rounded to one decimal with halves to the even digit, written in shortest form ("5", "5.5").
std::string OneDecimal(double v) {
    // For example, 5.25 becomes 52.5, rounds to the even 52 and prints as "5.2", while 5.04
    // becomes 5.0 and prints as "5".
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
    std::string host = orvel::web::HostOf(url);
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
    // Without an SdkProxyScript instance the step is dropped. The flow reports 2 around the
    // unpack, 3 during the check and download, and 4 when the game starts.
    if (auto* sdk = SdkProxyScript::inst()) sdk->Step(step);
}

void GameManager::Step(int step, int substep) {
    if (auto* sdk = SdkProxyScript::inst()) sdk->Step(step, substep);
}

void GameManager::SendUpdateMessage(const std::string& text) {
    if (isShowExtractProcess) facade().SendMessageCommand(NotiConst::UPDATE_MESSAGE, text);
}

// The unpack and the check send a pair of counts, but OnDownloadProgress sends a double under the
// same command, so a receiver has to accept both payloads.
void GameManager::SendProgress(int done, int total) {
    if (isShowExtractProcess) facade().SendMessageCommand(NotiConst::UPDATE_PROGRESS, std::pair<int, int>(done, total));
}

void GameManager::ShowNetworkError(std::function<void()> retry) {
    OpenErrorPrompt("Network error, please check your network!", std::move(retry));
}

void GameManager::ShowUnpackNoSpace() {
    // The unpack stops here: nothing short was taken, and "Try again" unpacks what is missing.
    OpenErrorPrompt("Not enough storage space to unpack the game's content. Free some space and try again.",
                    [this] { StartSequence(OnExtractResource()); });
}

void GameManager::ShowUnpackFailed() {
    OpenErrorPrompt("The game's content could not be unpacked. Try again, or reinstall the game if it happens again.",
                    [this] { StartSequence(OnExtractResource()); });
}

std::tm GameManager::LocalNow() const {
    // A clock given at launch replaces the system time, but only if all six numbers are read. A
    // partial match falls through, and localtime_r overwrites whatever was filled in.
    const std::string& clock = LaunchOptions::Get().clock;
    std::tm tm{};
    if (!clock.empty() && std::sscanf(clock.c_str(), "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                                      &tm.tm_min, &tm.tm_sec) == 6) {
        // std::tm counts years from 1900 and months from 0, so 2019-09 is stored as 119 and 8.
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
    // For 2024-03-05 14:07:09 the result is "20240705020709": year, minute 07, day 05, hour 02,
    // minute 07 and second 09.
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_min, t.tm_mday, hour12, t.tm_min, t.tm_sec);
    return buf;
}

std::string GameManager::VersionQueryUrl(const std::string& stamp) {
    auto& c = AppConst::Current();
    return c.versionUrl + "?pkgId=" + c.pkgId + "&pf=" + c.plantform + "&channel=" + c.channel + "?v=" + stamp;
}

std::string GameManager::UpdateQuestion(int64_t s) {
    std::string amount;
    // The limits are exclusive: 1572864 bytes read "1.50M", but exactly 1048576 bytes still read
    // "1024.00K".
    if (s > 1048576) amount = Fixed2(double(s) / 1048576) + "M";
    else if (s > 1024) amount = Fixed2(double(s) / 1024) + "K";
    else amount = std::to_string(s) + "B";
    return "The game has new content(" + amount + "), update now?";
}

std::string GameManager::DownloadProgressText(int64_t loaded, int64_t total) {
    std::string text = "Downloading resource files ";
    // The total alone picks the unit, so both numbers share it and it does not change as the
    // loaded size grows.
    if (total > 1048576) text += OneDecimal(loaded / mUnit) + "M/" + OneDecimal(total / mUnit) + "M";
    else if (total > 1024) text += OneDecimal(loaded / kUnit) + "K/" + OneDecimal(total / kUnit) + "K";
    else text += std::to_string(loaded) + "/" + std::to_string(total) + "Byte";
    return text;
}

// ---- lifecycle -------------------------------------------------------------------------

GameManager::GameManager() = default;
GameManager::~GameManager() = default;

void GameManager::OnCreate() {
    orvel::DontDestroyOnLoad(&gameObject());
    // The second package is the list this manager holds back.
    DownloadManager::Hooks().secondPackage = [] { return GameManager::secoundList(); };
    PlantformConfig config = AppConst::ReadPlantformConfig();
    isAll = config.isAll;
    usePatches = config.patches;
    for (auto& key : config.contentKeys)
        if (std::string why; !signed_release::IsPublicKey(key, why))
            throw ConfigError("The platform configuration \"plantformConfig\" has a \"contentKeys\" entry that is wrong: " + why +
                              "; fix resources/plantformConfig in the app package");
    contentKeys_ = std::move(config.contentKeys);
    if (config.contentRollback) {
        std::string data = Util::DataPath();
        while (data.size() > 1 && data.back() == '/') data.pop_back();
        rollback_ = std::make_unique<ContentRollback>(Util::DataPath(), data + "-rollback/");
        settleSeconds_ = config.contentSettleSeconds;
    }
    orvel::Engine::Current().Statics<GameManagerStatics>().current = this;
    Step(2);
    Analytics(MTAType::MTA_TYPE_SPLASH_START_REQUESTED, ordered_json{{"status", "succ"}});
}

void GameManager::OnStart() {
    if (rollback_) ReportLaunch();
    CheckExtractResource();
}

void GameManager::Init() { CheckExtractResource(); }

void GameManager::OnDestroy() {
    if (auto& statics = orvel::Engine::Current().Statics<GameManagerStatics>(); statics.current == this) statics.current = nullptr;
    if (rollback_ && rollback_->onTrial())
        rollback_->RunEnds(orvel::Engine::Current().quitCause() == orvel::QuitCause::Fatal,
                           "a fatal error ended the run before the content was ready");
    if (auto* net = NetMgr()) net->Unload();
    if (auto* lua = LuaMgr()) lua->Close();
    orvel::Log::Info("~GameManager was destroyed");
}

void GameManager::CheckExtractResource() {
    // Debug mode goes straight to the update stage and never looks at the shipped content.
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
    // The error_code overloads answer false on a file system error instead of throwing, so a
    // folder that cannot be read counts as incomplete and is unpacked again.
    bool complete = fs::is_directory(data, ec) && scripts && fs::exists(data + "files.txt", ec);
    // The stored version is written only at the end of the unpack. If unpacking a new version is
    // cut short after files.txt was written, the versions still differ and the unpack runs again.
    if (stored != shipped || !complete) StartSequence(OnExtractResource());
    else StartUpdate();
}

void GameManager::StartUpdate() { StartSequence(OnUpdateResource()); }

void GameManager::StartDownload() { StartSequence(OnDownloadResource()); }

// ---- unpack ----------------------------------------------------------------------------

// One pass of the unpack: where it copies from and to, and how it ends.
struct GameManager::UnpackRun {
    enum class Then { Go, Update, Stop };  // go on; start the update instead; stop (a dialog is open)
    std::string data;     // the data folder
    std::string shipped;  // the shipped content
    bool android = false;
    Then then = Then::Go;
    std::vector<ResFileInfo> taken;
    int64_t copied = 0;  // bytes copied so far, never reset
    FrameBudget budget;
};

orvel::Sequence GameManager::OnExtractResource() {
    Step(2, 1);
    co_await orvel::WaitRealSeconds{0.2};
    UnpackRun run;
    run.data = Util::DataPath();
    run.shipped = Util::AppContentPath();
    run.android = orvel::Application::platform() == orvel::RuntimePlatform::Android;
    std::error_code ec;
    fs::create_directories(run.data, ec);
    fs::remove_all(run.data + "1", ec);
    fs::remove_all(run.data + "2", ec);

    co_await CopyShippedList(run);
    if (run.then == UnpackRun::Then::Update) StartUpdate();
    if (run.then != UnpackRun::Then::Go) co_return;
    if (!contentKeys_.empty()) co_await RecordShippedRelease(run);
    run.taken = ReadShippedList(run.data + "files.txt");
    co_await UnpackFiles(run);
    if (run.then != UnpackRun::Then::Go) co_return;

    SendUpdateMessage("Loading completed");
    co_await orvel::NextFrame{};
    if (auto v = orvel::Resources::Load<orvel::TextAsset>("appVersion")) orvel::Prefs::SetString("appVersion", v->text());
    Step(2, 2);
    StartUpdate();
}

orvel::Sequence GameManager::CopyShippedList(UnpackRun& run) {
    std::string source = run.shipped + "files.txt";
    std::string target = run.data + "files.txt";
    std::error_code ec;
    fs::remove(target, ec);
    orvel::Log::Info(source);
    orvel::Log::Info(target);

    data_folder::WriteResult written;
    if (run.android) {
        auto req = orvel::web::WebRequest::Get(source);
        req->Send();
        co_await orvel::WaitDone(req);
        if (!req->failed()) written = data_folder::WriteFile(target, req->bytes());
        co_await orvel::NextFrame{};
        co_await orvel::NextFrame{};
        if (!req->isDone()) {
            run.then = UnpackRun::Then::Update;
            co_return;
        }
    } else {
        if (!fs::exists(source, ec)) {
            run.then = UnpackRun::Then::Update;
            co_return;
        }
        written = data_folder::CopyFile(source, target);
        co_await orvel::NextFrame{};
    }
    if (!written.ok) {
        orvel::Log::Error(written.error);
        if (written.noSpace) {
            ShowUnpackNoSpace();
            run.then = UnpackRun::Then::Stop;
        }
    }
}

orvel::Sequence GameManager::RecordShippedRelease(UnpackRun& run) {
    // The shipped content is trusted as the app package is, keys and all: it is not checked
    // here. Its signed version, when it has one, is the floor below which no release is taken.
    std::string source = run.shipped + signed_release::kSignatureFile;
    std::string signature;
    if (run.android) {
        auto req = orvel::web::WebRequest::Get(source);
        req->SetMaxBytes(signed_release::kMaxSignatureBytes);
        req->Send();
        co_await orvel::WaitDone(req);
        if (!req->failed()) signature = req->bytes();
    } else {
        signature = Util::GetFileText(source);
    }
    if (signature.empty()) co_return;
    signed_release::Expectations any;
    any.keys = contentKeys_;
    signed_release::Verdict verdict = signed_release::Check(Util::GetFileText(run.data + "files.txt"), &signature, any);
    if (!verdict.ok) {
        orvel::Log::Warning("signed release: the shipped content's signature is not taken (the " + verdict.check + " check failed)");
        co_return;
    }
    std::string floor = orvel::Prefs::GetString(kSignedVersionSetting);
    if (floor.empty() || signed_release::CompareVersions(verdict.version, floor) > 0)
        orvel::Prefs::SetString(kSignedVersionSetting, verdict.version);
}

std::vector<ResFileInfo> GameManager::ReadShippedList(const std::string& path) {
    FileList list = ParseFileList(Util::GetFileText(path), FileListForm::Shipped);
    for (auto& e : list.errors) orvel::Log::Error("shipped " + e);
    auto& c = AppConst::Current();
    c.appVersion = list.appVersion;
    c.scriptVersion = list.scriptVersion;
    c.resVersion = list.resVersion;
    std::vector<ResFileInfo> taken;
    for (auto& f : list.files)
        if (isAll || f.priority <= 1) taken.push_back(f);
    return taken;
}

orvel::Sequence GameManager::UnpackFiles(UnpackRun& run) {
    data_folder::Guard guard(run.data);
    std::error_code ec;
    for (size_t i = 0; i < run.taken.size(); ++i) {
        const ResFileInfo& file = run.taken[i];
        std::string source = run.shipped + file.name;
        std::string target = run.data + file.name;
        orvel::Log::Info("Decompressing files:>" + source);
        SendUpdateMessage("Loading resources files (No mobile data consumed) ...");
        SendProgress(int(i), int(run.taken.size()));
        if (!PrepareInside(guard, target)) continue;
        if (!fs::exists(target, ec) || !Util::CheckFileMd5(target, file.md5)) {
            co_await UnpackFile(run, file, source, target);
            if (run.then != UnpackRun::Then::Go) co_return;
        }
        if (run.budget.Spent()) {
            co_await orvel::NextFrame{};
            run.budget.Restart();
        }
    }
}

orvel::Sequence GameManager::UnpackFile(UnpackRun& run, const ResFileInfo& file, const std::string& source,
                                        const std::string& target) {
    run.copied = AddSizes(run.copied, file.size);
    std::error_code ec;
    fs::remove(target, ec);
    data_folder::WriteResult written;
    if (run.android) {
        written = data_folder::CopyPackageAsset(file.name, target, file.size);
    } else if (std::future<data_folder::WriteResult> copy = CopyOffTheFrame(source, target, file.size); copy.valid()) {
        // The frame loop waits for it as for a download; quitting meanwhile waits for it in
        // the future's destructor.
        orvel::OutsideWork work = orvel::OutsideWork::Begin();
        orvel::WaitUntil copiedOff{[&copy] { return copy.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }};
        co_await copiedOff;
        written = copy.get();
        run.budget.Restart();
    } else {
        written = data_folder::CopyFile(source, target);
    }
    if (!written.ok) {
        orvel::Log::Error(written.error);
        // A file the package does not hold is left to the update; any other failed copy ends
        // the unpack, so nothing short is taken for the listed file.
        if (written.noSpace) ShowUnpackNoSpace();
        else if (!written.sourceMissing) ShowUnpackFailed();
        if (written.noSpace || !written.sourceMissing) {
            run.then = UnpackRun::Then::Stop;
            co_return;
        }
    }
    if (fs::exists(target, ec)) Util::CacheFileMd5(target, file.md5);
    if (run.copied > 524288) {
        co_await orvel::NextFrame{};
        run.budget.Restart();
    }
}

// ---- update ----------------------------------------------------------------------------

// One pass of the update check: what the server said, and whether the pass failed.
struct GameManager::UpdateRun {
    std::string data;     // the data folder
    std::string version;  // the content version the server named
    std::string base;     // the content's address, "$version" replaced
    std::string stamp;    // the cache-defeating stamp of the file list and the files
    FileList list;
    std::vector<ResFileInfo> checkList;
    // With patches: entries of updateList whose local copy was kept as a possible base, with its digest.
    std::vector<std::pair<size_t, std::string>> bases;
    // ... and entries of secoundList whose local copy is an earlier version, by the digest cache.
    std::vector<std::pair<size_t, std::string>> heldBases;
    bool failed = false;  // the network error dialog ends the pass
    bool blocked = false; // the version offered was rolled back: the content in place starts
};

orvel::Sequence GameManager::OnUpdateResource() {
    co_await orvel::WaitRealSeconds{0.2};
    auto& c = AppConst::Current();
    std::tm now = LocalNow();
    if (BeforeUpdateCutOff(now)) c.UpdateMode = false;
    Step(3);
    if (!c.UpdateMode) {
        OnResourceInited();
        co_return;
    }
    WarnIfUnprotected(c.versionUrl);
    WarnIfUnprotected(c.updateUrl);

    UpdateRun run;
    run.data = Util::DataPath();
    co_await QueryContentVersion(run, now);
    if (run.blocked) {
        OnResourceInited();
        co_return;
    }
    if (!run.failed) co_await FetchFileList(run);
    if (!run.failed) {
        data_folder::Guard guard(run.data);
        HoldBackSecondPackage(run, guard);
        co_await orvel::NextFrame{};
        Step(3, 3);
        co_await CheckLocalFiles(run, guard);
    }
    if (run.failed) {
        ShowNetworkError([this] { StartUpdate(); });
        co_return;
    }
    co_await FetchPatches(run);
    Step(3, 4);
    Analytics(MTAType::MTA_TYPE_VERSION_CHECKED, ordered_json{{"version", run.version}});
    OfferDownload();
}

bool GameManager::BeforeUpdateCutOff(const std::tm& local) {
    // 2019-09-23 23:59:59: a clock earlier than this is taken as unset, and the update is skipped.
    auto key = [](const std::tm& t) { return std::make_tuple(t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec); };
    return key(local) < std::make_tuple(2019 - 1900, 8, 23, 23, 59, 59);
}

orvel::Sequence GameManager::QueryContentVersion(UpdateRun& run, const std::tm& now) {
    auto& c = AppConst::Current();
    std::string address = VersionQueryUrl(Stamp(now));
    auto req = orvel::web::WebRequest::Get(address);
    req->SetMaxBytes(kMaxVersionBytes);
    req->Send();
    co_await orvel::WaitDone(req);
    if (req->failed()) {
        orvel::Log::Error("version query " + address + " failed: " + req->errorText());
        run.failed = true;
        co_return;
    }
    std::vector<std::string> addresses = orvel::web::ResolveHost(orvel::web::HostOf(c.versionUrl));
    if (!addresses.empty())
        Analytics(MTAType::MTA_TYPE_RESOURCE_SERVER_VISIT_REQUESTED, ordered_json{{"ip", addresses.front()}, {"resourceId", "version.txt"}});

    Step(3, 1);
    run.version = TrimSpace(req->text());
    c.versionStr = run.version;
    run.base = ReplaceEvery(c.updateUrl, "$version", run.version);
    SendUpdateMessage("Check the resources version...");
    if (std::string why; rollback_ && rollback_->Blocks(run.version, why)) {
        orvel::Log::Warning("content: version " + run.version + " is not installed again: " + why + "; " + rollback_->runningName() +
                            " stays until the server offers a newer version");
        run.blocked = true;
    }
}

orvel::Sequence GameManager::FetchFileList(UpdateRun& run) {
    auto& c = AppConst::Current();
    run.stamp = Stamp(LocalNow());
    orvel::Log::Warning("LoadUpdate---->>>" + run.base + "files.txt?v=" + run.stamp);
    auto req = orvel::web::WebRequest::Get(run.base + "files.txt?v=" + run.stamp);
    req->SetMaxBytes(kMaxFileListBytes);
    req->Send();
    co_await orvel::WaitDone(req);
    if (req->failed()) {
        orvel::Log::Error("file list " + run.base + "files.txt failed: " + req->errorText());
        run.failed = true;
        co_return;
    }

    Step(3, 2);
    std::error_code ec;
    fs::create_directories(run.data, ec);
    run.list = ParseFileList(req->text(), FileListForm::Server);
    if (!run.list.ok()) {
        // A name that would leave the data folder (or a broken line) means the list cannot be
        // trusted to describe the content: nothing of it is written, and the update fails.
        for (auto& e : run.list.errors) orvel::Log::Error("server " + e);
        if (!run.list.hasHeader) orvel::Log::Error("server files.txt has no version line");
        run.failed = true;
        co_return;
    }
    if (!contentKeys_.empty()) {
        // Before anything is written: a list that fails its signature changes nothing on disk.
        co_await CheckReleaseSignature(run, req->bytes());
        if (run.failed) co_return;
    }
    if (auto w = data_folder::WriteFile(run.data + "files.txt", req->bytes()); !w.ok) orvel::Log::Error(w.error);
    c.appVersion = run.list.appVersion;
    c.scriptVersion = run.list.scriptVersion;
    c.resVersion = run.list.resVersion;
}

orvel::Sequence GameManager::CheckReleaseSignature(UpdateRun& run, const std::string& list) {
    std::string address = run.base + signed_release::kSignatureFile + "?v=" + run.stamp;
    auto req = orvel::web::WebRequest::Get(address);
    req->SetMaxBytes(signed_release::kMaxSignatureBytes);
    req->Send();
    co_await orvel::WaitDone(req);
    if (req->networkError()) {
        orvel::Log::Error("signed release: " + address + " could not be fetched: " + req->errorText());
        run.failed = true;
        co_return;
    }
    signed_release::Expectations expect;
    expect.keys = contentKeys_;
    expect.offered = run.version;
    expect.installed = orvel::Prefs::GetString(kSignedVersionSetting);
    std::tm local = LocalNow();
    expect.now = std::mktime(&local);
    // An HTTP error (a 404 above all) means the server has no signature for the list.
    signed_release::Verdict verdict = signed_release::Check(list, req->failed() ? nullptr : &req->bytes(), expect);
    if (!verdict.ok) {
        orvel::Log::Error("signed release refused: the " + verdict.check + " check failed: " + verdict.why);
        run.failed = true;
        co_return;
    }
    orvel::Log::Info("signed release: content version " + verdict.version + " verified");
    signedVersion_ = verdict.version;
}

void GameManager::HoldBackSecondPackage(UpdateRun& run, data_folder::Guard& guard) {
    bool holdBack = orvel::Prefs::GetInt("secoundPak", 99) == 0;
    run.checkList.reserve(run.list.files.size());
    for (auto& f : run.list.files) {
        if (holdBack && f.priority >= 2) {
            ResFileInfo held = f;
            held.fileUrl = run.base + f.name + "?v=" + run.stamp;
            held.localfile = run.data + f.name;
            if (!PrepareInside(guard, held.localfile)) continue;
            if (usePatches) {
                // Held files are not checked now: the cache tells whether an earlier version is there.
                md5_cache::Lookup found = md5_cache::Find(held.localfile);
                if (found.regular && !found.digest.empty() && found.digest != held.md5)
                    run.heldBases.emplace_back(secoundList().size(), std::move(found.digest));
            }
            secoundList().push_back(held);
        } else {
            run.checkList.push_back(std::move(f));
        }
    }
    run.list.files = {};
}

orvel::Sequence GameManager::CheckLocalFiles(UpdateRun& run, data_folder::Guard& guard) {
    // The files are hashed ahead on worker threads; the check takes them in list order, so its
    // messages, progress pairs, waits and outcome are those of a check of one file after another.
    PathList locals;
    std::string joined;
    for (auto& f : run.checkList) {
        joined.assign(run.data).append(f.name);
        locals.Add(TrimSpace(joined));
    }
    ContentCheck check(guard, std::move(locals));
    int counter = 0;
    FrameBudget budget;
    std::error_code ec;
    for (size_t i = 0; i < run.checkList.size(); ++i) {
        ResFileInfo& f = run.checkList[i];
        SendUpdateMessage("Check the resources");
        SendProgress(int(i), int(run.checkList.size()));
        // A file that takes longer to hash than is left of the frame does not hold the frame.
        while (!check.WaitNext(budget.Deadline())) {
            co_await orvel::NextFrame{};
            budget.Restart();
        }
        std::string_view local = check.path(i);
        ContentCheck::Outcome checked = check.FinishNext(f.md5);
        if (!checked.inside) {
            // Not current, and never written: the update cannot complete.
            orvel::Log::Error("refused to write " + std::string(local) + ": " + checked.why);
            run.failed = true;
            continue;
        }
        if (!checked.current) {
            // A copy that may be a patch's base stays until the patch list has been read.
            if (usePatches && !checked.digest.empty()) run.bases.emplace_back(updateList.size(), std::move(checked.digest));
            else if (checked.exists) fs::remove(local, ec);
            f.fileUrl = run.base + f.name + "?v=" + run.stamp;
            f.localfile = local;
            updateList.push_back(f);
        }
        if (++counter > 256) counter = 0;
        if (counter == 0 || budget.Spent()) {
            co_await orvel::NextFrame{};
            budget.Restart();
        }
    }
    co_await orvel::NextFrame{};
}

orvel::Sequence GameManager::FetchPatches(UpdateRun& run) {
    if (run.bases.empty() && run.heldBases.empty()) co_return;
    std::string address = run.base + kPatchListName + "?v=" + run.stamp;
    auto req = orvel::web::WebRequest::Get(address);
    req->SetMaxBytes(kMaxFileListBytes);
    req->Send();
    co_await orvel::WaitDone(req);
    PatchList list;
    if (req->failed()) orvel::Log::Info("no patch list at " + address + " (" + req->errorText() + "): changed files come whole");
    else list = ParsePatchList(req->text());
    for (auto& e : list.errors) orvel::Log::Warning("server " + e);

    int patched = 0;
    int64_t patchBytes = 0, wholeBytes = 0;
    std::error_code ec;
    for (auto& [index, digest] : run.bases) {
        ResFileInfo& f = updateList[index];
        if (const PatchEntry* p = FindPatch(list, f.name, digest, f.md5)) {
            f.patch = FilePatch{run.base + PatchPath(p->name, p->baseMd5) + "?v=" + run.stamp, p->baseMd5, p->size};
            ++patched;
            patchBytes = AddSizes(patchBytes, p->size);
            wholeBytes = AddSizes(wholeBytes, f.size);
        } else {
            // No patch starts from this copy: it goes, as any changed file's does.
            fs::remove(f.localfile, ec);
        }
    }
    run.bases.clear();
    // The second package's copies stay either way: its download replaces them when it runs.
    for (auto& [index, digest] : run.heldBases) {
        ResFileInfo& f = secoundList()[index];
        if (const PatchEntry* p = FindPatch(list, f.name, digest, f.md5)) {
            f.patch = FilePatch{run.base + PatchPath(p->name, p->baseMd5) + "?v=" + run.stamp, p->baseMd5, p->size};
            ++patched;
            patchBytes = AddSizes(patchBytes, p->size);
            wholeBytes = AddSizes(wholeBytes, f.size);
        }
    }
    run.heldBases.clear();
    if (patched > 0)
        orvel::Log::Info("patches: " + std::to_string(patched) + " changed file(s) come as patches of " + std::to_string(patchBytes) +
                         " bytes instead of " + std::to_string(wholeBytes));
}

void GameManager::ContentInstalled() {
    // The floor a replayed older release is measured against.
    if (!signedVersion_.empty()) orvel::Prefs::SetString(kSignedVersionSetting, signedVersion_);
    if (rollback_) rollback_->Installed(AppConst::Current().versionStr);
}

void GameManager::OfferDownload() {
    if (updateList.empty()) {
        ContentInstalled();
        Analytics(MTAType::MTA_TYPE_RESOURCE_UPDATE_START, UpdateStart());
        Analytics(MTAType::MTA_TYPE_RESOURCE_DOWNLOAD_START, UpdateStart());
        Analytics(MTAType::MTA_TYPE_RESOURCE_UPDATE_FINISH, UpdateFinish());
        Analytics(MTAType::MTA_TYPE_RESOURCE_DOWNLOAD_END, UpdateFinish());
        OnResourceInited();
        return;
    }
    // The bytes that will be fetched: a patch's own size for a file that comes as a patch.
    int64_t total = 0;
    for (auto& f : updateList) total = AddSizes(total, f.fetchSize());
    if (orvel::Application::internetReachability() != orvel::NetworkReachability::ReachableViaLocalAreaNetwork &&
        isShowExtractProcess && total >= kAskThreshold) {
        DialogWindow::Open("Update", UpdateQuestion(total), "Confirm", [this] { StartDownload(); }, "Cancel", [this] {
            Step(3, 9);
            orvel::Application::Quit();
        });
        return;
    }
    StartDownload();
}

// ---- download --------------------------------------------------------------------------

bool GameManager::CheckFreeSpace(int64_t bytes) {
    std::optional<uint64_t> free = FreeBytes(Util::DataPath());
    if (Fits(free, bytes)) return true;
    int64_t need = AddSizes(bytes, kFreeSpaceMargin);
    int64_t needMB = (need - int64_t(*free) - 1) / 1048576 + 1;  // rounded up
    orvel::Log::Error("not enough free space for the update: " + std::to_string(bytes) + " bytes to download, " +
                      std::to_string(*free) + " bytes free in " + Util::DataPath());
    OpenErrorPrompt("Not enough storage space: the update needs " + std::to_string(needMB) +
                        " MB more. Free some space and try again.",
                    [this] { StartDownload(); });
    return false;
}

orvel::Sequence GameManager::OnDownloadResource() {
    int64_t total = 0;
    for (auto& f : updateList) total = AddSizes(total, f.size);
    // CheckFreeSpace has already opened its dialog, whose retry starts this sequence again and
    // measures the space anew.
    if (!CheckFreeSpace(total)) co_return;
    Step(3, 5);
    co_await orvel::NextFrame{};
    SendUpdateMessage(" Download the resources");
    // The callbacks capture this, so the manager has to outlive the batch.
    DownloadMgr()->DownloadFile(
        updateList, [this](bool ok) { OnDownloadCompleted(ok); },
        [this](int64_t loaded, int64_t totalSize, int done, int count) { OnDownloadProgress(loaded, totalSize, done, count); });
    // Sent after queuing, yet still ahead of the finish events: the download manager calls back
    // from its per-frame update and not from inside DownloadFile.
    Analytics(MTAType::MTA_TYPE_RESOURCE_UPDATE_START, UpdateStart());
    Analytics(MTAType::MTA_TYPE_RESOURCE_DOWNLOAD_START, UpdateStart());
}

void GameManager::OnDownloadProgress(int64_t loadedSize, int64_t totalSize, int completedNum, int totalFileNum) {
    SendUpdateMessage(DownloadProgressText(loadedSize, totalSize));
    // The added 0.1 keeps the division defined when the total is 0. It also keeps the ratio just
    // under 1 at the end: 100 of 100 bytes gives about 0.999.
    if (isShowExtractProcess)
        facade().SendMessageCommand(NotiConst::UPDATE_PROGRESS, double(loadedSize) / (double(totalSize) + 0.1));
}

void GameManager::OnDownloadCompleted(bool isSucc) {
    if (isSucc) {
        ContentInstalled();
        Analytics(MTAType::MTA_TYPE_RESOURCE_UPDATE_FINISH, UpdateFinish());
        Analytics(MTAType::MTA_TYPE_RESOURCE_DOWNLOAD_END, UpdateFinish());
        OnResourceInited();
        SendUpdateMessage(" Update completed!");
        return;
    }
    // "Try again" resumes the queue where it stopped.
    auto resume = [this] {
        if (auto* m = DownloadMgr()) m->ReTry();
    };
    DownloadManager* dm = DownloadMgr();
    if (dm && dm->lastFailKind() == DownloadManager::FailKind::NoSpace) {
        // A full disk is not a network error: ask for space, then resume the queue.
        OpenErrorPrompt("Not enough storage space to save the update. Free some space and try again.", resume);
    } else {
        ShowNetworkError(resume);
    }
    Step(3, 6);
    Analytics(MTAType::MTA_TYPE_RESOURCE_UPDATE_FINISH, ordered_json{{"resourceId", "resource update fail"}, {"status", "fail"}});
    SendUpdateMessage("Update failed!");
}

// ---- start of the game ---------------------------------------------------------------

void GameManager::OnResourceInited() {
    Step(4);
    bool onTrial = rollback_ && rollback_->StartBegins();
    try {
        if (auto* res = ResMgr()) res->Initialize();
    } catch (const std::exception& e) {
        BugReportAgent::ReportException(e, "ResManager.Initialize");
        if (onTrial) rollback_->StartFailed(std::string("the resources did not initialise: ") + e.what());
    }
    try {
        OnInitialize();
    } catch (const std::exception& e) {
        BugReportAgent::ReportException(e, "GameManager.OnInitialize");
        if (onTrial) rollback_->StartFailed(std::string("script error before Game.OnInitOK: ") + e.what());
    }
    if (onTrial && rollback_->onTrial()) {
        orvel::Log::Info("content: " + rollback_->runningName() + " reached Game.OnInitOK; it counts as started well after " +
                         OneDecimal(settleSeconds_) + " s, or at GameManager.NotifyContentReady()");
        StartSequence(SettleContent());
    } else if (onTrial) {
        orvel::Log::Error("content: the start of " + rollback_->runningName() + " failed (" +
                          std::to_string(rollback_->failedStarts()) + " of " + std::to_string(ContentRollback::kMaxFailedStarts) +
                          " failed starts)");
    }
}

// ---- rollback after a broken start -------------------------------------------------------

void GameManager::ReportLaunch() {
    ContentRollback::Launch launch = rollback_->OnLaunch();
    if (launch.rolledBack) {
        std::string what = "content: rolled back from version " + launch.from + " to version " + launch.to + " after " + launch.why +
                           "; version " + launch.from + " is blocked until the server offers a newer one";
        BugReportAgent::ReportException("ContentRolledBack", what, launch.why);
        Analytics(MTAType::MTA_TYPE_CONTENT_ROLLED_BACK,
                  ordered_json{{"version", launch.from}, {"rolledBackTo", launch.to}, {"failure", launch.why}});
    }
    orvel::Log::Info("content: running " + launch.note);
}

orvel::Sequence GameManager::SettleContent() {
    co_await orvel::WaitSeconds{settleSeconds_};
    ContentStartedWell("it ran " + OneDecimal(settleSeconds_) + " s after Game.OnInitOK");
}

void GameManager::ContentStartedWell(const std::string& how) {
    if (!rollback_ || !rollback_->onTrial()) return;
    std::string error;
    if (rollback_->StartedWell(error))
        orvel::Log::Info("content: " + rollback_->runningName() + " started well (" + how + "); it is kept to go back to");
    else
        orvel::Log::Error("content rollback: cannot keep " + rollback_->runningName() + ": " + error);
}

void GameManager::NotifyContentReady() {
    if (GameManager* g = orvel::Engine::Current().Statics<GameManagerStatics>().current)
        g->ContentStartedWell("the scripts called GameManager.NotifyContentReady()");
}

void GameManager::OnInitialize() {
    orvel::Application::SetTargetFrameRate(30);
    LuaManager* lua = LuaMgr();
    // Caught and reported by OnResourceInited, so the app stays up without scripts.
    if (!lua) throw std::runtime_error("no LuaManager is registered");
    lua->InitStart();
    lua->DoFile("Logic/Game");
    lua->DoFile("Logic/Network");
    if (auto* net = NetMgr()) net->OnInit();
    // Called only after both script files have run and the network manager, if there is one, is
    // initialised. An exception in any earlier step skips this call and the INIT_FINISH message as
    // well.
    ScriptUtil::CallMethod("Game", "OnInitOK");
    facade().SendMessageCommand(NotiConst::INIT_FINISH);
}
