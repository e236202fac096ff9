/*
 * Collects frame times in atomic buckets, reads the process's memory from /proc and renders a
 * SwarmFigures snapshot as text. FrameHistogram's Add and counts() work on the shared atomics,
 * while Quantile takes plain counts, so it serves the totals as well as the difference of two
 * snapshots. The table, summary and Prometheus functions only read the snapshot they are given.
 * The first two show latency percentiles merged over labels; the Prometheus text gives cumulative
 * buckets for each label set.
 */
#include "tools/gameshell/SwarmFigures.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <unistd.h>

// Finds the first bound that is not below the time, so a frame of exactly 5 ms counts in the
// bucket that ends at 5. Above 5000 ms the index runs to kBoundsMs.size(), which is the extra last
// bucket of counts_.
void FrameHistogram::Add(double ms) {
    size_t i = 0;
    while (i < kBoundsMs.size() && ms > kBoundsMs[i]) ++i;
    counts_[i].fetch_add(1, std::memory_order_relaxed);
    // The sum is kept in whole microseconds so that it fits an integer atomic; the fraction is
    // cut, so 0.0337 ms adds 33.
    sumMicros_.fetch_add(uint64_t(ms * 1000), std::memory_order_relaxed);
}

// Each bucket is loaded on its own, so frames added meanwhile may be in some of the figures and
// not yet in others, such as sumMs().
FrameHistogram::Counts FrameHistogram::counts() const {
    Counts out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = counts_[i].load(std::memory_order_relaxed);
    return out;
}

// Walks the buckets until the running count reaches rank, then interpolates linearly inside that
// bucket. With 10 frames in 5..7.5 ms and 10 in 7.5..10 ms, q = 0.75 gives rank 15: the first
// bucket is passed, within is (15 - 10) / 10 = 0.5, and the result is 8.75 ms.
double FrameHistogram::Quantile(const Counts& counts, double q) {
    uint64_t total = 0;
    for (uint64_t c : counts) total += c;
    if (total == 0) return 0;
    double rank = q * double(total);
    uint64_t below = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        // Empty buckets must be skipped even at rank 0, since the count is the divisor below.
        if (counts[i] == 0 || double(below + counts[i]) < rank) {
            below += counts[i];
            continue;
        }
        double low = i == 0 ? 0 : kBoundsMs[i - 1];
        if (i == kBoundsMs.size()) return low;  // above the last bound: say the bound
        double within = (rank - double(below)) / double(counts[i]);
        return low + (kBoundsMs[i] - low) * within;
    }
    // Reached when rank is greater than the total, as with q above 1.
    return kBoundsMs.back();
}

// The files stay open from the first read on: a swarm that ran out of descriptors must still be
// able to say how much memory it holds. Read with pread from the start each time.
namespace {
// Returns up to 4095 bytes, or an empty string when the descriptor is invalid or the read fails;
// both callers turn empty text into 0.
std::string ReadProc(int fd) {
    if (fd < 0) return {};
    char text[4096];
    ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    return n > 0 ? std::string(text, size_t(n)) : std::string();
}
}  // namespace

uint64_t ResidentBytes() {
    // Opened once, at the first call, and kept for the life of the process. A failed open is kept
    // too: the descriptor stays -1 and later calls go on returning 0.
    static const int statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    std::istringstream in(ReadProc(statm));
    uint64_t size = 0, resident = 0;
    // The first two fields of statm are the total and the resident size, both in pages. The first
    // is read only to get past it, and the second needs the page size to become bytes.
    if (!(in >> size >> resident)) return 0;
    return resident * uint64_t(sysconf(_SC_PAGESIZE));
}

uint64_t PeakResidentBytes() {
    static const int status = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    std::istringstream in(ReadProc(status));
    // Looks for the peak's line by its label. stoull skips the blanks after the label and stops at
    // the unit, so 1234 kB becomes 1234 * 1024 = 1263616 bytes.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;  // "VmHWM:  1234 kB"
    return 0;
}

namespace {

// Cuts the text at 511 characters. The values go through C varargs, so a std::string has to be
// passed as c_str() and each type must match its format.
std::string Format(const char* format, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

double MiB(uint64_t bytes) { return double(bytes) / (1024.0 * 1024.0); }

}  // namespace

std::string TableHeader() {
    // The widths must agree with TableRow's, counting the units there: "%5.0fs" fills the 6
    // columns of "time", and "%6.0f MiB" the 10 of "memory".
    return Format("%6s %8s %8s %8s %9s %6s %6s %7s %8s %8s %10s", "time", "started", "updating", "in game", "connected", "done",
                  "failed", "fps", "p50 ms", "p99 ms", "memory");
}

std::string TableRow(const SwarmFigures& f) {
    return Format("%5.0fs %8d %8d %8d %9d %6d %6d %7.0f %8.2f %8.2f %6.0f MiB", f.seconds, f.started, f.updating, f.inGame,
                  f.connected, f.done, f.failed, f.framesPerSecond, f.p50Ms, f.p99Ms, MiB(f.memoryBytes));
}

std::vector<std::string> LatencyLines(const SwarmFigures& f) {
    std::vector<std::string> lines;
    for (const std::string& name : f.series.LatencyNames()) {
        // LatencyOf returns null for an unknown name, but these names come from the same map, so h
        // can be used unchecked.
        auto h = f.series.LatencyOf(name);
        lines.push_back(Format("%14s  p50 %9.4f s  p95 %9.4f s  p99 %9.4f s  (%llu)", name.c_str(), h->Quantile(0.5),
                               h->Quantile(0.95), h->Quantile(0.99), (unsigned long long)h->count()));
    }
    return lines;
}

std::string SummaryLine(const SwarmFigures& f) {
    std::string line = Format("swarm: %.0fs: %d/%d started, %d updating, %d in game, %d connected, %d done, %d failed; %.0f fps, "
                              "frame time p50 %.2f ms p99 %.2f ms; memory %.0f MiB",
                              f.seconds, f.started, f.clients, f.updating, f.inGame, f.connected, f.done, f.failed,
                              f.framesPerSecond, f.p50Ms, f.p99Ms, MiB(f.memoryBytes));
    // Only a negative target means that there are no stages; a target of 0 is a real one and is
    // printed.
    if (f.target >= 0) line += Format("; stage target %d", f.target);
    for (const std::string& name : f.series.LatencyNames()) {
        auto h = f.series.LatencyOf(name);
        line += Format("; %s p50/p95/p99 %.3f/%.3f/%.3f s", name.c_str(), h->Quantile(0.5), h->Quantile(0.95), h->Quantile(0.99));
    }
    return line;
}

namespace {

// `{a="b",...}` with the shard first; empty without labels.
std::string Braces(const std::string& shard, const std::string& labels) {
    // Shard "2" with state="done" gives {shard="2",state="done"}. Nothing is escaped here, so
    // label values have to arrive already escaped.
    std::string inside = shard.empty() ? "" : "shard=\"" + shard + "\"";
    if (!labels.empty()) inside += (inside.empty() ? "" : ",") + labels;
    return inside.empty() ? "" : "{" + inside + "}";
}

std::string Value(double v) {
    std::ostringstream out;
    // The stream's default of 6 digits would print 1234567 as 1.23457e+06. 15 digits keep such
    // counts whole and still print 0.1 as 0.1, without the binary rounding that 17 digits would
    // show.
    out.precision(15);
    out << v;
    return out.str();
}

}  // namespace

// Writes the metrics one after another: a HELP and TYPE header, then all samples of that name. The
// format wants the samples of a metric kept together, so a new sample belongs under its own
// header.
std::string PrometheusText(const SwarmFigures& f) {
    std::ostringstream out;
    auto metric = [&](const char* name, const char* type, const char* help) {
        out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
    };
    auto plain = [&](const char* name, auto value) { out << name << Braces(f.shard, "") << ' ' << value << '\n'; };
    metric("gameshell_swarm_clients", "gauge", "Clients of the swarm by state.");
    // The six states add up to f.clients, with "starting" as what is left of the started ones.
    // With 100 clients, 60 started, 5 updating, 40 in game, 3 done and 2 failed, 40 are waiting
    // and 10 starting. Connected clients are a separate metric because they are also counted in
    // one of these states.
    const std::pair<const char*, int> states[] = {{"waiting", f.clients - f.started}, {"starting", f.started - f.updating - f.inGame - f.done - f.failed},
                                                  {"updating", f.updating}, {"in_game", f.inGame}, {"done", f.done}, {"failed", f.failed}};
    for (auto& [state, count] : states)
        out << "gameshell_swarm_clients" << Braces(f.shard, std::string("state=\"") + state + "\"") << ' ' << count << '\n';
    metric("gameshell_swarm_clients_connected", "gauge", "Clients connected to the game server.");
    plain("gameshell_swarm_clients_connected", f.connected);
    // Without stages the series is left out, so that a scraper does not see -1 as a target.
    if (f.target >= 0) {
        metric("gameshell_swarm_stage_target_clients", "gauge", "Clients the stages ask to be running now.");
        plain("gameshell_swarm_stage_target_clients", f.target);
    }
    metric("gameshell_swarm_frames_total", "counter", "Frames stepped by all clients.");
    plain("gameshell_swarm_frames_total", f.frames);
    metric("gameshell_swarm_frame_seconds", "histogram", "Time a client takes to step one frame.");
    // Prometheus buckets include all smaller ones, while frameCounts holds each bucket alone.
    // Counts of 2, 3 and 0 are therefore written as 2, 5 and 5.
    uint64_t cumulative = 0;
    for (size_t i = 0; i < FrameHistogram::kBoundsMs.size(); ++i) {
        cumulative += f.frameCounts[i];
        std::ostringstream le;
        // Bounds are in milliseconds but the metric is in seconds: 33.3 becomes le="0.0333".
        le << "le=\"" << FrameHistogram::kBoundsMs[i] / 1000 << "\"";
        out << "gameshell_swarm_frame_seconds_bucket" << Braces(f.shard, le.str()) << ' ' << cumulative << '\n';
    }
    // Adds the frames above the last bound. The +Inf bucket and the _count sample both use this
    // total, so they agree.
    cumulative += f.frameCounts.back();
    out << "gameshell_swarm_frame_seconds_bucket" << Braces(f.shard, "le=\"+Inf\"") << ' ' << cumulative << '\n';
    plain("gameshell_swarm_frame_seconds_sum", f.frameSumMs / 1000);
    plain("gameshell_swarm_frame_seconds_count", cumulative);
    metric("gameshell_swarm_sent_bytes_total", "counter", "Bytes the clients wrote to their game server connections.");
    plain("gameshell_swarm_sent_bytes_total", f.bytesSent);
    metric("gameshell_swarm_received_bytes_total", "counter", "Bytes the clients read from their game server connections.");
    plain("gameshell_swarm_received_bytes_total", f.bytesReceived);
    metric("gameshell_swarm_reconnects_total", "counter", "Connects to the game server after a client's first.");
    plain("gameshell_swarm_reconnects_total", f.reconnects);
    metric("gameshell_swarm_download_bytes_total", "counter", "Body bytes of the clients' finished HTTP transfers (update, content).");
    plain("gameshell_swarm_download_bytes_total", f.series.downloadBytes);
    metric("gameshell_swarm_resident_memory_bytes", "gauge", "Resident memory of the swarm's process.");
    plain("gameshell_swarm_resident_memory_bytes", f.memoryBytes);
    metric("gameshell_swarm_resident_memory_peak_bytes", "gauge", "Peak resident memory of the swarm's process.");
    plain("gameshell_swarm_resident_memory_peak_bytes", f.peakMemoryBytes);

    // The measured latencies, the scripts' counters and gauges: one series per name and labels.
    metric("gameshell_swarm_latency_seconds", "histogram",
           "Latencies: connect, init (start to Game.OnInitOK), update, and the scripts' Swarm.Timer and Swarm.Observe.");
    // Each label set keeps its own histogram here, unlike in LatencyLines. CountAtOrBelow already
    // returns cumulative counts, so no running sum is needed.
    for (auto& [id, h] : f.series.latency) {
        std::string labels = "name=\"" + id.name + "\"" + (id.labels.empty() ? "" : "," + id.labels);
        for (double bound : LatencyHistogram::kExported)
            out << "gameshell_swarm_latency_seconds_bucket" << Braces(f.shard, labels + ",le=\"" + Value(bound) + "\"") << ' '
                << h.CountAtOrBelow(bound) << '\n';
        out << "gameshell_swarm_latency_seconds_bucket" << Braces(f.shard, labels + ",le=\"+Inf\"") << ' ' << h.count() << '\n';
        out << "gameshell_swarm_latency_seconds_sum" << Braces(f.shard, labels) << ' ' << Value(h.sum()) << '\n';
        out << "gameshell_swarm_latency_seconds_count" << Braces(f.shard, labels) << ' ' << h.count() << '\n';
    }
    // The header is written only when there are counters to follow it; the gauges below do the
    // same.
    if (!f.series.counts.empty()) {
        metric("gameshell_swarm_script_count_total", "counter", "The scripts' Swarm.Count counters.");
        for (auto& [id, n] : f.series.counts)
            out << "gameshell_swarm_script_count_total"
                << Braces(f.shard, "name=\"" + id.name + "\"" + (id.labels.empty() ? "" : "," + id.labels)) << ' ' << Value(n) << '\n';
    }
    if (!f.series.gauges.empty()) {
        metric("gameshell_swarm_script_value", "gauge", "The scripts' Swarm.Gauge values, summed over the clients that set them.");
        for (auto& [id, g] : f.series.gauges)
            out << "gameshell_swarm_script_value" << Braces(f.shard, "name=\"" + id.name + "\"" + (id.labels.empty() ? "" : "," + id.labels))
                << ' ' << Value(g.sum) << '\n';
        // A second pass over the gauges, because their client counts are a metric of their own and
        // cannot be mixed in among the sums.
        metric("gameshell_swarm_script_value_clients", "gauge", "Clients whose Swarm.Gauge value is in the sum.");
        for (auto& [id, g] : f.series.gauges)
            out << "gameshell_swarm_script_value_clients"
                << Braces(f.shard, "name=\"" + id.name + "\"" + (id.labels.empty() ? "" : "," + id.labels)) << ' ' << g.clients << '\n';
    }
    return out.str();
}
