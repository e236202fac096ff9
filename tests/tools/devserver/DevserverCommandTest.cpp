// gameshell-devserver's command line: a port outside 0..65535 is refused, not taken as another, and a
// ready file it cannot write ends the run rather than leaving its reader waiting.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/CommandRun.h"

namespace {

using Result = test::CommandResult;

Result Devserver(const std::string& args) { return test::RunTool("gameshell-devserver", args); }

TEST(DevserverCommand, PortsOutsideTheRangeAreRefused) {
    std::string content = std::filesystem::temp_directory_path().string();
    for (std::string flag : {"--http-port 99999", "--http-port 65536", "--http-port -1", "--game-port 70000",
                             "--game-port -1", "--http-port abc"}) {
        Result r = Devserver("--content " + content + " " + flag);
        EXPECT_EQ(r.status, 2) << flag << "\n" << r.output;
        EXPECT_NE(r.output.find(flag.substr(0, flag.find(' '))), std::string::npos) << flag << "\n" << r.output;
    }
}

TEST(DevserverCommand, AReadyFileItCannotWriteEndsTheRun) {
    std::string content = std::filesystem::temp_directory_path().string();
    Result r = Devserver("--content " + content + " --http-port 0 --game-port 0 --ready-file /nonexistent-folder/ready");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("cannot write the ready file /nonexistent-folder/ready"), std::string::npos) << r.output;
}

}  // namespace
