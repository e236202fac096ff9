/*
 * Reads, writes and searches the text form of the patch list. Parsing goes line by line, keeps the
 * entries that pass its checks and notes the others as errors, so one bad line does not cost the
 * rest; a wrong header or an oversized text yields no entries. The result is sorted by name and
 * base digest, the order that writing also uses and that the binary search of FindPatch depends
 * on.
 */
#include "shell/update/PatchList.h"

#include <algorithm>
#include <charconv>
#include <tuple>

#include "shell/update/FileList.h"

namespace {

// Lowercase only, since digests are compared as text: the same digest in capitals would not match.
bool IsMd5(std::string_view s) {
    return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The whole field must be the number: "12x" stops at the x and is refused, as are "0", "-5" and a
// value too large for the type. `out` may have changed on false.
bool ParseSize(std::string_view s, int64_t& out) {
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && out > 0 && out <= kMaxFileSize;
}

// "a|b|c|d" into exactly four fields.
bool Fields(std::string_view line, std::string_view (&out)[4]) {
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        size_t at = line.find('|', start);
        // The first three fields must end at a separator and the fourth must not: "a|b|c" fails at
        // i = 2, "a|b|c|d|e" at i = 3.
        if ((i < 3) == (at == std::string_view::npos)) return false;
        out[i] = line.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        start = at + 1;
    }
    return true;
}

bool ByNameAndBase(const PatchEntry& a, const PatchEntry& b) { return std::tie(a.name, a.baseMd5) < std::tie(b.name, b.baseMd5); }

}  // namespace

std::string PatchPath(std::string_view name, std::string_view baseMd5) {
    std::string path = "patches/";
    path.append(name).append(".").append(baseMd5).append(".zst");
    return path;
}

PatchList ParsePatchList(std::string_view text) {
    PatchList list;
    if (text.size() > kMaxFileListBytes) {
        list.errors.push_back("patches.txt is larger than " + std::to_string(kMaxFileListBytes) + " bytes");
        return list;
    }
    size_t start = 0, number = 0;
    bool header = true;
    // The <= lets an empty text through once, as a single empty line that is skipped; `header`
    // then stays true and the list is reported as empty.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        std::string where = "patches.txt line " + std::to_string(number) + ": ";
        if (header) {
            header = false;
            if (line != kPatchListHeader) {
                list.errors.push_back(where + "\"" + std::string(line.substr(0, 64)) + "\" is not the header \"" +
                                      kPatchListHeader + "\"");
                return list;
            }
            list.known = true;
            continue;
        }
        std::string_view f[4];
        PatchEntry e;
        std::string why;
        // The order matters: the later checks read fields that Fields has filled.
        if (!Fields(line, f)) why = "not four fields name|base md5|target md5|size";
        else if (!IsSafeContentName(f[0], &why)) why = "name \"" + std::string(f[0]) + "\": " + why;
        else if (!IsMd5(f[1]) || !IsMd5(f[2])) why = "the two digests must be 32 lowercase hexadecimal digits";
        else if (f[1] == f[2]) why = "base and target are the same bytes";
        else if (!ParseSize(f[3], e.size)) why = "size \"" + std::string(f[3]) + "\" is not a positive byte count";
        if (!why.empty()) {
            list.errors.push_back(where + why);
            continue;
        }
        e.name = f[0];
        e.baseMd5 = f[1];
        e.targetMd5 = f[2];
        list.patches.push_back(std::move(e));
    }
    if (header) list.errors.push_back("patches.txt is empty");
    std::sort(list.patches.begin(), list.patches.end(), ByNameAndBase);
    return list;
}

std::string WritePatchList(std::vector<PatchEntry> patches) {
    std::sort(patches.begin(), patches.end(), ByNameAndBase);
    std::string text = std::string(kPatchListHeader) + "\n";
    for (auto& p : patches) text += p.name + "|" + p.baseMd5 + "|" + p.targetMd5 + "|" + std::to_string(p.size) + "\n";
    return text;
}

const PatchEntry* FindPatch(const PatchList& list, std::string_view name, std::string_view baseMd5, std::string_view targetMd5) {
    // This finds the first entry not below the key, which may have another name or base, so both
    // are compared again below, together with the target, which is not part of the key. The
    // pointer returned leads into `list` and holds only while its entries stay unchanged.
    auto it = std::lower_bound(list.patches.begin(), list.patches.end(), std::pair(name, baseMd5),
                               [](const PatchEntry& p, const std::pair<std::string_view, std::string_view>& key) {
                                   return std::pair<std::string_view, std::string_view>(p.name, p.baseMd5) < key;
                               });
    if (it == list.patches.end() || it->name != name || it->baseMd5 != baseMd5 || it->targetMd5 != targetMd5) return nullptr;
    return &*it;
}
