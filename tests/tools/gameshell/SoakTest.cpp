// What shapes and judges a soak, on its own: stages, thresholds, shards, failure reasons, the
// latency histograms and their Prometheus text, and the scripts' Swarm.Timer/Observe/Count/Gauge.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "lua/State.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "shell/boot/LuaExports.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ManagerName.h"
#include "shell/script/LuaManager.h"
#include "tools/gameshell/SwarmFailures.h"
#include "tools/gameshell/SwarmFigures.h"
#include "tools/gameshell/SwarmRecorder.h"
#include "tools/gameshell/SwarmScript.h"
#include "tools/gameshell/SwarmShard.h"
#include "tools/gameshell/SwarmStages.h"
#include "tools/gameshell/SwarmThresholds.h"

namespace {

TEST(SwarmStages, ParseDurationsAndRefuseWhatIsNoStage) {
    std::vector<Stage> stages;
    std::string error;
    // The units are hours, minutes, seconds and milliseconds, and a bare number counts as seconds:
    // "1.5h" is 5400 and "20" is 20. Two stages with the same target, as in the first two here,
    // make a hold.
    ASSERT_TRUE(ParseStages("30s:100,5m:100,1.5h:0,250ms:3,20:1", stages, error)) << error;
    ASSERT_EQ(stages.size(), 5u);
    EXPECT_EQ(stages[0].seconds, 30);
    EXPECT_EQ(stages[1].seconds, 300);
    EXPECT_EQ(stages[2].seconds, 5400);
    EXPECT_DOUBLE_EQ(stages[3].seconds, 0.25);
    EXPECT_EQ(stages[4].seconds, 20);
    EXPECT_EQ(stages[1].target, 100);
    EXPECT_EQ(stages[2].target, 0);
    // Both halves are required, the duration needs a known unit and no sign, and the target is a
    // plain whole number: "1e3" is refused although it would be 1000, and 200000 is over the upper
    // limit. A trailing comma counts as an empty stage.
    for (const char* bad : {"", "30s", "30s:", ":10", "30x:10", "-5s:10", "30s:-1", "30s:1e3", "30s:10,", "30s:200000"}) {
        EXPECT_FALSE(ParseStages(bad, stages, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(SwarmStages, RampUpHoldRampDownLetsTheLastStartedGoFirst) {
    std::vector<Stage> stages;
    std::string error;
    // Each stage goes in a straight line from the previous target to its own, the first one from
    // 0. Going from 0 to 4 in 2 s passes a whole number every 0.5 s, and client i starts when the
    // line reaches i.
    ASSERT_TRUE(ParseStages("2s:4,10s:4,4s:0", stages, error));
    SwarmSchedule s = SwarmSchedule::FromStages(stages);
    ASSERT_EQ(s.clients(), 4);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_DOUBLE_EQ(s.of(i).start, 0.5 * i) << i;
        // Down from 4 to 0 over 4 s from 12 s: client 4 leaves at 13 s, client 1 at 16 s.
        EXPECT_DOUBLE_EQ(s.of(i).leave, 12 + (5 - i)) << i;
    }
    EXPECT_EQ(s.end(), 16);
    // Halfway up the first ramp the target is 2, and past the end of the last stage it is 0.
    EXPECT_EQ(s.TargetAt(1.0), 2);
    EXPECT_EQ(s.TargetAt(5), 4);
    EXPECT_EQ(s.TargetAt(17), 0);

    // Up again after going down: new clients, and those still running leave at the end.
    ASSERT_TRUE(ParseStages("1s:2,1s:1,1s:3", stages, error));
    // The line goes 0, 2, 1, 3 at seconds 0, 1, 2, 3. Client 2 leaves when it comes down to 1 at 2
    // s, and its number is not used again: the climb back starts clients 3 and 4 at 2.5 s and 3 s.
    // So four clients are needed although no more than three are wanted at once.
    s = SwarmSchedule::FromStages(stages);
    ASSERT_EQ(s.clients(), 4);
    EXPECT_DOUBLE_EQ(s.of(2).leave, 2);
    EXPECT_DOUBLE_EQ(s.of(3).start, 2.5);
    EXPECT_DOUBLE_EQ(s.of(4).start, 3);
    for (int i : {1, 3, 4}) EXPECT_DOUBLE_EQ(s.of(i).leave, 3) << i;

    // A plain ramp has no way down, so the leave time is infinite and the schedule itself sends
    // nobody away.
    SwarmSchedule ramp = SwarmSchedule::Ramp(3, 2);
    EXPECT_DOUBLE_EQ(ramp.of(3).start, 1.0);
    EXPECT_TRUE(std::isinf(ramp.of(3).leave));
}

TEST(SwarmShard, OwnsEveryNthClientAndReadsTheSchedulersEnvironment) {
    // Shards count from 0 but clients from 1, so shard 1 of 3 owns the clients where (i - 1) % 3
    // is 1.
    ShardPlace p{1, 3};
    std::vector<int> owned;
    for (int i = 1; i <= 10; ++i)
        if (p.Owns(i)) owned.push_back(i);
    EXPECT_EQ(owned, (std::vector<int>{2, 5, 8}));
    EXPECT_EQ(p.Size(10), 3);
    // The first client of shard 2 would be number 3, so with only two clients this shard is empty,
    // which is allowed.
    EXPECT_EQ((ShardPlace{2, 3}.Size(2)), 0);

    struct Case {
        const char* spec;
        std::map<std::string, std::string> env;
        int index, count;  // -1: refused
    };
    // "auto" takes the index from the environment, and the count from the text after the slash or
    // from the scheduler. A Slurm array may start above 0, so its minimum is subtracted: task 7
    // with minimum 5 is shard 2. Without a minimum the task id is used as it is. The index has to
    // be below the count whichever way it was found, so "5/5" is refused just like index 2 under
    // "auto/2".
    const Case cases[] = {
        {"2/5", {}, 2, 5},
        {"auto/5", {{"JOB_COMPLETION_INDEX", "4"}}, 4, 5},
        {"auto", {{"SLURM_ARRAY_TASK_ID", "7"}, {"SLURM_ARRAY_TASK_MIN", "5"}, {"SLURM_ARRAY_TASK_COUNT", "5"}}, 2, 5},
        {"auto/3", {{"SLURM_ARRAY_TASK_ID", "1"}}, 1, 3},
        {"5/5", {}, -1, 0},
        {"1", {}, -1, 0},
        {"x/2", {}, -1, 0},
        {"auto/5", {}, -1, 0},
        {"auto", {{"JOB_COMPLETION_INDEX", "1"}}, -1, 0},  // Kubernetes gives no count
        {"auto/2", {{"JOB_COMPLETION_INDEX", "2"}}, -1, 0},
        {"auto/2", {{"JOB_COMPLETION_INDEX", "one"}}, -1, 0},
    };
    for (const Case& c : cases) {
        ShardPlace place;
        std::string error;
        // The lookup is passed in, so the cases neither change the real environment nor depend on
        // the one the tests run in. An unset variable is nullopt, which differs from an empty one.
        auto env = [&](const char* name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        bool ok = ResolveShard(c.spec, env, place, error);
        EXPECT_EQ(ok, c.index >= 0) << c.spec << ": " << error;
        if (ok) {
            EXPECT_EQ(place.index, c.index) << c.spec;
            EXPECT_EQ(place.count, c.count) << c.spec;
        } else {
            EXPECT_FALSE(error.empty()) << c.spec;
        }
    }
}

TEST(SwarmFailures, ReasonsLoseTheirNumbersAndAddressesAndGroup) {
    // A leading "[error]" or program name is dropped and only the first line is kept. An address
    // becomes ADDR as a whole, port included, while other numbers become N, so clients that failed
    // in the same way end up with the same text.
    const std::pair<const char*, const char*> cases[] = {
        {"[error] connect fail to 127.0.0.1:48811 after 3 tries", "connect fail to ADDR after N tries"},
        {"gameshell: bad frame at 0x7ffd1234abcd", "bad frame at 0xN"},
        {"no route to [::1]:9000\ntraceback line 12", "no route to ADDR"},
        {"exit status 7", "exit status N"},
    };
    for (auto& [line, reason] : cases) EXPECT_EQ(GenericReason(line), reason) << line;

    FailureGroups groups;
    // Client 9 is added before client 3, so an example that merely kept the first one added would
    // be caught.
    groups.Add(9, "connect fail to 10.0.0.9:80", "c9.log");
    groups.Add(3, "connect fail to 10.0.0.3:80", "c3.log");
    groups.Add(5, "exit status 7", "c5.log");
    auto sorted = groups.Sorted();
    // The two connect lines differ only in their address and fall into one group, which comes
    // first because it has more failures. The group's key is the generic reason, but the example
    // keeps the line as it was given.
    ASSERT_EQ(sorted.size(), 2u);
    EXPECT_EQ(sorted[0].reason, "connect fail to ADDR");
    EXPECT_EQ(sorted[0].count, 2);
    EXPECT_EQ(sorted[0].exampleClient, 3);  // the lowest index is the example
    EXPECT_EQ(sorted[0].exampleLog, "c3.log");
    EXPECT_EQ(sorted[0].exampleLine, "connect fail to 10.0.0.3:80");
    EXPECT_EQ(groups.total(), 3);
}

TEST(SwarmFailures, TheExampleLogsTailIsItsLastLinesWhole) {
    std::string path = (std::filesystem::temp_directory_path() / ("swarm-tail-" + std::to_string(::getpid()) + ".log")).string();
    // Truncates the file each time, so every write starts a new log. Lines are numbered from 1,
    // which lets the checks tell which ones were kept.
    auto write = [&](int lines, size_t width) {
        std::ofstream out(path, std::ios::trunc);
        for (int i = 1; i <= lines; ++i) out << "line " << i << ' ' << std::string(width, 'x') << '\n';
    };
    write(30, 3);
    std::string tail = LogTail(path, 20);
    EXPECT_EQ(tail.substr(0, 8), "line 11 ");
    EXPECT_EQ(tail.substr(tail.size() - 11), "line 30 xxx");
    write(3, 3);
    EXPECT_EQ(LogTail(path, 20), "line 1 xxx\nline 2 xxx\nline 3 xxx");
    // Long lines: at most 8 KiB, and no line cut in half at its start.
    write(40, 1000);
    // A line here is about 1009 bytes, so 20 of them would be some 20 KB and only 8 whole ones fit
    // into 8192 bytes. What is left of a ninth has to be dropped, or the tail would start in the
    // middle of the x's.
    tail = LogTail(path, 20);
    EXPECT_LE(tail.size(), 8192u);
    EXPECT_EQ(tail.rfind("line ", 0), 0u) << tail.substr(0, 40);
    std::filesystem::remove(path);
    // A log that is gone gives an empty tail and no exception, so reporting a failure does not
    // fail in turn.
    EXPECT_EQ(LogTail(path, 20), "");
}

TEST(SwarmLatency, PercentilesStayCloseToTheExactOnesAndMerge) {
    // The fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937 random(7);
    // The median of a lognormal distribution is exp of its first parameter, here 0.2, with a long
    // tail of slow values that puts p99 far from the middle.
    std::lognormal_distribution<double> spread(std::log(0.2), 0.8);
    std::vector<double> values;
    LatencyHistogram a, b;
    for (int i = 0; i < 20000; ++i) {
        double v = spread(random);
        values.push_back(v);
        (i % 2 ? a : b).Add(v);
    }
    // Odd samples went into one histogram and even ones into the other. After the merge the count,
    // the minimum and the maximum have to be exact, as if one histogram had seen everything; only
    // the quantiles may be approximate.
    a.Merge(b);
    std::sort(values.begin(), values.end());
    for (double q : {0.5, 0.95, 0.99}) {
        // The exact value is the one at rank q * n, counted from 1: for 0.5 of 20000 samples that
        // is the 10000th, at index 9999. The tolerance is relative, so it is equally strict for
        // small and large latencies.
        double exact = values[size_t(q * double(values.size())) - 1];
        EXPECT_NEAR(a.Quantile(q), exact, exact * 0.1) << "q " << q;
    }
    EXPECT_EQ(a.count(), 20000u);
    EXPECT_DOUBLE_EQ(a.max(), values.back());
    EXPECT_DOUBLE_EQ(a.min(), values.front());
    LatencyHistogram one;
    one.Add(0.3);
    EXPECT_DOUBLE_EQ(one.Quantile(0.99), 0.3);  // kept within what was seen
    // An empty histogram answers 0 and does not divide by its count.
    EXPECT_EQ(LatencyHistogram().Quantile(0.5), 0);
    // Since: only what came after the snapshot.
    LatencyHistogram snapshot = one;
    one.Add(2);
    one.Add(2);
    // The snapshot is an earlier copy of the same histogram. Taking its one sample from the three
    // leaves the two at 2 s, so the old 0.3 must not pull the median down.
    LatencyHistogram later = one.Since(snapshot);
    EXPECT_EQ(later.count(), 2u);
    EXPECT_NEAR(later.Quantile(0.5), 2, 0.5);
}

TEST(SwarmThresholds, ParseTheGrammarAndRefuseWithTheForm) {
    struct Good {
        const char* text;
        const char* metric;
        const char* stat;
        Threshold::Op op;
        double value;
        bool percent;
    };
    // The metric ends at the first dot, so "init.p99.9" has the statistic "p99.9". Blanks around
    // the operator are accepted. Times are turned into seconds, 50ms into 0.05, but a percentage
    // keeps its number and sets the flag: 1% is value 1, not 0.01.
    const Good good[] = {
        {"login.p95<0.5", "login", "p95", Threshold::Op::Less, 0.5, false},
        {"failed<1%", "failed", "", Threshold::Op::Less, 1, true},
        {"failed == 0", "failed", "", Threshold::Op::Equal, 0, false},
        {"frame.p99<=50ms", "frame", "p99", Threshold::Op::LessEqual, 0.05, false},
        {"init.p99.9>=2s", "init", "p99.9", Threshold::Op::GreaterEqual, 2, false},
        {"trades.rate>10", "trades", "rate", Threshold::Op::Greater, 10, false},
        {"connect.count!=0", "connect", "count", Threshold::Op::NotEqual, 0, false},
    };
    for (const Good& g : good) {
        Threshold t;
        std::string error;
        ASSERT_TRUE(ParseThreshold(g.text, t, error)) << g.text << ": " << error;
        EXPECT_EQ(t.metric, g.metric) << g.text;
        EXPECT_EQ(t.stat, g.stat) << g.text;
        EXPECT_EQ(t.op, g.op) << g.text;
        EXPECT_DOUBLE_EQ(t.value, g.value) << g.text;
        EXPECT_EQ(t.percent, g.percent) << g.text;
    }
    // Besides broken syntax, the unit has to suit the metric: "failed" takes a percentage but no
    // time, while "reconnects" and latencies take no percentage. The statistic has to exist for
    // the metric too, so "frame.max" is refused although "frame.p99" is accepted, and a percentile
    // such as p950 is out of range.
    for (const char* bad : {"login", "login.p95", "<0.5", "login.p95<", "login.p95<abc", "login.p950<1", "login.median<1",
                            "failed<1ms", "reconnects<1%", "login.p95<1%", "latency<1", "log in.p95<1", "login.p95=<1",
                            "trades.total<1s", "frame.max<1"}) {
        Threshold t;
        std::string error;
        EXPECT_FALSE(ParseThreshold(bad, t, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(SwarmThresholds, JudgeTheRunsFiguresAndFailWithoutSamples) {
    SwarmSeries series;
    SwarmRecorder recorder(nullptr);
    for (double v : {0.1, 0.2, 0.3, 0.4, 2.0}) recorder.Observe({"login", ""}, v);
    // Thresholds name no labels, so this labelled series counts towards "login" as well: five
    // samples and this one make the login.count of 6.
    recorder.Observe({"login", "region=\"eu\""}, 0.25);
    recorder.Count({"trades", ""}, 30);
    recorder.AddDownloadBytes(5000);
    recorder.AddTo(series);
    // 3 failures of 200 started are 1.5%, which misses "<1%" and meets "<2%", while "failed==3"
    // without a percent sign compares the plain count. The ten seconds turn 30 trades into a rate
    // of 3.
    ThresholdInputs in{/*started*/ 200, /*done*/ 197, /*failed*/ 3, /*reconnects*/ 4, /*seconds*/ 10, {}, &series};
    in.frames[3] = 10;  // ten frames between 0.5 and 1 ms
    struct Case {
        const char* text;
        bool ok;
        bool measured;
    };
    // The last two have no samples. They fail and are marked as not measured, so a metric that
    // never reported, or a misspelt name, cannot pass unnoticed.
    const Case cases[] = {
        {"failed<1%", false, true},   {"failed<2%", true, true},        {"failed==3", true, true},
        {"done>=197", true, true},    {"reconnects<5", true, true},     {"login.max<1", false, true},
        {"login.p50<0.5", true, true}, {"login.count==6", true, true},  {"login.min<=0.1", true, true},
        {"trades.total==30", true, true}, {"trades.rate>=3", true, true}, {"download_bytes.total>4000", true, true},
        {"frame.p99<1ms", true, true}, {"frame.count==10", true, true}, {"logout.p95<1", false, false},
        {"nosuch.total>0", false, false},
    };
    for (const Case& c : cases) {
        Threshold t;
        std::string error;
        // An unknown name such as "nosuch" still parses, because scripts may define their own
        // metrics; only the evaluation finds that nothing was recorded.
        ASSERT_TRUE(ParseThreshold(c.text, t, error)) << c.text << ": " << error;
        ThresholdOutcome o = Evaluate(t, in);
        EXPECT_EQ(o.ok, c.ok) << c.text << " measured " << o.shown;
        EXPECT_EQ(o.measured, c.measured) << c.text << " measured " << o.shown;
        EXPECT_FALSE(o.shown.empty()) << c.text;
    }
}

// The text Prometheus reads, checked by its own tool when the machine has it.
TEST(SwarmPrometheus, SeriesCarryTheirLabelsAndTheShardAndPassPromtool) {
    SwarmFigures f;
    f.clients = 4;
    f.started = 4;
    f.inGame = 4;
    f.shard = "2";
    f.target = 4;
    SwarmRecorder recorder(nullptr);
    // 0.002 lies just under the bucket bound 0.0025, which the expected lines below look for.
    recorder.Observe({"connect", ""}, 0.002);
    // The quote in the label value has to come out escaped. This series stays apart from the
    // unlabelled one: its 0.3 is counted at le 0.5, while the 0.7 of the other first shows at le
    // 1.
    recorder.Observe({"login", RenderLabels({{"region", "e\"u"}})}, 0.3);
    recorder.Observe({"login", ""}, 0.7);
    recorder.Count({"logins", ""}, 2);
    // A gauge is kept for each client and exported as a sum along with the number of clients
    // behind it. Dropping client 3 takes its 1 out of both, which leaves 10 + 5 = 15 from 2
    // clients.
    recorder.SetGauge(1, {"gold", ""}, 10);
    recorder.SetGauge(2, {"gold", ""}, 5);
    recorder.SetGauge(3, {"gold", ""}, 1);
    recorder.DropClient(3);
    recorder.AddDownloadBytes(1234);
    recorder.AddTo(f.series);
    std::string text = PrometheusText(f);
    // Each line is looked for together with its newline, so an expected value of 1 cannot match
    // the start of 15. Series without samples, such as the frames, are still written, with 0.
    for (const char* line : {"gameshell_swarm_clients{shard=\"2\",state=\"in_game\"} 4", "gameshell_swarm_frames_total{shard=\"2\"} 0",
                             "gameshell_swarm_frame_seconds_bucket{shard=\"2\",le=\"+Inf\"} 0",
                             "gameshell_swarm_stage_target_clients{shard=\"2\"} 4",
                             "gameshell_swarm_latency_seconds_bucket{shard=\"2\",name=\"login\",le=\"0.5\"} 0",
                             "gameshell_swarm_latency_seconds_bucket{shard=\"2\",name=\"login\",le=\"1\"} 1",
                             "gameshell_swarm_latency_seconds_bucket{shard=\"2\",name=\"login\",region=\"e\\\"u\",le=\"0.5\"} 1",
                             "gameshell_swarm_latency_seconds_count{shard=\"2\",name=\"connect\"} 1",
                             "gameshell_swarm_latency_seconds_bucket{shard=\"2\",name=\"connect\",le=\"0.0025\"} 1",
                             "gameshell_swarm_script_count_total{shard=\"2\",name=\"logins\"} 2",
                             "gameshell_swarm_script_value{shard=\"2\",name=\"gold\"} 15",
                             "gameshell_swarm_script_value_clients{shard=\"2\",name=\"gold\"} 2",
                             "gameshell_swarm_download_bytes_total{shard=\"2\"} 1234"})
        EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line << "\nin\n" << text;

    // The checks above have already run by now, so a machine without the tool loses only the
    // second opinion.
    if (std::system("command -v promtool >/dev/null 2>&1") != 0) GTEST_SKIP() << "promtool is not installed (Debian's prometheus)";
    std::string path = (std::filesystem::temp_directory_path() / ("swarm-metrics-" + std::to_string(::getpid()) + ".txt")).string();
    std::ofstream(path) << text;
    std::string out = path + ".out";
    // Both output streams go into one file, so that remarks can be shown when the status is not 0
    // and are noticed when it is.
    int status = std::system(("promtool check metrics < " + path + " > " + out + " 2>&1").c_str());
    std::ifstream in(out);
    std::string said((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said, "") << "promtool's remarks (lint included)";
    std::filesystem::remove(path);
    std::filesystem::remove(out);
}

// Scripts measure through the table `Swarm`; what they give is checked and recorded.
TEST(SwarmScript, TimersObservationsCountsAndGaugesReachTheRecorderAndBadCallsFail) {
    orvel::Log::SetConsoleEnabled(false);
    // The budget of three is used up in order by login with a region, login without labels, and
    // trades. What comes after that finds no room. The recorder is declared outside the block
    // because the exports hold a pointer to it and its figures are read after the engine is gone.
    SwarmRecorder recorder(std::make_shared<SeriesBudget>(3));
    {
        orvel::Engine engine;
        orvel::Engine::Scope scope(engine);
        InstallShellExports();
        ExportSwarmPlace(7, 10, &recorder);
        orvel::GameObject::Create("GameManager");
        lua::State* lua = AppFacade::Instance().AddManager<LuaManager>(ManagerName::Lua)->lua();
        // Makes every outcome a string: the first result, "nil" when there is none, or the
        // exception's message behind "error: ". Good and bad calls can then be checked in the same
        // way.
        auto eval = [&](const std::string& code) -> std::string {
            try {
                auto v = lua->DoString(code);
                return v.empty() || v[0].isNil() ? "nil" : v[0].toString();
            } catch (const std::exception& e) {
                return std::string("error: ") + e.what();
            }
        };
        EXPECT_EQ(eval("return Swarm.index .. '/' .. Swarm.count"), "7/10");
        // The first Stop returns the elapsed seconds and records them. The second returns nil and
        // must not record again, which the login count of 2 at the end confirms.
        EXPECT_EQ(eval("local t = Swarm.Timer('login', {region = 'eu'}); local s = t:Stop(); "
                       "return tostring(s >= 0 and t:Stop() == nil)"),
                  "true");
        // The second Count adds to a series that already exists and so needs no more budget. The
        // gauge would be the fourth series and is dropped without an error.
        EXPECT_EQ(eval("Swarm.Observe('login', 0.25); Swarm.Count('trades'); Swarm.Count('trades', 2); Swarm.Gauge('gold', 12)"), "nil");
        // Over the budget of 3 series: dropped, not an error.
        EXPECT_EQ(eval("Swarm.Count('more', 1)"), "nil");
        // Each call is paired with a piece of the message it has to give. In Lua 0/0 is NaN, "le"
        // is the label Prometheus uses for bucket bounds, and "connect" would mix script values
        // into a built-in latency.
        const std::pair<const char*, const char*> bad[] = {
            {"Swarm.Observe('log in', 1)", "the name"},
            {"Swarm.Observe('connect', 1)", "measured by the swarm itself"},
            {"Swarm.Observe('login', -1)", "below 0"},
            {"Swarm.Observe('login', 0/0)", "finite"},
            {"Swarm.Count('trades', -2)", "only goes up"},
            {"Swarm.Timer('login', {le = '1'})", "the label \"le\""},
            {"Swarm.Gauge('gold')", "is not a number"},
        };
        for (auto& [code, says] : bad) {
            std::string result = eval(code);
            EXPECT_NE(result.find("error: "), std::string::npos) << code << " gave " << result;
            EXPECT_NE(result.find(says), std::string::npos) << code << " gave " << result;
        }
    }
    orvel::Log::SetConsoleEnabled(true);
    SwarmSeries series;
    recorder.AddTo(series);
    // LatencyOf joins the series of one name whatever their labels, while the map still holds two,
    // one for each label set.
    auto login = series.LatencyOf("login");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->count(), 2u);  // the timer (labelled) and the observation
    EXPECT_EQ(series.latency.size(), 2u);
    // Count without a number adds 1, so 1 + 2 gives 3. The refused -2 left the total unchanged.
    EXPECT_EQ(series.CountOf("trades"), 3);
    EXPECT_FALSE(series.HasCount("more"));
    EXPECT_EQ(series.gauges.size(), 0u) << "the gauge was over the budget too";
}

}  // namespace
