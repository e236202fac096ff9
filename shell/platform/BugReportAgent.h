#pragma once
// The crash-reporting client, used through this static facade (also exported to the scripts).
// Reports are text files (CrashReport.h) in "crash-reports/" under the persistent data path:
// caught exceptions with a context text ("GameManager.OnInitialize", "AppUtils.GetMac"),
// engine log messages from the automatic report level up, and, once the exception handler is
// installed, uncaught C++ exceptions and fatal signals. Each carries the identity (app id,
// channel, version, user, scene), the scene data, the extra-data provider's table and the last
// log lines. Reports of earlier runs are posted to the upload address, when one is configured,
// as the client is initialised. Before InitWithAppId the client ignores every report.
//
//   BugReportAgent::ConfigDefault("android_demo", "1.0.0", "", 0);
//   BugReportAgent::InitWithAppId("0a1b2c3d4e");   // ten hexadecimal characters
//   BugReportAgent::EnableExceptionHandler();
//   try { ... } catch (const std::exception& e) { BugReportAgent::ReportException(e, "Bag.Open"); }
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shell/platform/CrashReport.h"

enum class LogSeverity { Log = 0, LogDebug = 1, LogInfo = 2, LogWarning = 3, LogAssert = 4, LogError = 5, LogException = 6 };

// A report this run wrote, as kept for inspection (tests, the debug console, the runner).
struct BugReport {
    std::string name;     // the error's kind
    std::string message;  // the context text
    std::string detail;   // the error's own text or stack trace
    std::string path;     // the report file
};

class BugReportAgent {
public:
    using LogCallback = std::function<void(const std::string& condition, const std::string& stackTrace, LogSeverity type)>;
    using ExtrasHandler = std::function<CrashKeyValues()>;

    static void ConfigCrashReporter(int type, int logLevel);
    // False (with a warning) unless `appId` is ten hexadecimal characters.
    static bool InitWithAppId(const std::string& appId);
    static void EnableExceptionHandler();
    // Listeners of every engine log message, called on the main thread at the next frame.
    static uint64_t RegisterLogCallback(LogCallback handler);
    static void UnregisterLogCallback(uint64_t id);
    static void SetLogCallbackExtrasHandler(ExtrasHandler handler);
    static void ReportException(const std::exception& e, const std::string& message);
    static void ReportException(const std::string& name, const std::string& message, const std::string& stackTrace);
    static void SetUserId(const std::string& userId);
    static void SetScene(int sceneId);
    static void AddSceneData(const std::string& key, const std::string& value);
    static void ConfigDebugMode(bool enable);
    static void ConfigAutoQuitApplication(bool autoQuit);
    static void ConfigAutoReportLogLevel(LogSeverity level);
    static void ConfigDefault(const std::string& channel, const std::string& version, const std::string& user,
                              int64_t delay);
    // The client's own log (engine log lines "crash reporter: ...", shown in debug mode); "{0}",
    // "{1}", ... in `format` take the arguments.
    static void DebugLog(const std::string& tag, const std::string& format, const std::vector<std::string>& args = {});
    static void PrintLog(LogSeverity level, const std::string& format, const std::vector<std::string>& args = {});

    static std::string PluginVersion();
    static bool IsInitialized();
    static bool AutoQuitApplicationAfterReport();

    // Where reports are posted on the next start; "" posts none. A setting of the build.
    static void SetUploadUrl(const std::string& url);
    // The reports folder ("<persistent data>/crash-reports/").
    static std::string ReportsFolder();
    // Reports this run wrote (the latest 256), oldest first; the newest report's file.
    static std::vector<BugReport> Reports();
    static std::string LastReportPath();
};
