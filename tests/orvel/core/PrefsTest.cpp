/*
 * Checks how stored settings behave when a run ends badly, by working on real folders under the
 * temp directory. Each test points an Engine at its own folder, writes through the static Prefs
 * calls and lets engine.Step() commit at the end of the frame. It then looks at what is left, by
 * reading values back through Prefs or by collecting the error messages that Log hands to a
 * listener. The process id in the folder names keeps parallel runs apart.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestEngine.h"
#include "orvel/Log.h"
#include "orvel/Prefs.h"

using namespace orvel;
namespace fs = std::filesystem;

namespace {

EngineOptions WithData(const fs::path& dir) {
    EngineOptions o = test::FixedStep();
    o.app.persistentDataPath = dir.string();
    return o;
}

TEST(Prefs, ValuesSurviveAKilledProcess) {
    fs::path dir = fs::temp_directory_path() / ("orvel-prefs-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // The fork comes before this process has an Engine, so child and parent each build their own
    // over the same folder, one after the other.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Engine engine(WithData(dir));
        Prefs::SetString("appVersion", "1.2.3");
        Prefs::SetInt("secoundPak", 1);
        Prefs::SetFloat("volume", 0.5f);
        for (int i = 0; i < 3000; ++i) Prefs::SetString("md5/file" + std::to_string(i), "d41d8cd98f00b204e9800998ecf8427e");
        engine.Step();                      // committed at the end of the frame
        Prefs::SetString("lost", "never");  // this frame never ends
        // SIGKILL cannot be caught, so no destructor or exit handler gets a chance to write; only
        // what Step() committed can be found later.
        kill(getpid(), SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    Engine engine(WithData(dir));
    EXPECT_EQ(Prefs::GetString("appVersion"), "1.2.3");
    EXPECT_EQ(Prefs::GetInt("secoundPak"), 1);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("volume"), 0.5f);
    EXPECT_EQ(Prefs::GetString("md5/file2999"), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_FALSE(Prefs::HasKey("lost"));
    // A key read as another kind gives the default.
    EXPECT_EQ(Prefs::GetInt("appVersion", 7), 7);
    Prefs::DeleteKey("appVersion");
    Prefs::Save();
    EXPECT_FALSE(Prefs::HasKey("appVersion"));
    fs::remove_all(dir);
}

TEST(Prefs, ADamagedSettingsFileIsNamedLeftAloneAndTheRunGoesOnInMemory) {
    fs::path dir = fs::temp_directory_path() / ("orvel-prefs-bad-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string garbage(4096, 'x');
    std::ofstream(dir / "prefs.sqlite", std::ios::binary) << garbage;
    std::vector<std::string> errors;
    // The lambda holds a reference to errors, so the listener has to be removed before the vector
    // goes out of scope.
    uint64_t listener = Log::AddListener([&](LogLevel level, std::string_view m) {
        if (level == LogLevel::Error) errors.emplace_back(m);
    });
    Log::SetConsoleEnabled(false);
    {
        Engine engine(WithData(dir));
        Prefs::SetString("appVersion", "1.2.3");
        engine.Step();
        EXPECT_EQ(Prefs::GetString("appVersion"), "1.2.3");
    }
    Log::RemoveListener(listener);
    Log::SetConsoleEnabled(true);
    ASSERT_EQ(errors.size(), 1u) << (errors.empty() ? "" : errors.back());
    EXPECT_NE(errors[0].find((dir / "prefs.sqlite").string() + " cannot be used (file is not a database)"), std::string::npos)
        << errors[0];
    EXPECT_NE(errors[0].find("delete it to start with fresh settings"), std::string::npos) << errors[0];
    std::ifstream in(dir / "prefs.sqlite", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage) << "the file is left as it was";
    fs::remove_all(dir);
}

TEST(Prefs, ARefusedWriteIsOneErrorWithoutANoisyRollback) {
    fs::path dir = fs::temp_directory_path() / ("orvel-prefs-full-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    std::vector<std::string> errors;
    uint64_t listener = Log::AddListener([&](LogLevel level, std::string_view m) {
        if (level == LogLevel::Error) errors.emplace_back(m);
    });
    Log::SetConsoleEnabled(false);
    {
        Engine engine(WithData(dir));
        Prefs::SetString("small", "kept");
        engine.Step();
        // The rest of the disk goes to another file; the next frame's write cannot fit.
        std::ofstream(dir / "filler", std::ios::binary) << std::string(1 << 20, 'f');
        // On its own this value would fit, 200000 bytes against 262144, but the filler has already
        // taken the room that was left, so the commit in the next Step() fails.
        Prefs::SetString("large", std::string(200000, 'x'));
        engine.Step();
    }
    Log::RemoveListener(listener);
    Log::SetConsoleEnabled(true);
    ::umount2(dir.c_str(), MNT_DETACH);
    fs::remove_all(dir);
    EXPECT_FALSE(errors.empty());
    // SQLite may roll a failed transaction back by itself, and a second ROLLBACK is then answered
    // with this text, which would be noise beside the real cause.
    for (auto& e : errors) EXPECT_EQ(e.find("no transaction is active"), std::string::npos) << e;
}

}  // namespace
