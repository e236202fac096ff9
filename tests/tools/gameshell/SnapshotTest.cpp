// `--snapshot`: pictures every few seconds of app time, one at an error and one at quit, all at
// the screen's size; a folder that cannot be made is refused before anything runs.
#include <sys/mount.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "orvel/Log.h"
#include "orvel/assets/Texture2D.h"
#include "tools/gameshell/ScriptHarness.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty working folder and a quiet console, and undoes both afterwards even
// when an assertion ended the test early.
class Snapshots : public ::testing::Test {
protected:
    Snapshots() {
        orvel::Log::SetConsoleEnabled(false);
        fs::create_directories(dir);
    }
    ~Snapshots() override {
        orvel::Log::SetConsoleEnabled(true);
        fs::remove_all(dir);
    }
    // Directory iteration has no set order, so the names are sorted before tests look at the first
    // and the last. A missing "shots" folder throws here.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir / "shots")) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The process id keeps test programs running side by side apart. Tests within one process
    // share the path, which works because each one removes the folder when it ends.
    fs::path dir = fs::temp_directory_path() / ("snapshot_test_" + std::to_string(::getpid()));
};

TEST_F(Snapshots, NumberedPicturesThenOneAtAnErrorAndOneAtQuit) {
    // The error comes at 0.45 s, between the pictures due at 0.4 s and 0.8 s, so it needs a
    // picture of its own. The temporary stream closes at the end of the statement, so the script
    // is whole on disk before the harness reads it.
    std::ofstream(dir / "script.lua") << "StartCoroutine(function()\n"
                                         "  WaitForSeconds(0.45)\n"
                                         "  Util.LogError('went wrong')\n"
                                         "  WaitForSeconds(0.5)\n"
                                         "end)\n";
    HarnessOptions o;
    o.script = (dir / "script.lua").string();
    o.fixedDt = 0.1;
    o.snapshot = {(dir / "shots").string(), 0.4};
    std::string error;
    ASSERT_TRUE(SnapshotRecorder::Prepare(o.snapshot, error)) << error;
    EXPECT_EQ(RunScriptHarness(o), 0);

    std::vector<std::string> names = Files();
    // Two timed pictures, the error and the quit make four. This one is an assertion because
    // front() and back() below need a list that is not empty.
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names.front(), "snapshot-0001.png");
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](auto& n) { return n.find("-error") != std::string::npos; }), 1);
    EXPECT_NE(names.back().find("-quit.png"), std::string::npos) << names.back();
    // Every few frames, not every frame: about 1 s of app time at 0.4 s apart.
    EXPECT_LE(names.size(), 6u);
    for (const std::string& name : names) {
        std::ifstream in(dir / "shots" / name, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        // Decoding shows that the file is a complete picture, not just a name in the folder.
        auto picture = orvel::Texture2D::DecodePng(name, bytes.str(), error);
        ASSERT_TRUE(picture) << name << ": " << error;
        EXPECT_GT(picture->width(), 100) << name;
        EXPECT_GT(picture->height(), 100) << name;
    }
}

TEST_F(Snapshots, AFullDiskLeavesOnlyWholePicturesAndSaysSoOnce) {
    fs::create_directories(dir / "shots");
    // The mount point has to exist first, and mounting needs privileges, so the test is skipped
    // without them. A 96 KiB file system fills after few pictures without touching the real disk.
    if (::mount("tmpfs", (dir / "shots").c_str(), "tmpfs", 0, "size=96k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    std::ofstream(dir / "script.lua") << "StartCoroutine(function() WaitForSeconds(3) end)\n";
    std::vector<std::string> warnings;
    // The listener holds a reference to the local list, so it is removed right after the run.
    uint64_t listener = orvel::Log::AddListener([&](orvel::LogLevel level, std::string_view m) {
        if (level == orvel::LogLevel::Warning && m.find("--snapshot") != std::string_view::npos) warnings.emplace_back(m);
    });
    HarnessOptions o;
    o.script = (dir / "script.lua").string();
    o.fixedDt = 0.1;
    o.snapshot = {(dir / "shots").string(), 0.1};  // a picture a frame: the disk fills
    RunScriptHarness(o);
    orvel::Log::RemoveListener(listener);
    // The pictures live on the tmpfs, so they are listed and decoded before it is unmounted. The
    // unmount in turn has to come before the fixture removes the folder, as a mount point cannot
    // be deleted.
    std::vector<std::string> names = Files();
    for (const std::string& name : names) {
        std::ifstream in(dir / "shots" / name, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::string error;
        EXPECT_TRUE(orvel::Texture2D::DecodePng(name, bytes.str(), error)) << name << ": " << error;
    }
    ::umount2((dir / "shots").c_str(), MNT_DETACH);
    EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(Snapshots, AFolderThatCannotBeMadeIsRefused) {
    // A plain file stands where a parent folder is needed. That fails for root too, which a folder
    // without write permission would not.
    std::ofstream(dir / "file") << "x";
    std::string error;
    EXPECT_FALSE(SnapshotRecorder::Prepare({(dir / "file" / "shots").string(), 1}, error));
    EXPECT_NE(error.find("--snapshot"), std::string::npos) << error;
}

}  // namespace
