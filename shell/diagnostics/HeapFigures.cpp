#include "shell/diagnostics/HeapFigures.h"

#include <malloc.h>

#include <chrono>
#include <mutex>

namespace {

// Shared by every engine of the process, under its lock: the last figures and when they were taken.
struct Cache {
    std::mutex mutex;
    std::chrono::steady_clock::time_point takenAt{};
    bool taken = false;
    HeapFigures figures;
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

}  // namespace

HeapFigures ProcessHeapFigures() {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    auto now = std::chrono::steady_clock::now();
    if (!cache.taken || now - cache.takenAt >= std::chrono::seconds(1)) {
        struct mallinfo2 info = mallinfo2();
        cache.figures.used = int64_t(info.uordblks + info.hblkhd);
        cache.figures.held = int64_t(info.arena + info.hblkhd);
        cache.takenAt = now;
        cache.taken = true;
    }
    return cache.figures;
}
