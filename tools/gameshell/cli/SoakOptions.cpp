#include "tools/gameshell/cli/SoakOptions.h"

#include <cmath>
#include <cstdlib>

#include "tools/gameshell/SwarmStages.h"
#include "tools/gameshell/SwarmThresholds.h"

const char* const kSwarmExitStatus =
    "Exit status: 0 every client ended cleanly (by itself, at --seconds, or let go by the stages); 1 a client failed (grouped by "
    "reason); with --threshold the thresholds alone decide: 0 all held, 1 one was crossed; 2 bad arguments; 128 + signal when "
    "interrupted, whatever the clients did. docs/swarm.md";

void AddSoakOptions(CLI::App& cmd, SwarmOptions& options) {
    CLI::Option* clients = cmd.get_option("--clients");
    CLI::Option* ramp = cmd.get_option("--ramp");
    clients->required(false);
    CLI::Option* stages =
        cmd.add_option("--stages", options.stages,
                       "The load's shape instead of --clients and --ramp: DURATION:CLIENTS,... such as \"30s:100,5m:100,30s:0\" "
                       "(ramp up, hold, ramp down; clients leave through their normal quit path)")
            ->check(CLI::Validator(
                [](std::string& text) {
                    std::vector<Stage> parsed;
                    std::string error;
                    return ParseStages(text, parsed, error) ? std::string() : error;
                },
                "DURATION:CLIENTS,..."));
    stages->excludes(clients);
    stages->excludes(ramp);
    cmd.add_option("--threshold", options.thresholds,
                   "What the soak must hold, such as 'login.p95<0.5', 'failed<1%' or 'failed==0' (repeatable; given any, they "
                   "decide the exit status)")
        ->check(CLI::Validator(
            [](std::string& text) {
                Threshold t;
                std::string error;
                return ParseThreshold(text, t, error) ? std::string() : error;
            },
            "EXPR"));
    cmd.add_option("--shard", options.shard,
                   "Run shard I of N (I from 0): the clients whose index i has (i - 1) mod N == I; auto takes I from "
                   "JOB_COMPLETION_INDEX or SLURM_ARRAY_TASK_ID, auto/N gives N (auto alone: SLURM_ARRAY_TASK_COUNT)");
    cmd.add_option("--linger", options.linger, "Keep the metrics endpoint up this many seconds after the last client ended")
        ->check(CLI::Validator(
            [](std::string& text) {
                char* end = nullptr;
                double v = std::strtod(text.c_str(), &end);
                return !text.empty() && *end == '\0' && std::isfinite(v) && v >= 0 && v <= 86400
                           ? std::string()
                           : "takes seconds from 0 to 86400 (not \"" + text + "\")";
            },
            "SEC"));
    cmd.add_option("--metrics-address", options.metricsAddress,
                   "Where --metrics listens (default 127.0.0.1, loopback only); a pod's address or 0.0.0.0 lets a scraper in its "
                   "cluster reach it")
        ->capture_default_str();
    cmd.add_option("--summary", options.summary, "Write the end's summary as JSON to this file");
    cmd.add_option("--report", options.report, "Write an HTML report (index.html, self-contained) into this folder");
    cmd.parse_complete_callback([clients, stages] {
        if (!clients->count() && !stages->count()) throw CLI::RequiredError("--clients (or --stages)");
    });
}
