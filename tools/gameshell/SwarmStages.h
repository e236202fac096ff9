#pragma once
// The load's shape: when each client of a swarm starts and when it is asked to leave.
//
// `--ramp R` starts client i at (i - 1) / R seconds and lets it run until it ends by itself.
// `--stages "30s:100,5m:100,30s:0"` moves the number of running clients in straight lines: from
// 0 (or the previous stage's target) to each stage's target over its duration. Going up starts
// new clients; going down asks the clients started last to quit through their normal quit path;
// at the end of the last stage the clients still running are asked to quit. A client that left
// never comes back: a stage going up again starts new clients (new indices), so the swarm has as
// many clients as all the rises together.
#include <limits>
#include <string>
#include <vector>

struct Stage {
    double seconds = 0;
    int target = 0;
};

// Parses "DURATION:TARGET,..." with durations as 90, 90s, 1.5m, 2h or 250ms; false with `error`.
bool ParseStages(const std::string& text, std::vector<Stage>& stages, std::string& error);
// A duration ("30s", "5m", "1h", "250ms", or plain seconds); false when it is none.
bool ParseDuration(const std::string& text, double& seconds);

struct ClientTimes {
    double start = 0;                                       // seconds after the swarm's start
    double leave = std::numeric_limits<double>::infinity();  // asked to quit then
};

class SwarmSchedule {
public:
    static SwarmSchedule Ramp(int clients, double perSecond);
    static SwarmSchedule FromStages(const std::vector<Stage>& stages);

    // Clients 1..clients(), each with its times (index - 1 in the vector).
    int clients() const { return int(times_.size()); }
    const ClientTimes& of(int index) const { return times_[size_t(index - 1)]; }
    // The clients the shape asks to be running at `seconds` (stages), or started by then (ramp).
    int TargetAt(double seconds) const;
    // When the last stage ends (infinity for a ramp).
    double end() const { return end_; }
    bool staged() const { return !stages_.empty(); }

private:
    std::vector<ClientTimes> times_;
    std::vector<Stage> stages_;
    double perSecond_ = 0;
    double end_ = std::numeric_limits<double>::infinity();
};
