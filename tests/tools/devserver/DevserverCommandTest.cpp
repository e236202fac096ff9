// gameshell-devserver's command line: a port outside 0..65535 is refused, not taken as another, a reports
// folder that is a file is refused before it swallows a report, and a ready file it cannot write ends
// the run rather than leaving its reader waiting.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/CommandRun.h"

namespace {

using Result = test::CommandResult;

Result Devserver(const std::string& args) { return test::RunTool("gameshell-devserver", args); }

TEST(DevserverCommand, BadArgumentsAreRefused) {
    std::string content = std::filesystem::temp_directory_path().string();
    std::string file = content + "/devserver-reports-file";
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_TRUE(f);
    std::fclose(f);
    struct Case {
        std::string flag;
        std::string says;
    } cases[] = {
        {"--http-port 99999", "--http-port"}, {"--http-port 65536", "--http-port"}, {"--http-port -1", "--http-port"},
        {"--game-port 70000", "--game-port"}, {"--game-port -1", "--game-port"},    {"--http-port abc", "--http-port"},
        {"--reports " + file, file + " is a file, not a folder"},
        {"--reports /proc/gameshell-reports", "cannot store reports in /proc/gameshell-reports"},
    };
    for (auto& c : cases) {
        Result r = Devserver("--content " + content + " " + c.flag);
        EXPECT_EQ(r.status, 2) << c.flag << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.flag << "\n" << r.output;
    }
    std::filesystem::remove(file);
}

TEST(DevserverCommand, AReadyFileItCannotWriteEndsTheRun) {
    std::string content = std::filesystem::temp_directory_path().string();
    Result r = Devserver("--content " + content + " --http-port 0 --game-port 0 --ready-file /nonexistent-folder/ready");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("cannot write the ready file /nonexistent-folder/ready"), std::string::npos) << r.output;
}

}  // namespace
