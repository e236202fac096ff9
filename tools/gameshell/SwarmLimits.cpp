/*
 * Raises the process's soft descriptor limit, works out whether a number of clients fits under it
 * and words the messages for when it does not. RaiseDescriptorLimit fills the DescriptorLimit that
 * DescriptorShortage prints, so it runs first. UINT64_MAX stands for an unlimited or unknown
 * limit, which lets the comparison with the need pass.
 */
#include "tools/gameshell/SwarmLimits.h"

#include <sys/resource.h>

#include <filesystem>

DescriptorLimit RaiseDescriptorLimit(int clients) {
    DescriptorLimit limit;
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0) {
        if (rl.rlim_cur < rl.rlim_max) {
            rlimit raised = rl;
            raised.rlim_cur = rl.rlim_max;
            // rl changes only when the call succeeds; otherwise the limit still in force is
            // reported.
            if (setrlimit(RLIMIT_NOFILE, &raised) == 0) rl = raised;
        }
        limit.soft = rl.rlim_cur == RLIM_INFINITY ? UINT64_MAX : uint64_t(rl.rlim_cur);
        limit.hard = rl.rlim_max == RLIM_INFINITY ? UINT64_MAX : uint64_t(rl.rlim_max);
    } else {
        limit.soft = limit.hard = UINT64_MAX;  // unknown: let the clients find out
    }
    // 100 clients need 100 * 6 + 64 = 664 descriptors.
    limit.needed = uint64_t(clients) * kDescriptorsPerClient + kDescriptorsOfTheProcess;
    limit.fits = limit.needed <= limit.soft;
    return limit;
}

std::string DescriptorShortage(const DescriptorLimit& limit, int clients) {
    // A soft limit of 1024 allows (1024 - 64) / 6 = 160 clients. The comparison keeps the unsigned
    // subtraction from wrapping at small limits.
    uint64_t most = limit.soft > kDescriptorsOfTheProcess ? (limit.soft - kDescriptorsOfTheProcess) / kDescriptorsPerClient : 0;
    return "gameshell: a swarm of " + std::to_string(clients) + " clients needs about " + std::to_string(limit.needed) +
           " file descriptors (" + std::to_string(kDescriptorsPerClient) + " a client and " +
           std::to_string(kDescriptorsOfTheProcess) + " for the process), but this process may open " +
           std::to_string(limit.soft) + " (hard limit " + std::to_string(limit.hard) + "); run at most " +
           std::to_string(most) + " clients here, or raise the hard limit (ulimit -Hn, limits.conf, LimitNOFILE=)";
}

int OpenDescriptors() {
    std::error_code ec;
    int count = 0;
    // The count includes the descriptor the iterator itself holds. An error ends the loop with the
    // count so far.
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) ++count;
    return count;
}

int ThreadCount() {
    std::error_code ec;
    int count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) ++count;
    return count;
}

uint64_t SoftDescriptorLimit() {
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
    return uint64_t(rl.rlim_cur);
}

std::string WithDescriptorNote(std::string failure) {
    uint64_t soft = SoftDescriptorLimit();
    if (soft == UINT64_MAX) return failure;
    int open = OpenDescriptors();
    // With a soft limit of 1024 the note appears from 1018 open descriptors on.
    if (uint64_t(open) + kDescriptorsPerClient < soft) return failure;
    return failure + " (EMFILE: the process has " + std::to_string(open) + " of its " + std::to_string(soft) +
           " file descriptors open; run fewer clients or raise ulimit -n)";
}
