// bench_filelist: parsing a file list of 1,000,000 records (about 60 MB, just under the 64 MiB
// limit: the largest list a client accepts).
//   time    vs  awk splitting the same lines at "|"     (target <= 5x: well within 2 s)
//   memory  vs  the size of the list's text             (target <= 4.5x: within 300 MB, text included)
// Result lines: bench/common/Bench.h.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/common/Bench.h"
#include "orvel/Log.h"
#include "shell/update/FileList.h"
#include "tests/support/NginxServer.h"

namespace {

// Peak resident bytes since the last ResetPeak (Linux: /proc/self/status VmHWM).
long StatusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size() + 1);
    return -1;
}
bool ResetPeak() { return bool(std::ofstream("/proc/self/clear_refs") << "5"); }

bool Have(const char* tool) { return std::system(("command -v " + std::string(tool) + " > /dev/null 2>&1").c_str()) == 0; }

}  // namespace

int main() {
    orvel::Log::SetConsoleEnabled(false);
    test::TempDir dir;
    const int kEntries = 1000000;
    std::string text = "1.0.0|1.0.0|1.0.0\n";
    text.reserve(size_t(kEntries) * 64);
    const std::string md5 = "0123456789abcdef0123456789abcdef";
    char line[256];
    for (int i = 0; i < kEntries; ++i) {
        std::snprintf(line, sizeof line, "2/c%03d/f%07d.orvel3d|%s|%d|%d\n", i % 1000, i, md5.c_str(), 1000 + i % 50000, i % 3);
        text += line;
    }
    const double textMB = double(text.size()) / 1e6;
    const int runs = bench::Runs(3);

    size_t parsed = 0;
    double ours = bench::MedianSeconds(runs, [&] {
        FileList list = ParseFileList(text, FileListForm::Server);
        parsed = list.ok() ? list.files.size() : 0;
    });
    if (parsed != size_t(kEntries)) std::fprintf(stderr, "bench_filelist: parsed %zu of %d records\n", parsed, kEntries);

    long before = StatusKiB("VmRSS:");
    double peakMB = -1;
    if (ResetPeak()) {
        FileList list = ParseFileList(text, FileListForm::Server);
        bench::DoNotOptimize(list);
        peakMB = double(StatusKiB("VmHWM:") - before) * 1024 / 1e6 + textMB;  // the text is part of the cost
    }
    auto conditions = [&] {
        return bench::Conditions().Add("entries", kEntries).Add("text", std::to_string(int(textMB)) + "MB").Add("runs", runs);
    };
    if (Have("awk")) {
        std::string path = dir / "files.txt";
        std::ofstream(path, std::ios::binary) << text;
        std::string awk = "awk -F'|' 'NF < 4 { bad++ } END { if (bad) print bad }' " + path;
        double theirs = bench::MedianSeconds(runs, [&] {
            if (std::system(awk.c_str()) != 0) std::fprintf(stderr, "bench_filelist: awk failed\n");
        });
        bench::Report("update.filelist.parse", {ours, "s"}, bench::Figure{theirs, "s"}, bench::AtMost(5),
                      conditions().Add("reference", "awk_field_split"));
    } else {
        bench::Report("update.filelist.parse", {ours, "s"}, std::nullopt, bench::ForInformation(), conditions());
    }
    if (peakMB >= 0)
        bench::Report("update.filelist.memory", {peakMB, "MB"}, bench::Figure{textMB, "MB"}, bench::AtMost(4.5),
                      conditions().Add("reference", "text_size").Add("measure", "peak_rss_with_text"));
    else
        bench::Skip("update.filelist.memory", "/proc/self/clear_refs is not writable");
    return 0;
}
