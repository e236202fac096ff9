#pragma once
// The checks that more than one sub-command puts on its options.
#include <CLI/CLI.hpp>

// A number of seconds: finite and not negative (positive when `positive`), at most a year.
CLI::Validator Seconds(bool positive);
// A whole number, 0 or more, that fits 64 bits ("-1" is none): a count of `what` ("frames").
CLI::Validator Count(const char* what);
// A fixed frame time: 1 ms to 1 s, or 0 where the command takes 0 as "follow the real clock".
CLI::Validator FrameTime(bool zeroAllowed);
// A device clock "YYYY-MM-DD HH:MM:SS" that names a real date and time of day.
CLI::Validator ClockText();

// --dialog ask|ok|cancel|end, the same on run and exec; its default: ask on a terminal, end otherwise.
void AddDialogOption(CLI::App& command, std::string& dialog);
