// The log's two line formats, and why the engine quit: what the runner's exit status and a log
// collector read.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "orvel/Engine.h"
#include "orvel/Log.h"

namespace {

using orvel::Log;
using orvel::LogFormat;
using orvel::LogLevel;

TEST(LogLines, JsonLinesAreOneObjectEachWithTheMessageAsItWas) {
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
    EXPECT_EQ(Log::FormatLine(LogFormat::Text, LogLevel::Warning, "a\nb"), "[warning] a\\nb\n");
}

TEST(LogLines, TheFrameIsTheLoggingThreadsEngines) {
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
    limited.Run(2);
    EXPECT_EQ(limited.quitCause(), QuitCause::Limit);
}

}  // namespace
