// bench_update: the update path against reference tools on the same data, in the same run.
//   md5file on a 256 MiB file                 vs  openssl dgst -md5          (target >= 0.95x)
//   file-list check, 10,000 files, warm cache vs  stat of the same files     (target <= 1.5x the time)
//   file-list check, 10,000 files, cold cache vs  md5sum of the same files   (target >= 0.8x the cores)
//   the same, 2,000 files of 64 KiB           vs  md5sum of the same files   (information)
//   file client, one 256 MiB file             vs  curl                       (target >= 0.9x)
//   download queue, 2,000 files of 4 KiB      vs  curl, one process          (target >= 0.8x)
//   file client (below the queue), the same   vs  curl, one process          (information)
// Result lines: bench/common/Bench.h. Figures are medians of several runs.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/common/Bench.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/Prefs.h"
#include "orvel/web/FileClient.h"
#include "shell/update/ContentCheck.h"
#include "shell/update/DataFolder.h"
#include "shell/update/DownloadManager.h"
#include "shell/update/HashAhead.h"
#include "shell/config/Util.h"
#include "tests/support/NginxServer.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Seconds of the median of `runs` runs of fn; `prepare` runs untimed before each.
double Median(int runs, const std::function<void()>& fn, const std::function<void()>& prepare = [] {}) {
    return bench::MedianSeconds(bench::Runs(runs), fn, prepare);
}

void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "bench_update: \"%s\" failed\n", command.c_str());
}

bool Have(const char* tool) { return std::system(("command -v " + std::string(tool) + " > /dev/null 2>&1").c_str()) == 0; }

// A throughput comparison from the two times of the same work.
void ReportRate(const char* name, double amount, const char* unit, double ours, double theirs, bench::Target target,
                const bench::Conditions& conditions) {
    bench::Report(name, {amount / ours, unit}, bench::Figure{amount / theirs, unit}, target, conditions);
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
    test::TempDir dir;  // under $TMPDIR: scripts/bench gives a scratch folder it removes after
    const int runs = bench::Runs(3);

    // MD5 of a large file (in the page cache, as after a download).
    std::string big = dir / "www/big.bin";
    MakeFile(big, size_t(256) << 20);
    Util::md5file(big);
    if (Have("openssl")) {
        double ours = Median(runs, [&] { Util::md5file(big); });
        double theirs = Median(runs, [&] { Run("openssl dgst -md5 " + big + " > /dev/null"); });
        ReportRate("update.md5file", 256, "MiB/s", ours, theirs, bench::AtLeast(0.95),
                   bench::Conditions().Add("size", "256MiB").Add("reference", "openssl_dgst_-md5").Add("runs", runs));
    } else {
        bench::Skip("update.md5file", "openssl is not installed");
    }

    // The file-list check of 10,000 files as the update runs it (ContentCheck: inside-the-folder
    // check, stat, digest cache, hashing ahead on worker threads, the cache committed by the
    // frame): with the digests cached (the usual start), and with an empty cache (the first
    // start), which hashes every file.
    {
        orvel::EngineOptions options;
        options.fixedDelta = 1.0 / 30;
        options.app.persistentDataPath = dir / "data";
        orvel::Engine engine(options);
        const std::string root = dir / "data/gameshell/";
        auto makeFiles = [&](const std::string& folder, int count, size_t size, std::vector<std::string>& files,
                             std::vector<std::string>& digests, const std::string& listFile) {
            std::vector<std::pair<std::string, std::string>> made;  // path, digest
            for (int i = 0; i < count; ++i) {
                // 100 files a folder.
                std::string name = root + folder + "/" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".orvel3d";
                std::string bytes = size ? test::RandomBytes(size, uint32_t(i)) : "content " + std::to_string(i);
                if (i % 100 == 0) fs::create_directories(fs::path(name).parent_path());
                std::ofstream(name, std::ios::binary) << bytes;
                made.emplace_back(name, Util::md5(bytes));
            }
            // Listed as gameshell-pack writes a list: sorted by path, so folder by folder.
            std::sort(made.begin(), made.end());
            std::string list;
            for (auto& [name, digest] : made) {
                files.push_back(name);
                digests.push_back(digest);
                list += name + "\n";
            }
            std::ofstream(listFile) << list;
        };
        size_t okCount = 0;
        auto checkAll = [&](const std::vector<std::string>& files, const std::vector<std::string>& digests) {
            okCount = 0;
            data_folder::Guard guard(root);
            ContentCheck check(guard, files);
            for (size_t i = 0; i < files.size(); ++i) {
                while (!check.WaitNext(Clock::now() + std::chrono::seconds(1))) {
                }
                okCount += check.FinishNext(digests[i]).current;
            }
            engine.Step();  // the frame that commits the cache
        };
        auto forget = [&](const std::vector<std::string>& files) {
            for (auto& f : files) orvel::Prefs::DeleteKey(f);
            engine.Step();
        };
        // The cold check against md5sum on one core, interleaved run by run.
        auto compareCold = [&](const char* name, const std::vector<std::string>& files, const std::vector<std::string>& digests,
                               const std::string& listFile, const char* size, bench::Target target) {
            if (!Have("md5sum") || !Have("xargs")) {
                bench::Skip(name, "md5sum or xargs is not installed");
                return;
            }
            std::vector<double> ours, theirs;
            std::string md5sum = "xargs -a " + listFile + " md5sum > /dev/null";
            for (int run = -1; run < runs; ++run) {  // run -1 warms the page cache
                forget(files);
                double t0 = bench::Now();
                checkAll(files, digests);
                double t1 = bench::Now();
                Run(md5sum);
                double t2 = bench::Now();
                if (okCount != files.size()) std::fprintf(stderr, "bench_update: %s: %zu files failed the check\n", name, files.size() - okCount);
                if (run < 0) continue;
                ours.push_back(t1 - t0);
                theirs.push_back(t2 - t1);
            }
            double spread = bench::SpreadPercent(theirs, ours);  // of the throughput ratio
            ReportRate(name, double(files.size()), "files/s", bench::Median(ours), bench::Median(theirs), target,
                       bench::Conditions().Add("files", files.size()).Add("size", size).Add("cache", "empty").Add("order", "by_folder")
                           .Add("threads", HashAhead::UsableCores()).Add("reference", "xargs_md5sum").Add("runs", runs)
                           .Add("spread", std::to_string(long(spread + 0.5)) + "%"));
        };

        std::vector<std::string> files, digests;
        makeFiles("c", 10000, 0, files, digests, dir / "files.list");
        checkAll(files, digests);  // warm
        if (okCount != files.size()) std::fprintf(stderr, "bench_update: %zu of %zu files failed the check\n", files.size() - okCount, files.size());
        bench::Timing warm = bench::Compare(runs + 4, [&] { checkAll(files, digests); }, [&] {
            struct stat st;
            for (auto& f : files) okCount += ::stat(f.c_str(), &st) == 0 ? 0 : 1;
        });
        bench::Report("update.check.warm", warm, bench::Cost(1e3, "ms"), bench::AtMost(1.5),
                      bench::Conditions().Add("files", files.size()).Add("cache", "warm").Add("order", "by_folder").Add("reference", "stat_each_file"));
        // The check may hash on every core; md5sum uses one.
        double cores = HashAhead::UsableCores();
        compareCold("update.check.cold", files, digests, dir / "files.list", "15B", bench::AtLeast(0.8 * cores));
        // Files of a more usual size, where the hashing outweighs opening the file.
        std::vector<std::string> larger, largerDigests;
        makeFiles("d", 2000, 64 << 10, larger, largerDigests, dir / "larger.list");
        compareCold("update.check.cold.64KiB", larger, largerDigests, dir / "larger.list", "64KiB", bench::ForInformation());
        fs::remove_all(root + "d");
    }

    // Downloads from nginx on loopback.
    if (!Have("curl")) {
        bench::Skip("update.download", "curl is not installed");
        return 0;
    }
    test::NginxServer nginx;
    std::string error;
    if (!nginx.Start(dir / "www", error)) {
        bench::Skip("update.download", "nginx could not start: " + error);
        return 0;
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
    double ours = Median(runs, [&] { FetchAll({nginx.Url("big.bin")}, {dir / "ours.bin"}, false); }, clean);
    double oursMd5 = Median(runs, [&] { FetchAll({nginx.Url("big.bin")}, {dir / "ours.bin"}, true); }, clean);
    double theirs = Median(runs, [&] { Run("curl -s -o " + (dir / "curl.bin") + " " + nginx.Url("big.bin")); }, clean);
    auto bigConditions = [&](const char* md5) {
        return bench::Conditions().Add("size", "256MiB").Add("server", "nginx_loopback").Add("md5", md5)
            .Add("reference", "curl").Add("runs", runs);
    };
    ReportRate("update.download.big", 256, "MiB/s", ours, theirs, bench::AtLeast(0.9), bigConditions("no"));
    ReportRate("update.download.big+md5", 256, "MiB/s", oursMd5, theirs, bench::ForInformation(), bigConditions("while_writing"));
    fs::remove(big);
    clean();

    const int kSmall = 2000;
    std::vector<std::string> urls, paths;
    std::string config;
    fs::create_directories(dir / "www/small");
    for (int i = 0; i < kSmall; ++i) {
        std::string name = "small/s" + std::to_string(i) + ".bin";
        std::ofstream(dir / ("www/" + name), std::ios::binary) << test::RandomBytes(4096, uint32_t(i));
        urls.push_back(nginx.Url(name));
        paths.push_back(dir / ("small-ours/s" + std::to_string(i)));
        config += "url = \"" + urls.back() + "\"\noutput = \"" + (dir / ("small-curl/s" + std::to_string(i))) + "\"\n";
    }
    std::ofstream(dir / "curl.cfg") << config;
    ours = Median(runs, [&] { FetchAll(urls, paths, false); }, clean);
    oursMd5 = Median(runs, [&] { FetchAll(urls, paths, true); }, clean);
    theirs = Median(runs, [&] { Run("curl -s -K " + (dir / "curl.cfg")); }, clean);
    auto smallConditions = [&](const char* md5) {
        return bench::Conditions().Add("files", kSmall).Add("size", "4KiB").Add("order", "one_after_another")
            .Add("server", "nginx_loopback").Add("md5", md5).Add("reference", "curl_-K_one_process").Add("runs", runs);
    };
    ReportRate("update.fileclient.small", kSmall, "files/s", ours, theirs, bench::ForInformation(), smallConditions("no"));
    ReportRate("update.fileclient.small+md5", kSmall, "files/s", oursMd5, theirs, bench::ForInformation(),
               smallConditions("while_writing"));

    // The whole queue (MD5 check, temp file, verification, rename), frames stepped as they go.
    {
        orvel::EngineOptions options;
        options.fixedDelta = 1.0 / 30;
        options.app.persistentDataPath = dir / "queue-data";
        orvel::Engine engine(options);
        auto* manager = orvel::GameObject::Create("GameManager")->AddComponent<DownloadManager>();
        std::vector<ResFileInfo> files;
        for (int i = 0; i < kSmall; ++i) {
            ResFileInfo f;
            f.name = "small/s" + std::to_string(i) + ".bin";
            f.fileUrl = urls[i];
            f.localfile = dir / ("queue/s" + std::to_string(i) + ".bin");
            f.md5 = Util::md5file(dir / ("www/" + f.name));
            f.size = int64_t(fs::file_size(dir / ("www/" + f.name)));
            files.push_back(f);
        }
        double queue = Median(runs, [&] {
            bool done = false;
            manager->DownloadFile(files, [&](bool) { done = true; }, nullptr);
            while (!done) {
                engine.Step();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }, [&] {
            clean();
            fs::remove_all(dir / "queue");
            orvel::Prefs::DeleteAll();
        });
        ReportRate("update.download.small", kSmall, "files/s", queue, theirs, bench::AtLeast(0.8),
                   bench::Conditions().Add("files", kSmall).Add("size", "4KiB").Add("queue", "DownloadManager")
                       .Add("md5", "checked").Add("frame_sleep", "1ms").Add("server", "nginx_loopback")
                       .Add("reference", "curl_-K_one_process").Add("runs", runs));
    }
    (void)argc;
    (void)argv;
    return 0;
}
