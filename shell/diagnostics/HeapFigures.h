#pragma once
// The native heap's figures (glibc's mallinfo2), taken at most once a second for the whole
// process and shared: mallinfo2 walks every arena of the process, so one call per engine per
// second costs a swarm of N engines N times the walk of a heap N times as large. The figures
// are the process's, whichever engine asks.
#include <cstdint>

struct HeapFigures {
    int64_t used = 0;      // in use: small blocks and mapped blocks
    int64_t held = 0;      // all the allocator holds: its arenas and the mapped blocks
};

// Any thread; the figures of the last second.
HeapFigures ProcessHeapFigures();
