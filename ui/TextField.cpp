/*
 * Measures the text of plain and rich fields and fits the field to it. Setters that affect the
 * layout store their value and call the virtual Relayout, which turns the content into glyphs, has
 * Measure break them into lines, and passes the result to ApplyTextSize. A plain field makes
 * glyphs straight from its text; a rich field first parses its markup into runs and takes the
 * glyphs from those. Both share the same measuring, so wrapping and line spacing follow the same
 * rules.
 */
#include "ui/TextField.h"

#include <algorithm>

#include "ui/Font.h"
#include "ui/Package.h"
#include "ui/XmlNode.h"

namespace ui {

namespace {

// One measured item: a character, an inline image or a line break. A break's height counts only
// when its line is otherwise empty.
struct Glyph {
    float advance = 0;
    float height = 0;
    bool lineBreak = false;
};

// Lays glyphs out in lines (wrapping at wrapWidth when > 0); the size of the widest line and
// the total height.
void Measure(const std::vector<Glyph>& glyphs, float wrapWidth, float spacing, float& width, float& height) {
    // Wraps between any two glyphs, not at words. Three glyphs 20 wide and 12 high, with wrapWidth
    // 50 and spacing 3, make lines of 40 and 20: width 40, height 12 + 12 + 3 = 27.
    width = height = 0;
    if (glyphs.empty()) return;
    float lineWidth = 0, lineHeight = 0;
    int lines = 0;
    auto endLine = [&] {
        width = std::max(width, lineWidth);
        height += lineHeight;
        ++lines;
        lineWidth = lineHeight = 0;
    };
    float lastHeight = 0;
    for (auto& g : glyphs) {
        if (g.lineBreak) {
            if (lineHeight == 0) lineHeight = g.height;
            endLine();
            continue;
        }
        // A glyph wider than the limit still gets a line, as an empty line is never wrapped. The
        // small tolerance keeps rounding from wrapping text that fits exactly.
        if (wrapWidth > 0 && lineWidth > 0 && lineWidth + g.advance > wrapWidth + 0.001f) endLine();
        lineWidth += g.advance;
        lineHeight = std::max(lineHeight, g.height);
        lastHeight = g.height;
    }
    // A final break opens one more, empty line, as high as the last glyph that was not a break:
    // "A\n" at size 12 counts as two lines.
    if (lineWidth > 0 || lineHeight > 0 || glyphs.back().lineBreak) {
        if (lineHeight == 0) lineHeight = lastHeight;
        endLine();
    }
    height += spacing * float(std::max(0, lines - 1));
}

void AddTextGlyphs(std::vector<Glyph>& out, std::string_view text, const Font& font, float size) {
    size_t i = 0;
    uint32_t cp;
    while (NextCodePoint(text, i, cp)) {
        // Dropped so that "\r\n" counts as one break.
        if (cp == '\r') continue;
        if (cp == '\n')
            out.push_back({0, size, true});
        else
            out.push_back({font.Advance(cp, size), size, false});
    }
}

}  // namespace

// ---- TextField ----

TextField::TextField() = default;

void TextField::SetText(std::string text) {
    text_ = std::move(text);
    Relayout();
}

void TextField::SetFont(std::string font) {
    font_ = std::move(font);
    Relayout();
}

void TextField::SetFontSize(float size) {
    fontSize_ = std::clamp(size, 0.0f, kMaxFontSize);
    Relayout();
}

void TextField::SetLineSpacing(float spacing) {
    lineSpacing_ = spacing;
    Relayout();
}

void TextField::SetAutoSize(AutoSize mode) {
    autoSize_ = mode;
    Relayout();
}

// The measured size is stored in every mode, but None and Shrink leave the field's own size alone.
void TextField::ApplyTextSize(float w, float h) {
    textWidth_ = w;
    textHeight_ = h;
    if (autoSize_ == AutoSize::Both)
        SetSize(w, h);
    else if (autoSize_ == AutoSize::Height)
        SetSize(width(), h);
}

void TextField::Relayout() {
    std::vector<Glyph> glyphs;
    AddTextGlyphs(glyphs, text_, *Fonts::Resolve(font_), fontSize_);
    float w, h;
    // With Both the width is a result of the measuring, so 0 turns wrapping off; other modes wrap
    // at the present width.
    Measure(glyphs, autoSize_ == AutoSize::Both ? 0 : width(), lineSpacing_, w, h);
    ApplyTextSize(w, h);
}

// Writes the members directly and lays out once at the end, when font, size, colour and mode are
// all set; a rich field's parse needs them. Missing attributes keep their values, while unknown
// words fall back to Both, Left and Top.
void TextField::Setup(const XmlNode& node) {
    Element::Setup(node);
    if (auto* v = node.Find("font")) font_ = *v;
    if (node.Has("fontSize")) fontSize_ = std::clamp(node.GetFloat("fontSize", fontSize_), 0.0f, kMaxFontSize);
    if (node.Has("lineSpacing")) lineSpacing_ = node.GetFloat("lineSpacing", lineSpacing_);
    if (node.Has("color")) color_ = node.GetColor("color", color_);
    if (auto* v = node.Find("autoSize"))
        autoSize_ = *v == "none" ? AutoSize::None : *v == "height" ? AutoSize::Height
                  : *v == "shrink" ? AutoSize::Shrink : AutoSize::Both;
    if (auto* v = node.Find("align")) align_ = *v == "center" ? AlignType::Center : *v == "right" ? AlignType::Right : AlignType::Left;
    if (auto* v = node.Find("vAlign"))
        verticalAlign_ = *v == "middle" ? VertAlignType::Middle : *v == "bottom" ? VertAlignType::Bottom : VertAlignType::Top;
    if (auto* v = node.Find("text"))
        SetText(*v);
    else
        Relayout();
}

// ---- RichTextField (its markup is read in RichTextParse.cpp) ----

void RichTextField::SetText(std::string markup) {
    text_ = std::move(markup);
    Relayout();
}

void RichTextField::SetEmojies(std::shared_ptr<const EmojiTable> table) {
    emojies_ = std::move(table);
    Relayout();
}

std::string RichTextField::plainText() const {
    std::string out;
    for (auto& run : runs_) {
        if (run.kind == Run::Kind::Text) out += run.text;
        if (run.kind == Run::Kind::LineBreak) out += '\n';
    }
    return out;
}

void RichTextField::Relayout() {
    // Must come first, since the loop below reads the runs it rebuilds.
    Parse();  // styles follow the field's current colour and size
    auto font = Fonts::Resolve(font_);
    std::vector<Glyph> glyphs;
    for (auto& run : runs_) {
        switch (run.kind) {
            case Run::Kind::Text: AddTextGlyphs(glyphs, run.text, *font, run.fontSize); break;
            // An image acts as one wide character, so one 40 high raises a line of size 12 text to
            // 40.
            case Run::Kind::Image: glyphs.push_back({run.width, run.height, false}); break;
            case Run::Kind::LineBreak: glyphs.push_back({0, run.fontSize, true}); break;
        }
    }
    float w, h;
    Measure(glyphs, autoSize_ == AutoSize::Both ? 0 : width(), lineSpacing_, w, h);
    ApplyTextSize(w, h);
}

}  // namespace ui
