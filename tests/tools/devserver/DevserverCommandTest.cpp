// gameshell-devserver's command line: a port outside 0..65535 is refused, not taken as another.
#include <sys/wait.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct Result {
    int status;
    std::string output;
};

Result Devserver(const std::string& args) {
    std::string command = std::string(GAMESHELL_BINARY_DIR) + "/gameshell-devserver " + args + " 2>&1 </dev/null";
    Result result{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) result.output.append(buffer, n);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(DevserverCommand, PortsOutsideTheRangeAreRefused) {
    std::string content = std::filesystem::temp_directory_path().string();
    for (std::string flag : {"--http-port 99999", "--http-port 65536", "--http-port -1", "--game-port 70000",
                             "--game-port -1", "--http-port abc"}) {
        Result r = Devserver("--content " + content + " " + flag);
        EXPECT_EQ(r.status, 2) << flag << "\n" << r.output;
        EXPECT_NE(r.output.find(flag.substr(0, flag.find(' '))), std::string::npos) << flag << "\n" << r.output;
    }
}

}  // namespace
