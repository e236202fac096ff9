#include <gtest/gtest.h>

#include <filesystem>

#include "orvel/Application.h"
#include "orvel/Log.h"
#include "orvel/Prefs.h"
#include "shell/config/Util.h"
#include "UpdateTestSupport.h"

namespace {

TEST(Md5, KnownVectorsOfTextsAndFiles) {
    // RFC 1321, appendix A.5.
    const std::pair<const char*, const char*> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    test::TempDir dir;
    for (auto& [text, digest] : vectors) {
        EXPECT_EQ(Util::md5(text), digest) << text;
        test::WriteFile(dir / "f", text);
        EXPECT_EQ(Util::md5file(dir / "f"), digest) << text;
    }
    // A file larger than one read, against the digest of the same bytes in memory.
    std::string big = test::RandomBytes((3u << 20) + 17, 9);
    test::WriteFile(dir / "big", big);
    EXPECT_EQ(Util::md5file(dir / "big"), Util::md5(big));
    EXPECT_THROW(Util::md5file(dir / "missing"), std::runtime_error);
}

class Md5Cache : public ::testing::Test {
protected:
    // The digest part of the file's cache entry.
    std::string Cached() const { return orvel::Prefs::GetString(file_).substr(0, 32); }

    test::TempDir dir_;
    orvel::Engine engine_{test::UpdateEngine(dir_)};
    std::string file_ = dir_ / "data/gameshell/lua/a.bundle";
    std::string good_ = Util::md5("bundle bytes");
};

TEST_F(Md5Cache, CacheFileMd5TrustsTheGivenDigestWithoutReadingTheFile) {
    test::WriteFile(file_, "other bytes");  // a digest that would not match if it were hashed
    EXPECT_TRUE(Util::CacheFileMd5(file_, good_));
    EXPECT_EQ(Cached(), good_);
    EXPECT_TRUE(Util::CheckFileMd5(file_, good_));  // from the cache, not the bytes
}

TEST_F(Md5Cache, CheckFileMd5HashesOnceAndAgainWhenTheFileChangedBehindIt) {
    namespace fs = std::filesystem;
    test::WriteFile(file_, "bundle bytes");
    EXPECT_TRUE(Util::CheckFileMd5(file_, good_));
    EXPECT_EQ(Cached(), good_);
    // Same size and time: the cache is trusted, the bytes are not read.
    auto time = fs::last_write_time(file_);
    test::WriteFile(file_, "bundle BYTES");
    fs::last_write_time(file_, time);
    EXPECT_TRUE(Util::CheckFileMd5(file_, good_));

    // Damaged behind the shell's back: a new size, or only a new time, means hashing again.
    struct Change {
        const char* bytes;
        bool keepSize;
    };
    for (Change c : {Change{"bundle", false}, Change{"bundle bytez", true}}) {
        test::WriteFile(file_, "bundle bytes");
        Util::RecordFileMd5(file_, good_);
        test::WriteFile(file_, c.bytes);
        fs::last_write_time(file_, time + std::chrono::seconds(c.keepSize ? 5 : 0));
        EXPECT_FALSE(Util::CheckFileMd5(file_, good_)) << c.bytes;
        EXPECT_FALSE(orvel::Prefs::HasKey(file_)) << c.bytes;
        EXPECT_TRUE(Util::CheckFileMd5(file_, Util::md5(c.bytes))) << c.bytes;
    }
}

TEST_F(Md5Cache, DigestOnlyEntriesOfEarlierVersionsStayTrusted) {
    test::WriteFile(file_, "other bytes");
    orvel::Prefs::SetString(file_, good_);  // the form without size and time
    EXPECT_TRUE(Util::CheckFileMd5(file_, good_));
    EXPECT_EQ(Cached(), good_);
    test::WriteFile(file_, "other bytes, longer");  // from now on a change is noticed
    EXPECT_FALSE(Util::CheckFileMd5(file_, good_));
}

TEST_F(Md5Cache, MissingFileFailsBothChecksAndDropsItsEntry) {
    orvel::Prefs::SetString(file_, good_);
    EXPECT_FALSE(Util::CheckFileMd5(file_, good_));
    EXPECT_FALSE(orvel::Prefs::HasKey(file_));
    orvel::Prefs::SetString(file_, good_);
    EXPECT_FALSE(Util::CacheFileMd5(file_, good_));
    EXPECT_FALSE(orvel::Prefs::HasKey(file_));
}

// Unreadable content must fail the check (and so be fetched again), never throw out of the
// update sequence. Root opens a mode-000 file, so the bytes come from a link to a regular
// file whose read fails for everyone.
TEST_F(Md5Cache, UnreadableFileFailsTheCheckWithAWarning) {
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(file_).parent_path());
    fs::create_symlink("/proc/self/mem", file_);
    ASSERT_THROW(Util::md5file(file_), std::runtime_error);
    orvel::Prefs::SetString(file_, good_ + "|1|2");  // an entry for other bytes: hashed again
    std::vector<std::string> warnings;
    uint64_t listener = orvel::Log::AddListener([&](orvel::LogLevel level, std::string_view message) {
        if (level == orvel::LogLevel::Warning) warnings.emplace_back(message);
    });
    bool matched = true;
    EXPECT_NO_THROW(matched = Util::CheckFileMd5(file_, good_));
    orvel::Log::RemoveListener(listener);
    EXPECT_FALSE(matched);
    EXPECT_FALSE(orvel::Prefs::HasKey(file_));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(file_), std::string::npos) << warnings[0];
}

TEST(ContentPaths, PerPlatform) {
    test::TempDir dir;
    {
        orvel::Engine engine(test::UpdateEngine(dir, orvel::RuntimePlatform::Android));
        EXPECT_EQ(Util::DataPath(), (dir / "data") + "/gameshell/");
        EXPECT_EQ(Util::AppContentPath(), "jar:file://" + (dir / "app") + "!/assets/");
    }
    {
        orvel::Engine engine(test::UpdateEngine(dir, orvel::RuntimePlatform::IPhonePlayer));
        EXPECT_EQ(Util::DataPath(), (dir / "data") + "/gameshell/");
        EXPECT_EQ(Util::AppContentPath(), (dir / "app/content") + "/");
    }
    {
        orvel::Engine engine(test::UpdateEngine(dir, orvel::RuntimePlatform::LinuxPlayer));
        EXPECT_EQ(Util::DataPath(), (dir / "data") + "/gameshell/");
        EXPECT_EQ(Util::AppContentPath(), (dir / "app/content") + "/");
        EXPECT_FALSE(std::filesystem::exists(Util::DataPath()));  // named before it exists
    }
}

TEST(NetworkState, FollowsTheDeviceReachability) {
    test::TempDir dir;
    orvel::Engine engine(test::UpdateEngine(dir));
    using R = orvel::NetworkReachability;
    const std::tuple<R, bool, bool> cases[] = {
        {R::NotReachable, false, false},
        {R::ReachableViaCarrierDataNetwork, true, false},
        {R::ReachableViaLocalAreaNetwork, true, true},
    };
    for (auto& [reach, available, wifi] : cases) {
        orvel::Application::SetInternetReachability(reach);
        EXPECT_EQ(Util::NetAvailable(), available);
        EXPECT_EQ(Util::IsWifi(), wifi);
    }
}

TEST(FileText, WholeFileOrEmpty) {
    test::TempDir dir;
    test::WriteFile(dir / "t.txt", "a\r\nb\n");
    EXPECT_EQ(Util::GetFileText(dir / "t.txt"), "a\r\nb\n");
    EXPECT_EQ(Util::GetFileText(dir / "none.txt"), "");
}

}  // namespace
