/*
 * Checks how typed lines become choices, then runs a prompt that reads from a pipe and prints to a
 * temporary file. Lines are read apart from the test's own flow, so tests wait for an answer by
 * polling the question. Questions are answered in the order asked, and one that is withdrawn gives
 * up its turn. Choices are typed from 1 but returned from 0.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "orvel/Engine.h"
#include "shell/widgets/TerminalPrompt.h"

namespace {

TEST(TerminalPromptChoice, NumbersAndLabels) {
    const std::vector<std::string> choices = {"Try again", "Quit"};
    struct Case {
        const char* line;
        std::optional<int> choice;
    };
    // Surrounding blanks, a trailing carriage return and letter case do not matter. A number out
    // of range, one too large for an int, or extra characters after a match give no choice.
    const Case cases[] = {{"1", 0},    {" 2 ", 1},          {"try again", 0}, {"QUIT\r", 1},
                          {"3", {}},   {"0", {}},           {"", {}},         {"quit now", {}},
                          {"-1", {}},  {"99999999999", {}}, {"1x", {}}};
    for (const Case& c : cases) EXPECT_EQ(TerminalPrompt::ParseChoice(c.line, choices), c.choice) << c.line;
}

class Prompt : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::pipe(fds_), 0);
        out_ = std::tmpfile();
        ASSERT_NE(out_, nullptr);
        prompt_ = std::make_unique<TerminalPrompt>(fds_[0], out_);
    }
    void TearDown() override {
        // The prompt goes first because it still uses the descriptor and the file that are closed
        // after it.
        prompt_.reset();
        if (fds_[1] >= 0) ::close(fds_[1]);
        ::close(fds_[0]);
        std::fclose(out_);
    }
    void Type(const std::string& text) { ASSERT_EQ(::write(fds_[1], text.data(), text.size()), ssize_t(text.size())); }
    static std::optional<int> Await(const TerminalPrompt::Question& q) {
        // Waits at least 2 s in steps of 1 ms; running out of time gives no value, which then
        // fails the caller's comparison.
        for (int i = 0; i < 2000; ++i) {
            if (auto a = q.Answer()) return a;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    }
    std::string Printed() {
        // A stream must be flushed or repositioned when changing from writing to reading, and the
        // rewind makes the text start at its beginning.
        std::fflush(out_);
        std::rewind(out_);
        std::string text;
        for (int c; (c = std::fgetc(out_)) != EOF;) text += char(c);
        return text;
    }

    int fds_[2] = {-1, -1};
    std::FILE* out_ = nullptr;
    std::unique_ptr<TerminalPrompt> prompt_;
};

TEST_F(Prompt, AsksInOrderAndRepeatsOnNonsense) {
    auto first = prompt_->Ask("[dialog] Prompt\n  Download?", {"OK", "Cancel"});
    auto second = prompt_->Ask("[dialog] Second", {"Yes", "No"});
    // "what" fits no choice, so the hint is printed and the first question stays open; "cancel"
    // then gives 1. The unfinished "1" must not reach the second question until its line break
    // arrives.
    Type("what\ncancel\n1");  // the last line has no line break yet
    EXPECT_EQ(Await(*first), 1);
    EXPECT_FALSE(second->Answer());
    Type("\n");
    EXPECT_EQ(Await(*second), 0);
    std::string printed = Printed();
    EXPECT_NE(printed.find("[dialog] Prompt\n  Download?\n   1) OK  2) Cancel\n> "), std::string::npos) << printed;
    EXPECT_NE(printed.find("Answer 1 to 2"), std::string::npos);
    EXPECT_LT(printed.find("Prompt"), printed.find("Second"));
}

TEST_F(Prompt, WithdrawnQuestionIsSkipped) {
    auto gone = prompt_->Ask("[dialog] Gone", {"OK", "Cancel"});
    gone->Withdraw();
    auto next = prompt_->Ask("[dialog] Next", {"OK", "Cancel"});
    // One line is enough: the withdrawn question must not use it up.
    Type("1\n");
    EXPECT_EQ(Await(*next), 0);
    EXPECT_FALSE(gone->Answer());
}

TEST_F(Prompt, AQuestionCountsAsOutsideWorkUntilAnsweredOrWithdrawn) {
    orvel::EngineOptions o;
    o.fixedDelta = 1.0 / 30;
    orvel::Engine engine(o);
    // The questions are never handed this engine, yet they count towards its outside work, so it
    // has to exist before they are asked.
    auto& work = *engine.outsideWork();
    auto asked = prompt_->Ask("[dialog] Asked", {"OK", "Cancel"});
    auto gone = prompt_->Ask("[dialog] Gone", {"OK", "Cancel"});
    EXPECT_EQ(work.inFlight(), 2);
    gone->Withdraw();
    EXPECT_EQ(work.inFlight(), 1);
    Type("1\n");
    EXPECT_EQ(Await(*asked), 0);
    EXPECT_EQ(work.inFlight(), 0);
}

TEST_F(Prompt, EndOfInputAnswersTheLastChoice) {
    auto q = prompt_->Ask("[dialog] Prompt", {"OK", "close"});
    ::close(fds_[1]);
    // Keeps TearDown from closing the number again, which by then could belong to another file.
    fds_[1] = -1;
    EXPECT_EQ(Await(*q), 1);
    // Later questions are answered the same way at once.
    auto later = prompt_->Ask("[dialog] Later", {"Try again", "Quit"});
    EXPECT_EQ(Await(*later), 1);
}

}  // namespace
