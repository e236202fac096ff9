#include "tools/gameshell/SwarmSummary.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

SwarmSample Sample(const SwarmFigures& f, std::map<std::string, LatencyHistogram>& last) {
    SwarmSample s;
    s.seconds = f.seconds;
    s.target = f.target;
    s.waiting = f.clients - f.started;
    s.updating = f.updating;
    s.inGame = f.inGame;
    s.done = f.done;
    s.failed = f.failed;
    s.starting = f.started - f.updating - f.inGame - f.done - f.failed;
    s.connected = f.connected;
    s.fps = f.framesPerSecond;
    s.frameP50Ms = f.p50Ms;
    s.frameP99Ms = f.p99Ms;
    for (const std::string& name : f.series.LatencyNames()) {
        auto now = f.series.LatencyOf(name);
        LatencyHistogram& before = last[name];
        LatencyHistogram within = now->Since(before);
        if (within.count()) s.latency.push_back({name, {within.Quantile(0.5), within.Quantile(0.95), within.Quantile(0.99)}});
        before = *now;
    }
    return s;
}

namespace {

nlohmann::json Latency(const LatencyHistogram& h) {
    return {{"count", h.count()}, {"min", h.min()},  {"mean", h.mean()},
            {"p50", h.Quantile(0.5)}, {"p90", h.Quantile(0.9)}, {"p95", h.Quantile(0.95)},
            {"p99", h.Quantile(0.99)}, {"max", h.max()}};
}

}  // namespace

nlohmann::json SummaryJson(const SwarmEnd& end) {
    const SwarmFigures& f = end.figures;
    nlohmann::json j;
    j["app"] = end.app;
    j["seconds"] = f.seconds;
    j["shard"] = {{"index", end.shardIndex}, {"count", end.shardCount}};
    j["stages"] = end.stages;
    j["clients"] = {{"swarm", end.clients}, {"shard", f.clients}, {"started", f.started}, {"done", f.done}, {"failed", f.failed}};
    uint64_t frames = 0;
    for (uint64_t c : f.frameCounts) frames += c;
    j["frames"] = {{"total", f.frames},
                   {"p50_seconds", FrameHistogram::Quantile(f.frameCounts, 0.5) / 1000},
                   {"p99_seconds", FrameHistogram::Quantile(f.frameCounts, 0.99) / 1000},
                   {"timed", frames}};
    j["traffic"] = {{"sent_bytes", f.bytesSent}, {"received_bytes", f.bytesReceived}, {"reconnects", f.reconnects},
                    {"download_bytes", f.series.downloadBytes}};
    j["memory"] = {{"peak_bytes", f.peakMemoryBytes}};
    nlohmann::json latency = nlohmann::json::object();
    for (const std::string& name : f.series.LatencyNames()) latency[name] = Latency(*f.series.LatencyOf(name));
    j["latency"] = latency;
    nlohmann::json counts = nlohmann::json::object();
    for (auto& [id, n] : f.series.counts) counts[id.name] = counts.value(id.name, 0.0) + n;
    j["counts"] = counts;
    nlohmann::json failures = nlohmann::json::array();
    for (const FailureGroup& g : end.failures)
        failures.push_back({{"reason", g.reason}, {"count", g.count},
                            {"example", {{"client", g.exampleClient}, {"line", g.exampleLine}, {"log", g.exampleLog}, {"tail", g.exampleTail}}}});
    j["failures"] = failures;
    nlohmann::json thresholds = nlohmann::json::array();
    for (const ThresholdOutcome& t : end.thresholds) {
        nlohmann::json o = {{"threshold", t.text}, {"ok", t.ok}, {"shown", t.shown}};
        o["actual"] = t.measured ? nlohmann::json(t.actual) : nlohmann::json(nullptr);
        thresholds.push_back(o);
    }
    j["thresholds"] = thresholds;
    j["exit_status"] = end.exitStatus;
    return j;
}

nlohmann::json TimelineJson(const std::vector<SwarmSample>& samples) {
    nlohmann::json out = nlohmann::json::array();
    for (const SwarmSample& s : samples) {
        nlohmann::json latency = nlohmann::json::object();
        for (auto& [name, p] : s.latency) latency[name] = {p[0], p[1], p[2]};
        out.push_back({{"t", s.seconds}, {"target", s.target}, {"waiting", s.waiting}, {"starting", s.starting},
                       {"updating", s.updating}, {"in_game", s.inGame}, {"done", s.done}, {"failed", s.failed},
                       {"connected", s.connected}, {"fps", s.fps}, {"frame_p50_ms", s.frameP50Ms},
                       {"frame_p99_ms", s.frameP99Ms}, {"latency", latency}});
    }
    return out;
}

bool WriteWhole(const std::string& path, const std::string& text, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target(path);
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    fs::rename(temporary, target, ec);
    if (ec) {
        error = "cannot write " + path + ": " + ec.message();
        return false;
    }
    return true;
}
