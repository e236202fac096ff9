/*
 * Feeds hand-built list texts to ParseFileList and checks both the records that come out and the
 * errors gathered on the way. The first line of a list gives three versions; each later line that
 * is not empty is a name|md5|size|priority record. A bad record adds an error and is dropped,
 * while its neighbours are still read, so a caller has to look at ok() as well as at files. The
 * name rule is also asked directly through IsSafeContentName, to show that the parser applies the
 * same one. The tests share just two constant digests.
 */
#include <gtest/gtest.h>

#include "shell/update/FileList.h"

namespace {

const std::string kMd5a = "0123456789abcdef0123456789abcdef";
const std::string kMd5b = "fedcba9876543210fedcba9876543210";

TEST(FileListFormat, ServerListSkipsEmptyLinesAndTrimsRecordsButNotTheFirstLine) {
    std::string text = "1.0.2|3|7 \n"
                       "lua/lua.orvel3d|" + kMd5a + "|1024|0 \r\n"
                       "\n"
                       "   \r\n"
                       "  2/ui/main.orvel3d|" + kMd5b + "|99|2\r\n";
    // Trimming takes the space and the carriage return off each record, so the line of blanks
    // becomes empty and is skipped without an error. The header gets no trimming, which is why
    // resVersion keeps its trailing space.
    FileList list = ParseFileList(text, FileListForm::Server);
    EXPECT_TRUE(list.ok()) << (list.errors.empty() ? "" : list.errors[0]);
    EXPECT_EQ(list.appVersion, "1.0.2");
    EXPECT_EQ(list.scriptVersion, "3");
    EXPECT_EQ(list.resVersion, "7 ");  // the first line is used as it is
    ASSERT_EQ(list.files.size(), 2u);
    EXPECT_EQ(list.files[0].name, "lua/lua.orvel3d");
    EXPECT_EQ(list.files[0].md5, kMd5a);
    EXPECT_EQ(list.files[0].size, 1024);
    EXPECT_EQ(list.files[0].priority, 0);
    EXPECT_EQ(list.files[1].name, "2/ui/main.orvel3d");
    EXPECT_EQ(list.files[1].priority, 2);
}

TEST(FileListFormat, ShippedListTakesAnyLineEnding) {
    // One text mixes CRLF, a lone CR and a lone LF, and its last record ends with the input
    // instead of a line break. Three records must still come out.
    std::string text = "1|2|3\r\na.txt|" + kMd5a + "|1|1\rb.txt|" + kMd5b + "|2|0\nc.txt|" + kMd5a + "|3|5";
    FileList list = ParseFileList(text, FileListForm::Shipped);
    ASSERT_TRUE(list.ok());
    EXPECT_EQ(list.resVersion, "3");
    ASSERT_EQ(list.files.size(), 3u);
    EXPECT_EQ(list.files[0].name, "a.txt");
    EXPECT_EQ(list.files[1].name, "b.txt");
    EXPECT_EQ(list.files[2].size, 3);
}

TEST(FileListFormat, MalformedRecordsAreRejectedWithTheirLine) {
    struct Case {
        std::string line;
        std::string error;  // a part of the error text
    };
    const Case cases[] = {
        {"a.txt|" + kMd5a + "|12", "expected \"name|md5|size|priority\""},
        {"a.txt|" + kMd5a.substr(1) + "|12|0", "not 32 lowercase"},
        {"a.txt|0123456789ABCDEF0123456789ABCDEF|12|0", "not 32 lowercase"},
        {"a.txt|" + kMd5a + "|12kb|0", "size"},
        {"a.txt|" + kMd5a + "|-5|0", "size"},
        {"a.txt|" + kMd5a + "|9007199254740993|0", "cannot be real"},  // 2^53 + 1
        {"a.txt|" + kMd5a + "|9223372036854775807|0", "cannot be real"},
        {"a.txt|" + kMd5a + "|12|high", "priority"},
    };
    for (auto& c : cases) {
        FileList list = ParseFileList("1|2|3\nok.txt|" + kMd5b + "|1|0\n" + c.line + "\n", FileListForm::Server);
        EXPECT_FALSE(list.ok()) << c.line;
        ASSERT_EQ(list.errors.size(), 1u) << c.line;
        EXPECT_NE(list.errors[0].find("line 3"), std::string::npos) << list.errors[0];
        EXPECT_NE(list.errors[0].find(c.error), std::string::npos) << list.errors[0];
        ASSERT_EQ(list.files.size(), 1u);  // the good records are still read
    }
    // Without a complete first line a list is never ok: an empty text has none, and "1|2" gives
    // two versions instead of three.
    EXPECT_FALSE(ParseFileList("", FileListForm::Server).ok());
    EXPECT_FALSE(ParseFileList("1|2\n", FileListForm::Server).ok());
    EXPECT_TRUE(ParseFileList("1|2|3\na.txt|" + kMd5a + "|9007199254740992|0\n", FileListForm::Server).ok());  // 2^53
}

TEST(FileListFormat, AListOverTheLimitIsRefusedUnread) {
    std::string text = "1|2|3\n";
    // Pads a valid header with line breaks to one byte over the limit. Empty lines are no error in
    // themselves, so the size alone can cause the refusal, and hasHeader staying false shows that
    // not even the first line was read.
    text.resize(kMaxFileListBytes + 1, '\n');
    FileList list = ParseFileList(text, FileListForm::Server);
    ASSERT_EQ(list.errors.size(), 1u);
    EXPECT_NE(list.errors[0].find("over the limit of 67108864 bytes"), std::string::npos) << list.errors[0];
    EXPECT_FALSE(list.hasHeader);
}

TEST(FileListFormat, ErrorsQuoteLittleOfTheListAndStopCounting) {
    // A megabyte-long header and name, and ten thousand broken lines: the errors (which the update
    // logs) stay a few kilobytes.
    std::string huge(1 << 20, 'v');
    // The "x" in the size field makes this line bad too. With the 10000 broken ones that is 10001
    // bad lines: 20 are reported one by one and the last error counts the other 9981.
    std::string text = huge + "\n" + std::string(1 << 20, 'n') + "|" + kMd5a + "|x|0\n";
    for (int i = 0; i < 10000; ++i) text += "broken\n";
    FileList list = ParseFileList(text, FileListForm::Server);
    EXPECT_FALSE(list.ok());
    ASSERT_EQ(list.errors.size(), 22u);  // the header, twenty lines, the count of the rest
    size_t total = 0;
    for (auto& e : list.errors) total += e.size();
    EXPECT_LT(total, 8000u);
    EXPECT_NE(list.errors[0].find("(1048576 bytes)"), std::string::npos) << list.errors[0].substr(0, 300);
    EXPECT_NE(list.errors.back().find("9981 more bad lines"), std::string::npos) << list.errors.back();
}

TEST(FileListFormat, HostileNamesNeverBecomeEntries) {
    const char* hostile[] = {
        "/etc/passwd", "\\windows\\system.ini", "C:/x.txt", "../x.txt", "lua/../../x.txt", "lua/..", "..",
        "a\\..\\..\\x", "lua/", "", ".", "a/.", "lua\\.",
    };
    const std::string longName(1025, 'a');
    // The longest accepted name is 1024 bytes: 1025 is refused, and the same name one byte shorter
    // passes.
    EXPECT_FALSE(IsSafeContentName(longName));
    EXPECT_TRUE(IsSafeContentName(longName.substr(1)));
    for (const char* name : hostile) {
        EXPECT_FALSE(IsSafeContentName(name)) << name;
        // Digest, size and priority are all valid here, so the name is the one possible reason for
        // refusal. An empty name still leaves four fields.
        FileList list = ParseFileList(std::string("1|2|3\n") + name + "|" + kMd5a + "|1|0\n", FileListForm::Server);
        EXPECT_TRUE(list.files.empty()) << name;
        EXPECT_FALSE(list.ok()) << name;
    }
    // Dots are refused just where they form a whole ".." part or a final "." part. Inside a longer
    // part, as in "x..y", in a leading "./" or as "..." they are ordinary characters.
    const char* fine[] = {"a.txt", "lua/lua.orvel3d", "2/ui/x..y.orvel3d", "./a.txt", "...", "a..b/c"};
    for (const char* name : fine) EXPECT_TRUE(IsSafeContentName(name)) << name;
}

}  // namespace
