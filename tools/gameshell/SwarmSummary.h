#pragma once
// The end of a swarm as data: the totals, the latencies, the failures by reason and the
// thresholds' outcomes (`--summary FILE`, JSON), and the figures of every second (the report).
#include <array>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/gameshell/SwarmFailures.h"
#include "tools/gameshell/SwarmFigures.h"
#include "tools/gameshell/SwarmThresholds.h"

// The figures of one second, as the report draws them.
struct SwarmSample {
    double seconds = 0;
    int target = -1;
    int waiting = 0, starting = 0, updating = 0, inGame = 0, done = 0, failed = 0, connected = 0;
    double fps = 0, frameP50Ms = 0, frameP99Ms = 0;
    // Per latency name, p50, p95 and p99 of what was observed within that second.
    std::vector<std::pair<std::string, std::array<double, 3>>> latency;
};

// Takes a sample from the figures; `last` holds the previous second's latencies and is updated.
SwarmSample Sample(const SwarmFigures& f, std::map<std::string, LatencyHistogram>& last);

struct SwarmEnd {
    std::string app;
    int clients = 0;            // of the whole swarm (all shards)
    int shardIndex = 0, shardCount = 1;
    std::string stages;         // as given, or empty
    SwarmFigures figures;       // the last ones
    std::vector<FailureGroup> failures;
    std::vector<ThresholdOutcome> thresholds;
    int exitStatus = 0;
};

nlohmann::json SummaryJson(const SwarmEnd& end);
nlohmann::json TimelineJson(const std::vector<SwarmSample>& samples);
// Writes `text` to `path` whole (a temporary file renamed into place); false with `error`.
bool WriteWhole(const std::string& path, const std::string& text, std::string& error);
