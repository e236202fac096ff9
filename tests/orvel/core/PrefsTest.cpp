#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "TestEngine.h"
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

}  // namespace
