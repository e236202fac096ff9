// Script glue of BugReportAgent: scripts report their own errors by name, message and trace.
#include <string>

#include "lua/Class.h"
#include "shell/platform/BugReportAgent.h"

namespace {
void ReportException(const std::string& name, const std::string& message, const std::string& stackTrace) {
    BugReportAgent::ReportException(name, message, stackTrace);
}
}  // namespace

void LuaExport_BugReportAgent(lua_State* L) {
    lua::Class<BugReportAgent>(L, "BugReportAgent").New<>().Static<&ReportException>("ReportException");
}
