#pragma once
// Questions answered on a terminal while the frame loop runs on: the question and its numbered
// choices go to the output, a helper thread reads answer lines from the input, and the main
// thread picks the answer up when it next looks. End of input answers the last choice.
//
//   auto question = TerminalPrompt::Current().Ask("Prompt\n  Download 12 MB?", {"OK", "Cancel"});
//   ... every frame: if (auto choice = question->Answer()) Press(*choice);
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "orvel/OutsideWork.h"

class TerminalPrompt {
public:
    class Question {
    public:
        // The chosen index, once answered (taken by the main thread).
        std::optional<int> Answer() const;
        // The asker no longer waits (its window went away): the reader skips it.
        void Withdraw();

    private:
        friend class TerminalPrompt;
        std::string text_;
        std::vector<std::string> choices_;
        mutable std::mutex mutex_;
        std::optional<int> answer_;
        bool withdrawn_ = false;
        orvel::OutsideWork work_;  // until answered or withdrawn: the frame loop keeps to the real clock
    };
    using QuestionPtr = std::shared_ptr<Question>;

    // Reads answers from `inputFd` and writes questions to `output`.
    explicit TerminalPrompt(int inputFd = 0, std::FILE* output = stdout);
    ~TerminalPrompt();
    TerminalPrompt(const TerminalPrompt&) = delete;
    TerminalPrompt& operator=(const TerminalPrompt&) = delete;

    // The app's prompt on the process's standard input and output (per app).
    static TerminalPrompt& Current();

    // Queues a question (at least one choice); questions are asked one at a time, in order.
    QuestionPtr Ask(std::string text, std::vector<std::string> choices);

    // The choice a line names: its number (1-based) or its label, ignoring case and spaces
    // around it; none for anything else.
    static std::optional<int> ParseChoice(const std::string& line, const std::vector<std::string>& choices);

private:
    void Run();
    void PrintQuestion(const Question& question);
    enum class Read { Line, End, Withdrawn, Stopped };
    // The next line of input for `question`.
    Read ReadLine(const Question& question, std::string& line);
    QuestionPtr Front();

    int inputFd_;
    std::FILE* output_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<QuestionPtr> pending_;
    std::atomic<bool> stop_{false};
    bool inputEnded_ = false;  // reader thread only
    std::string buffer_;       // reader thread only
    std::thread reader_;
};
