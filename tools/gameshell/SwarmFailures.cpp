/*
 * Turns error lines into generic reasons and counts failures by reason. Add reduces a line with
 * GenericReason, looks the result up in byReason_ and either updates the group at that index or
 * appends one, so groups_ must only grow at its end. Sorted orders a copy, which keeps those
 * indices valid. LogTail stands apart and reads the end of a file.
 */
#include "tools/gameshell/SwarmFailures.h"

#include <algorithm>
#include <fstream>
#include <regex>

std::string GenericReason(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    for (const char* prefix : {"[error] ", "gameshell: "})
        if (line.rfind(prefix, 0) == 0) line.erase(0, std::char_traits<char>::length(prefix));
    static const std::regex ipv6(R"(\[[0-9A-Fa-f:.]*:[0-9A-Fa-f:.]*\](:\d+)?)");
    static const std::regex ipv4(R"(\b\d{1,3}(\.\d{1,3}){3}(:\d+)?\b)");
    static const std::regex hex(R"(\b0[xX][0-9A-Fa-f]+\b)");
    static const std::regex digits(R"(\d+)");
    line = std::regex_replace(line, ipv6, "ADDR");
    line = std::regex_replace(line, ipv4, "ADDR");
    line = std::regex_replace(line, hex, "\x01");  // kept from the digits' pass
    line = std::regex_replace(line, digits, "N");
    std::string out;
    for (char c : line) out += c == '\x01' ? std::string("0xN") : std::string(1, c);
    return out;
}

void FailureGroups::Add(int client, const std::string& line, const std::string& log) {
    total_++;
    std::string reason = GenericReason(line);
    if (auto it = byReason_.find(reason); it != byReason_.end()) {
        FailureGroup& g = groups_[it->second];
        g.count++;
        // The lowest client index supplies the example, whatever order the clients' failures
        // arrive in.
        if (client < g.exampleClient) {
            g.exampleClient = client;
            g.exampleLine = line.substr(0, line.find('\n'));
            g.exampleLog = log;
        }
        return;
    }
    byReason_.emplace(reason, groups_.size());
    groups_.push_back({reason, 1, client, line.substr(0, line.find('\n')), log, ""});
}

std::vector<FailureGroup> FailureGroups::Sorted() const {
    std::vector<FailureGroup> out = groups_;
    std::sort(out.begin(), out.end(), [](const FailureGroup& a, const FailureGroup& b) {
        return a.count != b.count ? a.count > b.count : a.exampleClient < b.exampleClient;
    });
    return out;
}

std::string LogTail(const std::string& path, int lines) {
    constexpr std::streamoff kMost = 8192;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return "";
    std::streamoff size = in.tellg();
    std::streamoff from = std::max<std::streamoff>(0, size - kMost);
    in.seekg(from);
    std::string text(size_t(size - from), '\0');
    in.read(text.data(), std::streamsize(text.size()));
    // Without a newline in the window, npos + 1 wraps to 0 and nothing is erased.
    if (from > 0) text.erase(0, text.find('\n') + 1);  // a cut first line is dropped
    while (!text.empty() && text.back() == '\n') text.pop_back();
    size_t at = text.size();
    // Each step moves back one newline; npos means the text has fewer lines than asked for, and
    // all of it is returned.
    for (int n = 0; n < lines && at != std::string::npos && at > 0; ++n) at = text.rfind('\n', at - 1);
    return at == std::string::npos || at == 0 ? text : text.substr(at + 1);
}
