/*
 * Scans the raw text once, counting open brackets, so that too deep nesting is refused before the
 * recursive work starts. Mismatched brackets are not reported here but left to the parser.
 */
#include "orvel/OutsideJson.h"

namespace orvel {

std::string CheckJsonDepth(std::string_view text) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Brackets inside strings do not count. The character after a backslash is skipped, so an
        // escaped quote does not end the string.
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The 64th level passes; the 65th opening bracket returns the error.
            if (++depth > kMaxJsonDepth)
                return "arrays and objects nested deeper than " + std::to_string(kMaxJsonDepth) +
                       " levels (at byte " + std::to_string(i) + ")";
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return {};
}

}  // namespace orvel
