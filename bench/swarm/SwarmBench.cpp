// Many clients in one process, measured as they run: N demo clients (the full demo: update, login,
// chat, voice, music, walk, widgets; its session's logout and quit taken out, so they stay in
// game) in one `gameshell swarm`, against a sample of the same clients each in a process of its
// own, and against the least a client can cost (a bare LuaJIT state with the game's scripts
// loaded and one socket). Figures come from the processes while they run (/proc, and each swarm's
// metrics endpoint for its frames and client states), never from an extrapolation:
//
//   swarm.clients_in_game        clients that reached the game, of N
//   swarm.fps_per_client         the lowest frame rate any client held in game, against 30
//   swarm.cpu_per_client_frame   CPU (user + system) per client-frame once every client is in game
//   swarm.memory_per_client      resident memory of the process / N, against the processes' and 8 MiB
//   swarm.memory_floor           the same against the bare client (a lower bound, for information)
//   swarm.threads_per_client     threads / N, against a process's threads
//   swarm.descriptors_per_client open descriptors / N, against a process's and the budget of 6
//   swarm.start_rate             clients a second reaching the game, against the ramp asked for
//   swarm.start_cpu              CPU of one client's start (all CPU until the last is in game, less
//                                the frames' share), against a process's start
//   swarm.teardown_cpu           CPU of one client's end, from the interrupt to the exit
//
// SWARM_BENCH_CLIENTS (default 20), SWARM_BENCH_SECONDS (the steady window, default 5),
// SWARM_BENCH_PROCESSES (the sample of separate processes, default 4) and SWARM_BENCH_RAMP
// (default 100 a second, the swarm's own default) set the size; SWARM_BENCH_DATA puts the clients'
// data folders elsewhere (/dev/shm: the disk out of the figures). The full size, as docs/swarm.md
// reports it: SWARM_BENCH_CLIENTS=2000 scripts/bench build-release swarm.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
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
using Clock = std::chrono::steady_clock;

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : fallback;
}

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// ---- one process, seen from outside ----

double CpuSeconds(pid_t pid) {
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) utime = std::stod(field);
        if (i == 15) stime = std::stod(field);
    }
    return (utime + stime) / double(sysconf(_SC_CLK_TCK));
}

struct ProcFigures {
    double rssMiB = 0;
    int threads = 0;
    int descriptors = 0;
};

ProcFigures Figures(pid_t pid) {
    ProcFigures f;
    std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) f.rssMiB = std::stod(line.substr(6)) / 1024;
        if (line.rfind("Threads:", 0) == 0) f.threads = std::stoi(line.substr(8));
    }
    std::error_code ec;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end; it.increment(ec))
        ++f.descriptors;
    return f;
}

// GET /metrics from a swarm on loopback; empty when it does not answer.
std::string Metrics(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return {};
    timeval timeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        const char request[] = "GET /metrics HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (write(fd, request, sizeof request - 1) == ssize_t(sizeof request - 1)) {
            char buffer[16384];
            for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, size_t(n));
        }
    }
    ::close(fd);
    return answer;
}

double MetricValue(const std::string& text, const std::string& name) {
    size_t at = text.find("\n" + name + " ");
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + name.size() + 2);
}

// A `gameshell swarm` of `clients`, with its metrics port.
struct Swarm {
    pid_t pid = -1;
    int clients = 0;
    int port = 0;
    fs::path data, out, portFile;

    struct State {
        double frames = 0;
        int inGame = 0, ended = 0;  // ended: done or failed
        bool ok = false;
    };
    State Read() const {
        State s;
        std::string text = Metrics(port);
        double frames = MetricValue(text, "gameshell_swarm_frames_total");
        if (frames < 0) return s;
        s.ok = true;
        s.frames = frames;
        s.inGame = int(MetricValue(text, "gameshell_swarm_clients{state=\"in_game\"}"));
        s.ended = int(MetricValue(text, "gameshell_swarm_clients{state=\"done\"}") +
                      MetricValue(text, "gameshell_swarm_clients{state=\"failed\"}"));
        return s;
    }
};

// The figures of one group of processes holding `clients` in all.
struct Measured {
    int clients = 0;
    int inGame = 0;
    double minFps = 0, fpsP1 = 0, fpsMedian = 0;
    double cpuPerFrameUs = 0;
    double rssPerClientMiB = 0;
    double threadsPerClient = 0;
    double descriptorsPerClient = 0;
    double startRate = 0;  // clients a second reaching the game
    double startCpuMs = 0;
    double teardownCpuMs = 0;
    double steadySeconds = 0;
    double steadyFps = 0;  // frames per client and second in the steady window, on average
};

// The lowest in-game frame rate in the clients' logs ("in game 12.3 s at 29.9 fps"), and how many
// reached the game.
void ReadClientLogs(const std::vector<fs::path>& logs, Measured& m) {
    static const std::regex inGame("in game ([0-9.]+) s at ([0-9.]+) fps");
    std::vector<std::pair<double, double>> rates;  // (fps, seconds in game)
    for (const fs::path& log : logs) {
        std::string text = ReadFile(log);
        std::smatch match;
        if (std::regex_search(text, match, inGame)) rates.emplace_back(std::stod(match[2]), std::stod(match[1]));
    }
    int reached = int(rates.size());
    std::sort(rates.begin(), rates.end());
    m.minFps = rates.empty() ? 0 : rates.front().first;
    m.fpsP1 = rates.empty() ? 0 : rates[rates.size() / 100].first;
    m.fpsMedian = rates.empty() ? 0 : rates[rates.size() / 2].first;
    if (!rates.empty())
        std::fprintf(stderr, "in-game frame rates: lowest %.1f fps (in game %.1f s), 1st percentile %.1f, median %.1f\n",
                     rates.front().first, rates.front().second, m.fpsP1, m.fpsMedian);
    m.inGame = std::min(m.inGame, reached);
}

class Demo {
public:
    Demo(fs::path bin, fs::path source) : scratch_(std::move(bin), std::move(source), "gameshell-swarm-bench"), root(scratch_.root()) {}

    void Prepare() {
        scratch_.WithMedia();
        // Kept in game: the session neither logs out nor quits; the bench ends the clients.
        scratch_.Prepare([](const fs::path& src) {
            fs::path game = src / "lua/Logic/Game.lua";
            std::string text = ReadFile(game);
            text = ReplaceAll(text, "    Network.Logout()\n", "    -- stays logged in\n");
            text = ReplaceAll(text, "OrvelEngine.Application.Quit()", "-- stays in game");
            WriteFile(game, text);
        });
    }

    // Groups of swarms (one of N, or N of one) started together and measured together.
    Measured Run(int groups, int clientsEach, int ramp, int steadySeconds, const std::string& name) {
        std::vector<Swarm> swarms(static_cast<size_t>(groups));
        auto start = Clock::now();
        for (int g = 0; g < groups; ++g) {
            Swarm& s = swarms[size_t(g)];
            s.clients = clientsEach;
            fs::path dir = DataRoot() / name / ("swarm-" + std::to_string(g + 1));
            fs::remove_all(dir);
            fs::create_directories(dir);
            s.data = dir / "data";
            s.out = dir / "swarm.out";
            s.portFile = dir / "port";
            s.pid = Spawn({(scratch_.bin() / "gameshell").string(), "swarm", "--app", (root / "app").string(), "--clients",
                           std::to_string(clientsEach), "--ramp", std::to_string(ramp), "--data", s.data.string(), "--platform",
                           "android", "--seconds", "3600", "--mic", "tone:523", "--metrics", "0", "--metrics-port-file",
                           s.portFile.string()},
                          s.out);
        }
        int total = groups * clientsEach;
        auto fail = [&](const std::string& why) {
            for (Swarm& s : swarms) kill(s.pid, SIGKILL);
            for (Swarm& s : swarms) waitpid(s.pid, nullptr, 0);
            throw std::runtime_error(name + ": " + why + "\n" + ReadFile(swarms[0].out));
        };
        // Every client in game (or ended, which the figures then show).
        double limit = double(clientsEach) / ramp + 120;
        Measured m;
        m.clients = total;
        double framesAll = 0, cpuAll = 0;
        for (;;) {
            if (Since(start) > limit) fail("not every client reached the game within " + std::to_string(int(limit)) + " s");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            int inGame = 0, ended = 0;
            double frames = 0;
            bool all = true;
            for (Swarm& s : swarms) {
                if (!s.port) s.port = PortOf("port=" + ReadFile(s.portFile), "port");
                Swarm::State st = s.port ? s.Read() : Swarm::State{};
                if (!st.ok) {
                    all = false;
                    continue;
                }
                inGame += st.inGame;
                ended += st.ended;
                frames += st.frames;
            }
            if (all && inGame + ended >= total) {
                m.inGame = inGame;
                m.startRate = total / Since(start);
                framesAll = frames;
                for (Swarm& s : swarms) cpuAll += CpuSeconds(s.pid);
                break;
            }
        }
        // The steady state: every client in game, nothing starting.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        auto sample = [&](double& cpu, double& frames) {
            cpu = frames = 0;
            for (Swarm& s : swarms) {
                frames += s.Read().frames;
                cpu += CpuSeconds(s.pid);
            }
        };
        double cpu0, frames0, cpu1, frames1;
        sample(cpu0, frames0);
        auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(steadySeconds));
        sample(cpu1, frames1);
        m.steadySeconds = Since(t0);
        ProcFigures sum;
        for (Swarm& s : swarms) {
            ProcFigures f = Figures(s.pid);
            sum.rssMiB += f.rssMiB;
            sum.threads += f.threads;
            sum.descriptors += f.descriptors;
        }
        if (frames1 <= frames0) fail("no frames in the steady window");
        double perFrame = (cpu1 - cpu0) / (frames1 - frames0);
        m.cpuPerFrameUs = perFrame * 1e6;
        m.steadyFps = (frames1 - frames0) / m.steadySeconds / total;
        m.rssPerClientMiB = sum.rssMiB / total;
        m.threadsPerClient = double(sum.threads) / total;
        m.descriptorsPerClient = double(sum.descriptors) / total;
        m.startCpuMs = std::max(0.0, cpuAll - framesAll * perFrame) / total * 1e3;

        // The end: an interrupt, as a soak's operator ends it; each swarm exits 128 + SIGINT.
        double cpuAtSignal = 0;
        for (Swarm& s : swarms) cpuAtSignal += CpuSeconds(s.pid);
        for (Swarm& s : swarms) kill(s.pid, SIGINT);
        double cpuEnd = 0;
        for (Swarm& s : swarms) {
            int status = 0;
            rusage r{};
            wait4(s.pid, &status, 0, &r);
            cpuEnd += double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
            int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            if (code != 128 + SIGINT)
                throw std::runtime_error(name + ": a swarm ended with " + std::to_string(code) + " on SIGINT:\n" + ReadFile(s.out));
        }
        m.teardownCpuMs = std::max(0.0, cpuEnd - cpuAtSignal) / total * 1e3;
        std::vector<fs::path> logs;
        for (Swarm& s : swarms)
            for (int i = 1; i <= s.clients; ++i) logs.push_back(s.data / ("client-" + std::to_string(i)) / "gameshell.log");
        ReadClientLogs(logs, m);
        std::fprintf(stderr,
                     "%s: %d clients, %d in game, lowest %.1f fps (%.2f on average once all are in game), %.0f us CPU per client-frame, %.2f MiB, %.3f threads and %.2f "
                     "descriptors per client, %.1f clients/s to the game, start %.1f ms and teardown %.1f ms CPU per client\n",
                     name.c_str(), m.clients, m.inGame, m.minFps, m.steadyFps, m.cpuPerFrameUs, m.rssPerClientMiB, m.threadsPerClient,
                     m.descriptorsPerClient, m.startRate, m.startCpuMs, m.teardownCpuMs);
        return m;
    }

    // The floor: `count` bare clients in a child process of this program (--bare).
    double BareClientMiB(int count, const fs::path& self) {
        fs::path out = root / "bare.out";
        int status = DemoScratch::RunToEnd({self.string(), "--bare", std::to_string(count), (root / "src/lua").string(),
                                            std::to_string(GamePort())},
                                           out);
        std::string text = ReadFile(out);
        size_t at = text.find("bare_mib_per_client=");
        if (status != 0 || at == std::string::npos) throw std::runtime_error("the bare clients failed:\n" + text);
        return std::atof(text.c_str() + at + 20);
    }

    // SWARM_BENCH_DATA: where the clients' data folders go (a tmpfs takes the disk out of the figures).
    fs::path DataRoot() const {
        const char* where = std::getenv("SWARM_BENCH_DATA");
        return where && *where ? fs::path(where) / root.filename() : root;
    }
    void RemoveData() {
        std::error_code ec;
        if (DataRoot() != root) fs::remove_all(DataRoot(), ec);
    }

private:
    int GamePort() const {
        std::string config = ReadFile(root / "src/lua/Config/DemoServer.lua");
        size_t at = config.find("port = ");
        return at == std::string::npos ? 0 : std::atoi(config.c_str() + at + 7);
    }

    using DemoScratch = bench::DemoScratch;
    DemoScratch scratch_;
    const fs::path& root;
};

double ResidentMiB() {
    std::istringstream status(ReadFile("/proc/self/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    return 0;
}

// --bare N DIR PORT: N LuaJIT states, each with every script under DIR compiled and kept, and
// one socket connected to the game server; prints the resident memory they added, per client.
int Bare(int count, const fs::path& scripts, int port) {
    std::vector<std::pair<std::string, std::string>> sources;
    for (const auto& entry : fs::recursive_directory_iterator(scripts))
        if (entry.path().extension() == ".lua") sources.emplace_back(entry.path().string(), ReadFile(entry.path()));
    double before = ResidentMiB();
    std::vector<lua_State*> states;
    std::vector<int> sockets;
    for (int i = 0; i < count; ++i) {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        for (auto& [name, text] : sources) {
            if (luaL_loadbuffer(L, text.data(), text.size(), ("@" + name).c_str()) != 0) {
                std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
                return 1;
            }
            luaL_ref(L, LUA_REGISTRYINDEX);
        }
        lua_gc(L, LUA_GCCOLLECT, 0);
        states.push_back(L);
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            std::fprintf(stderr, "bare client %d: no connection to the game server on port %d\n", i + 1, port);
            return 1;
        }
        sockets.push_back(fd);
    }
    std::printf("bare_mib_per_client=%.4f scripts=%zu\n", (ResidentMiB() - before) / count, sources.size());
    for (lua_State* L : states) lua_close(L);
    for (int fd : sockets) ::close(fd);
    return 0;
}

int Main(const fs::path& self) {
    const char* names[] = {"swarm.clients_in_game",  "swarm.fps_per_client",        "swarm.cpu_per_client_frame",
                           "swarm.memory_per_client", "swarm.memory_floor",         "swarm.threads_per_client",
                           "swarm.descriptors_per_client", "swarm.start_rate", "swarm.start_cpu", "swarm.teardown_cpu"};
    fs::path bin = BuildDir(), source = SourceDir();
    for (const char* tool : {"gameshell", "gameshell-pack", "gameshell-devserver"})
        if (access((bin / tool).c_str(), X_OK) != 0) {
            for (const char* name : names) bench::Skip(name, std::string(tool) + " is not built in " + bin.string());
            return 0;
        }
    int n = EnvInt("SWARM_BENCH_CLIENTS", 20);
    int steady = EnvInt("SWARM_BENCH_SECONDS", 5);
    int sample = std::min(n, EnvInt("SWARM_BENCH_PROCESSES", 4));
    int ramp = EnvInt("SWARM_BENCH_RAMP", 100);

    Demo demo(bin, source);
    demo.Prepare();
    Measured ours = demo.Run(1, n, ramp, steady, "swarm");
    Measured ref = demo.Run(sample, 1, ramp, steady, "processes");
    double bare = demo.BareClientMiB(std::min(n, 200), self);
    demo.RemoveData();

    auto conditions = [&] {
        return bench::Conditions().Add("clients", n).Add("processes", sample).Add("ramp", ramp).Add("steady_s", steady);
    };
    using bench::Figure;
    auto line = [&](const char* name, Figure o, Figure r, bench::Target t, bench::Conditions c) { bench::Report(name, o, r, t, c); };
    line(names[0], {double(ours.inGame), "clients"}, {double(n), "clients"}, bench::AtLeast(1), conditions());
    line(names[1], {ours.minFps, "fps"}, {30, "fps"}, bench::AtLeast(0.97), conditions().Add("measure", "lowest_client_in_game").Add("p1_fps", ours.fpsP1).Add("median_fps", ours.fpsMedian).Add("steady_fps", ours.steadyFps));
    line(names[2], {ours.cpuPerFrameUs, "us"}, {ref.cpuPerFrameUs, "us"}, bench::AtMost(1), conditions());
    line(names[3], {ours.rssPerClientMiB, "MiB"}, {ref.rssPerClientMiB, "MiB"}, bench::AtMost(1),
         conditions().Add("budget_mib", 8).Add("budget_ratio", ours.rssPerClientMiB / 8));
    line(names[4], {ours.rssPerClientMiB, "MiB"}, {bare, "MiB"}, bench::ForInformation(), conditions().Add("floor", "luajit+scripts+socket"));
    line(names[5], {ours.threadsPerClient, "threads"}, {ref.threadsPerClient, "threads"}, bench::AtMost(1),
         conditions().Add("threads_in_all", int(ours.threadsPerClient * n + 0.5)));
    line(names[6], {ours.descriptorsPerClient, "fds"}, {6, "fds"}, bench::AtMost(1),
         conditions().Add("processes_fds", ref.descriptorsPerClient));
    line(names[7], {ours.startRate, "clients/s"}, {double(ramp), "clients/s"}, bench::ForInformation(), conditions());
    line(names[8], {ours.startCpuMs, "ms"}, {ref.startCpuMs, "ms"}, bench::AtMost(1), conditions());
    line(names[9], {ours.teardownCpuMs, "ms"}, {ref.teardownCpuMs, "ms"}, bench::ForInformation(), conditions());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 5 && std::string(argv[1]) == "--bare") return Bare(std::atoi(argv[2]), argv[3], std::atoi(argv[4]));
        return Main(fs::canonical("/proc/self/exe"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_swarm: %s\n", e.what());
        return 1;
    }
}
