// Soak runs end to end against the dev servers: stages with script timers and thresholds that
// pass and fail the run, failures grouped by reason, the HTML report in a headless browser, and
// three shards summed by a real Prometheus.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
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

std::string Slurp(const std::string& path) { return ReadFile(path); }

bool Has(const std::string& text, const std::string& needle) { return text.find(needle) != std::string::npos; }

// The shell's own lookup decides, and system() returns 0 when it succeeds. The name goes into the
// command unquoted, so pass plain tool names.
bool Installed(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// The demo bots stay in game once their session is over, until the swarm lets them go.
void KeepBotsInGame(DemoWorld& world) {
    // Works on the Lua source, so it must run before BuildContent packs it.
    std::string game = world.src + "/lua/Logic/Game.lua";
    std::string text = Slurp(game);
    const std::string quit = "    Network.Logout()\n    WaitForSeconds(0.5)\n    OrvelEngine.Application.Quit()\n";
    // The block must match to the last space. If the demo script changes, this fails here instead
    // of leaving bots that quit early. ASSERT_NE returns from this helper, not from the test that
    // called it.
    ASSERT_NE(text.find(quit), std::string::npos);
    // The inserted line returns ahead of the logout when the Swarm table exists; a plain run
    // without it still logs out and quits.
    text.replace(text.find(quit), quit.size(), "    if Swarm then return end\n" + quit);
    std::ofstream(game) << text;
}

// These bots log an error once in game and quit with status 5 (their address differs, the reason does not).
void FailBots(DemoWorld& world, const std::string& which) {
    // `which` is a Lua condition pasted into the script: "Swarm.index % 2 == 0" makes clients 2
    // and 4 of four fail. The edit sits at the head of Game.OnInitOK, away from the one in
    // KeepBotsInGame, so a test can apply both. Call it before BuildContent.
    std::string game = world.src + "/lua/Logic/Game.lua";
    std::string text = Slurp(game);
    const std::string head = "function Game.OnInitOK()\n";
    // If the function's head is not found, find gives npos and replace throws std::out_of_range,
    // which ends the test.
    text.replace(text.find(head), head.size(),
                 head + "    if " + which + " then Util.LogError(\"shop unreachable at 127.0.0.\" .. Swarm.index .. \":8080\"); "
                        "OrvelEngine.Application.Quit(5) return end\n");
    std::ofstream(game) << text;
}

struct Soak {
    int exitCode = -1;
    std::string output;
    nlohmann::json summary;
};

// `name` labels the run's data folder, summary and output under the world's root, so runs in one
// world need different names. Client logs end up in <name>/client-<n>/gameshell.log.
Soak RunSoak(DemoWorld& world, const std::string& name, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {kBin + "/gameshell", "swarm", "--app", world.root + "/app", "--threads", "2", "--data",
                                     world.root + "/" + name, "--platform", "android", "--summary", world.root + "/" + name + ".json"};
    args.insert(args.end(), extra.begin(), extra.end());
    Soak soak;
    std::string out = world.root + "/" + name + ".out";
    soak.exitCode = RunCommand(args, out);
    soak.output = Slurp(out);
    std::string summary = Slurp(world.root + "/" + name + ".json");
    // With no summary written the JSON stays null, which is why the tests assert is_object()
    // before they index into it.
    if (!summary.empty()) soak.summary = nlohmann::json::parse(summary);
    return soak;
}

TEST(Soak, StagesLetTheBotsGoCleanlyAndTheTimersAndThresholdsHold) {
    DemoWorld world("soak-pass");
    KeepBotsInGame(world);
    world.BuildContent();
    // The stages ramp up to 4 clients in 1 s, hold 4 for 6 s and ramp down to 0 in 1 s. The count
    // thresholds check that the script's timers and counter saw each of the four once.
    Soak run = RunSoak(world, "pass", {"--stages", "1s:4,6s:4,1s:0", "--threshold", "login.p95<5", "--threshold", "failed==0",
                                       "--threshold", "init.count==4", "--threshold", "logins.total==4"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Has(run.output, "4 clients, 4 ended cleanly, 0 failed")) << run.output;
    EXPECT_TRUE(Has(run.output, "threshold login.p95<5 held: ")) << run.output;
    EXPECT_TRUE(Has(run.output, "the thresholds held: the soak passed")) << run.output;
    ASSERT_TRUE(run.summary.is_object()) << run.output;
    const auto& s = run.summary;
    EXPECT_EQ(s["clients"]["started"], 4);
    EXPECT_EQ(s["clients"]["done"], 4);
    EXPECT_EQ(s["stages"], "1s:4,6s:4,1s:0");
    // The script's timer and counter, and what the swarm measures by itself.
    for (const char* latency : {"login", "init", "update"}) EXPECT_EQ(s["latency"][latency]["count"], 4) << latency << "\n" << s.dump(2);
    // A lower bound, since a client may connect more than once; the timers above are expected
    // exactly once per client.
    EXPECT_GE(s["latency"]["connect"]["count"].get<int>(), 4);
    EXPECT_GT(s["latency"]["login"]["p95"].get<double>(), 0);
    // Percentiles of the same samples can't fall as the rank rises, so this catches swapped or
    // mixed-up figures.
    EXPECT_LE(s["latency"]["login"]["p50"].get<double>(), s["latency"]["login"]["p99"].get<double>());
    EXPECT_EQ(s["counts"]["logins"], 4);
    EXPECT_GT(s["traffic"]["download_bytes"].get<uint64_t>(), 0u) << "the update and the second package";
    ASSERT_EQ(s["thresholds"].size(), 4u);
    for (const auto& t : s["thresholds"]) EXPECT_TRUE(t["ok"].get<bool>()) << t.dump();
    // Let go by the ramp down: through the game's own quit, with status 0.
    for (int i = 1; i <= 4; ++i) {
        // Clients are numbered from 1, in the folder names as in Swarm.index.
        std::string log = Slurp(world.root + "/pass/client-" + std::to_string(i) + "/gameshell.log");
        EXPECT_TRUE(Has(log, "Game.OnQuit")) << "client " << i << "\n" << log;
        EXPECT_TRUE(Has(log, "with exit code 0")) << "client " << i;
    }
}

TEST(Soak, ClientsTheStagesLetGoBeforeTheyAreInGameEndCleanly) {
    DemoWorld world("soak-early");
    // Both leave a few tenths of a second after they started, long before they could be in game.
    Soak run = RunSoak(world, "early", {"--stages", "1s:2,0.2s:0"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Has(run.output, "2 clients, 2 ended cleanly, 0 failed")) << run.output;
    ASSERT_TRUE(run.summary.is_object()) << run.output;
    // A timer without samples is left out of the summary, not listed with a count of 0.
    EXPECT_FALSE(run.summary["latency"].contains("login")) << "they never got to log in\n" << run.summary.dump(2);
}

TEST(Soak, CrossedThresholdsFailTheRunAndFailuresAreGroupedByReason) {
    DemoWorld world("soak-fail");
    // Clients 2 and 4 fail, exactly half. That puts the run on the boundary: 50% is not below 50,
    // so failed<50% is crossed, while failed<=50% holds.
    FailBots(world, "Swarm.index % 2 == 0");
    world.BuildContent();
    Soak run = RunSoak(world, "fail", {"--clients", "4", "--ramp", "100", "--seconds", "60", "--threshold", "failed<50%",
                                       "--threshold", "failed<=50%", "--threshold", "login.p95<10", "--threshold", "logout.p95<1"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Has(run.output, "threshold failed<50% crossed: 50% (2 of 4)")) << run.output;
    EXPECT_TRUE(Has(run.output, "threshold failed<=50% held")) << run.output;
    // A threshold on a timer with no samples counts as crossed, so a mistyped or never reached
    // timer can't pass unnoticed.
    EXPECT_TRUE(Has(run.output, "threshold logout.p95<1 crossed: no samples of logout")) << run.output;
    EXPECT_TRUE(Has(run.output, "2 swarm clients failed: shop unreachable at ADDR; e.g. client 2: shop unreachable at 127.0.0.2:8080; log: ")) << run.output;
    ASSERT_TRUE(run.summary.is_object()) << run.output;
    // The two messages differ in the last number of the address. Grouping puts ADDR in its place,
    // so they make one group of 2.
    ASSERT_EQ(run.summary["failures"].size(), 1u) << run.summary.dump(2);
    const auto& group = run.summary["failures"][0];
    EXPECT_EQ(group["count"], 2);
    // The group's example is client 2, the lower of the two that failed, and its line keeps the
    // real address.
    EXPECT_EQ(group["example"]["client"], 2);
    EXPECT_TRUE(Has(group["example"]["line"], "127.0.0.2:8080")) << group.dump();
    EXPECT_EQ(group["example"]["log"], world.root + "/fail/client-2/gameshell.log");
    EXPECT_TRUE(Has(group["example"]["tail"], "swarm client 2 quit after")) << "the example log's last lines\n" << group.dump(2);
    EXPECT_EQ(run.summary["exit_status"], 1);
}

TEST(Soak, TheReportOpensInAHeadlessBrowserWithTheRunsFigures) {
    // The skip returns before a DemoWorld is made, so nothing is built or started on a machine
    // without the browser.
    if (!Installed("chromium")) GTEST_SKIP() << "chromium is not installed (Debian's chromium): the report's page is not opened";
    DemoWorld world("soak-report");
    KeepBotsInGame(world);
    // One of three clients fails, which gives the figures below: 3 started, 1 failed, 2 done.
    FailBots(world, "Swarm.index == 3");
    world.BuildContent();
    std::string report = world.root + "/report";
    // One threshold is meant to be crossed and the other to hold, so the page has to draw both
    // outcomes. The crossed one makes the exit status 1.
    Soak run = RunSoak(world, "report", {"--stages", "1s:3,5s:3,1s:0", "--threshold", "failed==0", "--threshold",
                                         "login.p99<10", "--report", report});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    ASSERT_TRUE(fs::exists(report + "/index.html")) << run.output;
    std::string dom = world.root + "/dom.html", console = world.root + "/console.txt";
    // --dump-dom prints the page as it stands after its scripts ran, so drawn figures can be
    // searched as text. The shell is there for the redirections: the page goes to one file and the
    // browser's console messages to another.
    int status = RunCommand({"/bin/sh", "-c",
                             "chromium --headless --disable-gpu --no-sandbox --user-data-dir=" + world.root +
                                 "/chromium --enable-logging=stderr --v=0 --dump-dom file://" + report + "/index.html > " + dom +
                                 " 2> " + console});
    std::string page = Slurp(dom);
    ASSERT_EQ(status, 0) << Slurp(console);
    EXPECT_TRUE(Has(page, "data-rendered=\"ok\"")) << page.substr(0, 2000);
    EXPECT_FALSE(Has(page, "<pre id=\"report-error\">")) << page;
    // The dot doesn't match a newline, so the error word must be on the same line as CONSOLE;
    // other browser messages on stderr don't fail the test.
    EXPECT_FALSE(std::regex_search(Slurp(console), std::regex("CONSOLE.*(Uncaught|Error)"))) << Slurp(console);
    // The figures it drew are the run's.
    const auto& s = run.summary;
    ASSERT_TRUE(s.is_object()) << run.output;
    // Reads the value an element carries, so id="clients-failed" data-value="1" gives "1". The two
    // attributes must be adjacent and in this order. An absent element gives "(missing)", which
    // then shows in the failed comparison.
    auto figure = [&](const std::string& id) {
        std::smatch m;
        std::string pattern = "id=\"" + id + "\" data-value=\"([^\"]*)\"";
        return std::regex_search(page, m, std::regex(pattern)) ? m[1].str() : "(missing)";
    };
    EXPECT_EQ(figure("clients-started"), "3");
    EXPECT_EQ(figure("clients-failed"), "1");
    EXPECT_EQ(figure("clients-done"), "2");
    EXPECT_EQ(figure("frames-total"), std::to_string(s["frames"]["total"].get<uint64_t>()));
    // Client 3 is in game for one frame at most: the seconds' samples see two at once, or three.
    std::string peak = figure("peak-in-game");
    EXPECT_TRUE(peak == "2" || peak == "3") << peak;
    EXPECT_TRUE(Has(page, "id=\"verdict\">failed<")) << "exit status 1";
    // The chart's peak has to equal the figure read above, whichever of the two allowed values it
    // was.
    EXPECT_TRUE(std::regex_search(page, std::regex("data-series=\"in_game\" data-peak=\"" + peak + "\""))) << "clients by state";
    EXPECT_TRUE(Has(page, "id=\"chart-fps\"")) << "frames per second";
    EXPECT_TRUE(Has(page, "data-series=\"login p95\"")) << "latency percentiles over time";
    EXPECT_TRUE(Has(page, "data-series=\"stage target\"")) << "the stages";
    EXPECT_TRUE(Has(page, "data-threshold=\"failed==0\" data-ok=\"false\">crossed<")) << "thresholds";
    // In the dumped markup the < of the threshold's text is written as &lt;.
    EXPECT_TRUE(Has(page, "data-threshold=\"login.p99&lt;10\" data-ok=\"true\">held<")) << "thresholds";
    EXPECT_TRUE(Has(page, "data-reason=\"shop unreachable at ADDR\" data-count=\"1\"")) << "failures by reason";
}

// A process in the background, ended by the test.
struct Background {
    pid_t pid = -1;
    Background(const std::vector<std::string>& argv, const std::string& log) {
        // From here the child runs on its own copy of memory, so argv and log remain valid for it
        // until exec replaces the process.
        pid = fork();
        if (pid == 0) {
            int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // Has the kernel send SIGTERM to the child when its parent dies, so a test that
            // crashes doesn't leave servers running. The setting survives the exec.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            dup2(fd, 1);
            dup2(fd, 2);
            std::vector<char*> args;
            // execvp takes non-const pointers but doesn't change the strings, so the cast is
            // sound. The array must end with a null pointer.
            for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            // Reached when exec fails. _exit skips the exit handlers and buffered output copied
            // from the test process; 127 is the shell's status for a command not found.
            _exit(127);
        }
    }
    int Stop() {
        // Covers a failed fork and a second call. It matters because kill with pid -1 would signal
        // all processes the user may signal.
        if (pid <= 0) return -1;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        // A process that dies of SIGTERM gives 128 + 15 = 143; one that handles the signal and
        // exits gives its own status.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Ends the process when an ASSERT leaves the test early. After an explicit Stop this does
    // nothing, since pid is -1.
    ~Background() { Stop(); }
};

// Waits (bounded) for a line matching `pattern` in `file`; its first group, or "".
std::string WaitFor(const std::string& file, const std::string& pattern, int tenths = 150) {
    // The pattern needs a group, as its first one is the result. The default of 150 rounds of 100
    // ms waits about 15 s, and callers take "" as a timeout.
    std::regex re(pattern);
    for (int i = 0; i < tenths; ++i) {
        std::smatch m;
        std::string text = Slurp(file);
        if (std::regex_search(text, m, re)) return m[1].str();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

// Each shard's metrics on a loopback address of its own, as on machines of their own.
std::string Address(int shard) { return "127.0.0." + std::to_string(shard + 2); }

TEST(Soak, ThreeShardsAreSummedByARealPrometheus) {
    if (!Installed("prometheus")) GTEST_SKIP() << "prometheus is not installed (Debian's prometheus): the shards are not scraped";
    DemoWorld world("soak-shards");
    KeepBotsInGame(world);
    world.BuildContent();
    constexpr int kShards = 3, kClients = 7;
    // Held by pointer because Background can't be copied usefully: a copy shares the pid, and
    // destroying either one would stop the process. The vector and its shards go before `world`,
    // which was declared earlier.
    std::vector<std::unique_ptr<Background>> shards;
    std::vector<std::string> ports;
    for (int i = 0; i < kShards; ++i) {
        std::string dir = world.root + "/shard-" + std::to_string(i);
        // The output file and the port file go in here, and open() creates files but not folders.
        fs::create_directories(dir);
        shards.push_back(std::make_unique<Background>(
            std::vector<std::string>{kBin + "/gameshell", "swarm", "--app", world.root + "/app", "--clients", std::to_string(kClients),
                                     "--shard", std::to_string(i) + "/" + std::to_string(kShards), "--ramp", "0", "--threads", "2",
                                     "--seconds", "50", "--data", dir + "/data", "--platform", "android", "--metrics", "0",
                                     "--metrics-address", Address(i), "--metrics-port-file", dir + "/port"},
            dir + "/out"));
    }
    // A separate loop, so that the three shards start up side by side instead of one after the
    // other.
    for (int i = 0; i < kShards; ++i) {
        std::string port = WaitFor(world.root + "/shard-" + std::to_string(i) + "/port", "(\\d+)");
        ASSERT_FALSE(port.empty()) << Slurp(world.root + "/shard-" + std::to_string(i) + "/out");
        ports.push_back(port);
    }
    std::string config = world.root + "/prometheus.yml";
    {
        // The inner block closes the stream, so the whole configuration is on disk before
        // Prometheus starts.
        std::ofstream out(config);
        out << "global:\n  scrape_interval: 500ms\n  scrape_timeout: 400ms\nscrape_configs:\n  - job_name: swarm\n    static_configs:\n"
               "      - targets: [";
        for (int i = 0; i < kShards; ++i) out << (i ? ", " : "") << "'" << Address(i) << ":" << ports[size_t(i)] << "'";
        out << "]\n";
    }
    std::string promLog = world.root + "/prometheus.log";
    Background prometheus({"prometheus", "--config.file=" + config, "--storage.tsdb.path=" + world.root + "/tsdb",
                           "--web.listen-address=127.0.0.1:0", "--storage.tsdb.retention.time=1h"},
                          promLog);
    // Prometheus was given port 0, so the port it got is taken from its log. The pattern follows
    // the log's text format.
    std::string promPort = WaitFor(promLog, "msg=\"Listening on\" address=127\\.0\\.0\\.1:(\\d+)");
    ASSERT_FALSE(promPort.empty()) << Slurp(promLog);

    // Every client of every shard in game, as Prometheus sums them (bounded: 40 s).
    auto query = [&](const std::string& promql) {
        std::string out = world.root + "/query.json";
        // -G with --data-urlencode puts the query in the URL in encoded form, which PromQL needs
        // for its braces, quotes and spaces.
        RunCommand({"/usr/bin/curl", "-s", "-G", "--max-time", "2", "-o", out, "http://127.0.0.1:" + promPort + "/api/v1/query",
                    "--data-urlencode", "query=" + promql});
        try {
            auto j = nlohmann::json::parse(Slurp(out));
            return j["data"]["result"];
        } catch (const std::exception&) {
            // An answer that doesn't parse counts as no result, so the polling below goes on while
            // Prometheus is still starting.
            return nlohmann::json::array();
        }
    };
    const std::string inGame = "sum(gameshell_swarm_clients{state=\"in_game\"})";
    std::string seen;
    for (int i = 0; i < 400; ++i) {
        auto r = query(inGame);
        // The API gives a sample as a pair of timestamp and value, with the value as a string;
        // hence index 1 and the string comparisons. Before the first scrape the sum has no series
        // at all, and `seen` stays as it was.
        if (r.size() == 1) seen = r[0]["value"][1].get<std::string>();
        if (seen == std::to_string(kClients)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(seen, std::to_string(kClients)) << "in game as Prometheus sums the shards\n" << Slurp(world.root + "/shard-0/out");
    // Each shard is its own series, with the clients it owns: 7 as 3 shards own 3, 2 and 2.
    auto byShard = query("sum by (shard) (gameshell_swarm_clients{state=\"in_game\"})");
    std::map<std::string, std::string> perShard;
    // Keyed by the shard label, so a missing or an extra shard fails the comparison as much as a
    // wrong count does.
    for (const auto& r : byShard) perShard[r["metric"]["shard"].get<std::string>()] = r["value"][1].get<std::string>();
    EXPECT_EQ(perShard, (std::map<std::string, std::string>{{"0", "3"}, {"1", "2"}, {"2", "2"}}));
    auto logins = query("sum(gameshell_swarm_latency_seconds_count{name=\"login\"})");
    // The size is tested first, so an empty answer fails the check without being indexed.
    EXPECT_TRUE(logins.size() == 1 && logins[0]["value"][1] == std::to_string(kClients)) << logins.dump();

    // Has to follow the last query, since the shards serve the metrics themselves. Stopped in the
    // middle of their run, they report 143, unlike the lingering swarm in the last test, whose run
    // is over and which gives 0.
    for (auto& shard : shards) EXPECT_EQ(shard->Stop(), 128 + SIGTERM);
    // Swarm.index stays global: shard 1 ran clients 2 and 5 as demo-bot-2 and demo-bot-5.
    for (int index : {2, 5}) {
        std::string log = Slurp(world.root + "/shard-1/data/client-" + std::to_string(index) + "/gameshell.log");
        EXPECT_TRUE(Has(log, "name demo-bot-" + std::to_string(index) + "\n")) << index << "\n" << log;
    }
    // Client 1 belongs to another shard. A folder for it here would mean that the shard numbered
    // its clients from 1 again.
    EXPECT_FALSE(fs::exists(world.root + "/shard-1/data/client-1"));
}

}  // namespace

namespace {

// The metrics as a scraper reads them, or "" when nothing answers.
std::string Scrape(const std::string& root, const std::string& port) {
    std::string out = root + "/scrape.txt";
    // Without this, a scrape that gets no answer would return the text of the one before.
    std::filesystem::remove(out);
    RunCommand({"/usr/bin/curl", "-s", "--max-time", "2", "-o", out, "http://127.0.0.1:" + port + "/metrics"});
    return Slurp(out);
}

TEST(Soak, TheMetricsLingerAfterTheLastClientSoAScraperSeesTheEnd) {
    DemoWorld world("soak-linger");
    std::string dir = world.root + "/linger";
    fs::create_directories(dir);
    Background swarm({kBin + "/gameshell", "swarm", "--app", world.root + "/app", "--clients", "2", "--ramp", "0", "--seconds", "6",
                      "--data", dir + "/data", "--platform", "android", "--metrics", "0", "--metrics-port-file", dir + "/port",
                      "--linger", "60"},
                     dir + "/out");
    std::string port = WaitFor(dir + "/port", "(\\d+)");
    ASSERT_FALSE(port.empty()) << Slurp(dir + "/out");
    // Bounded: the clients end after 6 s of app time, logged in; the end stays up for the scrape.
    std::string text;
    // Waits at most 300 x 100 ms = 30 s for the run to end. The loop ends the same way on a
    // timeout, so the assertion after it decides.
    for (int i = 0; i < 300 && !Has(Slurp(dir + "/out"), "swarm over after"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(Has(Slurp(dir + "/out"), "the metrics stay up for 60 s (--linger)")) << Slurp(dir + "/out");
    // Must come before Stop, because the metrics go away with the process.
    text = Scrape(world.root, port);
    // The newline in the expected text pins the whole value: 2 matches, 20 would not.
    EXPECT_TRUE(Has(text, "gameshell_swarm_clients{state=\"done\"} 2\n")) << text;
    EXPECT_TRUE(Has(text, "gameshell_swarm_latency_seconds_count{name=\"login\"} 2\n")) << text;
    // A signal cuts the linger short and keeps the run's verdict.
    EXPECT_EQ(swarm.Stop(), 0) << Slurp(dir + "/out");
}

}  // namespace
