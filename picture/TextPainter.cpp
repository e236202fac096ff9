/*
 * Lays text out into lines and paints them aligned in their field. PaintTextField and
 * PaintRichText feed a Flow, which measures pieces on the target context and breaks them at the
 * wrap width; PaintLines then places the finished lines by the field's alignment and line spacing.
 * Widths are stored while measuring and reused when painting, so both steps have to set the font
 * through UseFont with the same size and weight.
 */
#include "picture/TextPainter.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "picture/Fonts.h"
#include "picture/ImagePainter.h"
#include "ui/Font.h"
#include "ui/TextField.h"

namespace picture {
namespace {

struct Style {
    double size = 12;
    orvel::Color color{0, 0, 0, 1};
    bool bold = false;
    bool underline = false;
};

// One piece of a laid-out line: text in one style, or an inline image.
struct Piece {
    bool image = false;
    std::string text;  // text, or the image URL
    Style style;
    double width = 0, height = 0;
};

// The width is the sum of the pieces, the height that of the tallest piece or the minimum given by
// a break.
struct Line {
    std::vector<Piece> pieces;
    double width = 0, height = 0;
};

double Advance(cairo_t* cr, std::string_view text, const Style& style) {
    if (text.empty()) return 0;
    UseFont(cr, style.size, style.bold);
    // cairo needs a terminated string, which a view into a longer text is not.
    std::string s(text);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    // The advance, unlike the ink width, counts spaces, so pieces set side by side keep their
    // gaps.
    return e.x_advance;
}

// Lays pieces into lines no wider than `wrap` (0: no limit); text breaks between characters.
class Flow {
public:
    // There is one line from the start, so `lines_.back()` is valid in every method.
    Flow(cairo_t* cr, double wrap) : cr_(cr), wrap_(wrap) { lines_.emplace_back(); }

    void AddText(std::string_view text, const Style& style) {
        size_t start = 0;
        // The bound includes text.size(), so a text that ends in a line break gets one more, empty
        // run: "a\n" makes two lines, the second as high as the font size.
        while (start <= text.size()) {
            size_t nl = text.find('\n', start);
            std::string_view part = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
            AddRun(part, style);
            if (nl == std::string_view::npos) break;
            Break(style.size);
            start = nl + 1;
        }
    }

    void AddImage(const std::string& url, double width, double height) {
        // An image moves to a new line only if the current one has content; one wider than the
        // wrap stands alone and sticks out. The 0.001 absorbs rounding in summed widths.
        if (wrap_ > 0 && lines_.back().width > 0 && lines_.back().width + width > wrap_ + 0.001) Break(0);
        Push(Piece{true, url, {}, width, height});
    }

    void Break(double minHeight) {
        Line& l = lines_.back();
        // The minimum keeps a blank line from collapsing to no height. `l` must not be used after
        // the next statement, which may move the lines in memory.
        l.height = std::max(l.height, minHeight);
        lines_.emplace_back();
    }

    std::vector<Line>& lines() { return lines_; }

private:
    void AddRun(std::string_view text, const Style& style) {
        if (text.empty()) {
            lines_.back().height = std::max(lines_.back().height, style.size);
            return;
        }
        double w = Advance(cr_, text, style);
        if (wrap_ <= 0 || lines_.back().width + w <= wrap_ + 0.001) {
            Push(Piece{false, std::string(text), style, w, style.size});
            return;
        }
        // Too wide: character by character, breaking after the last space of the line when
        // there is one (words stay whole), else between any two characters (CJK).
        std::string current;
        double currentWidth = 0;
        size_t lastSpace = std::string::npos;  // in `current`, the end of the last space
        double widthAtSpace = 0;
        size_t i = 0;
        uint32_t cp;
        while (i < text.size()) {
            size_t from = i;
            // Moves `i` past one whole code point, so a break never falls inside a multi-byte
            // character.
            ui::NextCodePoint(text, i, cp);
            std::string_view ch = text.substr(from, i - from);
            double cw = Advance(cr_, ch, style);
            // The second condition lets the first character of an empty line stay even when it is
            // wider than the wrap; otherwise a narrow field would put an empty line before it.
            if (lines_.back().width + currentWidth + cw > wrap_ + 0.001 && (lines_.back().width > 0 || !current.empty())) {
                std::string rest;
                double restWidth = 0;
                // Carries the begun word to the next line. With a wrap of 100 and characters 10
                // wide, "hello world" overflows at the "d": "hello " stays with width 60, "worl"
                // moves on with 40, and the "d" joins it there.
                if (lastSpace != std::string::npos && lastSpace < current.size()) {
                    rest = current.substr(lastSpace);
                    restWidth = currentWidth - widthAtSpace;
                    current.resize(lastSpace);
                    currentWidth = widthAtSpace;
                }
                if (!current.empty()) Push(Piece{false, current, style, currentWidth, style.size});
                current = std::move(rest);
                currentWidth = restWidth;
                // The old position pointed into the text just pushed and means nothing in the
                // carried rest.
                lastSpace = std::string::npos;
                Break(style.size);
            }
            current += ch;
            currentWidth += cw;
            if (cp == ' ') lastSpace = current.size(), widthAtSpace = currentWidth;
        }
        if (!current.empty()) Push(Piece{false, current, style, currentWidth, style.size});
    }

    void Push(Piece piece) {
        Line& l = lines_.back();
        l.width += piece.width;
        l.height = std::max(l.height, piece.height);
        l.pieces.push_back(std::move(piece));
    }

    cairo_t* cr_;
    double wrap_;
    std::vector<Line> lines_;
};

double WrapWidth(const ui::TextField& f) {
    // 0 stands for no limit, so a field with a fixed width of 0 wraps at 1 instead.
    return f.autoSize() == ui::AutoSize::Both ? 0 : std::max(1.0f, f.width());
}

void PaintLines(cairo_t* cr, const ui::TextField& field, std::vector<Line>& lines, double alpha,
                const ImagePainter* images) {
    while (!lines.empty() && lines.back().pieces.empty() && lines.back().height == 0) lines.pop_back();
    double total = 0;
    // Spacing counts between lines only: two lines of 12 with spacing 4 make 28, and centred in a
    // height of 100 they start at 36. Text taller than the field gets a negative start and runs
    // out at the top when centred or bottom-aligned.
    for (size_t i = 0; i < lines.size(); ++i) total += lines[i].height + (i ? field.lineSpacing() : 0);
    double y = 0;
    if (field.verticalAlign() == ui::VertAlignType::Middle) y = (field.height() - total) / 2;
    else if (field.verticalAlign() == ui::VertAlignType::Bottom) y = field.height() - total;
    for (const Line& line : lines) {
        double x = 0;
        if (field.align() == ui::AlignType::Center) x = (field.width() - line.width) / 2;
        else if (field.align() == ui::AlignType::Right) x = field.width() - line.width;
        for (const Piece& p : line.pieces) {
            if (p.image) {
                if (images) {
                    cairo_save(cr);
                    // Images stand on the bottom of the line, level with the boxes of smaller text
                    // beside them.
                    cairo_translate(cr, x, y + line.height - p.height);
                    images->PaintPackageImage(cr, p.text, p.width, p.height, {1, 1, 1, 1}, alpha);
                    cairo_restore(cr);
                }
            } else {
                UseFont(cr, p.style.size, p.style.bold);
                cairo_font_extents_t fe;
                cairo_font_extents(cr, &fe);
                // Each piece has a box as high as its font size at the bottom of the line, and the
                // font's ascent plus descent is centred in it. With line height 20, size 12,
                // ascent 11 and descent 3 the baseline is 8 - 1 + 11 = 18 below `y`.
                double baseline = y + line.height - p.style.size + (p.style.size - (fe.ascent + fe.descent)) / 2 + fe.ascent;
                const orvel::Color& c = p.style.color;
                cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha);
                cairo_move_to(cr, x, baseline);
                cairo_show_text(cr, p.text.c_str());
                if (p.style.underline) {
                    // Position and thickness follow the size: at 28 the line starts 2.8 below the
                    // baseline and is 2 thick; below size 14 it stays 1 thick.
                    cairo_rectangle(cr, x, baseline + p.style.size * 0.1, p.width, std::max(1.0, p.style.size / 14));
                    cairo_fill(cr);
                }
            }
            x += p.width;
        }
        y += line.height + field.lineSpacing();
    }
}

}  // namespace

void PaintTextField(cairo_t* cr, const ui::TextField& field, double alpha) {
    std::string text = field.text();
    if (text.empty()) return;
    Flow flow(cr, WrapWidth(field));
    flow.AddText(text, Style{field.fontSize(), field.color(), false, false});
    // No image painter is needed, since AddText makes text pieces only.
    PaintLines(cr, field, flow.lines(), alpha, nullptr);
}

void PaintRichText(cairo_t* cr, const ui::RichTextField& field, double alpha, const ImagePainter& images) {
    Flow flow(cr, WrapWidth(field));
    using Kind = ui::RichTextField::Run::Kind;
    for (const auto& run : field.runs()) {
        switch (run.kind) {
            case Kind::Text: flow.AddText(run.text, Style{run.fontSize, run.color, run.bold, run.underline}); break;
            case Kind::Image: flow.AddImage(run.text, run.width, run.height); break;
            // The run's font size gives an otherwise empty line its height.
            case Kind::LineBreak: flow.Break(run.fontSize); break;
        }
    }
    PaintLines(cr, field, flow.lines(), alpha, &images);
}

}  // namespace picture
