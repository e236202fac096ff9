// The check that hashes ahead on worker threads must end exactly as a check of one file after
// another: the same outcome per entry, the same files deleted, the same digest cache and the
// same warnings, whatever the list holds (unchanged, changed, missing and unreadable files,
// names listed twice, links inside and outside the data folder, folders).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/Prefs.h"
#include "shell/config/Util.h"
#include "shell/update/ContentCheck.h"
#include "shell/update/DataFolder.h"
#include "shell/update/HashAhead.h"
#include "UpdateTestSupport.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Listed {
    std::string name;
    std::string md5;
};

// What a check leaves behind, with the data folder's own path taken out.
struct Result {
    std::vector<std::string> names;     // the list
    std::vector<std::string> outcomes;  // per entry: "refused", "current", "fetch", "fetch (was there)"
    std::map<std::string, std::string> cache;  // name -> the digest cached for it
    std::vector<std::string> files;            // what is left in the data folder
    std::vector<std::string> warnings;
};

class ContentCheckTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (auto& m : mounts_) ::umount2(m.c_str(), MNT_DETACH);
    }

    // The fixture: every kind of entry, and enough plain files that the hashing runs ahead.
    std::vector<Listed> Build(const std::string& root) {
        std::vector<Listed> list;
        auto file = [&](const std::string& name, const std::string& bytes) { test::WriteFile(root + name, bytes); };
        auto listed = [&](const std::string& name, const std::string& bytes) { list.push_back({name, Util::md5(bytes)}); };
        const std::string outside = root + "../outside/";
        test::WriteFile(outside + "secret.bin", "secret");
        for (int i = 0; i < 700; ++i) {
            std::string name = "plain/" + std::to_string(i % 7) + "/f" + std::to_string(i);
            file(name, "bytes " + std::to_string(i));
            listed(name, i % 5 == 0 ? "other bytes" : "bytes " + std::to_string(i));
            if (i == 300) {
                file("kinds/unchanged", "u");
                listed("kinds/unchanged", "u");
                file("kinds/changed", "c");
                listed("kinds/changed", "c2");
                listed("kinds/missing", "m");
                file("kinds/cached", "k");
                Util::CheckFileMd5(root + "kinds/cached", Util::md5("k"));
                listed("kinds/cached", "k");
                file("kinds/stale", "s2");  // a cache entry for other bytes on disk: hashed again
                orvel::Prefs::SetString(root + "kinds/stale", Util::md5("s") + "|1|2");
                listed("kinds/stale", "s");
                file("kinds/old-entry", "o");  // an entry of the digest-only form: trusted, gets the stamp
                orvel::Prefs::SetString(root + "kinds/old-entry", Util::md5("o"));
                listed("kinds/old-entry", "o");
                // Listed twice: the first deletes it, the second finds it missing.
                file("kinds/twice", "t");
                listed("kinds/twice", "t2");
                listed("kinds/twice", "t");
                // A link to a file the list deletes first.
                file("kinds/target", "g");
                listed("kinds/target", "g2");
                fs::create_symlink(root + "kinds/target", root + "kinds/link");
                listed("kinds/link", "g");
                // A link to a folder, listed itself, then a file below it.
                file("kinds/real/below", "b");
                fs::create_symlink(root + "kinds/real", root + "kinds/folder-link");
                listed("kinds/folder-link", "x");
                listed("kinds/folder-link/below", "b");
                // A folder where a file is listed.
                fs::create_directories(root + "kinds/a-folder");
                listed("kinds/a-folder", "f");
                // Links that leave the data folder.
                fs::create_symlink(outside + "secret.bin", root + "kinds/out-link");
                listed("kinds/out-link", "secret");
                fs::create_symlink(outside, root + "out-folder");
                listed("out-folder/secret.bin", "secret");
                // A regular file whose every read fails (root reads a mode-000 file).
                file("kinds/unreadable", "");
                if (::mount("/proc/self/mem", (root + "kinds/unreadable").c_str(), nullptr, MS_BIND, nullptr) == 0)
                    mounts_.push_back(root + "kinds/unreadable"), mountedOnce_ = true;
                listed("kinds/unreadable", "");
            }
        }
        return list;
    }

    // Runs one check over a fresh copy of the fixture and says what it left.
    template <class Check>
    Result Run(Check&& check) {
        test::TempDir dir;
        orvel::Engine engine(test::UpdateEngine(dir));
        std::string root = dir / "data/gameshell/";
        std::vector<Listed> list = Build(root);
        Result r;
        uint64_t listener = orvel::Log::AddListener([&](orvel::LogLevel level, std::string_view m) {
            if (level != orvel::LogLevel::Warning) return;
            std::string line(m);
            for (size_t at; (at = line.find(root)) != std::string::npos;) line.replace(at, root.size(), "<data>/");
            r.warnings.push_back(line);
        });
        data_folder::Guard guard(root);
        r.outcomes = check(guard, root, list);
        for (auto& l : list) r.names.push_back(l.name);
        orvel::Log::RemoveListener(listener);
        for (auto& l : list)
            if (orvel::Prefs::HasKey(root + l.name)) r.cache[l.name] = orvel::Prefs::GetString(root + l.name).substr(0, 32);
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
            r.files.push_back(it->path().string().substr(root.size()));
        std::sort(r.files.begin(), r.files.end());
        for (auto& m : mounts_) ::umount2(m.c_str(), MNT_DETACH);
        mounts_.clear();
        return r;
    }

    static std::string Outcome(bool current, bool exists, const std::string& path) {
        if (current) return "current";
        if (!exists) return "fetch";
        std::error_code ec;
        fs::remove(path, ec);
        return "fetch (was there)";
    }

    std::vector<std::string> mounts_;
    bool mountedOnce_ = false;
};

TEST_F(ContentCheckTest, EndsAsACheckOfOneFileAfterAnother) {
    // One file after another: the folder check, then the digest check.
    Result serial = Run([](data_folder::Guard& guard, const std::string& root, const std::vector<Listed>& list) {
        std::vector<std::string> outcomes;
        for (auto& l : list) {
            std::string path = root + l.name, why;
            if (!guard.Prepare(path, &why)) {
                outcomes.push_back("refused");
                continue;
            }
            bool exists = fs::exists(path);
            outcomes.push_back(Outcome(exists && Util::CheckFileMd5(path, l.md5), exists, path));
        }
        return outcomes;
    });
    for (unsigned threads : {1u, 4u}) {
        Result ahead = Run([&](data_folder::Guard& guard, const std::string& root, const std::vector<Listed>& list) {
            std::vector<std::string> paths;
            for (auto& l : list) paths.push_back(root + l.name);
            ContentCheck check(guard, paths, threads);
            std::vector<std::string> outcomes;
            for (auto& l : list) {
                while (!check.WaitNext(Clock::now() + std::chrono::milliseconds(5))) {
                }
                ContentCheck::Outcome o = check.FinishNext(l.md5);
                outcomes.push_back(o.inside ? Outcome(o.current, o.exists, root + l.name) : "refused");
            }
            EXPECT_TRUE(check.done());
            return outcomes;
        });
        EXPECT_EQ(ahead.outcomes, serial.outcomes) << threads << " threads";
        EXPECT_EQ(ahead.cache, serial.cache) << threads << " threads";
        EXPECT_EQ(ahead.files, serial.files) << threads << " threads";
        EXPECT_EQ(ahead.warnings, serial.warnings) << threads << " threads";
    }
    // The fixture shows what it is meant to show.
    std::multimap<std::string, std::string> outcome;
    for (size_t i = 0; i < serial.names.size(); ++i) outcome.emplace(serial.names[i], serial.outcomes[i]);
    auto of = [&](const std::string& name) {
        std::string all;
        for (auto [it, end] = outcome.equal_range(name); it != end; ++it) all += (all.empty() ? "" : ", ") + it->second;
        return all;
    };
    EXPECT_EQ(of("kinds/unchanged"), "current");
    EXPECT_EQ(of("kinds/changed"), "fetch (was there)");
    EXPECT_EQ(of("kinds/missing"), "fetch");
    EXPECT_EQ(of("kinds/cached"), "current");
    EXPECT_EQ(of("kinds/stale"), "fetch (was there)");
    EXPECT_EQ(of("kinds/old-entry"), "current");
    EXPECT_EQ(of("kinds/twice"), "fetch (was there), fetch");
    EXPECT_EQ(of("kinds/link"), "fetch");  // its file was deleted just before
    EXPECT_EQ(of("kinds/folder-link"), "fetch (was there)");
    EXPECT_EQ(of("kinds/folder-link/below"), "fetch");  // below a real folder made in the link's place
    EXPECT_EQ(of("kinds/a-folder"), "fetch (was there)");
    EXPECT_EQ(of("kinds/out-link"), "refused");
    EXPECT_EQ(of("out-folder/secret.bin"), "refused");
    if (!mountedOnce_) std::printf("(no unreadable file: cannot bind-mount here)\n");
    else EXPECT_EQ(of("kinds/unreadable"), "fetch (was there)");
    EXPECT_EQ(serial.cache.at("kinds/old-entry"), Util::md5("o"));
    EXPECT_EQ(serial.cache.count("kinds/stale"), 0u);
}

TEST(HashAhead, AFileStillBeingHashedDoesNotHoldTheCheck) {
    // A pipe stands for a file that takes long to hash: nothing arrives until the test writes.
    test::TempDir dir;
    std::string pipe = dir / "slow";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    HashAhead hasher(2);
    hasher.Queue(pipe);
    EXPECT_FALSE(hasher.WaitNext(Clock::now()));
    EXPECT_FALSE(hasher.WaitNext(Clock::now() + std::chrono::milliseconds(20)));
    {
        std::FILE* writer = std::fopen(pipe.c_str(), "w");
        ASSERT_NE(writer, nullptr);
        std::fputs("abc", writer);
        std::fclose(writer);
    }
    ASSERT_TRUE(hasher.WaitNext(Clock::now() + std::chrono::seconds(30)));
    md5_cache::Hashed hashed = hasher.TakeNext();
    EXPECT_EQ(hashed.digest, Util::md5("abc"));
    EXPECT_EQ(hashed.error, "");
}

TEST(HashAhead, ResultsComeInQueueOrderAndTheWindowBoundsTheQueue) {
    test::TempDir dir;
    HashAhead hasher(4, 8);
    std::vector<std::string> expected;
    size_t taken = 0;
    for (int i = 0; i < 100; ++i) {
        std::string name = dir / ("f" + std::to_string(i));
        std::string bytes = test::RandomBytes(size_t(i) * 997, uint32_t(i));
        if (i % 10 != 3) test::WriteFile(name, bytes);
        expected.push_back(i % 10 == 3 ? "" : Util::md5(bytes));
        if (hasher.Full()) {
            EXPECT_EQ(hasher.inFlight(), 8u);
            ASSERT_TRUE(hasher.WaitNext(Clock::now() + std::chrono::seconds(30)));
            md5_cache::Hashed h = hasher.TakeNext();
            EXPECT_EQ(h.digest, expected[taken]) << taken;
            if (expected[taken].empty()) {
                EXPECT_NE(h.error.find("cannot open"), std::string::npos) << h.error;
            }
            ++taken;
        }
        hasher.Queue(name);
    }
    for (; taken < expected.size(); ++taken) {
        ASSERT_TRUE(hasher.WaitNext(Clock::now() + std::chrono::seconds(30)));
        EXPECT_EQ(hasher.TakeNext().digest, expected[taken]) << taken;
    }
    EXPECT_LE(hasher.workers(), 4u);
}

TEST(HashAhead, EndsItsWorkersWhenDestroyedMidWay) {
    // Large files queued and being hashed when the check goes away (the app quits).
    test::TempDir dir;
    std::string big = test::RandomBytes(8 << 20, 5);
    for (int i = 0; i < 8; ++i) test::WriteFile(dir / ("big" + std::to_string(i)), big);
    for (int round = 0; round < 3; ++round) {
        HashAhead hasher(4);
        for (int i = 0; i < 8; ++i) hasher.Queue(dir / ("big" + std::to_string(i)));
        hasher.WaitNext(Clock::now() + std::chrono::milliseconds(round));
        EXPECT_GE(hasher.workers(), 1u);
    }  // joins here
}

}  // namespace
