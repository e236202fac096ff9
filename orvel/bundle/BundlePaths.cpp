/*
 * Checks relative paths and puts bundle names into their common form.
 */
#include "orvel/bundle/BundlePaths.h"
#include "orvel/Text.h"

#include <algorithm>

namespace orvel::bundle {

bool IsSafeRelativePath(std::string_view path) {
    if (path.empty() || path.size() > 1024) return false;
    if (path.front() == '/') return false;
    size_t start = 0;
    // The <= gives a trailing slash one more round: for "a/" start becomes 2, the size, and the
    // empty last segment is refused.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        // Unsigned, or UTF-8 bytes from 0x80 up would be negative where char is signed and fail
        // the 0x20 test.
        for (unsigned char c : segment)
            if (c < 0x20 || c == 0x7f || c == '\\' || c == ':') return false;
        start = end + 1;
    }
    return true;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

std::string NormalizeBundleName(std::string_view name) {
    // Lowering first lets "Hero.ORVEL3D" match the suffix and not gain a second one.
    std::string out = text::Lower(name);
    if (!EndsWith(out, kSuffix)) out += kSuffix;
    return out;
}

}  // namespace orvel::bundle
