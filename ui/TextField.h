#pragma once
// Text fields and rich text fields. Text is measured with the font metric of Font.h: the width
// of a line is the sum of its characters' advances, a line is fontSize high, lines are
// lineSpacing apart; the field's textWidth is its widest line.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/Element.h"

namespace ui {

enum class AutoSize { None, Both, Height, Shrink };
// Where lines sit inside the field (the picture renderer reads it; measuring ignores it).
enum class AlignType { Left, Center, Right };
enum class VertAlignType { Top, Middle, Bottom };

class TextField : public Element {
public:
    TextField();

    std::string text() const override { return text_; }
    void SetText(std::string text) override;
    const std::string& font() const { return font_; }
    void SetFont(std::string font);
    float fontSize() const { return fontSize_; }
    void SetFontSize(float size);
    orvel::Color color() const { return color_; }
    void SetColor(orvel::Color color) { color_ = color; }
    float lineSpacing() const { return lineSpacing_; }
    void SetLineSpacing(float spacing);
    // Both: the field takes the text's size; Height: keeps its width, takes the text's height.
    AutoSize autoSize() const { return autoSize_; }
    void SetAutoSize(AutoSize mode);

    AlignType align() const { return align_; }
    void SetAlign(AlignType align) { align_ = align; }
    VertAlignType verticalAlign() const { return verticalAlign_; }
    void SetVerticalAlign(VertAlignType align) { verticalAlign_ = align; }

    float textWidth() const { return textWidth_; }
    float textHeight() const { return textHeight_; }

    void Setup(const XmlNode& node) override;

    // Font sizes beyond this are taken as this: lines and fields keep finite heights.
    static constexpr float kMaxFontSize = 1000;

protected:
    // Measures the content and applies the auto-size mode.
    virtual void Relayout();
    void ApplyTextSize(float width, float height);
    float LineHeight() const { return fontSize_; }

    std::string text_;
    std::string font_;
    float fontSize_ = 12;
    orvel::Color color_{0, 0, 0, 1};
    float lineSpacing_ = 3;
    AutoSize autoSize_ = AutoSize::Both;
    AlignType align_ = AlignType::Left;
    VertAlignType verticalAlign_ = VertAlignType::Top;
    float textWidth_ = 0, textHeight_ = 0;
};

// An inline image of rich text (an emoji, an icon in a chat line).
struct Emoji {
    std::string url;
    float width = 0;   // 0: the item's size, else the font size
    float height = 0;
};
using EmojiTable = std::unordered_map<uint32_t, Emoji>;

// Rich text: a small markup of tags (docs/ui-toolkit.md): <img src='ui://...' width height/>,
// <font color size>, <b>, <i>, <u>, <a href>, <br/>, and the entities &lt; &gt; &amp; &quot;
// &apos;. Unknown tags are dropped, a '<' that opens no tag is text.
class RichTextField : public TextField {
public:
    struct Run {
        enum class Kind { Text, Image, LineBreak } kind = Kind::Text;
        std::string text;  // Text: the characters; Image: the source URL
        float width = 0, height = 0;
        orvel::Color color{0, 0, 0, 1};
        float fontSize = 12;
        bool bold = false, italic = false, underline = false;
        std::string link;
    };

    void SetText(std::string markup) override;
    // Characters of the text found in the table show as images.
    void SetEmojies(std::shared_ptr<const EmojiTable> table);
    const std::shared_ptr<const EmojiTable>& emojies() const { return emojies_; }
    const std::vector<Run>& runs() const { return runs_; }
    // The text without markup (images as nothing).
    std::string plainText() const;

protected:
    void Relayout() override;

private:
    void Parse();
    std::vector<Run> runs_;
    std::shared_ptr<const EmojiTable> emojies_;
};

}  // namespace ui
