/*
 * Works out which shard of a swarm this process is, from a spec or a scheduler's variables. A
 * count in the spec is read first, as it bounds an explicit index; auto takes the index from the
 * environment and, without a /N, the count too. The environment comes in as a function, so a
 * caller can supply its own. On false, place may already be partly written.
 */
#include "tools/gameshell/SwarmShard.h"

#include <cstdlib>

namespace {

// A whole number in [low, high]; false otherwise.
bool ParseInt(const std::string& text, long low, long high, int& out) {
    // strtol reads empty text as 0 with nothing left over, which would pass wherever 0 is allowed.
    if (text.empty()) return false;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // A leftover character fails, as in "3x". A number too big for long comes back as the limit of
    // long and fails the range test.
    if (*end || value < low || value > high) return false;
    out = int(value);
    return true;
}

}  // namespace

std::optional<std::string> ProcessEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

bool ResolveShard(const std::string& spec, const EnvLookup& env, ShardPlace& place, std::string& error) {
    const std::string form = "takes I/N (0 <= I < N <= 10000), auto or auto/N, not \"" + spec + "\"";
    size_t slash = spec.find('/');
    std::string first = spec.substr(0, slash);
    std::string count = slash == std::string::npos ? "" : spec.substr(slash + 1);
    if (slash != std::string::npos && !ParseInt(count, 1, 10000, place.count)) {
        error = form;
        return false;
    }
    if (first != "auto") {
        if (slash == std::string::npos || !ParseInt(first, 0, place.count - 1, place.index)) {
            error = form;
            return false;
        }
        return true;
    }
    std::string from;
    if (auto k8s = env("JOB_COMPLETION_INDEX")) {
        from = "JOB_COMPLETION_INDEX";
        if (!ParseInt(*k8s, 0, 9999, place.index)) {
            error = "JOB_COMPLETION_INDEX is \"" + *k8s + "\", not a shard index";
            return false;
        }
    } else if (auto slurm = env("SLURM_ARRAY_TASK_ID")) {
        from = "SLURM_ARRAY_TASK_ID";
        int id = 0, min = 0;
        auto low = env("SLURM_ARRAY_TASK_MIN");
        if (!ParseInt(*slurm, 0, 4000000, id) || (low && !ParseInt(*low, 0, 4000000, min)) || id < min) {
            error = "SLURM_ARRAY_TASK_ID is \"" + *slurm + "\" (SLURM_ARRAY_TASK_MIN \"" + low.value_or("") + "\"), not a shard index";
            return false;
        }
        // Arrays need not start at 0: with tasks 5 to 8, task 7 is shard 7 - 5 = 2.
        place.index = id - min;
    } else {
        error = "--shard auto finds neither JOB_COMPLETION_INDEX (a Kubernetes Indexed Job) nor SLURM_ARRAY_TASK_ID (a Slurm "
                "job array); give --shard I/N";
        return false;
    }
    if (slash == std::string::npos) {
        auto tasks = env("SLURM_ARRAY_TASK_COUNT");
        if (!tasks || !ParseInt(*tasks, 1, 10000, place.count)) {
            error = "--shard auto needs the shard count: give --shard auto/N" +
                    std::string(tasks ? " (SLURM_ARRAY_TASK_COUNT is \"" + *tasks + "\")" : "");
            return false;
        }
    }
    // With auto, index and count come from separate sources, so only now can they be compared.
    if (place.index >= place.count) {
        error = from + " gives shard " + std::to_string(place.index) + ", outside the " + std::to_string(place.count) + " shards";
        return false;
    }
    return true;
}
