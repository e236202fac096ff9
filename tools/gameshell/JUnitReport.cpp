/*
 * Builds a JUnit XML report and puts it on disk. RunCase turns the outcome of a run into a test
 * case, JUnitXml renders cases as one suite, and WriteJUnit stores the result through a temporary
 * file. A case counts as failed exactly when its `failure` is set, and both the totals and the XML
 * elements follow from that.
 */
#include "tools/gameshell/JUnitReport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/gameshell/ExitCode.h"

namespace {

std::string Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // The unsigned type matters: bytes of 0x80 and above, as in UTF-8 text, would be negative as
    // signed chars and be replaced as control characters.
    for (unsigned char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            case '\n':
            case '\t': out += char(c); break;
            default:
                if (c < 0x20) out += ' ';  // control characters have no place in XML 1.0
                else out += char(c);
        }
    }
    return out;
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

}  // namespace

std::string JUnitXml(const std::string& suite, const std::vector<JUnitCase>& cases) {
    size_t failures = 0;
    double total = 0;
    for (auto& c : cases) {
        failures += c.failure ? 1 : 0;
        total += c.seconds;
    }
    // Both the outer and the inner element carry these totals, since the report holds a single
    // suite.
    std::string head = "tests=\"" + std::to_string(cases.size()) + "\" failures=\"" + std::to_string(failures) +
                       "\" errors=\"0\" skipped=\"0\" time=\"" + Seconds(total) + "\"";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"" + Escape(suite) + "\" " + head + ">\n";
    xml += "  <testsuite name=\"" + Escape(suite) + "\" " + head + ">\n";
    for (auto& c : cases) {
        xml += "    <testcase name=\"" + Escape(c.name) + "\" classname=\"" + Escape(c.classname) + "\" time=\"" + Seconds(c.seconds) + "\"";
        if (!c.failure && c.output.empty()) {
            xml += "/>\n";
            continue;
        }
        xml += ">\n";
        if (c.failure) xml += "      <failure message=\"" + Escape(*c.failure) + "\">" + Escape(c.details) + "</failure>\n";
        if (!c.output.empty()) xml += "      <system-out>" + Escape(c.output) + "</system-out>\n";
        xml += "    </testcase>\n";
    }
    xml += "  </testsuite>\n</testsuites>\n";
    return xml;
}

bool WriteJUnit(const std::string& file, const std::string& suite, const std::vector<JUnitCase>& cases, std::string& error) {
    const std::string temporary = file + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << JUnitXml(suite, cases);
        // The flush also fails when the file could not be opened, so this one check covers opening
        // and writing.
        if (!out.flush()) {
            error = "--junit: cannot write " + file;
            std::error_code ec;
            std::filesystem::remove(temporary, ec);
            return false;
        }
    }
    std::error_code ec;
    // The inner block has closed the stream by now. The temporary name lies in the same folder as
    // the target, so the rename stays within one file system.
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        // The message is built before the removal, which overwrites `ec`.
        error = "--junit: cannot write " + file + ": " + ec.message();
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

JUnitCase RunCase(const std::string& name, const std::string& classname, const RunOutcome& outcome) {
    JUnitCase c;
    c.name = name;
    c.classname = classname;
    c.seconds = outcome.seconds;
    std::string ended = "exit status " + std::to_string(outcome.status) + ": " + outcome.statusText;
    c.output = ended;
    if (outcome.firstError) c.output += "\nfirst error: " + *outcome.firstError;
    if (!outcome.log.empty()) c.output += "\nlog: " + outcome.log;
    // Reaching a limit passes like a normal end. A passed run still shows its first error, if
    // there was one, in the output.
    if (outcome.status == exitcode::kOk || outcome.status == exitcode::kLimit) return c;
    // The first error says more than the status, so it becomes the message when there is one. With
    // status 1 and first error "boom", the message is "boom" and the details start with "exit
    // status 1: ".
    c.failure = outcome.firstError ? *outcome.firstError : ended;
    c.details = ended;
    if (outcome.firstError) c.details += "\nfirst error: " + *outcome.firstError;
    if (!outcome.errorPicture.empty()) c.details += "\nsnapshot at the error: " + outcome.errorPicture;
    if (!outcome.log.empty()) c.details += "\nlog: " + outcome.log;
    return c;
}
