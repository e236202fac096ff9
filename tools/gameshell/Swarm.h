#pragma once
// `gameshell swarm`: many clients of one app in one process, for soak tests of a game server.
// Each client is an engine of its own (its own data folder DIR/client-N/, settings file and log
// DIR/client-N/gameshell.log) and its Lua state; the clients start at the ramp rate and are
// stepped at the app's frame rate by a pool of threads, each engine always by the same thread.
// The HTTP worker, the app package and its shipped content are shared. docs/swarm.md.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/gameshell/ErrorWatch.h"

struct SwarmOptions {
    std::string app;                 // the app package folder
    int clients = 1;
    int threads = 0;                 // 0: the core count
    std::string data;                // clients' data folders go under it (client-1, client-2, ...)
    double ramp = 100;               // clients started per second (0: all at once)
    double seconds = 0;              // each client quits after this much app time (0: when it quits itself)
    double gameTimeout = 300;        // a client not in game after this much app time fails (0: never)
    double fixedDt = 0;              // > 0: fixed frame time (and the frame rate)
    std::string network = "wifi";
    std::string platform = "linux";
    std::string mic = "tone";        // what each client's microphone hears
    int metricsPort = -1;            // >= 0: serve the figures on 127.0.0.1:PORT (0: any free port)
    bool strict = false;             // a client's first error-level log line fails that client
    AllowedErrors allowed;           // the errors a strict client expects (never fail it)
    std::string junit;               // a JUnit report: one test case per client
    bool table = false;              // the live table (on a terminal) instead of a summary line per second
    std::string portFile;            // where to write the metrics port once it listens (tests)
    // The soak's shape, measures and verdict (cli/SoakOptions.h adds their flags).
    std::string stages;                   // "30s:100,5m:100,30s:0" (instead of --clients and --ramp)
    std::vector<std::string> thresholds;  // 'login.p95<0.5', 'failed<1%' ...
    std::string shard;                    // "I/N", "auto" or "auto/N"
    double linger = 0;                    // seconds the metrics stay up after the last client ended
    std::string summary;                  // the summary as JSON to this file
    std::string report;                   // an HTML report into this folder
    std::string metricsAddress = "127.0.0.1";  // where --metrics listens
};

// Runs the swarm to its end. Exit status: 0 when every client ended cleanly (by itself or at
// --seconds, or asked to leave by the stages), 1 when any failed (grouped by reason); with
// thresholds, 0 when all of them hold and 1 when one does not; 2 for bad arguments; 128 + signal
// when interrupted.
int RunSwarm(const SwarmOptions& options);
