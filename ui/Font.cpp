/*
 * Keeps fonts by name in the shared toolkit state, picks one for a text field, and converts
 * between UTF-8 and code points. Resolve tries the given name first, then the default list through
 * Find, and ends at a built-in font, so it never returns null. NextCodePoint walks a text by
 * advancing the caller's index, and AppendUtf8 encodes in the other direction.
 */
#include "ui/Font.h"

#include "ui/Package.h"
#include "ui/ToolkitState.h"

namespace ui {

using detail::state;

namespace {
std::string_view Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}
}  // namespace

void Fonts::SetDefaultFont(std::string list) { state().defaultFont = std::move(list); }
const std::string& Fonts::defaultFont() { return state().defaultFont; }

std::shared_ptr<Font> Fonts::Builtin(std::string_view name) {
    auto font = std::make_shared<Font>();
    font->name = std::string(name);
    return font;
}

void Fonts::Register(std::shared_ptr<Font> font, std::string alias) {
    if (!font) return;
    if (alias.empty()) alias = font->name;
    state().fonts[alias] = std::move(font);
}

std::shared_ptr<const Font> Fonts::Find(std::string_view name) {
    auto& fonts = state().fonts;
    auto it = fonts.find(std::string(name));
    return it == fonts.end() ? nullptr : it->second;
}

std::shared_ptr<const Font> Fonts::Resolve(std::string_view fontName) {
    // A URL that names no font item skips the registry lookup and falls through to the default
    // list.
    if (fontName.rfind("ui://", 0) == 0) {
        if (auto* item = Packages::GetItemByURL(fontName); item && item->kind == ItemKind::Font) {
            auto font = std::make_shared<Font>();
            font->name = item->url;
            font->narrowAdvance = item->narrowAdvance;
            font->wideAdvance = item->wideAdvance;
            return font;
        }
    } else if (!fontName.empty()) {
        if (auto font = Find(Trim(fontName))) return font;
    }
    std::string_view list = defaultFont();
    while (!list.empty()) {
        auto comma = list.find(',');
        // For "arial, Droid Sans Fallback" the second piece starts with a space, so it must be
        // trimmed to match its key.
        if (auto font = Find(Trim(list.substr(0, comma)))) return font;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    static const auto standard = std::make_shared<const Font>(Font{"standard"});
    return standard;
}

bool NextCodePoint(std::string_view text, size_t& index, uint32_t& codePoint) {
    if (index >= text.size()) return false;
    uint8_t b0 = uint8_t(text[index]);
    if (b0 < 0x80) {
        codePoint = b0;
        index += 1;
        return true;
    }
    int extra = (b0 >> 5) == 0x6 ? 1 : (b0 >> 4) == 0xE ? 2 : (b0 >> 3) == 0x1E ? 3 : -1;
    // Set before any check, so each early return below yields U+FFFD and skips just one byte.
    codePoint = 0xFFFD;
    // The last continuation byte sits at index + extra, so a sequence cut off by the end of the
    // text is rejected before it is read.
    if (extra < 0 || index + size_t(extra) >= text.size()) {
        index += 1;
        return true;
    }
    // Keeps the payload bits of the lead byte: for E2 82 AC, extra is 2, the mask is 0x0F, and 2,
    // 02, 2C combine to U+20AC.
    uint32_t cp = b0 & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        uint8_t b = uint8_t(text[index + size_t(i)]);
        if ((b & 0xC0) != 0x80) {
            index += 1;
            return true;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms ("\xC0\x8A" for a line break), surrogates and values past U+10FFFF are not
    // characters: one invalid byte each, as a stray continuation byte is.
    static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        index += 1;
        return true;
    }
    index += size_t(extra) + 1;
    codePoint = cp;
    return true;
}

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits, so U+20AC becomes E2 82 AC.
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace ui
