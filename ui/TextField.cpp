/*
 * Measures plain and marked-up text and fits the fields to it. Plain text turns directly into a
 * list of glyph boxes, while markup is first parsed into styled runs of text, images and line
 * breaks that yield the same boxes. Measure arranges the boxes in lines, and ApplyTextSize stores
 * the total and resizes the element if its mode asks for that. The setters here finish with
 * Relayout, which reads the font, size, spacing and width in force at that moment.
 */
#include "ui/TextField.h"

#include <algorithm>

#include "ui/Font.h"
#include "ui/Package.h"
#include "ui/XmlNode.h"

namespace ui {

namespace {

// One box in the line layout: a character, an image or a line break. The height of a break matters
// only when its line holds nothing else.
struct Glyph {
    float advance = 0;
    float height = 0;
    bool lineBreak = false;
};

// Lays glyphs out in lines (wrapping at wrapWidth when > 0); the size of the widest line and
// the total height.
void Measure(const std::vector<Glyph>& glyphs, float wrapWidth, float spacing, float& width, float& height) {
    // Five glyphs of advance 10 and height 12, wrapped at 25 with spacing 2, make lines of 20, 20
    // and 10: the width is 20 and the height 3 * 12 + 2 * 2 = 40. Wrapping can fall before any
    // glyph, with no regard to word boundaries.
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
            // An empty line, as between two breaks in a row, takes its height from the break so it
            // still uses up space.
            if (lineHeight == 0) lineHeight = g.height;
            endLine();
            continue;
        }
        // Requiring a non-empty line keeps a glyph wider than the wrap width from leaving a blank
        // line before it. The small margin stops rounding from wrapping text that fits exactly.
        if (wrapWidth > 0 && lineWidth > 0 && lineWidth + g.advance > wrapWidth + 0.001f) endLine();
        lineWidth += g.advance;
        lineHeight = std::max(lineHeight, g.height);
        lastHeight = g.height;
    }
    // Closes the last line, which has no break of its own. After a trailing break this is an empty
    // line with the height of the last ordinary glyph, so "a" plus a newline at size 20 measures
    // 40 high.
    if (lineWidth > 0 || lineHeight > 0 || glyphs.back().lineBreak) {
        if (lineHeight == 0) lineHeight = lastHeight;
        endLine();
    }
    // Spacing goes between lines, so one line gets none.
    height += spacing * float(std::max(0, lines - 1));
}

void AddTextGlyphs(std::vector<Glyph>& out, std::string_view text, const Font& font, float size) {
    size_t i = 0;
    uint32_t cp;
    while (NextCodePoint(text, i, cp)) {
        // Skipped so that a carriage return plus newline counts as one break.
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
    fontSize_ = std::max(0.0f, size);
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

// The measured size is stored in every mode. Height mode leaves the width alone because that is
// the width the text was wrapped at.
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
    // Left unset because Measure writes both, with zeros for empty text.
    float w, h;
    // In Both mode the width follows the text, so 0 turns wrapping off; wrapping at the current
    // width would hold the field to its old size.
    Measure(glyphs, autoSize_ == AutoSize::Both ? 0 : width(), lineSpacing_, w, h);
    ApplyTextSize(w, h);
}

// Writes the fields directly instead of calling their setters, so the text is laid out once at the
// end with the final values. Attributes that are absent leave the current values alone; an
// unrecognised autoSize means Both, and unrecognised alignments mean left and top.
void TextField::Setup(const XmlNode& node) {
    Element::Setup(node);
    if (auto* v = node.Find("font")) font_ = *v;
    if (node.Has("fontSize")) fontSize_ = std::max(0.0f, node.GetFloat("fontSize", fontSize_));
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

// ---- RichTextField ----

namespace {

// One level of the stack of open tags. It holds the complete style in force there, not just what
// its tag changed, so closing a tag is a matter of dropping entries.
struct Style {
    std::string tag;
    orvel::Color color;
    float size;
    bool bold, italic, underline;
    std::string link;
};

// Works in a single pass and does not rescan its output, so "&amp;lt;" becomes "&lt;" and not "<".
// Entities outside the table stay as written.
std::string DecodeEntities(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            static const std::pair<std::string_view, char> entities[] = {
                {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
            bool matched = false;
            for (auto& [name, c] : entities)
                if (s.substr(i, name.size()) == name) {
                    out += c;
                    // One less than the entity's length, since the loop adds the last step.
                    i += name.size() - 1;
                    matched = true;
                    break;
                }
            if (matched) continue;
        }
        out += s[i];
    }
    return out;
}

// Attributes of a tag body: key=value, key='value', key="value".
std::vector<std::pair<std::string, std::string>> ParseAttributes(std::string_view body) {
    // For size=20 color="red" this yields the pairs size/20 and color/red, in order. A key without
    // a value is kept with an empty one.
    std::vector<std::pair<std::string, std::string>> out;
    size_t i = 0;
    auto skip = [&] { while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n')) ++i; };
    while (true) {
        skip();
        size_t keyStart = i;
        while (i < body.size() && body[i] != '=' && body[i] != ' ' && body[i] != '/') ++i;
        // No key could be read: the body has ended or a stray '=' or '/' stands here. Stopping
        // also keeps the loop from spinning in place.
        if (i == keyStart) break;
        std::string key(body.substr(keyStart, i - keyStart));
        skip();
        std::string value;
        if (i < body.size() && body[i] == '=') {
            ++i;
            skip();
            if (i < body.size() && (body[i] == '\'' || body[i] == '"')) {
                char q = body[i++];
                size_t end = body.find(q, i);
                // Without a closing quote the value runs to the end of the tag.
                if (end == std::string_view::npos) end = body.size();
                value = DecodeEntities(body.substr(i, end - i));
                i = std::min(body.size(), end + 1);
            } else {
                // An unquoted value ends at a space or slash, so one that contains either must be
                // quoted.
                size_t start = i;
                while (i < body.size() && body[i] != ' ' && body[i] != '/') ++i;
                value = DecodeEntities(body.substr(start, i - start));
            }
        }
        out.emplace_back(std::move(key), std::move(value));
        if (i < body.size() && body[i] == '/') ++i;
    }
    return out;
}

// Returns the first match, compared case-sensitively. The pointer refers into attrs and must not
// outlive it.
const std::string* FindAttr(const std::vector<std::pair<std::string, std::string>>& attrs, std::string_view key) {
    for (auto& [k, v] : attrs)
        if (k == key) return &v;
    return nullptr;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast matters because tolower is undefined for negative char values, which bytes beyond
    // ASCII can have.
    for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

void RichTextField::SetText(std::string markup) {
    text_ = std::move(markup);
    Relayout();
}

void RichTextField::SetEmojies(std::shared_ptr<const EmojiTable> table) {
    emojies_ = std::move(table);
    Relayout();
}

// Gives the text without tags, with breaks as newlines; images contribute nothing.
std::string RichTextField::plainText() const {
    std::string out;
    for (auto& run : runs_) {
        if (run.kind == Run::Kind::Text) out += run.text;
        if (run.kind == Run::Kind::LineBreak) out += '\n';
    }
    return out;
}

// Rebuilds runs_ from the markup in text_. Opening tags push a style, closing tags pop it, and the
// text between is added in the style on top of the stack.
void RichTextField::Parse() {
    runs_.clear();
    // The base entry carries the field's own style. Closing tags cannot remove it, so
    // styles.back() stays valid throughout.
    std::vector<Style> styles{{"", color_, fontSize_, false, false, false, ""}};
    // Settles the two sides separately: the given size, then the package item's, then the current
    // font size. A width of 30 and no height on a 64x48 item gives 30x48.
    auto imageSize = [&](const std::string& src, float w, float h, Run& run) {
        float size = styles.back().size;
        if (w <= 0 || h <= 0)
            if (auto* item = Packages::GetItemByURL(src)) {
                if (w <= 0) w = item->width;
                if (h <= 0) h = item->height;
            }
        run.width = w > 0 ? w : size;
        run.height = h > 0 ? h : size;
    };
    auto addText = [&](std::string_view text) {
        size_t i = 0, start = 0;
        uint32_t cp;
        // Writes out the pending text from start up to end. It extends the previous run if that is
        // text of the same style, so a literal '<' or a dropped tag does not split a run.
        auto flush = [&](size_t end) {
            if (end <= start) return;
            auto& st = styles.back();
            if (runs_.empty() || runs_.back().kind != Run::Kind::Text || !(runs_.back().color == st.color) ||
                runs_.back().fontSize != st.size || runs_.back().bold != st.bold || runs_.back().italic != st.italic ||
                runs_.back().underline != st.underline || runs_.back().link != st.link) {
                Run run;
                run.color = st.color;
                run.fontSize = st.size;
                run.bold = st.bold;
                run.italic = st.italic;
                run.underline = st.underline;
                run.link = st.link;
                runs_.push_back(std::move(run));
            }
            runs_.back().text.append(text.substr(start, end - start));
        };
        while (i < text.size()) {
            // Remembers where this code point begins: the text before it is flushed up to here,
            // and the next stretch starts after it.
            size_t at = i;
            NextCodePoint(text, i, cp);
            if (cp == '\n') {
                flush(at);
                Run br;
                br.kind = Run::Kind::LineBreak;
                br.fontSize = styles.back().size;
                runs_.push_back(br);
                start = i;
                continue;
            }
            if (emojies_) {
                // An emoji found in the table becomes an image run of its own, cutting the
                // surrounding text in two.
                auto it = emojies_->find(cp);
                if (it != emojies_->end()) {
                    flush(at);
                    Run img;
                    img.kind = Run::Kind::Image;
                    img.text = it->second.url;
                    imageSize(img.text, it->second.width, it->second.height, img);
                    runs_.push_back(std::move(img));
                    start = i;
                }
            }
        }
        flush(text.size());
    };

    std::string_view s = text_;
    size_t i = 0;
    while (i < s.size()) {
        size_t lt = s.find('<', i);
        if (lt == std::string_view::npos) {
            // Entities are decoded after the tags have been located, so "&lt;b&gt;" shows as text
            // and does not open a tag.
            addText(DecodeEntities(s.substr(i)));
            break;
        }
        size_t gt = s.find('>', lt + 1);
        size_t nextLt = s.find('<', lt + 1);
        // In "a < b <b>c</b>" the first '<' meets another '<' before any '>', so "a <" is kept as
        // text and the scan goes on right after it.
        if (gt == std::string_view::npos || (nextLt != std::string_view::npos && nextLt < gt)) {
            // not a tag: text up to and including this '<'
            addText(DecodeEntities(s.substr(i, lt + 1 - i)));
            i = lt + 1;
            continue;
        }
        if (lt > i) addText(DecodeEntities(s.substr(i, lt - i)));
        std::string_view body = s.substr(lt + 1, gt - lt - 1);
        i = gt + 1;
        bool end = !body.empty() && body.front() == '/';
        if (end) body.remove_prefix(1);
        size_t nameEnd = 0;
        while (nameEnd < body.size() && body[nameEnd] != ' ' && body[nameEnd] != '/' && body[nameEnd] != '\t') ++nameEnd;
        // Lower-cased so that tag names match in either case; attribute names are left as written
        // and must be lower case to be found.
        std::string name = Lower(body.substr(0, nameEnd));
        auto attrs = ParseAttributes(body.substr(nameEnd));
        if (end) {
            // Finds the innermost open tag of that name and closes it with everything opened
            // inside it: in "<b><i>x</b>y" the y is plain again. A closing tag that matches
            // nothing is ignored.
            for (size_t k = styles.size(); k-- > 1;)
                if (styles[k].tag == name) {
                    styles.erase(styles.begin() + std::ptrdiff_t(k), styles.end());
                    break;
                }
            continue;
        }
        if (name == "br") {
            Run br;
            br.kind = Run::Kind::LineBreak;
            // Carries the current size so that an otherwise empty line is as tall as its text
            // would be.
            br.fontSize = styles.back().size;
            runs_.push_back(br);
        } else if (name == "img") {
            Run img;
            img.kind = Run::Kind::Image;
            if (auto* src = FindAttr(attrs, "src")) img.text = *src;
            float w = 0, h = 0;
            if (auto* v = FindAttr(attrs, "width")) ParseFloat(*v, w);
            if (auto* v = FindAttr(attrs, "height")) ParseFloat(*v, h);
            imageSize(img.text, w, h, img);
            runs_.push_back(std::move(img));
        } else if (name == "font" || name == "b" || name == "i" || name == "u" || name == "a") {
            // Starts from the enclosing style, so nested tags add up: an i inside a b is both bold
            // and italic.
            Style st = styles.back();
            st.tag = name;
            if (name == "b") st.bold = true;
            if (name == "i") st.italic = true;
            if (name == "u") st.underline = true;
            if (name == "a")
                if (auto* v = FindAttr(attrs, "href")) st.link = *v;
            if (name == "font") {
                if (auto* v = FindAttr(attrs, "color")) ParseColor(*v, st.color);
                if (auto* v = FindAttr(attrs, "size")) ParseFloat(*v, st.size);
            }
            // A self-closing tag has no content and no closing partner; pushing its style would
            // leave it open for the text that follows.
            bool selfClosing = !body.empty() && body.back() == '/';
            if (!selfClosing) styles.push_back(std::move(st));
        }
        // other tags: dropped
    }
}

void RichTextField::Relayout() {
    Parse();  // styles follow the field's current colour and size
    auto font = Fonts::Resolve(font_);
    std::vector<Glyph> glyphs;
    for (auto& run : runs_) {
        switch (run.kind) {
            case Run::Kind::Text: AddTextGlyphs(glyphs, run.text, *font, run.fontSize); break;
            case Run::Kind::Image: glyphs.push_back({run.width, run.height, false}); break;
            case Run::Kind::LineBreak: glyphs.push_back({0, run.fontSize, true}); break;
        }
    }
    float w, h;
    Measure(glyphs, autoSize_ == AutoSize::Both ? 0 : width(), lineSpacing_, w, h);
    ApplyTextSize(w, h);
}

}  // namespace ui
