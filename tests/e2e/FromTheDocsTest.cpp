// A new team's first CI job: a small game of its own, written in a temporary folder from what
// docs/content-formats.md ("The minimum app package", "Script bundles the shell opens"),
// docs/update.md and docs/runner.md say, built with gameshell-pack, updated from
// gameshell-devserver and run with `gameshell run`. It passes under --strict, and each failure
// CI must tell from success ends with the exit status docs/runner.md gives it.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "DemoFixture.h"

namespace fs = std::filesystem;

namespace {

const std::string kBin = GAMESHELL_BINARY_DIR;

std::string Read(const fs::path& path) { return ReadFile(path.string()); }
void Write(const fs::path& path, const std::string& text) { WriteFile(path.string(), text); }

// The game's scripts: Main, Logic/Game (Game.OnInitOK) and Logic/Network, with Logic named in
// Config/LuaBundles.lua. `onInitOK` is the body of Game.OnInitOK.
void WriteContentSources(const fs::path& src, const std::string& onInitOK) {
    Write(src / "content.json", R"({"versions": {"app": "1.0.0", "script": "1", "resource": "1"}})");
    Write(src / "lua/Main.lua", "function Main() Util.Log('docs game: Main') end\n");
    Write(src / "lua/Config/LuaBundles.lua", "LuaBundles = { \"lua/lua_logic.orvel3d\" }\n");
    Write(src / "lua/Logic/Network.lua", "Network = {}\n");
    Write(src / "lua/Logic/Game.lua", "Game = {}\nfunction Game.OnInitOK()\n" + onInitOK + "\nend\n");
}

// The app package's sources: app.json, the two scenes, the platform configuration pointing at the
// update server, the app version and the four built-in UI packages with the items the shell uses.
void WriteAppSources(const fs::path& app, int httpPort) {
    Write(app / "app.json", R"({"productName": "DocsGame", "companyName": "NewTeam", "version": "1.0.0",
                                "scenes": ["first", "main"]})");
    Write(app / "scenes/first.scene", R"({"objects": [{"name": "FirstScreen", "components": [{"type": "FirstScreen"}]}]})");
    Write(app / "scenes/main.scene", R"({"objects": [
        {"name": "Main", "components": [{"type": "Main", "fields": {"designWidth": 1280, "designHeight": 720}}]},
        {"name": "GameManager"},
        {"name": "GlobalGenerator", "components": [{"type": "ScreenPanel",
                                                    "fields": {"packageName": "Loading", "componentName": "LoadingView"}}]}]})");
    std::string server = "http://127.0.0.1:" + std::to_string(httpPort);
    Write(app / "resources/plantformConfig.json", R"({"pkgId": "7", "plantform": "moravy", "channel": "ci", "versionUrl": ")" +
                                                      server + R"(/version", "updateUrl": ")" + server + R"(/$version/", "isAll": false})");
    Write(app / "resources/appVersion.txt", "1.0.0");
    Write(app / "resources/UI/buildin.xml", R"(<package name="buildin">
  <component name="DialogWin" width="640" height="400">
    <controller name="dialogTypeCtrl" pages="twoButtons,oneButton" selected="0"/>
    <component name="dialogBg" width="640" height="400"><button name="closeBtn" width="48" height="48"/></component>
    <text name="title" width="560" height="36"/>
    <text name="desTxt" width="520" height="160"/>
    <button name="okBtn" width="180" height="64"/>
    <button name="cancelBtn" width="180" height="64"/>
  </component>
</package>)");
    Write(app / "resources/UI/Loading.xml", R"(<package name="Loading">
  <component name="LoadingView" width="1280" height="720">
    <progressbar name="progressBar" width="800" height="24" max="1" value="0" titleType="percent">
      <graph name="bar" width="800" height="24" shape="rect"/>
      <text name="title"/>
      <component name="effectModel" width="400" height="500"/>
    </progressbar>
    <text name="infoTxt" width="800" height="30"/>
    <text name="versionTxt"/>
  </component>
</package>)");
    Write(app / "resources/UI/Emoji.xml", R"(<package name="Emoji"/>)");
    Write(app / "resources/UI/EmitNumbers.xml", R"(<package name="EmitNumbers"/>)");
}

class FromTheDocs : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("gameshell-docs-game-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        StartServer();
    }
    void TearDown() override {
        StopServer();
        fs::remove_all(root);
    }

    void StartServer(const std::string& misbehave = "", const std::string& version = "1") {
        fs::remove(root / "ready");
        std::vector<std::string> args = {kBin + "/gameshell-devserver", "--content", (root / "server").string(), "--http-port",
                                         std::to_string(httpPort), "--version-text", version, "--ready-file", (root / "ready").string()};
        if (!misbehave.empty()) args.insert(args.end(), {"--misbehave", misbehave});
        fs::create_directories(root / "server");
        server = fork();
        if (server == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            freopen((root / "devserver.log").c_str(), "a", stderr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        for (int i = 0; i < 200 && !fs::exists(root / "ready"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::smatch m;
        std::string ready = Read(root / "ready");
        ASSERT_TRUE(std::regex_search(ready, m, std::regex("http_port=(\\d+)"))) << Read(root / "devserver.log");
        httpPort = std::stoi(m[1]);
    }
    void StopServer() {
        if (server <= 0) return;
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        server = -1;
    }

    // Builds version 1 of the content onto the server and an app package that ships it.
    void Build(const std::string& onInitOK) {
        BuildContent(onInitOK, "1");
        WriteAppSources(root / "app-src", httpPort);
        ASSERT_EQ(RunCommand({kBin + "/gameshell-pack", "app", "--src", (root / "app-src").string(), "--content",
                              (root / "server/1").string(), "--out", (root / "app").string()},
                             (root / "pack.log").string()),
                  0)
            << Read(root / "pack.log");
    }

    // Content version `version` on the server.
    void BuildContent(const std::string& onInitOK, const std::string& version) {
        WriteContentSources(root / "src", onInitOK);
        ASSERT_EQ(RunCommand({kBin + "/gameshell-pack", "content", "--src", (root / "src").string(), "--out",
                              (root / "server" / version).string(), "--arch", "64"},
                             (root / "pack.log").string()),
                  0)
            << Read(root / "pack.log");
        ASSERT_EQ(Read(root / "pack.log").find("warning"), std::string::npos) << Read(root / "pack.log");
    }

    // A first start on a fresh data folder; `log` holds the log's lines.
    int Run(std::vector<std::string> args) {
        fs::path data = root / ("data" + std::to_string(++runs));
        fs::remove(root / "run.log");
        std::vector<std::string> argv = {kBin + "/gameshell", "run", "--app", (root / "app").string(), "--data", data.string(),
                                         "--fixed-dt", "0.033", "--log", (root / "run.log").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        int status = RunCommand(argv, (root / "run.out").string());
        log = Read(root / "run.log");
        return status;
    }

    fs::path root;
    int httpPort = 0;
    pid_t server = -1;
    int runs = 0;
    std::string log;
};

TEST_F(FromTheDocs, TheGamePassesUnderStrictAndWritesJsonLines) {
    Build("Util.Log('docs game: started') OrvelEngine.Application.Quit()");
    EXPECT_EQ(Run({"--strict", "--seconds", "20", "--log-format", "json"}), 0) << log;
    std::istringstream lines(log);
    bool started = false, queried = false;
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        auto object = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(object.is_object()) << line;
        EXPECT_NE(object["level"], "error") << line;
        std::string message = object["message"];
        started = started || message == "docs game: started";
        queried = queried || message.starts_with("LoadUpdate---->>>http://127.0.0.1:" + std::to_string(httpPort) + "/1/files.txt");
    }
    EXPECT_GT(count, 10);
    EXPECT_TRUE(started) << log;
    EXPECT_TRUE(queried) << log;
    EXPECT_NE(Read(root / "devserver.log").find("GET /1/files.txt?v="), std::string::npos) << Read(root / "devserver.log");
}

TEST_F(FromTheDocs, EachFailureEndsWithItsDocumentedStatus) {
    // A game that runs until it is stopped reaches the time limit.
    Build("Util.Log('docs game: started')");
    EXPECT_EQ(Run({"--strict", "--seconds", "3"}), 3) << log;

    // A script error in Game.OnInitOK: reported and run past, or under --strict the end.
    Build("error('broken on purpose')");
    EXPECT_EQ(Run({"--seconds", "3"}), 3) << log;
    EXPECT_NE(log.find("GameManager.OnInitialize"), std::string::npos) << log;
    EXPECT_EQ(Run({"--strict", "--seconds", "20"}), 1) << log;
    EXPECT_NE(log.find("gameshell: --strict: quitting on the first error: "), std::string::npos) << log;
    EXPECT_NE(log.find("broken on purpose"), std::string::npos) << log;

    // The file list fails: the network error dialog's "Quit".
    Build("OrvelEngine.Application.Quit()");
    StopServer();
    StartServer("error500");
    EXPECT_EQ(Run({"--dialog", "cancel", "--seconds", "20"}), 4) << log;
    EXPECT_NE(log.find("Network error, please check your network!"), std::string::npos) << log;

    // Version 2 changed a script, and its downloads arrive corrupt: "Update failed!".
    BuildContent("Util.Log('version two') OrvelEngine.Application.Quit()", "2");
    StopServer();
    StartServer("corrupt", "2");
    EXPECT_EQ(Run({"--dialog", "cancel", "--seconds", "30"}), 4) << log;
    EXPECT_NE(log.find("Update failed!"), std::string::npos) << log;
    EXPECT_EQ(log.find("version two"), std::string::npos) << log;

    // No update server at all; under --strict the logged network error ends the run first.
    StopServer();
    EXPECT_EQ(Run({"--dialog", "cancel", "--seconds", "20"}), 4) << log;
    EXPECT_EQ(Run({"--dialog", "cancel", "--seconds", "20", "--strict"}), 1) << log;

    // A broken package and bad arguments.
    fs::remove(root / "app/app.json");
    EXPECT_EQ(Run({}), 2) << log;
    EXPECT_EQ(Run({"--seconds", "soon"}), 2);
}

}  // namespace
