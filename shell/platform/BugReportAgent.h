#pragma once
// The crash reporter's facade. Caught errors of the start sequence and failing native calls are
// reported here with a short context text ("GameManager.OnInitialize", "AppUtils.GetAndroidId").
// Headless there is no crash-reporting service: a report is an error line in the log, and the
// reports are kept for inspection (tests, the debug console).
#include <exception>
#include <string>
#include <vector>

struct BugReport {
    std::string name;     // the error's kind
    std::string message;  // the context text
    std::string detail;   // the error's own text or stack trace
};

class BugReportAgent {
public:
    static void ReportException(const std::exception& e, const std::string& message);
    static void ReportException(const std::string& name, const std::string& message, const std::string& stackTrace);
    static const std::vector<BugReport>& Reports();
};
