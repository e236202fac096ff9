// bench_update: the update path against reference tools on the same data.
//   md5file on a 256 MiB file            vs  openssl dgst -md5        (target >= 0.95x)
//   file-list check, 10,000 files, warm  vs  stat of the same files   (target <= 2x the time)
//   file client, one 256 MiB file        vs  curl                     (target >= 0.9x)
//   file client, 2,000 small files       vs  curl, one process        (target >= 0.8x)
// Each figure is the best of several runs; speeds are "x" of the reference (higher is better).
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/Prefs.h"
#include "orvel/web/FileClient.h"
#include "shell/update/Util.h"
#include "tests/support/NginxServer.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The best time of `runs` runs of fn; `prepare` runs untimed before each.
double Best(int runs, const std::function<void()>& fn, const std::function<void()>& prepare = nullptr) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        if (prepare) prepare();
        auto t0 = Clock::now();
        fn();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "bench_update: \"%s\" failed\n", command.c_str());
}

void Report(const char* what, double ours, double theirs, const char* reference, bool timeRatio) {
    // timeRatio: our time over theirs (lower is better); else their time over ours (a speed ratio).
    double ratio = timeRatio ? ours / theirs : theirs / ours;
    std::printf("%-40s ours %9.3f ms   %-22s %9.3f ms   %s %.2fx\n", what, ours * 1e3, reference, theirs * 1e3,
                timeRatio ? "time ratio" : "speed", ratio);
}

void MakeFile(const std::string& path, size_t size) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    std::string block = test::RandomBytes(1 << 20, 3);
    for (size_t done = 0; done < size; done += block.size()) out.write(block.data(), std::streamsize(std::min(block.size(), size - done)));
}

// Downloads urls[i] into paths[i], one after another, each started from the previous completion.
double FetchAll(const std::vector<std::string>& urls, const std::vector<std::string>& paths, bool md5) {
    orvel::web::FileClient client;
    std::mutex m;
    std::condition_variable cv;
    size_t next = 0;
    bool done = false;
    std::function<void()> startNext;
    orvel::web::FileOptions options;
    options.md5 = md5;
    orvel::web::FileEvents events;
    events.completed = [&](const orvel::web::FileResult& r) {
        if (!r.ok()) std::fprintf(stderr, "bench_update: %s\n", r.message.c_str());
        startNext();
    };
    startNext = [&] {
        if (next == urls.size()) {
            std::lock_guard lock(m);
            done = true;
            cv.notify_all();
            return;
        }
        size_t i = next++;
        client.Start(urls[i], paths[i], events, options);
    };
    auto t0 = Clock::now();
    startNext();
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    orvel::Log::SetConsoleEnabled(false);
    test::TempDir dir;
    std::printf("bench_update (data in %s)\n", dir.path().c_str());

    // MD5 of a large file.
    std::string big = dir / "www/big.bin";
    MakeFile(big, size_t(256) << 20);
    Util::md5file(big);  // warm the page cache
    double ours = Best(3, [&] { Util::md5file(big); });
    double theirs = Best(3, [&] { Run("openssl dgst -md5 " + big + " > /dev/null"); });
    Report("md5file 256 MiB", ours, theirs, "openssl dgst -md5", false);

    // The file-list check with a warm cache.
    {
        orvel::EngineOptions options;
        options.fixedDelta = 1.0 / 30;
        options.app.persistentDataPath = dir / "data";
        orvel::Engine engine(options);
        std::vector<std::string> files;
        std::vector<std::string> digests;
        for (int i = 0; i < 10000; ++i) {
            std::string name = dir / ("data/gameshell/c/" + std::to_string(i % 100) + "/f" + std::to_string(i) + ".orvel3d");
            std::string bytes = "content " + std::to_string(i);
            if (i % 100 == 0) fs::create_directories(fs::path(name).parent_path());
            std::ofstream(name, std::ios::binary) << bytes;
            files.push_back(name);
            digests.push_back(Util::md5(bytes));
        }
        for (size_t i = 0; i < files.size(); ++i) Util::CheckFileMd5(files[i], digests[i]);  // warm
        engine.Step();
        size_t okCount = 0;
        double check = Best(5, [&] {
            okCount = 0;
            for (size_t i = 0; i < files.size(); ++i) okCount += Util::CheckFileMd5(files[i], digests[i]);
        });
        double stats = Best(5, [&] {
            struct stat st;
            for (auto& f : files) okCount += ::stat(f.c_str(), &st) == 0 ? 0 : 1;
        });
        Report("file-list check, 10,000 files (warm)", check, stats, "stat of each file", true);
    }

    // Downloads from nginx.
    test::NginxServer nginx;
    std::string error;
    if (!nginx.Start(dir / "www", error)) {
        std::fprintf(stderr, "bench_update: %s\n", error.c_str());
        return 1;
    }
    // Every run writes fresh files (the file system treats rewriting a truncated file differently).
    auto clean = [&] {
        fs::remove(dir / "ours.bin");
        fs::remove(dir / "curl.bin");
        fs::remove_all(dir / "small-ours");
        fs::remove_all(dir / "small-curl");
        fs::create_directories(dir / "small-ours");
        fs::create_directories(dir / "small-curl");
        Run("sync");
    };
    ours = Best(3, [&] { FetchAll({nginx.Url("big.bin")}, {dir / "ours.bin"}, false); }, clean);
    double oursMd5 = Best(3, [&] { FetchAll({nginx.Url("big.bin")}, {dir / "ours.bin"}, true); }, clean);
    theirs = Best(3, [&] { Run("curl -s -o " + (dir / "curl.bin") + " " + nginx.Url("big.bin")); }, clean);
    Report("file client, 256 MiB", ours, theirs, "curl", false);
    Report("file client + MD5, 256 MiB", oursMd5, theirs, "curl", false);

    std::vector<std::string> urls, paths;
    std::string config;
    fs::create_directories(dir / "small-ours");
    fs::create_directories(dir / "small-curl");
    for (int i = 0; i < 2000; ++i) {
        std::string name = "small/s" + std::to_string(i) + ".bin";
        if (i == 0) fs::create_directories(dir / "www/small");
        std::string bytes = test::RandomBytes(2048 + (i % 7) * 1000, uint32_t(i));
        std::ofstream(dir / ("www/" + name), std::ios::binary) << bytes;
        urls.push_back(nginx.Url(name));
        paths.push_back(dir / ("small-ours/s" + std::to_string(i)));
        config += "url = \"" + urls.back() + "\"\noutput = \"" + (dir / ("small-curl/s" + std::to_string(i))) + "\"\n";
    }
    std::ofstream(dir / "curl.cfg") << config;
    ours = Best(3, [&] { FetchAll(urls, paths, false); }, clean);
    oursMd5 = Best(3, [&] { FetchAll(urls, paths, true); }, clean);
    theirs = Best(3, [&] { Run("curl -s -K " + (dir / "curl.cfg")); }, clean);
    Report("file client, 2,000 small files", ours, theirs, "curl -K (one process)", false);
    Report("file client + MD5, 2,000 small files", oursMd5, theirs, "curl -K (one process)", false);
    (void)argc;
    (void)argv;
    return 0;
}
