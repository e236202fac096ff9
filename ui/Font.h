#pragma once
// Fonts, headless: a font is a name and a documented width metric (docs/ui-toolkit.md), enough
// to lay text out the way the scripts measure it. Fonts are registered by name; a text field
// names its font by registered name, by package URL ("ui://EmitNumbers/hurt"), or not at all
// (the default font list).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ui {

struct Font {
    std::string name;
    float narrowAdvance = 0.5f;  // width of a character below U+0800, as a fraction of the size
    float wideAdvance = 1.0f;    // width of every other character (CJK, emoji)

    float Advance(uint32_t codePoint, float size) const {
        return (codePoint < 0x800 ? narrowAdvance : wideAdvance) * size;
    }
};

class Fonts {
public:
    // A comma-separated list of font names, first match wins ("arial, Droid Sans Fallback").
    static void SetDefaultFont(std::string list);
    static const std::string& defaultFont();
    // The toolkit's own font of this name (every name is known, with the standard metric).
    static std::shared_ptr<Font> Builtin(std::string_view name);
    // Registers under `alias` (the font's own name when empty); a later one replaces it.
    static void Register(std::shared_ptr<Font> font, std::string alias = {});
    static std::shared_ptr<const Font> Find(std::string_view name);
    // The font a text field with this font name uses: a package font, a registered font, the
    // first registered font of the default list, or the standard built-in font.
    static std::shared_ptr<const Font> Resolve(std::string_view fontName);
};

// Decodes the next UTF-8 code point at `index`; malformed bytes, overlong forms, surrogates and
// values past U+10FFFF yield U+FFFD, one byte each.
bool NextCodePoint(std::string_view text, size_t& index, uint32_t& codePoint);
void AppendUtf8(std::string& out, uint32_t codePoint);

}  // namespace ui
