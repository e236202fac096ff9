/*
 * Ask queues a question and starts the reader thread on first use. Run takes questions from the
 * front, prints each one and reads lines until one names a choice, the input ends, the asker
 * withdraws or the prompt stops. The prompt's mutex guards the queue and the question's own mutex
 * guards its answer and withdrawal; where both are held, the prompt's is taken first. Bytes read
 * past a line break stay in the buffer, so typed-ahead lines can answer a later question.
 */
#include "shell/widgets/TerminalPrompt.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <utility>

#include "orvel/Engine.h"
#include "orvel/Text.h"

namespace {

// How often the reader looks at its stop flag while no input comes.
constexpr int kPollMs = 100;

}  // namespace

std::optional<int> TerminalPrompt::Question::Answer() const {
    std::lock_guard lock(mutex_);
    return answer_;
}

void TerminalPrompt::Question::Withdraw() {
    std::lock_guard lock(mutex_);
    withdrawn_ = true;
    work_.End();
}

TerminalPrompt::TerminalPrompt(int inputFd, std::FILE* output) : inputFd_(inputFd), output_(output) {}

TerminalPrompt::~TerminalPrompt() {
    stop_ = true;
    wake_.notify_all();
    if (reader_.joinable()) reader_.join();
}

TerminalPrompt& TerminalPrompt::Current() { return orvel::Engine::Current().Statics<TerminalPrompt>(); }

TerminalPrompt::QuestionPtr TerminalPrompt::Ask(std::string text, std::vector<std::string> choices) {
    // With at least one choice, the end-of-input answer, size - 1, is a valid index.
    if (choices.empty()) choices.push_back("OK");
    auto question = std::make_shared<Question>();
    question->text_ = std::move(text);
    question->choices_ = std::move(choices);
    // Begun before the question is queued, because the reader may finish with it as soon as it is
    // in the queue.
    question->work_ = orvel::OutsideWork::Begin();
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(question);
        if (!reader_.joinable()) reader_ = std::thread([this] { Run(); });
    }
    wake_.notify_all();
    return question;
}

std::optional<int> TerminalPrompt::ParseChoice(const std::string& line, const std::vector<std::string>& choices) {
    std::string answer = orvel::text::Lower(orvel::text::Trim(line));
    if (answer.empty()) return std::nullopt;
    bool number = std::all_of(answer.begin(), answer.end(), [](unsigned char c) { return std::isdigit(c); });
    // Fewer than four digits cannot overflow stoi. Such a number is only ever a position: with two
    // choices "2" gives index 1, while "0" and "3" give none. Longer digit strings are compared
    // with the labels.
    if (number && answer.size() < 4) {
        int n = std::stoi(answer);
        if (n >= 1 && n <= int(choices.size())) return n - 1;
        return std::nullopt;
    }
    for (size_t i = 0; i < choices.size(); ++i)
        if (answer == orvel::text::Lower(orvel::text::Trim(choices[i]))) return int(i);
    return std::nullopt;
}

TerminalPrompt::QuestionPtr TerminalPrompt::Front() {
    std::unique_lock lock(mutex_);
    for (;;) {
        while (!pending_.empty()) {
            QuestionPtr q = pending_.front();
            std::lock_guard qlock(q->mutex_);
            // The question stays at the front while it is being asked; a later call drops it once
            // it is answered or withdrawn.
            if (!q->withdrawn_ && !q->answer_) return q;
            pending_.pop_front();
        }
        if (stop_) return nullptr;
        wake_.wait(lock, [this] { return stop_ || !pending_.empty(); });
    }
}

void TerminalPrompt::PrintQuestion(const Question& question) {
    std::string text = "\n" + question.text_ + "\n ";
    for (size_t i = 0; i < question.choices_.size(); ++i)
        text += "  " + std::to_string(i + 1) + ") " + question.choices_[i];
    text += "\n> ";
    std::fputs(text.c_str(), output_);
    std::fflush(output_);
}

TerminalPrompt::Read TerminalPrompt::ReadLine(const Question& question, std::string& line) {
    for (;;) {
        if (size_t nl = buffer_.find('\n'); nl != std::string::npos) {
            line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return Read::Line;
        }
        if (inputEnded_) {
            if (buffer_.empty()) return Read::End;
            line = std::exchange(buffer_, {});  // a last line without its line break
            return Read::Line;
        }
        if (stop_) return Read::Stopped;
        {
            std::lock_guard lock(question.mutex_);
            if (question.withdrawn_) return Read::Withdrawn;
        }
        pollfd fd{inputFd_, POLLIN, 0};
        // The timeout brings the loop back to the stop and withdrawal checks about every 100 ms
        // while the input is silent.
        int ready = ::poll(&fd, 1, kPollMs);
        if (ready < 0 && errno != EINTR) {
            inputEnded_ = true;
            continue;
        }
        if (ready <= 0) continue;
        char chunk[256];
        // May return part of a line or several lines. Zero bytes, or an error other than EINTR and
        // EAGAIN, ends the input for good.
        ssize_t n = ::read(inputFd_, chunk, sizeof chunk);
        if (n > 0)
            buffer_.append(chunk, size_t(n));
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            inputEnded_ = true;
    }
}

void TerminalPrompt::Run() {
    while (QuestionPtr question = Front()) {
        PrintQuestion(*question);
        std::optional<int> choice;
        while (!choice) {
            std::string line;
            Read read = ReadLine(*question, line);
            if (read == Read::Stopped) return;
            if (read == Read::Withdrawn) break;
            // The ended state lasts, so once the buffer is empty later questions get their last
            // choice without waiting.
            if (read == Read::End) {
                choice = int(question->choices_.size()) - 1;  // end of input: the last choice
                break;
            }
            choice = ParseChoice(line, question->choices_);
            if (!choice) {
                std::string again = "Answer 1 to " + std::to_string(question->choices_.size()) + "\n> ";
                std::fputs(again.c_str(), output_);
                std::fflush(output_);
            }
        }
        // The asker may have withdrawn since ReadLine last looked, so the flag is tested again
        // under the lock before the answer is stored.
        std::lock_guard lock(question->mutex_);
        if (!question->withdrawn_ && choice) question->answer_ = choice;
        question->work_.End();
    }
}
