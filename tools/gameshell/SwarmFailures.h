#pragma once
// Failed clients grouped by why they failed: the first error line each logged (or, without one,
// how it ended), with numbers, addresses and hex made generic, so that 180 clients refused by one
// server read as one reason with its count and one client's log as the example.
#include <map>
#include <string>
#include <vector>

// The line with the details that differ from client to client replaced: an IPv4/IPv6 address
// (and its port) becomes ADDR, 0x... becomes 0xN, every other run of digits N. Only the first
// line counts; the level prefix and the swarm's "gameshell: " are dropped.
std::string GenericReason(const std::string& line);

struct FailureGroup {
    std::string reason;       // generic
    int count = 0;
    int exampleClient = 0;    // the first failed client of the group, by index
    std::string exampleLine;  // its own line
    std::string exampleLog;   // its log file
    std::string exampleTail;  // the log's last lines (LogTail), for a summary read without the data folders
};

// The last `lines` lines of the file (at most 8 KiB of them); empty when it cannot be read.
std::string LogTail(const std::string& path, int lines = 20);

class FailureGroups {
public:
    void Add(int client, const std::string& line, const std::string& log);
    // Largest groups first (then by first example).
    std::vector<FailureGroup> Sorted() const;
    int total() const { return total_; }

private:
    std::vector<FailureGroup> groups_;
    std::map<std::string, size_t> byReason_;
    int total_ = 0;
};
