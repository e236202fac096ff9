#pragma once
// The figures of a swarm: clients by state, frames, frame times, traffic, memory. The stepping
// threads add to them without locks; the reporter reads a snapshot once a second and shows it
// as the live table, a summary line, or the Prometheus text of `--metrics`.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/gameshell/SwarmRecorder.h"

// Frame times in buckets (upper bounds in milliseconds; the last bucket is everything above).
class FrameHistogram {
public:
    static constexpr std::array<double, 20> kBoundsMs = {0.1, 0.2, 0.5, 1, 2, 3, 5, 7.5, 10, 15,
                                                         20, 25, 33.3, 50, 75, 100, 250, 500, 1000, 5000};
    using Counts = std::array<uint64_t, kBoundsMs.size() + 1>;

    void Add(double ms);
    Counts counts() const;
    double sumMs() const { return double(sumMicros_.load(std::memory_order_relaxed)) / 1000; }

    // The q-quantile (0..1) of the frames in `counts`, interpolated within its bucket; 0 without frames.
    static double Quantile(const Counts& counts, double q);

private:
    std::array<std::atomic<uint64_t>, kBoundsMs.size() + 1> counts_{};
    std::atomic<uint64_t> sumMicros_{0};
};

struct SwarmFigures {
    double seconds = 0;  // since the swarm started
    int clients = 0;     // asked for
    int started = 0, updating = 0, inGame = 0, connected = 0, done = 0, failed = 0;
    uint64_t frames = 0;
    double framesPerSecond = 0;   // all clients, over the last interval
    double p50Ms = 0, p99Ms = 0;  // frame time over the last interval
    FrameHistogram::Counts frameCounts{};  // since the start (Prometheus)
    double frameSumMs = 0;
    uint64_t bytesSent = 0, bytesReceived = 0, reconnects = 0;
    uint64_t memoryBytes = 0, peakMemoryBytes = 0;  // resident set of the process
    int target = -1;     // clients the stages ask for now (-1: no stages)
    std::string shard;   // "I" of a sharded swarm: every series carries shard="I"
    SwarmSeries series;  // latencies, counts, gauges, downloads, since the start
};

// The process's resident set now and at its peak, in bytes (0 where unknown).
uint64_t ResidentBytes();
uint64_t PeakResidentBytes();

// The live table: its header and one row.
std::string TableHeader();
std::string TableRow(const SwarmFigures& f);
// One line per latency name: p50, p95 and p99 since the start, and how many (the table's).
std::vector<std::string> LatencyLines(const SwarmFigures& f);
// One line of the same figures, for a log.
std::string SummaryLine(const SwarmFigures& f);
// The figures in the Prometheus text format (version 0.0.4); names in docs/swarm.md.
std::string PrometheusText(const SwarmFigures& f);
