// bench_startup: the demo app from launch to "Game.OnInitOK" with current content: wall-clock
// milliseconds, the frame it runs in, and the peak resident size of the process.
//
// Prepares the demo the way the end-to-end tests do (content and app package built by the real
// gameshell-pack into a scratch folder, the real dev servers on free ports), runs the app once to
// bring its data folder up to date, then launches it N times. Each launch is timed from fork to
// the moment its "Demo: Game.OnInitOK" line arrives on the output pipe; the app is then told to
// quit (SIGTERM: it quits at the next frame) and wait4 gives its peak resident size.
//
// The binaries are found in GAMESHELL_BUILD_DIR (set by scripts/bench), else in the folder above
// this program's (build-release/bench/bench_startup -> build-release).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/Bench.h"
#include "bench/common/Main.h"
#include "bench/common/DemoScratch.h"
#include "bench/common/Process.h"

namespace fs = std::filesystem;

namespace {

const char* const kStarted = "Demo: Game.OnInitOK";
// Lines that say the content was not current at launch: the launch would time an update.
const char* const kNotCurrent[] = {"Decompressing files:>", "Downloading resource files"};
constexpr double kLaunchTimeout = 30;  // seconds a launch may take to reach kStarted

using namespace bench::process;

size_t CountFiles(const fs::path& dir) {
    size_t n = 0;
    for (auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) ++n;
    return n;
}

struct Launch {
    double ms = 0;
    long frame = -1;  // -1: the line names no frame
    double peakMiB = 0;
};

// The demo in a scratch folder (sources, built content and app package, dev servers) and its data folder.
class Demo {
public:
    Demo(fs::path bin, fs::path source) : scratch_(std::move(bin), std::move(source), "gameshell-startup") {}

    void Prepare() {
        // The second package (priority 2): held back from the start-up update once the first run is over.
        scratch_.Prepare([](const fs::path& src) { WriteFile(src / "assets/2/extra/Notes.txt", std::string(300000, 'n')); });
        contentFiles = CountFiles(scratch_.content());
    }

    // The first run: unpacks the shipped content, downloads the rest, plays the session to its quit.
    void FirstRun() {
        fs::path out = scratch_.root() / "first.out";
        int code = bench::DemoScratch::RunToEnd(Command(30), out);
        std::string text = ReadFile(out);
        if (code != 0 || text.find(kStarted) == std::string::npos)
            throw std::runtime_error("the first run failed (exit code " + std::to_string(code) + "):\n" + text);
    }

    // One launch to kStarted with current content, then a quit.
    Launch Time() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        double start = bench::Now();
        pid_t pid = Spawn(Command(kLaunchTimeout), fds[1]);
        close(fds[1]);

        Launch launch;
        std::string output, line;
        bool started = false, ended = false;
        while (true) {
            pollfd p{fds[0], POLLIN, 0};
            int left = int((start + kLaunchTimeout + 5 - bench::Now()) * 1000);
            if (left <= 0 || poll(&p, 1, left) <= 0) break;
            char buf[4096];
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) {  // the app quit (or was told to, and did)
                ended = true;
                break;
            }
            if (started) continue;  // drain, so that the app never blocks on a full pipe while quitting
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] != '\n') {
                    line += buf[i];
                    continue;
                }
                char stamp[32];
                std::snprintf(stamp, sizeof stamp, "%8.1f ms  ", (bench::Now() - start) * 1e3);
                output += stamp + line + "\n";
                for (const char* bad : kNotCurrent)
                    if (line.find(bad) != std::string::npos) notCurrent_ = line;
                if (!started && line.find(kStarted) != std::string::npos) {
                    launch.ms = (bench::Now() - start) * 1e3;
                    started = true;
                    if (size_t at = line.rfind(" at frame "); at != std::string::npos) launch.frame = std::atol(line.c_str() + at + 10);
                    kill(pid, SIGTERM);
                }
                line.clear();
            }
        }
        close(fds[0]);
        if (!ended) kill(pid, SIGKILL);  // out of time, before the line or while quitting
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        if (!started) throw std::runtime_error("a launch never reached \"" + std::string(kStarted) + "\":\n" + output + line);
        if (!notCurrent_.empty()) throw std::runtime_error("the content was not current at launch: " + notCurrent_);
        launch.peakMiB = double(usage.ru_maxrss) / 1024;  // KiB on Linux
        lastOutput = std::move(output);
        return launch;
    }

    size_t contentFiles = 0;
    std::string lastOutput;  // the last launch's lines to kStarted, each with its arrival time

private:
    std::vector<std::string> Command(double seconds) const {
        const fs::path& root = scratch_.root();
        return {(scratch_.bin() / "gameshell").string(), "run", "--app", (root / "app").string(), "--data", (root / "data").string(),
                "--platform", "android", "--network", "wifi", "--dialog", "ok", "--seconds", std::to_string(seconds)};
    }

    bench::DemoScratch scratch_;
    std::string notCurrent_;
};

int Main() {
    const char* names[] = {"startup.ms", "startup.frames", "startup.peak_rss"};
    fs::path bin = BuildDir(), source = SourceDir();
    for (const char* tool : {"gameshell", "gameshell-pack", "gameshell-devserver"}) {
        if (access((bin / tool).c_str(), X_OK) != 0) {
            for (const char* name : names) bench::Skip(name, std::string(tool) + " is not built in " + bin.string());
            return 0;
        }
    }
    if (!fs::is_directory(source / "examples/demo/src")) {
        for (const char* name : names) bench::Skip(name, "no demo sources in " + source.string());
        return 0;
    }

    int runs = bench::Runs(7);
    Demo demo(bin, source);
    demo.Prepare();
    demo.FirstRun();
    std::vector<double> ms, frames, peak;
    for (int i = 0; i < runs; ++i) {
        Launch l = demo.Time();
        ms.push_back(l.ms);
        frames.push_back(double(l.frame));
        peak.push_back(l.peakMiB);
        std::fprintf(stderr, "launch %d: %.1f ms, frame %ld, peak %.2f MiB\n", i + 1, l.ms, l.frame, l.peakMiB);
    }

    // Where the time goes: the lines of the last launch as they arrived (in the program's log).
    std::fprintf(stderr, "the last launch, line by line:\n%s", demo.lastOutput.c_str());

    auto conditions = [&] {
        return bench::Conditions()
            .Add("content_files", demo.contentFiles)
            .Add("content", "current")
            .Add("until", "Game.OnInitOK")
            .Add("platform", "android")
            .Add("runs", runs);
    };
    bench::Report("startup.ms", {bench::Median(ms), "ms"}, std::nullopt, bench::ForInformation(), conditions());
    if (*std::min_element(frames.begin(), frames.end()) < 0)
        bench::Skip("startup.frames", "the \"Game.OnInitOK\" line of the demo names no frame (\" at frame N\")");
    else
        bench::Report("startup.frames", {bench::Median(frames), "frames"}, std::nullopt, bench::ForInformation(), conditions());
    bench::Report("startup.peak_rss", {bench::Median(peak), "MiB"}, std::nullopt, bench::ForInformation(), conditions());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return bench::Main("bench_startup", argc, argv, [](const bench::Args&) { return Main(); });
}
