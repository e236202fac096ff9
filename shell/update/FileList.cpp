/*
 * Turns the text of a file list into a header and checked records, and decides which names may
 * become local paths. ParseFileList walks the lines in the chosen form, hands the first to the
 * header reader and each later non-blank one to ParseFileRecord, which checks name, digest, size
 * and priority in that order. A bad line does not stop the walk: its error is collected, and any
 * error makes the list not ok. Parsing works on views into the caller's text, and strings are
 * copied only into results and messages.
 */
#include "shell/update/FileList.h"

#include <algorithm>
#include <charconv>

namespace {

// A fixed set, independent of the locale; it also covers form feed and vertical tab.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Empty fields are kept, so "a||b" gives "a", "" and "b", and an empty text gives one empty field.
// The result is never empty, which is what lets ReadHeader take f[0] unchecked. The views point
// into s.
std::vector<std::string_view> Split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

// Up to N fields of a record without allocating; returns the number of fields found (N + 1 when
// there are more).
template <size_t N>
size_t SplitFields(std::string_view s, char sep, std::string_view (&out)[N]) {
    size_t count = 0, start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        // Tested before the write, so a surplus field never lands past the array: with N = 2,
        // "a|b|c" fills two slots and returns 3 on the third pass.
        if (count == N) return N + 1;
        out[count++] = s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        if (at == std::string_view::npos) return count;
        start = at + 1;
    }
}

// Calls fn(line, number) for every line of the text, numbered from 1.
template <class Fn>
void ForEachLine(std::string_view text, FileListForm form, Fn&& fn) {
    size_t start = 0, number = 0;
    // This form calls fn at least once, even for an empty text, and a final "\n" yields one more
    // empty line: "a\nb\n" gives "a", "b" and "". A "\r" stays on its line.
    if (form == FileListForm::Server) {
        for (;;) {
            size_t end = text.find('\n', start);
            fn(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start), ++number);
            if (end == std::string_view::npos) return;
            start = end + 1;
        }
    }
    // Here an empty text gives no call at all, and a final line ending adds no empty line.
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        fn(text.substr(start, end - start), ++number);
        // "\r\n" counts as one ending. In "a\r\nb" the end moves from 1 to 2 and the next line
        // starts at 3; without this step an empty line would appear between them and shift the
        // numbers that errors report.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
}

// The whole text must be the number: "12x" fails because parsing stops early, and a value too
// large for T fails through ec. A leading minus is accepted, so callers that need a non-negative
// value must test for it.
template <class T>
bool ParseInt(std::string_view s, T& out) {
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// Uppercase is refused so that a digest has one spelling; the update compares digests as plain
// strings.
bool IsMd5(std::string_view s) {
    if (s.size() != 32) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Text of the list as an error shows it: a hostile line may be megabytes long, the log is not.
std::string Shown(std::string_view text) {
    constexpr size_t kShown = 200;
    if (text.size() <= kShown) return std::string(text);
    return std::string(text.substr(0, kShown)) + "... (" + std::to_string(text.size()) + " bytes)";
}

// hasHeader is set even for a short line; the error added at the end is what keeps such a list
// from being ok. Fields are stored untrimmed, and those after the third are ignored.
void ReadHeader(std::string_view line, FileList& list) {
    auto f = Split(line, '|');
    list.hasHeader = true;
    list.appVersion = std::string(f[0]);
    if (f.size() > 1) list.scriptVersion = std::string(f[1]);
    if (f.size() > 2) list.resVersion = std::string(f[2]);
    if (f.size() < 3) list.errors.push_back("files.txt line 1: expected \"appVersion|scriptVersion|resVersion\", got \"" + Shown(line) + "\"");
}

}  // namespace

// The result is a view into s and must not outlive its text; a text of nothing but space gives an
// empty view.
std::string_view TrimSpace(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Both separators are checked on every platform. The test is on the text alone and does not look
// at the disk, so links inside the folder are outside what it can tell.
bool IsSafeContentName(std::string_view name, std::string* why) {
    auto fail = [&](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    if (name.empty()) return fail("the name is empty");
    // As the content builder writes them; a longer name is no content's and would be logged whole.
    if (name.size() > 1024) return fail("the name is longer than 1024 bytes");
    // System calls end a path at the first NUL, so the path opened would differ from the one
    // checked here.
    if (name.find('\0') != std::string_view::npos) return fail("the name holds a NUL character");
    if (name.front() == '/' || name.front() == '\\') return fail("the name is an absolute path");
    if (name.size() >= 2 && name[1] == ':') return fail("the name starts with a drive letter");
    if (name.back() == '/' || name.back() == '\\') return fail("the name is a folder");
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view segment = name.substr(start, end - start);
        // Only a whole segment counts: "a/../b" is refused while "a..b/c" passes. Empty segments
        // and a "." in the middle pass too, since neither climbs out of the folder.
        if (segment == "..") return fail("the name leaves the data folder (\"..\")");
        if (segment == "." && end == name.size()) return fail("the name is a folder (it ends in \".\")");
        start = end + 1;
    }
    return true;
}

bool ParseFileRecord(std::string_view line, ResFileInfo& out, std::string& error) {
    // The four fields; a fifth and later ones are ignored, as they always were.
    std::string_view f[5];
    // Trimming the line first also removes the "\r" that the server form leaves at its end.
    if (SplitFields(TrimSpace(line), '|', f) < 4) {
        error = "expected \"name|md5|size|priority\"";
        return false;
    }
    std::string_view name = TrimSpace(f[0]), md5 = TrimSpace(f[1]), size = TrimSpace(f[2]), priority = TrimSpace(f[3]);
    std::string why;
    if (!IsSafeContentName(name, &why)) {
        error = "unsafe name \"" + Shown(name) + "\": " + why;
        return false;
    }
    if (!IsMd5(md5)) {
        error = "md5 of \"" + Shown(name) + "\" is not 32 lowercase hexadecimal digits";
        return false;
    }
    // The record is built aside and moved to out only after the last check, so a failed call
    // leaves out untouched.
    ResFileInfo info;
    // A number too large for 64 bits is reported here; one that fits but exceeds kMaxFileSize gets
    // the message below. Zero is allowed.
    if (!ParseInt(size, info.size) || info.size < 0) {
        error = "size of \"" + Shown(name) + "\" is not a byte count";
        return false;
    }
    if (info.size > kMaxFileSize) {
        error = "size of \"" + Shown(name) + "\" (" + Shown(size) + " bytes) cannot be real";
        return false;
    }
    if (!ParseInt(priority, info.priority)) {
        error = "priority of \"" + Shown(name) + "\" is not an integer";
        return false;
    }
    info.name = std::string(name);
    info.md5 = std::string(md5);
    out = std::move(info);
    return true;
}

FileList ParseFileList(std::string_view text, FileListForm form) {
    FileList list;
    // Returning here leaves hasHeader false as well, so nothing of an oversized text is used.
    if (text.size() > kMaxFileListBytes) {
        list.errors.push_back("files.txt is " + std::to_string(text.size()) + " bytes, over the limit of " +
                              std::to_string(kMaxFileListBytes) + " bytes");
        return list;
    }
    // One record per line: reserving by the line count keeps the list from growing in steps.
    list.files.reserve(size_t(std::count(text.begin(), text.end(), '\n')));
    std::string_view header;
    size_t count = 0, badLines = 0;
    // A list of a million broken lines is told in a few, not a million log lines.
    constexpr size_t kMaxErrorsShown = 20;
    ForEachLine(text, form, [&](std::string_view line, size_t number) {
        count = number;
        if (number == 1) {
            header = line;
            return;
        }
        // The first line is held until a second one shows up, so that a text of a single empty
        // line can be reported as empty rather than as a bad header. This must come before the
        // blank-line return, or a blank second line would lose the header.
        if (number == 2) ReadHeader(header, list);
        if (TrimSpace(line).empty()) return;
        ResFileInfo info;
        std::string error;
        if (ParseFileRecord(line, info, error)) list.files.push_back(std::move(info));
        else if (++badLines <= kMaxErrorsShown) list.errors.push_back("files.txt line " + std::to_string(number) + ": " + error);
    });
    // With 25 bad lines the list holds 20 texts and then "5 more bad lines".
    if (badLines > kMaxErrorsShown)
        list.errors.push_back("files.txt has " + std::to_string(badLines - kMaxErrorsShown) + " more bad lines");
    // No line at all comes from an empty shipped text, one empty line from an empty server text. A
    // lone header that is well formed is valid and gives a list without files.
    if (count == 0 || (count == 1 && header.empty())) list.errors.push_back("files.txt is empty");
    else if (count == 1) ReadHeader(header, list);
    return list;
}
