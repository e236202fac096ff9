#pragma once
// The crash reporter's set-up, a manager registered at start-up under "BugReport". When it
// first becomes active it configures and starts the client (debug mode, the build's channel and
// version, automatic reports from LogError up, no quitting after a report, the application id,
// the exception handler, the extra-data provider) and then removes itself.
//
// The application id and the upload address are settings of the build, in the built-in
// resource "bugReportConfig" (resources/bugReportConfig.json):
//   {"appId": "0a1b2c3d4e", "uploadUrl": "https://reports.example.com/crash-reports"}
// Without an application id the client stays off.
#include <string>

#include "shell/core/Manager.h"
#include "shell/platform/CrashReport.h"

struct BugReportSettings {
    std::string appId;      // ten hexadecimal characters
    std::string uploadUrl;  // "" posts nothing
    // The built-in resource; a missing one gives empty settings, a broken one a warning too.
    static BugReportSettings Read();
};

class BugReportInit : public Manager {
public:
    void OnStart() override;

    // The extra data attached to every report, in this order.
    static CrashKeyValues MyLogCallbackExtrasHandler();
};
