#pragma once
// `--junit FILE`: a JUnit XML report of a run, the form CI systems read. `run` and `exec` write one
// test case (the run: its outcome, its first error and the picture taken at it); `swarm` one per
// client, a failed one with its reason.
#include <optional>
#include <string>
#include <vector>

struct JUnitCase {
    std::string name;
    std::string classname;
    double seconds = 0;
    std::optional<std::string> failure;  // the failure's one-line message; none: passed
    std::string details;                 // the failure's text (first error, picture, log)
    std::string output;                  // <system-out>: what else a reader wants to know
};

// The XML of one suite of cases.
std::string JUnitXml(const std::string& suite, const std::vector<JUnitCase>& cases);
// Writes it to `file` (to a temporary name first, so a reader never sees half of it); false with
// `error` when it cannot.
bool WriteJUnit(const std::string& file, const std::string& suite, const std::vector<JUnitCase>& cases, std::string& error);

// What `run` and `exec` know at their end.
struct RunOutcome {
    int status = 0;
    std::string statusText;   // why it ended ("the app quit by itself", "--seconds 20 reached after 607 frames")
    std::optional<std::string> firstError;
    std::string errorPicture; // the picture --snapshot took at the first error, if any
    std::string log;          // the --log file, if any
    double seconds = 0;       // app time
};

// The one case of a run: passed when it exited 0 or at its limit (3).
JUnitCase RunCase(const std::string& name, const std::string& classname, const RunOutcome& outcome);
