#pragma once
// `--threshold EXPR` (repeatable): what a soak must hold to pass; given any, they alone decide
// the swarm's exit status. The grammar (docs/swarm.md):
//
//   EXPR   := METRIC OP NUMBER [UNIT]          OP := < | <= | > | >= | == | !=
//   METRIC := failed | done                    clients; UNIT % of the clients started
//           | reconnects                       connects after each client's first
//           | NAME.STAT                        a latency: connect, init, update, frame or a script's
//                                              STAT := pNN (p50, p95, p99.9 ...) | min | max | mean | count
//                                              (frame: pNN and count)
//                                              UNIT := s (default) | ms
//           | NAME.total | NAME.rate           a Swarm.Count counter (download_bytes: the downloads), rate per second
//
// Examples: 'login.p95<0.5', 'failed<1%', 'failed==0', 'init.p99<=20s', 'frame.p99<50ms', 'trades.rate>10'.
#include <string>
#include <vector>

#include "tools/gameshell/SwarmFigures.h"
#include "tools/gameshell/SwarmRecorder.h"

struct Threshold {
    enum class Op { Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual };
    std::string text;    // as given
    std::string metric;  // failed, done, reconnects, or the NAME
    std::string stat;    // empty for client figures; pNN, min, max, mean, count, total, rate
    Op op = Op::Less;
    double value = 0;    // in seconds for latencies, in percent with `percent`
    bool percent = false;
};

// False with `error` (what is wrong, and the form to use).
bool ParseThreshold(const std::string& text, Threshold& threshold, std::string& error);

// What the thresholds look at, at the end of a run.
struct ThresholdInputs {
    int started = 0, done = 0, failed = 0;
    uint64_t reconnects = 0;
    double seconds = 0;
    FrameHistogram::Counts frames{};
    const SwarmSeries* series = nullptr;
};

struct ThresholdOutcome {
    std::string text;
    bool ok = false;
    bool measured = false;  // false: nothing to compare (a name without samples)
    double actual = 0;      // in the threshold's own unit
    std::string shown;      // the actual value as people read it ("0.231 s", "0.5%", "12")
};

ThresholdOutcome Evaluate(const Threshold& threshold, const ThresholdInputs& inputs);
