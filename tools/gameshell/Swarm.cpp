/*
 * Runs many clients in one process on a fixed pool of threads and turns the outcome into log
 * lines, optional report files and an exit status. RunSwarm checks the options, builds recorders
 * and clients, then starts one Stepper per thread, which steps its own share of the clients when
 * their frames are due. Meanwhile the calling thread publishes figures about once a second and
 * hands a signal on through `quitSignal`. Steppers count themselves out in `threadsLeft`; once
 * they are joined, the final totals, failures and thresholds are worked out.
 */
#include "tools/gameshell/Swarm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "orvel/Log.h"
#include "tools/gameshell/ExitCode.h"
#include "tools/gameshell/JUnitReport.h"
#include "tools/gameshell/Signals.h"
#include "tools/gameshell/SwarmClient.h"
#include "tools/gameshell/SwarmFailures.h"
#include "tools/gameshell/SwarmFigures.h"
#include "tools/gameshell/SwarmLimits.h"
#include "tools/gameshell/SwarmMetrics.h"
#include "tools/gameshell/SwarmRecorder.h"
#include "tools/gameshell/SwarmReport.h"
#include "tools/gameshell/SwarmShard.h"
#include "tools/gameshell/SwarmStages.h"
#include "tools/gameshell/SwarmSummary.h"
#include "tools/gameshell/SwarmThresholds.h"

namespace {

using Clock = std::chrono::steady_clock;
// How far behind a client's next frame may fall before its missed frames are dropped.
constexpr auto kCatchUp = std::chrono::milliseconds(100);

// Distinct series the scripts of one swarm may make (names times labels).
constexpr size_t kSeriesBudget = 2000;

// What the stepper threads and the reporting thread share. The vectors are filled before the pool
// starts and keep their size afterwards, so they are read without a lock. The two atomics carry
// control between the threads: the quit signal goes out to the steppers, and their endings come
// back. `options` is a reference, so the caller's options must outlive this.
struct Swarm {
    const SwarmOptions& options;
    SwarmSchedule schedule;
    std::optional<ShardPlace> shard;
    // Declared before the clients, so that they outlive them (network threads report into them).
    std::vector<std::unique_ptr<SwarmRecorder>> recorders{};
    std::vector<std::unique_ptr<SwarmClient>> clients{};  // this shard's, by global index
    FrameHistogram frames{};
    Clock::time_point start = Clock::now();
    std::atomic<int> quitSignal{0};  // set by the reporter; each thread quits its clients once
    std::atomic<int> threadsLeft{0};

    // Turns seconds since the swarm's start into a clock time. A value that is not finite has no
    // tick count to convert to, so it becomes the latest time point, which in practice means
    // never.
    Clock::time_point At(double seconds) const {
        if (!std::isfinite(seconds)) return Clock::time_point::max();
        return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }
    Clock::time_point StartTime(const SwarmClient& c) const { return At(schedule.of(c.index()).start); }
    Clock::time_point LeaveTime(const SwarmClient& c) const { return At(schedule.of(c.index()).leave); }

    // One pool thread: clients t, t + T, t + 2T, ... each built, stepped and ended here only.
    void Stepper(int first, int stride) {
        std::vector<SwarmClient*> mine;
        // With 3 threads, the first takes positions 0, 3 and 6 of this process's list. These are
        // positions, not client numbers, which in a shard may have gaps.
        for (size_t i = size_t(first); i < clients.size(); i += size_t(stride)) mine.push_back(clients[i].get());
        // Only the client at this position is checked for its start, so `mine` has to be in order
        // of start time: an early starter behind a late one would have to wait for it.
        size_t nextToStart = 0;
        bool quitSent = false;
        std::vector<SwarmClient*> running;
        for (;;) {
            auto now = Clock::now();
            int sig = quitSignal.load();
            // The quit is only a request. The clients are stepped on below until they stop
            // running, so this thread lives on until the last of its own has ended.
            if (sig && !quitSent) {
                quitSent = true;
                for (SwarmClient* c : running) c->RequestQuit(exitcode::kSignalBase + sig);
            }
            // Interrupted: clients not yet started never start.
            while (!sig && nextToStart < mine.size() && StartTime(*mine[nextToStart]) <= now) {
                SwarmClient* c = mine[nextToStart++];
                if (c->Start()) running.push_back(c);
            }
            // Counts the clients that will never start as dealt with; otherwise the exit test
            // below could not hold.
            if (sig) nextToStart = mine.size();
            auto wake = Clock::time_point::max();
            for (SwarmClient* c : running) {
                // The stages let it go: it quits as the app does, cleanly.
                if (!sig && !c->leaveAsked && LeaveTime(*c) <= now) {
                    c->leaveAsked = true;
                    c->Leave();
                }
                if (c->nextFrame <= now) {
                    c->Step(frames);
                    auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(c->frameInterval()));
                    // Counted from when the frame was due, not from when it ran, so short delays
                    // do not lower the rate. At 20 ms a frame, one due at 1000 ms that ends at
                    // 1030 is followed by one due at 1020, which runs at the next turn. Had it
                    // ended at 1300, the next would lie more than 100 ms back and be moved to
                    // 1300.
                    c->nextFrame += interval;
                    now = Clock::now();
                    // Held up by its thread-mates (a start, another client's long frame), it makes
                    // up the frames of the last 100 ms; further behind, it goes on from here.
                    if (c->nextFrame < now - kCatchUp) c->nextFrame = now;
                }
                // Asked again after the step, in which the client may have ended; an ended one
                // must not set the wake time.
                if (c->running()) {
                    wake = std::min(wake, c->nextFrame);
                    // Once asked to leave, its leave time is past. Counting it would make every
                    // sleep end at once and keep the thread spinning until the client is gone.
                    if (!c->leaveAsked) wake = std::min(wake, LeaveTime(*c));
                }
            }
            // Done after the loop, because erasing inside it would upset the iteration over
            // `running`.
            std::erase_if(running, [](SwarmClient* c) { return !c->running(); });
            // An empty `running` is not enough to stop: between two starts the thread has no
            // client to step but must wait for the next one.
            if (running.empty() && nextToStart >= mine.size()) break;
            if (nextToStart < mine.size()) wake = std::min(wake, StartTime(*mine[nextToStart]));
            // A signal is looked at within 50 ms even when nothing is due.
            wake = std::min(wake, Clock::now() + std::chrono::milliseconds(50));
            std::this_thread::sleep_until(wake);
        }
        // The thread's last act. The reporting loop ends when this reaches zero, so every way out
        // of the loop above must pass here.
        threadsLeft--;
    }

    // Adds up one set of figures from all clients and recorders. The three references hold the
    // totals of the previous call and are brought up to date here, so the frame rate and the two
    // frame time quantiles cover only the time since then, while the other counts run from the
    // start. Clients may go on stepping during the sum, so a set taken in mid-run is not of one
    // exact instant.
    SwarmFigures Figures(uint64_t& lastFrames, FrameHistogram::Counts& lastCounts, Clock::time_point& lastAt) const {
        SwarmFigures f;
        auto now = Clock::now();
        f.seconds = std::chrono::duration<double>(now - start).count();
        f.clients = int(clients.size());
        // Without stages the target keeps its default, and the count in the loop below is skipped
        // too.
        if (schedule.staged()) f.target = 0;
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
            if (schedule.staged()) {
                const ClientTimes& t = schedule.of(c->index());
                // The start counts and the leave does not: a client that stays from 10 s to 30 s
                // is wanted at 10.0 but no longer at 30.0.
                if (t.start <= f.seconds && f.seconds < t.leave) f.target++;
            }
        }
        for (auto& r : recorders) r->AddTo(f.series);
        if (shard) f.shard = std::to_string(shard->index);
        f.frameCounts = frames.counts();
        f.frameSumMs = frames.sumMs();
        FrameHistogram::Counts interval{};
        // The histogram only grows, so the difference is what this interval added: a bucket that
        // went from 40 to 55 counts 15.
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

// The live table redraws its rows in place: the figures, then one row per latency.
class Report {
public:
    explicit Report(bool table) : table_(table) {
        if (table_) std::printf("%s\n", TableHeader().c_str());
    }
    void Show(const SwarmFigures& f) {
        if (!table_) {
            orvel::Log::Info(SummaryLine(f));
            return;
        }
        // The cursor was left on the last latency row, so it climbs as many rows as were printed
        // below the figures last time. Each row is then cleared before its new text, so that a
        // shorter one leaves no remains. Newlines go before the rows, not after them, which keeps
        // this count equal to the number of latency rows.
        if (extraLines_ > 0) std::printf("\033[%dA", extraLines_);
        std::printf("\r\033[K%s", TableRow(f).c_str());
        std::vector<std::string> lines = LatencyLines(f);
        for (const std::string& line : lines) std::printf("\n\033[K%s", line.c_str());
        extraLines_ = int(lines.size());
        std::fflush(stdout);
    }
    void End() {
        if (table_) std::printf("\n");
    }

private:
    bool table_;
    int extraLines_ = 0;
};

// --junit: one test case per client; a failed one with its reason and log, an interrupted one
// passed with a note (the run was no verdict on it).
void WriteClientReport(const SwarmOptions& options, const std::vector<std::unique_ptr<SwarmClient>>& clients) {
    std::vector<JUnitCase> cases;
    for (auto& c : clients) {
        JUnitCase k;
        k.name = "client " + std::to_string(c->index());
        k.classname = "gameshell.swarm";
        // The time the frames stand for, not measured time: 500 frames at 0.02 s give 10 s.
        k.seconds = double(c->frames()) * c->frameInterval();
        k.output = std::to_string(c->frames()) + " frames, exit status " + std::to_string(c->exitStatus()) +
                   (c->interrupted() ? ", interrupted" : "") + "; log: " + c->logPath();
        if (c->state() == ClientState::Failed) {
            k.failure = c->failure();
            k.details = c->failure() + "\nlog: " + c->logPath();
        } else if (c->state() != ClientState::Done) {
            k.failure = "never started";
            k.details = *k.failure;
        }
        cases.push_back(std::move(k));
    }
    std::string error;
    // A report that cannot be written is only a warning and leaves the swarm's exit status as it
    // is.
    if (!WriteJUnit(options.junit, "gameshell swarm", cases, error)) orvel::Log::Warning("gameshell: " + error);
}

// The options that shape and judge the soak, checked before anything starts.
struct Soak {
    SwarmSchedule schedule;
    std::optional<ShardPlace> shard;
    std::vector<Threshold> thresholds;
};

// Fills `soak` from the options, or returns false with an error that names the option at fault.
// The schedule is made first because the shard check needs its number of clients.
bool PrepareSoak(const SwarmOptions& options, Soak& soak, std::string& error) {
    if (!options.stages.empty()) {
        std::vector<Stage> stages;
        if (!ParseStages(options.stages, stages, error)) {
            error = "--stages: " + error;
            return false;
        }
        soak.schedule = SwarmSchedule::FromStages(stages);
        if (soak.schedule.clients() == 0) {
            error = "--stages \"" + options.stages + "\" start no client; give a stage with clients, such as 30s:100";
            return false;
        }
        if (soak.schedule.clients() > 100000) {
            error = "--stages \"" + options.stages + "\" start " + std::to_string(soak.schedule.clients()) +
                    " clients in all; at most 100000";
            return false;
        }
    } else {
        soak.schedule = SwarmSchedule::Ramp(options.clients, options.ramp);
    }
    if (!options.shard.empty()) {
        ShardPlace place;
        if (!ResolveShard(options.shard, ProcessEnv, place, error)) {
            error = "--shard: " + error;
            return false;
        }
        // Can happen when there are more shards than clients: split 3 clients over 4 shards and at
        // least one shard gets none.
        if (place.Size(soak.schedule.clients()) == 0) {
            error = "--shard " + options.shard + ": shard " + std::to_string(place.index) + " of " + std::to_string(place.count) +
                    " owns none of the " + std::to_string(soak.schedule.clients()) + " clients; give more clients or fewer shards";
            return false;
        }
        soak.shard = place;
    }
    for (const std::string& text : options.thresholds) {
        Threshold t;
        if (!ParseThreshold(text, t, error)) {
            error = "--threshold " + error;
            return false;
        }
        soak.thresholds.push_back(t);
    }
    return true;
}

// The failed clients, by reason: a reason of one client reads as it always did.
void LogFailures(const std::vector<FailureGroup>& groups) {
    constexpr size_t kShown = 20;
    for (size_t i = 0; i < groups.size() && i < kShown; ++i) {
        const FailureGroup& g = groups[i];
        if (g.count == 1)
            orvel::Log::Error("gameshell: swarm client " + std::to_string(g.exampleClient) + " failed: " + g.exampleLine +
                              "; log: " + g.exampleLog);
        else
            orvel::Log::Error("gameshell: " + std::to_string(g.count) + " swarm clients failed: " + g.reason + "; e.g. client " +
                              std::to_string(g.exampleClient) + (g.exampleLine == g.reason ? "" : ": " + g.exampleLine) +
                              "; log: " + g.exampleLog);
    }
    // With 25 reasons, 20 are logged one by one and this line covers the other 5. `rest` adds up
    // their clients, not the reasons.
    if (groups.size() > kShown) {
        int rest = 0;
        for (size_t i = kShown; i < groups.size(); ++i) rest += groups[i].count;
        orvel::Log::Error("gameshell: and " + std::to_string(rest) + " more clients failed for " +
                          std::to_string(groups.size() - kShown) + " other reasons (--summary lists them all)");
    }
}

}  // namespace

// Each return before the pool starts is a usage error, given while no client runs. New checks
// belong up there as well: once the threads exist, returning without joining them would terminate
// the program.
int RunSwarm(const SwarmOptions& options) {
    namespace fs = std::filesystem;
    // The swarm's own lines are no client's: a log of their own (no listeners, no file) keeps
    // them out of the clients' listeners; they go to stderr and --log.
    orvel::Log::BindThread own(std::make_shared<orvel::LogTarget>());
    Soak soak;
    std::string error;
    if (!PrepareSoak(options, soak, error)) {
        orvel::Log::Error("gameshell: " + error);
        return exitcode::kUsage;
    }
    std::error_code ec;
    fs::create_directories(options.data, ec);
    if (ec) {
        orvel::Log::Error("gameshell: cannot create the data folder " + options.data + ": " + ec.message());
        return exitcode::kUsage;
    }
    // The comma makes the folder first and then tests `ec`; without --report neither happens.
    if (!options.report.empty() && (fs::create_directories(options.report, ec), ec)) {
        orvel::Log::Error("gameshell: --report: cannot create the folder " + options.report + ": " + ec.message());
        return exitcode::kUsage;
    }
    const int swarmClients = soak.schedule.clients();
    Swarm swarm{options, soak.schedule, soak.shard};
    std::vector<int> indices;
    // Clients are numbered from 1 across the whole swarm, so a shard keeps the global numbers of
    // those it owns.
    for (int i = 1; i <= swarmClients; ++i)
        if (!soak.shard || soak.shard->Owns(i)) indices.push_back(i);
    // Before anything starts: the clients' descriptors must fit, or the late ones fail for reasons
    // that are not theirs.
    DescriptorLimit limit = RaiseDescriptorLimit(int(indices.size()));
    if (!limit.fits) {
        orvel::Log::Error(DescriptorShortage(limit, int(indices.size())));
        return exitcode::kUsage;
    }
    // The memory figures' files are opened now, before the clients take descriptors.
    ResidentBytes();
    PeakResidentBytes();
    int threads = options.threads > 0 ? options.threads : int(std::max(1u, std::thread::hardware_concurrency()));
    // No more threads than clients, so that no stepper starts with nothing to do: 8 threads for 3
    // clients become 3.
    threads = std::min(threads, int(indices.size()));
    // One budget for all recorders, so the limit is for the swarm and not for each thread.
    auto budget = std::make_shared<SeriesBudget>(kSeriesBudget);
    for (int t = 0; t < threads; ++t) swarm.recorders.push_back(std::make_unique<SwarmRecorder>(budget));
    // The remainder gives the same split as the stride in Stepper: with 3 threads, the clients at
    // positions 1, 4 and 7 use recorder 1 and are stepped by thread 1. The two must change
    // together, or steppers would share recorders.
    for (size_t k = 0; k < indices.size(); ++k)
        swarm.clients.push_back(std::make_unique<SwarmClient>(indices[k], swarmClients, options, swarm.recorders[k % size_t(threads)].get()));

    uint64_t lastFrames = 0;
    FrameHistogram::Counts lastCounts{};
    auto lastAt = swarm.start;
    // Guards `latest`, which the reporting below writes and the metrics server's callback reads.
    std::mutex figuresMutex;
    SwarmFigures latest;
    // After what it serves: the server's threads read `latest` until it is destroyed.
    std::unique_ptr<SwarmMetrics> metrics;
    // Filled in before the server starts, so that a scrape ahead of the first report already shows
    // the number of clients and the shard.
    latest.clients = int(indices.size());
    if (soak.shard) latest.shard = std::to_string(soak.shard->index);
    if (options.metricsPort >= 0) {
        metrics = SwarmMetrics::Start(options.metricsPort, [&] {
            std::lock_guard lock(figuresMutex);
            return PrometheusText(latest);
        }, error, options.metricsAddress);
        if (!metrics) {
            orvel::Log::Error("gameshell: --metrics: " + error);
            return exitcode::kUsage;
        }
        // The port shown here and written to the file is the one the server reports, not the
        // option's value.
        orvel::Log::Info("gameshell: swarm metrics on http://" + options.metricsAddress + ":" + std::to_string(metrics->port()) + "/metrics");
        // A job waits for this file: one that cannot be written ends the swarm before it starts.
        if (!options.portFile.empty() && !(std::ofstream(options.portFile) << metrics->port() << '\n')) {
            orvel::Log::Error("gameshell: --metrics-port-file: cannot write " + options.portFile);
            return exitcode::kUsage;
        }
    }

    std::string place = soak.shard ? " (shard " + std::to_string(soak.shard->index) + " of " + std::to_string(soak.shard->count) +
                                         ", of " + std::to_string(swarmClients) + " in all)"
                                   : "";
    orvel::Log::Info("gameshell: swarm of " + std::to_string(indices.size()) + " clients" + place + " of " + options.app + " on " +
                     std::to_string(threads) + " threads, data in " + options.data +
                     (options.stages.empty() ? "" : ", stages " + options.stages));
    NoteSignals();
    // Set before any thread exists. Set afterwards, it could overwrite the countdown of a stepper
    // that had already finished, and the loop below would never see zero.
    swarm.threadsLeft = threads;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back([&swarm, t, threads] { swarm.Stepper(t, threads); });

    Report report(options.table);
    std::vector<SwarmSample> timeline;
    std::map<std::string, LatencyHistogram> lastLatency;
    // Passes one set of figures to the scrapers, the screen or log, and the timeline. The lock
    // covers only the copy, so a slow terminal does not hold up a scrape. The timeline grows only
    // when a report will use it.
    auto publish = [&](const SwarmFigures& f) {
        {
            std::lock_guard lock(figuresMutex);
            latest = f;
        }
        report.Show(f);
        if (!options.report.empty()) timeline.push_back(Sample(f, lastLatency));
    };
    auto nextReport = swarm.start + std::chrono::seconds(1);
    int peakThreads = 0, peakDescriptors = 0;  // what the clients cost the process, once a second
    while (swarm.threadsLeft.load() > 0) {
        // Only the first signal is handed on. It reaches the steppers through the atomic, and they
        // look at it at least every 50 ms when idle.
        if (int sig = PendingSignal(); sig && !swarm.quitSignal.load()) swarm.quitSignal = sig;
        if (Clock::now() >= nextReport) {
            publish(swarm.Figures(lastFrames, lastCounts, lastAt));
            peakThreads = std::max(peakThreads, ThreadCount());
            peakDescriptors = std::max(peakDescriptors, OpenDescriptors());
            // Counted from the due time, so reports keep to whole seconds after the start instead
            // of drifting by the length of each sleep.
            nextReport += std::chrono::seconds(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (auto& thread : pool) thread.join();
    // After the join no stepper changes the counters any more, so these are the final figures. The
    // last interval is usually shorter than a second.
    SwarmFigures f = swarm.Figures(lastFrames, lastCounts, lastAt);
    publish(f);
    report.End();

    // The end: totals, latencies, failures by reason, thresholds.
    auto all = swarm.frames.counts();
    double perClient = f.clients > 0 ? double(f.peakMemoryBytes) / f.clients / (1024.0 * 1024.0) : 0;
    int interrupted = 0;
    // Taken out of the done count in the line below and in the thresholds, so that a client
    // stopped by a signal does not pass for one that ended by itself.
    for (auto& c : swarm.clients) interrupted += c->interrupted() ? 1 : 0;
    std::string interruptedText = interrupted ? ", " + std::to_string(interrupted) + " interrupted" : "";
    char line[640];
    std::snprintf(line, sizeof line,
                  "gameshell: swarm over after %.1f s: %d clients, %d ended cleanly, %d failed%s; %llu frames, frame time "
                  "p50 %.2f ms p99 %.2f ms; peak memory %.0f MiB (%.1f MiB per client); %llu bytes sent, %llu received, %llu reconnects",
                  f.seconds, f.clients, f.done - interrupted, f.failed, interruptedText.c_str(), (unsigned long long)f.frames, FrameHistogram::Quantile(all, 0.5),
                  FrameHistogram::Quantile(all, 0.99), double(f.peakMemoryBytes) / (1024.0 * 1024.0), perClient,
                  (unsigned long long)f.bytesSent, (unsigned long long)f.bytesReceived, (unsigned long long)f.reconnects);
    orvel::Log::Info(line + place + "; " + std::to_string(f.series.downloadBytes) + " bytes downloaded");
    // The peaks are sampled with the reports, so a swarm that is over within its first second has
    // none and this line is left out.
    if (peakDescriptors > 0 && !indices.empty()) {
        char costs[200];
        std::snprintf(costs, sizeof costs, "gameshell: swarm peak of %d threads and %d file descriptors (%.1f a client)", peakThreads,
                      peakDescriptors, double(peakDescriptors) / double(indices.size()));
        orvel::Log::Info(costs);
    }
    for (const std::string& latency : LatencyLines(f)) orvel::Log::Info("gameshell: latency " + latency);
    FailureGroups groups;
    for (auto& c : swarm.clients)
        if (c->state() == ClientState::Failed) groups.Add(c->index(), c->reason(), c->logPath());
    std::vector<FailureGroup> failures = groups.Sorted();
    // Read once for each reason and not for each client, so a thousand clients that failed alike
    // cost one log file's reading.
    for (FailureGroup& g : failures) g.exampleTail = LogTail(g.exampleLog);
    LogFailures(failures);

    // Holds a pointer to `f.series`, so `f` must stay in place while the thresholds are evaluated.
    ThresholdInputs inputs{f.started, f.done - interrupted, f.failed, f.reconnects, f.seconds, all, &f.series};
    std::vector<ThresholdOutcome> outcomes;
    bool held = true;
    for (const Threshold& t : soak.thresholds) {
        ThresholdOutcome o = Evaluate(t, inputs);
        // Evaluate has already run when `held` is combined, so each threshold is judged and logged
        // even after one was crossed.
        held = held && o.ok;
        std::string text = "gameshell: threshold " + t.text + (o.ok ? " held: " : " crossed: ") + o.shown;
        if (o.ok) orvel::Log::Info(text);
        else orvel::Log::Error(text);
        outcomes.push_back(std::move(o));
    }
    if (!options.junit.empty()) WriteClientReport(options, swarm.clients);

    // Interrupted, the swarm says so whatever the clients did: the run is not a verdict.
    int status = exitcode::kOk;
    // A signal outranks the thresholds, and the thresholds outrank failed clients. With thresholds
    // given, 3 failed clients do not fail the run by themselves; without any, a single one does.
    if (int sig = swarm.quitSignal.load()) status = exitcode::kSignalBase + sig;
    else if (!soak.thresholds.empty()) status = held ? exitcode::kOk : exitcode::kFailure;
    else if (f.failed) status = exitcode::kFailure;
    if (!soak.thresholds.empty() && !swarm.quitSignal.load())
        orvel::Log::Info(std::string("gameshell: the thresholds ") + (held ? "held: the soak passed" : "were crossed: the soak failed"));

    if (!options.summary.empty() || !options.report.empty()) {
        // A swarm without shards is written as shard 0 of 1. `status` is copied here, so the
        // summary shows the verdict on the soak and not a failure to write the files below.
        SwarmEnd end{options.app, swarmClients, soak.shard ? soak.shard->index : 0, soak.shard ? soak.shard->count : 1,
                     options.stages, f, failures, outcomes, status};
        nlohmann::json summary = SummaryJson(end);
        if (!options.summary.empty() && !WriteWhole(options.summary, summary.dump(2) + "\n", error)) {
            orvel::Log::Error("gameshell: --summary: " + error);
            // A file that cannot be written turns a success into a failure, but never replaces the
            // status of a signal or of an earlier failure.
            if (status == exitcode::kOk) status = exitcode::kFailure;
        }
        if (!options.report.empty()) {
            if (WriteReport(options.report, summary, TimelineJson(timeline), error))
                orvel::Log::Info("gameshell: swarm report in " + (fs::path(options.report) / "index.html").string());
            else {
                orvel::Log::Error("gameshell: --report: " + error);
                if (status == exitcode::kOk) status = exitcode::kFailure;
            }
        }
    }

    // The last figures stay up for a scraper to see the end; a signal cuts it short.
    if (metrics && options.linger > 0 && !swarm.quitSignal.load()) {
        orvel::Log::Info("gameshell: the metrics stay up for " + std::to_string(int(std::ceil(options.linger))) + " s (--linger)");
        // PendingSignal is asked directly, because the loop that copied it into `quitSignal` has
        // ended. The status is settled by now, so a signal only shortens the wait.
        auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.linger));
        while (Clock::now() < until && !PendingSignal()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status;
}
