// `gameshell test`: busted specs inside the started framework, as CI runs them: test bodies that
// wait across frames, busted's reports and filters, and the exit statuses.
#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/CommandRun.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a report or log that was never written
// shows up as a failed search in the test, not as an exception.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test a new folder holding one spec file, and removes it afterwards. The folder name
// carries the process id, so test processes running side by side do not share it. dir has a
// default initialiser, so it is already set when the constructor body uses it.
class SpecCommand : public ::testing::Test {
protected:
    SpecCommand() {
        // Clears what an earlier process with the same id may have left, since a stray spec there
        // would change the test counts.
        fs::remove_all(dir);
        fs::create_directories(dir / "spec");
        // Waits across frames inside a test, a failure, a tagged test and a script error outside
        // the tests' reach: the frame loop goes on while a test waits.
        Write("spec/world_spec.lua", R"(
describe("the world", function()
  it("goes on while a test waits", function()
    local frame, time = OrvelEngine.Time.frameCount, OrvelEngine.Time.time
    WaitForSeconds(0.5)
    assert.is_true(OrvelEngine.Time.frameCount >= frame + 5)
    assert.is_true(OrvelEngine.Time.time >= time + 0.5)
    WaitUntil(function() return OrvelEngine.Time.frameCount >= frame + 8 end)
  end)
  it("reports a failed assertion", function()
    Yield()
    assert.are.equal("expected", "actual")
  end)
  it("sees the framework's managers #fast", function()
    assert.is_not_nil(LuaHelper.GetNetManager())
  end)
end)
)");
    }
    ~SpecCommand() override { fs::remove_all(dir); }
    void Write(const fs::path& file, const std::string& text) {
        fs::create_directories((dir / file).parent_path());
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the tool starts.
        std::ofstream(dir / file) << text;
    }
    test::CommandResult Test(const std::string& args) {
        // With a step of 0.1 s the spec's wait of 0.5 s takes about 5 frames, which its frame + 5
        // check relies on. A case's own options come after these.
        return test::RunTool("gameshell", "test --fixed-dt 0.1 --log " + (dir / "test.log").string() + " " + args);
    }
    fs::path dir = fs::temp_directory_path() / ("spec_cli_" + std::to_string(::getpid()));
};

TEST_F(SpecCommand, BustedsJUnitReportTellsWhatPassedAndWhatFailed) {
    fs::path report = dir / "report.xml";
    auto r = Test((dir / "spec").string() + " -o junit -Xoutput " + report.string());
    // One of the three tests fails on purpose, so a status of 1 is the right result here.
    EXPECT_EQ(r.status, 1) << r.output;
    std::string xml = ReadFile(report);
    EXPECT_NE(xml.find("<testsuites"), std::string::npos) << xml;
    EXPECT_NE(xml.find("tests='3'"), std::string::npos) << xml;
    EXPECT_NE(xml.find("failures='1'"), std::string::npos) << xml;
    EXPECT_NE(xml.find("errors='0'"), std::string::npos) << xml;
    EXPECT_NE(xml.find("Expected objects to be equal"), std::string::npos) << xml;
    // The process ended through the framework's own teardown, not busted's os.exit.
    EXPECT_NE(ReadFile(dir / "test.log").find("~NetworkManager was destroy"), std::string::npos);
}

TEST_F(SpecCommand, FiltersSelectTestsAndTheStatusFollowsWhatRan) {
    // Only one test carries #fast, hence the TAP plan 1..1. Leaving that test out keeps the
    // waiting test and the failing one, so the failure is number 2.
    struct Case {
        std::string args;
        int status;
        const char* says;
    } cases[] = {
        {"--tags fast -o TAP", 0, "1..1"},
        {"--filter 'goes on' -o TAP", 0, "ok 1 - the world goes on while a test waits"},
        {"--exclude-tags fast -o TAP", 1, "not ok 2 - the world reports a failed assertion"},
    };
    for (auto& c : cases) {
        auto r = Test((dir / "spec").string() + " " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
    }
}

TEST_F(SpecCommand, StrictnessBadArgumentsAndFaultsOutsideTheTests) {
    // The closing parenthesis of describe is left out, so the file does not compile and no test in
    // it can run.
    Write("broken/broken_spec.lua", "describe('x', function() it('y', function() end) end");
    // The error is raised in a coroutine the test only starts, so the test itself passes and the
    // run must still end with 1.
    Write("outside/outside_spec.lua", R"(
describe("a test that passes", function()
  it("while the game's own coroutine fails", function()
    StartCoroutine(function() error("the game's own fault") end)
    Yield()
  end)
end)
)");
    Write("logs/logs_spec.lua", R"(
describe("a test that passes", function()
  it("while the game logs an error", function() Util.LogError("Connection was closed by the server: bye") Yield() end)
end)
)");
    const std::string logs = (dir / "logs").string();
    // Status 0 is a pass, 1 a failed spec or script, 2 bad arguments and 3 a spent frame budget.
    // The same logged error gives 0, then 1 under --strict, then 0 once allowed. The waiting test
    // needs at least 8 frames, so --frames 3 must cut it off.
    struct Case {
        std::string args;
        int status;
        const char* says;
    } cases[] = {
        {logs, 0, "1 success"},
        {logs + " --strict", 1, "--strict: exit code 1 for the first error: Connection was closed"},
        {logs + " --strict --allow-error 'closed by the server'", 0, "allowed error (--allow-error \"closed by the server\"): once"},
        {(dir / "missing").string(), 2, "no spec file or folder"},
        {(dir / "spec").string() + " --no-such-busted-flag", 2, "gameshell test: error: unknown/bad flag"},
        {"--fixed-dt 0 " + (dir / "spec").string(), 2, "--fixed-dt"},
        {(dir / "broken").string(), 1, "broken_spec.lua"},
        {(dir / "outside").string(), 1, "1 script error(s) were reported outside them"},
        {(dir / "spec").string() + " --frames 3", 3, "the specs still run after 3 frames"},
    };
    for (auto& c : cases) {
        auto r = Test(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
    }
}

}  // namespace
