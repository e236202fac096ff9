/*
 * Pins the exit status that RunScriptHarness gives for a script: 0 when it finishes, 1 for an
 * uncaught error or when the frame limit is reached, 2 for a missing file, or the number passed to
 * Quit.
 */
#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "orvel/Log.h"
#include "shell/boot/ScriptHarness.h"

namespace {

class Harness : public ::testing::Test {
protected:
    Harness() { orvel::Log::SetConsoleEnabled(false); }
    ~Harness() override { std::filesystem::remove_all(dir); }
    int Run(const std::string& code, uint64_t frames = 0) {
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "script.lua") << code;
        HarnessOptions o;
        o.script = (dir / "script.lua").string();
        o.fixedDt = 0.1;
        o.frames = frames;
        return RunScriptHarness(o);
    }
    // The process id keeps test processes that run side by side from deleting each other's
    // directory.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("harness_test_" + std::to_string(::getpid()));
};

TEST_F(Harness, ExitStatusFollowsTheScript) {
    // A frame count of 0 sets no limit: the Quit(3) case needs several frames of 0.1 s to wait out
    // its 0.3 s. The callback that clears Frame.OnUpdate on its fourth run ends well within 10
    // frames, so it counts as finished.
    struct Case {
        const char* code;
        uint64_t frames;
        int status;
    } cases[] = {
        {"local x = 1", 0, 0},                                                         // finished
        {"error('top level')", 0, 1},                                                  // uncaught error
        {"StartCoroutine(function() WaitForSeconds(0.3) OrvelEngine.Application.Quit(3) end)", 0, 3},
        {"StartCoroutine(function() Yield() error('later') end)", 0, 1},               // error in a coroutine
        {"Frame.OnUpdate:Add(function() end)", 5, 1},                                  // still running after 5 frames
        {"local n = 0 Frame.OnUpdate:Add(function() n = n + 1 if n == 4 then Frame.OnUpdate:Clear() end end)", 10, 0},
        {"require('Missing.Module')", 0, 1},
        {"assert(Util and LuaManager and AppConst and OrvelEngine.GameObject and require('cjson'))", 0, 0},
    };
    for (auto& c : cases) EXPECT_EQ(Run(c.code, c.frames), c.status) << c.code;
}

TEST(HarnessFile, AMissingScriptIsABadArgument) {
    HarnessOptions o;
    o.script = "/nonexistent/script.lua";
    EXPECT_EQ(RunScriptHarness(o), 2);
}

}  // namespace
