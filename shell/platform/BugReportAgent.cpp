#include "shell/platform/BugReportAgent.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <typeinfo>

#include "orvel/Application.h"
#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/native/JavaBridge.h"
#include "shell/core/TypeName.h"
#include "shell/platform/CrashUpload.h"
#include "shell/platform/FatalSignals.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kKeptReports = 256;
// A game that logs an error every frame must not fill the disk: beyond this many reports
// waiting in the folder, new ones are dropped (the first ones usually show the cause).
constexpr size_t kMaxPendingFiles = FatalReportTarget::kMaxReports;

// Set while the client itself logs or reports, so that its own lines never become reports
// and a report's provider may log. A call-depth marker of this thread, not app state.
thread_local int t_inClient = 0;

// Counts depth instead of setting a flag because the marks nest: Write holds one, RefreshExtras
// adds a second and ClientLog a third. Leaving an inner scope must not unmark the outer one.
struct InClient {
    InClient() { ++t_inClient; }
    ~InClient() { --t_inClient; }
};

// Engine lines map to LogInfo, LogWarning or LogError, so they never reach LogException. A level
// outside the switch counts as information.
LogSeverity SeverityOf(orvel::LogLevel level) {
    switch (level) {
        case orvel::LogLevel::Info: return LogSeverity::LogInfo;
        case orvel::LogLevel::Warning: return LogSeverity::LogWarning;
        case orvel::LogLevel::Error: return LogSeverity::LogError;
    }
    return LogSeverity::LogInfo;
}

// The table is indexed by the enum's value, so its order has to follow LogSeverity; a value
// outside 0 to 6 reads as "Log".
const char* SeverityName(LogSeverity s) {
    static constexpr const char* kNames[] = {"Log", "LogDebug", "LogInfo", "LogWarning", "LogAssert", "LogError", "LogException"};
    int i = int(s);
    return i >= 0 && i < 7 ? kNames[i] : "Log";
}

int64_t NowSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// "{0} of {1}" with the arguments in place; a placeholder without an argument stays as it is.
std::string Formatted(const std::string& format, const std::vector<std::string>& args) {
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        // A placeholder is one to three digits in braces: the distance to the brace must be 2 to
        // 4, which rules out "{}" and keeps stoi far from overflow. With the arguments 3 and 7,
        // "{0} of {1}" gives "3 of 7": at i = 0 the brace is at 2, the argument is appended and i
        // jumps to 2. Inserted text is not scanned again, so braces inside an argument stay as
        // they are.
        size_t close = format.find('}', i);
        if (format[i] == '{' && close != std::string::npos && close > i + 1 && close - i <= 4) {
            std::string digits = format.substr(i + 1, close - i - 1);
            bool number = std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit((unsigned char)c); });
            if (number && size_t(std::stoi(digits)) < args.size()) {
                out += args[size_t(std::stoi(digits))];
                i = close;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

bool IsAppId(const std::string& id) {
    return id.size() == 10 && std::all_of(id.begin(), id.end(), [](char c) { return std::isxdigit((unsigned char)c); });
}

// A message waiting for the next frame: OnLog appends it on the logging thread, DeliverLogs takes
// it out.
struct PendingLog {
    std::string condition;
    LogSeverity type;
};

// The client's state. Log listeners may run on any thread, so everything is under one lock
// (recursive: a provider called while reporting may log).
class Client : public std::enable_shared_from_this<Client> {
public:
    std::recursive_mutex mutex;
    int reporterType = 0, reporterLogLevel = 0;
    bool debugMode = false, autoQuit = false, initialized = false, handlerEnabled = false, armed = false;
    LogSeverity autoLevel = LogSeverity::LogException;  // by default only faults nobody caught
    // An empty folder means there is no persistent data path, or no initialisation yet; reports
    // then stay in memory.
    std::string appId, channel, version, user, uploadUrl, folder;
    int scene = 0;
    // sceneData holds a key once, in order of first use. lastExtras is the provider's last good
    // table, used when the provider cannot run.
    CrashKeyValues sceneData, lastExtras;
    BugReportAgent::ExtrasHandler extras;
    std::vector<std::pair<uint64_t, BugReportAgent::LogCallback>> callbacks;
    // Ids start at 1 and are not reused, so 0 never names a callback.
    uint64_t nextCallback = 1;
    std::vector<PendingLog> pendingLogs;
    std::vector<BugReport> reports;
    bool warnedFull = false;
    // The thread that constructs the Client is taken as the main thread, so construction has to
    // happen there.
    std::thread::id mainThread = std::this_thread::get_id();
    // On the heap because fatal_signals is given its address, which has to stay the same while
    // armed.
    std::unique_ptr<FatalReportTarget> target = std::make_unique<FatalReportTarget>();
    uint64_t listener = 0;

    // Must come before the members go: fatal_signals would otherwise keep a pointer to a freed
    // target.
    ~Client() {
        if (armed) fatal_signals::Disarm(target.get());
    }

    // The mark lets OnLog keep the line in the log history but stops it there, so it is neither
    // queued nor reported.
    void ClientLog(const std::string& text) {
        if (!debugMode) return;
        InClient guard;
        orvel::Log::Info("crash reporter: " + text);
    }

    bool OnMainThread() const { return std::this_thread::get_id() == mainThread; }

    // Filled by position, so the order here has to follow the fields of CrashIdentity.
    CrashIdentity Identity() {
        CrashIdentity id{appId, channel, version, user, scene, int64_t(::getpid()), sceneData, lastExtras};
        return id;
    }

    // The provider runs on the main thread only; elsewhere its last table is used.
    void RefreshExtras() {
        if (!extras || !OnMainThread()) return;
        InClient guard;
        // When the provider throws, the assignment does not happen and the previous table stays in
        // use.
        try {
            lastExtras = extras();
        } catch (const std::exception& e) {
            ClientLog(std::string("the extra-data provider failed: ") + e.what());
        }
    }

    // Has to follow each change to a value that Identity reads; otherwise the target keeps the old
    // text.
    void PublishIdentity() { target->SetIdentity(crash_report::FormatIdentity(Identity())); }

    // Fatal faults are reported whatever the settings: without an application id the report
    // stays on the device (nothing posts it) and the line on stderr still tells what happened.
    void Arm() {
        if (armed || !handlerEnabled) return;
        if (folder.empty()) {
            const std::string& data = orvel::Application::persistentDataPath();
            if (!data.empty()) {
                folder = (fs::path(data) / "crash-reports").string() + "/";
                target->SetFolder(folder);
            }
        }
        PublishIdentity();
        std::error_code ec;
        fs::create_directories(folder, ec);
        fatal_signals::Arm(target.get());
        armed = true;
    }

    // Counts just .txt files, so a .tmp file still being written does not count. With the
    // error_code overloads a missing folder gives 0 instead of an exception.
    size_t PendingFiles() const {
        std::error_code ec;
        size_t n = 0;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".txt") ++n;
        return n;
    }

    // Makes one report, for OnLog and ReportException alike, and does nothing before
    // initialisation. With a folder, the report joins the in-memory list only after its file is in
    // place: a full folder or a failed write returns early. Without a folder it goes straight to
    // the list with an empty path.
    void Write(const std::string& kind, const std::string& name, const std::string& message, const std::string& detail) {
        std::lock_guard lock(mutex);
        if (!initialized) return;
        InClient guard;
        RefreshExtras();
        PublishIdentity();
        BugReport kept{name, message, detail, ""};
        if (!folder.empty()) {
            if (PendingFiles() >= kMaxPendingFiles) {
                if (!warnedFull) {
                    warnedFull = true;
                    orvel::Log::Warning("crash reporter: " + std::to_string(kMaxPendingFiles) + " reports wait in " + folder +
                                        " already; further reports of this run are dropped");
                }
                return;
            }
            CrashReport report{kind, name, message, detail, NowSeconds(), {}};
            // Cuts the history at its newlines, which are left out of the pieces. The four bytes
            // a, newline, b, newline give two lines, with pos going 0, 2, 4. The loop counts on
            // the last line ending in a newline too.
            std::string lines = target->LogLines();
            for (size_t pos = 0; pos < lines.size();) {
                size_t end = lines.find('\n', pos);
                report.log.push_back(lines.substr(pos, end - pos));
                pos = end + 1;
            }
            // The time counts whole seconds, so the process id and the sequence number keep
            // reports of the same second apart.
            fs::path path = fs::path(folder) / crash_report::FileName(report.timeSeconds, ::getpid(), target->NextSequence(), kind);
            std::error_code ec;
            fs::create_directories(folder, ec);
            // Written under a temporary name and renamed when complete, so a half-written report
            // never carries the final name.
            fs::path tmp = path;
            tmp += ".tmp";
            {
                std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
                out << crash_report::Format(report, Identity());
                // Flushing before the test brings out errors of buffered data, such as a full
                // disk. A file that could not be opened fails here as well. The stream closes at
                // the end of this block, before the rename.
                if (!out.flush()) {
                    orvel::Log::Warning("crash reporter: cannot write " + tmp.string());
                    fs::remove(tmp, ec);
                    return;
                }
            }
            fs::rename(tmp, path, ec);
            if (ec) {
                orvel::Log::Warning("crash reporter: cannot write " + path.string() + ": " + ec.message());
                fs::remove(tmp, ec);
                return;
            }
            kept.path = path.string();
            ClientLog("report written to " + kept.path);
        }
        if (reports.size() >= kKeptReports) reports.erase(reports.begin());
        reports.push_back(std::move(kept));
    }

    // Runs on whichever thread logs. The decision is made under the lock, and Write takes the lock
    // again by itself.
    void OnLog(orvel::LogLevel level, std::string_view message) {
        LogSeverity severity = SeverityOf(level);
        bool report = false;
        {
            std::lock_guard lock(mutex);
            target->AddLogLine("[" + std::string(orvel::LogLevelName(level)) + "] " + std::string(message));
            // The line is already in the history at this point, so later reports still show the
            // client's own messages.
            if (t_inClient) return;
            // Queues only while somebody listens, and at most 1000 messages between two frames;
            // further ones are not delivered to the callbacks.
            if (!callbacks.empty() && pendingLogs.size() < 1000) pendingLogs.push_back({std::string(message), severity});
            // With the default LogException (6 in the name table) an error line (5) makes no
            // report; after ConfigAutoReportLogLevel(LogError) it does.
            report = initialized && severity >= autoLevel;
        }
        if (!report) return;
        Write("log", SeverityName(severity), std::string(message), std::string(message) + "\n");
        // Quits on the main thread only; a line logged on another thread is reported without
        // ending the app.
        if (autoQuit && OnMainThread()) orvel::Application::Quit(1);
    }

    // Listeners get the messages of the last frame on the main thread.
    void DeliverLogs() {
        std::vector<PendingLog> logs;
        std::vector<std::pair<uint64_t, BugReportAgent::LogCallback>> listeners;
        {
            std::lock_guard lock(mutex);
            logs.swap(pendingLogs);
            listeners = callbacks;
        }
        // What a callback logs is not queued again; otherwise a callback that logs would feed
        // itself each frame.
        InClient guard;
        for (const auto& log : logs)
            for (const auto& [id, fn] : listeners) {
                // Caught per call, so one failing callback does not keep the message from the
                // rest.
                try {
                    fn(log.condition, "", log.type);
                } catch (const std::exception& e) {
                    ClientLog(std::string("a log callback failed: ") + e.what());
                }
            }
    }
};

// The client of this app; the log listener holds it weakly, as it may run on other threads.
struct ClientSlot {
    std::shared_ptr<Client> client = std::make_shared<Client>();
    ClientSlot() {
        std::weak_ptr<Client> weak = client;
        client->listener = orvel::Log::AddListener([weak](orvel::LogLevel level, std::string_view message) {
            if (auto c = weak.lock()) c->OnLog(level, message);
        });
        // The destructor does not remove this hook; once the client is gone the weak pointer
        // yields nothing and the hook does nothing.
        orvel::Engine::Current().AddFrameHook(orvel::FramePhase::Update, [weak] {
            if (auto c = weak.lock()) c->DeliverLogs();
        });
    }
    ~ClientSlot() { orvel::Log::RemoveListener(client->listener); }
};

// The client belongs to the current engine's statics, so the reference must not be kept beyond
// that engine.
Client& C() { return *orvel::Engine::Current().Statics<ClientSlot>().client; }

}  // namespace

void BugReportAgent::ConfigCrashReporter(int type, int logLevel) {
    Client& c = C();
    std::lock_guard lock(c.mutex);
    c.reporterType = type;
    c.reporterLogLevel = logLevel;
    c.ClientLog("reporter type " + std::to_string(type) + ", log level " + std::to_string(logLevel));
}

bool BugReportAgent::InitWithAppId(const std::string& appId) {
    Client& c = C();
    std::lock_guard lock(c.mutex);
    if (!IsAppId(appId)) {
        InClient guard;
        orvel::Log::Warning("crash reporter: the application id \"" + appId +
                            "\" is not ten hexadecimal characters; crash reports stay off (a fatal fault is still written to the device and explained on stderr)");
        return false;
    }
    c.appId = appId;
    const std::string& data = orvel::Application::persistentDataPath();
    c.folder = data.empty() ? "" : (fs::path(data) / "crash-reports").string() + "/";
    c.target->SetFolder(c.folder);
    c.initialized = true;
    c.PublishIdentity();
    c.Arm();
    c.ClientLog("initialised for app " + appId + (c.folder.empty() ? ", reports kept in memory" : ", reports in " + c.folder));
    if (!c.folder.empty() && !c.uploadUrl.empty()) CrashUpload::PostPending(c.folder, c.uploadUrl, appId);
    return true;
}

void BugReportAgent::EnableExceptionHandler() {
    Client& c = C();
    std::lock_guard lock(c.mutex);
    fatal_signals::Install();
    c.handlerEnabled = true;
    c.Arm();
}

uint64_t BugReportAgent::RegisterLogCallback(LogCallback handler) {
    Client& c = C();
    std::lock_guard lock(c.mutex);
    c.callbacks.emplace_back(c.nextCallback, std::move(handler));
    // Returns the id just stored and then advances: the first callback gets 1, the second 2.
    return c.nextCallback++;
}

void BugReportAgent::UnregisterLogCallback(uint64_t id) {
    Client& c = C();
    std::lock_guard lock(c.mutex);
    // An unknown id removes nothing.
    std::erase_if(c.callbacks, [id](const auto& entry) { return entry.first == id; });
}

void BugReportAgent::SetLogCallbackExtrasHandler(ExtrasHandler handler) {
    Client& c = C();
    std::lock_guard lock(c.mutex);
    c.extras = std::move(handler);
    // Runs the provider at once when on the main thread, so that reports from other threads have a
    // table to use.
    c.RefreshExtras();
    c.PublishIdentity();
}

// A Java exception is named by its Java class, others by their dynamic C++ type. The text of
// what() takes the place of the stack trace.
void BugReportAgent::ReportException(const std::exception& e, const std::string& message) {
    std::string name;
    if (auto* java = dynamic_cast<const orvel::native::JavaException*>(&e)) name = java->javaClass();
    else name = TypeName(typeid(e));
    ReportException(name, message, e.what());
}

void BugReportAgent::ReportException(const std::string& name, const std::string& message, const std::string& stackTrace) {
    {
        // The mark covers just the log line, which would otherwise become a second report when
        // errors are reported automatically. The report itself does not depend on the automatic
        // level.
        InClient guard;
        orvel::Log::Error(message + ": " + stackTrace);
    }
    C().Write("exception", name, message, stackTrace);
}

void BugReportAgent::SetUserId(const std::string& userId) {
    Client& c = C();
    std::lock_guard lock(c.mutex);
    c.user = userId;
    c.PublishIdentity();
}

void BugReportAgent::SetScene(int sceneId) {
    Client& c = C();
    std::lock_guard lock(c.mutex);
    c.scene = sceneId;
    c.PublishIdentity();
}

void BugReportAgent::AddSceneData(const std::string& key, const std::string& value) {
    Client& c = C();
    std::lock_guard lock(c.mutex);
    // A known key gets its new value in place and keeps its position.
    for (auto& [k, v] : c.sceneData)
        if (k == key) {
            v = value;
            c.PublishIdentity();
            return;
        }
    c.sceneData.emplace_back(key, value);
    c.PublishIdentity();
}

void BugReportAgent::ConfigDebugMode(bool enable) {
    Client& c = C();
    std::lock_guard lock(c.mutex);
    c.debugMode = enable;
}

void BugReportAgent::ConfigAutoQuitApplication(bool autoQuit) {
    Client& c = C();
    std::lock_guard lock(c.mutex);
    c.autoQuit = autoQuit;
}

void BugReportAgent::ConfigAutoReportLogLevel(LogSeverity level) {
    Client& c = C();
    std::lock_guard lock(c.mutex);
    c.autoLevel = level;
}

void BugReportAgent::ConfigDefault(const std::string& channel, const std::string& version, const std::string& user,
                                   int64_t delay) {
    Client& c = C();
    std::lock_guard lock(c.mutex);
    c.channel = channel;
    c.version = version;
    c.user = user;
    // The delay only appears in this debug line, and is left out when it is 0.
    c.ClientLog("channel " + channel + ", version " + version + (delay ? ", delay " + std::to_string(delay) + " ms" : ""));
    c.PublishIdentity();
}

void BugReportAgent::DebugLog(const std::string& tag, const std::string& format, const std::vector<std::string>& args) {
    Client& c = C();
    std::lock_guard lock(c.mutex);
    c.ClientLog("[" + tag + "] " + Formatted(format, args));
}

// The level becomes a label in the text; the line goes out as information, in debug mode only, and
// starts no report.
void BugReportAgent::PrintLog(LogSeverity level, const std::string& format, const std::vector<std::string>& args) {
    Client& c = C();
    std::lock_guard lock(c.mutex);
    c.ClientLog("[" + std::string(SeverityName(level)) + "] " + Formatted(format, args));
}

std::string BugReportAgent::PluginVersion() { return "1.0.0"; }

bool BugReportAgent::IsInitialized() {
    Client& c = C();
    std::lock_guard lock(c.mutex);
    return c.initialized;
}

bool BugReportAgent::AutoQuitApplicationAfterReport() {
    Client& c = C();
    std::lock_guard lock(c.mutex);
    return c.autoQuit;
}

void BugReportAgent::SetUploadUrl(const std::string& url) {
    Client& c = C();
    std::lock_guard lock(c.mutex);
    c.uploadUrl = url;
}

std::string BugReportAgent::ReportsFolder() {
    Client& c = C();
    std::lock_guard lock(c.mutex);
    return c.folder;
}

std::vector<BugReport> BugReportAgent::Reports() {
    Client& c = C();
    std::lock_guard lock(c.mutex);
    return c.reports;
}

// A path recorded by the fatal target takes precedence. Otherwise the list is searched from the
// newest back, skipping reports that exist only in memory.
std::string BugReportAgent::LastReportPath() {
    Client& c = C();
    std::lock_guard lock(c.mutex);
    std::string fatal = c.target->lastFatalPath();
    if (!fatal.empty()) return fatal;
    for (auto it = c.reports.rbegin(); it != c.reports.rend(); ++it)
        if (!it->path.empty()) return it->path;
    return "";
}
