// The log's two line formats, and why the engine quit: what the runner's exit status and a log
// collector read.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "orvel/Engine.h"
#include "orvel/Log.h"

namespace {

using orvel::Log;
using orvel::LogFormat;
using orvel::LogLevel;

TEST(LogLines, JsonLinesAreOneObjectEachWithTheMessageAsItWas) {
    // Line breaks, a tab and quotes: characters that would split or break a JSON line if they were
    // not escaped.
    std::string traceback = "script error: boom\nstack traceback:\n\t[string \"Game\"]:3: in function 'OnInitOK'";
    std::string line = Log::FormatLine(LogFormat::Json, LogLevel::Error, traceback);
    ASSERT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line: " << line;
    auto object = nlohmann::json::parse(line);
    EXPECT_EQ(object["level"], "error");
    EXPECT_EQ(object["message"], traceback);
    EXPECT_TRUE(object["time"].get<std::string>().ends_with("Z")) << object["time"];

    // Bytes that are not UTF-8 still give a line that parses.
    EXPECT_NO_THROW({
        auto parsed = nlohmann::json::parse(Log::FormatLine(LogFormat::Json, LogLevel::Info, "file \xff\xfe.txt"));
        (void)parsed;
    });
    // The text format keeps to one line as well: the break in the message is written as a
    // backslash and an n.
    EXPECT_EQ(Log::FormatLine(LogFormat::Text, LogLevel::Warning, "a\nb"), "[warning] a\\nb\n");
}

TEST(LogLines, TheFrameIsTheLoggingThreadsEngines) {
    // Without an engine on this thread the frame is null; inside the block it follows that
    // engine's count, 3 after three frames, and it must go back to null once the engine is
    // destroyed.
    EXPECT_TRUE(nlohmann::json::parse(Log::FormatLine(LogFormat::Json, LogLevel::Info, "x"))["frame"].is_null());
    {
        orvel::Engine engine;
        engine.RunFrames(3);
        EXPECT_EQ(nlohmann::json::parse(Log::FormatLine(LogFormat::Json, LogLevel::Info, "x"))["frame"], 3);
    }
    EXPECT_TRUE(nlohmann::json::parse(Log::FormatLine(LogFormat::Json, LogLevel::Info, "x"))["frame"].is_null());
}

TEST(QuitCauses, AFailureInTheSameFrameIsNotHiddenByAPlainQuit) {
    using orvel::QuitCause;
    struct Request {
        int code;
        QuitCause cause;
    };
    // Requests are made in order on one engine, and the table fixes which one wins. A plain quit
    // with code 0 gives way to a later failure (0 then 7 ends as 7), while the first failure
    // stands: 5 then a Fatal 1 ends as 5. An error dialog counts as a failure even with code 0.
    struct Case {
        std::vector<Request> requests;
        int code;
        QuitCause cause;
    } cases[] = {
        {{{0, QuitCause::App}}, 0, QuitCause::App},
        {{{0, QuitCause::App}, {0, QuitCause::ErrorDialog}}, 0, QuitCause::ErrorDialog},
        {{{0, QuitCause::App}, {7, QuitCause::App}}, 7, QuitCause::App},
        {{{0, QuitCause::ErrorDialog}, {1, QuitCause::Fatal}}, 0, QuitCause::ErrorDialog},
        {{{5, QuitCause::App}, {1, QuitCause::Fatal}}, 5, QuitCause::App},
    };
    for (auto& c : cases) {
        orvel::Engine engine;
        for (auto& r : c.requests) engine.RequestQuit(r.code, r.cause);
        EXPECT_EQ(engine.exitCode(), c.code);
        EXPECT_EQ(engine.quitCause(), c.cause);
    }
    orvel::Engine limited;
    // No quit is requested, so reaching the limit of 2 is what ends the run.
    limited.Run(2);
    EXPECT_EQ(limited.quitCause(), QuitCause::Limit);
}

}  // namespace

namespace {

// A log file on a disk that fills up: whole lines up to the last that fitted, said once on stderr.
TEST(LogFile, AFullDiskEndsTheFileAfterItsLastWholeLineAndSaysSoOnce) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("log_full_" + std::to_string(::getpid()));
    fs::create_directories(dir / "disk");
    // Mounting needs privileges; without them the test is skipped, and the folder is removed first
    // because GTEST_SKIP returns.
    if (::mount("tmpfs", (dir / "disk").c_str(), "tmpfs", 0, "size=64k") != 0) {
        fs::remove_all(dir);
        GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    }
    for (LogFormat format : {LogFormat::Text, LogFormat::Json}) {
        fs::remove(dir / "disk/run.log");
        int saved = ::dup(STDERR_FILENO);
        // Stderr goes to a file beside the small disk, not on it, so the complaint still has room
        // when that disk is full.
        int err = ::open((dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(err, STDERR_FILENO);
        Log::SetConsoleEnabled(false);
        Log::SetFormat(format);
        ASSERT_TRUE(Log::SetFile((dir / "disk/run.log").string()));
        // Each line is over 90 bytes, so 2000 of them need more than 180,000 bytes on a disk of 64
        // KiB.
        for (int i = 0; i < 2000; ++i) Log::Info("line " + std::to_string(i) + " " + std::string(90, 'x'));
        Log::SetFile("");
        Log::SetFormat(LogFormat::Text);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        ::close(err);
        std::ifstream in(dir / "disk/run.log");
        std::stringstream text;
        text << in.rdbuf();
        std::string log = text.str();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), '\n');
        std::istringstream lines(log);
        int count = 0;
        for (std::string line; std::getline(lines, line); ++count) {
            // With exceptions turned off, parse returns a discarded value for a line cut short,
            // which is no object and fails the check.
            if (format == LogFormat::Json) EXPECT_TRUE(nlohmann::json::parse(line, nullptr, false).is_object()) << line;
            else EXPECT_EQ(line.rfind("[info] line ", 0), 0u) << line;
        }
        EXPECT_LT(count, 2000);
        std::ifstream e(dir / "stderr.txt");
        std::stringstream said;
        said << e.rdbuf();
        std::string s = said.str();
        size_t first = s.find("takes no more lines");
        EXPECT_NE(first, std::string::npos) << s;
        // If the message was not found at all, first + 1 wraps to 0 and this search merely starts
        // from the beginning.
        EXPECT_EQ(s.find("takes no more lines", first + 1), std::string::npos) << s;
    }
    Log::SetConsoleEnabled(true);
    ::umount2((dir / "disk").c_str(), MNT_DETACH);
    fs::remove_all(dir);
}

}  // namespace
