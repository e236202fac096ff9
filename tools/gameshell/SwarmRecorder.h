#pragma once
// What the clients of a swarm measure: latencies (the scripts' timers and observations, and the
// swarm's own connect, init and update times), counts and gauges, each a series of a name and
// its labels. Every stepping thread has a recorder of its own, which its clients and their
// network threads write to under the recorder's own lock; the reporter merges the recorders once
// a second. docs/swarm.md names the series.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// A series: a name and its labels, rendered once as `key="value",...` (sorted, escaped).
struct SeriesId {
    std::string name;
    std::string labels;
    auto operator<=>(const SeriesId&) const = default;
};

// Latencies in seconds, in fine buckets for the percentiles (1-1.25-1.5-2-2.5-3-4-5-6-7.5 in
// every decade from 100 us to 75 s, then up to 10 min). Prometheus gets a coarser subset.
class LatencyHistogram {
public:
    static constexpr std::array<double, 66> kBounds = [] {
        std::array<double, 66> b{};
        const double steps[] = {1, 1.25, 1.5, 2, 2.5, 3, 4, 5, 6, 7.5};
        double decade = 1e-4;
        size_t i = 0;
        for (int d = 0; d < 6; ++d, decade *= 10)
            for (double s : steps) b[i++] = s * decade;
        for (double s : {100.0, 150.0, 200.0, 300.0, 450.0, 600.0}) b[i++] = s;
        return b;
    }();
    // The bounds Prometheus sees (each one of kBounds).
    static constexpr std::array<double, 15> kExported = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25,
                                                         0.5,   1,      2.5,   5,    10,    30,    60};

    void Add(double seconds);
    void Merge(const LatencyHistogram& other);
    // What was added since `earlier` (a snapshot of this one); its min is unknown (0), its max
    // this one's.
    LatencyHistogram Since(const LatencyHistogram& earlier) const;
    // The q-quantile (0..1), interpolated within its bucket and kept within min..max; 0 when empty.
    double Quantile(double q) const;
    uint64_t count() const { return count_; }
    double sum() const { return sum_; }
    double min() const { return count_ ? min_ : 0; }
    double max() const { return count_ ? max_ : 0; }
    double mean() const { return count_ ? sum_ / double(count_) : 0; }
    // Observations at or below `bound` (one of kBounds, or +infinity).
    uint64_t CountAtOrBelow(double bound) const;

private:
    std::array<uint64_t, kBounds.size() + 1> counts_{};
    uint64_t count_ = 0;
    double sum_ = 0, min_ = 0, max_ = 0;
};

struct GaugeTotal {
    double sum = 0;
    int clients = 0;  // clients whose last value is in the sum
};

// Every recorder merged: what the reporter, the summary and the thresholds read.
struct SwarmSeries {
    std::map<SeriesId, LatencyHistogram> latency;
    std::map<SeriesId, double> counts;
    std::map<SeriesId, GaugeTotal> gauges;
    uint64_t downloadBytes = 0;

    // All series of one name, their labels merged (null when there is none).
    std::unique_ptr<LatencyHistogram> LatencyOf(const std::string& name) const;
    bool HasCount(const std::string& name) const;
    double CountOf(const std::string& name) const;
    // The names, each once, in order.
    std::vector<std::string> LatencyNames() const;
};

// How many distinct series the scripts may make, so that an id in a label cannot grow the
// scrape without bound. Shared by the recorders of one swarm.
class SeriesBudget {
public:
    explicit SeriesBudget(size_t limit) : limit_(limit) {}
    // True when the series is known or there is room for it.
    bool Admit(char kind, const SeriesId& id);
    size_t limit() const { return limit_; }

private:
    std::mutex mutex_;
    std::set<std::pair<char, SeriesId>> known_;
    size_t limit_;
};

class SwarmRecorder {
public:
    explicit SwarmRecorder(std::shared_ptr<SeriesBudget> budget) : budget_(std::move(budget)) {}

    // False when the series is over the budget (nothing recorded).
    bool Observe(const SeriesId& id, double seconds);
    bool Count(const SeriesId& id, double n);
    bool SetGauge(int client, const SeriesId& id, double value);
    // A client that ended: its gauges leave the sums.
    void DropClient(int client);
    void AddDownloadBytes(uint64_t bytes);

    void AddTo(SwarmSeries& out) const;

private:
    std::shared_ptr<SeriesBudget> budget_;
    mutable std::mutex mutex_;
    std::map<SeriesId, LatencyHistogram> latency_;
    std::map<SeriesId, double> counts_;
    std::map<SeriesId, std::map<int, double>> gauges_;
    uint64_t downloadBytes_ = 0;
};

// Renders labels for a SeriesId: keys sorted, values escaped for the Prometheus text format.
std::string RenderLabels(std::vector<std::pair<std::string, std::string>> labels);
// A name the scripts may give a series: 1 to 64 of letters, digits, '_', '-' and ':'.
bool IsSeriesName(const std::string& name);
// A label key the scripts may use: [A-Za-z_][A-Za-z0-9_]*, not "name", "le", "shard", nor "__...".
bool IsLabelKey(const std::string& key);
// Names the swarm measures itself; scripts cannot use them.
bool IsBuiltInLatency(const std::string& name);
