/*
 * Pins the exact texts that GameManager builds: the version address, the time stamp, the update
 * question and the download progress. They are static functions of their arguments, apart from the
 * address, which also reads the current AppConst.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "orvel/Engine.h"
#include "shell/config/AppConst.h"
#include "shell/update/GameManager.h"

namespace {

TEST(GameManagerTexts, VersionAddressCarriesTwoQuestionMarksInOrder) {
    orvel::Engine engine;
    auto& c = AppConst::Current();
    c.versionUrl = "http://v.example/version";
    c.pkgId = "1";
    c.plantform = "p";
    c.channel = "c";
    EXPECT_EQ(GameManager::VersionQueryUrl("S"), "http://v.example/version?pkgId=1&pf=p&channel=c?v=S");
}

// The second group is the minute, not the month: 2026, 07, 03, 03, 07, 09. The month, here
// December, does not appear, and 15 o'clock becomes 03.
TEST(GameManagerTexts, StampIsYearMinuteDayTwelveHourMinuteSecond) {
    std::tm t{};
    t.tm_year = 2026 - 1900, t.tm_mon = 11, t.tm_mday = 3, t.tm_hour = 15, t.tm_min = 7, t.tm_sec = 9;
    EXPECT_EQ(GameManager::Stamp(t), "20260703030709");
    t.tm_hour = 0;  // midnight is 12 on the 12-hour clock
    EXPECT_EQ(GameManager::Stamp(t), "20260703120709");
}

// A unit changes only above its limit: 1024 bytes are still shown in B and 1048576 still as
// 1024.00K, while 1536 / 1024 gives 1.50K.
TEST(GameManagerTexts, UpdateQuestionPicksItsUnit) {
    struct Case {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {512, "The game has new content(512B), update now?"},
        {1024, "The game has new content(1024B), update now?"},
        {1536, "The game has new content(1.50K), update now?"},
        {1048576, "The game has new content(1024.00K), update now?"},
        {12582912, "The game has new content(12.00M), update now?"},
    };
    for (auto& c : cases) EXPECT_EQ(GameManager::UpdateQuestion(c.bytes), c.text) << c.bytes;
    // Exactly 12 MiB is asked, one byte less is not.
    EXPECT_TRUE(12582912 >= GameManager::kAskThreshold);
    EXPECT_FALSE(12582911 >= GameManager::kAskThreshold);
}

TEST(GameManagerTexts, DownloadProgressRoundsHalvesToEven) {
    struct Case {
        int64_t loaded, total;
        const char* text;
    } cases[] = {
        {500, 1000, "Downloading resource files 500/1000Byte"},
        {1024 * 5, 1024 * 10, "Downloading resource files 5K/10K"},
        {1024 * 5 + 51, 1024 * 10, "Downloading resource files 5K/10K"},    // 5.0498 -> 5
        {1024 * 5 + 256, 1024 * 10, "Downloading resource files 5.2K/10K"},  // 5.25 -> 5.2
        {1024 * 5 + 358, 1024 * 10, "Downloading resource files 5.3K/10K"},  // 5.3496 -> 5.3
        {3 * 1048576 / 2, 2 * 1048576 + 1, "Downloading resource files 1.5M/2M"},
    };
    for (auto& c : cases) EXPECT_EQ(GameManager::DownloadProgressText(c.loaded, c.total), c.text) << c.loaded;
}

}  // namespace
