#include "tools/gameshell/SwarmFigures.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <unistd.h>

void FrameHistogram::Add(double ms) {
    size_t i = 0;
    while (i < kBoundsMs.size() && ms > kBoundsMs[i]) ++i;
    counts_[i].fetch_add(1, std::memory_order_relaxed);
    sumMicros_.fetch_add(uint64_t(ms * 1000), std::memory_order_relaxed);
}

FrameHistogram::Counts FrameHistogram::counts() const {
    Counts out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = counts_[i].load(std::memory_order_relaxed);
    return out;
}

double FrameHistogram::Quantile(const Counts& counts, double q) {
    uint64_t total = 0;
    for (uint64_t c : counts) total += c;
    if (total == 0) return 0;
    double rank = q * double(total);
    uint64_t below = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] == 0 || double(below + counts[i]) < rank) {
            below += counts[i];
            continue;
        }
        double low = i == 0 ? 0 : kBoundsMs[i - 1];
        if (i == kBoundsMs.size()) return low;  // above the last bound: say the bound
        double within = (rank - double(below)) / double(counts[i]);
        return low + (kBoundsMs[i] - low) * within;
    }
    return kBoundsMs.back();
}

// The files stay open from the first read on: a swarm that ran out of descriptors must still be
// able to say how much memory it holds. Read with pread from the start each time.
namespace {
std::string ReadProc(int fd) {
    if (fd < 0) return {};
    char text[4096];
    ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    return n > 0 ? std::string(text, size_t(n)) : std::string();
}
}  // namespace

uint64_t ResidentBytes() {
    static const int statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    std::istringstream in(ReadProc(statm));
    uint64_t size = 0, resident = 0;
    if (!(in >> size >> resident)) return 0;
    return resident * uint64_t(sysconf(_SC_PAGESIZE));
}

uint64_t PeakResidentBytes() {
    static const int status = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    std::istringstream in(ReadProc(status));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;  // "VmHWM:  1234 kB"
    return 0;
}

namespace {

std::string Format(const char* format, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

double MiB(uint64_t bytes) { return double(bytes) / (1024.0 * 1024.0); }

}  // namespace

std::string TableHeader() {
    return Format("%6s %8s %8s %8s %9s %6s %6s %7s %8s %8s %10s", "time", "started", "updating", "in game", "connected", "done",
                  "failed", "fps", "p50 ms", "p99 ms", "memory");
}

std::string TableRow(const SwarmFigures& f) {
    return Format("%5.0fs %8d %8d %8d %9d %6d %6d %7.0f %8.2f %8.2f %6.0f MiB", f.seconds, f.started, f.updating, f.inGame,
                  f.connected, f.done, f.failed, f.framesPerSecond, f.p50Ms, f.p99Ms, MiB(f.memoryBytes));
}

std::string SummaryLine(const SwarmFigures& f) {
    return Format("swarm: %.0fs: %d/%d started, %d updating, %d in game, %d connected, %d done, %d failed; %.0f fps, "
                  "frame time p50 %.2f ms p99 %.2f ms; memory %.0f MiB",
                  f.seconds, f.started, f.clients, f.updating, f.inGame, f.connected, f.done, f.failed, f.framesPerSecond,
                  f.p50Ms, f.p99Ms, MiB(f.memoryBytes));
}

std::string PrometheusText(const SwarmFigures& f) {
    std::ostringstream out;
    auto metric = [&](const char* name, const char* type, const char* help) {
        out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
    };
    metric("gameshell_swarm_clients", "gauge", "Clients of the swarm by state.");
    const std::pair<const char*, int> states[] = {{"waiting", f.clients - f.started}, {"starting", f.started - f.updating - f.inGame - f.done - f.failed},
                                                  {"updating", f.updating}, {"in_game", f.inGame}, {"done", f.done}, {"failed", f.failed}};
    for (auto& [state, count] : states) out << "gameshell_swarm_clients{state=\"" << state << "\"} " << count << '\n';
    metric("gameshell_swarm_clients_connected", "gauge", "Clients connected to the game server.");
    out << "gameshell_swarm_clients_connected " << f.connected << '\n';
    metric("gameshell_swarm_frames_total", "counter", "Frames stepped by all clients.");
    out << "gameshell_swarm_frames_total " << f.frames << '\n';
    metric("gameshell_swarm_frame_seconds", "histogram", "Time a client takes to step one frame.");
    uint64_t cumulative = 0;
    for (size_t i = 0; i < FrameHistogram::kBoundsMs.size(); ++i) {
        cumulative += f.frameCounts[i];
        out << "gameshell_swarm_frame_seconds_bucket{le=\"" << FrameHistogram::kBoundsMs[i] / 1000 << "\"} " << cumulative << '\n';
    }
    cumulative += f.frameCounts.back();
    out << "gameshell_swarm_frame_seconds_bucket{le=\"+Inf\"} " << cumulative << '\n';
    out << "gameshell_swarm_frame_seconds_sum " << f.frameSumMs / 1000 << '\n';
    out << "gameshell_swarm_frame_seconds_count " << cumulative << '\n';
    metric("gameshell_swarm_sent_bytes_total", "counter", "Bytes the clients wrote to their game server connections.");
    out << "gameshell_swarm_sent_bytes_total " << f.bytesSent << '\n';
    metric("gameshell_swarm_received_bytes_total", "counter", "Bytes the clients read from their game server connections.");
    out << "gameshell_swarm_received_bytes_total " << f.bytesReceived << '\n';
    metric("gameshell_swarm_reconnects_total", "counter", "Connects to the game server after a client's first.");
    out << "gameshell_swarm_reconnects_total " << f.reconnects << '\n';
    metric("gameshell_swarm_resident_memory_bytes", "gauge", "Resident memory of the swarm's process.");
    out << "gameshell_swarm_resident_memory_bytes " << f.memoryBytes << '\n';
    metric("gameshell_swarm_resident_memory_peak_bytes", "gauge", "Peak resident memory of the swarm's process.");
    out << "gameshell_swarm_resident_memory_peak_bytes " << f.peakMemoryBytes << '\n';
    return out.str();
}
