#include "tools/gameshell/cli/SharedOptions.h"

#include <cstdio>

#include "orvel/Log.h"
#include "tools/gameshell/LogFormatOption.h"

void AddSharedOptions(CLI::App& command, SharedOptions& shared, const SharedHelp& help) {
    command.add_option("--log", shared.log, help.log);
    if (help.strict) command.add_flag("--strict", shared.strict, help.strict);
    AddLogFormatOption(command, shared.logFormat);
}

bool ApplySharedOptions(const SharedOptions& shared) {
    UseLogFormat(shared.logFormat);
    if (!shared.log.empty() && !orvel::Log::SetFile(shared.log)) {
        std::fprintf(stderr, "gameshell: cannot open the log file %s\n", shared.log.c_str());
        return false;
    }
    return true;
}
