#include "tools/gameshell/Swarm.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "orvel/Log.h"
#include "tools/gameshell/ExitCode.h"
#include "tools/gameshell/Signals.h"
#include "tools/gameshell/SwarmClient.h"
#include "tools/gameshell/SwarmFigures.h"
#include "tools/gameshell/SwarmLimits.h"
#include "tools/gameshell/SwarmMetrics.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kCatchUp = std::chrono::milliseconds(100);

struct Swarm {
    const SwarmOptions& options;
    std::vector<std::unique_ptr<SwarmClient>> clients{};
    FrameHistogram frames{};
    Clock::time_point start = Clock::now();
    std::atomic<int> quitSignal{0};  // set by the reporter; each thread quits its clients once
    std::atomic<int> threadsLeft{0};

    Clock::time_point StartTime(int i) const {
        if (options.ramp <= 0) return start;
        return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(i / options.ramp));
    }

    // One pool thread: clients t, t + T, t + 2T, ... each built, stepped and ended here only.
    void Stepper(int first, int stride) {
        std::vector<SwarmClient*> mine;
        for (size_t i = size_t(first); i < clients.size(); i += size_t(stride)) mine.push_back(clients[i].get());
        size_t nextToStart = 0;
        bool quitSent = false;
        std::vector<SwarmClient*> running;
        for (;;) {
            auto now = Clock::now();
            int sig = quitSignal.load();
            if (sig && !quitSent) {
                quitSent = true;
                for (SwarmClient* c : running) c->RequestQuit(exitcode::kSignalBase + sig);
            }
            // Interrupted: clients not yet started never start.
            while (!sig && nextToStart < mine.size() && StartTime(mine[nextToStart]->index() - 1) <= now) {
                SwarmClient* c = mine[nextToStart++];
                if (c->Start()) running.push_back(c);
            }
            if (sig) nextToStart = mine.size();
            auto wake = Clock::time_point::max();
            for (SwarmClient* c : running) {
                if (c->nextFrame <= now) {
                    c->Step(frames);
                    auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(c->frameInterval()));
                    c->nextFrame += interval;
                    now = Clock::now();
                    // Held up by its thread-mates (a start, another client's long frame), it makes
                    // up the frames of the last 100 ms; further behind, it goes on from here.
                    if (c->nextFrame < now - kCatchUp) c->nextFrame = now;
                }
                if (c->running()) wake = std::min(wake, c->nextFrame);
            }
            std::erase_if(running, [](SwarmClient* c) { return !c->running(); });
            if (running.empty() && nextToStart >= mine.size()) break;
            if (nextToStart < mine.size()) wake = std::min(wake, StartTime(mine[nextToStart]->index() - 1));
            // A signal is looked at within 50 ms even when nothing is due.
            wake = std::min(wake, Clock::now() + std::chrono::milliseconds(50));
            std::this_thread::sleep_until(wake);
        }
        threadsLeft--;
    }

    SwarmFigures Figures(uint64_t& lastFrames, FrameHistogram::Counts& lastCounts, Clock::time_point& lastAt) const {
        SwarmFigures f;
        auto now = Clock::now();
        f.seconds = std::chrono::duration<double>(now - start).count();
        f.clients = int(clients.size());
        for (auto& c : clients) {
            ClientState s = c->state();
            if (s != ClientState::Waiting) f.started++;
            if (s == ClientState::Updating) f.updating++;
            if (s == ClientState::InGame) f.inGame++;
            if (s == ClientState::Done) f.done++;
            if (s == ClientState::Failed) f.failed++;
            if (c->connected()) f.connected++;
            f.frames += c->frames();
            f.bytesSent += c->bytesSent();
            f.bytesReceived += c->bytesReceived();
            f.reconnects += c->reconnects();
        }
        f.frameCounts = frames.counts();
        f.frameSumMs = frames.sumMs();
        FrameHistogram::Counts interval{};
        for (size_t i = 0; i < interval.size(); ++i) interval[i] = f.frameCounts[i] - lastCounts[i];
        f.p50Ms = FrameHistogram::Quantile(interval, 0.5);
        f.p99Ms = FrameHistogram::Quantile(interval, 0.99);
        double elapsed = std::chrono::duration<double>(now - lastAt).count();
        f.framesPerSecond = elapsed > 0 ? double(f.frames - lastFrames) / elapsed : 0;
        lastFrames = f.frames;
        lastCounts = f.frameCounts;
        lastAt = now;
        f.memoryBytes = ResidentBytes();
        f.peakMemoryBytes = PeakResidentBytes();
        return f;
    }
};

// The live table redraws its one row in place.
class Report {
public:
    explicit Report(bool table) : table_(table) {
        if (table_) std::printf("%s\n", TableHeader().c_str());
    }
    void Show(const SwarmFigures& f) {
        if (table_) {
            std::printf("\r\033[K%s", TableRow(f).c_str());
            std::fflush(stdout);
        } else {
            orvel::Log::Info(SummaryLine(f));
        }
    }
    void End() {
        if (table_) std::printf("\n");
    }

private:
    bool table_;
};

}  // namespace

int RunSwarm(const SwarmOptions& options) {
    namespace fs = std::filesystem;
    // The swarm's own lines are no client's: a log of their own (no listeners, no file) keeps
    // them out of the clients' listeners; they go to stderr and --log.
    orvel::Log::BindThread own(std::make_shared<orvel::LogTarget>());
    // Before anything starts: the clients' descriptors must fit, or the late ones fail for reasons
    // that are not theirs.
    DescriptorLimit limit = RaiseDescriptorLimit(options.clients);
    if (!limit.fits) {
        orvel::Log::Error(DescriptorShortage(limit, options.clients));
        return exitcode::kUsage;
    }
    std::error_code ec;
    fs::create_directories(options.data, ec);
    if (ec) {
        orvel::Log::Error("gameshell: cannot create the data folder " + options.data + ": " + ec.message());
        return exitcode::kUsage;
    }
    Swarm swarm{options};
    for (int i = 1; i <= options.clients; ++i) swarm.clients.push_back(std::make_unique<SwarmClient>(i, options));

    std::unique_ptr<SwarmMetrics> metrics;
    uint64_t lastFrames = 0;
    FrameHistogram::Counts lastCounts{};
    auto lastAt = swarm.start;
    std::mutex figuresMutex;
    SwarmFigures latest;
    latest.clients = options.clients;
    if (options.metricsPort >= 0) {
        std::string error;
        metrics = SwarmMetrics::Start(options.metricsPort, [&] {
            std::lock_guard lock(figuresMutex);
            return PrometheusText(latest);
        }, error);
        if (!metrics) {
            orvel::Log::Error("gameshell: --metrics: " + error);
            return exitcode::kUsage;
        }
        orvel::Log::Info("gameshell: swarm metrics on http://127.0.0.1:" + std::to_string(metrics->port()) + "/metrics");
        if (!options.portFile.empty()) std::ofstream(options.portFile) << metrics->port() << '\n';
    }

    int threads = options.threads > 0 ? options.threads : int(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::min(threads, options.clients);
    orvel::Log::Info("gameshell: swarm of " + std::to_string(options.clients) + " clients of " + options.app + " on " +
                     std::to_string(threads) + " threads, data in " + options.data);
    NoteSignals();
    swarm.threadsLeft = threads;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back([&swarm, t, threads] { swarm.Stepper(t, threads); });

    Report report(options.table);
    auto nextReport = swarm.start + std::chrono::seconds(1);
    while (swarm.threadsLeft.load() > 0) {
        if (int sig = PendingSignal(); sig && !swarm.quitSignal.load()) swarm.quitSignal = sig;
        if (Clock::now() >= nextReport) {
            SwarmFigures f = swarm.Figures(lastFrames, lastCounts, lastAt);
            {
                std::lock_guard lock(figuresMutex);
                latest = f;
            }
            report.Show(f);
            nextReport += std::chrono::seconds(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (auto& thread : pool) thread.join();
    SwarmFigures f = swarm.Figures(lastFrames, lastCounts, lastAt);
    {
        std::lock_guard lock(figuresMutex);
        latest = f;
    }
    report.Show(f);
    report.End();

    // The end: totals, and each failed client with its log.
    auto all = swarm.frames.counts();
    double perClient = options.clients > 0 ? double(f.peakMemoryBytes) / options.clients / (1024.0 * 1024.0) : 0;
    int interrupted = 0;
    for (auto& c : swarm.clients) interrupted += c->interrupted() ? 1 : 0;
    std::string interruptedText = interrupted ? ", " + std::to_string(interrupted) + " interrupted" : "";
    char line[640];
    std::snprintf(line, sizeof line,
                  "gameshell: swarm over after %.1f s: %d clients, %d ended cleanly, %d failed%s; %llu frames, frame time "
                  "p50 %.2f ms p99 %.2f ms; peak memory %.0f MiB (%.1f MiB per client); %llu bytes sent, %llu received, %llu reconnects",
                  f.seconds, f.clients, f.done - interrupted, f.failed, interruptedText.c_str(), (unsigned long long)f.frames, FrameHistogram::Quantile(all, 0.5),
                  FrameHistogram::Quantile(all, 0.99), double(f.peakMemoryBytes) / (1024.0 * 1024.0), perClient,
                  (unsigned long long)f.bytesSent, (unsigned long long)f.bytesReceived, (unsigned long long)f.reconnects);
    orvel::Log::Info(line);
    int failed = 0;
    for (auto& c : swarm.clients) {
        if (c->state() != ClientState::Failed) continue;
        if (++failed <= 20)
            orvel::Log::Error("gameshell: swarm client " + std::to_string(c->index()) + " failed: " + c->failure() +
                              "; log: " + c->logPath());
    }
    if (failed > 20) orvel::Log::Error("gameshell: and " + std::to_string(failed - 20) + " more clients failed; their logs are in " + options.data);
    // Interrupted, the swarm says so whatever the clients did: the run is not a verdict.
    if (int sig = swarm.quitSignal.load()) return exitcode::kSignalBase + sig;
    if (failed) return exitcode::kFailure;
    return exitcode::kOk;
}
