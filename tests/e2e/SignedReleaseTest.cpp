// Signed releases end to end: gameshell-pack signs, gameshell-devserver serves the signature as
// it is, and the shell takes a file list only when its signature holds.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>

#include "ReleaseWorld.h"

namespace fs = std::filesystem;

namespace {

// The common start of the line the game prints. Searching for it alone matches any tag; adding "
// v2" pins the version that ran.
const char* kStarted = "minimal example: Game.OnInitOK";

// Edits the source tree and nothing else: the change reaches the server with the next Build.
void ChangeGame(ReleaseWorld& world, const std::string& tag) {
    world.Script("Logic/Game.lua", "Game = {}\nfunction Game.OnInitOK()\n    print(\"minimal example: Game.OnInitOK " + tag +
                                       "\")\nend\nreturn Game\n");
}

// The local clock `days` from now, as --clock takes it.
std::string ClockInDays(int days) {
    // A day counts as 86400 seconds. ClockInDays(3) therefore lands well past a signature that
    // expires in one day.
    std::time_t t = std::time(nullptr) + days * 86400;
    std::tm local{};
    localtime_r(&t, &local);
    // The format yields 19 characters plus the terminator, so 32 bytes are enough.
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}

TEST(SignedRelease, AVerifiedReleaseInstallsAndAnAppWithoutKeysNeverAsksForASignature) {
    ReleaseWorld world("verified");
    std::string key = world.Key("release");
    world.Build("1", "release");
    world.MakeApp("1", {{"contentKeys", {key}}});
    ReleaseRun first = world.Run();
    // These tests expect 3 from a run that gets as far as the game and 4 from one whose update is
    // refused.
    EXPECT_EQ(first.exitCode, 3) << Dump(first);
    EXPECT_TRUE(first.Has("signed release: content version 1 verified")) << Dump(first);

    ChangeGame(world, "v2");
    world.Build("2", "release");
    world.Offer("2");
    ReleaseRun second = world.Run();
    EXPECT_EQ(second.exitCode, 3) << Dump(second);
    EXPECT_TRUE(second.Has("signed release: content version 2 verified")) << Dump(second);
    EXPECT_TRUE(second.Printed(std::string(kStarted) + " v2")) << Dump(second);

    // The same signed content for an app that configures no key: not one request more.
    fs::remove_all(world.data);
    // With the data folder gone, this app starts from its shipped version 1 and updates to 2,
    // which the server still offers.
    world.MakeApp("1");
    ReleaseRun plain = world.Run();
    EXPECT_TRUE(plain.Printed(std::string(kStarted) + " v2")) << Dump(plain);
    EXPECT_FALSE(plain.Has("signed release")) << Dump(plain);
    std::string log = world.ServerLog();
    // The server log covers the signed runs too, so the search begins at the last version request,
    // the one the plain run made.
    EXPECT_EQ(log.find("files.txt.sig", log.rfind("GET /version")), std::string::npos) << log;
}

TEST(SignedRelease, AListThatFailsACheckIsRefusedBeforeAnythingIsWritten) {
    ReleaseWorld world("refused");
    std::string key = world.Key("release");
    world.Key("other");
    world.Build("1", "release");
    world.MakeApp("1", {{"contentKeys", {key}}});
    // Installs version 1 first, so the cases below are updates of a working install with content
    // that could be damaged.
    ASSERT_EQ(world.Run().exitCode, 3);
    ChangeGame(world, "v2");

    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string check;
        std::vector<std::string> args;
    };
    // Each case builds version 2 again, then differs in one respect. The tampered list gets its
    // extra line after signing, so the signature covers other bytes. The expired one is valid for
    // a day but is read with a clock three days ahead. The last is signed for version 7 and served
    // as 2.
    const Case cases[] = {
        {"tampered list",
         [&] {
             world.Build("2", "release");
             std::ofstream(world.server + "/2/files.txt", std::ios::app) << "extra.txt|5d41402abc4b2a76b9719d911017c592|5|0\n";
         },
         "signature", {}},
        {"wrong key", [&] { world.Build("2", "other"); }, "signature", {}},
        {"unsigned", [&] { world.Build("2"); }, "missing", {}},
        {"expired", [&] { world.Build("2", "release", {"--expires-in-days", "1"}); }, "expired", {"--clock", ClockInDays(3)}},
        {"signed as another version", [&] { world.Build("2", "release", {"--content-version", "7"}); }, "version", {}},
    };
    world.Offer("2");
    for (const Case& c : cases) {
        c.prepare();
        // Taken from the client's data folder, which prepare doesn't touch, so a difference
        // afterwards comes from the run.
        auto before = world.Content();
        ReleaseRun r = world.Run(c.args);
        EXPECT_EQ(r.exitCode, 4) << c.name << ": the update failed and its dialog quit\n" << Dump(r);
        EXPECT_TRUE(r.Has("signed release refused: the " + c.check + " check failed: ")) << c.name << "\n" << Dump(r);
        EXPECT_TRUE(r.Has("Network error, please check your network! -> Quit")) << c.name;
        EXPECT_FALSE(r.Printed(kStarted)) << c.name;
        EXPECT_TRUE(world.Content() == before) << c.name << ": the data folder changed";
        // The log grows over all cases, so this also covers the earlier ones. It has to stay ahead
        // of the proper install below, which does fetch these files.
        EXPECT_EQ(world.ServerLog().find("GET /2/lua"), std::string::npos) << c.name << ": a file was fetched";
    }

    // Version 2 properly signed installs; version 1 offered again is a replay, and is refused.
    world.Build("2", "release");
    ReleaseRun installed = world.Run();
    ASSERT_TRUE(installed.Printed(std::string(kStarted) + " v2")) << Dump(installed);
    // Version 1 is still on the server with its own good signature, so the refusal must come from
    // comparing versions.
    world.Offer("1");
    auto before = world.Content();
    ReleaseRun replay = world.Run();
    EXPECT_EQ(replay.exitCode, 4) << Dump(replay);
    EXPECT_TRUE(replay.Has("signed release refused: the replay check failed: version 1 is older than the installed version 2"))
        << Dump(replay);
    EXPECT_TRUE(world.Content() == before);

    // A fresh install of an app that ships version 2: its signed version is the floor from the first start.
    fs::remove_all(world.data);
    world.MakeApp("2", {{"contentKeys", {key}}});
    ReleaseRun fresh = world.Run();
    EXPECT_EQ(fresh.exitCode, 4) << Dump(fresh);
    EXPECT_TRUE(fresh.Has("the replay check failed: version 1 is older than the installed version 2")) << Dump(fresh);
}

TEST(SignedRelease, AFileChangedUnderASignedListFailsItsDigestAndNeverRuns) {
    ReleaseWorld world("tampered-file");
    std::string key = world.Key("release");
    world.Build("1", "release");
    world.MakeApp("1", {{"contentKeys", {key}}});
    ASSERT_EQ(world.Run().exitCode, 3);
    ChangeGame(world, "v2");
    world.Build("2", "release");
    // Every file that changed in version 2 is swapped for other bytes of its size on the server.
    std::vector<std::string> changed;
    for (auto& entry : fs::recursive_directory_iterator(world.server + "/2")) {
        std::string name = fs::relative(entry.path(), world.server + "/2").string();
        // The prefix test skips files.txt and files.txt.sig. They must stay as signed, or the run
        // would fail at the signature instead of at a file.
        if (!entry.is_regular_file() || name.rfind("files.txt", 0) == 0) continue;
        std::string bytes = ReadText(entry.path().string());
        // A file equal to its version 1 copy needs no download, so changing it would test nothing.
        // A file new in version 2 compares with an empty string and is kept.
        if (bytes == ReadText(world.server + "/1/" + name)) continue;
        changed.push_back(name);
        // XOR with a nonzero constant changes each byte and keeps the length, so a size check
        // can't catch it and the digest has to.
        for (auto& ch : bytes) ch = char(ch ^ 0x5a);
        WriteText(entry.path().string(), bytes);
    }
    // Without a changed file the loop at the end would pass without checking anything.
    ASSERT_FALSE(changed.empty());
    world.Offer("2");
    ReleaseRun r = world.Run();
    EXPECT_EQ(r.exitCode, 4) << Dump(r);
    EXPECT_TRUE(r.Has("signed release: content version 2 verified")) << Dump(r);
    EXPECT_TRUE(r.Has("of the downloaded bytes differs from the list's")) << Dump(r);
    EXPECT_FALSE(r.Printed(kStarted)) << Dump(r);
    // A file that was not installed reads as empty and passes as well; what must not be there is
    // the swapped bytes.
    for (auto& name : changed) EXPECT_NE(ReadText(world.contentDir() + "/" + name), ReadText(world.server + "/2/" + name)) << name;
}

}  // namespace
