/*
 * Records latencies, counters and gauges by series and merges them for reading. SwarmRecorder's
 * methods work under its own lock and ask the shared SeriesBudget before they create a series; the
 * budget's lock is taken inside the recorder's, so the order must stay that way. AddTo adds a
 * recorder to what a SwarmSeries already holds, so one call for each recorder on an empty one
 * gives the totals. Lookups by name rely on SeriesId comparing names before labels.
 */
#include "tools/gameshell/SwarmRecorder.h"

#include <algorithm>
#include <cmath>

void LatencyHistogram::Add(double seconds) {
    // NaN, infinite and negative times count as 0; a single NaN would otherwise spoil sum_ for
    // good.
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    // A time equal to a bound belongs to the bucket that ends there; above 600 s the index is the
    // extra last bucket.
    size_t i = size_t(std::lower_bound(kBounds.begin(), kBounds.end(), seconds) - kBounds.begin());
    counts_[i]++;
    // The first observation sets min_ and max_ outright, since the initial 0 would win every min.
    // This has to come before count_ goes up.
    min_ = count_ ? std::min(min_, seconds) : seconds;
    max_ = count_ ? std::max(max_, seconds) : seconds;
    count_++;
    sum_ += seconds;
}

void LatencyHistogram::Merge(const LatencyHistogram& other) {
    if (!other.count_) return;
    for (size_t i = 0; i < counts_.size(); ++i) counts_[i] += other.counts_[i];
    min_ = count_ ? std::min(min_, other.min_) : other.min_;
    max_ = count_ ? std::max(max_, other.max_) : other.max_;
    count_ += other.count_;
    sum_ += other.sum_;
}

// `earlier` must be an older copy of this histogram: the counts are unsigned and would wrap if it
// held more.
LatencyHistogram LatencyHistogram::Since(const LatencyHistogram& earlier) const {
    LatencyHistogram out;
    for (size_t i = 0; i < counts_.size(); ++i) out.counts_[i] = counts_[i] - earlier.counts_[i];
    out.count_ = count_ - earlier.count_;
    out.sum_ = sum_ - earlier.sum_;
    // Unknown within the interval: the buckets bound it, and nothing was above the maximum so far.
    out.min_ = 0;
    out.max_ = max_;
    return out;
}

double LatencyHistogram::Quantile(double q) const {
    if (!count_) return 0;
    double rank = std::clamp(q, 0.0, 1.0) * double(count_);
    uint64_t below = 0;
    for (size_t i = 0; i < counts_.size(); ++i) {
        if (counts_[i] == 0 || double(below + counts_[i]) < rank) {
            below += counts_[i];
            continue;
        }
        double low = i == 0 ? 0 : kBounds[i - 1];
        // The last bucket has no bound of its own, so the largest time seen closes it.
        double high = i == kBounds.size() ? std::max(low, max_) : kBounds[i];
        double within = (rank - double(below)) / double(counts_[i]);
        double value = low + (high - low) * within;
        // Keeps the estimate within what was observed. A single time of 0.11 s lies in 0.1..0.125,
        // where the median interpolates to 0.1125 and is clamped to 0.11.
        return std::clamp(value, min_, std::max(min_, max_));
    }
    return max_;
}

uint64_t LatencyHistogram::CountAtOrBelow(double bound) const {
    if (std::isinf(bound)) return count_;
    uint64_t total = 0;
    // kBounds is computed by multiplying decades and may differ from a literal bound in the last
    // bits; the tiny factor still lets the equal one match.
    for (size_t i = 0; i < kBounds.size() && kBounds[i] <= bound * (1 + 1e-12); ++i) total += counts_[i];
    return total;
}

std::unique_ptr<LatencyHistogram> SwarmSeries::LatencyOf(const std::string& name) const {
    std::unique_ptr<LatencyHistogram> out;
    // Empty labels sort first, so this lands on the name's first series, and the loop ends at the
    // next name.
    for (auto it = latency.lower_bound(SeriesId{name, ""}); it != latency.end() && it->first.name == name; ++it) {
        if (!out) out = std::make_unique<LatencyHistogram>();
        out->Merge(it->second);
    }
    return out;
}

bool SwarmSeries::HasCount(const std::string& name) const {
    auto it = counts.lower_bound(SeriesId{name, ""});
    return it != counts.end() && it->first.name == name;
}

double SwarmSeries::CountOf(const std::string& name) const {
    double total = 0;
    for (auto it = counts.lower_bound(SeriesId{name, ""}); it != counts.end() && it->first.name == name; ++it) total += it->second;
    return total;
}

std::vector<std::string> SwarmSeries::LatencyNames() const {
    std::vector<std::string> names;
    for (auto& [id, h] : latency)
        if (names.empty() || names.back() != id.name) names.push_back(id.name);
    return names;
}

bool SeriesBudget::Admit(char kind, const SeriesId& id) {
    std::lock_guard lock(mutex_);
    auto key = std::make_pair(kind, id);
    // A known series passes even when the budget is full, so every recorder can hold it at the
    // cost of one place. The kind is part of the key: a counter and a gauge with equal ids take
    // two places.
    if (known_.count(key)) return true;
    if (known_.size() >= limit_) return false;
    known_.insert(std::move(key));
    return true;
}

bool SwarmRecorder::Observe(const SeriesId& id, double seconds) {
    std::lock_guard lock(mutex_);
    auto it = latency_.find(id);
    if (it == latency_.end()) {
        // Only a series new to this recorder asks the budget, which spares the shared lock on
        // later calls. Without a budget there is no limit.
        if (budget_ && !budget_->Admit('l', id)) return false;
        it = latency_.emplace(id, LatencyHistogram{}).first;
    }
    it->second.Add(seconds);
    return true;
}

bool SwarmRecorder::Count(const SeriesId& id, double n) {
    std::lock_guard lock(mutex_);
    auto it = counts_.find(id);
    if (it == counts_.end()) {
        if (budget_ && !budget_->Admit('c', id)) return false;
        it = counts_.emplace(id, 0.0).first;
    }
    it->second += n;
    return true;
}

bool SwarmRecorder::SetGauge(int client, const SeriesId& id, double value) {
    std::lock_guard lock(mutex_);
    auto it = gauges_.find(id);
    if (it == gauges_.end()) {
        if (budget_ && !budget_->Admit('g', id)) return false;
        it = gauges_.emplace(id, std::map<int, double>{}).first;
    }
    // One value is kept for each client, so setting it again replaces the old one and does not add
    // to the sum.
    it->second[client] = value;
    return true;
}

void SwarmRecorder::DropClient(int client) {
    std::lock_guard lock(mutex_);
    for (auto& [id, values] : gauges_) values.erase(client);
}

void SwarmRecorder::AddDownloadBytes(uint64_t bytes) {
    std::lock_guard lock(mutex_);
    downloadBytes_ += bytes;
}

void SwarmRecorder::AddTo(SwarmSeries& out) const {
    std::lock_guard lock(mutex_);
    for (auto& [id, h] : latency_) out.latency[id].Merge(h);
    for (auto& [id, n] : counts_) out.counts[id] += n;
    for (auto& [id, values] : gauges_) {
        GaugeTotal& total = out.gauges[id];  // a gauge no client holds any more stays, at 0
        for (auto& [client, v] : values) {
            total.sum += v;
            total.clients++;
        }
    }
    out.downloadBytes += downloadBytes_;
}

namespace {

// Backslash, quote and newline would break the quoted label value in the Prometheus text.
std::string Escape(const std::string& value) {
    std::string out;
    for (char c : value) {
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

}  // namespace

std::string RenderLabels(std::vector<std::pair<std::string, std::string>> labels) {
    // Sorting makes labels given in another order the same series: b=2, a=1 and a=1, b=2 both give
    // a="1",b="2".
    std::sort(labels.begin(), labels.end());
    std::string out;
    for (auto& [key, value] : labels) {
        if (!out.empty()) out += ',';
        out += key + "=\"" + Escape(value) + "\"";
    }
    return out;
}

bool IsSeriesName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':';
    });
}

bool IsLabelKey(const std::string& key) {
    // PrometheusText writes "name", "le" and "shard" itself, so a script's label with such a key
    // would appear twice in one sample.
    if (key.empty() || key.size() > 64 || key == "name" || key == "le" || key == "shard" || key.rfind("__", 0) == 0) return false;
    for (size_t i = 0; i < key.size(); ++i) {
        char c = key[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        // Digits are allowed after the first character only: "a1" passes, "1a" does not.
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

bool IsBuiltInLatency(const std::string& name) {
    return name == "connect" || name == "init" || name == "update" || name == "frame";
}
