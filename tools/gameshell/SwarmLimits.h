#pragma once
// The file descriptors a swarm needs, checked before anything starts: each client holds a few
// for its life (its game socket, its log, its settings database with its write-ahead log and
// shared-memory index) and briefly one more (a bundle read, a download); the process holds some
// of its own (the network loops, the HTTP worker, the metrics server, stdio).
#include <cstdint>
#include <string>

inline constexpr int kDescriptorsPerClient = 6;
inline constexpr int kDescriptorsOfTheProcess = 64;

struct DescriptorLimit {
    uint64_t soft = 0, hard = 0;  // after the raise
    uint64_t needed = 0;          // for the clients asked for
    bool fits = true;
};

// Raises the soft RLIMIT_NOFILE to the hard one and says whether `clients` fit under it.
DescriptorLimit RaiseDescriptorLimit(int clients);
// The line that says they do not, with the numbers and what to do.
std::string DescriptorShortage(const DescriptorLimit& limit, int clients);

// Descriptors the process has open now (/proc/self/fd), its threads (/proc/self/task), and its
// soft descriptor limit.
int OpenDescriptors();
int ThreadCount();
uint64_t SoftDescriptorLimit();
// A client's failure, told as a want of descriptors when the process has (nearly) none left:
// what failed then is not the reason (a file "missing", a scene that "does not load").
std::string WithDescriptorNote(std::string failure);
