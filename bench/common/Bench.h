#pragma once
// The result line every benchmark program prints, and the timing it rests on. scripts/bench
// runs every program under build-release/bench, collects these lines and writes the table.
//
//   BENCH <name> | ours <value> <unit> | reference <value> <unit> | ratio <r> | target <t> | <conditions>
//
// - name: one word of [A-Za-z0-9._/-], "group.case" (engine.frame, update.md5.cold).
// - ours / reference: the two figures in the same unit, measured in the same run. A unit ending
//   in "/s" is a throughput (higher is better), any other a cost (lower is better). A benchmark
//   without a reference prints "reference - -" and "ratio -".
// - ratio: ours / reference; for paired runs (Compare, Paired), the median of the pairs' ratios.
// - target: "<=X" or ">=X" on the ratio, or "-" when the line is for information.
// - conditions: space-separated key=value words; build= and cores= are always there, and
//   spread= on every compared line (SpreadPercent).
//
// A benchmark that cannot run here (a tool missing) prints instead:
//   BENCH <name> | skipped | <reason>
//
//   bench::Timing t = bench::Compare(bench::Runs(15), [&] { ours(); }, [&] { reference(); });
//   bench::Report("engine.frame", t, bench::Cost(1e6 / frames, "us"), bench::AtMost(1.5),
//                 bench::Conditions().Add("components", 10000));   // adds runs= and spread=
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifndef GAMESHELL_BUILD_TYPE
#define GAMESHELL_BUILD_TYPE "unknown"
#endif

namespace bench {

struct Figure {
    double value = 0;
    std::string unit;
};

struct Target {
    enum Kind { None, AtMost, AtLeast } kind = None;
    double ratio = 0;
};
inline Target AtMost(double ratio) { return {Target::AtMost, ratio}; }
inline Target AtLeast(double ratio) { return {Target::AtLeast, ratio}; }
inline Target ForInformation() { return {}; }

// The conditions of a measurement, printed as key=value words.
class Conditions {
public:
    Conditions() = default;
    template <class V>
    Conditions& Add(std::string_view key, const V& value) {
        std::ostringstream s;
        s << value;
        std::string text = s.str();
        std::replace(text.begin(), text.end(), ' ', '_');  // one word per condition
        words_ += (words_.empty() ? "" : " ") + std::string(key) + "=" + text;
        return *this;
    }
    // "spread=4.1%" (SpreadPercent).
    Conditions& Spread(double percent) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f%%", percent);
        return Add("spread", buf);
    }
    std::string str() const {
        std::string out = words_;
        out += (out.empty() ? "" : " ") + std::string("build=") + GAMESHELL_BUILD_TYPE;
        out += " cores=" + std::to_string(std::max(1u, std::thread::hardware_concurrency()));
        return out;
    }

private:
    std::string words_;
};

namespace detail {
// Four significant digits, never an exponent above 1 (1234567 -> "1235000", 0.01234 -> "0.01234").
inline std::string Number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4g", v);
    double rounded = std::strtod(buf, nullptr);
    double a = rounded < 0 ? -rounded : rounded;
    if (a >= 1e4) std::snprintf(buf, sizeof buf, "%.0f", rounded);
    else if (a != 0 && a < 1e-4) std::snprintf(buf, sizeof buf, "%.3g", v);
    return buf;
}
inline void Emit(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}
inline void Line(std::string_view name, const Figure& ours, const std::optional<Figure>& reference, double ratio,
                 Target target, const Conditions& conditions) {
    std::string line = "BENCH " + std::string(name) + " | ours " + Number(ours.value) + " " + ours.unit;
    if (reference) {
        line += " | reference " + Number(reference->value) + " " + reference->unit;
        line += " | ratio " + (std::isfinite(ratio) ? Number(ratio) : std::string("-"));
    } else {
        line += " | reference - - | ratio -";
    }
    switch (target.kind) {
        case Target::AtMost: line += " | target <=" + Number(target.ratio); break;
        case Target::AtLeast: line += " | target >=" + Number(target.ratio); break;
        case Target::None: line += " | target -"; break;
    }
    line += " | " + conditions.str();
    Emit(line);
}
}  // namespace detail

// A line of two figures measured apart (or against a fixed budget): the ratio is ours / reference.
inline void Report(std::string_view name, const Figure& ours, const std::optional<Figure>& reference,
                   Target target, const Conditions& conditions) {
    double ratio = reference && reference->value != 0 ? ours.value / reference->value : NAN;
    detail::Line(name, ours, reference, ratio, target, conditions);
}

inline void Skip(std::string_view name, std::string_view reason) {
    detail::Emit("BENCH " + std::string(name) + " | skipped | " + std::string(reason));
}

// ---- timing ----------------------------------------------------------------------------

inline double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Keeps the compiler from dropping a computation whose result is otherwise unused.
template <class T>
inline void DoNotOptimize(T& value) {
    asm volatile("" : "+m"(value) : : "memory");
}

inline double Median(std::vector<double> samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    size_t n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

// Seconds per run of fn: the median of `runs` timed runs after one untimed warm-up run.
template <class Fn>
double MedianSeconds(int runs, Fn&& fn) {
    fn();
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        double start = Now();
        fn();
        samples.push_back(Now() - start);
    }
    return Median(std::move(samples));
}

// The same with `prepare` run untimed before every run (fresh output folders, a cleared cache).
template <class Fn, class Prepare>
double MedianSeconds(int runs, Fn&& fn, Prepare&& prepare) {
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        prepare();
        double start = Now();
        fn();
        samples.push_back(Now() - start);
    }
    return Median(std::move(samples));
}

// How far repeated measurements stray: half their interquartile range as a percentage of their
// median ("spread=4.1%" in a result's conditions). Quartiles, unlike the extremes, do not grow
// with the number of runs, nor jump with one run a neighbour disturbed (the median ignores it too).
inline double SpreadPercent(std::vector<double> samples) {
    if (samples.size() < 2) return 0;
    std::sort(samples.begin(), samples.end());
    auto quantile = [&](double q) {
        double at = q * double(samples.size() - 1);
        size_t i = size_t(at);
        double frac = at - double(i);
        return i + 1 < samples.size() ? samples[i] * (1 - frac) + samples[i + 1] * frac : samples[i];
    };
    double mid = quantile(0.5);
    return mid > 0 ? 50 * (quantile(0.75) - quantile(0.25)) / mid : 0;
}

struct Timing {
    double ours = 0, reference = 0;  // the medians of each side (seconds per run from Compare)
    double ratio = 0;                // the median of the per-run ratios ours[i] / reference[i]
    double spread = 0;               // SpreadPercent of those ratios
    int runs = 0;
};

// The Timing of paired measurements: ours[i] and reference[i] were taken together.
inline Timing Paired(const std::vector<double>& ours, const std::vector<double>& reference) {
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size() && i < reference.size(); ++i)
        if (reference[i] > 0) ratios.push_back(ours[i] / reference[i]);
    return {Median(ours), Median(reference), Median(ratios), SpreadPercent(ratios), int(ours.size())};
}

// SpreadPercent of the per-run ratios ours[i] / reference[i] of interleaved runs.
inline double SpreadPercent(const std::vector<double>& ours, const std::vector<double>& reference) {
    return Paired(ours, reference).spread;
}

// Both sides run in turn, run by run (ours, reference, ours, ...), so that a change of machine
// load or clock speed falls on both alike, and each side always runs after the other (never
// after itself, whose caches and free lists it would find warm). The ratio is the median of the
// per-run ratios: each pair ran within moments of each other, so their ratio cancels the load of
// that moment, which the ratio of the two medians would not.
template <class Ours, class Reference>
Timing Compare(int runs, Ours&& ours, Reference&& reference) {
    ours();
    reference();
    std::vector<double> a, b;
    for (int i = 0; i < std::max(runs, 1); ++i) {
        double t0 = Now();
        ours();
        double t1 = Now();
        reference();
        double t2 = Now();
        a.push_back(t1 - t0);
        b.push_back(t2 - t1);
    }
    return Paired(a, b);
}

// How a comparison's seconds per run become its figures: a cost (seconds x factor: "us" per frame
// is Cost(1e6 / frames, "us")) or a rate (amount / seconds: Rate(paths, "paths/s")). Paired
// figures of other kinds (MiB, clients) take Cost(1, unit).
struct Scale {
    double factor;
    std::string unit;
    bool rate;
    Figure operator()(double seconds) const {
        return {rate ? (seconds > 0 ? factor / seconds : 0) : seconds * factor, unit};
    }
};
inline Scale Cost(double factor, std::string unit) { return {factor, std::move(unit), false}; }
inline Scale Rate(double amount, std::string unit) { return {amount, std::move(unit), true}; }

// The line of a comparison measured by Compare (or Paired): its figures from the two medians, its
// ratio from the pairs, its runs and spread among the conditions.
inline void Report(std::string_view name, const Timing& t, const Scale& scale, Target target, Conditions conditions) {
    conditions.Add("runs", t.runs).Spread(t.spread);
    double ratio = t.ratio > 0 ? (scale.rate ? 1 / t.ratio : t.ratio) : NAN;
    detail::Line(name, scale(t.ours), scale(t.reference), ratio, target, conditions);
}

// Keeps the process on the core it runs on now, which the scheduler chose idle when the process
// started: a thread moved between cores finds its caches cold each time, and its figures then
// depend on how often that happened. For programs that measure on one thread.
inline void StayOnOneCore() {
    int cpu = sched_getcpu();
    if (cpu < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
}

// ---- environment (set by scripts/bench) --------------------------------------------------

// The number of timed runs: GAMESHELL_BENCH_RUNS when set, else `fallback`.
inline int Runs(int fallback) {
    if (const char* v = std::getenv("GAMESHELL_BENCH_RUNS"); v && std::atoi(v) > 0) return std::atoi(v);
    return fallback;
}

// A scratch folder for generated inputs: GAMESHELL_BENCH_TMP (removed by scripts/bench after the
// run), else the system's temporary folder. Benchmarks remove what they create there.
inline std::filesystem::path TempDir() {
    if (const char* v = std::getenv("GAMESHELL_BENCH_TMP"); v && *v) return v;
    return std::filesystem::temp_directory_path();
}

}  // namespace bench
