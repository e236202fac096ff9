/*
 * Drives the shell through whole sessions and judges them by exit code, log lines and the files
 * left behind. Each test owns a DemoWorld, which has already built content and app when its
 * constructor returns; a test that changes sources must call BuildContent before the next Run.
 * Runs within one test share a data folder, and several tests depend on that to compare a first
 * start with later ones. Expected log texts come from both the shell and the demo's scripts, so
 * rewording either breaks tests here.
 */
#include <regex>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "DemoFixture.h"

namespace fs = std::filesystem;

namespace {

// Streamed into assertions as the failure message; gtest evaluates it only when the check fails.
std::string Dump(const RunResult& r) {
    std::string all;
    for (auto& l : r.lines) all += l + "\n";
    return all;
}

// The lines must appear in this order.
void ExpectInOrder(const RunResult& r, const std::vector<std::string>& needles) {
    int at = 0;
    for (auto& n : needles) {
        int found = r.Find(n, at);
        ASSERT_GE(found, 0) << "missing, or out of order: \"" << n << "\"\n" << Dump(r);
        at = found + 1;
    }
}

// Replaces the first occurrence only. If the text is absent, the ASSERT returns before the file is
// opened for writing, so the file stays as it was.
void Edit(const std::string& file, const std::string& from, const std::string& to) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(file) << text;
}

// Three runs on one data folder: the first unpacks and updates, the second finds everything in
// place, and the third picks up a changed script.
TEST(EndToEnd, FirstRunUnpacksUpdatesAndPlaysThenTheSecondRunSkipsTheDownload) {
    DemoWorld world("first");
    RunResult first = world.Run();
    EXPECT_EQ(first.exitCode, 0) << Dump(first);
    ExpectInOrder(first, {
                             "Decompressing files:>",
                             "Loading completed",
                             "LoadUpdate---->>>",
                             "Downloading resource files",
                             "Demo: Main() ran",
                             "Demo: Game.OnInitOK",
                             "Demo: connected (101)",
                             "Demo: logged in",
                             "Demo: chat on channel 1 from Mira: Hello demo-player",
                             "Demo: chat on channel 1 from Tomo: voice 3.5 s; the chat panel shows",
                             "Demo: ActorMoveProxy.MoveTo 1",
                             "Demo: ActorMoveProxy.OnTriggerEnter door 900, actor 1",
                             "Demo: ActorMoveProxy.OnStop 1",
                             "Demo: session over",
                             "~GameManager was destroyed",
                         });
    EXPECT_TRUE(fs::exists(world.data + "/gameshell/lua64/lua_logic.orvel3d"));
    // A separate list searches from the top of the log again, so these camera lines may fall
    // anywhere among the lines checked above.
    ExpectInOrder(first, {"Demo: camera: the main rig follows Hero(Clone)",
                          "Demo: camera: switched to the cut-scene rig; the camera in use is its own: true",
                          "Demo: camera: back on the main rig: true, cut-scene rig gone: true",
                          "Demo: camera: shake over, the eye is back in place: true, field of view 41.0",
                          "Demo: camera: saved 320x180", "Demo: session over"});
    EXPECT_TRUE(fs::exists(world.data + "/gameshell/shots/main_camera.png"));
    // The stick, dragged by name, moves the hero (the line names where it was and where it went).
    int stick = first.Find("Demo: widgets: the stick (angle 90) moved the hero from ");
    // Must be an ASSERT: a missing line gives -1, which would index far outside the vector below.
    ASSERT_GE(stick, 0) << Dump(first);
    std::smatch moved;
    // The match results hold iterators into this string, so it refers to the element in
    // first.lines, which outlives them.
    const std::string& line = first.lines[size_t(stick)];
    // Captures both positions with their brackets: "from (1, 0, 2) to (3, 0, 2)" yields "(1, 0,
    // 2)" and "(3, 0, 2)". They are then compared as text.
    ASSERT_TRUE(std::regex_search(line, moved, std::regex(R"(from (\([^)]*\)) to (\([^)]*\)))"))) << line;
    EXPECT_NE(moved[1].str(), moved[2].str()) << line;
    ExpectInOrder(first, {"Demo: actors: effect hand_r_effect on the bone hand_r, back in its pool after 0.96 s",
                          "Demo: actors: head bar at", "Demo: actors: the animator plays Attack",
                          "Demo: actors: floating numbers showing: 2",
                          "Demo: actors: the glow is back in its pool: true", "Demo: session over"});

    RunResult second = world.Run();
    EXPECT_EQ(second.exitCode, 0) << Dump(second);
    EXPECT_FALSE(second.Has("Decompressing files:>")) << Dump(second);
    EXPECT_FALSE(second.Has("Downloading resource files")) << Dump(second);
    ExpectInOrder(second, {"LoadUpdate---->>>", "Demo: Game.OnInitOK", "Demo: second package downloaded", "~GameManager was destroyed"});

    // A script changed on the server arrives with the next start.
    Edit(world.src + "/lua/Logic/Game.lua", "function Game.OnInitOK()\n", "function Game.OnInitOK()\n    log(\"version two\")\n");
    // Rebuilds into the same version folder, so the third run has to notice the changed content
    // without a new version number. The inserted line opens the function, hence "version two" is
    // expected before the script's own OnInitOK message.
    world.BuildContent();
    RunResult third = world.Run();
    EXPECT_EQ(third.exitCode, 0) << Dump(third);
    ExpectInOrder(third, {"Downloading resource files", "Demo: version two", "Demo: Game.OnInitOK"});
}

TEST(EndToEnd, TheServerClosingTheConnectionReachesTheScriptsAs103) {
    // The second argument is passed to the dev server as its --misbehave mode.
    DemoWorld world("close", "close");
    RunResult r = world.Run();
    EXPECT_EQ(r.exitCode, 0) << Dump(r);
    ExpectInOrder(r, {"Demo: connecting to", "Demo: the server closed the connection (103)", "~GameManager was destroyed"});
}

TEST(EndToEnd, AScriptErrorInOnInitOKIsReportedAndTheShellRunsOn) {
    DemoWorld world("error");
    // The error is the function's first statement, so nothing else in OnInitOK runs, and with it
    // nothing that would end the session.
    Edit(world.src + "/lua/Logic/Game.lua", "function Game.OnInitOK()\n", "function Game.OnInitOK()\n    error(\"broken on purpose\")\n");
    world.BuildContent();
    // The run is expected to use up its time limit, so the limit is cut from 60 to 4 seconds; exit
    // code 3 stands for reaching it.
    RunResult r = world.Run({}, 4);
    EXPECT_EQ(r.exitCode, 3) << "the shell ran on to the time limit\n" << Dump(r);
    int report = r.Find("GameManager.OnInitialize");
    ASSERT_GE(report, 0) << Dump(r);
    // The script's message must be on the same line as the report, not merely somewhere in the
    // log.
    EXPECT_NE(r.lines[report].find("broken on purpose"), std::string::npos) << r.lines[report];
    ExpectInOrder(r, {"GameManager.OnInitialize", "gameshell: quit after"});
}

}  // namespace

namespace {

TEST(EndToEnd, AFileListNameOutsideTheDataFolderFailsTheUpdateAndWritesNothing) {
    DemoWorld world("hostile");
    std::string list = world.server + "/" + world.version + "/files.txt";
    {
        // Appends after the content was packed, so the served list names an entry the packer never
        // produced.
        std::ofstream out(list, std::ios::app);
        out << "../../escaped.txt|5d41402abc4b2a76b9719d911017c592|5|0\n";
    }
    // Passing --dialog here keeps Run from adding its default "ok"; cancel is the button that
    // quits the error dialog.
    RunResult r = world.Run({"--dialog", "cancel"}, 20);
    EXPECT_EQ(r.exitCode, 4) << "quit from the error dialog\n" << Dump(r);
    ExpectInOrder(r, {"LoadUpdate---->>>", "escaped.txt", "Network error, please check your network!", "~GameManager was destroyed"});
    EXPECT_FALSE(r.Has("Demo: Game.OnInitOK")) << Dump(r);
    // Updated files live in data/gameshell, from where "../../" leads to the world's root. The
    // check after this one covers the data folder itself.
    EXPECT_FALSE(fs::exists(fs::path(world.data).parent_path() / "escaped.txt"));
    EXPECT_FALSE(fs::exists(fs::path(world.data) / "escaped.txt"));
}

}  // namespace

namespace {

TEST(EndToEnd, ALargeUpdateAwayFromWifiAsksFirst) {
    DemoWorld world("large");
    // 13 MiB that do not compress: over the 12 MiB question threshold once bundled.
    std::string blob(13 << 20, '\0');
    // The seed is fixed, so every run packs the same bytes. It must not be zero, because shifts
    // and xors would keep the state at zero and the blob would compress to almost nothing.
    uint32_t x = 0x9E3779B9u;
    for (auto& c : blob) {
        // One xorshift step; the commas run the three updates strictly left to right. The next
        // line keeps the low eight bits.
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    fs::create_directories(world.src + "/assets/2/big");
    std::ofstream(world.src + "/assets/2/big/Blob.bytes", std::ios::binary) << blob;
    world.BuildContent();

    // Declining is a normal way out with exit code 0, unlike the 4 that follows a quit from the
    // network error dialog.
    RunResult declined = world.Run({"--network", "carrier", "--dialog", "cancel"}, 20);
    EXPECT_EQ(declined.exitCode, 0) << Dump(declined);
    ExpectInOrder(declined, {"The game has new content(13.00M), update now? -> Cancel", "SDK step 3.9", "~GameManager was destroyed"});
    EXPECT_FALSE(declined.Has("Downloading resource files")) << Dump(declined);

    // Uses the same data folder, where the declined update is still outstanding, so the download
    // happens now and without the question.
    RunResult wifi = world.Run({"--network", "wifi"});
    EXPECT_EQ(wifi.exitCode, 0) << Dump(wifi);
    EXPECT_FALSE(wifi.Has("The game has new content(")) << Dump(wifi);
    ExpectInOrder(wifi, {"Downloading resource files", "Demo: Game.OnInitOK"});
}

}  // namespace

namespace {

TEST(EndToEnd, WithoutTheUpdateServerTheNetworkErrorDialogOffersRetryAndQuit) {
    DemoWorld world("offline");
    // Stopped only after the constructor has packed everything: the app still holds the server's
    // address, but nobody answers there. Unpacking needs no server, so it still appears in the log
    // before the failed version query.
    world.StopServers();
    RunResult r = world.Run({"--dialog", "cancel"}, 20);
    EXPECT_EQ(r.exitCode, 4) << "quit from the error dialog\n" << Dump(r);
    ExpectInOrder(r, {"Decompressing files:>", "version query", "Dialog \"Prompt\": Network error, please check your network! -> Quit",
                      "~GameManager was destroyed"});
    EXPECT_FALSE(r.Has("Demo: Game.OnInitOK"));
}

// A run that dies of a fatal signal names its report; the next start posts it to the dev
// server, which stores it under the app's id.
TEST(EndToEnd, ACrashedRunLeavesAReportThatTheNextStartPostsToTheDevServer) {
#if defined(__SANITIZE_ADDRESS__)
    // GCC announces the sanitizer through this macro, Clang through __has_feature. That test is
    // nested because a compiler without __has_feature could not parse its call in the same
    // condition.
    GTEST_SKIP() << "AddressSanitizer keeps SIGSEGV to itself";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer keeps SIGSEGV to itself";
#endif
#endif
    DemoWorld world("crash");
    // The injected script writes through a null int pointer using LuaJIT's ffi, which kills the
    // process itself and does not raise a Lua error.
    Edit(world.src + "/lua/Logic/Game.lua", "function Game.OnInitOK()\n",
         "function Game.OnInitOK()\n    log(\"about to crash\")\n    require(\"ffi\").cast(\"int*\", 0)[0] = 1\n");
    world.BuildContent();
    RunResult crashed = world.Run({}, 20);
    // RunCommand reports death by signal as 128 plus its number, so 139 here.
    EXPECT_EQ(crashed.exitCode, 128 + SIGSEGV) << Dump(crashed);
    // The log names the report, as stderr does.
    EXPECT_TRUE(crashed.Has("[error] crash reporter: fatal signal SIGSEGV (Segmentation fault); report written to " +
                            world.data + "/crash-reports/"))
        << Dump(crashed);

    // Puts the intact script back, otherwise the next run would crash as well. Without
    // overwrite_existing, copy_file throws when the target exists.
    fs::copy_file(GAMESHELL_SOURCE_DIR "/examples/demo/src/lua/Logic/Game.lua", world.src + "/lua/Logic/Game.lua",
                  fs::copy_options::overwrite_existing);
    world.BuildContent();
    // The report waits in the data folder shared by both runs, which is how this start finds it.
    RunResult next = world.Run();
    EXPECT_EQ(next.exitCode, 0) << Dump(next);
    ExpectInOrder(next, {"crash reporter: posting 1 report(s) of earlier runs", "crash reporter: posted", "Demo: Game.OnInitOK"});
    std::vector<std::string> received;
    for (const auto& entry : fs::recursive_directory_iterator(world.reports()))
        if (entry.is_regular_file()) received.push_back(entry.path().string());
    // Exactly one report must have arrived, and the ASSERT also guards the received[0] reads
    // below. The path is checked for the app's id as a folder and for the kind of crash in the
    // file name.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_NE(received[0].find("/0a1b2c3d4e/"), std::string::npos) << received[0];
    EXPECT_NE(received[0].find("-signal.txt"), std::string::npos) << received[0];
}

}  // namespace

TEST(EndToEnd, TheDemoPlaysItsMusicAndSendsAVoiceMessageWhichARunCanRecord) {
    DemoWorld world("sound");
    // The script writes into this folder, and the file has to exist before BuildContent packs the
    // sources.
    fs::create_directories(world.src + "/assets/2/sound/bgm");
    ASSERT_EQ(RunCommand({"/usr/bin/python3", std::string(GAMESHELL_SOURCE_DIR) + "/scripts/make-demo-audio",
                          world.src + "/assets/2/sound/bgm/Theme.wav", "2"}),
              0);
    world.BuildContent();
    std::string wav = world.root + "/run.wav";
    // Feeds the microphone from a generated tone and sends the sound output to a file, so the run
    // needs no audio hardware.
    RunResult r = world.Run({"--audio-out", wav, "--mic", "tone:300"});
    EXPECT_EQ(r.exitCode, 0) << Dump(r);
    ExpectInOrder(r, {"Demo: music: Theme (2.0 s) playing", "start record-------------", "stop record---------------",
                      "Demo: voice: uploaded; the server stored /uploads/1/audio",
                      "Demo: chat: my voice line is on the world channel", "Demo: voice: played back true",
                      "voice true; quitting"});
    // A 16-bit stereo WAV at 44100 Hz of the whole run: its data chunk follows the 44-byte header.
    std::ifstream in(wav, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A frame is 2 channels x 2 bytes, so the bound is 44 + 176400 = 176444 bytes, more than one
    // second of sound. The ASSERT also keeps substr from starting beyond a short file's end.
    ASSERT_GT(bytes.size(), 44u + 44100u * 4u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 4), "WAVE");
    EXPECT_NE(bytes.find_first_not_of('\0', 44), std::string::npos);  // something played

    // A missing microphone is an ordinary condition the scripts handle, so the run still ends with
    // 0.
    RunResult none = world.Run({"--mic", "none"});
    EXPECT_EQ(none.exitCode, 0) << Dump(none);
    EXPECT_TRUE(none.Has("Demo: voice: no microphone")) << Dump(none);
    // An unreadable --mic file is rejected as a bad argument with exit code 2, and the reason
    // still reaches the log.
    RunResult bad = world.Run({"--mic", world.root + "/missing.wav"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.Has("--mic: cannot read")) << Dump(bad);
}
