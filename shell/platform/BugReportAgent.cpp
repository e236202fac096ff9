#include "shell/platform/BugReportAgent.h"

#include <typeinfo>

#include "orvel/Engine.h"
#include "orvel/Log.h"

namespace {

struct ReportLog {
    std::vector<BugReport> reports;
};

ReportLog& Store() { return orvel::Engine::Current().Statics<ReportLog>(); }

}  // namespace

void BugReportAgent::ReportException(const std::exception& e, const std::string& message) {
    ReportException(typeid(e).name(), message, e.what());
}

void BugReportAgent::ReportException(const std::string& name, const std::string& message, const std::string& stackTrace) {
    orvel::Log::Error(message + ": " + stackTrace);
    auto& reports = Store().reports;
    if (reports.size() >= 256) reports.erase(reports.begin());  // a long soak keeps the latest
    reports.push_back({name, message, stackTrace});
}

const std::vector<BugReport>& BugReportAgent::Reports() { return Store().reports; }
