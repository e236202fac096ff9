#pragma once
// Runs one of the built tools as a user's shell would, with stdin closed, and keeps its exit status
// and everything it wrote to stdout and stderr. Tests only.
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace test {

struct CommandResult {
    int status;  // the exit status, or -1 when it did not exit normally (a signal) or did not start
    std::string output;
};

// `tool` is a file name in the build tree ("gameshell-pack"); `args` go to the shell as they stand.
inline CommandResult RunTool(const std::string& tool, const std::string& args) {
    std::string command = std::string(GAMESHELL_BINARY_DIR) + "/" + tool + " " + args + " 2>&1 </dev/null";
    CommandResult result{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) result.output.append(buffer, n);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace test
