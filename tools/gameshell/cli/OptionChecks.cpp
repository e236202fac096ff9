#include "tools/gameshell/cli/OptionChecks.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

namespace {

constexpr double kMinFrameTime = 0.001;
constexpr double kMaxFrameTime = 1.0;
constexpr double kMaxSeconds = 365.0 * 24 * 3600;  // a limit past a year is a typing error

}  // namespace

CLI::Validator Seconds(bool positive) {
    return CLI::Validator(
        [positive](std::string& text) {
            char* end = nullptr;
            double value = std::strtod(text.c_str(), &end);
            bool ok = !text.empty() && end && *end == '\0' && std::isfinite(value) && (positive ? value > 0 : value >= 0) &&
                      value <= kMaxSeconds;
            return ok ? std::string()
                      : "takes a number of seconds" + std::string(positive ? " above 0" : " from 0") +
                            " to 31536000 (a year), such as 0.033 (not \"" + text + "\")";
        },
        "SEC");
}

CLI::Validator Count(const char* what) {
    return CLI::Validator(
        [what](std::string& text) {
            bool digits = !text.empty() && text.size() <= 20;
            for (char c : text) digits = digits && std::isdigit(static_cast<unsigned char>(c));
            errno = 0;
            if (digits) std::strtoull(text.c_str(), nullptr, 10);
            return digits && errno != ERANGE ? std::string()
                                             : std::string("takes a whole number of ") + what + ", 0 or more (not \"" + text + "\")";
        },
        "N");
}

// A step far below a millisecond would make a run of seconds take billions of frames.
CLI::Validator FrameTime(bool zeroAllowed) {
    return CLI::Validator(
        [zeroAllowed](std::string& text) {
            char* end = nullptr;
            double value = std::strtod(text.c_str(), &end);
            bool number = !text.empty() && end && *end == '\0' && std::isfinite(value);
            bool ok = number && ((zeroAllowed && value == 0) || (value >= kMinFrameTime && value <= kMaxFrameTime));
            return ok ? std::string() : "takes a number of seconds from 0.001 to 1, such as 0.033 (not \"" + text + "\")";
        },
        "SEC");
}

CLI::Validator ClockText() {
    return CLI::Validator(
        [](std::string& s) {
            static const std::regex form(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
            if (!std::regex_match(s, form)) return std::string("--clock takes \"YYYY-MM-DD HH:MM:SS\"");
            int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
            std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second);
            static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
            bool date = month >= 1 && month <= 12 && day >= 1 && day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
            bool time = hour <= 23 && minute <= 59 && second <= 59;
            return date && time ? std::string()
                                : "\"" + s + "\" is no " + (date ? "time of day" : "date") + "; --clock takes \"YYYY-MM-DD HH:MM:SS\"";
        },
        "");
}

void AddDialogOption(CLI::App& command, std::string& dialog) {
    dialog = isatty(0) ? "ask" : "end";
    command
        .add_option("--dialog", dialog,
                    "How dialog windows are answered: ask (on the terminal), ok or cancel (at once), end (an error prompt "
                    "ends the run with exit status 4; other dialogs are confirmed). Default: ask on a terminal, end "
                    "otherwise; ok retries an error prompt for as long as it comes back")
        ->check(CLI::IsMember({"ok", "cancel", "ask", "end"}));
}
