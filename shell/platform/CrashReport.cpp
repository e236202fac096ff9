/*
 * Turns a crash report and its identity into the text of a report file, names that file, and reads
 * single header values back out. Format writes the header lines, lets FormatIdentity add the
 * identity and its two data sections, and ends with the detail and the log. Header, data and log
 * entries are flattened to one line each, which lets HeaderValue search line by line and stop at
 * the first section.
 */
#include "shell/platform/CrashReport.h"

#include <cstdio>
#include <ctime>

namespace crash_report {
namespace {

// Carriage returns are dropped, so a Windows line break comes out as a single "\n" escape.
std::string OneLine(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\n') out += "\\n";
        else if (c != '\r') out += c;
    }
    return out;
}

void Line(std::string& out, const std::string& key, const std::string& value) {
    out += OneLine(key);
    out += ": ";
    out += OneLine(value);
    out += '\n';
}

}  // namespace

std::string FormatTime(int64_t seconds) {
    std::time_t t = std::time_t(seconds);
    std::tm tm{};
    // UTC matches the literal Z in the format and keeps the text independent of the device's time
    // zone.
    gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

std::string FileName(int64_t seconds, int64_t pid, uint32_t sequence, const std::string& kind) {
    std::time_t t = std::time_t(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    // Fixed-width fields from year down to second make the order of names the order of times.
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    return std::string(stamp) + "-" + std::to_string(pid) + "-" + std::to_string(sequence) + "-" + kind + ".txt";
}

std::string FormatIdentity(const CrashIdentity& id) {
    std::string out;
    Line(out, "app", id.appId);
    Line(out, "channel", id.channel);
    Line(out, "version", id.version);
    Line(out, "user", id.user);
    Line(out, "scene", std::to_string(id.scene));
    Line(out, "pid", std::to_string(id.pid));
    // Section headings are written even when there are no entries, so the layout stays the same.
    out += "--- scene data\n";
    for (const auto& [k, v] : id.sceneData) Line(out, k, v);
    out += "--- extra data\n";
    for (const auto& [k, v] : id.extraData) Line(out, k, v);
    return out;
}

std::string Format(const CrashReport& report, const CrashIdentity& identity) {
    std::string out = std::string(kFirstLine) + "\n";
    Line(out, "kind", report.kind);
    Line(out, "name", report.name);
    Line(out, "message", report.message);
    Line(out, "time", FormatTime(report.timeSeconds));
    out += FormatIdentity(identity);
    out += "--- detail\n";
    out += report.detail;
    // Detail is the one part written unflattened. This closes its last line so that the log
    // heading starts a line of its own; an empty detail adds nothing.
    if (!report.detail.empty() && report.detail.back() != '\n') out += '\n';
    out += "--- log\n";
    for (const auto& line : report.log) out += OneLine(line) + "\n";
    return out;
}

std::string HeaderValue(const std::string& text, const std::string& key) {
    const std::string prefix = key + ": ";
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without a line break still counts.
        if (end == std::string::npos) end = text.size();
        if (text.compare(pos, 4, "--- ") == 0) break;  // the header ends at the first section
        // The colon and space in the prefix stop "app" from matching a longer key. For "kind: log"
        // at position 0 the prefix takes 6 of 9 characters, leaving the 3 of "log". Escaped line
        // breaks are returned as they stand.
        if (text.compare(pos, prefix.size(), prefix) == 0) return text.substr(pos + prefix.size(), end - pos - prefix.size());
        pos = end + 1;
    }
    return "";
}

}  // namespace crash_report
