// Many clients in one process against one process per client: N demo clients that stay in game
// (the demo's session with its quit taken out) run for S seconds, as `gameshell swarm` and as N
// `gameshell run` processes at the same time, both against the dev servers, in R rounds of one
// of each; every line is the median of the rounds.
//
//   swarm.memory_per_client     peak resident memory / N (the reference: the sum of each process's peak / N)
//   swarm.cpu_per_client_frame  CPU time (user + system) / frames stepped by all clients
//   swarm.clients_at_30fps      the clients this machine's cores keep at 30 frames per second, from the
//                               CPU per client-frame (cores / (30 x CPU per frame)); higher is better
//
// SWARM_BENCH_CLIENTS (default 20), SWARM_BENCH_SECONDS (default 6) and SWARM_BENCH_ROUNDS
// (default 3) set the size; keep it short on a shared machine.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/Bench.h"
#include "bench/common/DemoScratch.h"
#include "bench/common/Process.h"

namespace fs = std::filesystem;

namespace {

using namespace bench::process;

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : fallback;
}

struct Usage {
    int status = -1;
    double cpuSeconds = 0;
    double peakMiB = 0;
};

Usage Wait(pid_t pid) {
    Usage u;
    int status = 0;
    rusage r{};
    wait4(pid, &status, 0, &r);
    u.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    u.cpuSeconds = double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
    u.peakMiB = double(r.ru_maxrss) / 1024;  // KiB on Linux
    return u;
}

// Frames a log says a client stepped: "quit after N frames" (one per client).
uint64_t FramesIn(const std::string& log) {
    static const std::regex quit("quit after (\\d+) frames");
    uint64_t frames = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), quit), end; it != end; ++it) frames += std::stoull((*it)[1]);
    return frames;
}

class Demo {
public:
    Demo(fs::path bin, fs::path source) : scratch_(std::move(bin), std::move(source), "gameshell-swarm-bench"), root(scratch_.root()) {}

    void Prepare() {
        // Idle in game: the session never quits; --seconds ends each client.
        scratch_.Prepare([](const fs::path& src) {
            fs::path game = src / "lua/Logic/Game.lua";
            WriteFile(game, ReplaceAll(ReadFile(game), "OrvelEngine.Application.Quit()", "-- stays in game"));
        });
    }

    // One swarm of n clients for `seconds`.
    Usage Swarm(int n, int seconds, uint64_t& frames) {
        fs::path out = root / "swarm.out";
        fs::remove_all(root / "swarm");
        pid_t pid = Spawn({(scratch_.bin() / "gameshell").string(), "swarm", "--app", (root / "app").string(), "--clients", std::to_string(n),
                           "--threads", "4", "--ramp", "0", "--data", (root / "swarm").string(), "--platform", "android",
                           "--seconds", std::to_string(seconds), "--mic", "none"},
                          out);
        Usage u = Wait(pid);
        frames = 0;
        for (int i = 1; i <= n; ++i) frames += FramesIn(ReadFile(root / "swarm" / ("client-" + std::to_string(i)) / "gameshell.log"));
        if (u.status != 0) throw std::runtime_error("the swarm failed (" + std::to_string(u.status) + "):\n" + ReadFile(out));
        return u;
    }

    // The same n clients as n processes at once: the sum of their CPU and of their peaks.
    Usage Processes(int n, int seconds, uint64_t& frames) {
        std::vector<pid_t> pids;
        fs::create_directories(root / "runs");
        for (int i = 1; i <= n; ++i) {
            fs::path data = root / "runs" / ("client-" + std::to_string(i));
            fs::path log = root / "runs" / ("client-" + std::to_string(i) + ".log");
            fs::remove_all(data);
            fs::remove(log);  // a log goes on where the last one ended: each round counts its own frames
            pids.push_back(Spawn({(scratch_.bin() / "gameshell").string(), "run", "--app", (root / "app").string(), "--data", data.string(),
                                  "--platform", "android", "--dialog", "ok", "--seconds", std::to_string(seconds), "--mic", "none",
                                  "--log", log.string()},
                                 fs::path{}));
        }
        Usage total;
        total.status = 0;
        frames = 0;
        for (int i = 0; i < n; ++i) {
            Usage u = Wait(pids[size_t(i)]);
            total.cpuSeconds += u.cpuSeconds;
            total.peakMiB += u.peakMiB;
            if (u.status != 3) total.status = u.status;  // 3: the time limit, the expected end
            frames += FramesIn(ReadFile(root / "runs" / ("client-" + std::to_string(i + 1) + ".log")));
        }
        if (total.status != 0) throw std::runtime_error("a separate client failed with " + std::to_string(total.status));
        return total;
    }

private:
    bench::DemoScratch scratch_;
    const fs::path& root;
};

int Main() {
    const char* names[] = {"swarm.memory_per_client", "swarm.cpu_per_client_frame", "swarm.clients_at_30fps"};
    fs::path bin = BuildDir(), source = SourceDir();
    for (const char* tool : {"gameshell", "gameshell-pack", "gameshell-devserver"})
        if (access((bin / tool).c_str(), X_OK) != 0) {
            for (const char* name : names) bench::Skip(name, std::string(tool) + " is not built in " + bin.string());
            return 0;
        }
    int n = EnvInt("SWARM_BENCH_CLIENTS", 20);
    int seconds = EnvInt("SWARM_BENCH_SECONDS", 6);
    int rounds = EnvInt("SWARM_BENCH_ROUNDS", 3);
    int cores = int(std::max(1u, std::thread::hardware_concurrency()));

    Demo demo(bin, source);
    demo.Prepare();
    // Per round, each line's two figures; the sides alternate, so that a change of load over the
    // rounds falls on both.
    std::vector<double> figures[3][2];
    for (int round = 0; round < rounds; ++round) {
        uint64_t oursFrames = 0, refFrames = 0;
        Usage ours = demo.Swarm(n, seconds, oursFrames);
        Usage ref = demo.Processes(n, seconds, refFrames);
        std::fprintf(stderr, "swarm: %d clients, %.1f s CPU, %llu frames, peak %.1f MiB; processes: %.1f s CPU, %llu frames, peaks %.1f MiB\n",
                     n, ours.cpuSeconds, (unsigned long long)oursFrames, ours.peakMiB, ref.cpuSeconds,
                     (unsigned long long)refFrames, ref.peakMiB);
        if (!oursFrames || !refFrames) throw std::runtime_error("no frames were counted");
        double oursPerFrame = ours.cpuSeconds / double(oursFrames), refPerFrame = ref.cpuSeconds / double(refFrames);
        const double values[3][2] = {{ours.peakMiB / n, ref.peakMiB / n},
                                     {oursPerFrame * 1e6, refPerFrame * 1e6},
                                     {cores / (30 * oursPerFrame), cores / (30 * refPerFrame)}};
        for (int line = 0; line < 3; ++line)
            for (int side = 0; side < 2; ++side) figures[line][side].push_back(values[line][side]);
    }

    auto report = [&](int line, const char* unit, bench::Target target, const bench::Conditions& conditions) {
        bench::Report(names[line], bench::Paired(figures[line][0], figures[line][1]), bench::Cost(1, unit), target, conditions);
    };
    auto conditions = [&] { return bench::Conditions().Add("clients", n).Add("seconds", seconds).Add("threads", 4); };
    report(0, "MiB", bench::AtMost(1.0), conditions().Add("target_mib", 8));
    report(1, "us", bench::AtMost(1.0), conditions());
    report(2, "clients", bench::AtLeast(1.0), conditions().Add("fps", 30));
    return 0;
}

}  // namespace

int main() {
    try {
        return Main();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_swarm: %s\n", e.what());
        return 1;
    }
}
