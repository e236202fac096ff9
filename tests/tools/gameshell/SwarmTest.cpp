// Many engines in one process: two apps share no class-wide state, each hears only its own log
// and component types, and the swarm's figures read as the live table and Prometheus do.
#include <gtest/gtest.h>

#include <httplib.h>

#include <functional>
#include <string>
#include <thread>

#include "orvel/Component.h"
#include "orvel/ComponentTypes.h"
#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/audio/AudioMixer.h"
#include "orvel/native/JavaBridge.h"
#include "orvel/nav/NavMeshState.h"
#include "orvel/physics/PhysicsWorld.h"
#include "shell/boot/ShellInstall.h"
#include "shell/chat/EmojiParser.h"
#include "shell/config/AppConst.h"
#include "shell/config/BuildSettings.h"
#include "shell/config/LaunchOptions.h"
#include "shell/config/LuaConst.h"
#include "shell/core/AppFacade.h"
#include "shell/core/FrameworkController.h"
#include "shell/net/NetworkManager.h"
#include "shell/platform/PlatformHooks.h"
#include "shell/resources/ResourceHooks.h"
#include "shell/script/ScriptExports.h"
#include "shell/update/DownloadManager.h"
#include "shell/update/GameManager.h"
#include "tools/gameshell/SwarmFigures.h"
#include "tools/gameshell/SwarmMetrics.h"
#include "ui/Stage.h"

namespace {

// The classes with class-wide state, each by the accessor of its per-app instance.
struct StaticsCase {
    // Goes into the failure messages, as the bare addresses would not tell which class failed.
    const char* name;
    // Gives the address of the instance that belongs to the engine current on the calling thread,
    // so it has to be called inside With. The untyped pointer lets unrelated classes share one
    // table.
    std::function<const void*()> instance;
};

// The addresses are only compared, never read through. For the event queue and the log, which are
// reached through a handle, the object behind the handle is compared, not the handle. A class that
// gains state of its own per app needs a row here to be covered.
const StaticsCase kClassesWithStatics[] = {
    {"AppFacade", [] { return static_cast<const void*>(&AppFacade::Instance()); }},
    {"FrameworkController", [] { return static_cast<const void*>(&FrameworkController::Instance()); }},
    {"AppConst", [] { return static_cast<const void*>(&AppConst::Current()); }},
    {"BuildSettings", [] { return static_cast<const void*>(&BuildSettings::Current()); }},
    {"LuaConst", [] { return static_cast<const void*>(&LuaConst::Current()); }},
    {"LaunchOptions", [] { return static_cast<const void*>(&LaunchOptions::Get()); }},
    {"ScriptExports", [] { return static_cast<const void*>(&ScriptExports::Get()); }},
    {"PlatformHooks", [] { return static_cast<const void*>(&PlatformHooks::Get()); }},
    {"ResourceHooks", [] { return static_cast<const void*>(&ResourceHooks::Get()); }},
    {"DownloadManager hooks", [] { return static_cast<const void*>(&DownloadManager::Hooks()); }},
    {"GameManager second package", [] { return static_cast<const void*>(&GameManager::secoundList()); }},
    {"NetworkManager event queue", [] { return static_cast<const void*>(NetworkManager::Events().get()); }},
    {"EmojiParser", [] { return static_cast<const void*>(&EmojiParser::inst()); }},
    {"UI stage root", [] { return static_cast<const void*>(&ui::Root::Instance()); }},
    {"AudioMixer", [] { return static_cast<const void*>(&orvel::AudioMixer::Current()); }},
    {"PhysicsWorld", [] { return static_cast<const void*>(&orvel::PhysicsWorld::Get()); }},
    {"NavMeshState", [] { return static_cast<const void*>(&orvel::NavMeshState::Get()); }},
    {"JavaBridge", [] { return static_cast<const void*>(&orvel::native::JavaBridge::Current()); }},
    {"engine log", [] { return static_cast<const void*>(orvel::Log::ThisTarget().get()); }},
};

// Two apps alive at once, each built and used on a thread of its own as a swarm does.
class TwoApps : public ::testing::Test {
protected:
    TwoApps() { orvel::Log::SetConsoleEnabled(false); }
    ~TwoApps() override { orvel::Log::SetConsoleEnabled(true); }

    // Runs `fn` with app `which` (0 or 1) current, on a new thread.
    void With(int which, const std::function<void()>& fn) {
        // Joining before returning keeps the calls strictly one after another and keeps everything
        // `fn` captured by reference alive while it runs. The scope makes the engine current on
        // this new thread only and ends before the thread does.
        std::thread([&] {
            orvel::Engine::Scope scope(*engines[which]);
            fn();
        }).join();
    }
    // Each engine is built and given the shell on a thread that ends at once, so nothing a test
    // needs later may live in that thread's own storage. `i` is captured by value and the join
    // makes the two builds sequential.
    void SetUp() override {
        for (int i = 0; i < 2; ++i)
            std::thread([&, i] {
                engines[i] = std::make_unique<orvel::Engine>();
                InstallShell(*engines[i]);
            }).join();
    }
    // Each engine is destroyed on yet another new thread, app 0 before app 1, so app 1 is still
    // alive while app 0 shuts down.
    void TearDown() override {
        for (int i = 0; i < 2; ++i) std::thread([&, i] { engines[i].reset(); }).join();
    }

    // Written and read from different threads without a lock; the join after each thread orders
    // those accesses.
    std::unique_ptr<orvel::Engine> engines[2];
};

// Reads each address under app 0, app 1 and app 0 again. The first two must differ, or the apps
// share the state.
TEST_F(TwoApps, ShareNoClassWideState) {
    for (const StaticsCase& c : kClassesWithStatics) {
        const void* first = nullptr;
        const void* second = nullptr;
        With(0, [&] { first = c.instance(); });
        With(1, [&] { second = c.instance(); });
        const void* firstAgain = nullptr;
        // This reading comes from another thread than the first, so it tells state kept per app
        // from state kept per thread, which could also give two different addresses above.
        With(0, [&] { firstAgain = c.instance(); });
        EXPECT_NE(first, nullptr) << c.name;
        EXPECT_NE(first, second) << c.name << " is shared between two apps";
        EXPECT_EQ(first, firstAgain) << c.name << " is not kept per app";
    }
}

TEST_F(TwoApps, EachHearsOnlyItsOwnLogAndKnowsOnlyItsOwnTypes) {
    // Registered below while the first app is current, so finding it from the second would mean
    // the type table is shared.
    struct OnlyInTheFirst : orvel::Component {};
    // The lists are compared whole further down, so an extra message fails the test as surely as a
    // missing one.
    std::vector<std::string> heard[2];
    uint64_t ids[2];
    for (int i = 0; i < 2; ++i)
        With(i, [&, i] { ids[i] = orvel::Log::AddListener([&, i](orvel::LogLevel, std::string_view m) { heard[i].emplace_back(m); }); });
    With(0, [] {
        orvel::Log::Info("from the first");
        orvel::ComponentTypes::Register<OnlyInTheFirst>("OnlyInTheFirst");
    });
    With(1, [] { orvel::Log::Info("from the second"); });
    EXPECT_EQ(heard[0], std::vector<std::string>{"from the first"});
    EXPECT_EQ(heard[1], std::vector<std::string>{"from the second"});
    // Both start at the opposite of the expected answer, so a lookup that did not run could not
    // pass.
    bool firstKnows = false, secondKnows = true;
    With(0, [&] { firstKnows = orvel::ComponentTypes::Find("OnlyInTheFirst") != nullptr; });
    With(1, [&] { secondKnows = orvel::ComponentTypes::Find("OnlyInTheFirst") != nullptr; });
    EXPECT_TRUE(firstKnows);
    EXPECT_FALSE(secondKnows);
    // The listeners refer to `heard`, which ends with this body, while the engines live on until
    // TearDown. Each id is removed under the app that issued it.
    for (int i = 0; i < 2; ++i) With(i, [&, i] { orvel::Log::RemoveListener(ids[i]); });
}

TEST(SwarmFigures, QuantilesInterpolateWithinTheirBucket) {
    FrameHistogram::Counts counts{};
    EXPECT_EQ(FrameHistogram::Quantile(counts, 0.5), 0);  // no frames
    // Bounds 0.1, 0.2, 0.5, 1 ms: 50 frames up to 0.1 ms, 50 between 0.5 and 1 ms.
    counts[0] = 50;
    counts[3] = 50;
    // Half of 100 frames is rank 50, which is exactly the end of the first bucket, so the answer
    // is its upper bound, 0.1 ms.
    EXPECT_NEAR(FrameHistogram::Quantile(counts, 0.5), 0.1, 1e-9);
    // Rank 75 lies 25 frames into the 50 of the last filled bucket: 0.5 + 25/50 × (1 − 0.5) = 0.75
    // ms.
    EXPECT_NEAR(FrameHistogram::Quantile(counts, 0.75), 0.75, 1e-9);
    EXPECT_NEAR(FrameHistogram::Quantile(counts, 1.0), 1.0, 1e-9);
    counts = {};
    counts.back() = 3;  // above the last bound: the bound
    EXPECT_EQ(FrameHistogram::Quantile(counts, 0.99), FrameHistogram::kBoundsMs.back());
}

TEST(SwarmFigures, PrometheusTextCarriesEveryFigureAndACumulativeHistogram) {
    SwarmFigures f;
    // No field is set for the waiting and starting clients. The expected lines agree with 10 − 8 =
    // 2 not yet started, and 8 − 1 − 5 − 1 − 1 = 0 started but in none of the other states.
    f.clients = 10;
    f.started = 8;
    f.updating = 1;
    f.inGame = 5;
    f.done = 1;
    f.failed = 1;
    f.connected = 4;
    f.frames = 1234;
    // The counts are per bucket, while the text must add them up: 3, then 3 + 0 = 3, then 3 + 4 =
    // 7, and 8 once the frame above the last bound joins at +Inf. Bounds are in milliseconds here
    // and in seconds in the text, so 0.1 becomes 0.0001.
    f.frameCounts[0] = 3;
    f.frameCounts[2] = 4;
    f.frameCounts.back() = 1;
    f.bytesSent = 100;
    f.bytesReceived = 200;
    f.reconnects = 2;
    f.memoryBytes = 4096;
    std::string text = PrometheusText(f);
    // Each line is looked for together with its line end, so an expected 2 is not satisfied by a
    // value such as 20.
    for (const char* line : {"gameshell_swarm_clients{state=\"waiting\"} 2", "gameshell_swarm_clients{state=\"starting\"} 0",
                             "gameshell_swarm_clients{state=\"in_game\"} 5", "gameshell_swarm_clients{state=\"failed\"} 1",
                             "gameshell_swarm_clients_connected 4", "gameshell_swarm_frames_total 1234",
                             "gameshell_swarm_frame_seconds_bucket{le=\"0.0001\"} 3",
                             "gameshell_swarm_frame_seconds_bucket{le=\"0.0002\"} 3",
                             "gameshell_swarm_frame_seconds_bucket{le=\"0.0005\"} 7",
                             "gameshell_swarm_frame_seconds_bucket{le=\"+Inf\"} 8", "gameshell_swarm_frame_seconds_count 8",
                             "gameshell_swarm_sent_bytes_total 100", "gameshell_swarm_received_bytes_total 200",
                             "gameshell_swarm_reconnects_total 2", "gameshell_swarm_resident_memory_bytes 4096",
                             "# TYPE gameshell_swarm_frame_seconds histogram"})
        EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line << "\nin\n" << text;
}

TEST(SwarmMetrics, ServesTheTextOnLoopbackAndRefusesABusyPort) {
    std::string error;
    // Port 0 lets the system pick a free port, so the test cannot clash with another server; the
    // port chosen is read back from the object.
    auto metrics = SwarmMetrics::Start(0, [] { return std::string("gameshell_swarm_frames_total 7\n"); }, error);
    ASSERT_TRUE(metrics) << error;
    httplib::Client client("127.0.0.1", metrics->port());
    auto answer = client.Get("/metrics");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "gameshell_swarm_frames_total 7\n");
    // 0.0.4 is the version of the Prometheus text format, which a scraper reads from the content
    // type.
    EXPECT_NE(answer->get_header_value("Content-Type").find("version=0.0.4"), std::string::npos);
    // `metrics` is still alive and holds its port, so a second server on that port has to fail and
    // give the reason in `error`.
    auto busy = SwarmMetrics::Start(metrics->port(), [] { return std::string(); }, error);
    EXPECT_FALSE(busy);
    EXPECT_NE(error.find("cannot listen on 127.0.0.1:"), std::string::npos) << error;
}

}  // namespace
