#include "tools/gameshell/cli/OptionChecks.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>

namespace {

constexpr double kMinFrameTime = 0.001;
constexpr double kMaxFrameTime = 1.0;

}  // namespace

CLI::Validator Seconds(bool positive) {
    return CLI::Validator(
        [positive](std::string& text) {
            char* end = nullptr;
            double value = std::strtod(text.c_str(), &end);
            bool ok = !text.empty() && end && *end == '\0' && std::isfinite(value) && (positive ? value > 0 : value >= 0);
            return ok ? std::string() : "takes a number of seconds" + std::string(positive ? " above 0" : "") + ", such as 0.033 (not \"" + text + "\")";
        },
        "SEC");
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
            return std::regex_match(s, form) ? std::string() : std::string("--clock takes \"YYYY-MM-DD HH:MM:SS\"");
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
