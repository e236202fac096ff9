// Rollback after a broken start, end to end: new content whose starts die twice is replaced by
// the last content that started well, and its version is not installed again.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "ReleaseWorld.h"

namespace fs = std::filesystem;

namespace {

// Game.OnInitOK counts the launches in the game's own settings.
void CountingGame(ReleaseWorld& world, const std::string& tag) {
    world.Script("Logic/Game.lua", "Game = {}\nfunction Game.OnInitOK()\n"
                                   "    local n = OrvelEngine.Prefs.GetInt(\"launches\", 0) + 1\n"
                                   "    OrvelEngine.Prefs.SetInt(\"launches\", n)\n"
                                   "    print(\"Game.OnInitOK " + tag + " launch \" .. n)\nend\nreturn Game\n");
}

void BrokenMain(ReleaseWorld& world, const std::string& body) {
    world.Script("Main.lua", "function Main()\n    " + body + "\nend\n");
}

const nlohmann::json kRollback = {{"contentRollback", true}, {"contentSettleSeconds", 5}};

TEST(Rollback, TwoFailedStartsGoBackToTheLastGoodContentAndBlockItsVersion) {
#if defined(__SANITIZE_ADDRESS__)
    const bool segfaults = false;  // AddressSanitizer keeps SIGSEGV to itself
#else
    const bool segfaults = true;
#endif
    struct Kind {
        const char* name;
        std::function<void(ReleaseWorld&)> breakContent;
        std::function<ReleaseRun(ReleaseWorld&)> failedRun;
        std::string failure;   // as the rollback names it
        int launchesBefore;    // launches the game counted before the rollback's
    };
    const Kind kinds[] = {
        {"raise-in-main", [](ReleaseWorld& w) { BrokenMain(w, "error(\"broken on purpose\")"); },
         [](ReleaseWorld& w) { return w.Run({}, 8); }, "script error before Game.OnInitOK: ", 1},
        {"segfault", [](ReleaseWorld& w) { BrokenMain(w, "require(\"ffi\").cast(\"int*\", 0)[0] = 1"); },
         [](ReleaseWorld& w) { return w.Run({}, 8); }, "the run ended before the content was ready (a crash or a kill)", 1},
        {"killed-while-settling", [](ReleaseWorld& w) { CountingGame(w, "v2"); },
         [](ReleaseWorld& w) { return w.RunKilledAt("reached Game.OnInitOK"); },
         "the run ended before the content was ready (a crash or a kill)", 3},
    };
    for (const Kind& kind : kinds) {
        if (!segfaults && std::string(kind.name) == "segfault") continue;
        SCOPED_TRACE(kind.name);
        ReleaseWorld world(kind.name);
        CountingGame(world, "v1");
        world.Build("1");
        world.MakeApp("1", kRollback);
        ReleaseRun good = world.Run({}, 8);
        ASSERT_TRUE(good.Has("content: version 1 started well (it ran 5 s after Game.OnInitOK)")) << Dump(good);
        // Kept beside the data folder as links, not copies.
        EXPECT_GE(fs::hard_link_count(world.contentDir() + "/lua64/lua.orvel3d"), 2u);

        kind.breakContent(world);
        world.Build("2");
        world.Offer("2");
        for (int start = 1; start <= 2; ++start) {
            ReleaseRun failed = kind.failedRun(world);
            EXPECT_NE(failed.exitCode, 0) << Dump(failed);
            EXPECT_TRUE(failed.Has("content: running version " + std::string(start == 1 ? "1" : "2"))) << Dump(failed);
        }

        ReleaseRun back = world.Run({}, 8);
        EXPECT_EQ(back.exitCode, 3) << Dump(back);
        EXPECT_TRUE(back.Has("content: rolled back from version 2 to version 1 after 2 failed starts, the last: " + kind.failure))
            << Dump(back);
        EXPECT_TRUE(back.Has("MTA event 30 {\"version\":\"2\",\"rolledBackTo\":\"1\",\"failure\":\"2 failed starts")) << Dump(back);
        EXPECT_TRUE(back.Has("content: version 2 is not installed again: version 2 was rolled back")) << Dump(back);
        // The game's own settings went on counting through the rollback.
        EXPECT_TRUE(back.Printed("Game.OnInitOK v1 launch " + std::to_string(kind.launchesBefore + 1))) << Dump(back);
    }
}

TEST(Rollback, ANewerVersionLiftsTheBlockAndAnAppWithoutRollbackKeepsNothing) {
    ReleaseWorld world("newer");
    CountingGame(world, "v1");
    world.Build("1");
    world.MakeApp("1", kRollback);
    // Quit (here: the run's time limit) before the settling time is over: not held against it.
    ReleaseRun quit = world.Run({}, 3);
    ASSERT_TRUE(quit.Has("content: version 1 reached Game.OnInitOK")) << Dump(quit);
    EXPECT_FALSE(quit.Has("content: version 1 started well (")) << Dump(quit);
    ReleaseRun settled = world.Run({}, 8);
    EXPECT_TRUE(settled.Has("content: running version 1 on trial (0 of 2 failed starts so far)")) << Dump(settled);
    ASSERT_TRUE(settled.Has("content: version 1 started well (")) << Dump(settled);
    BrokenMain(world, "error(\"broken on purpose\")");
    world.Build("2");
    world.Offer("2");
    for (int start = 0; start < 3; ++start) world.Run({}, 8);
    std::string served = world.ServerLog();
    ReleaseRun blocked = world.Run({}, 8);
    EXPECT_TRUE(blocked.Printed("Game.OnInitOK v1")) << Dump(blocked);
    EXPECT_EQ(world.ServerLog().find("GET /2/", served.size()), std::string::npos) << "version 2 was fetched again";

    // Version 3 fixes Main: installed, on trial, and it starts well when the scripts say so.
    world.Script("Main.lua", "function Main()\n    print(\"fixed Main\")\n    GameManager.NotifyContentReady()\nend\n");
    CountingGame(world, "v3");
    world.Build("3");
    world.Offer("3");
    ReleaseRun fixed = world.Run({}, 2);
    EXPECT_TRUE(fixed.Printed("Game.OnInitOK v3")) << Dump(fixed);
    EXPECT_TRUE(fixed.Has("content: version 3 started well (the scripts called GameManager.NotifyContentReady())")) << Dump(fixed);

    // Configured off: no state, no kept content, no word of it in the log.
    fs::remove_all(world.data);
    world.MakeApp("1");
    ReleaseRun plain = world.Run({}, 8);
    EXPECT_TRUE(plain.Printed("Game.OnInitOK v3")) << Dump(plain);
    EXPECT_FALSE(plain.Has("content: ")) << Dump(plain);
    EXPECT_FALSE(fs::exists(world.data + "/gameshell-rollback"));
}

}  // namespace
