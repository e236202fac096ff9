// The command line as users and scripts/demo run it: the example sources build, bad sources fail
// with a message and a non-zero exit status, bad arguments with 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/CommandRun.h"

namespace fs = std::filesystem;

namespace {

using Result = test::CommandResult;

// Gives back the exit status and the printed text, the two things a calling script can act on.
Result RunPack(const std::string& args) { return test::RunTool("gameshell-pack", args); }

TEST(PackCommandTest, BuildsTheExampleAndRefusesBadSources) {
    fs::path out = fs::temp_directory_path() / ("pack-cli-" + std::to_string(::getpid()));
    fs::remove_all(out);
    std::string example = std::string(GAMESHELL_SOURCE_DIR) + "/examples/minimal";
    Result content = RunPack("content --src " + example + "/src --out " + (out / "content").string());
    EXPECT_EQ(content.status, 0) << content.output;
    EXPECT_TRUE(fs::exists(out / "content/files.txt"));
    EXPECT_TRUE(fs::exists(out / "content/lua/lua_logic.orvel3d"));

    Result app = RunPack("app --src " + example + " --content " + (out / "content").string() + " --out " + (out / "APP").string());
    EXPECT_EQ(app.status, 0) << app.output;
    EXPECT_TRUE(fs::exists(out / "APP/app.json"));
    EXPECT_TRUE(fs::exists(out / "APP/content/StreamingAssets"));

    Result bad = RunPack("content --src " + (out / "missing").string() + " --out " + (out / "x").string());
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.output.find("is not a folder"), std::string::npos) << bad.output;
    EXPECT_NE(RunPack("").status, 0);
    // Sources, built content and keys that are not there are bad arguments too, as for gameshell.
    for (std::string args : {std::string(), std::string("content"), "content --src " + example + "/src", std::string("app --out x"),
                             std::string("content --arch 16"), "content --src " + (out / "missing").string() + " --out " + (out / "x").string(),
                             "app --src " + example + " --out " + (out / "x").string(),
                             "sign --content " + (out / "content").string() + " --key " + (out / "missing.key").string()}) {
        Result r = RunPack(args);
        EXPECT_EQ(r.status, 2) << args << "\n" << r.output;
        EXPECT_NE(r.output.find("gameshell-pack: "), std::string::npos) << args << "\n" << r.output;
    }
    EXPECT_EQ(RunPack("--help").status, 0);
    fs::remove_all(out);
}

}  // namespace
