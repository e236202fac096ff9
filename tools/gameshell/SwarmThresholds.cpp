#include "tools/gameshell/SwarmThresholds.h"
#include "orvel/Text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

const char* kForm = "takes METRIC OP NUMBER, such as login.p95<0.5, failed<1%, failed==0 or frame.p99<50ms (docs/swarm.md)";

bool IsLatencyStat(const std::string& stat) {
    if (stat == "min" || stat == "max" || stat == "mean" || stat == "count") return true;
    if (stat.size() < 2 || stat[0] != 'p') return false;
    char* end = nullptr;
    double q = std::strtod(stat.c_str() + 1, &end);
    return *end == '\0' && q > 0 && q <= 100;
}

bool Compare(double actual, Threshold::Op op, double value) {
    switch (op) {
        case Threshold::Op::Less: return actual < value;
        case Threshold::Op::LessEqual: return actual <= value;
        case Threshold::Op::Greater: return actual > value;
        case Threshold::Op::GreaterEqual: return actual >= value;
        case Threshold::Op::Equal: return actual == value;
        case Threshold::Op::NotEqual: return actual != value;
    }
    return false;
}

std::string Number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

}  // namespace

bool ParseThreshold(const std::string& given, Threshold& t, std::string& error) {
    t = Threshold{};
    t.text = given;
    size_t at = given.find_first_of("<>=!");
    if (at == std::string::npos || at == 0) {
        error = "\"" + given + "\" " + kForm;
        return false;
    }
    std::string left = orvel::text::Trim(given.substr(0, at));
    size_t opLength = at + 1 < given.size() && given[at + 1] == '=' ? 2 : 1;
    std::string op = given.substr(at, opLength);
    if (op == "<") t.op = Threshold::Op::Less;
    else if (op == "<=") t.op = Threshold::Op::LessEqual;
    else if (op == ">") t.op = Threshold::Op::Greater;
    else if (op == ">=") t.op = Threshold::Op::GreaterEqual;
    else if (op == "==") t.op = Threshold::Op::Equal;
    else if (op == "!=") t.op = Threshold::Op::NotEqual;
    else {
        error = "\"" + given + "\": \"" + op + "\" is no comparison (<, <=, >, >=, ==, !=)";
        return false;
    }
    std::string right = orvel::text::Trim(given.substr(at + opLength));
    char* end = nullptr;
    t.value = std::strtod(right.c_str(), &end);
    std::string unit = right.empty() ? "" : orvel::text::Trim(end);
    if (right.empty() || end == right.c_str() || !std::isfinite(t.value)) {
        error = "\"" + given + "\": no number after \"" + op + "\"; it " + kForm;
        return false;
    }
    size_t dot = left.find('.');  // names have none; p99.9 does
    t.metric = dot == std::string::npos ? left : left.substr(0, dot);
    t.stat = dot == std::string::npos ? "" : left.substr(dot + 1);
    if (t.stat.empty()) {
        if (t.metric != "failed" && t.metric != "done" && t.metric != "reconnects") {
            error = "\"" + given + "\": \"" + left + "\" is not failed, done, reconnects or NAME.STAT (login.p95, trades.total)";
            return false;
        }
        if (unit == "%" && t.metric != "reconnects") t.percent = true;
        else if (!unit.empty()) {
            error = "\"" + given + "\": " + t.metric + " takes a count" + (t.metric == "reconnects" ? "" : " or a percentage (1%)");
            return false;
        }
        return true;
    }
    if (!IsSeriesName(t.metric)) {
        error = "\"" + given + "\": \"" + t.metric + "\" is no series name";
        return false;
    }
    if (t.stat == "total" || t.stat == "rate") {
        if (!unit.empty()) {
            error = "\"" + given + "\": " + left + " takes a plain number";
            return false;
        }
        return true;
    }
    if (!IsLatencyStat(t.stat)) {
        error = "\"" + given + "\": \"" + t.stat + "\" is no statistic (pNN such as p95, min, max, mean, count, total, rate)";
        return false;
    }
    if (t.metric == "frame" && t.stat[0] != 'p' && t.stat != "count") {
        error = "\"" + given + "\": the frame time takes pNN or count (its buckets keep no min, max or mean)";
        return false;
    }
    if (t.stat == "count") {
        if (!unit.empty()) {
            error = "\"" + given + "\": " + left + " takes a plain number";
            return false;
        }
    } else if (unit == "ms") {
        t.value /= 1000;
    } else if (!unit.empty() && unit != "s") {
        error = "\"" + given + "\": \"" + unit + "\" is no unit of time (s or ms)";
        return false;
    }
    return true;
}

ThresholdOutcome Evaluate(const Threshold& t, const ThresholdInputs& in) {
    ThresholdOutcome out;
    out.text = t.text;
    auto done = [&](double actual, const std::string& shown) {
        out.measured = true;
        out.actual = actual;
        out.shown = shown;
        out.ok = Compare(actual, t.op, t.value);
        return out;
    };
    if (t.stat.empty()) {
        double n = t.metric == "failed" ? in.failed : t.metric == "done" ? in.done : double(in.reconnects);
        if (!t.percent) return done(n, Number(n));
        if (in.started == 0) {
            out.shown = "no client started";
            return out;
        }
        double share = 100.0 * n / in.started;
        return done(share, Number(share) + "% (" + Number(n) + " of " + std::to_string(in.started) + ")");
    }
    if (t.stat == "total" || t.stat == "rate") {
        bool downloads = t.metric == "download_bytes";
        if (!downloads && !(in.series && in.series->HasCount(t.metric))) {
            out.shown = "no counter " + t.metric + " (Swarm.Count)";
            return out;
        }
        double total = downloads ? double(in.series ? in.series->downloadBytes : 0) : in.series->CountOf(t.metric);
        if (t.stat == "total") return done(total, Number(total));
        double rate = in.seconds > 0 ? total / in.seconds : 0;
        return done(rate, Number(rate) + " per second");
    }
    std::unique_ptr<LatencyHistogram> h;
    if (t.metric == "frame") {
        // The frame histogram is its own (milliseconds, coarser buckets).
        uint64_t n = 0;
        for (uint64_t c : in.frames) n += c;
        if (n) {
            if (t.stat == "count") return done(double(n), Number(double(n)));
            if (t.stat[0] == 'p') {
                double q = std::strtod(t.stat.c_str() + 1, nullptr) / 100;
                double s = FrameHistogram::Quantile(in.frames, q) / 1000;
                return done(s, Number(s) + " s");
            }
            out.shown = "frame takes pNN or count";
            return out;
        }
    } else if (in.series) {
        h = in.series->LatencyOf(t.metric);
    }
    if (!h || h->count() == 0) {
        out.shown = "no samples of " + t.metric;
        return out;
    }
    if (t.stat == "count") return done(double(h->count()), Number(double(h->count())));
    double s = t.stat == "min" ? h->min() : t.stat == "max" ? h->max() : t.stat == "mean" ? h->mean()
                                                                       : h->Quantile(std::strtod(t.stat.c_str() + 1, nullptr) / 100);
    return done(s, Number(s) + " s");
}
