// A game team's CI, end to end: its own small game written in a temporary folder from what the
// docs say (scripts, a template, a scene, a UI package of its own: docs/content-formats.md,
// docs/lua-binding.md, docs/resources.md), built with gameshell-pack, served by its own servers
// (tests/e2e/team_server.py: content over HTTP and a game server with the team's message ids),
// and tested with busted specs under `gameshell test` that drive the UI by name
// (docs/testing.md), the JUnit report read back. Then the drills a team runs into, each ending as
// the team expects.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "DemoFixture.h"

namespace fs = std::filesystem;

namespace {

// Has internal linkage through the unnamed namespace, so the constant of the same name in the
// swarm test does not clash with it.
const std::string kBin = GAMESHELL_BINARY_DIR;

std::string Read(const fs::path& path) { return ReadFile(path.string()); }
// Callers write to paths such as src/lua/Logic/Hud.lua without creating the folders first, so
// WriteFile has to make missing parents.
void Write(const fs::path& path, const std::string& text) { WriteFile(path.string(), text); }

// The game's content sources. The HUD comes from the game's own UI package once the server has
// answered the login; its button sends a move, the answer shows on the status line.
void WriteContent(const fs::path& src, int gamePort) {
    // The two bundles listed are the ones used by name later: ui/hud by Hud.Show through
    // UI.AddPackage, actor/knight by the spec through LoadPrefab. The download test rewrites this
    // file with script version 2.
    Write(src / "content.json", R"({"versions": {"app": "1.0.0", "script": "1", "resource": "1"},
                                    "bundles": {"ui/hud": {}, "actor/knight": {}}})");
    Write(src / "lua/Main.lua", "function Main() end\n");
    // This is the bundle the download test makes the server fail, there under lua64/ because
    // BuildContent packs with --arch 64.
    Write(src / "lua/Config/LuaBundles.lua", "LuaBundles = { \"lua/lua_logic.orvel3d\" }\n");
    // The port is written into the script, so the server must be running before the content is
    // written. Both Game.lua and the spec's setup read it from here.
    Write(src / "lua/Config/Server.lua", "Server = { host = \"127.0.0.1\", port = " + std::to_string(gamePort) + " }\n");
    // The address and port have to be set before SendConnect. The spec's setup goes through the
    // same steps itself, with a fresh Game table, so a change to the way the game connects belongs
    // in both places.
    Write(src / "lua/Logic/Game.lua", R"(Game = Game or {}
function Game.OnInitOK()
  require("Config.Server")
  require("Logic.Network")
  AppConst.SocketAddress, AppConst.SocketPort = Server.host, Server.port
  LuaHelper.GetNetManager():SendConnect()
end
)");
    // Each message starts with its id as a short. Id 101 is answered with the login; the login
    // reply carries an int, 0 for success, then the name, and brings up the HUD. A move goes out
    // without a body and comes back with the step count, so two taps end at "Steps 2". Id 103 sets
    // Game.closed, which the spec's teardown waits for. The ids and the field order must match
    // team_server.py.
    Write(src / "lua/Logic/Network.lua", R"(-- The knight's protocol: its own message ids.
Network = {}
local LOGIN, MOVE, LOGOUT = 7001, 7002, 7009
require("Logic.Hud")

local function send(id, fill)
  local buffer = ByteBuffer.New()
  buffer:WriteShort(id)
  if fill then fill(buffer) end
  LuaHelper.GetNetManager():SendMessage(buffer)
end

function Network.OnSocket(id, buffer)
  if id == 101 then
    send(LOGIN, function(b) b:WriteString("knight") end)
  elseif id == LOGIN then
    local result, name = buffer:ReadInt(), buffer:ReadString()
    Game.loggedIn = result == 0
    Hud.Show(name)
  elseif id == MOVE then
    Game.steps = buffer:ReadInt()
    Hud.SetStatus("Steps " .. Game.steps)
  elseif id == 103 then
    Game.closed = true
  end
end

function Network.Move() send(MOVE) end
function Network.Logout() send(LOGOUT) end
)");
    // Show has to run before SetStatus, which reaches the label through Hud.view. The names
    // "Status" and "MoveButton" must exist in Hud.xml below. The click handler looks up
    // Network.Move only when the button is tapped, so it does not matter that Network is still
    // being loaded when it requires this script.
    Write(src / "lua/Logic/Hud.lua", R"(Hud = {}
function Hud.Show(name)
  assert(UI.AddPackage("ui/hud/Hud"), "no HUD package")
  Hud.view = UI.CreateObject("Hud", "HUD")
  UI.Root():AddChild(Hud.view)
  Hud.SetStatus("Welcome " .. name)
  Hud.view:GetChild("MoveButton"):AddClickListener(function() Network.Move() end)
end
function Hud.SetStatus(text) Hud.view:GetChild("Status").text = text end
)");
    // The component and item names are also the paths the spec uses, "HUD/Status" and
    // "HUD/MoveButton". The package has two items, Btn and HUD, and the build-fault test expects
    // the packer to list exactly these, so an added item changes that message too.
    Write(src / "assets/ui/hud/Hud.xml", R"(<package name="Hud">
  <button name="Btn" width="160" height="60"><text name="title" width="160" height="60" autoSize="none"/></button>
  <component name="HUD" width="1280" height="720" opaque="false">
    <text name="Status" x="20" y="20" width="400" height="40"/>
    <button name="MoveButton" src="Btn" x="1080" y="620" title="Move"/>
  </component>
</package>)");
    // No script here loads this template. It gives the packer a reference to a UI item to check:
    // Btn exists in the package Hud, and the build-fault test replaces it with a misspelt name.
    Write(src / "assets/ui/hud/MovePanel.prefab",
          R"({"name": "MovePanel", "components": [{"type": "ScreenPanel", "fields": {"packageName": "Hud", "componentName": "Btn"}}]})");
    // The spec looks for the child by path as "Knight(Clone)/Sword", the clone's name being that
    // of the prefab plus "(Clone)".
    Write(src / "assets/actor/knight/Knight.prefab", R"({"name": "Knight", "children": [{"name": "Sword"}]})");
    // The spec loads this scene's bundle as "1/sen/field", then the scene as "Field", and takes
    // the appearance of "Gate" as the sign that it is there.
    Write(src / "scenes/1/Field.scene", R"({"objects": [{"name": "Ground"}, {"name": "Gate"}]})");
}

// The app package: the two scenes, the update server, and the built-in UI packages the shell uses
// (docs/content-formats.md, "The minimum app package").
void WriteApp(const fs::path& app, int httpPort) {
    // The names under scenes are those of the two scene files written next.
    Write(app / "app.json", R"({"productName": "Knight", "companyName": "NewTeam", "version": "1.0.0", "scenes": ["first", "main"]})");
    Write(app / "scenes/first.scene", R"({"objects": [{"name": "FirstScreen", "components": [{"type": "FirstScreen"}]}]})");
    // The design size is that of the HUD component, 1280 by 720. The panel on GlobalGenerator
    // names the package Loading and its component LoadingView, so both must be present in
    // Loading.xml below.
    Write(app / "scenes/main.scene", R"({"objects": [
        {"name": "Main", "components": [{"type": "Main", "fields": {"designWidth": 1280, "designHeight": 720}}]},
        {"name": "GameManager"},
        {"name": "GlobalGenerator", "components": [{"type": "ScreenPanel", "fields": {"packageName": "Loading", "componentName": "LoadingView"}}]}]})");
    std::string server = "http://127.0.0.1:" + std::to_string(httpPort);
    // Both addresses lead to the team's own content server, which is why the app can be written
    // only once its HTTP port is known. The $version part becomes the content version: with
    // version 2 on the server the script bundle is fetched from /2/lua64/, as the download test
    // checks.
    Write(app / "resources/plantformConfig.json", R"({"pkgId": "7", "plantform": "moravy", "channel": "ci", "versionUrl": ")" +
                                                      server + R"(/version", "updateUrl": ")" + server + R"(/$version/", "isAll": false})");
    // The same version as in app.json and under "app" in content.json; keep the three in step.
    Write(app / "resources/appVersion.txt", "1.0.0");
    Write(app / "resources/UI/buildin.xml", R"(<package name="buildin">
  <component name="DialogWin" width="640" height="400">
    <controller name="dialogTypeCtrl" pages="twoButtons,oneButton" selected="0"/>
    <component name="dialogBg" width="640" height="400"><button name="closeBtn" width="48" height="48"/></component>
    <text name="title" width="560" height="36"/><text name="desTxt" width="520" height="160"/>
    <button name="okBtn" width="180" height="64"/><button name="cancelBtn" width="180" height="64"/>
  </component>
</package>)");
    Write(app / "resources/UI/Loading.xml", R"(<package name="Loading">
  <component name="LoadingView" width="1280" height="720">
    <progressbar name="progressBar" width="800" height="24" max="1" value="0" titleType="percent">
      <graph name="bar" width="800" height="24" shape="rect"/><text name="title"/><component name="effectModel" width="400" height="500"/>
    </progressbar>
    <text name="infoTxt" width="800" height="30"/><text name="versionTxt"/>
  </component>
</package>)");
    // This package and the next have no items; they are there because the app package has to
    // contain them.
    Write(app / "resources/UI/Emoji.xml", R"(<package name="Emoji"/>)");
    Write(app / "resources/UI/EmitNumbers.xml", R"(<package name="EmitNumbers"/>)");
}

// The team's specs: log in, wait for the HUD by name, tap its button, load the field scene and
// put the knight from its bundle into it.
const char* const kSpec = R"lua(
local function within(seconds, predicate)
  local waited = 0
  while not predicate() and waited < seconds do
    WaitForSeconds(0.1)
    waited = waited + 0.1
  end
  return predicate() and true or false
end

describe("the knight's game", function()
  setup(function()
    require("Config.Server")
    _G.Game = {}
    require("Logic.Network")
    AppConst.SocketAddress, AppConst.SocketPort = Server.host, Server.port
    LuaHelper.GetNetManager():SendConnect()
  end)

  teardown(function()
    Network.Logout()
    within(3, function() return Game.closed end)   -- the server closes a logged-out connection
  end)

  it("shows the HUD once logged in #ui", function()
    local status = UI.WaitFor("HUD/Status", 10)
    assert.is_true(Game.loggedIn)
    assert.are.equal("Welcome knight", status.text)
  end)

  it("moves when the button is tapped #ui", function()
    UI.Tap("HUD/MoveButton")
    UI.Tap("HUD/MoveButton")
    assert.is_true(within(5, function() return Game.steps == 2 end), "no answer to the moves")
    assert.are.equal("Steps 2", UI.Find("HUD/Status").text)
  end)

  it("puts the knight from its bundle into the field", function()
    local resMgr = LuaHelper.GetResManager()
    assert.is_not_nil(resMgr:LoadAssetBundle("1/sen/field"))
    OrvelEngine.SceneManager.LoadScene("Field")
    UI.WaitForObject("Gate")
    local knight = OrvelEngine.Object.Instantiate(resMgr:LoadPrefab("actor/knight", "Knight"))
    assert.are.equal("Knight(Clone)", knight.name)
    assert.is_not_nil(UI.WaitForObject("Knight(Clone)/Sword"))
    assert.is_nil(resMgr:LoadPrefab("actor/knight", "Knigt"))
    assert.is_true(UI.Find("HUD").shown, "the HUD on the UI root outlives the scene load")
  end)
end)
)lua";

// A folder, a server and the build steps for one test. The order matters: StartServer finds the
// ports, WriteContent and BuildApp write them into files, BuildContent fills server/1, BuildApp
// packs that folder into the app, and Test runs the specs against it. Each build replaces packLog
// and each Test replaces log, so check them before the next call.
class TeamGame : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("gameshell-team-game-" + std::to_string(getpid()));
        // A process that had the same id earlier may have left its folder behind; a stale build or
        // ready file in it would mislead the test.
        fs::remove_all(root);
        fs::create_directories(root / "server");
    }
    // The server goes first, since it serves from this folder and logs into it.
    void TearDown() override {
        StopServer();
        fs::remove_all(root);
    }

    // Starts a fresh server, with extra options such as --slow-login for a drill, and takes the
    // ports from its ready file.
    void StartServer(std::vector<std::string> extra = {}) {
        StopServer();
        // A ready file from an earlier server would end the wait below at once and give the old
        // ports.
        fs::remove(root / "ready");
        std::vector<std::string> args = {"/usr/bin/python3", std::string(GAMESHELL_SOURCE_DIR) + "/tests/e2e/team_server.py",
                                         "--content", (root / "server").string(), "--ready", (root / "ready").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        server = Spawn(args, (root / "server.log").string());
        // Waits at most 400 times 25 ms, which is 10 seconds, and goes on as soon as the file is
        // there. If it never comes, the pattern below does not match and the assertion prints the
        // server's log.
        for (int i = 0; i < 400 && !fs::exists(root / "ready"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::smatch m;
        // The match results point into this string, so it needs a name and has to outlive them.
        std::string ready = Read(root / "ready");
        ASSERT_TRUE(std::regex_search(ready, m, std::regex("http=(\\d+) game=(\\d+)"))) << Read(root / "server.log");
        // From "http=8080 game=9000" the first group gives 8080 for the content and the second
        // 9000 for the game server.
        httpPort = std::stoi(m[1]);
        gamePort = std::stoi(m[2]);
    }
    void StopServer() {
        // The guard matters beyond saving work: kill with -1 would signal every process the user
        // may signal, and with 0 the whole process group of the test.
        if (server <= 0) return;
        kill(server, SIGTERM);
        // Waits until the server has really ended, so no zombie is left and nothing still writes
        // into the folder when it is removed or a new server starts.
        waitpid(server, nullptr, 0);
        // Makes a second call harmless, such as the one in TearDown after a test that has stopped
        // the server itself.
        server = -1;
    }

    // Content version `version` on the server; the exit status of gameshell-pack, its output in `packLog`.
    int BuildContent(const std::string& version = "1") {
        // version.txt names the version the server offers, and the pack goes into the folder of
        // the same name, so the two always agree. The file is written even if the pack then fails.
        Write(root / "server/version.txt", version);
        int status = RunCommand({kBin + "/gameshell-pack", "content", "--src", (root / "src").string(), "--out",
                                 (root / "server" / version).string(), "--arch", "64"},
                                (root / "pack.log").string());
        packLog = Read(root / "pack.log");
        return status;
    }
    // Needs a running server for the port and a finished BuildContent() for server/1. The app
    // always ships version 1, whatever the server offers later.
    int BuildApp() {
        WriteApp(root / "app-src", httpPort);
        int status = RunCommand({kBin + "/gameshell-pack", "app", "--src", (root / "app-src").string(), "--content",
                                 (root / "server/1").string(), "--out", (root / "app").string()},
                                (root / "pack.log").string());
        packLog = Read(root / "pack.log");
        return status;
    }
    // `gameshell test` on the team's specs; `log` holds its log.
    int Test(std::vector<std::string> args) {
        // Runs every spec in the spec folder; the caller's options for the output format, tags or
        // strictness come after the fixed ones.
        std::vector<std::string> argv = {kBin + "/gameshell", "test", (root / "spec").string(), "--app", (root / "app").string(),
                                         "--log", (root / "test.log").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        int status = RunCommand(argv, (root / "test.out").string());
        // The log file and the captured output are joined, so a test can search one string for the
        // shell's log lines and for the TAP results alike.
        log = Read(root / "test.log") + Read(root / "test.out");
        return status;
    }

    // Holds everything a test makes: src and app-src as sources, server with the packed versions,
    // the built app, the specs, reports and logs.
    fs::path root;
    // -1 while no server is running.
    pid_t server = -1;
    // Both are 0 until StartServer has read them.
    int httpPort = 0, gamePort = 0;
    std::string packLog, log;
};

TEST_F(TeamGame, ItsSpecsPassAgainstItsOwnServerAndTheJUnitReportSaysSo) {
    StartServer();
    WriteContent(root / "src", gamePort);
    ASSERT_EQ(BuildContent(), 0) << packLog;
    ASSERT_EQ(BuildApp(), 0) << packLog;
    // The spec brings its own setup and connects by itself; one login serves all of its three
    // tests, and the teardown logs out once at the end.
    Write(root / "spec/knight_spec.lua", kSpec);

    fs::path report = root / "reports/specs.xml";
    // The report's folder is made here, before the run that writes into it.
    fs::create_directories(report.parent_path());
    EXPECT_EQ(Test({"-o", "junit", "-Xoutput", report.string()}), 0) << log;
    std::string xml = Read(report);
    // This report puts its attributes in single quotes, while the one from `gameshell run --junit`
    // further down uses double quotes. The three are the spec's three it blocks.
    EXPECT_NE(xml.find("tests='3'"), std::string::npos) << xml;
    EXPECT_NE(xml.find("failures='0'"), std::string::npos) << xml;
    EXPECT_NE(xml.find("errors='0'"), std::string::npos) << xml;
    EXPECT_NE(xml.find("moves when the button is tapped #ui"), std::string::npos) << xml;
    // The missing template was named, and the moves reached the team's server.
    EXPECT_NE(log.find("LoadPrefab: the bundle actor/knight has no asset \"Knigt\""), std::string::npos) << log;

    // Only the UI tests, by their tag.
    EXPECT_EQ(Test({"--tags", "ui", "-o", "TAP"}), 0) << log;
    // Two of the three tests carry #ui in their names, so the TAP plan is 1..2; the field test has
    // no tag and is left out.
    EXPECT_NE(log.find("1..2"), std::string::npos) << log;
}

TEST_F(TeamGame, TheServersOrderlyCloseFailsAStrictRunUnlessTheJobAllowsIt) {
    StartServer();
    WriteContent(root / "src", gamePort);
    ASSERT_EQ(BuildContent(), 0) << packLog;
    ASSERT_EQ(BuildApp(), 0) << packLog;
    Write(root / "spec/knight_spec.lua", kSpec);
    // The logout in the teardown: the server closes, the socket logs it at error level.
    EXPECT_EQ(Test({"--strict", "--tags", "ui", "-o", "TAP"}), 1) << log;
    // Makes sure that the run failed because of the close and not for some other error.
    EXPECT_NE(log.find("Connection was closed by the server:>bytesRead < 1 Distype:>Disconnect"), std::string::npos) << log;
    // The pattern is anchored at both ends, so it covers this one message and not a longer one
    // that merely contains it. A change in the socket's wording has to be made here as well as in
    // the check above.
    Write(root / "allowed-errors.txt", "# the server's orderly close after a logout\n"
                                        "^Connection was closed by the server:>bytesRead < 1 Distype:>Disconnect$\n");
    // The same run as before but for the file of allowed errors, so the change from 1 to 0 is due
    // to that file alone.
    EXPECT_EQ(Test({"--strict", "--allow-error-file", (root / "allowed-errors.txt").string(), "--tags", "ui", "-o", "TAP"}), 0)
        << log;
    // The close did happen and was let through, which status 0 alone would not show.
    EXPECT_NE(log.find("allowed error"), std::string::npos) << log;
}

// The app ships version 1; the server has version 2, whose script bundle fails its first download.
TEST_F(TeamGame, ADownloadThatItsRetryRecoversPassesAStrictRun) {
    // The server answers the first request for this path with an error and later ones normally.
    // The path leaves out the version folder, here /2/.
    StartServer({"--fail-once", "lua64/lua_logic.orvel3d"});
    WriteContent(root / "src", gamePort);
    ASSERT_EQ(BuildContent(), 0) << packLog;
    ASSERT_EQ(BuildApp(), 0) << packLog;
    // Changed only after version 1 has been packed and put into the app, so the app and the server
    // differ. The script version alone goes up; the resources stay at 1.
    Write(root / "src/content.json", R"({"versions": {"app": "1.0.0", "script": "2", "resource": "1"},
                                         "bundles": {"ui/hud": {}, "actor/knight": {}}})");
    // Version two only logs a line and quits. The line can come from no other script, so finding
    // it proves that the downloaded bundle ran, and the quit ends the run before its 30 seconds
    // are up.
    Write(root / "src/lua/Logic/Game.lua", "Game = {}\nfunction Game.OnInitOK() Util.Log('knight: version two') "
                                           "OrvelEngine.Application.Quit() end\n");
    ASSERT_EQ(BuildContent("2"), 0) << packLog;
    fs::path junit = root / "reports/run.xml";
    fs::create_directories(junit.parent_path());
    // Uses `run` and not `test`, as the update at the start is what matters here. The data folder
    // is new, so no earlier download can stand in for this one.
    int status = RunCommand({kBin + "/gameshell", "run", "--app", (root / "app").string(), "--data", (root / "data").string(),
                             "--fixed-dt", "0.033", "--seconds", "30", "--strict", "--junit", junit.string(), "--log",
                             (root / "run.log").string()},
                            (root / "run.out").string());
    log = Read(root / "run.log");
    EXPECT_EQ(status, 0) << log;
    // The failed attempt is logged as a warning, below the error level that makes a strict run
    // fail, and the status is still 0.
    EXPECT_NE(log.find("[warning] DownloadManager: http://127.0.0.1:" + std::to_string(httpPort) +
                       "/2/lua64/lua_logic.orvel3d"), std::string::npos) << log;
    EXPECT_NE(log.find("failed: HTTP 500 (attempt 1 of 3"), std::string::npos) << log;
    EXPECT_NE(log.find("knight: version two"), std::string::npos) << log;
    // The server's own log confirms that it did send the 500.
    EXPECT_NE(Read(root / "server.log").find("GET /2/lua64/lua_logic.orvel3d 500"), std::string::npos) << Read(root / "server.log");
    std::string xml = Read(junit);
    EXPECT_NE(xml.find("failures=\"0\""), std::string::npos) << xml;
}

TEST_F(TeamGame, ASlowServerDelaysTheHudAndTheTapsByNameStillLand) {
    // The login is held back for 3 seconds. The spec waits up to 10 for the HUD, so it still
    // passes; the shortened wait of 1 second further down ends too early.
    StartServer({"--slow-login", "3"});
    WriteContent(root / "src", gamePort);
    ASSERT_EQ(BuildContent(), 0) << packLog;
    ASSERT_EQ(BuildApp(), 0) << packLog;
    Write(root / "spec/knight_spec.lua", kSpec);
    EXPECT_EQ(Test({"--tags", "ui", "-o", "TAP"}), 0) << log;
    EXPECT_NE(log.find("ok 2 - the knight's game moves when the button is tapped #ui"), std::string::npos) << log;

    // A HUD that does not come in time fails with what was on screen, at the line of the test that waited.
    std::string impatient = kSpec;
    // Must match the line in the spec letter for letter, or find gives npos and replace throws.
    const std::string patient = "UI.WaitFor(\"HUD/Status\", 10)";
    impatient.replace(impatient.find(patient), patient.size(), "UI.WaitFor(\"HUD/Status\", 1)");
    Write(root / "spec/knight_spec.lua", impatient);
    EXPECT_EQ(Test({"--tags", "ui", "-o", "TAP"}), 1) << log;
    EXPECT_NE(log.find("knight_spec.lua:26: UI.WaitFor(\"HUD/Status\"): not found after 1 s; on screen: "), std::string::npos)
        << log;
}

TEST_F(TeamGame, FaultsInScriptsAndUIItemsAreCaughtAtTheBuild) {
    // Only the port is needed, for WriteContent; this test stops at the packer and never starts
    // the game.
    StartServer();
    WriteContent(root / "src", gamePort);
    // A syntax error in a script.
    Write(root / "src/lua/Logic/Hud.lua", "Hud = {}\nfunction Hud.Show(name)\n  local = name\nend\n");
    // The faulty statement, a local without a name, is on the third line of the script, and the
    // message must say so with the path of the source file.
    EXPECT_NE(BuildContent(), 0);
    EXPECT_NE(packLog.find("src/lua/Logic/Hud.lua:3: '<name>' expected near '='"), std::string::npos) << packLog;
    // A misspelt UI item in a panel template.
    WriteContent(root / "src", gamePort);
    // WriteContent has just put the good Hud.lua back, so this template is the only fault left and
    // the message can come from nothing else.
    Write(root / "src/assets/ui/hud/MovePanel.prefab",
          R"({"name": "MovePanel", "components": [{"type": "ScreenPanel", "fields": {"packageName": "Hud", "componentName": "MoveButon"}}]})");
    EXPECT_NE(BuildContent(), 0);
    EXPECT_NE(packLog.find("MovePanel.prefab: /MovePanel (ScreenPanel) names the UI item \"MoveButon\", which the package "
                           "\"Hud\" does not have (it has: Btn, HUD)"),
              std::string::npos)
        << packLog;
    // Both builds were for version 1 and both failed, so a file list here would mean that the
    // packer had published a broken build.
    EXPECT_FALSE(fs::exists(root / "server/1/files.txt"));
}

}  // namespace
