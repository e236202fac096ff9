#pragma once
// `--shard I/N`: one process of a swarm that runs on several machines. Shard I (0..N-1) owns the
// clients whose index i has (i - 1) mod N == I, so every shard ramps at 1/N of the rate and the
// stages' departures spread over all of them; `Swarm.index` stays the global index.
//
// `--shard auto` takes I from the scheduler's environment: JOB_COMPLETION_INDEX (a Kubernetes
// Indexed Job) or SLURM_ARRAY_TASK_ID less SLURM_ARRAY_TASK_MIN (a Slurm job array), and N from
// SLURM_ARRAY_TASK_COUNT; `--shard auto/N` gives N itself (Kubernetes has no such variable).
#include <functional>
#include <optional>
#include <string>

struct ShardPlace {
    int index = 0;  // 0..count-1
    int count = 1;
    bool Owns(int client) const { return (client - 1) % count == index; }
    // How many of `clients` this shard owns.
    int Size(int clients) const { return clients > index ? (clients - 1 - index) / count + 1 : 0; }
};

using EnvLookup = std::function<std::optional<std::string>(const char*)>;
// The process's environment.
std::optional<std::string> ProcessEnv(const char* name);

// Parses `spec` ("I/N", "auto" or "auto/N"); false with `error`, which says what to give instead.
bool ResolveShard(const std::string& spec, const EnvLookup& env, ShardPlace& place, std::string& error);
