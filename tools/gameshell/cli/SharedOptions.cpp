#include "tools/gameshell/cli/SharedOptions.h"

#include <cstdio>
#include <filesystem>

#include "orvel/Log.h"
#include "tools/gameshell/LogFormatOption.h"

namespace {

bool Refuse(const std::string& message) {
    std::fprintf(stderr, "gameshell: %s\n", message.c_str());
    return false;
}

}  // namespace

void AddSharedOptions(CLI::App& command, SharedOptions& shared, const SharedHelp& help) {
    command.add_option("--log", shared.log, help.log);
    if (help.strict) {
        CLI::Option* strict = command.add_flag("--strict", shared.strict, help.strict);
        command
            .add_option("--allow-error", shared.allowErrors,
                        "With --strict: an error line this regular expression matches is expected; it is listed at the end "
                        "and never ends the run (repeatable)")
            ->needs(strict);
        command
            .add_option("--allow-error-file", shared.allowErrorFiles,
                        "With --strict: --allow-error patterns from a file, one a line ('#' comments; repeatable)")
            ->needs(strict)
            ->check(CLI::ExistingFile);
    }
    if (help.junit) command.add_option("--junit", shared.junit, help.junit);
    AddLogFormatOption(command, shared.logFormat);
}

bool ApplySharedOptions(SharedOptions& shared) {
    UseLogFormat(shared.logFormat);
    std::string error;
    for (auto& pattern : shared.allowErrors)
        if (!shared.allowed.Add(pattern, error)) return Refuse(error);
    for (auto& file : shared.allowErrorFiles)
        if (!shared.allowed.AddFile(file, error)) return Refuse(error);
    if (!shared.junit.empty()) {
        std::error_code ec;
        std::filesystem::path folder = std::filesystem::absolute(shared.junit, ec).parent_path();
        if (!std::filesystem::is_directory(folder, ec) || std::filesystem::is_directory(shared.junit, ec))
            return Refuse("--junit: cannot write " + shared.junit + " (make its folder first)");
    }
    if (!shared.log.empty() && !orvel::Log::SetFile(shared.log)) return Refuse("cannot open the log file " + shared.log);
    return true;
}
